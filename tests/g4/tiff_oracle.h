// libtiff as an independent Group 4 oracle: TIFF Compression 4 strips of packed bi-level rows,
// coded and decoded entirely in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace g4test {

// Rows are packed (width + 7) / 8 bytes each, pixel x in bit 7 - (x mod 8), set for black.
// Returns the one strip libtiff codes for `height` rows (height >= 1).
std::vector<uint8_t> TiffEncodeG4(const std::vector<uint8_t>& packedRows, int32_t width, int32_t height);

// Decodes one Group 4 strip of `height` rows with libtiff; nothing when libtiff reports an error.
std::optional<std::vector<uint8_t>> TiffDecodeG4(const std::vector<uint8_t>& strip, int32_t width,
                                                 int32_t height);

// For timing libtiff alone: codes the rows into a whole TIFF file in memory and returns the
// file's size; and decodes the one strip of a TIFF file made by TiffFileWithStrip into `rows`.
size_t TiffEncodeG4FileSize(const std::vector<uint8_t>& packedRows, int32_t width, int32_t height);
std::vector<uint8_t> TiffFileWithStrip(const std::vector<uint8_t>& strip, int32_t width, int32_t height);
bool TiffDecodeFile(const std::vector<uint8_t>& file, int32_t width, int32_t height,
                    std::vector<uint8_t>& rows);

}  // namespace g4test
