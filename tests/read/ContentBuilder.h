// A hand-written byte builder for the tests of the read filter: content streams and page streams
// with every part under the test's control, so that hostile counts, lengths and framings can be
// expressed. It shares no code with the save filter; its numbers are written out here. Fields are
// stored by the module's common little-endian writer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/common/LittleEndian.h"

namespace readtest {

using Bytes = std::vector<uint8_t>;

// Appends little-endian fields; the calls chain.
class Writer {
 public:
  Bytes bytes;
  Writer& I32(int32_t v) {
    Put().I32(v);
    return *this;
  }
  Writer& U32(uint32_t v) {
    Put().U32(v);
    return *this;
  }
  Writer& F32(float v) {
    Put().F32(v);
    return *this;
  }
  Writer& F64(double v) {
    Put().F64(v);
    return *this;
  }
  Writer& Raw(const Bytes& b) {
    Put().Bytes(b.data(), b.size());
    return *this;
  }
  Writer& Text(const std::string& s, bool nul = false) {
    Put().Text(s);
    if (nul) Put().U8(0);
    return *this;
  }
  Writer& Zeros(size_t n) {
    Put().Zeros(n);
    return *this;
  }
  Writer& Pad4() {
    Put().PadTo4();
    return *this;
  }
  size_t Size() const { return bytes.size(); }

 private:
  qv::LeWriter Put() { return qv::LeWriter(bytes); }
};
// The i32 at a position of the bytes, overwritten or read; std::out_of_range when the bytes do
// not hold it.
inline void PatchI32(Bytes& b, size_t at, int32_t v) {
  (void)b.at(at + 3);
  qv::StoreI32LE(b.data() + at, v);
}
inline int32_t ReadI32(const Bytes& b, size_t at) {
  (void)b.at(at + 3);
  return qv::LoadI32LE(b.data() + at);
}

// ---- vector records ------------------------------------------------------------------------------
// A BlockRecord {code, length, words...}; length counts the 8 head bytes.
Bytes Rec(int32_t code, const std::vector<int32_t>& words);
// A BlockRecord with a given payload (padded to 4) and an optional length override.
Bytes RecBytes(int32_t code, const Bytes& payload, std::optional<int32_t> length = std::nullopt);
// An 8-byte state record.
Bytes State(int32_t code, int32_t value);
// Record 19: text element with f32 rotation; the text with its NUL, padded.
Bytes TextElement(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float rotation, int32_t height, int32_t align,
                  const std::string& text, bool nul = true);
Bytes Arc(int32_t cx, int32_t cy, int32_t rx, int32_t ry, float start, float span, float rotation);
Bytes Ellipse(int32_t code, int32_t cx, int32_t cy, int32_t rx, int32_t ry, float rotation);
Bytes Concat(const std::vector<Bytes>& parts);

// One chunk {16, stored, raw, data}: raw bytes as they are, or compressed with zlib; the sizes
// and the stored bytes can be overridden.
struct Chunk {
  Bytes raw;
  bool compress = false;
  std::optional<int32_t> stored, rawSize;
  std::optional<Bytes> data;
  int32_t tag = 16;
};
Chunk MakeChunk(Bytes raw, bool compress = false);
Bytes EncodeChunk(const Chunk& c);

// A vector block: start code 257, the 40-byte head, name, transform, scrambled strings, pairs,
// then body (chunks, stray words), then 769 unless end is false.
struct VectorBlock {
  std::string name = "Main";
  std::optional<int32_t> nameLength;
  uint32_t flags = 0x11;
  std::array<double, 7> transform{0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0};
  int32_t clipping = 1;
  std::array<int32_t, 4> crop{};
  std::string source, handle;
  std::optional<int32_t> sourceLength, handleLength;  // overrides of the scrambled length fields
  std::vector<std::pair<std::string, std::string>> pairs;
  std::optional<int32_t> pairCount;
  Bytes body;
  bool end = true;
};
Bytes EncodeVectorBlock(const VectorBlock& b);
// A block of the given records in one raw chunk.
Bytes SimpleVectorBlock(const Bytes& records, bool compress = false);

// The scrambled string {L, bytes ^ key} with its NUL.
Bytes Scrambled(const std::string& text, std::optional<int32_t> length = std::nullopt);

// ---- pages -----------------------------------------------------------------------------------------
struct Layer {
  int32_t key = 1, visible = 1, value = 0;
  std::string name;
  std::optional<uint32_t> nameLength;  // default: name + NUL, or 0 for an empty name
};
struct Pen {
  int32_t key = 1, c = 0, a = 0;
  double b = 0.0;
};
// A 280-byte hyperlink record of kind 0 (text) or of an Ex kind.
Bytes LinkText(const std::string& text, int32_t page, std::array<int32_t, 4> v, bool nul = true);
Bytes LinkEx(int32_t kind, int32_t value, std::array<int32_t, 4> e, int32_t page, std::array<int32_t, 4> v);

struct Page {
  std::array<int32_t, 4> crop{};
  std::array<int32_t, 4> media{0, 0, 210, 297};  // MinX, MinY, MaxX, MaxY
  int32_t lpiX = 0, lpiY = 0;
  double scaling = 1.0, translationX = 0.0, translationY = 0.0;
  int32_t directionY = 0;
  std::optional<std::string> name;  // stored with its NUL
  std::optional<int32_t> nameLength;
  double rotation = 0.0;
  uint32_t pageFlags = 0;
  std::array<double, 4> initial{}, limit{};
  std::array<double, 6> media3d{};
  std::vector<Layer> layers;
  std::vector<Pen> pens;
  std::vector<Bytes> links;
  std::optional<int32_t> layerCount, penCount, linkCount;
  Bytes body;  // the blocks
  bool end = true;  // 514
};

// A layout: its name and its pages as indexes into Doc::pages (-1: the page region start, as
// a writer gives a declared page that was never created).
struct Layout {
  std::string name = "Model";
  std::vector<int> pages;
  std::optional<int32_t> pageCount;
  std::optional<Bytes> rawName;  // the 128-byte field as it stands
};

Layout MakeLayout(std::string name, std::vector<int> pages, std::optional<int32_t> pageCount = std::nullopt);

struct Doc {
  std::string signature = "QVCONTENTSTREAM";
  uint32_t version = 0x01000060;
  int32_t docType = 2;
  std::string format = "Qovandel Content Format";
  std::string filterName = "Builder";
  std::optional<uint32_t> formatLength, filterNameLength;
  std::optional<std::pair<Bytes, int32_t>> thumbnail;  // stored bytes, raw size
  std::optional<std::string> fileName;
  std::optional<int32_t> fileNameLength;
  std::optional<uint32_t> password;  // the checksum
  std::optional<Bytes> optionalSection;
  std::optional<int32_t> optionalLength;
  std::optional<std::vector<std::pair<int32_t, std::string>>> entities;
  std::optional<int32_t> entityCount;
  uint32_t extraFlags = 0;
  std::optional<uint32_t> flags;  // replaces the flags made from the sections
  std::optional<int32_t> layoutCount;
  std::vector<Layout> layouts{Layout{}};
  std::vector<Page> pages;
  bool pageStream = false;  // records without offsets; the pages follow the directory
  bool trailer = true;
};

struct Built {
  Bytes bytes;
  size_t directoryStart = 0;
  size_t pageRegionStart = 0;
  std::vector<size_t> pageStarts;  // of Doc::pages
};
Built Build(const Doc& doc);
// A document of n numbered pages in one layout, each page with the given body.
Doc SimpleDoc(int pages = 1, const Bytes& body = {});

// The CRC-32 of the password check (polynomial 0x04C11DB7, not reflected, initial 0).
uint32_t PasswordChecksum(const std::string& text);

}  // namespace readtest
