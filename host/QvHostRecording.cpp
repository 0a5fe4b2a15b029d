// The recording block base and the block-kind table.
#include "host/QvHostRecording.h"

#include <map>

#include "host/QvHostFaults.h"

namespace qvhost {

// ---- RecordedArg -------------------------------------------------------------------------------
namespace {
RecordedArg Named(std::string name, RecordedArg::Kind kind) {
  RecordedArg a;
  a.name = std::move(name);
  a.kind = kind;
  return a;
}

// Field and T are deduced separately, so the value converts to the member's type on assignment: a
// VARIANT_BOOL of -1 reaches the 64-bit i as -1, not as 65535 or 1.
template <class Field, class T>
RecordedArg ScalarArg(std::string name, RecordedArg::Kind kind, Field RecordedArg::*field, T value) {
  RecordedArg a = Named(std::move(name), kind);
  a.*field = value;
  return a;
}

// An array argument: count elements of data copied into the field, or isNull for a null pointer.
template <class T, class Field>
RecordedArg ArrayArg(std::string name, RecordedArg::Kind kind, const T* data, int64_t count,
                     std::vector<Field> RecordedArg::*field) {
  // A null pointer sets isNull whatever the count, while a non-null pointer with a count of zero
  // or less leaves isNull false and the vector empty, so the two cases stay distinct in the
  // record. Elements convert one by one as assign copies them, so a 16-bit -2 lands in ints as -2.
  RecordedArg a = Named(std::move(name), kind);
  a.isNull = data == nullptr;
  if (data && count > 0) (a.*field).assign(data, data + count);
  return a;
}
}  // namespace

RecordedArg RecordedArg::I32(std::string name, int64_t value) {
  return ScalarArg(std::move(name), Kind::Int, &RecordedArg::i, value);
}

RecordedArg RecordedArg::F64(std::string name, double value) {
  return ScalarArg(std::move(name), Kind::Double, &RecordedArg::d, value);
}

RecordedArg RecordedArg::Bool(std::string name, VARIANT_BOOL value) {
  return ScalarArg(std::move(name), Kind::Bool, &RecordedArg::i, value);
}

RecordedArg RecordedArg::Text(std::string name, BSTR value) {
  RecordedArg a = Named(std::move(name), Kind::Text);
  a.isNull = value == nullptr;
  a.text = BstrUtf8(value);
  return a;
}

// The cast to uint8_t makes count a number of bytes, whatever type the caller's buffer has.
RecordedArg RecordedArg::ByteArray(std::string name, const void* data, int64_t count) {
  return ArrayArg(std::move(name), Kind::Bytes, static_cast<const uint8_t*>(data), count, &RecordedArg::bytes);
}

RecordedArg RecordedArg::IntArray(std::string name, const int32_t* data, int64_t count) {
  return ArrayArg(std::move(name), Kind::Ints, data, count, &RecordedArg::ints);
}

RecordedArg RecordedArg::ShortArray(std::string name, const int16_t* data, int64_t count) {
  return ArrayArg(std::move(name), Kind::Shorts, data, count, &RecordedArg::ints);
}

RecordedArg RecordedArg::DoubleArray(std::string name, const double* data, int64_t count) {
  return ArrayArg(std::move(name), Kind::Doubles, data, count, &RecordedArg::doubles);
}

RecordedArg RecordedArg::FloatArray(std::string name, const float* data, int64_t count) {
  return ArrayArg(std::move(name), Kind::Floats, data, count, &RecordedArg::doubles);
}

RecordedArg RecordedArg::Var(std::string name, const VARIANT& value) {
  RecordedArg a = Named(std::move(name), Kind::Variant);
  a.variant = HostVariant(value);
  return a;
}

RecordedArg RecordedArg::Obj(std::string name, IUnknown* value) {
  RecordedArg a = Named(std::move(name), Kind::Object);
  a.isNull = value == nullptr;
  if (value) {
    // Only the kind name is kept, with no reference to the object, so a recording does not prolong
    // the life of what was passed in.
    HostObject* object = HostObjectOf(value);
    a.text = object ? object->KindName() : "foreign";
  }
  return a;
}

// ---- HostBlock ---------------------------------------------------------------------------------
RecordedCall& HostBlock::Record(std::string method, std::vector<RecordedArg> args) {
  // push_back may move the whole vector, which invalidates references returned earlier. The result
  // starts as S_OK, so a block kind has to overwrite it only when it answers something else.
  calls_.push_back(RecordedCall{std::move(method), std::move(args), S_OK});
  return calls_.back();
}

// The call is recorded before the attribute is put, so a put that fails is still listed, with its
// failing HRESULT. The call reference is used after DoPutAttribute returns, so DoPutAttribute must
// not record on this same block.
HRESULT HostBlock::RecordPutAttribute(BSTR Name, const VARIANT& Value, LONG Type) {
  RecordedCall& call = Record("PutAttribute", {Arg::Text("Name", Name), Arg::Var("Value", Value), Arg::I32("Type", Type)});
  const HRESULT hr = DoPutAttribute(Name, Value, Type);
  call.result = hr;
  return hr;
}

HRESULT HostBlock::RecordEndBlock() {
  Record("EndBlock");
  ended_ = true;
  return S_OK;
}

// In a save without a push function, this answer is noted as a failed "Replay" at the block's
// node.
HRESULT HostBlock::Replay(IUnknown*) { return E_NOTIMPL; }

// ---- block kinds -------------------------------------------------------------------------------
namespace {
// The map is a function-local static because registrations run from static initialisers in other
// source files, whose order is not fixed. It is built on first use, whereas a namespace-scope map
// might not exist yet.
std::map<int32_t, BlockFactory>& Kinds() {
  static std::map<int32_t, BlockFactory> kinds;
  return kinds;
}
}  // namespace

bool RegisterBlockKind(int32_t objectType, BlockFactory factory) {
  // The constant true gives the registration macro a value to initialise its static bool with,
  // which is what makes the call run at start-up.
  Kinds()[objectType] = factory;
  return true;
}

HostRef<HostBlock> NewBlock(int32_t objectType) {
  auto it = Kinds().find(objectType);
  // A null factory counts as unregistered, and a factory that returns an empty reference also
  // falls through to the generic block.
  if (it != Kinds().end() && it->second) {
    HostRef<HostBlock> block = it->second();
    if (block) return block;
  }
  return MakeHost<HostBlock>();
}

}  // namespace qvhost
