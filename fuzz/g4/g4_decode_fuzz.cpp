// Decodes arbitrary bytes as a Group 4 strip. The first byte picks the width and the output
// (change lists or painted lines), the second the size of the pieces ReadData hands out; the
// rest is the strip. Every strip must end cleanly with consistent lines, and painted lines must
// come back unchanged through the encoder and the decoder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/g4/CCITTG4Compressor.h"
#include "foundation/g4/CCITTG4Dec.h"

namespace {

constexpr int32_t kWidths[] = {1, 7, 8, 9, 31, 33, 64, 65, 200, 1728, 2560, 5000, 70000};
constexpr int32_t kRows = 2000;

class Decoder : public CCITTG4Dec {
public:
    Decoder(const uint8_t* data, size_t size, size_t chunk) : data_(data), size_(size), chunk_(chunk) {}

    int ReadData(uint8_t* buffer, int capacity) override {
        if (ended_) __builtin_trap();  // never asked again once the input has ended
        size_t n = size_ - pos_;
        if (n > chunk_) n = chunk_;
        if (n > static_cast<size_t>(capacity)) n = static_cast<size_t>(capacity);
        if (n == 0) {
            ended_ = true;
            return 0;
        }
        std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return static_cast<int>(n);
    }

    bool PutChanges(const int32_t* changes, int32_t count) override {
        if (count < 0 || count > width + 21) __builtin_trap();
        for (int32_t i = 0; i < count; ++i)
            if (changes[i] < (i ? changes[i - 1] : 0) || changes[i] > width) __builtin_trap();
        return true;
    }

    bool PutLine(const uint8_t* line, int32_t w) override {
        if (w != width) __builtin_trap();
        const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
        if (keep) lines.insert(lines.end(), line, line + rowBytes);
        if ((w & 7) && (line[rowBytes - 1] & (0xFF >> (w & 7)))) __builtin_trap();
        return true;
    }

    int32_t width = 0;
    bool keep = false;
    std::vector<uint8_t> lines;

private:
    const uint8_t* data_;
    size_t size_;
    size_t chunk_;
    size_t pos_ = 0;
    bool ended_ = false;
};

class Encoder : public CCITTG4Compressor {
public:
    Encoder(const std::vector<uint8_t>& rows, int32_t width) : rows_(rows), width_(width) {}
    void GetLine(int32_t row, uint8_t* buffer) override {
        const size_t rowBytes = (static_cast<size_t>(width_) + 7) / 8;
        std::memcpy(buffer, rows_.data() + rowBytes * static_cast<size_t>(row), rowBytes);
    }
    int32_t WriteData(const uint8_t* data, int32_t count) override {
        out.insert(out.end(), data, data + count);
        return 0;
    }
    std::vector<uint8_t> out;

private:
    const std::vector<uint8_t>& rows_;
    int32_t width_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t width = kWidths[data[0] % (sizeof kWidths / sizeof kWidths[0])];
    const bool changes = (data[0] & 0x80) != 0;
    const size_t chunk = 1 + static_cast<size_t>(data[1]) * 5;
    Decoder d(data + 2, size - 2, chunk);
    d.width = width;
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    d.keep = !changes && rowBytes * kRows <= (4u << 20);
    d.Decode(width, kRows, changes ? 1 : 0);
    if (d.LinesDelivered() < 0 || d.LinesDelivered() > kRows) __builtin_trap();
    if (d.LastStatus() == CCITTG4Dec::Status::NotRun) __builtin_trap();

    if (d.keep && d.LinesDelivered() > 0) {
        // The painted lines, coded again and decoded again, are the same lines.
        Encoder e(d.lines, width);
        uint8_t work[512];
        if (e.Compress(work, sizeof work, width, d.LinesDelivered()) != 0) __builtin_trap();
        Decoder again(e.out.data(), e.out.size(), 1024);
        again.width = width;
        again.keep = true;
        again.Decode(width, d.LinesDelivered(), 0);
        if (again.LastStatus() != CCITTG4Dec::Status::EndOfBlock) __builtin_trap();
        if (again.lines != d.lines) __builtin_trap();
    }
    return 0;
}
