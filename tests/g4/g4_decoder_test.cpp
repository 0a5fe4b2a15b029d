// The decoder: line accounting and its result, input in any chunks, truncated strips, a hook
// that stops, and hostile strips that must end cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "foundation/g4/G4Codes.h"
#include "tests/g4/g4_test_support.h"

namespace g4test {
namespace {

using Status = CCITTG4Dec::Status;

std::vector<uint8_t> Strip(Pattern p, int32_t width, int32_t height, uint32_t seed = 3) {
    return EncodeOurs(MakeBitmap(p, width, height, seed));
}

// For a non-empty s, n must not be negative: the cast to size_t would turn it into an enormous
// reserve. Zero gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The result counts the rows asked for, not the lines delivered: rows times the whole bytes in
// width / 8. Here 10 / 8 is 1, so asking for 8 rows returns 8 although only 5 lines arrive. A
// negative row count gives 0, not a negative result. A caller learns how far the strip really got
// from LinesDelivered and LastStatus.
TEST(DecoderLines, EofbAndRowsDecideHowManyLinesAreDelivered) {
    const auto strip = Strip(Pattern::NearCopies, 10, 5);
    struct Case {
        int32_t rows;
        int32_t lines;
        Status status;
        int result;
    } cases[] = {
        {5, 5, Status::EndOfBlock, 5},  // EOFB right after the last line
        {3, 3, Status::RowsDone, 3},    // fewer lines wanted than the strip holds
        {8, 5, Status::EndOfBlock, 8},  // EOFB before `rows` lines
        {0, 0, Status::RowsDone, 0},
        {-4, 0, Status::RowsDone, 0},
    };
    for (const auto& c : cases) {
        // With 0 the lines are painted into a bitmap, with 1 they come as lists of change
        // positions. The accounting has to be the same both ways.
        for (uint32_t changes : {0u, 1u}) {
            MemoryDecoder d(strip);
            EXPECT_EQ(d.Decode(10, c.rows, changes), c.result) << c.rows;
            EXPECT_EQ(d.LinesDelivered(), c.lines) << c.rows;
            EXPECT_EQ(d.lines, c.lines) << c.rows;
            EXPECT_EQ(d.LastStatus(), c.status) << c.rows;
        }
    }
}

TEST(DecoderLines, ChangeListsAtTheEdgesOfALine) {
    // Row 0 black (starts with change 0), row 1 white after a black row (a horizontal code whose
    // first run reaches width: two changes equal to width), row 2 white after white (V0: the
    // single change width), row 3 ends black after a white run.
    Bitmap b(100, 4);
    // The end of a fill is exclusive, so this blackens pixels 0 to 99. Rows 1 and 2 are not filled
    // and stay white.
    b.Fill(0, 100, 0, true);
    b.Fill(40, 100, 3, true);
    MemoryDecoder d(EncodeOurs(b));
    d.Decode(100, 4, 1);
    ASSERT_EQ(d.LastStatus(), Status::EndOfBlock);
    ASSERT_EQ(d.changes.size(), 4u);
    EXPECT_EQ(d.changes[0], (std::vector<int32_t>{0, 100}));
    // The reference changes are 0 and 100, and a1 is 100. Pass mode needs b2 left of a1, but b2 is
    // also 100, and b1 = 0 is too far away for a vertical code. Horizontal mode is left: white
    // 100, black 0, and the empty black run repeats the position.
    EXPECT_EQ(d.changes[1], (std::vector<int32_t>{100, 100}));
    EXPECT_EQ(d.changes[2], (std::vector<int32_t>{100}));
    EXPECT_EQ(d.changes[3], (std::vector<int32_t>{40, 100}));
}

TEST(DecoderLines, PaintedLinesLeaveTheBitsAfterTheLastPixelClear) {
    // None of these widths is a multiple of 8, so each row ends in a partly used byte. At width 9
    // the second byte of a black row holds one pixel and must be 0x80; the comparison of whole
    // bytes catches stray bits below it.
    for (int32_t width : {1, 7, 9, 33, 1001}) {
        const Bitmap b = MakeBitmap(Pattern::AllBlack, width, 3, 1);
        const Bitmap got = DecodeOursPainted(EncodeOurs(b), width, 3);
        EXPECT_TRUE(got.bits == b.bits) << width;
    }
}

TEST(DecoderInput, AnyChunkingGivesTheSameLines) {
    const Bitmap b = MakeBitmap(Pattern::TextLike, 1728, 160, 9);
    const auto strip = EncodeOurs(b);
    // Above 3000 bytes, even pieces of 1024 need at least three reads, so each chunking below has
    // codes or lines that continue after a refill.
    ASSERT_GT(strip.size(), 3000u);
    MemoryDecoder whole(strip);
    whole.Decode(b.width, b.height, 1);
    ASSERT_EQ(whole.LastStatus(), Status::EndOfBlock);
    const std::vector<std::vector<int>> chunkings = {{1}, {2}, {3}, {7}, {1023}, {1024}, {5, 1024, 1, 700}};
    for (const auto& chunks : chunkings) {
        MemoryDecoder d(strip, chunks);
        d.Decode(b.width, b.height, 1);
        EXPECT_EQ(d.LastStatus(), Status::EndOfBlock) << chunks[0];
        EXPECT_EQ(d.changes, whole.changes) << chunks[0];
        MemoryDecoder painted(strip, chunks);
        painted.Decode(b.width, b.height, 0);
        EXPECT_TRUE(painted.painted.bits == b.bits) << chunks[0];
    }
}

TEST(DecoderInput, ExhaustionEndsTheStripAndIsNeverReadPast) {
    const Bitmap b = MakeBitmap(Pattern::NearCopies, 64, 30, 5);
    const auto strip = EncodeOurs(b);
    MemoryDecoder reference(strip);
    reference.Decode(64, 30, 1);
    ASSERT_EQ(reference.changes.size(), 30u);
    // A read that returns 0 and one that returns -1 both mean that no more input will come.
    for (int endValue : {0, -1}) {
        for (size_t cut = 0; cut < strip.size(); ++cut) {
            for (uint32_t changes : {0u, 1u}) {
                MemoryDecoder d(std::vector<uint8_t>(strip.begin(), strip.begin() + static_cast<ptrdiff_t>(cut)), {1, 3});
                d.endValue = endValue;
                d.Decode(64, 30, changes);
                // Once a read has reported the end, the decoder must remember it and not ask
                // again, even if it still lacks bits for the next code.
                EXPECT_EQ(d.callsAfterEnd, 0);
                ASSERT_LE(d.lines, 30);
                // All lines can be complete although the strip is cut. The status then depends on
                // whether enough of the EOFB is left to be recognised, so both endings are
                // accepted.
                if (d.lines == 30) {
                    // The cut fell inside or before the EOFB.
                    EXPECT_TRUE(d.LastStatus() == Status::EndOfBlock || d.LastStatus() == Status::RowsDone)
                        << "cut " << cut;
                } else {
                    EXPECT_EQ(d.LastStatus(), Status::Exhausted) << "cut " << cut;
                    EXPECT_LT(d.lines, 30) << "cut " << cut;
                }
                // Lines delivered before the cut must equal those of the full strip. A line whose
                // codes are incomplete must not be handed over half finished.
                for (int32_t i = 0; i < d.lines; ++i) {
                    if (changes) EXPECT_EQ(d.changes[i], reference.changes[i]) << "cut " << cut;
                    else EXPECT_EQ(0, std::memcmp(d.painted.Row(i), b.Row(i), b.RowBytes())) << "cut " << cut;
                }
            }
        }
    }
}

TEST(DecoderHooks, FalseAnswerStopsAtOnce) {
    const auto strip = Strip(Pattern::Noise, 50, 10);
    for (uint32_t changes : {0u, 1u}) {
        MemoryDecoder d(strip);
        d.stopAtLine = 2;
        EXPECT_EQ(d.Decode(50, 10, changes), 60);
        EXPECT_EQ(d.LastStatus(), Status::Stopped);
        EXPECT_EQ(d.lines, 3);
        EXPECT_EQ(d.LinesDelivered(), 3);
    }
}

TEST(DecoderArguments, WidthOutOfRangeDecodesNothing) {
    for (int32_t width : {0, -1, std::numeric_limits<int32_t>::min(), CCITTG4Dec::kMaxWidth + 1}) {
        MemoryDecoder d(Strip(Pattern::Noise, 16, 2));
        EXPECT_EQ(d.Decode(width, 2, 1), 0);
        EXPECT_EQ(d.LastStatus(), Status::BadArguments);
        // The width has to be rejected before any input is read, so a bad call consumes nothing.
        EXPECT_EQ(d.readCalls, 0);
        EXPECT_EQ(d.lines, 0);
    }
    // The widest line is taken; the result does not overflow.
    MemoryDecoder d({});
    // Rows times bytes per row exceeds int32 here and must clamp to the maximum instead of
    // wrapping. Exhausted, not BadArguments, shows that the width was accepted and only the empty
    // input ended the run.
    EXPECT_EQ(d.Decode(CCITTG4Dec::kMaxWidth, 100000, 1), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(d.LastStatus(), Status::Exhausted);
}

TEST(DecoderArguments, DecodeCanRunAgainOnTheSameObject) {
    const Bitmap b = MakeBitmap(Pattern::SparseNoise, 77, 6, 2);
    MemoryDecoder d(EncodeOurs(b));
    d.Decode(77, 6, 0);
    // The test rewinds its own input and drops the first picture. State inside the decoder, such
    // as unread bits and the reference line, must start afresh in Decode, or the first code of the
    // second run would be misread.
    d.pos = 0;
    d.ended = false;
    d.painted = Bitmap();
    d.Decode(77, 6, 0);
    EXPECT_EQ(d.LastStatus(), Status::EndOfBlock);
    EXPECT_TRUE(d.painted.bits == b.bits);
}

// Hostile strips, each given as code text. Line 0 of the "black" strips is all black (16 pixels:
// horizontal, white 0, black 16), so the reference line of line 1 starts with a change at 0.
const std::string kBlackLine = "001 00110101 0000010111";
const std::string kEofb = g4::kEofb;

// Spaces in bits only separate codes. Status and lines are the expected ending and the number of
// lines completed before it, the same for painted lines and change lists.
struct Hostile {
    const char* name;
    int32_t width;
    std::string bits;
    Status status;
    int32_t lines;
};

class DecoderHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(DecoderHostile, EndsCleanly) {
    const Hostile& h = GetParam();
    for (uint32_t changes : {0u, 1u}) {
        MemoryDecoder d(BytesFromBits(h.bits));
        // No strip below holds anywhere near 1000 lines, so reaching the row count cannot hide the
        // ending under test.
        d.Decode(h.width, 1000, changes);
        EXPECT_EQ(d.LastStatus(), h.status);
        EXPECT_EQ(d.lines, h.lines);
        EXPECT_EQ(d.callsAfterEnd, 0);
        for (const auto& line : d.changes)
            for (size_t i = 0; i < line.size(); ++i) {
                EXPECT_LE(line[i], h.width);
                // Equal neighbours are allowed, since a run of length 0 repeats a position. Going
                // backwards is not.
                EXPECT_GE(line[i], i ? line[i - 1] : 0);
            }
    }
}

// Positions explain most endings. After the black line b1 is 0, so VL3 would put a1 at -3. On a
// first line b1 is 16, so VR3 would give 19. Two 2560 codes make 5120, past a width of 5000, and
// white 4 plus black 15 makes 19, past 16. Zero runs never advance the line, yet must not keep it
// going for ever. An EOFB ends a strip properly only between lines: after white 2 and black 2 it
// is corrupt.
INSTANTIATE_TEST_SUITE_P(
    Strips, DecoderHostile,
    ::testing::Values(
        Hostile{"Empty", 16, "", Status::Exhausted, 0},
        Hostile{"OneLineThenNothing", 16, kBlackLine, Status::Exhausted, 1},
        Hostile{"Valid", 16, kBlackLine + kEofb, Status::EndOfBlock, 1},
        Hostile{"VL3BeforeLineStart", 16, kBlackLine + "0000010", Status::Corrupt, 1},
        Hostile{"VL2BeforeLineStart", 16, kBlackLine + "000010", Status::Corrupt, 1},
        Hostile{"VL1BeforeLineStart", 16, kBlackLine + "010", Status::Corrupt, 1},
        // Line 0 has one black pixel at 5; line 1 starts black at 5, then b1 = 6 and VL2 would
        // put a1 at 4, left of a0.
        Hostile{"VL2LeftOfA0", 16, "001 1100 010 1" "1 000010" + kEofb, Status::Corrupt, 1},
        Hostile{"VR3PastTheEnd", 16, "0000011" + kEofb, Status::Corrupt, 0},
        Hostile{"VR1PastTheEnd", 16, "011", Status::Corrupt, 0},
        Hostile{"VR2PastTheEndOfALaterLine", 16, kBlackLine + "1 000011", Status::Corrupt, 1},
        Hostile{"ZeroRunsForever", 16, Repeat("001 00110101 0000110111", 100000), Status::Corrupt, 0},
        Hostile{"MakeUpCodesForever", 5000, "001" + Repeat("000000011111", 100000), Status::Corrupt, 0},
        Hostile{"MakeUpPastTheWidestLine", CCITTG4Dec::kMaxWidth, "001" + Repeat("000000011111", 8000),
                Status::Corrupt, 0},
        Hostile{"RunPastTheEnd", 16, "001 0001000", Status::Corrupt, 0},
        Hostile{"SecondRunPastTheEnd", 16, "001 1011 000011000", Status::Corrupt, 0},
        Hostile{"EightZerosInARunCode", 16, "001 00000000 1111", Status::Corrupt, 0},
        Hostile{"EofbInsideALine", 16, "001 0111 11" + kEofb, Status::Corrupt, 0},
        Hostile{"ExtensionCodeEndsTheStrip", 16, "1 0000001111 1111", Status::EndOfBlock, 1},
        Hostile{"CutInsideARunCode", 16, "001 0011", Status::Exhausted, 0},
        Hostile{"CutInsideTheEofb", 16, "111 00000", Status::Exhausted, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Random bytes, and random sequences of well-formed codes, at several widths: every strip ends
// with consistent lines and without touching memory it does not own (the sanitizer build checks).
TEST(DecoderHostileRandom, GarbageEndsCleanly) {
    // The fixed seed and plain remainders give the same strips on every platform, so a failure can
    // be repeated. Standard distributions would not promise that.
    std::mt19937 rng(77);
    std::vector<std::string> codes;
    for (const auto& m : g4::kModeCodes) codes.push_back(m.bits);
    for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 64; ++r) codes.push_back(g4::TerminatingText(c, r));
        for (int i = 0; i < 40; ++i) codes.push_back(g4::MakeUpText(c, i));
    }
    for (int i = 0; i < 1500; ++i) {
        std::vector<uint8_t> data;
        // Odd rounds use raw bytes, even rounds join valid codes, with run codes of both colours
        // mixed. Either kind can come out empty.
        if (i % 2) {
            data.resize(rng() % 600);
            for (auto& byte : data) byte = static_cast<uint8_t>(rng());
        } else {
            std::string text;
            const int n = static_cast<int>(rng() % 300);
            for (int k = 0; k < n; ++k) {
                // Mostly mode codes, so that lines get somewhere.
                text += (rng() % 3) ? g4::kModeCodes[rng() % 9].bits : codes[rng() % codes.size()];
            }
            data = BytesFromBits(text);
        }
        static const int32_t kWidths[] = {1, 7, 8, 33, 64, 1728, 2560, 5000};
        const int32_t width = kWidths[rng() % 8];
        const uint32_t changes = rng() % 2;
        MemoryDecoder d(data, {static_cast<int>(1 + rng() % 1024)});
        // The rows cannot run out: a line takes at least one bit, and 599 bytes hold only 4792.
        d.Decode(width, 5000, changes);
        ASSERT_NE(d.LastStatus(), Status::NotRun);
        ASSERT_EQ(d.callsAfterEnd, 0);
        ASSERT_LE(d.lines, 5000);
        if (changes) {
            for (const auto& line : d.changes)
                for (size_t k = 0; k < line.size(); ++k) {
                    ASSERT_LE(line[k], width);
                    ASSERT_GE(line[k], k ? line[k - 1] : 0);
                }
        } else if (d.painted.height > 0 && (width & 7)) {
            // Only widths 1, 7 and 33 get here. For 33 the mask is 0xFF >> 1 = 0x7F, the seven
            // unused bits of the last byte. At a multiple of 8 the mask would be 0xFF and would
            // test real pixels.
            for (int32_t y = 0; y < d.painted.height; ++y)
                ASSERT_EQ(d.painted.Row(y)[d.painted.RowBytes() - 1] & (0xFF >> (width & 7)), 0);
        }
    }
}

}  // namespace
}  // namespace g4test
