// The recording block base and the block-kind table.
#include "host/QvHostRecording.h"

#include <map>

#include "host/QvHostFaults.h"

namespace qvhost {

// ---- RecordedArg -------------------------------------------------------------------------------
RecordedArg RecordedArg::I32(std::string name, int64_t value) {
  RecordedArg a;
  a.name = std::move(name);
  a.kind = Kind::Int;
  a.i = value;
  return a;
}

RecordedArg RecordedArg::F64(std::string name, double value) {
  RecordedArg a;
  a.name = std::move(name);
  a.kind = Kind::Double;
  a.d = value;
  return a;
}

RecordedArg RecordedArg::Bool(std::string name, VARIANT_BOOL value) {
  RecordedArg a;
  a.name = std::move(name);
  a.kind = Kind::Bool;
  a.i = value;
  return a;
}

RecordedArg RecordedArg::Text(std::string name, BSTR value) {
  RecordedArg a;
  a.name = std::move(name);
  a.kind = Kind::Text;
  a.isNull = value == nullptr;
  a.text = BstrUtf8(value);
  return a;
}

namespace {
RecordedArg ArrayArg(std::string name, RecordedArg::Kind kind, const void* data) {
  RecordedArg a;
  a.name = std::move(name);
  a.kind = kind;
  a.isNull = data == nullptr;
  return a;
}
}  // namespace

RecordedArg RecordedArg::ByteArray(std::string name, const void* data, int64_t count) {
  RecordedArg a = ArrayArg(std::move(name), Kind::Bytes, data);
  if (data && count > 0) {
    const auto* p = static_cast<const uint8_t*>(data);
    a.bytes.assign(p, p + count);
  }
  return a;
}

RecordedArg RecordedArg::IntArray(std::string name, const int32_t* data, int64_t count) {
  RecordedArg a = ArrayArg(std::move(name), Kind::Ints, data);
  if (data && count > 0) a.ints.assign(data, data + count);
  return a;
}

RecordedArg RecordedArg::ShortArray(std::string name, const int16_t* data, int64_t count) {
  RecordedArg a = ArrayArg(std::move(name), Kind::Shorts, data);
  if (data && count > 0) a.ints.assign(data, data + count);
  return a;
}

RecordedArg RecordedArg::DoubleArray(std::string name, const double* data, int64_t count) {
  RecordedArg a = ArrayArg(std::move(name), Kind::Doubles, data);
  if (data && count > 0) a.doubles.assign(data, data + count);
  return a;
}

RecordedArg RecordedArg::FloatArray(std::string name, const float* data, int64_t count) {
  RecordedArg a = ArrayArg(std::move(name), Kind::Floats, data);
  if (data && count > 0) a.doubles.assign(data, data + count);
  return a;
}

RecordedArg RecordedArg::Var(std::string name, const VARIANT& value) {
  RecordedArg a;
  a.name = std::move(name);
  a.kind = Kind::Variant;
  a.variant = HostVariant(value);
  return a;
}

RecordedArg RecordedArg::Obj(std::string name, IUnknown* value) {
  RecordedArg a;
  a.name = std::move(name);
  a.kind = Kind::Object;
  a.isNull = value == nullptr;
  if (value) {
    HostObject* object = HostObjectOf(value);
    a.text = object ? object->KindName() : "foreign";
  }
  return a;
}

// ---- HostBlock ---------------------------------------------------------------------------------
RecordedCall& HostBlock::Record(std::string method, std::vector<RecordedArg> args) {
  calls_.push_back(RecordedCall{std::move(method), std::move(args), S_OK});
  return calls_.back();
}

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

HRESULT HostBlock::Replay(IUnknown*) { return E_NOTIMPL; }

// ---- block kinds -------------------------------------------------------------------------------
namespace {
std::map<int32_t, BlockFactory>& Kinds() {
  static std::map<int32_t, BlockFactory> kinds;
  return kinds;
}
}  // namespace

bool RegisterBlockKind(int32_t objectType, BlockFactory factory) {
  Kinds()[objectType] = factory;
  return true;
}

HostRef<HostBlock> NewBlock(int32_t objectType) {
  auto it = Kinds().find(objectType);
  if (it != Kinds().end() && it->second) {
    HostRef<HostBlock> block = it->second();
    if (block) return block;
  }
  return MakeHost<HostBlock>();
}

}  // namespace qvhost
