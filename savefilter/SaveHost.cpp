/*
 * Reads host values by their VARIANT tag, without coercion except in VariantText. VariantDouble
 * falls back on VariantInt32 for the integer types it does not take itself, and VariantText passes
 * both its direct and its converted BSTR through ToAnsi, so the two follow the same NUL rule. The
 * pointers from VariantUnknown and VariantBstr are borrowed: no reference is added and no text is
 * copied.
 */
#include "savefilter/SaveHost.h"

#include "foundation/common/TextUtil.h"

namespace qv {

std::optional<int32_t> VariantInt32(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return static_cast<int32_t>(v.cVal);
    case VT_I2: return static_cast<int32_t>(v.iVal);
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_UI1: return static_cast<int32_t>(v.bVal);
    case VT_UI2: return static_cast<int32_t>(v.uiVal);
    case VT_UI4: return static_cast<int32_t>(v.ulVal);
    case VT_UINT: return static_cast<int32_t>(v.uintVal);
    default: return std::nullopt;
  }
}

std::optional<double> VariantDouble(const VARIANT& v) {
  if (v.vt == VT_R8) return v.dblVal;
  if (v.vt == VT_R4) return static_cast<double>(v.fltVal);
  // Unsigned 32-bit values must be taken before the VariantInt32 fallback, which would wrap them:
  // 4000000000 would come back as -294967296.
  if (v.vt == VT_UI4) return static_cast<double>(v.ulVal);
  if (v.vt == VT_UINT) return static_cast<double>(v.uintVal);
  if (auto i = VariantInt32(v)) return static_cast<double>(*i);
  return std::nullopt;
}

IUnknown* VariantUnknown(const VARIANT& v) {
  if (v.vt == VT_UNKNOWN) return v.punkVal;
  if (v.vt == VT_DISPATCH) return v.pdispVal;
  return nullptr;
}

std::optional<BSTR> VariantBstr(const VARIANT& v) {
  if (v.vt == VT_BSTR) return v.bstrVal;
  return std::nullopt;
}

std::string ToAnsi(BSTR text, size_t maxBytes) {
  if (text == nullptr) return {};
  // The whole BSTR by its length (it may hold NULs), then cut at the first NUL as C sees it.
  const UINT length = SysStringLen(text);
  std::string out = AtlW2AString(text, static_cast<int>(length > 0x3FFFFFFFu ? 0x3FFFFFFFu : length), CP_THREAD_ACP);
  out.resize(UpToNul(out).size());
  CutToBytes(out, maxBytes);
  return out;
}

std::string VariantText(const VARIANT& v) {
  if (v.vt == VT_BSTR) return ToAnsi(v.bstrVal);
  CComVariant text;
  // The converted BSTR belongs to the local variant, which frees it on return.
  if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR)) || text.vt != VT_BSTR) return {};
  return ToAnsi(text.bstrVal);
}

}  // namespace qv
