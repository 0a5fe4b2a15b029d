// The host's COM kit: object root, text conversions, owning VARIANT.
#include "host/QvHostCom.h"

#include "host/QvHostFaults.h"

namespace qvhost {

namespace {
// A plain integer, like each object's refs_, so creating and releasing host objects must not
// happen on several threads at once.
int64_t g_liveObjects = 0;
}

int64_t LiveHostObjects() { return g_liveObjects; }

HostObject::HostObject() { ++g_liveObjects; }
HostObject::~HostObject() { --g_liveObjects; }

HRESULT STDMETHODCALLTYPE HostObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void* found = nullptr;
  // The two identity ids are answered before the fault plan is asked, so HostObjectOf still works
  // while a plan refuses interfaces. They give the same pointer whichever interface branch was
  // asked, as COM identity requires.
  if (riid == IID_IUnknown || riid == IID_IQvHostObject) {
    found = static_cast<IQvHostObject*>(this);
  } else if (!Faults().Refuses(riid)) {
    found = FindInterface(riid);
  }
  if (!found) return E_NOINTERFACE;
  AddRef();
  *ppv = found;
  return S_OK;
}

// The count starts at 0, not 1: the first HostRef, as in MakeHost, brings it to 1. An object that
// was never referenced is not deleted by anyone's Release.
ULONG STDMETHODCALLTYPE HostObject::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE HostObject::Release() {
  // The count is copied first because refs_ is gone once the object has deleted itself.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// The end of the search: each HostImpl level tries its own interfaces and then its base, until
// this answers null.
void* HostObject::FindInterface(REFIID) { return nullptr; }

HostObject* HostObjectOf(IUnknown* unknown) {
  if (!unknown) return nullptr;
  IQvHostObject* self = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IQvHostObject, reinterpret_cast<void**>(&self))) || !self) return nullptr;
  HostObject* object = self->HostSelf();
  // The reference from QueryInterface is given back, so the result is borrowed and lasts only as
  // long as the caller's own hold on the object.
  self->Release();
  return object;
}

// ---- text ------------------------------------------------------------------------------------
// The platform's own conversions (CP_UTF8): ill-formed input becomes U+FFFD, never a failure.
// An empty text is not handed to them: they refuse a length of 0.
std::u16string Utf8ToUtf16(std::string_view text) {
  const int size = static_cast<int>(text.size());
  // The first call measures and the second fills. Passing the length keeps embedded zeros and
  // leaves the terminator out of the count: the two bytes of "é" give n = 1.
  const int n = text.empty() ? 0 : MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  const int size = static_cast<int>(text.size());
  // The last two arguments must be null for CP_UTF8. One unit can need up to three bytes: "€"
  // gives n = 3.
  const int n = text.empty() ? 0 : WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

BSTR NewBstr(std::u16string_view text) {
  // The explicit length keeps embedded zeros. An empty text still gets an allocated BSTR of length
  // 0, unlike the null one in VarNullBstr.
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
BSTR NewBstr(std::string_view utf8) { return NewBstr(std::u16string_view(Utf8ToUtf16(utf8))); }

std::u16string BstrText(BSTR text) {
  if (!text) return {};
  // The length comes from the BSTR's prefix, so text after an embedded zero is kept.
  return std::u16string(text, SysStringLen(text));
}
std::string BstrUtf8(BSTR text) { return Utf16ToUtf8(BstrText(text)); }

// ---- HostVariant -----------------------------------------------------------------------------
HostVariant::HostVariant(const VARIANT& v) {
  // VariantCopy clears its target before writing, so v_ must already be a valid VARIANT.
  VariantInit(&v_);
  VariantCopy(&v_, &v);
}

HostVariant::HostVariant(HostVariant&& o) noexcept {
  v_ = o.v_;
  // The source becomes VT_EMPTY, otherwise both destructors would free the same BSTR or release
  // the same interface.
  VariantInit(&o.v_);
}

HostVariant& HostVariant::operator=(const HostVariant& o) {
  // On self-assignment the clear below would destroy the value about to be copied.
  if (this != &o) {
    VariantClear(&v_);
    VariantCopy(&v_, &o.v_);
  }
  return *this;
}

HostVariant& HostVariant::operator=(HostVariant&& o) noexcept {
  if (this != &o) {
    VariantClear(&v_);
    v_ = o.v_;
    VariantInit(&o.v_);
  }
  return *this;
}

HostVariant VarEmpty() { return HostVariant(); }

namespace {
// A variant of type vt whose value set stores.
template <class Set>
HostVariant Typed(VARTYPE vt, Set set) {
  HostVariant v;
  // The variant owns whatever set stores, because its destructor calls VariantClear. A setter must
  // therefore supply a fresh BSTR or a reference already counted.
  v.get().vt = vt;
  set(v.get());
  return v;
}
}  // namespace

HostVariant VarI2(int16_t value) { return Typed(VT_I2, [&](VARIANT& v) { v.iVal = value; }); }
HostVariant VarI4(int32_t value) { return Typed(VT_I4, [&](VARIANT& v) { v.lVal = value; }); }
HostVariant VarUI1(uint8_t value) { return Typed(VT_UI1, [&](VARIANT& v) { v.bVal = value; }); }
HostVariant VarR4(float value) { return Typed(VT_R4, [&](VARIANT& v) { v.fltVal = value; }); }
HostVariant VarR8(double value) { return Typed(VT_R8, [&](VARIANT& v) { v.dblVal = value; }); }
HostVariant VarBool(bool value) { return VarBoolRaw(value ? VARIANT_TRUE : VARIANT_FALSE); }
HostVariant VarBoolRaw(VARIANT_BOOL raw) { return Typed(VT_BOOL, [&](VARIANT& v) { v.boolVal = raw; }); }
HostVariant VarBstr(std::string_view utf8) { return Typed(VT_BSTR, [&](VARIANT& v) { v.bstrVal = NewBstr(utf8); }); }
HostVariant VarBstr16(std::u16string_view text) {
  return Typed(VT_BSTR, [&](VARIANT& v) { v.bstrVal = NewBstr(text); });
}
HostVariant VarNullBstr() { return Typed(VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }); }
// The variant holds a reference of its own.
HostVariant VarDispatch(IDispatch* object) {
  // This pays for the Release that VariantClear will make. A null object gives a VT_DISPATCH
  // holding null.
  if (object) object->AddRef();
  return Typed(VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = object; });
}
HostVariant VarUnknown(IUnknown* object) {
  if (object) object->AddRef();
  return Typed(VT_UNKNOWN, [&](VARIANT& v) { v.punkVal = object; });
}

std::string VarTypeName(VARTYPE vt) {
  std::string prefix;
  if (vt & VT_ARRAY) prefix += "VT_ARRAY|";
  if (vt & VT_BYREF) prefix += "VT_BYREF|";
  // With the flags removed the base type can be looked up: 0x2011 is VT_ARRAY plus 0x11, giving
  // "VT_ARRAY|VT_UI1".
  const VARTYPE base = vt & VT_TYPEMASK;
  const char* name = nullptr;
  switch (base) {
    case VT_EMPTY: name = "VT_EMPTY"; break;
    case VT_NULL: name = "VT_NULL"; break;
    case VT_I2: name = "VT_I2"; break;
    case VT_I4: name = "VT_I4"; break;
    case VT_R4: name = "VT_R4"; break;
    case VT_R8: name = "VT_R8"; break;
    case VT_CY: name = "VT_CY"; break;
    case VT_DATE: name = "VT_DATE"; break;
    case VT_BSTR: name = "VT_BSTR"; break;
    case VT_DISPATCH: name = "VT_DISPATCH"; break;
    case VT_ERROR: name = "VT_ERROR"; break;
    case VT_BOOL: name = "VT_BOOL"; break;
    case VT_VARIANT: name = "VT_VARIANT"; break;
    case VT_UNKNOWN: name = "VT_UNKNOWN"; break;
    case VT_DECIMAL: name = "VT_DECIMAL"; break;
    case VT_I1: name = "VT_I1"; break;
    case VT_UI1: name = "VT_UI1"; break;
    case VT_UI2: name = "VT_UI2"; break;
    case VT_UI4: name = "VT_UI4"; break;
    case VT_I8: name = "VT_I8"; break;
    case VT_UI8: name = "VT_UI8"; break;
    case VT_INT: name = "VT_INT"; break;
    case VT_UINT: name = "VT_UINT"; break;
    default: break;
  }
  if (name) return prefix + name;
  // A type not in the list keeps its decimal number: 30 gives "VT_30".
  return prefix + "VT_" + std::to_string(base);
}

}  // namespace qvhost
