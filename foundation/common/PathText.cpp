/*
 * Scans NUL-terminated texts one character at a time: both searches step by the length CharLength
 * reads from the lead byte, so trail bytes are never compared on their own.
 */
#include "foundation/common/PathText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv {
namespace {

// Bytes of the character that starts at p (UTF-8 lead byte), never past the terminating NUL.
size_t CharLength(const char* p) {
  const uint8_t lead = static_cast<uint8_t>(*p);
  // A stray continuation byte or invalid lead counts as 1, so the scan still advances.
  size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  for (size_t i = 1; i < n; ++i)
    if (p[i] == '\0') return i;
  return n;
}

}  // namespace

const char* FileNamePart(const char* path) {
  if (path == nullptr) return nullptr;
  const char* name = path;
  for (const char* p = path; *p != '\0'; p += CharLength(p))
    if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
  return name;
}

const char* FindFirstOf(const char* text, const char* set) {
  if (text == nullptr || *text == '\0' || set == nullptr) return nullptr;
  for (const char* p = text; *p != '\0';) {
    const size_t n = CharLength(p);
    for (const char* s = set; *s != '\0';) {
      const size_t m = CharLength(s);
      // Lengths are compared first, so memcmp stays inside both characters.
      if (m == n && std::memcmp(p, s, n) == 0) return p;
      s += m;
    }
    p += n;
  }
  return nullptr;
}

}  // namespace qv
