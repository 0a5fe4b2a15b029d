// What the read filter keeps of a content stream's head between page loads, and the page head it
// reads at a page's offset.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/atl.h"
#include "readfilter/StreamReader.h"
#include "savefilter/ContentStreamFormat.h"

namespace qv {

// The reader's fields for texts of the file, with their NUL: what it keeps of longer texts.
inline constexpr size_t kReaderFormatField = 128;
inline constexpr size_t kReaderFileNameField = 260;
inline constexpr size_t kReaderEntityNameField = 100;
inline constexpr size_t kReaderPageNameField = 260;
inline constexpr size_t kReaderLayerNameField = 256;

// The 48-byte ContentStreamHeader with its fields decoded.
struct ContentHeader {
  std::array<uint8_t, kContentStreamHeaderSize> bytes{};

  std::string Signature() const;  // the first 16 bytes as a C string
  int32_t Version() const { return LoadI32LE(bytes.data() + header::kVersion); }
  uint32_t Flags() const { return LoadU32LE(bytes.data() + header::kFlags); }
  int32_t DocType() const { return LoadI32LE(bytes.data() + header::kDocType); }
  uint32_t FormatLength() const { return LoadU32LE(bytes.data() + header::kFormatLength); }
  uint32_t FilterNameLength() const { return LoadU32LE(bytes.data() + header::kFilterNameLength); }
  int32_t LayoutCount() const { return LoadI32LE(bytes.data() + header::kLayoutCount); }
  // Every page header is followed by a ContentPageExtension.
  bool HasPageExtension() const { return Version() > kVersionPageExtensionAbove; }
};

// One layout of the directory (ContentLayoutEntry): its record as read, its page offsets (a
// content stream only) and what the filter learnt about it since.
struct ContentLayoutEntry {
  int32_t firstWord = 0;
  std::string name;  // up to the record's NUL, at most 127 bytes
  int32_t pageCount = 0;
  std::vector<uint32_t> offsets;
  // The names the page nodes of this layout carry ("Page %d" or the stored page name), read on
  // demand for the named form; pageNames[k] names page k + 1.
  bool pageNamesKnown = false;
  std::vector<std::string> pageNames;
  // The contents node made for the layout (its IUnknown identity), so that a page requested
  // through it is read from this layout even when two layouts share a name.
  CComPtr<IUnknown> contents;
};

// The head of one page as read at its offset: the 88-byte header, the extension (zero when the
// version has none), the name and, when page flags ask for them, the Initial and Limit extents.
struct PageHead {
  std::array<uint8_t, kContentPageHeaderSize> header{};
  std::array<uint8_t, kContentPageExtensionSize> extension{};
  std::string name;  // up to its NUL, at most 259 bytes
  std::array<double, 4> initial{};
  std::array<double, 4> limit{};

  int32_t I32(size_t at) const { return LoadI32LE(header.data() + at); }
  double F64(size_t at) const { return LoadF64LE(header.data() + at); }
  int32_t NameLength() const { return I32(page::kNameLength); }
  int32_t LayerCount() const { return I32(page::kLayerCount); }
  int32_t PenCount() const { return I32(page::kPenCount); }
  int32_t HyperlinkCount() const { return I32(page::kHyperlinkCount); }
  double Rotation() const { return LoadF64LE(extension.data() + page_extension::kInitialRotation); }
  uint32_t PageFlags() const { return LoadU32LE(extension.data() + page_extension::kPageFlags); }
};

// Reads a page head at the reader's position: header, extension, the media extents of DocType
// 4 (passed over) and the name; with withExtents also the Initial and Limit extents. False on a
// short read or a name length that is negative or beyond the bytes left.
bool ReadPageHead(StreamReader& in, const ContentHeader& header, bool withExtents, PageHead& out);

}  // namespace qv
