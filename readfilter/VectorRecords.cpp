/*
 * Turns the records of an inflated chunk into calls on the host's IQvVectorBlock.
 * ReplayVectorChunk reads two 32-bit words at each step: for a state code the second is the value
 * and the record is 8 bytes long, while for other codes, apart from one of fixed size, it is the
 * length of the whole record. ReplayState and ReplayRecord make the calls, with offsets counted
 * from the record's start, so a record's own fields begin at 8. What the host returns is ignored,
 * so a refused element does not stop the walk.
 */
#include "readfilter/VectorRecords.h"

#include <bit>
#include <string_view>

#include "foundation/common/LittleEndian.h"
#include "foundation/common/TextUtil.h"
#include "readfilter/ReadText.h"

namespace qv {
namespace {

// A 12-byte record that no writer produces; passed over.
constexpr int32_t kVectorSkip12 = 73;

static_assert(std::endian::native == std::endian::little,
              "point, count and byte arrays are handed to the host in place, in the file's byte order");

// Arrays handed to the host point into the chunk: the chunk buffer is allocated with at least
// 4-byte alignment and every record length is a multiple of 4.
inline LONG* Longs(const uint8_t* p) { return reinterpret_cast<LONG*>(const_cast<uint8_t*>(p)); }
inline BYTE* Bytes(const uint8_t* p) { return const_cast<BYTE*>(p); }
inline LONG I(const uint8_t* r, size_t at) { return LoadI32LE(r + at); }
inline FLOAT F(const uint8_t* r, size_t at) { return LoadF32LE(r + at); }
inline VARIANT_BOOL Filled(bool filled) { return filled ? VARIANT_TRUE : VARIANT_FALSE; }

// n points of 8 bytes from offset at fit a record of len bytes.
inline bool PointsFit(int64_t n, int64_t at, int64_t len) { return n >= 0 && at + 8 * n <= len; }

// Colours are packed one component to a byte, lowest first: 0x00332211 is passed on as 0x11, 0x22,
// 0x33. The two BACK codes take no value, and v is ignored for them.
void ReplayState(int32_t code, LONG v, IQvVectorBlock* b) {
  switch (code) {
    case VECTOR_STATE_DRAW_COLOR:
      b->AppendDrawColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
      break;
    case VECTOR_STATE_FILL_COLOR:
      b->AppendFillColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
      break;
    case VECTOR_STATE_LINE_WIDTH:
      b->AppendLineWidth(v);
      break;
    case VECTOR_STATE_LINE_STYLE:
      b->AppendLineStyle(v);
      break;
    case VECTOR_STATE_LAYER:
      b->AppendLayer(v);
      break;
    case VECTOR_STATE_PEN:
      b->AppendPen(v);
      break;
    case VECTOR_STATE_DRAW_COLOR_BACK:
      b->AppendDrawColorBack();
      break;
    case VECTOR_STATE_FILL_COLOR_BACK:
      b->AppendFillColorBack();
      break;
    case VECTOR_STATE_POLY_FILL_MODE:
      b->AppendPolyFillMode(static_cast<QV_POLY_FILL_MODE>(v));
      break;
    case VECTOR_STATE_DRAW_MODE:
      b->AppendDrawMode(v);
      break;
    case VECTOR_STATE_LINE_WEIGHT:
      b->AppendLineWeight(v);
      break;
    case VECTOR_STATE_LINE_ATTRIBUTES:
      b->AppendLineAttributes(v);
      break;
    default:
      break;
  }
}

// Returns true when the record was a text element that reached the host.
bool ReplayRecord(int32_t code, const uint8_t* r, int64_t len, IQvVectorBlock* b) {
  switch (code) {
    case VECTOR_LINE:
      // The guard is the end of the last field read: the LONG at 20 ends at 24. The arc, ellipse
      // and circle guards follow the same rule, so a new field means a larger guard.
      if (len >= 24) b->AppendLine(I(r, 8), I(r, 12), I(r, 16), I(r, 20));
      break;
    case VECTOR_RECTANGLE:
    case VECTOR_RECTANGLE_FILLED:
      if (len >= 24) b->AppendRectangle(I(r, 8), I(r, 12), I(r, 16), I(r, 20), Filled(code == VECTOR_RECTANGLE_FILLED));
      break;
    case VECTOR_ARC:
      if (len >= 36) b->AppendArc(I(r, 8), I(r, 12), I(r, 16), I(r, 20), F(r, 24), F(r, 28), F(r, 32));
      break;
    case VECTOR_POLYGON_FILLED:
    case VECTOR_POLYGON:
      // The length test must come first, since the count itself sits at 8. Three points then need
      // 12 + 24 = 36 bytes.
      if (len >= 12 && PointsFit(I(r, 8), 12, len))
        b->AppendPolygon(I(r, 8), Longs(r + 12), Filled(code == VECTOR_POLYGON_FILLED));
      break;
    case VECTOR_POLYPOLYGON_FILLED:
    case VECTOR_POLYPOLYGON: {
      if (len < 16) break;
      // Held in 64 bits so that the products below cannot overflow. Two polygons of 3 and 4 points
      // have total 7: the counts lie at 16, the points start at 24 and the record needs 80 bytes.
      const int64_t total = I(r, 8), polygons = I(r, 12);
      if (polygons < 0 || total < 0 || 16 + 4 * polygons + 8 * total > len) break;
      // Each polygon's count must be usable on its own: the host walks the points by them.
      int64_t sum = 0;
      bool countsFit = true;
      for (int64_t i = 0; i < polygons && countsFit; ++i) {
        const int64_t c = I(r, static_cast<size_t>(16 + 4 * i));
        sum += c;
        // Checked at every step: with total 7, counts 3 and 5 fail at the second, where sum is 8,
        // and the whole record is dropped. A sum below total is accepted.
        countsFit = c >= 0 && sum <= total;
      }
      if (!countsFit) break;
      b->AppendPolyPolygon(static_cast<LONG>(polygons), Longs(r + 16), static_cast<LONG>(total),
                           Longs(r + 16 + 4 * polygons), Filled(code == VECTOR_POLYPOLYGON_FILLED));
      break;
    }
    case VECTOR_ELLIPSE:
    case VECTOR_ELLIPSE_FILLED:
      if (len >= 28)
        b->AppendEllipse(I(r, 8), I(r, 12), I(r, 16), I(r, 20), F(r, 24), Filled(code == VECTOR_ELLIPSE_FILLED));
      break;
    case VECTOR_CIRCLE:
    case VECTOR_CIRCLE_FILLED:
      if (len >= 20) b->AppendCircle(I(r, 8), I(r, 12), I(r, 16), Filled(code == VECTOR_CIRCLE_FILLED));
      break;
    case VECTOR_CLIP_START:
    case VECTOR_CLIP_PART:
      if (len >= 12 && PointsFit(I(r, 8), 12, len)) {
        if (code == VECTOR_CLIP_START)
          b->StartClipRegion(I(r, 8), Longs(r + 12));
        else
          b->AppendClipRegion(I(r, 8), Longs(r + 12));
      }
      break;
    case VECTOR_CLIP_END:
      b->EndClipRegion();
      break;
    case VECTOR_TEXT_ELEMENT: {
      // The fixed fields take 36 bytes, so 37 asks for at least one byte of text.
      if (len < 37) break;
      // The text ends at its NUL, or at the record's end when it has none.
      const std::string_view field(reinterpret_cast<const char*>(r + 36), static_cast<size_t>(len - 36));
      BSTR s = AnsiToBstr(UpToNul(field));
      b->AppendTextElement(I(r, 8), I(r, 12), I(r, 16), I(r, 20), static_cast<double>(F(r, 24)), I(r, 28),
                           I(r, 32), s);
      // Under COM rules an input BSTR stays the caller's, so it is freed here once the call is
      // over.
      SysFreeString(s);
      return true;
    }
    case VECTOR_DIB:
      if (len >= 32)
        b->AppendDib(I(r, 8), I(r, 12), I(r, 16), I(r, 20), static_cast<LONG>(len - 32), Bytes(r + 28), I(r, 24));
      break;
    case VECTOR_DIB_TRANSPARENT:
      // The transparent colour at 28 has no place in the host's call.
      if (len >= 36)
        b->AppendDib(I(r, 8), I(r, 12), I(r, 16), I(r, 20), static_cast<LONG>(len - 36), Bytes(r + 32), I(r, 24));
      break;
    case VECTOR_LINE_DASH: {
      if (len < 12) break;
      const int64_t n = I(r, 8);
      if (n >= 0 && 12 + 4 * n <= len) b->AppendLineDash(static_cast<LONG>(n), Longs(r + 12));
      break;
    }
    case VECTOR_FILL_PATTERN: {
      if (len < 24) break;
      const int64_t size = I(r, 20);
      // Here the count is in bytes, and the record may be longer than it needs, as its length is a
      // multiple of 4: 5 bytes end at 29 and fit a 32-byte record.
      if (size >= 0 && 24 + size <= len) b->DefineFillPattern(I(r, 8), I(r, 12), I(r, 16), I(r, 20), Bytes(r + 24));
      break;
    }
    case VECTOR_FILL_STYLE:
      if (len >= 16) b->AppendFillStyle(I(r, 8), I(r, 12));
      break;
    case VECTOR_ENTITY:
      // The short form has no third value and passes 0 where VECTOR_ENTITY_HIGH passes its field
      // at 16.
      if (len >= 16) b->AppendEntity(I(r, 8), I(r, 12), 0);
      break;
    case VECTOR_ENTITY_HIGH:
      if (len >= 20) b->AppendEntity(I(r, 8), I(r, 12), I(r, 16));
      break;
    default:
      // Points (10) have no host method; unknown codes are passed over by their length.
      break;
  }
  return false;
}

}  // namespace

bool ReplayVectorChunk(const uint8_t* data, size_t size, IQvVectorBlock* block) {
  bool sawText = false;
  const uint8_t* p = data;
  size_t left = size;
  while (left > 0) {
    if (left < 8) break;
    const int32_t code = LoadI32LE(p);
    const int32_t second = LoadI32LE(p + 4);
    size_t step;
    // State codes are tested before any length check because their second word is data: a line
    // width of 3 read as a length would end the walk.
    if (IsVectorStateCode(code)) {
      ReplayState(code, second, block);
      step = 8;
    } else if (code == kVectorSkip12) {
      if (left < 12) break;
      step = 12;
    } else {
      // The test against 8 comes first, so the cast never sees a negative value and a zero length
      // cannot loop forever. With 40 bytes left, 24 passes, while 26 and 44 stop the walk.
      // Multiples of 4 also keep p aligned for the arrays handed out by Longs.
      if (second < 8 || static_cast<size_t>(second) > left || second % 4 != 0) break;
      step = static_cast<size_t>(second);
      if (ReplayRecord(code, p, second, block)) sawText = true;
    }
    p += step;
    // Each branch has made sure that step is at most left, so this unsigned subtraction cannot
    // wrap.
    left -= step;
  }
  return sawText;
}

}  // namespace qv
