// Small helpers for the read filter's calls on host objects: attribute values as VARIANTs and
// the helper objects created by ProgID.
#pragma once

#include <string_view>

#include "platform/atl.h"
#include "frame/QvFilter_Content.h"
#include "readfilter/ReadText.h"

namespace qv {

// The class context of helper objects: in-process server and handler, local and remote server.
inline constexpr DWORD kHelperContext = 0x17;

// Attribute values of the types the filter puts (CComVariant's typed constructors).
inline CComVariant VarI4(int32_t value) { return CComVariant(static_cast<int>(value), VT_I4); }
inline CComVariant VarI2(int16_t value) { return CComVariant(static_cast<short>(value)); }
inline CComVariant VarR8(double value) { return CComVariant(value, VT_R8); }
inline CComVariant VarBool(bool value) { return CComVariant(value); }  // VARIANT_TRUE or VARIANT_FALSE
// A VT_BSTR of 8-bit text in the thread's ANSI code page.
inline CComVariant VarText(std::string_view ansi) {
  CComVariant v;
  v.bstrVal = AnsiToBstr(ansi);
  v.vt = VT_BSTR;
  return v;
}
// A VT_DISPATCH holding its own reference (a null pointer stays null).
inline CComVariant VarDispatch(IDispatch* object) { return CComVariant(object); }

// PutAttribute(Name, Value, Type) on any host interface that has it; the result is returned for
// the callers that look at it.
template <class T>
HRESULT PutAttr(T* target, const OLECHAR* name, const VARIANT& value, LONG type) {
  if (target == nullptr) return E_POINTER;
  CComBSTR bstr(name);
  return target->PutAttribute(bstr, value, type);
}

// The same with a name given as 8-bit text.
template <class T>
HRESULT PutAttrText(T* target, std::string_view ansiName, const VARIANT& value, LONG type) {
  if (target == nullptr) return E_POINTER;
  CComBSTR bstr;
  bstr.Attach(AnsiToBstr(ansiName));
  return target->PutAttribute(bstr, value, type);
}

// A host helper object by its ProgID, asked for interface Q; null when it cannot be had.
template <class Q>
HRESULT CreateHelper(const char* progId, CComPtr<Q>& out) {
  out.Release();
  CLSID clsid;
  CComBSTR name;
  name.Attach(AnsiToBstr(progId));
  HRESULT hr = CLSIDFromProgID(name, &clsid);
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(clsid, nullptr, kHelperContext, __uuidof(Q), reinterpret_cast<void**>(&out.p));
  if (SUCCEEDED(hr) && !out) hr = E_FAIL;
  if (FAILED(hr)) out.Release();
  return hr;
}

// The IDispatch of an object (for a VT_DISPATCH attribute value).
template <class T>
CComPtr<IDispatch> DispatchOf(T* object) {
  CComPtr<IDispatch> d;
  if (object) object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d.p));
  return d;
}

// True when both pointers belong to one COM object (their IUnknown identities are equal).
bool SameObject(IUnknown* a, IUnknown* b);

}  // namespace qv
