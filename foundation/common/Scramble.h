// The scrambled string of the content stream: an i32 length L that counts the text's bytes and
// its terminating NUL, then the L bytes, each XORed with one fixed byte. It carries the block
// source, block handle and attribute texts of vector blocks. The XOR hides nothing from anyone
// who cares to look; it is part of the format, not a protection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/common/LittleEndian.h"
#include "platform/wintypes.h"

namespace qv {

inline constexpr uint8_t kScrambleKey = 0xA7;

// XORs each byte with the key; applied twice it restores the bytes. A null pointer or a length
// below 1 changes nothing.
void ScrambleBuffer(void* bytes, int32_t length);

// Appends the scrambled string of text (taken up to its first NUL) to out. Returns false, and
// appends nothing, when the text is too long for the 32-bit length field.
bool WriteScrambledString(std::vector<uint8_t>& out, std::string_view text);

// Reads one scrambled string. maxBytes is the size of the caller's field including its NUL: the
// text returned holds at most maxBytes - 1 bytes, cut at a character boundary (maxBytes 0 gives
// the empty text). The whole stored string is consumed, so the next field starts where it should,
// however small the field; nothing proportional to the stored length is allocated.
//
// *ok (may be null) tells whether the stored string was sound: false when the length could not
// be read, is below 1, the stream ended before L bytes, or the L bytes hold no NUL. The text is
// then empty or what could be read, cut as above. Cutting to maxBytes alone is not a failure.
std::string ReadScrambledString(IStream* stream, size_t maxBytes, bool* ok);

// The same from a byte range.
std::string ReadScrambledString(LeReader& in, size_t maxBytes, bool* ok);

}  // namespace qv
