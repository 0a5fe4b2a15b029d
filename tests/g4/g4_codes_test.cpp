// The run-length and mode code tables: prefix codes that cover every run length, and decoding
// tables that agree with them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/g4/G4Codes.h"

namespace {

struct RunCodeText {
    std::string bits;
    int32_t run;
};

std::vector<RunCodeText> CodesOf(int colour) {
    std::vector<RunCodeText> codes;
    for (int32_t run = 0; run < 64; ++run)
        codes.push_back({colour ? g4::kBlackTerminating[run] : g4::kWhiteTerminating[run], run});
    for (int i = 0; i < 40; ++i) codes.push_back({g4::MakeUpText(colour, i), 64 * (i + 1)});
    return codes;
}

bool IsPrefix(const std::string& a, const std::string& b) {
    return a.size() <= b.size() && b.compare(0, a.size(), a) == 0;
}

// Decodes a run the slow way: read bits until they spell a code, sum make-up codes until a
// terminating one.
int32_t DecodeRunByText(const std::map<std::string, int32_t>& codes, const std::string& bits,
                        size_t& pos) {
    int32_t run = 0;
    for (;;) {
        std::string word;
        while (true) {
            if (pos >= bits.size()) return -1;
            word.push_back(bits[pos++]);
            auto it = codes.find(word);
            if (it != codes.end()) {
                run += it->second;
                if (it->second < 64) return run;
                break;
            }
            if (word.size() > 13) return -1;
        }
    }
}

class RunCodes : public ::testing::TestWithParam<int> {};

TEST_P(RunCodes, FormAPrefixCodeOf104Codes) {
    const auto codes = CodesOf(GetParam());
    ASSERT_EQ(codes.size(), 104u);
    for (const auto& c : codes) {
        EXPECT_GE(c.bits.size(), 2u);
        EXPECT_LE(c.bits.size(), static_cast<size_t>(g4::kMaxRunCodeBits));
        EXPECT_EQ(c.bits.find_first_not_of("01"), std::string::npos) << c.bits;
        // No run code begins with eight 0 bits, the start of an EOL.
        EXPECT_FALSE(IsPrefix("00000000", c.bits)) << c.bits;
    }
    for (size_t i = 0; i < codes.size(); ++i) {
        for (size_t j = 0; j < codes.size(); ++j) {
            if (i == j) continue;
            EXPECT_FALSE(IsPrefix(codes[i].bits, codes[j].bits))
                << codes[i].run << " " << codes[i].bits << " is a prefix of " << codes[j].run << " "
                << codes[j].bits;
        }
    }
}

TEST_P(RunCodes, CoverEveryRunLength) {
    // Every run from 0 to well past 2560 is made of the codes the encoder writes and comes
    // back by a plain text decode.
    const int colour = GetParam();
    std::map<std::string, int32_t> byText;
    for (const auto& c : CodesOf(colour)) byText[c.bits] = c.run;
    std::string bits;
    for (int32_t run = 0; run <= 12000; ++run) {
        int32_t rest = run;
        while (rest >= 2560) {
            bits += g4::kExtendedMakeUp[12];
            rest -= 2560;
        }
        if (rest >= 64) bits += g4::MakeUpText(colour, rest / 64 - 1);
        bits += colour ? g4::kBlackTerminating[rest % 64] : g4::kWhiteTerminating[rest % 64];
    }
    size_t pos = 0;
    for (int32_t run = 0; run <= 12000; ++run) ASSERT_EQ(DecodeRunByText(byText, bits, pos), run);
    EXPECT_EQ(pos, bits.size());
}

TEST_P(RunCodes, DecodingTableMatchesTheCodes) {
    const int colour = GetParam();
    const int tableBits = colour ? g4::kBlackLookupBits : g4::kWhiteLookupBits;
    const uint16_t* table = colour ? g4::kBlackRunLookup.data() : g4::kWhiteRunLookup.data();
    const auto codes = CodesOf(colour);
    for (uint32_t index = 0; index < (1u << tableBits); ++index) {
        std::string peek;
        for (int k = tableBits - 1; k >= 0; --k) peek.push_back(((index >> k) & 1) ? '1' : '0');
        uint16_t expected = 0;
        for (const auto& c : codes)
            if (IsPrefix(c.bits, peek))
                expected = static_cast<uint16_t>((c.run << 4) | static_cast<int>(c.bits.size()));
        ASSERT_EQ(table[index], expected) << "index " << peek;
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, RunCodes, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Black" : "White"; });

TEST(ModeCodes, FormAPrefixCodeAndTableMatches) {
    for (const auto& a : g4::kModeCodes) {
        for (const auto& b : g4::kModeCodes) {
            if (&a == &b) continue;
            EXPECT_FALSE(IsPrefix(a.bits, b.bits)) << a.bits << " / " << b.bits;
        }
    }
    // The EOFB is two EOLs, and an EOL begins with the six 0 bits that end a strip.
    EXPECT_EQ(std::string(g4::kEofb), "000000000001000000000001");
    for (uint32_t index = 0; index < 128; ++index) {
        std::string peek;
        for (int k = 6; k >= 0; --k) peek.push_back(((index >> k) & 1) ? '1' : '0');
        uint8_t expected = 0;
        for (const auto& m : g4::kModeCodes)
            if (IsPrefix(m.bits, peek))
                expected = static_cast<uint8_t>((static_cast<int>(m.mode) << 4) | static_cast<int>(std::string(m.bits).size()));
        EXPECT_EQ(g4::kModeLookup[index], expected) << peek;
        EXPECT_NE(expected, 0) << "every 7-bit prefix starts some mode code: " << peek;
    }
}

}  // namespace
