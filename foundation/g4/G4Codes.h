// Code tables of the CCITT Group 4 (ITU-T T.6) codec, and the bit access its encoder and
// decoder share.
//
// The run-length codes are those of ITU-T T.4: per colour, 64 terminating codes (runs 0 to 63)
// and 27 make-up codes (runs 64 to 1728 in steps of 64), plus 13 extended make-up codes (runs
// 1792 to 2560 in steps of 64) shared by both colours. They are written here once, as text of
// '0' and '1', and turned into (code, length) pairs and decoding tables at compile time, so the
// encoder and the decoder cannot disagree.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace g4 {

// Longest run-length code in bits (the black make-up codes of 512 and more).
inline constexpr int kMaxRunCodeBits = 13;

inline constexpr const char* kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};

inline constexpr const char* kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",
    "0011",         "0010",         "00011",        "000101",       "000100",
    "0000100",      "0000101",      "0000111",      "00000100",     "00000111",
    "000011000",    "0000010111",   "0000011000",   "0000001000",   "00001100111",
    "00001101000",  "00001101100",  "00000110111",  "00000101000",  "00000010111",
    "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010",
    "000011010011", "000011010100", "000011010101", "000011010110", "000011010111",
    "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
    "000001010101", "000001010110", "000001010111", "000001100100", "000001100101",
    "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
    "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};

// Make-up codes: index i is the run 64 * (i + 1), 64 to 1728.
inline constexpr const char* kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};

inline constexpr const char* kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};

// Extended make-up codes of both colours: index i is the run 1792 + 64 * i, 1792 to 2560.
inline constexpr const char* kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

// Two-dimensional mode codes.
enum class Mode : uint8_t {
    Invalid = 0,
    Pass,
    Horizontal,
    V0,
    VR1,
    VR2,
    VR3,
    VL1,
    VL2,
    VL3,
    EndOfBlock,  // any code that begins with six 0 bits (EOFB, EOL, extensions)
};

struct ModeCode {
    Mode mode;
    const char* bits;
};

inline constexpr ModeCode kModeCodes[10] = {
    {Mode::Pass, "0001"},     {Mode::Horizontal, "001"}, {Mode::V0, "1"},
    {Mode::VR1, "011"},       {Mode::VR2, "000011"},     {Mode::VR3, "0000011"},
    {Mode::VL1, "010"},       {Mode::VL2, "000010"},     {Mode::VL3, "0000010"},
    {Mode::EndOfBlock, "000000"},
};

// End of facsimile block: two EOL codes.
inline constexpr const char* kEofb = "000000000001000000000001";

// A code as an integer, right-aligned, and its length in bits.
struct Code {
    uint32_t bits;
    uint32_t length;
};

constexpr Code ParseCode(const char* text) {
    Code c{0, 0};
    for (const char* p = text; *p; ++p) {
        c.bits = (c.bits << 1) | (*p == '1' ? 1u : 0u);
        ++c.length;
    }
    return c;
}

// The code of a mode.
constexpr Code CodeOfMode(Mode mode) {
    for (const ModeCode& m : kModeCodes)
        if (m.mode == mode) return ParseCode(m.bits);
    return Code{0, 0};
}

// Terminating code of a run of 0 to 63 pixels of colour (0 white, 1 black).
constexpr const char* TerminatingText(int colour, int run) {
    return colour ? kBlackTerminating[run] : kWhiteTerminating[run];
}

// Run of the code at make-up index i (0 to 39): 64 * (i + 1).
constexpr const char* MakeUpText(int colour, int index) {
    if (index >= 27) return kExtendedMakeUp[index - 27];
    return colour ? kBlackMakeUp[index] : kWhiteMakeUp[index];
}

// Encoder tables: terminating codes by run, make-up codes by run / 64 - 1 (40 entries, the
// extended codes included), per colour (0 white, 1 black).
struct RunCodeTables {
    std::array<std::array<Code, 64>, 2> terminating{};
    std::array<std::array<Code, 40>, 2> makeUp{};
};

constexpr RunCodeTables BuildRunCodeTables() {
    RunCodeTables t{};
    for (int colour = 0; colour < 2; ++colour) {
        for (int run = 0; run < 64; ++run)
            t.terminating[colour][run] = ParseCode(TerminatingText(colour, run));
        for (int i = 0; i < 40; ++i) t.makeUp[colour][i] = ParseCode(MakeUpText(colour, i));
    }
    return t;
}

inline constexpr RunCodeTables kRunCodes = BuildRunCodeTables();

// Decoder tables. A table is indexed by the next `Bits` bits of the code stream; an entry is
// (value << 4) | code length, 0 where no code begins with those bits.

// Sets the entry of every index whose leading bits are the code to (value << 4) | its length.
template <int Bits, typename Entry>
constexpr void AddLookupCode(std::array<Entry, (1u << Bits)>& table, const char* text,
                             uint32_t value) {
    const Code c = ParseCode(text);
    const uint32_t shift = Bits - c.length;
    const uint32_t first = c.bits << shift;
    for (uint32_t i = 0; i < (1u << shift); ++i)
        table[first + i] = static_cast<Entry>((value << 4) | c.length);
}

// Run tables: the value is the run; eight 0 bits begin no run code.
inline constexpr int kWhiteLookupBits = 12;
inline constexpr int kBlackLookupBits = 13;

template <int Bits>
constexpr std::array<uint16_t, (1u << Bits)> BuildRunLookup(int colour) {
    std::array<uint16_t, (1u << Bits)> table{};
    for (int run = 0; run < 64; ++run)
        AddLookupCode<Bits>(table, TerminatingText(colour, run), static_cast<uint32_t>(run));
    for (int i = 0; i < 40; ++i)
        AddLookupCode<Bits>(table, MakeUpText(colour, i), 64u * static_cast<uint32_t>(i + 1));
    return table;
}

inline constexpr auto kWhiteRunLookup = BuildRunLookup<kWhiteLookupBits>(0);
inline constexpr auto kBlackRunLookup = BuildRunLookup<kBlackLookupBits>(1);

// Mode table indexed by the next 7 bits: the value is the mode.
inline constexpr int kModeLookupBits = 7;

constexpr std::array<uint8_t, (1u << kModeLookupBits)> BuildModeLookup() {
    std::array<uint8_t, (1u << kModeLookupBits)> table{};
    for (const ModeCode& m : kModeCodes)
        AddLookupCode<kModeLookupBits>(table, m.bits, static_cast<uint32_t>(m.mode));
    return table;
}

inline constexpr auto kModeLookup = BuildModeLookup();

// The 8 bytes at p as one integer, the first byte in the top bits: the strip's bits and the
// rows' pixels are both stored most significant bit first.
inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

}  // namespace g4
