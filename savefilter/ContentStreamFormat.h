// The content stream: every constant, size and field offset of the file form that the save filter
// writes and the read filter reads. All integers are little-endian and records are packed (some
// f64 fields lie at offsets that are not multiples of 8), so records are always written and read
// field by field at these offsets (foundation/common/LittleEndian.h), never as structs.
//
// Layout of a content stream:
//   ContentStreamHeader (48) | Format text | FilterName text
//   | sections whose flag is set, in the order 1, 2, 4, 8, 0x10
//   | layout directory: per layout a ContentLayoutRecord (136) and, in a content stream,
//     pageCount u32 absolute page offsets
//   | pages: ContentPageHeader (88), ContentPageExtension (24), optional parts, blocks, 514
//   | "EOS"
// The page stream has the page signature, layout records without offsets and the selected page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// ---- ContentStreamHeader ----------------------------------------------------------------------
inline constexpr size_t kSignatureSize = 16;
inline constexpr char kSignatureContentStream[] = "QVCONTENTSTREAM";  // then NUL bytes up to 16
inline constexpr char kSignaturePageStream[] = "QVCONTENTPAGE";
inline constexpr uint32_t kContentStreamVersion = 0x01000060u;
// A version (taken as signed) above this is followed by a ContentPageExtension on every page.
inline constexpr int32_t kVersionPageExtensionAbove = 0x100000f;
inline constexpr int32_t kDefaultDocType = 2;
inline constexpr int32_t kDocTypeWithMediaZ = 4;  // pages carry six f64 media extents

inline constexpr size_t kContentStreamHeaderSize = 48;
namespace header {
inline constexpr size_t kSignature = 0;          // char[16]
inline constexpr size_t kVersion = 16;           // u32
inline constexpr size_t kFlags = 20;             // u32 ContentHeaderFlag
inline constexpr size_t kDocType = 24;           // i32
inline constexpr size_t kFileSizeLow = 28;       // i32
inline constexpr size_t kFileSizeHigh = 32;      // i32
inline constexpr size_t kFormatLength = 36;      // u32
inline constexpr size_t kFilterNameLength = 40;  // u32
inline constexpr size_t kLayoutCount = 44;       // i32
}  // namespace header

enum ContentHeaderFlag : uint32_t {
  CONTENT_HEADER_THUMBNAIL = 0x1,     // ThumbnailHeader and the stored bytes
  CONTENT_HEADER_FILE_NAME = 0x2,     // i32 length, then the bytes
  CONTENT_HEADER_PASSWORD = 0x4,      // u32 checksum
  CONTENT_HEADER_OPTIONAL = 0x8,      // i32 length, then the bytes (never written; skipped)
  CONTENT_HEADER_ENTITY_NAMES = 0x10, // i32 count, then EntityNameRecords
  CONTENT_HEADER_NO_PRINT = 0x40,     // the permission wishes: no section, no reader acts on them
  CONTENT_HEADER_NO_MEASURE = 0x80,
  CONTENT_HEADER_NO_MARKUP = 0x100,
  CONTENT_HEADER_NO_CONVERT = 0x200,
};

// Text limits, in bytes without a NUL: what a writer stores and a reader's fields can hold.
inline constexpr size_t kMaxFormatBytes = 127;      // reader field 128
inline constexpr size_t kMaxFilterNameBytes = 127;  // reader field 128
inline constexpr size_t kMaxFileNameBytes = 259;    // reader field 260
inline constexpr size_t kMaxEntityNameBytes = 99;   // reader field 100
inline constexpr size_t kMaxLayoutNameBytes = 127;  // field 128 of the layout record
inline constexpr size_t kMaxPageNameBytes = 199;    // reader field 260
inline constexpr size_t kMaxLayerNameBytes = 255;   // reader field 256
inline constexpr size_t kMaxLinkTextBytes = 255;    // field 256 of the hyperlink record
inline constexpr size_t kMaxBlockTextBytes = 199;   // BlockName, BlockSource, BlockHandle

// ---- section 1: ThumbnailHeader, then storedSize bytes of one zlib stream -----------------------
inline constexpr size_t kThumbnailHeaderSize = 20;
namespace thumbnail {
inline constexpr size_t kWidth = 0;       // i32 biWidth
inline constexpr size_t kHeight = 4;      // i32 biHeight
inline constexpr size_t kConstant = 8;    // i32 1 (0 when nothing could be read)
inline constexpr size_t kStoredSize = 12; // i32
inline constexpr size_t kRawSize = 16;    // i32 size of the packed DIB
inline constexpr int32_t kConstantValue = 1;
inline constexpr int kCompressionLevel = 9;
}  // namespace thumbnail

// ---- section 0x10: EntityNameRecord -----------------------------------------------------------
inline constexpr size_t kEntityNameRecordHead = 8;  // i32 id, i32 name length, then the name (no NUL)

// ---- layout directory: ContentLayoutRecord ------------------------------------------------------
inline constexpr size_t kContentLayoutRecordSize = 136;
namespace layout {
inline constexpr size_t kConstant = 0;   // i32 1
inline constexpr size_t kName = 4;       // char[128], NUL-terminated, zero-filled
inline constexpr size_t kNameField = 128;
inline constexpr size_t kPageCount = 132;  // i32
inline constexpr int32_t kConstantValue = 1;
}  // namespace layout
inline constexpr char kDefaultLayoutName[] = "Default";
inline constexpr size_t kPageOffsetSize = 4;  // u32 absolute offset of a ContentPageHeader

// ---- pages --------------------------------------------------------------------------------------
inline constexpr size_t kContentPageHeaderSize = 88;
namespace page {
inline constexpr size_t kConstant = 0;  // i32 2
inline constexpr size_t kCropMinX = 4;
inline constexpr size_t kCropMinY = 8;
inline constexpr size_t kCropMaxX = 12;  // truncated, plus 1
inline constexpr size_t kCropMaxY = 16;  // truncated, plus 1
inline constexpr size_t kMediaMinX = 20;
inline constexpr size_t kMediaMinY = 24;
inline constexpr size_t kMediaMaxX = 28;
inline constexpr size_t kMediaMaxY = 32;
inline constexpr size_t kLpiX = 36;
inline constexpr size_t kLpiY = 40;
inline constexpr size_t kOriginalScaling = 44;       // f64
inline constexpr size_t kOriginalTranslationX = 52;  // f64
inline constexpr size_t kOriginalTranslationY = 60;  // f64
inline constexpr size_t kDirectionY = 68;            // i32 0 or 1
inline constexpr size_t kNameLength = 72;            // i32 bytes of the name with its NUL, 0 = none
inline constexpr size_t kLayerCount = 76;
inline constexpr size_t kPenCount = 80;
inline constexpr size_t kHyperlinkCount = 84;
inline constexpr int32_t kConstantValue = 2;
}  // namespace page

inline constexpr size_t kContentPageExtensionSize = 24;
namespace page_extension {
inline constexpr size_t kInitialRotation = 0;  // f64
inline constexpr size_t kPageFlags = 8;        // u32
// 12 zero bytes follow
}  // namespace page_extension

enum ContentPageFlag : uint32_t {
  CONTENT_PAGE_INITIAL_EXTENTS = 0x1,  // four f64 InitialMinX, InitialMinY, InitialMaxX, InitialMaxY
  CONTENT_PAGE_LIMIT_EXTENTS = 0x2,    // four f64 LimitMinX, LimitMinY, LimitMaxX, LimitMaxY
  CONTENT_PAGE_USE_BITMAP_PRINTING = 0x4,
  CONTENT_PAGE_NEED_BITMAP_PRINTING = 0x8,
};
// DocType 4: six f64 MediaMinX, MediaMinY, MediaMinZ, MediaMaxX, MediaMaxY, MediaMaxZ.
inline constexpr size_t kMediaExtentsSize = 48;
inline constexpr size_t kPageExtentsSize = 32;  // Initial or Limit extents

// Order of a page: header, extension, media extents (DocType 4), name, Initial extents,
// Limit extents, layers, pens, hyperlinks, blocks, BLOCK_TAG_PAGE_END.

inline constexpr size_t kContentLayerRecordSize = 16;  // then nameLength bytes (name and NUL)
namespace layer {
inline constexpr size_t kKey = 0;
inline constexpr size_t kVisible = 4;  // 1 or 0
inline constexpr size_t kValue = 8;
inline constexpr size_t kNameLength = 12;  // u32, 0 = no name bytes follow
}  // namespace layer

inline constexpr size_t kContentPenRecordSize = 20;
namespace pen {
inline constexpr size_t kKey = 0;
inline constexpr size_t kC = 4;   // i32 third value of GetPen
inline constexpr size_t kA = 8;   // i32 first value
inline constexpr size_t kB = 12;  // f64 second value
}  // namespace pen

inline constexpr size_t kContentHyperlinkRecordSize = 280;
namespace hyperlink {
inline constexpr size_t kKind = 0;        // i32 0 text link, 1 links of host kinds 1 and 2
inline constexpr size_t kText = 4;        // kind 0: char[256] NUL-terminated
inline constexpr size_t kTextField = 256;
inline constexpr size_t kExValue = 4;     // kind 1: i32 value of GetLinkEx
inline constexpr size_t kExE1 = 8;        // kind 1: four f64 of GetLinkEx truncated to i32
inline constexpr size_t kExE2 = 12;
inline constexpr size_t kExE3 = 16;
inline constexpr size_t kExE4 = 20;
inline constexpr size_t kV1 = 260;        // four f64 of GetLink truncated to i32
inline constexpr size_t kV2 = 264;
inline constexpr size_t kV3 = 268;
inline constexpr size_t kV4 = 272;
inline constexpr size_t kPage = 276;      // i32 page index within its layout
inline constexpr int32_t kKindText = 0;
inline constexpr int32_t kKindEx = 1;
}  // namespace hyperlink

inline constexpr char kTrailer[] = "EOS";  // three bytes, no NUL
inline constexpr size_t kTrailerSize = 3;

// ---- block framing ------------------------------------------------------------------------------
// A block is its start code (the first field of the kind's header), the rest of the header,
// chunks, and its end code = start code + 512. Code 20 is unused.
enum BlockTag : int32_t {
  CHUNK_TAG_VECTOR = 16,
  CHUNK_TAG_RASTER = 17,
  CHUNK_TAG_TEXT = 18,
  CHUNK_TAG_META = 19,
  CHUNK_TAG_TABLE = 21,
  CHUNK_TAG_VECTOR_3D = 22,
  CHUNK_TAG_VECTORD = 23,
  BLOCK_TAG_VECTOR = 257,
  BLOCK_TAG_RASTER = 258,
  BLOCK_TAG_TEXT = 259,
  BLOCK_TAG_META = 260,
  BLOCK_TAG_TABLE = 261,
  BLOCK_TAG_VECTOR_3D = 262,
  BLOCK_TAG_VECTORD = 263,
  BLOCK_TAG_PAGE_END = 514,
  END_TAG_VECTOR = 769,
  END_TAG_RASTER = 770,
  END_TAG_TEXT = 771,
  END_TAG_META = 772,
  END_TAG_TABLE = 773,
  END_TAG_VECTOR_3D = 774,
  END_TAG_VECTORD = 775,
};
inline constexpr int32_t kEndTagOffset = 512;
constexpr bool IsBlockStartTag(int32_t tag) { return tag >= BLOCK_TAG_VECTOR && tag <= BLOCK_TAG_VECTORD; }

// ChunkHeader: {i32 chunk tag, i32 stored size, i32 raw size}, then stored size bytes. Stored size
// equal to raw size means raw bytes; otherwise one zlib stream that inflates to raw size bytes. A
// writer compresses into half the raw size only, so a compressed chunk is never as long as raw.
inline constexpr size_t kChunkHeaderSize = 12;
namespace chunk {
inline constexpr size_t kTag = 0;
inline constexpr size_t kStoredSize = 4;
inline constexpr size_t kRawSize = 8;
}  // namespace chunk

// BlockRecord: {i32 code, i32 length of the whole record}, then the payload; lengths are
// multiples of 4 with zero pad bytes. StateRecord: {i32 code, i32 value}, no length field.
inline constexpr size_t kBlockRecordHeadSize = 8;
inline constexpr size_t kStateRecordSize = 8;

// Record buffering of each buffering kind: a record is flushed first when fill + L reaches the
// limit, and a record of length >= limit forms a chunk of its own.
struct BlockKindParams {
  int32_t startTag;
  int32_t chunkTag;
  int32_t endTag;
  uint32_t bufferSize;
  uint32_t limit;
};
inline constexpr BlockKindParams kVectorKind{BLOCK_TAG_VECTOR, CHUNK_TAG_VECTOR, END_TAG_VECTOR, 32768, 32767};
inline constexpr BlockKindParams kVectorDKind{BLOCK_TAG_VECTORD, CHUNK_TAG_VECTORD, END_TAG_VECTORD, 32768, 32767};
inline constexpr BlockKindParams kVector3DKind{BLOCK_TAG_VECTOR_3D, CHUNK_TAG_VECTOR_3D, END_TAG_VECTOR_3D, 65536,
                                               65534};
inline constexpr BlockKindParams kTextKind{BLOCK_TAG_TEXT, CHUNK_TAG_TEXT, END_TAG_TEXT, 16384, 16383};
inline constexpr BlockKindParams kTableKind{BLOCK_TAG_TABLE, CHUNK_TAG_TABLE, END_TAG_TABLE, 16384, 16383};

// ---- vector blocks (start 257; the double-precision kind 263 shares the head) ------------------
inline constexpr size_t kVectorBlockHeaderSize = 40;
namespace vector_header {
inline constexpr size_t kStartTag = 0;
inline constexpr size_t kNameLength = 4;  // bytes of BlockName, no NUL; the name follows the header
inline constexpr size_t kCropMinX = 8;
inline constexpr size_t kCropMinY = 12;
inline constexpr size_t kCropMaxX = 16;
inline constexpr size_t kCropMaxY = 20;
inline constexpr size_t kReserved = 24;  // three i32 0
inline constexpr size_t kFlags = 36;     // u32 VectorBlockFlag
}  // namespace vector_header

enum VectorBlockFlag : uint32_t {
  VECTOR_BLOCK_BASE = 0x01,         // always set
  VECTOR_BLOCK_ATTRIBUTES = 0x02,   // i32 count, then count pairs {scrambled name, scrambled value}
  VECTOR_BLOCK_SOURCE = 0x04,       // BlockSource as a scrambled string
  VECTOR_BLOCK_HANDLE = 0x08,       // BlockHandle as a scrambled string
  VECTOR_BLOCK_TRANSFORM = 0x10,    // BlockTransform, always written
};
inline constexpr char kDefaultBlockName[] = "Main";

// Order after the header: name, BlockTransform, BlockSource, BlockHandle, attribute pairs.
inline constexpr size_t kBlockTransformSize = 60;
namespace transform {
inline constexpr size_t kRotation = 0;  // f64
inline constexpr size_t kScaleX = 8;
inline constexpr size_t kScaleY = 16;
inline constexpr size_t kScaleZ = 24;
inline constexpr size_t kInsertX = 32;
inline constexpr size_t kInsertY = 40;
inline constexpr size_t kInsertZ = 48;
inline constexpr size_t kBlockClipping = 56;  // i32 1 or 0
}  // namespace transform

// Records of the vector kinds (BlockRecords unless marked state). Payload offsets are those of
// the 32-bit kind; the double-precision kind stores f64 coordinates in their place.
enum VectorRecordCode : int32_t {
  VECTOR_LINE = 1,                 // 24: X1, Y1, X2, Y2
  VECTOR_RECTANGLE = 2,            // 24: X1, Y1, X2, Y2
  VECTOR_ARC = 3,                  // 36: CenterX, CenterY, RadiusX, RadiusY, f32 Start, f32 Span, f32 Rotation
  VECTOR_POLYGON_FILLED = 4,       // 12 + 8n: n, n points
  VECTOR_POLYGON = 5,              // as 4
  VECTOR_POLYPOLYGON_FILLED = 6,   // 16 + 4P + 8T: T, P, P counts, T points
  VECTOR_POLYPOLYGON = 7,          // as 6
  VECTOR_ELLIPSE = 8,              // 28: CenterX, CenterY, RadiusX, RadiusY, f32 Rotation
  VECTOR_CIRCLE = 9,               // 20: CenterX, CenterY, Radius
  VECTOR_POINT = 10,               // 16: X, Y
  VECTOR_CLIP_START = 13,          // 12 + 8n: n, n points
  VECTOR_CLIP_PART = 14,           // as 13
  VECTOR_CLIP_END = 15,            // 8
  VECTOR_RECTANGLE_FILLED = 16,    // as 2
  VECTOR_ELLIPSE_FILLED = 17,      // as 8
  VECTOR_CIRCLE_FILLED = 18,       // as 9
  VECTOR_TEXT_ELEMENT = 19,        // 36 + t: X1, Y1, X2, Y2, f32 Rotation, height, alignment, text+NUL padded
  VECTOR_DIB = 20,                 // 32 + b: X1, Y1, X2, Y2, lRop, DIB bytes padded, 4 more pad bytes
  VECTOR_DIB_TRANSPARENT = 21,     // 36 + b: X1, Y1, X2, Y2, lRop, TransparentColor, DIB bytes, pad, 4 pad
  VECTOR_STATE_DRAW_COLOR = 64,    // state: packed colour
  VECTOR_STATE_FILL_COLOR = 65,    // state
  VECTOR_STATE_LINE_WIDTH = 66,    // state (the double-precision kind: a 16-byte record with an f64)
  VECTOR_STATE_LINE_STYLE = 67,    // state
  VECTOR_STATE_LAYER = 68,         // state
  VECTOR_STATE_PEN = 69,           // state
  VECTOR_STATE_DRAW_COLOR_BACK = 70,  // state, value 0
  VECTOR_STATE_FILL_COLOR_BACK = 71,  // state, value 0
  VECTOR_STATE_POLY_FILL_MODE = 72,   // state: QV_POLY_FILL_MODE
  VECTOR_STATE_DRAW_MODE = 74,        // state
  VECTOR_STATE_LINE_WEIGHT = 75,      // state
  VECTOR_STATE_LINE_ATTRIBUTES = 76,  // state
  VECTOR_LINE_DASH = 77,           // 12 + 4n: n, n dash values
  VECTOR_FILL_PATTERN = 78,        // 28 + b: Index, Width, height, BufferSize, pattern bytes padded, 4 pad
  VECTOR_FILL_STYLE = 79,          // 16: Type, Style
  VECTOR_ENTITY = 80,              // 16: Type, HandleLow
  VECTOR_ENTITY_HIGH = 81,         // 20: Type, HandleLow, HandleHigh
};
// Codes 11, 12 and 73 are never written (73 would be a 12-byte record).
constexpr bool IsVectorStateCode(int32_t code) {
  return (code >= VECTOR_STATE_DRAW_COLOR && code <= VECTOR_STATE_POLY_FILL_MODE) ||
         (code >= VECTOR_STATE_DRAW_MODE && code <= VECTOR_STATE_LINE_ATTRIBUTES);
}
inline constexpr int32_t kVectorInterfaceVersion = 188;

// A packed colour: red | green << 8 | blue << 16 from the low byte of each.
constexpr int32_t PackColor(int32_t red, int32_t green, int32_t blue) {
  return static_cast<int32_t>((static_cast<uint32_t>(red) & 0xFFu) | ((static_cast<uint32_t>(green) & 0xFFu) << 8) |
                              ((static_cast<uint32_t>(blue) & 0xFFu) << 16));
}

// ---- raster blocks (start 258) ------------------------------------------------------------------
inline constexpr size_t kRasterBlockHeaderSize = 84;
inline constexpr size_t kRasterStripHeaderSize = 20;
namespace raster_strip {
inline constexpr size_t kTag = 0;          // i32 CHUNK_TAG_RASTER
inline constexpr size_t kRows = 4;
inline constexpr size_t kCompression = 8;  // RasterStripCompression
inline constexpr size_t kStoredSize = 12;
inline constexpr size_t kRawSize = 16;
}  // namespace raster_strip
enum RasterStripCompression : int32_t {
  RASTER_STRIP_RAW = 0,
  RASTER_STRIP_ZLIB = 1,
  RASTER_STRIP_G4 = 2,
  RASTER_STRIP_JPEG = 4,
};

}  // namespace qv
