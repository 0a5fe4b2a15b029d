/*
 * Lays out the binary heads and fixed-size records of the content stream from structures that are
 * already filled. Most builders append little-endian fields to the caller's vector, and the
 * hyperlink builders return a fixed array that BuildPageHead later copies in. Optional parts are
 * announced by flag bits or counts written ahead of them, so the flag functions and the builders
 * have to agree on the same conditions and order.
 */
#include "savefilter/ContentRecords.h"

#include <cstring>

#include "foundation/common/LittleEndian.h"
#include "foundation/common/Scramble.h"
#include "foundation/common/TextUtil.h"

namespace qv {

// Each test here must match the one that writes the section in BuildDocumentHead, or a reader
// would look for a section that is not there. An entity list that is present but empty still sets
// its bit and is written as a count of 0.
uint32_t DocumentHeadFlags(const DocumentHead& head) {
  uint32_t flags = head.permissionFlags;
  if (head.thumbnail) flags |= CONTENT_HEADER_THUMBNAIL;
  if (!head.fileName.empty()) flags |= CONTENT_HEADER_FILE_NAME;
  if (head.passwordCrc != 0) flags |= CONTENT_HEADER_PASSWORD;
  if (head.entities) flags |= CONTENT_HEADER_ENTITY_NAMES;
  return flags;
}

void BuildDocumentHead(const DocumentHead& head, std::vector<uint8_t>& out) {
  LeWriter w(out);
  w.FixedText(head.pageStream ? kSignaturePageStream : kSignatureContentStream, kSignatureSize);
  w.U32(kContentStreamVersion);
  w.U32(DocumentHeadFlags(head));
  w.I32(head.docType);
  w.I32(head.fileSizeLow);
  w.I32(head.fileSizeHigh);
  // Both text lengths come before the layout count, and the texts follow it without a NUL, so
  // these lengths are what separates them.
  w.U32(static_cast<uint32_t>(head.format.size()));
  w.U32(static_cast<uint32_t>(head.filterName.size()));
  w.I32(head.layoutCount);
  w.Text(head.format);
  w.Text(head.filterName);
  if (head.thumbnail) {
    const ThumbnailSection& t = *head.thumbnail;
    w.I32(t.width);
    w.I32(t.height);
    w.I32(t.constant);
    w.I32(static_cast<int32_t>(t.stored.size()));
    // The raw size is forced to 0 when there is no compressed data, so a reader is not promised
    // pixels that do not follow.
    w.I32(t.stored.empty() ? 0 : t.rawSize);
    w.Bytes(t.stored.data(), t.stored.size());
  }
  if (!head.fileName.empty()) {
    w.I32(static_cast<int32_t>(head.fileName.size()));
    w.Text(head.fileName);
  }
  if (head.passwordCrc != 0) w.U32(head.passwordCrc);
  if (head.entities) {
    w.I32(static_cast<int32_t>(head.entities->size()));
    for (const EntityName& e : *head.entities) {
      w.I32(e.id);
      w.I32(static_cast<int32_t>(e.name.size()));
      w.Text(e.name);
    }
  }
}

void BuildLayoutRecord(std::string_view name, int32_t pageCount, std::vector<uint8_t>& out) {
  LeWriter w(out);
  w.I32(layout::kConstantValue);
  // The name fills a field of fixed width, which gives layout records the same size whatever the
  // name.
  w.FixedText(name, layout::kNameField);
  w.I32(pageCount);
}

namespace {
// The link's four values and its page, which both kinds of hyperlink record hold.
void StoreTarget(HyperlinkRecord& r, const int32_t values[4], int32_t page) {
  StoreI32LE(r.data() + hyperlink::kV1, values[0]);
  StoreI32LE(r.data() + hyperlink::kV2, values[1]);
  StoreI32LE(r.data() + hyperlink::kV3, values[2]);
  StoreI32LE(r.data() + hyperlink::kV4, values[3]);
  StoreI32LE(r.data() + hyperlink::kPage, page);
}
}  // namespace

HyperlinkRecord BuildTextLinkRecord(std::string_view text, const int32_t values[4], int32_t page) {
  HyperlinkRecord r{};
  StoreI32LE(r.data() + hyperlink::kKind, hyperlink::kKindText);
  text = UpToNul(text);
  // The limit is in bytes, so a multi-byte character that would cross it is dropped whole instead
  // of being split. The rest of the field stays 0 from the initialisation of r.
  const size_t n = CharBoundaryLength(text, kMaxLinkTextBytes);
  std::memcpy(r.data() + hyperlink::kText, text.data(), n);
  StoreTarget(r, values, page);
  return r;
}

HyperlinkRecord BuildExLinkRecord(int32_t exValue, const int32_t exValues[4], const int32_t values[4], int32_t page) {
  HyperlinkRecord r{};
  StoreI32LE(r.data() + hyperlink::kKind, hyperlink::kKindEx);
  StoreI32LE(r.data() + hyperlink::kExValue, exValue);
  StoreI32LE(r.data() + hyperlink::kExE1, exValues[0]);
  StoreI32LE(r.data() + hyperlink::kExE2, exValues[1]);
  StoreI32LE(r.data() + hyperlink::kExE3, exValues[2]);
  StoreI32LE(r.data() + hyperlink::kExE4, exValues[3]);
  // The target goes to the same offsets as in a text link, so a reader can find the page without
  // looking at the kind.
  StoreTarget(r, values, page);
  return r;
}

void BuildPageHead(const PageHead& p, int32_t docType, std::vector<uint8_t>& out) {
  LeWriter w(out);
  w.I32(page::kConstantValue);
  w.I32(p.cropMinX);
  w.I32(p.cropMinY);
  w.I32(p.cropMaxX);
  w.I32(p.cropMaxY);
  w.I32(p.mediaMinX);
  w.I32(p.mediaMinY);
  w.I32(p.mediaMaxX);
  w.I32(p.mediaMaxY);
  w.I32(p.lpiX);
  w.I32(p.lpiY);
  w.F64(p.originalScaling);
  w.F64(p.originalTranslationX);
  w.F64(p.originalTranslationY);
  w.I32(p.directionY);
  // Tells a missing name from an empty one: none gives 0, an empty name gives 1 for its NUL, and a
  // name of two bytes gives 3.
  w.I32(p.name ? static_cast<int32_t>(p.name->size() + 1) : 0);
  w.I32(static_cast<int32_t>(p.layers.size()));
  w.I32(static_cast<int32_t>(p.pens.size()));
  w.I32(static_cast<int32_t>(p.links.size()));
  // ContentPageExtension
  uint32_t flags = p.bitmapFlags & (CONTENT_PAGE_USE_BITMAP_PRINTING | CONTENT_PAGE_NEED_BITMAP_PRINTING);
  // The extents are announced here and written further down, initial before limit; the conditions
  // in both places must stay the same.
  if (p.initialSet) flags |= CONTENT_PAGE_INITIAL_EXTENTS;
  if (p.limitSet) flags |= CONTENT_PAGE_LIMIT_EXTENTS;
  w.F64(p.initialRotation);
  w.U32(flags);
  w.Zeros(12);
  // No flag marks these six doubles. A reader has to know the document type from the document head
  // to expect them.
  if (docType == kDocTypeWithMediaZ)
    for (double v : p.media) w.F64(v);
  if (p.name) {
    w.Text(*p.name);
    w.U8(0);
  }
  if (p.initialSet)
    for (double v : p.initial) w.F64(v);
  if (p.limitSet)
    for (double v : p.limit) w.F64(v);
  for (const LayerRecord& l : p.layers) {
    w.I32(l.key);
    w.I32(l.visible);
    w.I32(l.value);
    // The length includes the NUL written after the name, so it is never 0.
    w.U32(static_cast<uint32_t>(l.name.size() + 1));
    w.Text(l.name);
    w.U8(0);
  }
  for (const PenRecord& pen : p.pens) {
    w.I32(pen.key);
    // The file order is key, c, a, b, which differs from the order of the members in PenRecord.
    w.I32(pen.c);
    w.I32(pen.a);
    w.F64(pen.b);
  }
  // The page holds only pointers, so the link records must stay alive until this copy. They have a
  // fixed size and need no length.
  for (const HyperlinkRecord* link : p.links) w.Bytes(link->data(), link->size());
}

uint32_t VectorHeadFlags(const VectorHead& head) {
  uint32_t flags = VECTOR_BLOCK_BASE | VECTOR_BLOCK_TRANSFORM;
  if (head.hasAttributes) flags |= VECTOR_BLOCK_ATTRIBUTES;
  if (!head.source.empty()) flags |= VECTOR_BLOCK_SOURCE;
  if (!head.handle.empty()) flags |= VECTOR_BLOCK_HANDLE;
  return flags;
}

bool BuildVectorHead(const VectorHead& head, std::vector<uint8_t>& out) {
  LeWriter w(out);
  w.I32(head.startTag);
  // The length leaves out a NUL, and none is written after the name, unlike in the page head.
  w.I32(static_cast<int32_t>(head.name.size()));
  w.I32(head.cropMinX);
  w.I32(head.cropMinY);
  w.I32(head.cropMaxX);
  w.I32(head.cropMaxY);
  w.Zeros(12);
  w.U32(VectorHeadFlags(head));
  w.Text(head.name);
  w.F64(head.rotation);
  w.F64(head.scaleX);
  w.F64(head.scaleY);
  w.F64(head.scaleZ);
  w.F64(head.insertX);
  w.F64(head.insertY);
  w.F64(head.insertZ);
  w.I32(head.blockClipping);
  bool ok = true;
  // The scrambled strings go straight into the vector that w appends to, so the order of the calls
  // is the order of the bytes. After a first failure ok stays false and the remaining strings are
  // skipped, which leaves an incomplete head in out.
  if (!head.source.empty()) ok = ok && WriteScrambledString(out, head.source);
  if (!head.handle.empty()) ok = ok && WriteScrambledString(out, head.handle);
  if (head.hasAttributes) {
    w.I32(static_cast<int32_t>(head.pairs.size()));
    for (const auto& [name, value] : head.pairs)
      ok = ok && WriteScrambledString(out, name) && WriteScrambledString(out, value);
  }
  return ok;
}

}  // namespace qv
