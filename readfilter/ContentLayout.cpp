/*
 * Reads a page head in stream order, where each part starts where the last one ended, and cuts the
 * header's signature at its NUL.
 */
#include "readfilter/ContentLayout.h"

#include <string_view>

#include "foundation/common/TextUtil.h"

namespace qv {

std::string ContentHeader::Signature() const {
  // The view's fixed length keeps a signature without a NUL inside its field.
  const std::string_view field(reinterpret_cast<const char*>(bytes.data() + header::kSignature), kSignatureSize);
  return std::string(UpToNul(field));
}

namespace {
bool ReadExtents(StreamReader& in, std::array<double, 4>& out) {
  uint8_t b[kPageExtentsSize];
  if (!in.Read(b, sizeof b)) return false;
  for (size_t i = 0; i < 4; ++i) out[i] = LoadF64LE(b + 8 * i);
  return true;
}
}  // namespace

bool ReadPageHead(StreamReader& in, const ContentHeader& header, bool withExtents, PageHead& out) {
  out = PageHead{};
  if (!in.Read(out.header.data(), out.header.size())) return false;
  // Without an extension its bytes stay zero from the reset above, so PageFlags() gives 0 and no
  // extents are read.
  if (header.HasPageExtension() && !in.Read(out.extension.data(), out.extension.size())) return false;
  // Nothing keeps these bytes, but the name starts after them.
  if (header.DocType() == kDocTypeWithMediaZ && !in.Skip(kMediaExtentsSize)) return false;
  const int32_t nameLength = out.NameLength();
  if (nameLength < 0) return false;
  if (nameLength > 0 && !in.ReadText(static_cast<uint64_t>(nameLength), kReaderPageNameField - 1, out.name))
    return false;
  // StoredPageName needs only the name and seeks anew for each page, so the extents can stay
  // unread.
  if (!withExtents) return true;
  const uint32_t flags = out.PageFlags();
  if ((flags & CONTENT_PAGE_INITIAL_EXTENTS) && !ReadExtents(in, out.initial)) return false;
  if ((flags & CONTENT_PAGE_LIMIT_EXTENTS) && !ReadExtents(in, out.limit)) return false;
  return true;
}

}  // namespace qv
