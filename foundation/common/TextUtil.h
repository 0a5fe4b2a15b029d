// Helpers over 8-bit texts in the module's ANSI code page (UTF-8 on the stand-in platform) and
// the one numeric conversion that every double-to-integer field of the format goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The largest length <= maxBytes at which text can be cut without splitting a multibyte
// character.
size_t CharBoundaryLength(std::string_view text, size_t maxBytes);

// Cuts text to at most maxBytes bytes at a character boundary.
void CutToBytes(std::string& text, size_t maxBytes);

// The text up to its first NUL (an 8-bit text as C functions see it).
inline std::string_view UpToNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Truncates toward zero and saturates: NaN gives 0, values beyond the 32-bit range give
// INT32_MIN or INT32_MAX.
int32_t SaturatingInt32(double value);

// Adds to a 32-bit value, saturating at the ends of the range.
int32_t SaturatingAdd(int32_t value, int32_t add);

// The decimal integer at the start of a text as atol reads it with a 32-bit long: leading
// white space, an optional sign, then digits; 0 when there are none; saturates on overflow.
// A null text gives 0.
int32_t ParseLeadingInt32(const char* text);

// Case-insensitive equality of ASCII letters; other bytes compare exactly.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace qv
