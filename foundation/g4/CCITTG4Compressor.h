// CCITTG4Compressor: encoder of the rows of a bi-level image as one CCITT Group 4 (ITU-T T.6)
// strip, as TIFF Compression 4 codes it: two-dimensional coding of every row against the
// previous one, the first row against an imaginary all-white row, bits most significant first,
// 0 white and 1 black, no EOL codes, EOFB at the end and the last byte filled with 0 bits.
//
// The class is a base class. A derived class overrides GetLine to hand over the rows and
// WriteData to take the coded bytes, and calls Compress once per strip.
#pragma once

#include <cstdint>

class CCITTG4Compressor {
public:
    // Widest row the encoder takes, in pixels.
    static constexpr int32_t kMaxWidth = 1 << 24;

    CCITTG4Compressor();
    CCITTG4Compressor(const CCITTG4Compressor&) = delete;
    CCITTG4Compressor& operator=(const CCITTG4Compressor&) = delete;
    virtual ~CCITTG4Compressor();

    // Fills `buffer` with row `row` of the strip (0 = first): ((width + 31) / 32) * 4 bytes,
    // pixel x in bit 7 - (x mod 8) of byte x / 8, set for black. Bits after the last pixel are
    // ignored. The buffer keeps its bytes between calls (all 0 before the first row).
    // Default: does nothing.
    virtual void GetLine(int32_t row, uint8_t* buffer);

    // Takes the next `count` (> 0) coded bytes of the strip. Returns 0 (or any value >= 0) when
    // it took them, a negative value when it could not: Compress then stops and fails.
    // Default: returns 0.
    virtual int32_t WriteData(const uint8_t* data, int32_t count);

    // Codes rows 0 to rows - 1, fetched in order through GetLine, as one strip and hands the
    // coded bytes to WriteData in one or more pieces whose concatenation is the strip (rows 0
    // gives EOFB alone: 00 10 01). `buffer` is the working buffer for coded bytes; at most
    // `capacity` bytes are written into it, and it is handed to WriteData whenever it is full
    // and at the end, so any capacity of at least 1 byte codes any strip.
    // Returns 0 when the whole strip went to WriteData, -1 when it could not: buffer null,
    // capacity < 1, width not in 1 ... kMaxWidth, rows < 0 (nothing is written then), no memory,
    // or a WriteData that refused bytes (the bytes handed over before stay handed over).
    int32_t Compress(uint8_t* buffer, int32_t capacity, int32_t width, int32_t rows);

    // Bytes handed to WriteData (and taken) by the last Compress.
    int64_t BytesWritten() const { return written_; }

private:
    class BitWriter;

    int64_t written_;
};
