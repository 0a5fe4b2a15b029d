/*
 * Builds binary documents in memory from plain descriptions, for tests that read them. Small
 * encoders return byte strings for records, chunks, vector blocks and links, which the caller
 * nests as the body or links of a page. Build then writes the header, the optional sections, the
 * layout directory and the pages, and goes back to fill in the page offsets. Many lengths and
 * counts have an optional override that replaces the computed number without changing the data
 * that follows, so a document can contradict itself on purpose.
 */
#include "tests/read/ContentBuilder.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace readtest {

namespace {
constexpr uint8_t kScrambleKey = 0xA7;  // the format's scrambling byte
}

// The length word covers the whole record, its own 8-byte header included: two words give 8 + 4 *
// 2 = 16.
Bytes Rec(int32_t code, const std::vector<int32_t>& words) {
  Writer w;
  w.I32(code).I32(static_cast<int32_t>(8 + 4 * words.size()));
  for (int32_t v : words) w.I32(v);
  return w.bytes;
}
// The length is first written as 0 and patched at offset 4 after Pad4, so the computed value takes
// in the header and the padding. An explicit length replaces only that number.
Bytes RecBytes(int32_t code, const Bytes& payload, std::optional<int32_t> length) {
  Writer w;
  w.I32(code).I32(0).Raw(payload).Pad4();
  PatchI32(w.bytes, 4, length.value_or(static_cast<int32_t>(w.Size())));
  return w.bytes;
}
// Just a code and a value, with no length word, unlike the records from Rec and RecBytes.
Bytes State(int32_t code, int32_t value) { return Writer().I32(code).I32(value).bytes; }

Bytes TextElement(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float rotation, int32_t height, int32_t align,
                  const std::string& text, bool nul) {
  Writer p;
  p.I32(x1).I32(y1).I32(x2).I32(y2).F32(rotation).I32(height).I32(align).Text(text, nul);
  return RecBytes(19, p.bytes);
}
Bytes Arc(int32_t cx, int32_t cy, int32_t rx, int32_t ry, float start, float span, float rotation) {
  Writer p;
  p.I32(cx).I32(cy).I32(rx).I32(ry).F32(start).F32(span).F32(rotation);
  return RecBytes(3, p.bytes);
}
Bytes Ellipse(int32_t code, int32_t cx, int32_t cy, int32_t rx, int32_t ry, float rotation) {
  Writer p;
  p.I32(cx).I32(cy).I32(rx).I32(ry).F32(rotation);
  return RecBytes(code, p.bytes);
}
Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Chunk MakeChunk(Bytes raw, bool compress) {
  Chunk c;
  c.raw = std::move(raw);
  c.compress = compress;
  return c;
}

// Ready-made data wins over compression, and compression over plain raw bytes. Three words precede
// the data: the tag, the stored size and the raw size, neither size counting these 12 bytes.
Bytes EncodeChunk(const Chunk& c) {
  Bytes data;
  if (c.data) {
    data = *c.data;
  } else if (c.compress) {
    // n goes in as the capacity of the buffer and comes back from compress2 as the size used,
    // which is why data is cut to n afterwards.
    uLongf n = compressBound(static_cast<uLong>(c.raw.size()));
    data.resize(n);
    if (compress2(data.data(), &n, c.raw.data(), static_cast<uLong>(c.raw.size()), 9) != Z_OK)
      throw std::runtime_error("compress2");
    if (n == c.raw.size()) {
      // Equal sizes would read as raw bytes: store the data uncompressed inside the zlib stream.
      n = compressBound(static_cast<uLong>(c.raw.size()));
      // Level 0 adds the zlib framing to the unpacked bytes, so the result is longer than the raw
      // data and the two sizes differ. n was reset to the bound first because the earlier call had
      // lowered it.
      compress2(data.data(), &n, c.raw.data(), static_cast<uLong>(c.raw.size()), 0);
    }
    data.resize(n);
  } else {
    data = c.raw;
  }
  Writer w;
  w.I32(c.tag)
      .I32(c.stored.value_or(static_cast<int32_t>(data.size())))
      .I32(c.rawSize.value_or(static_cast<int32_t>(c.raw.size())))
      .Raw(data);
  return w.bytes;
}

// The default length counts the terminator: "abc" gives 4, followed by four scrambled bytes. The
// length word itself is not scrambled.
Bytes Scrambled(const std::string& text, std::optional<int32_t> length) {
  Writer w;
  w.I32(length.value_or(static_cast<int32_t>(text.size() + 1)));
  for (char ch : text) w.bytes.push_back(static_cast<uint8_t>(ch) ^ kScrambleKey);
  // Zero XOR the key is the key itself, so it can be pushed directly.
  w.bytes.push_back(kScrambleKey);  // the NUL
  return w.bytes;
}

// Only the flags decide which optional parts are written; a source or pairs set without their bit
// leave no trace. The parts follow in the order 0x10, 0x04, 0x08, 0x02, which is not the order of
// the bits.
Bytes EncodeVectorBlock(const VectorBlock& b) {
  Writer w;
  w.I32(257).I32(b.nameLength.value_or(static_cast<int32_t>(b.name.size())));
  for (int32_t v : b.crop) w.I32(v);
  w.I32(0).I32(0).I32(0).U32(b.flags);
  w.Text(b.name);
  if (b.flags & 0x10) {
    for (double v : b.transform) w.F64(v);
    w.I32(b.clipping);
  }
  if (b.flags & 0x04) w.Raw(Scrambled(b.source, b.sourceLength));
  if (b.flags & 0x08) w.Raw(Scrambled(b.handle, b.handleLength));
  if (b.flags & 0x02) {
    w.I32(b.pairCount.value_or(static_cast<int32_t>(b.pairs.size())));
    for (const auto& [k, v] : b.pairs) w.Raw(Scrambled(k)).Raw(Scrambled(v));
  }
  w.Raw(b.body);
  // Clearing end leaves the block without its closing code.
  if (b.end) w.I32(769);
  return w.bytes;
}

Bytes SimpleVectorBlock(const Bytes& records, bool compress) {
  VectorBlock b;
  b.body = EncodeChunk(MakeChunk(records, compress));
  return EncodeVectorBlock(b);
}

// The text sits in a field of exactly 256 bytes. With nul, at most 255 bytes are copied over
// zeros, so a terminator remains; without it the field is filled with 'x' and may be used in full,
// so a short text has no zero after it.
Bytes LinkText(const std::string& text, int32_t page, std::array<int32_t, 4> v, bool nul) {
  Writer w;
  w.I32(0);
  Bytes field(256, nul ? 0 : 'x');
  std::memcpy(field.data(), text.data(), std::min<size_t>(text.size(), nul ? 255 : 256));
  w.Raw(field);
  for (int32_t x : v) w.I32(x);
  w.I32(page);
  return w.bytes;
}
Bytes LinkEx(int32_t kind, int32_t value, std::array<int32_t, 4> e, int32_t page, std::array<int32_t, 4> v) {
  Writer w;
  w.I32(kind).I32(value);
  for (int32_t x : e) w.I32(x);
  // The value and the four numbers of e take 20 bytes; the zeros fill up to the 256 that LinkText
  // uses for its field, so both kinds of link are 280 bytes long.
  w.Zeros(256 - 20);
  for (int32_t x : v) w.I32(x);
  w.I32(page);
  return w.bytes;
}

namespace {

Bytes EncodePage(const Doc& doc, const Page& p) {
  Writer w;
  w.I32(2);
  for (int32_t v : p.crop) w.I32(v);
  for (int32_t v : p.media) w.I32(v);
  w.I32(p.lpiX).I32(p.lpiY).F64(p.scaling).F64(p.translationX).F64(p.translationY).I32(p.directionY);
  // A present name counts its terminator, so "ab" gives 3 and an empty one 1; an absent name gives
  // 0 and writes no bytes.
  const int32_t nameLength = p.nameLength.value_or(p.name ? static_cast<int32_t>(p.name->size() + 1) : 0);
  w.I32(nameLength);
  w.I32(p.layerCount.value_or(static_cast<int32_t>(p.layers.size())));
  w.I32(p.penCount.value_or(static_cast<int32_t>(p.pens.size())));
  w.I32(p.linkCount.value_or(static_cast<int32_t>(p.links.size())));
  // The comparison is signed, so a version with the top bit set counts as an old one and gets no
  // such block. The initial and limit values below follow p.pageFlags itself, whether or not this
  // block stored it.
  if (static_cast<int32_t>(doc.version) > 0x100000f) w.F64(p.rotation).U32(p.pageFlags).Zeros(12);
  if (doc.docType == 4)
    for (double v : p.media3d) w.F64(v);
  if (p.name) w.Text(*p.name, true);
  if (p.pageFlags & 1)
    for (double v : p.initial) w.F64(v);
  if (p.pageFlags & 2)
    for (double v : p.limit) w.F64(v);
  for (const Layer& l : p.layers) {
    // Unlike a page, a layer cannot have a present but empty name: empty means length 0 and no
    // bytes.
    const uint32_t n = l.nameLength.value_or(l.name.empty() ? 0 : static_cast<uint32_t>(l.name.size() + 1));
    w.I32(l.key).I32(l.visible).I32(l.value).U32(n);
    if (!l.name.empty()) w.Text(l.name, true);
  }
  for (const Pen& pen : p.pens) w.I32(pen.key).I32(pen.c).I32(pen.a).F64(pen.b);
  for (const Bytes& link : p.links) w.Raw(link);
  w.Raw(p.body);
  if (p.end) w.I32(514);
  return w.bytes;
}

}  // namespace

// Offsets are positions in the one growing buffer, so they count from the start of the document.
// The order of writing is therefore the layout, and only the directory's page offsets are changed
// afterwards.
Built Build(const Doc& doc) {
  Built out;
  Writer w;
  uint32_t flags = doc.extraFlags;
  if (doc.thumbnail) flags |= 1;
  if (doc.fileName) flags |= 2;
  if (doc.password) flags |= 4;
  if (doc.optionalSection) flags |= 8;
  if (doc.entities) flags |= 0x10;
  // Replaces the whole value, extraFlags included. The sections below test the final flags: a bit
  // without data writes an empty or zero section, and data without its bit is left out.
  if (doc.flags) flags = *doc.flags;

  Bytes sig(16, 0);
  std::memcpy(sig.data(), doc.signature.data(), std::min<size_t>(doc.signature.size(), 16));
  w.Raw(sig).U32(doc.version).U32(flags).I32(doc.docType).I32(0).I32(0);
  w.U32(doc.formatLength.value_or(static_cast<uint32_t>(doc.format.size())));
  w.U32(doc.filterNameLength.value_or(static_cast<uint32_t>(doc.filterName.size())));
  w.I32(doc.layoutCount.value_or(static_cast<int32_t>(doc.layouts.size())));
  w.Text(doc.format).Text(doc.filterName);
  if (flags & 1) {
    const Bytes stored = doc.thumbnail ? doc.thumbnail->first : Bytes{};
    w.I32(16).I32(16).I32(1).I32(static_cast<int32_t>(stored.size())).I32(doc.thumbnail ? doc.thumbnail->second : 0);
    w.Raw(stored);
  }
  if (flags & 2) {
    const std::string name = doc.fileName.value_or("");
    w.I32(doc.fileNameLength.value_or(static_cast<int32_t>(name.size()))).Text(name);
  }
  if (flags & 4) w.U32(doc.password.value_or(0));
  if (flags & 8) {
    const Bytes section = doc.optionalSection.value_or(Bytes{});
    w.I32(doc.optionalLength.value_or(static_cast<int32_t>(section.size()))).Raw(section);
  }
  if (flags & 0x10) {
    const auto entries = doc.entities.value_or(std::vector<std::pair<int32_t, std::string>>{});
    w.I32(doc.entityCount.value_or(static_cast<int32_t>(entries.size())));
    for (const auto& [id, name] : entries) w.I32(id).I32(static_cast<int32_t>(name.size())).Text(name);
  }

  // The directory, with offsets patched in once the pages are placed.
  out.directoryStart = w.Size();
  // Remembers where each offset slot lies, by layout and by position in its page list. With
  // pageStream set no slots are written, the lists stay empty and the patching loop has nothing to
  // do.
  std::vector<std::vector<size_t>> offsetAt(doc.layouts.size());
  for (size_t li = 0; li < doc.layouts.size(); ++li) {
    const Layout& l = doc.layouts[li];
    w.I32(1);
    // A raw name may fill all 128 bytes and so lack a terminator, whereas an ordinary name is cut
    // to 127 to keep a zero at the end.
    if (l.rawName) {
      Bytes field = *l.rawName;
      field.resize(128, 0);
      w.Raw(field);
    } else {
      Bytes field(128, 0);
      std::memcpy(field.data(), l.name.data(), std::min<size_t>(l.name.size(), 127));
      w.Raw(field);
    }
    w.I32(l.pageCount.value_or(static_cast<int32_t>(l.pages.size())));
    if (!doc.pageStream) {
      for (size_t k = 0; k < l.pages.size(); ++k) {
        offsetAt[li].push_back(w.Size());
        w.I32(0);
      }
    }
  }
  out.pageRegionStart = w.Size();
  for (const Page& p : doc.pages) {
    out.pageStarts.push_back(w.Size());
    w.Raw(EncodePage(doc, p));
  }
  if (doc.trailer) w.Text("EOS");
  for (size_t li = 0; li < doc.layouts.size(); ++li)
    for (size_t k = 0; k < offsetAt[li].size(); ++k) {
      const int index = doc.layouts[li].pages[k];
      // A negative index points at the start of the page region, and an index past the last page
      // throws std::out_of_range. Layouts may share pages: the list {0, 0} puts the same offset in
      // both slots.
      const size_t at = index < 0 ? out.pageRegionStart : out.pageStarts.at(static_cast<size_t>(index));
      PatchI32(w.bytes, offsetAt[li][k], static_cast<int32_t>(at));
    }
  out.bytes = std::move(w.bytes);
  return out;
}

Layout MakeLayout(std::string name, std::vector<int> pages, std::optional<int32_t> pageCount) {
  Layout l;
  l.name = std::move(name);
  l.pages = std::move(pages);
  l.pageCount = pageCount;
  return l;
}

// One layout lists the pages in order, so three pages give the indices 0, 1, 2; all of them carry
// the same body.
Doc SimpleDoc(int pages, const Bytes& body) {
  Doc d;
  d.layouts = {Layout{}};
  for (int i = 0; i < pages; ++i) {
    Page p;
    p.body = body;
    d.pages.push_back(p);
    d.layouts[0].pages.push_back(i);
  }
  return d;
}

// A bitwise CRC-32, top bit first, starting from 0 and with no final inversion, so an empty text
// gives 0. For the single byte 0x01, seven shifts bring the bit to the top and the eighth shifts
// it out, leaving 0x04C11DB7.
uint32_t PasswordChecksum(const std::string& text) {
  uint32_t c = 0;
  for (unsigned char b : text) {
    c ^= static_cast<uint32_t>(b) << 24;
    for (int i = 0; i < 8; ++i) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
  }
  return c;
}

}  // namespace readtest
