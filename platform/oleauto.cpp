// BSTR and VARIANT. A BSTR is allocated as a 4-byte byte count, the characters, and a NUL
// character; the BSTR points at the characters. VARIANTs own their BSTR, interface and array
// payloads; VT_BYREF forms own nothing.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/qvplatform_internal.h"

namespace {

// Distance from the start of the allocation to the characters. PrefixOf and SysFreeString step
// back by it, so they work only on pointers made by AllocateBstrBytes.
constexpr size_t kPrefix = sizeof(uint32_t);

// The common allocator of the BSTR functions, counting in bytes. Null data gives a zero-filled
// string of the requested size, which VarBstrCat uses as a buffer to fill.
BSTR AllocateBstrBytes(const void* data, UINT bytes) {
  // Keeps the total, with 4 bytes of prefix and 3 of terminator, within 32 bits: 0xFFFFFFF0 + 7
  // does not wrap.
  if (bytes > 0xFFFFFFF0u) return nullptr;
  // Three zero bytes after the data keep the string terminated both as bytes and as UTF-16
  // characters when the byte count is odd.
  auto base = static_cast<unsigned char*>(std::malloc(kPrefix + size_t{bytes} + 3));
  if (!base) return nullptr;
  uint32_t prefix = bytes;
  std::memcpy(base, &prefix, kPrefix);
  if (data)
    std::memcpy(base + kPrefix, data, bytes);
  else
    std::memset(base + kPrefix, 0, bytes);
  // With 5 data bytes, the last data byte shares a character with byte 5, and the NUL character is
  // bytes 6 and 7. That needs bytes 5 to 7 zeroed.
  std::memset(base + kPrefix + bytes, 0, 3);
  return reinterpret_cast<BSTR>(base + kPrefix);
}

// Reads the byte count stored before the characters. bstr must not be null; SysStringLen and
// SysStringByteLen test for that first.
uint32_t PrefixOf(BSTR bstr) {
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<unsigned char*>(bstr) - kPrefix, kPrefix);
  return prefix;
}

bool IsValidBaseType(VARTYPE base, bool byref, bool array) {
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      // These two carry no value, so there is nothing to refer to or to make an array of.
      return !byref && !array;
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    case VT_DECIMAL:
      return true;
    case VT_VARIANT:
      // A VARIANT cannot directly contain another one; the type is valid only behind a reference
      // or as the element type of an array.
      return byref || array;
    default:
      return false;
  }
}

bool IsValidVariantType(VARTYPE vt) {
  // Flags other than VT_ARRAY and VT_BYREF, such as VT_VECTOR, are refused before the base type is
  // looked at.
  if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
  return IsValidBaseType(static_cast<VARTYPE>(vt & VT_TYPEMASK), (vt & VT_BYREF) != 0, (vt & VT_ARRAY) != 0);
}

// A shallow, non-owning view of what a VT_BYREF VARIANT refers to.
HRESULT Dereference(const VARIANT* src, VARIANT* out) {
  *out = VARIANT{};
  VARTYPE base = static_cast<VARTYPE>(src->vt & VT_TYPEMASK);
  if (!src->byref) return E_INVALIDARG;
  if (src->vt & VT_ARRAY) {
    // A reference to an array holds the address of an array pointer. The view takes that pointer
    // and keeps VT_ARRAY with the element type, so it reads as an ordinary array VARIANT.
    out->vt = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
    out->parray = *src->pparray;
    return S_OK;
  }
  out->vt = base;
  switch (base) {
    case VT_I1:
    case VT_UI1: out->bVal = *src->pbVal; break;
    case VT_I2:
    case VT_UI2:
    // One copy by width serves the types of that size, because the union members share their
    // storage; vt, already set, tells how to read the bytes.
    case VT_BOOL: std::memcpy(&out->iVal, src->byref, 2); break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: std::memcpy(&out->lVal, src->byref, 4); break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY: std::memcpy(&out->llVal, src->byref, 8); break;
    case VT_BSTR: out->bstrVal = *src->pbstrVal; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: out->punkVal = *src->ppunkVal; break;
    case VT_DECIMAL:
      std::memcpy(out, src->byref, 16);
      // A DECIMAL fills the start of the VARIANT, including the bytes of vt, so the copy above
      // overwrites the type and it has to be set again.
      out->vt = VT_DECIMAL;
      break;
    case VT_VARIANT:
      // One level is followed. A reference to a further VT_BYREF | VT_VARIANT is refused, which
      // also covers a VARIANT that refers to itself.
      if (src->pvarVal->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_BADVARTYPE;
      *out = *src->pvarVal;
      break;
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

// Moves value, owned by the caller, into *dest after clearing what dest held; when dest cannot
// be cleared, value is cleared instead and the failure answered. The callers make value first,
// so a source that is also the destination has been read before it is cleared.
HRESULT Replace(VARIANT* dest, VARIANT* value) {
  // Clearing reads dest->vt, so dest must be an initialised VARIANT. It can still fail, for an
  // invalid type or an array that cannot be destroyed.
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(value);
    return hr;
  }
  *dest = *value;
  // The assignment above handed the payload to dest, so the caller must not clear value any more.
  return S_OK;
}

// ---- conversion -------------------------------------------------------------------------

using Int = __int128;

// A source value reduced to a few kinds, with kind telling which field counts. The 128-bit integer
// holds the full ranges of both signed and unsigned 64-bit types, so range checks are exact. text
// and iface are borrowed from the VARIANT and must not be released or outlive it.
struct Scalar {
  enum Kind { kEmpty, kNull, kInt, kReal, kBool, kText, kInterface, kError, kOther } kind = kOther;
  Int i = 0;
  double r = 0;
  bool single = false;  // a VT_R4 source, written with 7 significant digits
  bool currency = false;
  bool b = false;
  BSTR text = nullptr;
  IUnknown* iface = nullptr;
};

// Matches the exact type, so arrays, references and VT_DECIMAL fall to kOther, which Convert
// refuses.
Scalar Classify(const VARIANT& v) {
  Scalar s;
  switch (v.vt) {
    case VT_EMPTY: s.kind = Scalar::kEmpty; break;
    case VT_NULL: s.kind = Scalar::kNull; break;
    case VT_I1: s.kind = Scalar::kInt; s.i = v.cVal; break;
    case VT_UI1: s.kind = Scalar::kInt; s.i = v.bVal; break;
    case VT_I2: s.kind = Scalar::kInt; s.i = v.iVal; break;
    case VT_UI2: s.kind = Scalar::kInt; s.i = v.uiVal; break;
    case VT_I4: s.kind = Scalar::kInt; s.i = v.lVal; break;
    case VT_UI4: s.kind = Scalar::kInt; s.i = v.ulVal; break;
    case VT_INT: s.kind = Scalar::kInt; s.i = v.intVal; break;
    case VT_UINT: s.kind = Scalar::kInt; s.i = v.uintVal; break;
    case VT_I8: s.kind = Scalar::kInt; s.i = v.llVal; break;
    case VT_UI8: s.kind = Scalar::kInt; s.i = v.ullVal; break;
    case VT_R4: s.kind = Scalar::kReal; s.r = v.fltVal; s.single = true; break;
    // A date is stored as a double and is treated as that number; Convert makes its own exceptions
    // for dates.
    case VT_R8:
    case VT_DATE: s.kind = Scalar::kReal; s.r = v.dblVal; break;
    case VT_CY: s.kind = Scalar::kReal; s.r = static_cast<double>(v.llVal) / 10000.0; s.currency = true; break;
    // A value other than VARIANT_FALSE counts as true, not just VARIANT_TRUE.
    case VT_BOOL: s.kind = Scalar::kBool; s.b = v.boolVal != VARIANT_FALSE; break;
    case VT_BSTR: s.kind = Scalar::kText; s.text = v.bstrVal; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: s.kind = Scalar::kInterface; s.iface = v.punkVal; break;
    case VT_ERROR: s.kind = Scalar::kError; break;
    default: s.kind = Scalar::kOther; break;
  }
  return s;
}

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The text of a BSTR without surrounding blanks, as ASCII; false when it has other characters.
bool TrimmedAscii(BSTR text, std::string* out) {
  // A null BSTR has length 0, so it gives an empty text and true, and the loops below do not touch
  // the pointer.
  UINT n = SysStringLen(text);
  // The range is a up to but not including b. For a text of blanks, a reaches b and the result is
  // empty.
  UINT a = 0, b = n;
  while (a < b && IsSpace(text[a])) ++a;
  while (b > a && IsSpace(text[b - 1])) --b;
  out->clear();
  for (UINT i = a; i < b; ++i) {
    if (text[i] >= 0x80) return false;
    out->push_back(static_cast<char>(text[i]));
  }
  return true;
}

enum class TextNumber { kNone, kInt, kReal };

// Parses a number: [+-]digits[.digits][(e|E)[+-]digits], or &H hex digits.
TextNumber ParseNumber(const std::string& t, Int* i, double* r) {
  if (t.empty()) return TextNumber::kNone;
  // The size test leaves a bare "&H" to the decimal path, which refuses it for want of digits.
  if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h')) {
    uint64_t u = 0;
    auto res = std::from_chars(t.data() + 2, t.data() + t.size(), u, 16);
    // The digits must run to the end of the text and fit in 64 bits. "&HFF" gives 255, while
    // "&HFG" stops at the G and is no number.
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return TextNumber::kNone;
    *i = u;
    return TextNumber::kInt;
  }
  size_t p = 0;
  bool negative = false;
  // A sign alone moves p to the end of the text; the digit count below then refuses it.
  if (t[p] == '+' || t[p] == '-') negative = t[p++] == '-';
  size_t digitsStart = p;
  while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
  size_t intDigits = p - digitsStart;
  bool real = false;
  size_t fracDigits = 0;
  if (p < t.size() && t[p] == '.') {
    real = true;
    ++p;
    size_t f = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
    fracDigits = p - f;
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, while "." does not.
  if (intDigits + fracDigits == 0) return TextNumber::kNone;
  if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
    real = true;
    ++p;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    size_t e = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
    // An exponent needs a digit, so "1e" is refused. "1e3" is accepted, but as a real number,
    // because of its exponent.
    if (p == e) return TextNumber::kNone;
  }
  if (p != t.size()) return TextNumber::kNone;
  if (!real) {
    // Integers are read exactly, so that 64-bit values keep every digit.
    Int v = 0;
    for (size_t k = digitsStart; k < digitsStart + intDigits; ++k) {
      v = v * 10 + (t[k] - '0');
      if (v > (Int{1} << 80)) {  // far beyond every integer type: saturate, overflow follows
        v = Int{1} << 80;
        break;
      }
    }
    *i = negative ? -v : v;
    return TextNumber::kInt;
  }
  // from_chars takes a leading minus but not a plus, so the plus is skipped here.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  auto res = std::from_chars(first, t.data() + t.size(), *r);
  if (res.ptr != t.data() + t.size()) return TextNumber::kNone;
  if (res.ec == std::errc::result_out_of_range) *r = negative ? -HUGE_VAL : HUGE_VAL;
  return TextNumber::kReal;
}

bool EqualsNoCase(const std::string& a, const char* b) { return qvplatform::detail::CompareNoCase(a, b) == 0; }

// A numeric value of the source (integers exact, floating values as double).
HRESULT Numeric(const Scalar& s, bool* isInt, Int* i, double* r) {
  // On success, *isInt tells which output was written: *i for integers, *r for reals. An empty
  // source counts as 0 and a true one as -1; null, error and interface sources are refused.
  switch (s.kind) {
    case Scalar::kEmpty: *isInt = true; *i = 0; return S_OK;
    case Scalar::kInt: *isInt = true; *i = s.i; return S_OK;
    case Scalar::kBool: *isInt = true; *i = s.b ? -1 : 0; return S_OK;
    case Scalar::kReal: *isInt = false; *r = s.r; return S_OK;
    case Scalar::kText: {
      std::string t;
      // The words are tried before the number. Blank text matches neither and ends as
      // DISP_E_TYPEMISMATCH, not as 0.
      if (!TrimmedAscii(s.text, &t)) return DISP_E_TYPEMISMATCH;
      if (EqualsNoCase(t, "true")) { *isInt = true; *i = -1; return S_OK; }
      if (EqualsNoCase(t, "false")) { *isInt = true; *i = 0; return S_OK; }
      switch (ParseNumber(t, i, r)) {
        case TextNumber::kInt: *isInt = true; return S_OK;
        case TextNumber::kReal: *isInt = false; return S_OK;
        default: return DISP_E_TYPEMISMATCH;
      }
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Rounds half to even, as Automation's conversions to integers do.
HRESULT RoundToInt(double r, Int* out) {
  if (!std::isfinite(r)) return DISP_E_OVERFLOW;
  double rounded = std::floor(r);
  double fraction = r - rounded;
  // 2.5 has floor 2, which is even, and stays 2; 3.5 has floor 3 and becomes 4. For -2.5 the floor
  // is -3, which is odd, so the result is -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  // Wider than the 64-bit ranges on purpose: this keeps the cast below well defined, and the
  // callers compare the result with their exact limits.
  if (rounded > 1.9e19 || rounded < -9.3e18) return DISP_E_OVERFLOW;
  *out = static_cast<Int>(rounded);
  return S_OK;
}

// Reads the source as a number, rounds it if it is real, and then checks it against lo and hi. The
// order matters: 255.5 for VT_UI1 first rounds to 256 and only then proves too large.
HRESULT ToInteger(const Scalar& s, Int lo, Int hi, bool isUnsigned, Int* out) {
  bool isInt = false;
  Int i = 0;
  double r = 0;
  HRESULT hr = Numeric(s, &isInt, &i, &r);
  if (FAILED(hr)) return hr;
  if (!isInt) {
    hr = RoundToInt(r, &i);
    if (FAILED(hr)) return hr;
  }
  // TRUE (-1) becomes the all-ones value of an unsigned type, as a cast does.
  if (isUnsigned && s.kind == Scalar::kBool && i == -1) i = hi;
  // Nothing is wrapped or clipped: 300 for VT_UI1, or an integer -1 for an unsigned type, is an
  // overflow.
  if (i < lo || i > hi) return DISP_E_OVERFLOW;
  *out = i;
  return S_OK;
}

HRESULT ToReal(const Scalar& s, bool single, double* out) {
  bool isInt = false;
  Int i = 0;
  double r = 0;
  HRESULT hr = Numeric(s, &isInt, &i, &r);
  if (FAILED(hr)) return hr;
  if (isInt) r = static_cast<double>(i);
  // A finite value such as 1e39 would turn into infinity when cast to float, so it is refused as
  // an overflow.
  if (single && std::isfinite(r) && std::fabs(r) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
  if (!single && !std::isfinite(r) && s.kind == Scalar::kText) return DISP_E_OVERFLOW;
  *out = r;
  return S_OK;
}

// digits counts significant digits, as %g does in printf, and trailing zeros are dropped: with 15
// digits, 0.1 is written "0.1". The exponent letter is made upper case, and infinities and NaN get
// fixed spellings.
std::string FormatReal(double r, int digits) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::general, digits);
  std::string out(buf, res.ptr);
  for (char& c : out)
    if (c == 'e') c = 'E';
  if (out == "inf") return "1.#INF";
  if (out == "-inf") return "-1.#INF";
  if (out == "nan" || out == "-nan") return "-1.#IND";
  return out;
}

// Builds the digits from the end of the buffer; 48 characters are enough for the 39 digits of a
// 128-bit number and its sign.
std::string FormatInt(Int v) {
  bool negative = v < 0;
  // The negation is done on the unsigned type, where it is defined even for the lowest negative
  // value.
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  char buf[48];
  char* p = buf + sizeof buf;
  // The body runs at least once, so 0 is written as "0".
  do {
    *--p = static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  } while (u);
  if (negative) *--p = '-';
  return std::string(p, buf + sizeof buf);
}

HRESULT ToText(const Scalar& s, USHORT flags, BSTR* out) {
  std::string text;
  switch (s.kind) {
    case Scalar::kEmpty: break;
    case Scalar::kInt: text = FormatInt(s.i); break;
    case Scalar::kBool:
      // Without either flag, a boolean is written as the number it converts to.
      text = (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) ? (s.b ? "True" : "False") : (s.b ? "-1" : "0");
      break;
    case Scalar::kReal:
      if (s.currency) {
        text = FormatReal(s.r, 19);
        if (text.find('.') != std::string::npos && text.find('E') == std::string::npos) {
          size_t dot = text.find('.');
          if (text.size() > dot + 5) text.resize(dot + 5);
          while (text.back() == '0') text.pop_back();
          if (text.back() == '.') text.pop_back();
        }
      } else {
        text = FormatReal(s.r, s.single ? 7 : 15);
      }
      break;
    default: return DISP_E_TYPEMISMATCH;
  }
  // The text is plain ASCII at this point, so widening each char gives correct UTF-16.
  std::u16string wide(text.begin(), text.end());
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  // An empty source still gets an allocated BSTR of length 0; null here means that the allocation
  // failed.
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ToBool(const Scalar& s, VARIANT_BOOL* out) {
  bool isInt = false;
  Int i = 0;
  double r = 0;
  HRESULT hr = Numeric(s, &isInt, &i, &r);
  if (FAILED(hr)) return hr;
  // For text, the parsed value decides: "0.0" gives false and "0.5" gives true.
  bool value = isInt ? i != 0 : r != 0.0;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Converts a non-reference source into a new owning VARIANT of type vt.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
  // Out starts as VT_EMPTY and gets its type last, so a failed conversion leaves nothing that the
  // caller has to release.
  VariantInit(out);
  // Comes before the array test, so an array can still be copied to its own type. VT_DECIMAL and
  // VT_NULL likewise convert to themselves here only.
  if (src.vt == vt) return VariantCopy(out, &src);
  if ((vt & VT_ARRAY) || (src.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  Scalar s = Classify(src);
  if (s.kind == Scalar::kOther) return DISP_E_TYPEMISMATCH;
  // A null, an error or an interface has no numeric or text value. They may become VT_EMPTY, and
  // an interface may also become another interface type.
  if (s.kind == Scalar::kNull && vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
  if (s.kind == Scalar::kError && vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
  if (s.kind == Scalar::kInterface && vt != VT_EMPTY && vt != VT_UNKNOWN && vt != VT_DISPATCH)
    return DISP_E_TYPEMISMATCH;
  Int i = 0;
  double r = 0;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_EMPTY: return S_OK;
    case VT_NULL:
      // Only an empty source becomes null; a null source was already copied above.
      if (s.kind != Scalar::kEmpty) return DISP_E_TYPEMISMATCH;
      out->vt = VT_NULL;
      return S_OK;
    case VT_I1:
      hr = ToInteger(s, -128, 127, false, &i);
      if (SUCCEEDED(hr)) out->cVal = static_cast<CHAR>(i);
      break;
    case VT_UI1:
      hr = ToInteger(s, 0, 255, true, &i);
      if (SUCCEEDED(hr)) out->bVal = static_cast<BYTE>(i);
      break;
    case VT_I2:
      hr = ToInteger(s, -32768, 32767, false, &i);
      if (SUCCEEDED(hr)) out->iVal = static_cast<SHORT>(i);
      break;
    case VT_UI2:
      hr = ToInteger(s, 0, 65535, true, &i);
      if (SUCCEEDED(hr)) out->uiVal = static_cast<USHORT>(i);
      break;
    case VT_I4:
    // The pairs handled together here and below share one storage and one range, so writing lVal
    // also sets the value of a VT_INT.
    case VT_INT:
      hr = ToInteger(s, INT32_MIN, INT32_MAX, false, &i);
      if (SUCCEEDED(hr)) out->lVal = static_cast<LONG>(i);
      break;
    case VT_UI4:
    case VT_UINT:
      // Passing true as the unsigned flag lets a VT_BOOL source that holds true become 4294967295
      // here, and 255 for VT_UI1.
      hr = ToInteger(s, 0, UINT32_MAX, true, &i);
      if (SUCCEEDED(hr)) out->ulVal = static_cast<ULONG>(i);
      break;
    case VT_I8:
      hr = ToInteger(s, INT64_MIN, INT64_MAX, false, &i);
      if (SUCCEEDED(hr)) out->llVal = static_cast<LONGLONG>(i);
      break;
    case VT_UI8:
      hr = ToInteger(s, 0, static_cast<Int>(UINT64_MAX), true, &i);
      if (SUCCEEDED(hr)) out->ullVal = static_cast<ULONGLONG>(i);
      break;
    case VT_R4:
      hr = ToReal(s, true, &r);
      if (SUCCEEDED(hr)) out->fltVal = static_cast<FLOAT>(r);
      break;
    case VT_R8:
    case VT_DATE:
      // Without this test, the text "2" would be taken as day number 2.
      if (vt == VT_DATE && s.kind == Scalar::kText) return DISP_E_TYPEMISMATCH;
      hr = ToReal(s, false, &r);
      if (SUCCEEDED(hr)) out->dblVal = r;
      break;
    case VT_CY:
      hr = ToReal(s, false, &r);
      if (SUCCEEDED(hr)) {
        // Currency is stored as a count of ten-thousandths: 1.23456 becomes 12345.6 and rounds to
        // 12346.
        hr = RoundToInt(r * 10000.0, &i);
        // RoundToInt lets through values somewhat beyond 64 signed bits, so the exact limit is
        // checked here before the cast.
        if (SUCCEEDED(hr) && (i < INT64_MIN || i > INT64_MAX)) hr = DISP_E_OVERFLOW;
        if (SUCCEEDED(hr)) out->llVal = static_cast<LONGLONG>(i);
      }
      break;
    case VT_BOOL: hr = ToBool(s, &out->boolVal); break;
    case VT_BSTR:
      // Classify treats a date as a real, so without this test its bare day number would be
      // written.
      if (src.vt == VT_DATE) return DISP_E_TYPEMISMATCH;
      hr = ToText(s, flags, &out->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      if (s.kind != Scalar::kInterface) return DISP_E_TYPEMISMATCH;
      IUnknown* p = nullptr;
      if (s.iface) {
        // QueryInterface returns a new reference, which out then owns and VariantClear releases. A
        // null interface skips the call and converts to a null one.
        hr = s.iface->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, reinterpret_cast<void**>(&p));
        if (FAILED(hr)) return vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : hr;
      }
      out->punkVal = p;
      break;
    }
    // Tells a valid type that has no conversion here, such as VT_DECIMAL, from a value that is no
    // type at all.
    default: return IsValidVariantType(vt) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
  }
  // Set only now: until the payload is complete, out must not claim to own one.
  if (SUCCEEDED(hr)) out->vt = vt;
  return hr;
}

}  // namespace

extern "C" {

// ---- BSTR ---------------------------------------------------------------------------------

BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(std::char_traits<char16_t>::length(psz)));
}

BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  // ui counts characters. The limit keeps ui * 2 within 32 bits; 0x80000000 would otherwise wrap
  // to 0 and give an empty string.
  if (ui > 0x7FFFFFF0u) return nullptr;
  return AllocateBstrBytes(strIn, ui * 2);
}

// Takes the bytes as they are, with no conversion to UTF-16, and len may be odd.
BSTR STDAPICALLTYPE SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocateBstrBytes(psz, len); }

INT STDAPICALLTYPE SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocStringLen(psz, len);  // psz may point into *pbstr: copy before freeing
  // When the allocation fails, *pbstr still holds the old string, which remains the caller's.
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT STDAPICALLTYPE SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  // A null source frees the string and leaves null, whereas an empty source gives an allocated
  // string of length 0.
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(std::char_traits<char16_t>::length(psz)));
}

void STDAPICALLTYPE SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(reinterpret_cast<unsigned char*>(bstrString) - kPrefix);
}

// Whole characters only: a string of 5 bytes has length 2. A null BSTR counts as empty.
UINT STDAPICALLTYPE SysStringLen(BSTR pbstr) { return pbstr ? PrefixOf(pbstr) / 2 : 0; }

UINT STDAPICALLTYPE SysStringByteLen(BSTR bstr) { return bstr ? PrefixOf(bstr) : 0; }

// Compares UTF-16 units by their numeric value, without using the locale; NORM_IGNORECASE folds
// the letters a to z only. When one string is the start of the other, the shorter is less, so "ab"
// sorts before "abc". Null and empty strings are equal.
HRESULT STDAPICALLTYPE VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID, ULONG dwFlags) {
  UINT a = SysStringLen(bstrLeft), b = SysStringLen(bstrRight);
  UINT n = a < b ? a : b;
  for (UINT i = 0; i < n; ++i) {
    char16_t x = bstrLeft[i], y = bstrRight[i];
    if (dwFlags & NORM_IGNORECASE) {
      if (x >= 'a' && x <= 'z') x = static_cast<char16_t>(x - 'a' + 'A');
      if (y >= 'a' && y <= 'z') y = static_cast<char16_t>(y - 'a' + 'A');
    }
    if (x != y) return x < y ? VARCMP_LT : VARCMP_GT;
  }
  return a == b ? VARCMP_EQ : (a < b ? VARCMP_LT : VARCMP_GT);
}

// Joins by byte counts, so a left string of 3 bytes and a right one of 2 give 5 with no gap. What
// *pbstrResult held before is overwritten and not freed; the caller owns the new string.
HRESULT STDAPICALLTYPE VarBstrCat(BSTR bstrLeft, BSTR bstrRight, BSTR* pbstrResult) {
  if (!pbstrResult) return E_INVALIDARG;
  *pbstrResult = nullptr;
  UINT a = SysStringByteLen(bstrLeft), b = SysStringByteLen(bstrRight);
  // Tests the sum without forming it. The subtraction cannot wrap, because the allocator makes no
  // string longer than 0xFFFFFFF0 bytes.
  if (a > 0xFFFFFFF0u - b) return E_OUTOFMEMORY;
  BSTR out = AllocateBstrBytes(nullptr, a + b);
  if (!out) return E_OUTOFMEMORY;
  if (a) std::memcpy(out, bstrLeft, a);
  if (b) std::memcpy(reinterpret_cast<unsigned char*>(out) + a, bstrRight, b);
  *pbstrResult = out;
  return S_OK;
}

// ---- VARIANT ------------------------------------------------------------------------------

void STDAPICALLTYPE VariantInit(VARIANTARG* pvarg) {
  // Meant for raw memory: it releases nothing, so using it on a VARIANT that owns a payload would
  // leak that payload.
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT STDAPICALLTYPE VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  VARTYPE vt = pvarg->vt;
  // With an invalid type there is no telling what the payload is, so nothing is freed and the
  // VARIANT stays as it was.
  if (!IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      if (pvarg->parray) {
        HRESULT hr = SafeArrayDestroy(pvarg->parray);
        // Returns with vt unchanged, so the VARIANT still owns the array that could not be
        // destroyed.
        if (FAILED(hr)) return hr;
      }
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      IUnknown* p = pvarg->punkVal;
      pvarg->vt = VT_EMPTY;  // empty before Release, which may look at this VARIANT again
      if (p) p->Release();
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

HRESULT STDAPICALLTYPE VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  // Copying onto itself would otherwise make a needless duplicate and clear the original.
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  // The plain copy is complete for numbers and for VT_BYREF forms, whose pointer is shared. The
  // branches below replace what has to be owned separately.
  VARIANT copy = *pvargSrc;
  VARTYPE vt = pvargSrc->vt;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      copy.parray = nullptr;
      if (pvargSrc->parray) {
        HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (vt == VT_BSTR && pvargSrc->bstrVal) {
      // Copied by byte length, so an odd count and embedded NULs survive.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                           SysStringByteLen(pvargSrc->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && pvargSrc->punkVal) {
      // Added before Replace clears the destination: if that held the last reference to the same
      // object, its Release would otherwise destroy it.
      pvargSrc->punkVal->AddRef();
    }
  }
  return Replace(pvargDest, &copy);
}

HRESULT STDAPICALLTYPE VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  // The view borrows its payload from what the source refers to, so it must not be cleared.
  VARIANT view;
  HRESULT hr = Dereference(pvargSrc, &view);
  if (FAILED(hr)) return hr;
  VARIANT copy;
  VariantInit(&copy);
  // Turns the borrowed view into an owning copy before the destination is touched, since the
  // source may refer to the destination itself.
  hr = VariantCopy(&copy, &view);
  if (FAILED(hr)) return hr;
  return Replace(pvarDest, &copy);
}

HRESULT STDAPICALLTYPE VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags,
                                           VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  // The result owns its value, so a reference type cannot be asked for.
  if ((vt & VT_BYREF) || !IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  // A plain copy that owns nothing; it is only read by Convert and is not cleared afterwards.
  VARIANT view = *pvarSrc;
  if (pvarSrc->vt & VT_BYREF) {
    HRESULT hr = Dereference(pvarSrc, &view);
    if (FAILED(hr)) return hr;
  }
  VARIANT result;
  HRESULT hr = Convert(view, wFlags, vt, &result);
  // Convert left nothing to release, and the destination still has its old value.
  if (FAILED(hr)) return hr;
  return Replace(pvargDest, &result);  // the source may be the destination: converted first
}

HRESULT STDAPICALLTYPE VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                         VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

}  // extern "C"
