// Helpers for what the save side takes from the host: VARIANT values checked by type (a value of
// an unexpected type counts as absent), BSTRs converted to the ANSI code page, attribute reads
// that free every out-VARIANT, and enumerations that stop at a sane count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/atl.h"

namespace qv {

// Integer types (VT_I1, VT_I2, VT_I4, VT_INT, VT_UI1, VT_UI2, VT_UI4, VT_UINT) as a 32-bit value.
std::optional<int32_t> VariantInt32(const VARIANT& v);
// VT_R8 and VT_R4, and the integer types above, as a double.
std::optional<double> VariantDouble(const VARIANT& v);
// The interface of a non-null VT_UNKNOWN or VT_DISPATCH, or null.
IUnknown* VariantUnknown(const VARIANT& v);
// The BSTR of a VT_BSTR (which may be null: the empty text), or nothing.
std::optional<BSTR> VariantBstr(const VARIANT& v);

// A BSTR in the ANSI code page (CP_THREAD_ACP), up to its first NUL and cut to at most maxBytes
// at a character boundary; null gives "".
std::string ToAnsi(BSTR text, size_t maxBytes = SIZE_MAX);

// The text of a value for an attribute pair: VT_BSTR as it is; other types converted to text
// (VariantChangeType); "" when they cannot be.
std::string VariantText(const VARIANT& v);

// GetAttribute(Name, null, &value) on any host object with that method; value is cleared
// first. True when the call succeeded.
template <class T>
bool GetHostAttribute(T* object, const char16_t* name, CComVariant& value) {
  value.Clear();
  if (object == nullptr) return false;
  CComBSTR bstr(name);
  return SUCCEEDED(object->GetAttribute(bstr.m_str, nullptr, &value));
}

// An attribute of a host object as one type: the value when GetAttribute succeeds and the value
// is of that type (an integer type; a text, converted to the ANSI code page and cut to maxBytes),
// else nothing.
template <class T>
std::optional<int32_t> HostInt32(T* object, const char16_t* name) {
  CComVariant value;
  if (!GetHostAttribute(object, name, value)) return std::nullopt;
  return VariantInt32(value);
}
template <class T>
std::optional<std::string> HostText(T* object, const char16_t* name, size_t maxBytes = SIZE_MAX) {
  CComVariant value;
  if (!GetHostAttribute(object, name, value) || value.vt != VT_BSTR) return std::nullopt;
  return ToAnsi(value.bstrVal, maxBytes);
}

// Calls f(element) for each element an enumeration object answers through IEnumVARIANT::Next,
// one at a time, until Next answers anything but S_OK or kMaxEnumerated elements were taken.
// Each element is cleared after f.
inline constexpr uint32_t kMaxEnumerated = 1u << 22;
template <class F>
void ForEachEnumerated(IUnknown* enumeration, F&& f) {
  if (enumeration == nullptr) return;
  CComPtr<IEnumVARIANT> e;
  if (FAILED(enumeration->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e))) || !e) return;
  for (uint32_t n = 0; n < kMaxEnumerated; ++n) {
    CComVariant element;
    if (e->Next(1, &element, nullptr) != S_OK) return;
    f(static_cast<const VARIANT&>(element));
  }
}

}  // namespace qv
