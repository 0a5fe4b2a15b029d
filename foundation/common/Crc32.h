// The CRC-32 of 8-bit texts that stores and checks the document password: polynomial 0x04C11DB7,
// most significant bit first, input and output not reflected, initial value given by the caller
// (0 everywhere in the module), no final inversion. The table is built at compile time, so any
// number of apartments may take checksums at once without sharing mutable state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

constexpr uint32_t kCrc32Polynomial = 0x04C11DB7u;

constexpr std::array<uint32_t, 256> Crc32MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i << 24;
    for (int bit = 0; bit < 8; ++bit) v = (v & 0x80000000u) ? (v << 1) ^ kCrc32Polynomial : (v << 1);
    table[i] = v;
  }
  return table;
}

inline constexpr std::array<uint32_t, 256> kCrc32Table = Crc32MakeTable();

// Continues a checksum over count bytes.
constexpr uint32_t Crc32Update(uint32_t initial, const uint8_t* bytes, size_t count) {
  uint32_t c = initial;
  for (size_t i = 0; i < count; ++i) c = (c << 8) ^ kCrc32Table[((c >> 24) ^ bytes[i]) & 0xFFu];
  return c;
}

constexpr uint32_t Crc32Update(uint32_t initial, std::string_view text) {
  uint32_t c = initial;
  for (char ch : text) c = (c << 8) ^ kCrc32Table[((c >> 24) ^ static_cast<uint8_t>(ch)) & 0xFFu];
  return c;
}

// The form with a signed 32-bit count: a null pointer or a count below 1 leaves the initial value.
uint32_t Crc32Update(uint32_t initial, const void* bytes, int32_t count);

static_assert(Crc32Update(0, std::string_view("123456789")) == 0x89A1897Fu, "CRC-32 check value");

}  // namespace qv
