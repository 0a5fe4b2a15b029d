// CCITT Group 4 decoder.
//
// Decoding works on change lists. The reference line is element 0 = -1, the changes of the
// previous line in ascending order, then three copies of width; the coding line collects the
// changes of the line being decoded. A change at an odd index is a change to black, at an even
// one a change to white.
//
// Codes are read from a 64-bit bit reservoir (the next bits left-aligned) and recognised by table
// look-ups on peeked bits: 7 bits for a mode code, 12 (white) or 13 (black) bits for a run code.
//
// Every derived position is checked before it is used: a0 <= a1 <= width for every change,
// a0 + run <= width after every run code, at most width + 21 changes in a line. b1 is found as
// the first reference change right of a0 of the colour opposite to the current one, by an index
// that only moves forward within a line and never passes the first end sentinel, so b1 and b2
// always lie inside the reference line and its sentinels.
#include "foundation/g4/CCITTG4Dec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "foundation/g4/G4Codes.h"

namespace {

// Most changes a line can hold: at most one per pixel, and up to two equal to width at the end;
// anything beyond the bound is corrupt data.
constexpr int64_t kChangeSlack = 21;
// Room after the changes: the three end sentinels.
constexpr size_t kSentinels = 3;

// A change list that grows on demand, so that a hostile width alone never allocates much.
class ChangeList {
public:
    bool Reserve(size_t elements) {
        if (elements <= data_.size()) return true;
        try {
            data_.resize(elements);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    int32_t* Data() { return data_.data(); }
    size_t Capacity() const { return data_.size(); }

private:
    std::vector<int32_t> data_;
};

inline void PaintBlack(uint8_t* line, int32_t from, int32_t to) {
    if (from >= to) return;
    const int32_t first = from >> 3;
    const int32_t last = (to - 1) >> 3;
    const uint8_t headMask = static_cast<uint8_t>(0xFFu >> (from & 7));
    const uint8_t tailMask = static_cast<uint8_t>(0xFF00u >> (((to - 1) & 7) + 1));
    if (first == last) {
        line[first] |= static_cast<uint8_t>(headMask & tailMask);
        return;
    }
    line[first] |= headMask;
    if (last - first > 1) std::memset(line + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
    line[last] |= tailMask;
}

// Offset of a1 from b1 by vertical mode, indexed by g4::Mode.
constexpr int32_t kVerticalOffset[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3, 0};
static_assert(static_cast<int>(g4::Mode::VR3) == 6 && static_cast<int>(g4::Mode::VL3) == 9);

}  // namespace

CCITTG4Dec::CCITTG4Dec() : lines_(0), status_(Status::NotRun), input_{} {}

CCITTG4Dec::~CCITTG4Dec() = default;

int CCITTG4Dec::ReadData(uint8_t*, int) { return 0; }

bool CCITTG4Dec::PutLine(const uint8_t*, int32_t) { return true; }

bool CCITTG4Dec::PutChanges(const int32_t*, int32_t) { return true; }

int CCITTG4Dec::FetchInput() {
    const int n = ReadData(input_, kReadSize);
    if (n <= 0) return 0;
    return std::min(n, kReadSize);
}

int CCITTG4Dec::Decode(int32_t width, int32_t rows, uint32_t deliverChanges) {
    lines_ = 0;
    if (width <= 0 || width > kMaxWidth) {
        status_ = Status::BadArguments;
        return 0;
    }
    if (rows < 0) rows = 0;
    status_ = Run(width, rows, deliverChanges != 0);
    if (status_ == Status::NoMemory) return 0;
    const int64_t result = static_cast<int64_t>(width / 8) * rows;
    return static_cast<int>(std::min<int64_t>(result, std::numeric_limits<int32_t>::max()));
}

CCITTG4Dec::Status CCITTG4Dec::Run(int32_t width, int32_t rows, bool deliverChanges) {
    // Change lists start small and grow up to the most a line can hold.
    const size_t maxChanges = static_cast<size_t>(width) + kChangeSlack;
    const size_t maxElements = maxChanges + 1 + kSentinels;
    const size_t initialElements = std::min<size_t>(maxElements, 4096);
    ChangeList lists[2];
    if (!lists[0].Reserve(initialElements) || !lists[1].Reserve(initialElements))
        return Status::NoMemory;
    std::vector<uint8_t> lineBuffer;
    const size_t lineBytes = (static_cast<size_t>(width) + 7) / 8;
    if (!deliverChanges) {
        try {
            lineBuffer.resize(lineBytes);
        } catch (const std::bad_alloc&) {
            return Status::NoMemory;
        }
    }
    const bool paint = !deliverChanges;
    uint8_t* const line = lineBuffer.data();

    int refIndex = 0;  // which list holds the reference line
    {
        int32_t* ref = lists[refIndex].Data();
        ref[0] = -1;
        ref[1] = ref[2] = ref[3] = width;
        lists[1].Data()[0] = -1;
    }

    // Bit reservoir: the next `nbits` bits of the stream, most significant first. Bits below
    // them are either 0 or the correct bits that follow.
    uint64_t bits = 0;
    int nbits = 0;
    const uint8_t* in = input_;
    const uint8_t* inEnd = input_;
    bool exhausted = false;

    // Tops the reservoir up to at least 57 bits, or to what is left once the input is
    // exhausted. Once ReadData has delivered nothing it is never called again.
    auto refill = [&]() __attribute__((always_inline)) {
        for (;;) {
            if (inEnd - in >= 8) {
                bits |= g4::LoadBigEndian64(in) >> nbits;
                const int taken = (64 - nbits) >> 3;
                in += taken;
                nbits += taken * 8;
                return;
            }
            while (in < inEnd && nbits <= 56) {
                bits |= static_cast<uint64_t>(*in++) << (56 - nbits);
                nbits += 8;
            }
            if (nbits > 56 || exhausted) return;
            const int n = FetchInput();
            if (n == 0) {
                exhausted = true;
                return;
            }
            in = input_;
            inEnd = input_ + n;
        }
    };

    // A code that would need more bits than are left is the end of the input; one that matches
    // no table entry is corrupt data unless the input ended inside it.
    auto missing = [&](int maxLength) __attribute__((always_inline)) {
        return (exhausted && nbits < maxLength) ? Status::Exhausted : Status::Corrupt;
    };

    refill();

    for (;;) {
        int32_t* ref = lists[refIndex].Data();
        int32_t* cur = lists[refIndex ^ 1].Data();
        size_t curCapacity = lists[refIndex ^ 1].Capacity();

        if (lines_ >= rows) {
            // All lines wanted are out: only look whether EOFB follows.
            if (nbits < 32) refill();
            if (nbits >= 6 && (bits >> 58) == 0) return Status::EndOfBlock;
            return Status::RowsDone;
        }

        int32_t a0 = -1;   // -1: the imaginary white pixel left of the line, before any code
        int32_t colour = 0;
        int32_t count = 0;
        size_t lo = 1;     // first reference index whose change lies right of a0
        if (paint) std::memset(line, 0, lineBytes);

        // Appends changes; false when the line would hold more than it can.
        auto reserve = [&](int32_t more) __attribute__((always_inline)) -> bool {
            const size_t need = static_cast<size_t>(count) + static_cast<size_t>(more);
            if (need + 1 + kSentinels <= curCapacity) return true;
            if (need > maxChanges) return false;
            const size_t grown = std::min(maxElements, std::max(need + 1 + kSentinels, curCapacity * 2));
            if (!lists[refIndex ^ 1].Reserve(grown)) return false;
            cur = lists[refIndex ^ 1].Data();
            curCapacity = lists[refIndex ^ 1].Capacity();
            return true;
        };

        // Reads one run of the given colour, make-up codes and the terminating code, and checks
        // that it ends at or before `limit` pixels. Returns -1 on a status stored in `stop`.
        Status stop = Status::Corrupt;
        auto readRun = [&](int32_t c, int32_t limit) __attribute__((always_inline)) -> int32_t {
            int32_t run = 0;
            for (;;) {
                if (nbits < 32) refill();
                const uint32_t entry = c ? g4::kBlackRunLookup[bits >> (64 - g4::kBlackLookupBits)]
                                         : g4::kWhiteRunLookup[bits >> (64 - g4::kWhiteLookupBits)];
                const int length = static_cast<int>(entry & 15);
                if (length == 0 || length > nbits) {
                    stop = missing(g4::kMaxRunCodeBits);
                    return -1;
                }
                bits <<= length;
                nbits -= length;
                const int32_t value = static_cast<int32_t>(entry >> 4);
                run += value;
                if (run > limit) {
                    stop = Status::Corrupt;
                    return -1;
                }
                if (value < 64) return run;
            }
        };

        while (a0 < width) {
            // a0 < width and ref[refCount + 1] == width, so lo stops at the first sentinel at
            // the latest; b1 and b2 then lie within the sentinels.
            while (ref[lo] <= a0) ++lo;
            const size_t b1Index = lo + ((lo ^ static_cast<size_t>(colour ^ 1)) & 1);
            const int32_t b1 = ref[b1Index];
            const int32_t start = a0 < 0 ? 0 : a0;

            if (nbits < 32) refill();
            const uint32_t entry = g4::kModeLookup[bits >> (64 - g4::kModeLookupBits)];
            const int length = static_cast<int>(entry & 15);
            if (length == 0 || length > nbits) return missing(g4::kModeLookupBits);
            bits <<= length;
            nbits -= length;

            const g4::Mode mode = static_cast<g4::Mode>(entry >> 4);
            if (mode == g4::Mode::Pass) {
                const int32_t b2 = ref[b1Index + 1];
                if (paint && colour) PaintBlack(line, start, b2);
                a0 = b2;
                continue;
            }
            if (mode == g4::Mode::Horizontal) {
                const int32_t run1 = readRun(colour, width - start);
                if (run1 < 0) return stop;
                const int32_t a1 = start + run1;
                const int32_t run2 = readRun(colour ^ 1, width - a1);
                if (run2 < 0) return stop;
                const int32_t a2 = a1 + run2;
                if (!reserve(2)) return Status::Corrupt;
                if (paint) {
                    if (colour) PaintBlack(line, start, a1);
                    else PaintBlack(line, a1, a2);
                }
                cur[++count] = a1;
                cur[++count] = a2;
                a0 = a2;
                continue;
            }
            if (mode == g4::Mode::EndOfBlock) {
                // At the start of a line this ends the strip; inside a line the line is not
                // complete.
                return a0 < 0 ? Status::EndOfBlock : Status::Corrupt;
            }
            // Vertical modes.
            const int32_t a1 = b1 + kVerticalOffset[static_cast<int>(mode)];
            if (a1 < start || a1 > width) return Status::Corrupt;
            if (!reserve(1)) return Status::Corrupt;
            if (paint && colour) PaintBlack(line, start, a1);
            cur[++count] = a1;
            a0 = a1;
            colour ^= 1;
        }

        ++lines_;
        const bool more = deliverChanges ? PutChanges(cur + 1, count) : PutLine(line, width);
        if (!more) return Status::Stopped;

        // The finished line becomes the reference line.
        cur[count + 1] = cur[count + 2] = cur[count + 3] = width;
        refIndex ^= 1;
        lists[refIndex ^ 1].Data()[0] = -1;
    }
}
