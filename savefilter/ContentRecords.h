// Builders of the content stream's records from values already collected and cut to the
// format's limits: the document head (header, texts, sections), layout records, page heads,
// hyperlink records and the vector block head. They only lay bytes out; the structure and save
// objects gather the values from the host. Each appends to a byte vector (std::bad_alloc is
// the caller's E_OUTOFMEMORY).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "savefilter/ContentStreamFormat.h"

namespace qv {

struct ThumbnailSection {
  int32_t width = 0;
  int32_t height = 0;
  int32_t constant = 0;        // 1 when the DIB could be read, else 0
  std::vector<uint8_t> stored;  // the zlib stream; empty when it could not be compressed
  int32_t rawSize = 0;          // 0 together with an empty stored
};

struct EntityName {
  int32_t id = 0;
  std::string name;  // at most kMaxEntityNameBytes
};

struct DocumentHead {
  bool pageStream = false;
  uint32_t permissionFlags = 0;  // CONTENT_HEADER_NO_* bits
  int32_t docType = kDefaultDocType;
  int32_t fileSizeLow = 0;
  int32_t fileSizeHigh = 0;
  std::string format;      // at most kMaxFormatBytes
  std::string filterName;  // at most kMaxFilterNameBytes
  std::optional<ThumbnailSection> thumbnail;
  std::string fileName;    // empty: no section
  uint32_t passwordCrc = 0;  // 0: no section
  std::optional<std::vector<EntityName>> entities;
  int32_t layoutCount = 1;
};

uint32_t DocumentHeadFlags(const DocumentHead& head);
void BuildDocumentHead(const DocumentHead& head, std::vector<uint8_t>& out);

// name: at most kMaxLayoutNameBytes.
void BuildLayoutRecord(std::string_view name, int32_t pageCount, std::vector<uint8_t>& out);

struct LayerRecord {
  int32_t key = 0;
  int32_t visible = 1;
  int32_t value = 0;
  std::string name;  // at most kMaxLayerNameBytes; written with its NUL
};

struct PenRecord {
  int32_t key = 0;
  int32_t a = 0;
  double b = 0.0;
  int32_t c = 0;
};

using HyperlinkRecord = std::array<uint8_t, kContentHyperlinkRecordSize>;

// A kind-0 record: text cut to kMaxLinkTextBytes at a character boundary.
HyperlinkRecord BuildTextLinkRecord(std::string_view text, const int32_t values[4], int32_t page);
// A kind-1 record (host kinds 1 and 2).
HyperlinkRecord BuildExLinkRecord(int32_t exValue, const int32_t exValues[4], const int32_t values[4], int32_t page);

struct PageHead {
  int32_t cropMinX = 0, cropMinY = 0, cropMaxX = 0, cropMaxY = 0;  // already truncated (+1 for Max)
  int32_t mediaMinX = 0, mediaMinY = 0, mediaMaxX = 0, mediaMaxY = 0;
  int32_t lpiX = 0, lpiY = 0;
  double originalScaling = 0, originalTranslationX = 0, originalTranslationY = 0;
  int32_t directionY = 0;
  std::optional<std::string> name;  // at most kMaxPageNameBytes; nameLength = size + 1
  double initialRotation = 0;
  uint32_t bitmapFlags = 0;  // CONTENT_PAGE_USE/NEED_BITMAP_PRINTING
  // In file order: MinX, MinY, MinZ, MaxX, MaxY, MaxZ (DocType 4 only).
  std::array<double, 6> media{};
  bool initialSet = false;
  std::array<double, 4> initial{};  // MinX, MinY, MaxX, MaxY
  bool limitSet = false;
  std::array<double, 4> limit{};  // MinX, MinY, MaxX, MaxY
  std::vector<LayerRecord> layers;
  std::vector<PenRecord> pens;
  std::vector<const HyperlinkRecord*> links;
};

void BuildPageHead(const PageHead& page, int32_t docType, std::vector<uint8_t>& out);

struct VectorHead {
  int32_t startTag = BLOCK_TAG_VECTOR;
  std::string name = kDefaultBlockName;  // at most kMaxBlockTextBytes
  std::string source;                    // at most kMaxBlockTextBytes; empty: none
  std::string handle;                    // at most kMaxBlockTextBytes; empty: none
  int32_t cropMinX = 0, cropMinY = 0, cropMaxX = 0, cropMaxY = 0;
  double rotation = 0.0, scaleX = 1.0, scaleY = 1.0, scaleZ = 1.0, insertX = 0.0, insertY = 0.0, insertZ = 0.0;
  int32_t blockClipping = 1;
  bool hasAttributes = false;
  std::vector<std::pair<std::string, std::string>> pairs;  // only with hasAttributes
};

uint32_t VectorHeadFlags(const VectorHead& head);
// False when a text is too long for its 32-bit length field.
bool BuildVectorHead(const VectorHead& head, std::vector<uint8_t>& out);

}  // namespace qv
