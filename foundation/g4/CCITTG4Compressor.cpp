// CCITT Group 4 encoder.
//
// Each row becomes a change list: element 0 = -1, the positions p at which pixel p differs from
// the pixel before it (the pixel before pixel 0 counting as white), in ascending order, then
// three copies of width. The changes are found 64 pixels at a time: with w the pixels of a word
// (pixel 0 in the top bit), w ^ (w >> 1 | last pixel of the previous word << 63) has a bit set
// at every change, and the set bits are taken with count-leading-zeros.
//
// The row is then coded against the previous row's list: pass mode when b2 lies left of a1,
// vertical mode when a1 lies within 3 pixels of b1, horizontal mode otherwise; b1 is the first
// reference change right of a0 of the colour opposite to the current one. Codes go through a
// 64-bit accumulator that hands whole 32-bit words to the working buffer.
#include "foundation/g4/CCITTG4Compressor.h"

#include <algorithm>
#include <new>
#include <vector>

#include "foundation/g4/G4Codes.h"

namespace {

constexpr g4::Code kPassCode = g4::CodeOfMode(g4::Mode::Pass);
constexpr g4::Code kHorizontalCode = g4::CodeOfMode(g4::Mode::Horizontal);
// Vertical codes by a1 - b1 + 3.
constexpr g4::Code kVerticalCodes[7] = {
    g4::CodeOfMode(g4::Mode::VL3), g4::CodeOfMode(g4::Mode::VL2), g4::CodeOfMode(g4::Mode::VL1),
    g4::CodeOfMode(g4::Mode::V0),  g4::CodeOfMode(g4::Mode::VR1), g4::CodeOfMode(g4::Mode::VR2),
    g4::CodeOfMode(g4::Mode::VR3),
};
constexpr g4::Code kEofbCode = g4::ParseCode(g4::kEofb);

constexpr size_t kSentinels = 3;

inline bool Grow(std::vector<int32_t>& list, size_t need) {
    if (need <= list.size()) return true;
    try {
        list.resize(std::max(need, list.size() * 2));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

// Collects codes most significant bit first and moves them into the working buffer, which goes
// to WriteData whenever it is full: the pieces may end at any byte, their concatenation is the
// strip. The accumulator and the write position are plain values that the coding loop keeps in
// registers; only a full buffer takes the out-of-line path.
class CCITTG4Compressor::BitWriter {
public:
    BitWriter(CCITTG4Compressor& owner, uint8_t* buffer, int32_t capacity)
        : owner_(owner), buffer_(buffer), capacity_(capacity), next_(buffer),
          fastEnd_(capacity >= 4 ? buffer + capacity - 4 : buffer - 1) {}

    void Put(g4::Code code) {
        acc_ = (acc_ << code.length) | code.bits;
        pending_ += static_cast<int>(code.length);
        if (pending_ >= 32) {
            pending_ -= 32;
            const uint32_t word = static_cast<uint32_t>(acc_ >> pending_);
            if (next_ <= fastEnd_) {
                next_[0] = static_cast<uint8_t>(word >> 24);
                next_[1] = static_cast<uint8_t>(word >> 16);
                next_[2] = static_cast<uint8_t>(word >> 8);
                next_[3] = static_cast<uint8_t>(word);
                next_ += 4;
            } else {
                next_ = PutWordSlow(next_, word);
            }
        }
    }

    // A run of `run` pixels of `colour`: 2560 as often as it fits, a make-up code for the
    // rest's multiple of 64 when there is one, and the terminating code of the rest.
    void PutRun(int32_t run, int colour) {
        const auto& makeUp = g4::kRunCodes.makeUp[colour];
        if (run >= 64) {
            while (run >= 2560) {
                Put(makeUp[39]);
                run -= 2560;
            }
            if (run >= 64) {
                Put(makeUp[run / 64 - 1]);
                run &= 63;
            }
        }
        Put(g4::kRunCodes.terminating[colour][run]);
    }

    // Fills the last byte with 0 bits and hands everything left to WriteData.
    void Finish() {
        while (pending_ >= 8) {
            pending_ -= 8;
            next_ = PutByte(next_, static_cast<uint8_t>(acc_ >> pending_));
        }
        if (pending_ > 0) {
            next_ = PutByte(next_, static_cast<uint8_t>(acc_ << (8 - pending_)));
            pending_ = 0;
        }
        next_ = Flush(next_);
    }

    bool Failed() const { return failed_; }

private:
    __attribute__((noinline)) uint8_t* PutWordSlow(uint8_t* next, uint32_t word) {
        for (int shift = 24; shift >= 0; shift -= 8) next = PutByte(next, static_cast<uint8_t>(word >> shift));
        return next;
    }

    uint8_t* PutByte(uint8_t* next, uint8_t byte) {
        if (next == buffer_ + capacity_) next = Flush(next);
        *next++ = byte;
        return next;
    }

    uint8_t* Flush(uint8_t* next) {
        const int32_t used = static_cast<int32_t>(next - buffer_);
        if (used > 0 && !failed_) {
            if (owner_.WriteData(buffer_, used) < 0) failed_ = true;
            else owner_.written_ += used;
        }
        return buffer_;
    }

    CCITTG4Compressor& owner_;
    uint8_t* const buffer_;
    const int32_t capacity_;
    uint8_t* next_;             // next free byte of the working buffer
    uint8_t* const fastEnd_;    // last position at which a whole word still fits
    uint64_t acc_ = 0;          // the low `pending_` bits are codes not yet in the buffer
    int pending_ = 0;
    bool failed_ = false;
};

CCITTG4Compressor::CCITTG4Compressor() : written_(0) {}

CCITTG4Compressor::~CCITTG4Compressor() = default;

void CCITTG4Compressor::GetLine(int32_t, uint8_t*) {}

int32_t CCITTG4Compressor::WriteData(const uint8_t*, int32_t) { return 0; }

int32_t CCITTG4Compressor::Compress(uint8_t* buffer, int32_t capacity, int32_t width, int32_t rows) {
    written_ = 0;
    if (!buffer || capacity < 1 || width <= 0 || width > kMaxWidth || rows < 0) return -1;

    const size_t rowBytes = ((static_cast<size_t>(width) + 31) / 32) * 4;
    const size_t words = (static_cast<size_t>(width) + 63) / 64;
    std::vector<uint8_t> row;
    std::vector<int32_t> lists[2];
    try {
        row.assign(std::max(rowBytes, words * 8), 0);
        for (auto& list : lists) list.resize(std::min<size_t>(static_cast<size_t>(width), 4096) + 1 + kSentinels + 64);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Pixels of the last word that belong to the row.
    const int lastPixels = static_cast<int>(static_cast<size_t>(width) - (words - 1) * 64);
    const uint64_t lastMask = ~uint64_t{0} << (64 - lastPixels);

    BitWriter out(*this, buffer, capacity);

    int refIndex = 0;
    lists[0][0] = -1;
    lists[0][1] = lists[0][2] = lists[0][3] = width;

    for (int32_t r = 0; r < rows && !out.Failed(); ++r) {
        GetLine(r, row.data());

        // The row's changes.
        std::vector<int32_t>& curList = lists[refIndex ^ 1];
        int32_t* cur = curList.data();
        size_t count = 0;
        uint64_t carry = 0;
        const uint8_t* p = row.data();
        for (size_t k = 0; k < words; ++k, p += 8) {
            const uint64_t w = g4::LoadBigEndian64(p);
            uint64_t d = w ^ ((w >> 1) | carry);
            carry = w << 63;
            if (k == words - 1) d &= lastMask;
            if (!d) continue;
            if (count + 1 + 64 + kSentinels > curList.size()) {
                if (!Grow(curList, count + 1 + 64 + kSentinels)) return -1;
                cur = curList.data();
            }
            const int32_t base = static_cast<int32_t>(k * 64);
            do {
                const int lead = __builtin_clzll(d);
                cur[++count] = base + lead;
                d &= ~(uint64_t{1} << 63 >> lead);
            } while (d);
        }
        cur[0] = -1;
        cur[count + 1] = cur[count + 2] = cur[count + 3] = width;

        // Code the row against the reference row.
        const int32_t* ref = lists[refIndex].data();
        int32_t a0 = -1;  // -1: the imaginary white pixel left of the row, before any code
        int colour = 0;
        size_t a1Index = 1;
        size_t lo = 1;  // first reference index whose change lies right of a0
        while (a0 < width) {
            while (ref[lo] <= a0) ++lo;
            const size_t b1Index = lo + ((lo ^ static_cast<size_t>(colour ^ 1)) & 1);
            const int32_t b1 = ref[b1Index];
            const int32_t b2 = ref[b1Index + 1];
            const int32_t a1 = cur[a1Index];
            if (b2 < a1) {
                out.Put(kPassCode);
                a0 = b2;
                continue;
            }
            const int32_t d = a1 - b1;
            if (d >= -3 && d <= 3) {
                out.Put(kVerticalCodes[d + 3]);
                a0 = a1;
                colour ^= 1;
                ++a1Index;
                continue;
            }
            const int32_t a2 = cur[a1Index + 1];
            out.Put(kHorizontalCode);
            out.PutRun(a1 - (a0 < 0 ? 0 : a0), colour);
            out.PutRun(a2 - a1, colour ^ 1);
            a0 = a2;
            a1Index += 2;
        }
        refIndex ^= 1;
    }

    out.Put(kEofbCode);
    out.Finish();
    return out.Failed() ? -1 : 0;
}
