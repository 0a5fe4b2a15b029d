/*
 * Cuts texts back to a character boundary, stops numbers at the ends of the 32-bit range and folds
 * ASCII letters without the locale. The functions keep no state between calls.
 */
#include "foundation/common/TextUtil.h"

#include <cmath>
#include <limits>

namespace qv {

size_t CharBoundaryLength(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  // text[n] is the first byte dropped, readable because the size exceeds maxBytes here: bytes 61
  // C3 A9 cut to 2 give 1.
  size_t n = maxBytes;
  // A UTF-8 continuation byte (10xxxxxx) at the cut means the cut falls inside a character.
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0u) == 0x80u) --n;
  return n;
}

void CutToBytes(std::string& text, size_t maxBytes) { text.resize(CharBoundaryLength(text, maxBytes)); }

int32_t SaturatingInt32(double value) {
  // NaN fails both comparisons below and would reach an undefined cast.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);  // truncates toward zero, in range
}

int32_t SaturatingAdd(int32_t value, int32_t add) {
  // Widened first, since signed 32-bit overflow is undefined.
  int64_t sum = static_cast<int64_t>(value) + add;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

int32_t ParseLeadingInt32(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t v = 0;
  // The magnitude is gathered as positive, so a minus sign allows one more.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    // Checked after each digit, so v never nears 64-bit overflow however many digits follow.
    if (v > limit) {
      v = limit;
      while (*p >= '0' && *p <= '9') ++p;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -v : v);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace qv
