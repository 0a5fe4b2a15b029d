// Cross-checks against libtiff's Group 4 codec: our strips are byte for byte libtiff's, libtiff
// decodes ours and we decode libtiff's to the same pixels; and our encoder gives the bytes of
// the straightforward encoder, garbage pad bits and all.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

#include "tests/g4/g4_test_support.h"
#include "tests/g4/tiff_oracle.h"

namespace g4test {
namespace {

// Index of the first differing byte, or -1.
int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // When one string is a prefix of the other the lengths decide: {1, 2} against {1, 2, 3} gives
    // 2, the shorter length.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<int64_t>(i);
    return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

// Our change lists are the row's changes followed by one or two changes equal to width.
void ExpectChangesMatch(const Bitmap& b, const std::vector<std::vector<int32_t>>& lines) {
    // The loop below indexes lines by row, so a wrong line count has to end the function here.
    ASSERT_EQ(lines.size(), static_cast<size_t>(b.height));
    for (int32_t y = 0; y < b.height; ++y) {
        // RowChanges yields only positions below width, so popping the entries equal to width
        // can't drop a real change.
        std::vector<int32_t> got = lines[y];
        ASSERT_FALSE(got.empty()) << "row " << y;
        EXPECT_EQ(got.back(), b.width) << "row " << y;
        while (!got.empty() && got.back() == b.width) got.pop_back();
        EXPECT_LE(lines[y].size() - got.size(), 2u) << "row " << y;
        ASSERT_EQ(got, RowChanges(b, y)) << "row " << y;
    }
}

void CrossCheck(const Bitmap& b, uint32_t seed) {
    const std::vector<uint8_t> theirs = TiffEncodeG4(b.bits, b.width, b.height);
    const std::vector<uint8_t> ours = EncodeOurs(b, 4096, /*garbagePad=*/true);
    ASSERT_EQ(FirstDifference(ours, theirs), -1)
        << "ours " << ours.size() << " bytes, libtiff " << theirs.size() << " bytes";
    // EncodeOurs runs its pad generator from the default seed 1 and the reference starts from the
    // caller's. With any other seed the two see different garbage, and equal bytes then show that
    // it doesn't reach the strip.
    EXPECT_EQ(ReferenceEncode(b, true, seed), ours);

    const auto fromOurs = TiffDecodeG4(ours, b.width, b.height);
    ASSERT_TRUE(fromOurs.has_value());
    EXPECT_TRUE(*fromOurs == b.bits) << "libtiff decodes our strip to other pixels";

    CCITTG4Dec::Status status;
    const Bitmap painted = DecodeOursPainted(theirs, b.width, b.height, &status);
    EXPECT_EQ(status, CCITTG4Dec::Status::EndOfBlock);
    EXPECT_TRUE(painted.bits == b.bits) << "we decode libtiff's strip to other pixels";

    // The same strip once more, now delivered as change lists: mode 1, where DecodeOursPainted
    // passes 0.
    MemoryDecoder changes(theirs);
    changes.Decode(b.width, b.height, 1);
    EXPECT_EQ(changes.LastStatus(), CCITTG4Dec::Status::EndOfBlock);
    ExpectChangesMatch(b, changes.changes);
}

using Case = std::tuple<Pattern, int32_t>;

class LibtiffTable : public ::testing::TestWithParam<Case> {};

TEST_P(LibtiffTable, SameStripsSamePixels) {
    const auto [pattern, width] = GetParam();
    // Wider bitmaps get fewer rows to bound the pixels per case (8191 x 12 = 98292), yet at least
    // 3, so that rows are also coded against a real row above.
    const int32_t height = width >= 60000 ? 3 : width >= 2560 ? 12 : 30;
    const Bitmap b = MakeBitmap(pattern, width, height, static_cast<uint32_t>(width) * 31 + 7);
    CrossCheck(b, static_cast<uint32_t>(width));
}

// 9 patterns by 20 widths make 180 cases. The widths straddle byte, 32-bit and 64-pixel borders,
// and 2560, the longest run one make-up code covers.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, LibtiffTable,
    ::testing::Combine(::testing::Values(Pattern::AllWhite, Pattern::AllBlack, Pattern::Alternating,
                                         Pattern::Checker, Pattern::LongRuns, Pattern::Noise,
                                         Pattern::SparseNoise, Pattern::NearCopies, Pattern::TextLike),
                       ::testing::Values(1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1728, 2560,
                                         2561, 5000, 5120, 8191, 70000)),
    [](const ::testing::TestParamInfo<Case>& info) {
        return std::string(PatternName(std::get<0>(info.param))) + "_" +
               std::to_string(std::get<1>(info.param));
    });

TEST(LibtiffRandom, ManySmallBitmaps) {
    std::mt19937 rng(20240601);
    for (int i = 0; i < 400; ++i) {
        // 9 is the number of Pattern enumerators; a new one is not drawn here until this is
        // raised.
        const auto pattern = static_cast<Pattern>(rng() % 9);
        const int32_t width = 1 + static_cast<int32_t>(rng() % 300);
        const int32_t height = 1 + static_cast<int32_t>(rng() % 12);
        const Bitmap b = MakeBitmap(pattern, width, height, rng());
        SCOPED_TRACE(std::string(PatternName(pattern)) + " " + std::to_string(width) + "x" +
                     std::to_string(height));
        CrossCheck(b, rng());
        // A failed ASSERT in CrossCheck returns only from CrossCheck, so the loop has to be
        // stopped here; failed EXPECTs let it go on.
        if (HasFatalFailure()) return;
    }
}

TEST(LibtiffPage, A4TextPageAt300Dpi) {
    // 2480 pixels fill 310 bytes but rows are handed over in 312, so each row carries two whole
    // bytes of garbage.
    const Bitmap page = MakeBitmap(Pattern::TextLike, 2480, 3508, 4);
    CrossCheck(page, 4);
}

}  // namespace
}  // namespace g4test
