// The encoder: known strips, the codes of long runs, a working buffer of any size, strips far
// larger than their rows, refused output and invalid arguments.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "foundation/g4/G4Codes.h"
#include "tests/g4/g4_test_support.h"
#include "tests/g4/tiff_oracle.h"

namespace g4test {
namespace {

// Lets expected codes be written in groups: everything except 0 and 1 is dropped, so the text can
// be compared with BitText output.
std::string Strip(const std::string& spaced) {
    std::string s;
    for (char c : spaced)
        if (c == '0' || c == '1') s.push_back(c);
    return s;
}

TEST(EncoderStrips, KnownBytes) {
    // A strip without rows is valid and consists of the 24 bits of the EOFB alone, exactly three
    // bytes. With one white row the leading 1 shifts the EOFB by one bit, and the 25 bits need a
    // fourth byte filled up with zeros.
    EXPECT_EQ(EncodeOurs(Bitmap(16, 0)), (std::vector<uint8_t>{0x00, 0x10, 0x01}));
    // One white row: V0 against the sentinel, then EOFB.
    EXPECT_EQ(EncodeOurs(Bitmap(16, 1)), (std::vector<uint8_t>{0x80, 0x08, 0x00, 0x80}));
}

TEST(EncoderStrips, LongRunsUseExtendedMakeUpCodes) {
    // A black run from pixel 0 followed by 8 white pixels: horizontal (white 0, black run),
    // then V0 to the end of the row.
    struct Case {
        int32_t run;
        const char* blackCodes;
    } cases[] = {
        {64, "0000001111 0000110111"},
        {2560, "000000011111 0000110111"},
        {2561, "000000011111 010"},
        {5000, "000000011111 000000011101 000101"},
        {5120, "000000011111 000000011111 0000110111"},
    };
    // A run takes as many 2560 codes as fit, then at most one smaller make-up code, then a
    // terminating code, even for a remainder of 0. So 5000 is 2560 + 2432 + 8, while 5120 is 2560
    // + 2560 + 0.
    for (const auto& c : cases) {
        Bitmap b(c.run + 8, 1);
        b.Fill(0, c.run, 0, true);
        const std::string expected = Strip(std::string("001 00110101 ") + c.blackCodes + " 1") + g4::kEofb;
        const std::string got = BitText(EncodeOurs(b));
        // This has to stop the test on failure, because the unsigned subtraction below would wrap
        // if the strip were too short.
        ASSERT_GE(got.size(), expected.size());
        EXPECT_EQ(got.substr(0, expected.size()), expected) << c.run;
        EXPECT_EQ(got.find('1', expected.size()), std::string::npos) << "fill bits are 0";
        EXPECT_LT(got.size() - expected.size(), 8u);
    }
}

TEST(EncoderOutput, AnyWorkingBufferGivesTheSameStrip) {
    const Bitmap b = MakeBitmap(Pattern::TextLike, 1728, 60, 12);
    // One large buffer gives the reference strip. The small capacities that follow force
    // hand-overs at many different points within the codes.
    const auto whole = EncodeOurs(b, 1 << 20);
    for (int32_t capacity : {1, 2, 3, 4, 5, 7, 8, 9, 13, 64, 4096}) {
        BitmapCompressor c(b);
        // The buffer is exactly as large as the capacity stated, so a write past it leaves the
        // allocation and a sanitizer build can report it.
        std::vector<uint8_t> work(static_cast<size_t>(capacity));
        ASSERT_EQ(c.Compress(work.data(), capacity, b.width, b.height), 0);
        EXPECT_EQ(c.out, whole) << capacity;
        EXPECT_EQ(c.BytesWritten(), static_cast<int64_t>(whole.size()));
        for (int32_t piece : c.pieces) {
            EXPECT_GT(piece, 0);
            EXPECT_LE(piece, capacity);
        }
    }
}

TEST(EncoderOutput, StripLargerThanFiveTimesItsRowsFitsAnyBuffer) {
    // One row of alternating pixels costs 12 bits per two pixels: 603 bytes for 100 raw bytes,
    // handed over through a working buffer of five times the row.
    const Bitmap b = MakeBitmap(Pattern::Alternating, 800, 1, 0);
    BitmapCompressor c(b);
    // Each pair costs 3 bits for the horizontal code, 6 for white 1 and 3 for black 1. The 400
    // pairs fill 600 bytes and the EOFB adds 3, so 500 bytes cannot hold the strip and the encoder
    // must empty the buffer in the middle of the row.
    std::vector<uint8_t> work(500);
    ASSERT_EQ(c.Compress(work.data(), 500, 800, 1), 0);
    EXPECT_GT(c.out.size(), 600u);
    EXPECT_EQ(c.out, TiffEncodeG4(b.bits, 800, 1));
    EXPECT_TRUE(DecodeOursPainted(c.out, 800, 1).bits == b.bits);
}

TEST(EncoderOutput, RefusedBytesFailTheStrip) {
    const Bitmap b = MakeBitmap(Pattern::Noise, 200, 20, 4);
    // Refusing call 2 means that two full pieces of 16 bytes were accepted before it. BytesWritten
    // is then 32, without the refused piece, while pieces lists all three offers. Fetching rows
    // must stop as well.
    for (int32_t failAt : {0, 2}) {
        BitmapCompressor c(b);
        c.failAtCall = failAt;
        std::vector<uint8_t> work(16);
        EXPECT_EQ(c.Compress(work.data(), 16, b.width, b.height), -1);
        EXPECT_EQ(c.pieces.size(), static_cast<size_t>(failAt + 1)) << "no bytes offered after a refusal";
        EXPECT_EQ(c.BytesWritten(), 16 * failAt);
        EXPECT_LT(c.rowsFetched, b.height);
    }
}

TEST(EncoderArguments, InvalidArgumentsWriteNothing) {
    const Bitmap b = MakeBitmap(Pattern::Noise, 40, 2, 4);
    uint8_t work[64];
    struct Case {
        uint8_t* buffer;
        int32_t capacity, width, rows;
    } cases[] = {
        {work, 64, 0, 2},  {work, 64, -40, 2}, {work, 64, CCITTG4Compressor::kMaxWidth + 1, 2},
        {work, 0, 40, 2},  {work, -1, 40, 2},  {nullptr, 64, 40, 2},
        {work, 64, 40, -1}, {work, 64, std::numeric_limits<int32_t>::min(), 2},
    };
    // Neither hook may run before the arguments are checked. Zero rows are missing from the list
    // because they are valid and give a bare EOFB.
    for (const auto& a : cases) {
        BitmapCompressor c(b);
        EXPECT_EQ(c.Compress(a.buffer, a.capacity, a.width, a.rows), -1);
        EXPECT_TRUE(c.pieces.empty());
        EXPECT_EQ(c.rowsFetched, 0);
    }
}

TEST(EncoderHooks, RowsAreFetchedInOrderAndTheDefaultRowIsWhite) {
    struct Recorder : CCITTG4Compressor {
        std::vector<int32_t> rows;
        std::vector<uint8_t> out;
        // The row buffer is left untouched, so the encoder must pass it in already cleared to
        // white. Each row is then a single V0, which gives the three 1 bits before the EOFB.
        void GetLine(int32_t row, uint8_t*) override { rows.push_back(row); }
        int32_t WriteData(const uint8_t* d, int32_t n) override {
            out.insert(out.end(), d, d + n);
            return 0;
        }
    } r;
    uint8_t work[32];
    ASSERT_EQ(r.Compress(work, 32, 50, 3), 0);
    EXPECT_EQ(r.rows, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(BitText(r.out).substr(0, 27), "111" + std::string(g4::kEofb));
}

TEST(EncoderRoundTrip, DecoderReturnsTheRows) {
    for (Pattern p : {Pattern::TextLike, Pattern::Noise, Pattern::LongRuns, Pattern::Checker}) {
        const Bitmap b = MakeBitmap(p, 3000, 40, 8);
        // A row takes 375 bytes and the working buffer only 100, so larger strips are handed over
        // in several pieces.
        const auto strip = EncodeOurs(b, 100, true);
        CCITTG4Dec::Status status;
        EXPECT_TRUE(DecodeOursPainted(strip, b.width, b.height, &status).bits == b.bits) << PatternName(p);
        // The decoder gets exactly the right row count, so this status shows that it also found
        // the EOFB directly after the last row.
        EXPECT_EQ(status, CCITTG4Dec::Status::EndOfBlock);
    }
}

}  // namespace
}  // namespace g4test
