// Block children: the recording block base. A block child records every call made on it, in
// call order, with copies of the arrays it was handed (the caller's buffers are valid only for
// the call), and the JSON dump lists them. Its attributes, descriptor and creation details are
// those of every node (QvHostDocument.h); blocks take no children.
//
// Each block kind is a class of its own that adds the kind's block interface and records its
// methods:
//
//     class HostVectorBlock : public HostImpl<HostBlock, IQvVectorBlock> {
//      public:
//       const char* KindName() const override { return "vectorBlock"; }
//       HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override {
//         return RecordPutAttribute(Name, Value, Type);
//       }
//       HRESULT STDMETHODCALLTYPE AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) override {
//         Record("AppendLine", {Arg::I32("X1", X1), Arg::I32("Y1", Y1), Arg::I32("X2", X2), Arg::I32("Y2", Y2)});
//         return S_OK;
//       }
//       HRESULT STDMETHODCALLTYPE EndBlock() override { return RecordEndBlock(); }
//       ...
//     };
//     QV_HOST_BLOCK_KIND(QV_VECTOR_BLOCK, HostVectorBlock);
//
// CreateChild with a block type makes the registered kind's object, or the generic HostBlock
// (which answers IDispatch alone) when no kind is registered for the type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/QvHostDocument.h"

namespace qvhost {

// One recorded argument: its name and a copy of its value.
struct RecordedArg {
  enum class Kind {
    Int,      // any integer (LONG, SHORT, BYTE, enumerations); i
    Double,   // double or float; d
    Bool,     // VARIANT_BOOL kept as its raw 16-bit value; i
    Text,     // a BSTR; text (UTF-8), isNull for a null BSTR
    Bytes,    // a byte array; bytes
    Ints,     // an array of 32-bit integers; ints
    Shorts,   // an array of 16-bit integers; ints
    Doubles,  // an array of doubles; doubles
    Floats,   // an array of floats; doubles (widened exactly)
    Variant,  // a VARIANT; variant (deep copy)
    Object,   // an interface pointer; text = the host object's kind, or "foreign", isNull when null
  };
  std::string name;
  Kind kind = Kind::Int;
  int64_t i = 0;
  double d = 0;
  std::string text;
  bool isNull = false;  // a null BSTR, a null array pointer, a null interface pointer
  std::vector<uint8_t> bytes;
  std::vector<int64_t> ints;
  std::vector<double> doubles;
  HostVariant variant;

  static RecordedArg I32(std::string name, int64_t value);
  static RecordedArg F64(std::string name, double value);
  static RecordedArg Bool(std::string name, VARIANT_BOOL value);
  static RecordedArg Text(std::string name, BSTR value);
  // Arrays: count elements are copied; a null pointer records isNull and nothing else.
  static RecordedArg ByteArray(std::string name, const void* data, int64_t count);
  static RecordedArg IntArray(std::string name, const int32_t* data, int64_t count);
  static RecordedArg ShortArray(std::string name, const int16_t* data, int64_t count);
  static RecordedArg DoubleArray(std::string name, const double* data, int64_t count);
  static RecordedArg FloatArray(std::string name, const float* data, int64_t count);
  static RecordedArg Var(std::string name, const VARIANT& value);
  static RecordedArg Obj(std::string name, IUnknown* value);
};
using Arg = RecordedArg;

struct RecordedCall {
  std::string method;
  std::vector<RecordedArg> args;
  HRESULT result = S_OK;  // what the block answered (set by the block kind when not S_OK)
};

class HostBlock : public HostImpl<HostNode, IDispatch> {
 public:
  const char* KindName() const override { return "block"; }

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  bool Ended() const { return ended_; }

  // Appends a call; the reference stays valid until the next Record.
  RecordedCall& Record(std::string method, std::vector<RecordedArg> args = {});
  // A block's PutAttribute: records the call and keeps the attribute (the fault plan applies).
  HRESULT RecordPutAttribute(BSTR Name, const VARIANT& Value, LONG Type);
  // A block's EndBlock: records the call and marks the block ended; answers S_OK.
  HRESULT RecordEndBlock();

  // Pushes the recorded calls through a save object of the block's kind (the host's resave).
  // Block kinds override it; the generic block answers E_NOTIMPL.
  virtual HRESULT Replay(IUnknown* saveObject);

 protected:
  bool TakesChildren() const override { return false; }

 private:
  std::vector<RecordedCall> calls_;
  bool ended_ = false;
};

// Block kinds. RegisterBlockKind is called through QV_HOST_BLOCK_KIND at static
// initialisation; a later registration for the same type replaces an earlier one.
using BlockFactory = HostRef<HostBlock> (*)();
bool RegisterBlockKind(int32_t objectType, BlockFactory factory);
// The registered kind's new object, or a generic HostBlock.
HostRef<HostBlock> NewBlock(int32_t objectType);

#define QV_HOST_BLOCK_KIND_CAT2(a, b) a##b
#define QV_HOST_BLOCK_KIND_CAT(a, b) QV_HOST_BLOCK_KIND_CAT2(a, b)
#define QV_HOST_BLOCK_KIND(objectType, Class)                                                              \
  static const bool QV_HOST_BLOCK_KIND_CAT(qvHostBlockKind_, __LINE__) = ::qvhost::RegisterBlockKind(    \
      (objectType), []() -> ::qvhost::HostRef<::qvhost::HostBlock> { return ::qvhost::MakeHost<Class>(); })

}  // namespace qvhost
