// Bitmaps, test patterns and memory-backed subclasses of the Group 4 codec classes, shared by
// the tests and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/g4/CCITTG4Compressor.h"
#include "foundation/g4/CCITTG4Dec.h"

namespace g4test {

// A bi-level image, rows top-down, each packed into (width + 7) / 8 bytes, pixel x in bit
// 7 - (x mod 8) of byte x / 8, set for black; the bits after the last pixel are 0.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bits;

    Bitmap() = default;
    Bitmap(int32_t w, int32_t h) : width(w), height(h), bits(RowBytes() * static_cast<size_t>(h), 0) {}

    size_t RowBytes() const { return (static_cast<size_t>(width) + 7) / 8; }
    uint8_t* Row(int32_t y) { return bits.data() + RowBytes() * static_cast<size_t>(y); }
    const uint8_t* Row(int32_t y) const { return bits.data() + RowBytes() * static_cast<size_t>(y); }
    bool Get(int32_t x, int32_t y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void Set(int32_t x, int32_t y, bool black) {
        uint8_t& b = Row(y)[x >> 3];
        const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
        b = black ? (b | m) : (b & ~m);
    }
    void Fill(int32_t x0, int32_t x1, int32_t y, bool black) {
        for (int32_t x = x0; x < x1; ++x) Set(x, y, black);
    }
};

enum class Pattern {
    AllWhite,
    AllBlack,
    Alternating,   // white, black, white, ... in every row
    Checker,       // alternating pixels, shifted by one every row
    LongRuns,      // runs of 1 to 6000 pixels, 64, 2560, 2561 and 5000 among them
    Noise,         // every pixel black with probability 1/2
    SparseNoise,   // black with probability 1/20
    NearCopies,    // each row the previous one with edges moved by a few pixels
    TextLike,      // lines of glyph-like strokes on a white page, as a scanned text page
};

const char* PatternName(Pattern p);
Bitmap MakeBitmap(Pattern p, int32_t width, int32_t height, uint32_t seed);

// The changes of one row as the encoder sees them: every p at which pixel p differs from the
// pixel before it (white before pixel 0), ascending.
std::vector<int32_t> RowChanges(const Bitmap& b, int32_t y);

// Our encoder over a bitmap. Rows reach GetLine in buffers of ((width + 31) / 32) * 4 bytes;
// with garbagePad the bits after the last pixel are random.
class BitmapCompressor : public CCITTG4Compressor {
public:
    explicit BitmapCompressor(const Bitmap& b, bool garbagePad = false, uint32_t seed = 1);
    void GetLine(int32_t row, uint8_t* buffer) override;
    int32_t WriteData(const uint8_t* data, int32_t count) override;

    std::vector<uint8_t> out;
    std::vector<int32_t> pieces;   // count of every WriteData call
    int32_t failAtCall = -1;       // WriteData call (0-based) that refuses its bytes
    int32_t rowsFetched = 0;

private:
    const Bitmap& bitmap_;
    bool garbagePad_;
    uint32_t rng_;
};

// Codes a bitmap with our encoder; capacity is the working buffer's size.
std::vector<uint8_t> EncodeOurs(const Bitmap& b, int32_t capacity = 4096, bool garbagePad = false);

// Our decoder over bytes in memory, handed out in chunks of the given sizes (cycled; empty:
// as much as asked).
class MemoryDecoder : public CCITTG4Dec {
public:
    explicit MemoryDecoder(std::vector<uint8_t> data, std::vector<int> chunks = {});
    int ReadData(uint8_t* buffer, int capacity) override;
    bool PutLine(const uint8_t* line, int32_t width) override;
    bool PutChanges(const int32_t* changes, int32_t count) override;

    std::vector<uint8_t> data;
    size_t pos = 0;
    std::vector<int> chunks;
    size_t chunkIndex = 0;
    int readCalls = 0;
    int callsAfterEnd = 0;         // ReadData calls after one that delivered nothing
    bool ended = false;
    int endValue = 0;              // what ReadData answers at the end (0 or negative)
    int32_t stopAtLine = -1;       // line (0-based) whose delivery answers false
    bool keepLines = true;
    std::vector<std::vector<int32_t>> changes;
    Bitmap painted;                // lines painted by PutLine, grown as they come
    int32_t lines = 0;
};

// Decodes with our decoder; in painting mode the lines are returned as a bitmap.
Bitmap DecodeOursPainted(const std::vector<uint8_t>& strip, int32_t width, int32_t rows,
                         CCITTG4Dec::Status* status = nullptr);

// The encoder written the straightforward way: a table look-up per byte for the changes,
// incremental b1 rules, codes written bit by bit from their text.
std::vector<uint8_t> ReferenceEncode(const Bitmap& b, bool garbagePad = false, uint32_t seed = 1);

// Bits of a byte string as text of '0' and '1'.
std::string BitText(const std::vector<uint8_t>& bytes);
// Bytes from text of '0' and '1' (other characters skipped), the last byte filled with 0 bits.
std::vector<uint8_t> BytesFromBits(const std::string& text);

}  // namespace g4test
