/*
 * Draws seeded test bitmaps, runs them through the encoder and decoder in memory, and codes them a
 * second time with an independent reference encoder. MakeBitmap's result goes to BitmapCompressor,
 * whose GetLine supplies rows and whose WriteData gathers the strip. MemoryDecoder works the other
 * way: it hands out strip bytes and collects lines as pixels or as change lists. ReferenceEncode
 * takes its rows from the same GetLine, so it meets the same kind of padding, and it shares only
 * the code tables with the encoder under test.
 */
#include "tests/g4/g4_test_support.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

#include "foundation/g4/G4Codes.h"

namespace g4test {

// The names also become part of test names, so they must stay distinct and purely alphanumeric.
const char* PatternName(Pattern p) {
    switch (p) {
        case Pattern::AllWhite: return "AllWhite";
        case Pattern::AllBlack: return "AllBlack";
        case Pattern::Alternating: return "Alternating";
        case Pattern::Checker: return "Checker";
        case Pattern::LongRuns: return "LongRuns";
        case Pattern::Noise: return "Noise";
        case Pattern::SparseNoise: return "SparseNoise";
        case Pattern::NearCopies: return "NearCopies";
        case Pattern::TextLike: return "TextLike";
    }
    return "?";
}

namespace {

// Needs gw larger than the stroke, which is at most 4, and x and y not negative; the caller passes
// gw of 8 to 21. The glyph may overhang the right and bottom edges, where it is clipped.
void DrawGlyph(Bitmap& b, std::mt19937& rng, int32_t x, int32_t y, int32_t gw, int32_t gh) {
    auto rect = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, b.width);
        y1 = std::min(y1, b.height);
        for (int32_t yy = y0; yy < y1; ++yy) b.Fill(x0, x1, yy, true);
    };
    const int32_t stroke = 2 + static_cast<int32_t>(rng() % 3);
    switch (rng() % 4) {
        case 0:  // stem and bar
            // The offset is at most gw - stroke - 1, so the block up to the right edge is at least
            // stroke + 1 pixels wide.
            rect(x + static_cast<int32_t>(rng() % static_cast<uint32_t>(gw - stroke)), y,
                 x + gw, y + gh);
            rect(x, y + gh / 2, x + gw, y + gh / 2 + stroke);
            break;
        case 1:  // two stems
            rect(x, y + gh / 3, x + stroke, y + gh);
            rect(x + gw - stroke, y + gh / 3, x + gw, y + gh);
            rect(x, y + gh / 3, x + gw, y + gh / 3 + stroke);
            break;
        default: {  // bowl
            // An elliptic ring centred at 65% of the glyph height. r is the squared distance
            // scaled to the radii, so the limit 0.45 puts the hole at about 0.67 of the outer
            // radius. Both radii must be nonzero, as they divide below.
            const double cx = x + gw / 2.0, cy = y + gh * 0.65, rx = gw / 2.0, ry = gh * 0.35;
            for (int32_t yy = y + gh / 3; yy < y + gh && yy < b.height; ++yy)
                for (int32_t xx = x; xx < x + gw && xx < b.width; ++xx) {
                    const double dx = (xx - cx) / rx, dy = (yy - cy) / ry;
                    const double r = dx * dx + dy * dy;
                    if (r <= 1.0 && r >= 0.45) b.Set(xx, yy, true);
                }
            if (rng() % 2) rect(x + gw - stroke, y, x + gw, y + gh);
            break;
        }
    }
}

}  // namespace

// Starts from an all-white bitmap, so the cases mainly add black. All randomness comes from seed,
// which lets a failing case be repeated from its arguments.
Bitmap MakeBitmap(Pattern p, int32_t width, int32_t height, uint32_t seed) {
    Bitmap b(width, height);
    std::mt19937 rng(seed);
    switch (p) {
        case Pattern::AllWhite:
            break;
        case Pattern::AllBlack:
            for (int32_t y = 0; y < height; ++y) b.Fill(0, width, y, true);
            break;
        case Pattern::Alternating:
        case Pattern::Checker:
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    b.Set(x, y, ((x + (p == Pattern::Checker ? y : 0)) & 1) != 0);
            break;
        case Pattern::LongRuns: {
            // Lengths at the borders of the run codes: 2623 = 2560 + 63 needs no code for a
            // multiple of 64 after the 2560 one, while 2624 = 2560 + 64 does and then ends with a
            // terminating code for 0.
            static const int32_t kSpecial[] = {64, 2560, 2561, 5000, 63, 65, 2623, 2624, 1728, 1792};
            for (int32_t y = 0; y < height; ++y) {
                // A row may start black, which puts a change at pixel 0.
                bool black = rng() % 2;
                for (int32_t x = 0; x < width;) {
                    int32_t run = rng() % 3 == 0 ? kSpecial[rng() % 10]
                                                 : 1 + static_cast<int32_t>(rng() % 6000);
                    // In a narrow bitmap the long runs would mostly fill the row at once, so runs
                    // of 1 to 80 replace them.
                    if (width < 200) run = 1 + static_cast<int32_t>(rng() % 80);
                    const int32_t end = std::min(width, x + run);
                    b.Fill(x, end, y, black);
                    black = !black;
                    x = end;
                }
            }
            break;
        }
        case Pattern::Noise:
        case Pattern::SparseNoise: {
            const uint32_t oneIn = p == Pattern::Noise ? 2 : 20;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) b.Set(x, y, rng() % oneIn == 0);
            break;
        }
        case Pattern::NearCopies: {
            // Row 0 is built from runs of 1 to 40 pixels, starting white; the later rows derive
            // from it, so height must be at least 1.
            bool black = false;
            for (int32_t x = 0; x < width;) {
                const int32_t end = std::min(width, x + 1 + static_cast<int32_t>(rng() % 40));
                b.Fill(x, end, 0, black);
                black = !black;
                x = end;
            }
            for (int32_t y = 1; y < height; ++y) {
                std::memcpy(b.Row(y), b.Row(y - 1), b.RowBytes());
                // The edges are taken from the row above because row y is being altered in this
                // loop.
                for (int32_t c : RowChanges(b, y - 1)) {
                    if (rng() % 2) continue;
                    // Shifts go up to 4, one more than vertical mode can express, so both sides of
                    // that limit occur.
                    const int32_t k = 1 + static_cast<int32_t>(rng() % 4);
                    const bool newColour = b.Get(c, y - 1);
                    // Painting the new colour before c moves the edge left, painting the old one
                    // from c on moves it right. With black starting at 20 and k = 3 it then starts
                    // at 17 or at 23.
                    if (rng() % 2) b.Fill(std::max(0, c - k), c, y, newColour);
                    else b.Fill(c, std::min(width, c + k), y, !newColour);
                }
                // About every fourth row also has 1 to 8 neighbouring pixels inverted, which can
                // create changes with no counterpart above or remove some.
                if (rng() % 4 == 0) {
                    const int32_t x0 = static_cast<int32_t>(rng() % static_cast<uint32_t>(width));
                    const int32_t x1 = std::min(width, x0 + 1 + static_cast<int32_t>(rng() % 8));
                    for (int32_t x = x0; x < x1; ++x) b.Set(x, y, !b.Get(x, y));
                }
            }
            break;
        }
        case Pattern::TextLike: {
            // Low bitmaps get glyphs of 4 to 24 rows: height 12 gives 10. Below height 4 no text
            // line fits and only the page remains.
            const int32_t glyphH = height >= 400 ? 30 : std::max(4, std::min(24, height - 2));
            const int32_t pitch = glyphH + glyphH * 2 / 3;
            const int32_t margin = width >= 400 ? width / 12 : 1;
            for (int32_t y = std::min(height / 12, 200); y + glyphH <= height; y += pitch) {
                // The widest glyph is 21 pixels, but the optional gap of 12 is added after this
                // test, so a glyph can still reach beyond the bitmap and relies on the clipping in
                // DrawGlyph.
                for (int32_t x = margin; x + 22 < width - margin;) {
                    if (rng() % 6 == 0) x += 12;
                    const int32_t gw = 8 + static_cast<int32_t>(rng() % 14);
                    DrawGlyph(b, rng, x, y, gw, glyphH);
                    x += gw + 2 + static_cast<int32_t>(rng() % 3);
                }
            }
            // One speck per 5000 pixels, none in a smaller bitmap; the product is formed in 64
            // bits so that large sizes don't overflow.
            const int64_t specks = static_cast<int64_t>(width) * height / 5000;
            for (int64_t i = 0; i < specks; ++i)
                b.Set(static_cast<int32_t>(rng() % static_cast<uint32_t>(width)),
                      static_cast<int32_t>(rng() % static_cast<uint32_t>(height)), true);
            break;
        }
    }
    return b;
}

std::vector<int32_t> RowChanges(const Bitmap& b, int32_t y) {
    std::vector<int32_t> changes;
    // White before pixel 0 means that entries at even indices start black and those at odd indices
    // start white; 00111000 gives {2, 5}, an all-white row nothing.
    bool previous = false;
    for (int32_t x = 0; x < b.width; ++x) {
        const bool pixel = b.Get(x, y);
        if (pixel != previous) changes.push_back(x);
        previous = pixel;
    }
    return changes;
}

// ----- our encoder over a bitmap

BitmapCompressor::BitmapCompressor(const Bitmap& b, bool garbagePad, uint32_t seed)
    : bitmap_(b), garbagePad_(garbagePad), rng_(seed) {}

void BitmapCompressor::GetLine(int32_t row, uint8_t* buffer) {
    ++rowsFetched;
    // A row of 9 pixels uses 2 bytes of a 4-byte buffer; the other 2 are written as well, so no
    // old contents stay behind.
    const size_t rowBytes = ((static_cast<size_t>(bitmap_.width) + 31) / 32) * 4;
    const size_t used = bitmap_.RowBytes();
    std::memcpy(buffer, bitmap_.Row(row), used);
    std::memset(buffer + used, 0, rowBytes - used);
    if (!garbagePad_) return;
    // A linear congruential step with wrapping 32-bit arithmetic. The top byte is used because the
    // low bits of such a generator repeat after short periods. The state runs on from row to row,
    // so the garbage depends on the order of calls.
    auto next = [this] {
        rng_ = rng_ * 1664525u + 1013904223u;
        return static_cast<uint8_t>(rng_ >> 24);
    };
    const int tail = bitmap_.width & 7;
    // Only bits after the last pixel may change: width 9 leaves tail 1 and mask 0x7F. OR is enough
    // because the bitmap keeps these bits 0.
    if (tail) buffer[used - 1] |= static_cast<uint8_t>(next() & (0xFF >> tail));
    for (size_t i = used; i < rowBytes; ++i) buffer[i] = next();
}

int32_t BitmapCompressor::WriteData(const uint8_t* data, int32_t count) {
    const int32_t call = static_cast<int32_t>(pieces.size());
    // Recorded before the refusal below, so pieces also counts the call that fails, while its
    // bytes don't reach out.
    pieces.push_back(count);
    if (call == failAtCall) return -1;
    out.insert(out.end(), data, data + count);
    return 0;
}

std::vector<uint8_t> EncodeOurs(const Bitmap& b, int32_t capacity, bool garbagePad) {
    BitmapCompressor c(b, garbagePad);
    std::vector<uint8_t> work(static_cast<size_t>(capacity));
    // A failure throws, so a caller can't mistake a partial strip for a result.
    if (c.Compress(work.data(), capacity, b.width, b.height) != 0)
        throw std::runtime_error("Compress failed");
    return c.out;
}

// ----- our decoder over memory

MemoryDecoder::MemoryDecoder(std::vector<uint8_t> d, std::vector<int> c)
    : data(std::move(d)), chunks(std::move(c)) {}

int MemoryDecoder::ReadData(uint8_t* buffer, int capacity) {
    ++readCalls;
    // The end is final: once reported, later calls are only counted and get the same answer.
    if (ended) {
        ++callsAfterEnd;
        return endValue;
    }
    size_t n = std::min(static_cast<size_t>(capacity), data.size() - pos);
    if (!chunks.empty()) {
        // Chunks {1, 3} over 6 bytes deliver 1, 3, 1 and 1, then the end. A chunk size of 0 ends
        // the data early, even with bytes left.
        n = std::min(n, static_cast<size_t>(chunks[chunkIndex % chunks.size()]));
        ++chunkIndex;
    }
    if (n == 0) {
        ended = true;
        return endValue;
    }
    std::memcpy(buffer, data.data() + pos, n);
    pos += n;
    return static_cast<int>(n);
}

bool MemoryDecoder::PutLine(const uint8_t* line, int32_t width) {
    // lines counts deliveries of both kinds, kept or not, and the line that answers false is still
    // stored.
    const int32_t index = lines++;
    if (keepLines) {
        // The first line fixes the width; later rows are appended with that row size, so the width
        // must not change during a decode.
        if (painted.height == 0) painted = Bitmap(width, 0);
        painted.bits.insert(painted.bits.end(), line, line + painted.RowBytes());
        ++painted.height;
    }
    return index != stopAtLine;
}

bool MemoryDecoder::PutChanges(const int32_t* c, int32_t count) {
    const int32_t index = lines++;
    if (keepLines) changes.emplace_back(c, c + count);
    return index != stopAtLine;
}

Bitmap DecodeOursPainted(const std::vector<uint8_t>& strip, int32_t width, int32_t rows,
                         CCITTG4Dec::Status* status) {
    MemoryDecoder d(strip);
    d.Decode(width, rows, 0);
    if (status) *status = d.LastStatus();
    // If no line was delivered the result still has the requested width, with height 0.
    if (d.painted.height == 0) d.painted = Bitmap(width, 0);
    return d.painted;
}

// ----- the straightforward encoder

namespace {

// Collects the codes as text; the bytes are made from it once at the end.
class TextBitWriter {
public:
    void Put(const char* code) { bits_ += code; }
    // A terminating code closes every run, even for a remainder of 0. 5000 is written as 2560,
    // then 2440 as make-up index 37 (38 x 64 = 2432), then terminating 8.
    void PutRun(int32_t run, int colour) {
        while (run >= 2560) {
            Put("000000011111");
            run -= 2560;
        }
        if (run >= 64) Put(g4::MakeUpText(colour, run / 64 - 1));
        Put(colour ? g4::kBlackTerminating[run % 64] : g4::kWhiteTerminating[run % 64]);
    }
    std::vector<uint8_t> Bytes() const { return BytesFromBits(bits_); }

private:
    std::string bits_;
};

}  // namespace

std::vector<uint8_t> ReferenceEncode(const Bitmap& b, bool garbagePad, uint32_t seed) {
    // Change table: for byte v, the positions k at which pixel k differs from the one before
    // it, the pixel before the byte white.
    std::vector<std::vector<int>> table(256);
    for (int v = 0; v < 256; ++v) {
        int previous = 0;
        for (int k = 0; k < 8; ++k) {
            const int pixel = (v >> (7 - k)) & 1;
            if (pixel != previous) table[v].push_back(k);
            previous = pixel;
        }
    }
    static const char* kVertical[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};

    const int32_t width = b.width;
    BitmapCompressor rows(b, garbagePad, seed);  // only for its GetLine
    std::vector<uint8_t> row(((static_cast<size_t>(width) + 31) / 32) * 4);
    // An imaginary white row. Real changes start at index 1, so odd indices turn black and even
    // ones white. The -1 in front can be read when b1i steps back, and the repeated width stands
    // in for b1, b2 and a2 when changes run out.
    std::vector<int32_t> ref = {-1, width, width, width};
    TextBitWriter out;
    for (int32_t y = 0; y < b.height; ++y) {
        rows.GetLine(y, row.data());
        std::vector<int32_t> cur = {-1};
        uint8_t carry = 0;
        for (size_t j = 0; j < row.size(); ++j) {
            // The table assumes white before the byte; after a black pixel the byte is inverted
            // instead. 0xF0 after black becomes 0x0F, giving the one change at 4.
            for (int k : table[row[j] ^ carry]) {
                const int64_t position = static_cast<int64_t>(j) * 8 + k;
                // Drops changes that arise in the padding: with width 9, those at 9 to 31.
                if (position < width) cur.push_back(static_cast<int32_t>(position));
            }
            carry = (row[j] & 1) ? 0xFF : 0x00;
        }
        cur.insert(cur.end(), {width, width, width});

        int32_t a0 = -1;
        int colour = 0;
        size_t a1i = 1, b1i = 1;
        // b1i must point at the first reference change right of a0 that turns away from the
        // current colour. Pass and horizontal mode keep the colour and move it by 2; vertical mode
        // flips the colour, so its parity has to flip too. An all-white row below a white one is a
        // single "1", as a1 = b1 = width.
        while (a0 < width) {
            const int32_t a1 = cur.at(a1i), b1 = ref.at(b1i), b2 = ref.at(b1i + 1);
            if (b2 < a1) {
                out.Put("0001");
                a0 = b2;
                b1i += 2;
            } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
                const int32_t d = a1 - b1;
                out.Put(kVertical[d + 3]);
                a0 = a1;
                colour ^= 1;
                ++a1i;
                // The following change lies beyond b1, hence beyond a0, so one step is enough.
                if (d == 0 || d == -1) {
                    if (b1 != width) ++b1i;
                } else if (d == 1 || d == 2) {
                    ++b1i;
                    // a0 is up to 2 past b1, so the next change may already be behind it; one
                    // further pair is certain to be past a0.
                    if (ref.at(b1i) <= a0 && ref.at(b1i) != width) b1i += 2;
                } else if (d == -2 || d == -3) {
                    // a0 lies 2 or 3 before b1, so the change just before b1 can still be ahead of
                    // a0 and becomes the new b1.
                    if (ref.at(b1i - 1) > a0) --b1i;
                    else if (ref.at(b1i) != width) ++b1i;
                } else {
                    // At distance 3 more than one pair can fall behind: with b1 = 10, a0 = 13 and
                    // changes at 11 to 15, the index goes over 11 and 13 to 15.
                    ++b1i;
                    while (ref.at(b1i) <= a0 && ref.at(b1i) != width) b1i += 2;
                }
            } else {
                const int32_t a2 = cur.at(a1i + 1);
                out.Put("001");
                // The first run is counted from pixel 0, not from the imaginary pixel at -1. Black
                // at 10 to 14 under a white row gives white 10, black 5 and a0 = 15.
                out.PutRun(a0 < 0 ? a1 : a1 - a0, colour);
                out.PutRun(a2 - a1, colour ^ 1);
                a0 = a2;
                a1i += 2;
                while (ref.at(b1i) <= a0 && ref.at(b1i) < width) b1i += 2;
            }
        }
        // cur has the same layout with its sentinels, so it can serve as the next reference row
        // unchanged.
        ref = std::move(cur);
    }
    out.Put(g4::kEofb);
    return out.Bytes();
}

std::string BitText(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t byte : bytes)
        for (int k = 7; k >= 0; --k) s.push_back(((byte >> k) & 1) ? '1' : '0');
    return s;
}

std::vector<uint8_t> BytesFromBits(const std::string& text) {
    std::vector<uint8_t> bytes;
    int bit = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        // A byte is opened only when a bit arrives for it, so 8 bits give one byte and empty text
        // none. "101" gives 0xA0.
        if (bit == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> bit);
        bit = (bit + 1) & 7;
    }
    return bytes;
}

}  // namespace g4test
