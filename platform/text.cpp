// Text conversion between UTF-16 and the 8-bit code pages. The ANSI code page of this platform
// is UTF-8, so CP_ACP, CP_THREAD_ACP, CP_OEMCP, CP_MACCP and CP_UTF8 all convert to and from
// UTF-8; the code pages differ only in how they treat what UTF-8 cannot hold (a lone surrogate),
// as Windows's ANSI and UTF-8 conversions do.
#include <cerrno>
#include <vector>

#include "platform/qvplatform_internal.h"

namespace qvplatform::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at text[0, length); gives its length in bytes (at least 1) and whether
// it is well formed. An ill-formed sequence yields its maximal valid prefix as one error.
size_t DecodeUtf8(const unsigned char* text, size_t length, char32_t* out, bool* valid) {
  unsigned char b = text[0];
  *valid = true;
  if (b < 0x80) {
    *out = b;
    return 1;
  }
  size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    *valid = false;
    *out = kReplacement;
    return 1;
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= length) break;
    unsigned char c = text[i];
    unsigned char first = i == 1 ? lo : 0x80, last = i == 1 ? hi : 0xBF;
    if (c < first || c > last) break;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (i <= need) {
    *valid = false;
    *out = kReplacement;
    return i;
  }
  *out = cp;
  return need + 1;
}

size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Encodes a code point as one UTF-16 unit or a surrogate pair; gives the number of units.
size_t EncodeUtf16(char32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  out[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  return 2;
}

// Decodes one character of UTF-16; a lone surrogate is reported as not valid.
size_t DecodeUtf16(const char16_t* text, size_t length, char32_t* out, bool* valid) {
  char16_t u = text[0];
  *valid = true;
  if (u >= 0xD800 && u <= 0xDBFF && length > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
    *out = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[1] - 0xDC00);
    return 2;
  }
  if (u >= 0xD800 && u <= 0xDFFF) {
    *valid = false;
    *out = u;
    return 1;
  }
  *out = u;
  return 1;
}

// The caller's buffer of a conversion call: each character's units are written while they fit
// whole into capacity units (0: count only); counting goes on to the end, so that the size needed
// is known and an invalid character further on still fails the call.
template <class Ch>
class ConversionOutput {
 public:
  ConversionOutput(Ch* buffer, int capacity) : buffer_(buffer), capacity_(static_cast<size_t>(capacity)) {}

  // false, with ERROR_INVALID_PARAMETER, when the count outgrows the int of the result.
  bool Put(const Ch* units, size_t n) {
    if (capacity_ > 0 && !tooSmall_) {
      if (produced_ + n > capacity_)
        tooSmall_ = true;  // nothing more is written
      else
        std::memcpy(buffer_ + produced_, units, n * sizeof(Ch));
    }
    produced_ += n;
    if (produced_ > 0x7FFFFFFF) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    return true;
  }

  // The units produced, or 0 with ERROR_INSUFFICIENT_BUFFER when they did not all fit.
  int Result() const {
    if (tooSmall_) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    return static_cast<int>(produced_);
  }

 private:
  Ch* buffer_;
  size_t capacity_;
  size_t produced_ = 0;
  bool tooSmall_ = false;
};

bool IsUtf8CodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8 ||
         codePage == CP_MACCP;
}

}  // namespace

std::string Utf16ToUtf8(const char16_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  char buf[4];
  for (size_t i = 0; i < length;) {
    char32_t cp;
    bool valid;
    i += DecodeUtf16(text + i, length - i, &cp, &valid);
    if (!valid) cp = kReplacement;
    out.append(buf, EncodeUtf8(cp, buf));
  }
  return out;
}

std::u16string Utf8ToUtf16(const char* text, size_t length) {
  std::u16string out;
  out.reserve(length);
  auto bytes = reinterpret_cast<const unsigned char*>(text);
  char16_t units[2];
  for (size_t i = 0; i < length;) {
    char32_t cp;
    bool valid;
    i += DecodeUtf8(bytes + i, length - i, &cp, &valid);
    out.append(units, EncodeUtf16(cp, units));
  }
  return out;
}

size_t Utf8BoundaryBefore(const char* text, size_t length, size_t limit) {
  if (limit >= length) return length;
  size_t cut = limit;
  // Step back over continuation bytes to the start of the character that straddles the limit.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EIO: return ERROR_GEN_FAILURE;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace qvplatform::detail

using namespace qvplatform::detail;

extern "C" {

UINT WINAPI GetACP(void) { return CP_UTF8; }
UINT WINAPI GetOEMCP(void) { return CP_UTF8; }

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  if (!IsUtf8CodePage(CodePage) || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD allowed = CodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS
                                      : (MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS);
  if (dwFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  auto bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  ConversionOutput<char16_t> out(lpWideCharStr, cchWideChar);
  char16_t buf[2];
  for (size_t i = 0; i < length;) {
    char32_t cp;
    bool valid;
    i += DecodeUtf8(bytes + i, length - i, &cp, &valid);
    if (!valid && (dwFlags & MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    if (!out.Put(buf, EncodeUtf16(cp, buf))) return 0;
  }
  return out.Result();
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
  bool utf8 = CodePage == CP_UTF8;
  if (!IsUtf8CodePage(CodePage) || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) || (utf8 && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD allowed = utf8 ? WC_ERR_INVALID_CHARS
                       : (WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS);
  if (dwFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t length = cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1
                                     : static_cast<size_t>(cchWideChar);
  const char defaultChar = lpDefaultChar ? lpDefaultChar[0] : '?';
  bool usedDefault = false;
  ConversionOutput<char> out(lpMultiByteStr, cbMultiByte);
  char buf[4];
  for (size_t i = 0; i < length;) {
    char32_t cp;
    bool valid;
    i += DecodeUtf16(lpWideCharStr + i, length - i, &cp, &valid);
    size_t n;
    if (valid) {
      n = EncodeUtf8(cp, buf);
    } else if (utf8) {
      if (dwFlags & WC_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      n = EncodeUtf8(kReplacement, buf);
    } else {
      buf[0] = defaultChar;
      n = 1;
      usedDefault = true;
    }
    if (!out.Put(buf, n)) return 0;
  }
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return out.Result();
}

int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

int WINAPI lstrlenW(LPCWSTR lpString) {
  return lpString ? static_cast<int>(std::char_traits<char16_t>::length(lpString)) : 0;
}

LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  size_t length = std::strlen(lpString2);
  size_t n = Utf8BoundaryBefore(lpString2, length, static_cast<size_t>(iMaxLength) - 1);
  std::memmove(lpString1, lpString2, n);
  lpString1[n] = '\0';
  return lpString1;
}

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
  int r = std::strcmp(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  return CompareNoCase(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "");
}

}  // extern "C"
