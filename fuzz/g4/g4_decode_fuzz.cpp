// Decodes arbitrary bytes as a Group 4 strip. The first byte picks the width and the output
// (change lists or painted lines), the second the size of the pieces ReadData hands out; the
// rest is the strip. Every strip must end cleanly with consistent lines, and painted lines must
// come back unchanged through the encoder and the decoder.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/g4/g4_test_support.h"

namespace {

constexpr int32_t kWidths[] = {1, 7, 8, 9, 31, 33, 64, 65, 200, 1728, 2560, 5000, 70000};
constexpr int32_t kRows = 2000;

// The tests' memory decoder, with every delivered line checked as it comes.
class CheckedDecoder : public g4test::MemoryDecoder {
public:
    CheckedDecoder(std::vector<uint8_t> strip, size_t chunk, int32_t width)
        : MemoryDecoder(std::move(strip), {static_cast<int>(chunk)}), width_(width) {}

    bool PutChanges(const int32_t* changes, int32_t count) override {
        if (count < 0 || count > width_ + 21) __builtin_trap();
        for (int32_t i = 0; i < count; ++i)
            if (changes[i] < (i ? changes[i - 1] : 0) || changes[i] > width_) __builtin_trap();
        return MemoryDecoder::PutChanges(changes, count);
    }

    bool PutLine(const uint8_t* line, int32_t w) override {
        if (w != width_) __builtin_trap();
        const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
        if ((w & 7) && (line[rowBytes - 1] & (0xFF >> (w & 7)))) __builtin_trap();
        return MemoryDecoder::PutLine(line, w);
    }

private:
    int32_t width_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t width = kWidths[data[0] % (sizeof kWidths / sizeof kWidths[0])];
    const bool changes = (data[0] & 0x80) != 0;
    const size_t chunk = 1 + static_cast<size_t>(data[1]) * 5;
    CheckedDecoder d(std::vector<uint8_t>(data + 2, data + size), chunk, width);
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    d.keepLines = !changes && rowBytes * kRows <= (4u << 20);
    d.Decode(width, kRows, changes ? 1 : 0);
    if (d.callsAfterEnd != 0) __builtin_trap();  // never asked again once the input has ended
    if (d.LinesDelivered() < 0 || d.LinesDelivered() > kRows) __builtin_trap();
    if (d.LastStatus() == CCITTG4Dec::Status::NotRun) __builtin_trap();

    if (d.keepLines && d.LinesDelivered() > 0) {
        // The painted lines, coded again and decoded again, are the same lines.
        const std::vector<uint8_t> strip = g4test::EncodeOurs(d.painted, 512);
        CCITTG4Dec::Status status;
        const g4test::Bitmap again = g4test::DecodeOursPainted(strip, width, d.LinesDelivered(), &status);
        if (status != CCITTG4Dec::Status::EndOfBlock) __builtin_trap();
        if (again.bits != d.painted.bits) __builtin_trap();
    }
    return 0;
}
