/*
 * Reads a saved stream from front to back and fills a ParsedStream, stopping at the first
 * deviation. One Cursor carries the position and the failure state through the parsing: the entry
 * point reads the preamble and layout directory, then hands the same cursor to the page parser,
 * which hands it on for each block, whose chunks are split into records. Reading is strictly
 * sequential, so the order of the read calls is the layout of the format, and moving one shifts
 * everything behind it. Page offsets from the directory are stored but not followed.
 */
#include "tests/save/ContentStreamReader.h"

#include <zlib.h>

#include <cstring>
#include <type_traits>

namespace qvtest {
namespace {

// Assembles the value byte by byte, lowest byte first, so it works at unaligned addresses and on
// hosts of either byte order. Each byte is widened before its shift. The caller must have checked
// that four bytes exist.
uint32_t U32At(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
double F64At(const uint8_t* p) {
  uint64_t v = uint64_t(U32At(p)) | (uint64_t(U32At(p + 4)) << 32);
  double d;
  // Copies the bit pattern, as a pointer cast would break the aliasing rules.
  std::memcpy(&d, &v, 8);
  return d;
}

// A message from its parts (appended one by one).
template <class... Parts>
std::string Msg(const Parts&... parts) {
  std::string m;
  auto add = [&m](const auto& part) {
    // Appending a number directly to a std::string would add it as one character, so arithmetic
    // parts go through to_string.
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(part)>>)
      m += std::to_string(part);
    else
      m += part;
  };
  (add(parts), ...);
  return m;
}

// A bounds-checked reader with a sticky failure: after the first failure each read returns zero or
// an empty value and leaves pos alone. Parsers can therefore read several fields in a row and test
// ok once, before they use a value as a size, index or condition. pos stays at or below size_, and
// the data must outlive the cursor.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size, std::string* error) : data_(data), size_(size), error_(error) {}
  size_t pos = 0;
  bool ok = true;

  bool Need(size_t n, const char* what) {
    if (!ok) return false;
    // Compares with the bytes left instead of adding n to pos, which could wrap for a huge n. With
    // size 10 and pos 8, a request for 4 fails because 4 > 2.
    if (n > size_ - pos) {
      Fail(Msg("truncated at ", what, " (offset ", pos, ")"));
      return false;
    }
    return true;
  }
  void Fail(const std::string& message) {
    // The first message wins, so callers may report a general failure after a failed read without
    // hiding the precise cause. A null error pointer just drops the text.
    if (ok && error_) *error_ = message;
    ok = false;
  }
  int32_t I32(const char* what) { return int32_t(U32(what)); }
  uint32_t U32(const char* what) {
    if (!Need(4, what)) return 0;
    uint32_t v = U32At(data_ + pos);
    pos += 4;
    return v;
  }
  double F64(const char* what) {
    if (!Need(8, what)) return 0;
    double v = F64At(data_ + pos);
    pos += 8;
    return v;
  }
  std::vector<uint8_t> Bytes(size_t n, const char* what) {
    if (!Need(n, what)) return {};
    std::vector<uint8_t> v(data_ + pos, data_ + pos + n);
    pos += n;
    return v;
  }
  std::string Text(size_t n, const char* what) {
    std::vector<uint8_t> b = Bytes(n, what);
    return std::string(b.begin(), b.end());
  }
  // Reads an i32 length that counts the closing NUL, then that many XORed bytes: "Hello" is stored
  // with length 6. The minimum of 1 also makes the b.back() check below valid. The returned text
  // stops at the first NUL, even if more bytes follow it.
  std::string Scrambled(const char* what) {
    int32_t length = I32(what);
    if (!ok) return {};
    if (length < 1) {
      Fail(Msg("scrambled string with length < 1 at ", what));
      return {};
    }
    std::vector<uint8_t> b = Bytes(size_t(length), what);
    if (!ok) return {};
    for (uint8_t& c : b) c ^= kTestScrambleKey;
    if (b.back() != 0) Fail(Msg("scrambled string without its NUL at ", what));
    return std::string(reinterpret_cast<const char*>(b.data()), strnlen(reinterpret_cast<const char*>(b.data()), b.size()));
  }
  size_t Remaining() const { return size_ - pos; }

 private:
  const uint8_t* data_;
  size_t size_;
  std::string* error_;
};

// Tells the fixed 8-byte {code, value} records from those that carry a length in their second
// word. Codes 64 to 72 and 74 to 76 are fixed, 73 is not, and 66 carries a length when the block
// started with 263.
bool IsVectorState(int32_t startTag, int32_t code) {
  if (code >= 64 && code <= 72) return !(startTag == 263 && code == 66);
  return code >= 74 && code <= 76;
}

// Splits one inflated chunk into records and appends them to the block's list. Each chunk is
// walked on its own, so a record cannot continue in the next one. Chunk bytes 0 to 7 holding code
// 64 and then a record of length 12 end exactly at 20.
void WalkRecords(ParsedBlock& block, const std::vector<uint8_t>& raw, Cursor& c) {
  size_t at = 0;
  while (at < raw.size()) {
    if (raw.size() - at < 8) {
      c.Fail("record head past the chunk end");
      return;
    }
    ParsedRecord r;
    r.code = int32_t(U32At(raw.data() + at));
    size_t length;
    if (IsVectorState(block.startTag, r.code)) {
      r.state = true;
      length = 8;
    } else {
      int32_t l = int32_t(U32At(raw.data() + at + 4));
      // The length includes the 8-byte head, so a smaller one is refused; zero would keep the loop
      // in place. The negative test must come before the cast to size_t.
      if (l < 8 || l % 4 != 0 || size_t(l) > raw.size() - at) {
        c.Fail(Msg("record ", r.code, " with bad length ", l));
        return;
      }
      length = size_t(l);
    }
    r.bytes.assign(raw.data() + at, raw.data() + at + length);
    block.records.push_back(std::move(r));
    at += length;
  }
}

void ParseVectorBlock(Cursor& c, ParsedBlock& b) {
  // The caller has already consumed the 4-byte start tag, and offsets and headSize count from that
  // tag. Without optional parts the head is 40 bytes plus the name.
  const size_t start = c.pos - 4;
  b.nameLength = c.I32("block name length");
  for (int32_t& v : b.crop) v = c.I32("block crop");
  for (int32_t& v : b.reserved) v = c.I32("block reserved");
  b.flags = c.U32("block flags");
  if (!c.ok) return;
  if (b.nameLength < 0) return c.Fail("negative block name length");
  b.name = c.Text(size_t(b.nameLength), "block name");
  // The optional parts follow in the order 0x10, 0x04, 0x08, 0x02, which is not the order of their
  // bits.
  if (b.flags & 0x10) {
    for (double& v : b.transform) v = c.F64("block transform");
    b.blockClipping = c.I32("block clipping");
  }
  if (b.flags & 0x04) b.source = c.Scrambled("block source");
  if (b.flags & 0x08) b.handle = c.Scrambled("block handle");
  if (b.flags & 0x02) {
    int32_t count = c.I32("attribute count");
    if (count < 0) return c.Fail("negative attribute count");
    b.pairs.emplace();
    // Testing c.ok ends the loop at the first short read, so a huge count in a damaged stream does
    // not spin.
    for (int32_t i = 0; i < count && c.ok; ++i) {
      std::string name = c.Scrambled("attribute name");
      std::string value = c.Scrambled("attribute value");
      b.pairs->emplace_back(std::move(name), std::move(value));
    }
  }
  b.headSize = c.pos - start;
  // The start tag fixes both other tags: 257 goes with chunks tagged 16 and end tag 769, 263 with
  // chunks tagged 23 and end tag 775.
  const int32_t chunkTag = b.startTag == 257 ? 16 : 23;
  const int32_t endTag = b.startTag + 512;
  while (c.ok) {
    int32_t tag = c.I32("chunk tag");
    if (!c.ok) return;
    if (tag == endTag) {
      b.endTag = tag;
      return;
    }
    if (tag != chunkTag) return c.Fail(Msg("unexpected tag ", tag, " inside a block"));
    ParsedChunk ch;
    ch.tag = tag;
    ch.storedSize = c.I32("chunk stored size");
    ch.rawSize = c.I32("chunk raw size");
    if (!c.ok) return;
    if (ch.storedSize < 0 || ch.rawSize < 0) return c.Fail("negative chunk size");
    std::vector<uint8_t> stored = c.Bytes(size_t(ch.storedSize), "chunk data");
    if (!c.ok) return;
    // No flag marks compression: equal sizes mean the bytes are stored as they are.
    ch.compressed = ch.storedSize != ch.rawSize;
    if (ch.compressed) {
      // Integer division sets the limit: with a raw size of 100, 50 stored bytes pass and 51 fail.
      if (ch.storedSize > ch.rawSize / 2) return c.Fail("compressed chunk larger than half its raw size");
      ch.raw.resize(size_t(ch.rawSize));
      uLongf got = uLongf(ch.rawSize);
      // got goes in as the buffer size and comes back as the bytes produced. Z_OK alone would also
      // accept data that inflates to less than rawSize.
      if (uncompress(ch.raw.data(), &got, stored.data(), uLong(stored.size())) != Z_OK || got != uLongf(ch.rawSize))
        return c.Fail("chunk does not inflate to its raw size");
    } else {
      ch.raw = std::move(stored);
    }
    WalkRecords(b, ch.raw, c);
    b.chunks.push_back(std::move(ch));
  }
}

// Parses one page from its header through its 514 tag. On failure the page is left half filled,
// and the caller discards it.
void ParsePage(Cursor& c, ParsedPage& p, const ParsedStream& s) {
  p.offset = c.pos;
  std::vector<uint8_t> h = c.Bytes(88, "page header");
  if (!c.ok) return;
  for (size_t i = 0; i < 22; ++i) p.header[i] = int32_t(U32At(h.data() + 4 * i));
  // The doubles sit at bytes 44, 52 and 60, which are words 11 to 16 of the header array, so the
  // next plain field is word 17.
  p.originalScaling = F64At(h.data() + 44);
  p.originalTranslationX = F64At(h.data() + 52);
  p.originalTranslationY = F64At(h.data() + 60);
  p.directionY = p.header[17];
  p.nameLength = p.header[18];
  p.layerCount = p.header[19];
  p.penCount = p.header[20];
  p.hyperlinkCount = p.header[21];
  if (p.header[0] != 2) return c.Fail("page header does not start with 2");
  // The comparison is signed. For streams at or below this version pageFlags stays 0, so the
  // initial and limit extents further down are not read either.
  if (int32_t(s.version) > 0x100000f) {
    p.initialRotation = c.F64("page rotation");
    p.pageFlags = c.U32("page flags");
    std::vector<uint8_t> tail = c.Bytes(12, "page extension");
    if (c.ok) std::memcpy(p.extensionTail.data(), tail.data(), 12);
  }
  if (s.docType == 4) {
    p.media.emplace();
    for (double& v : *p.media) v = c.F64("media extents");
  }
  if (p.nameLength < 0) return c.Fail("negative page name length");
  if (p.nameLength > 0) {
    std::string name = c.Text(size_t(p.nameLength), "page name");
    if (!c.ok) return;
    // The stored length counts the NUL, which is checked and then cut off. A length of 0 means no
    // name and no NUL.
    if (name.back() != '\0') return c.Fail("page name without its NUL");
    p.name = name.substr(0, name.size() - 1);
  }
  if (p.pageFlags & 1) {
    p.initial.emplace();
    for (double& v : *p.initial) v = c.F64("initial extents");
  }
  if (p.pageFlags & 2) {
    p.limit.emplace();
    for (double& v : *p.limit) v = c.F64("limit extents");
  }
  if (p.layerCount < 0 || p.penCount < 0 || p.hyperlinkCount < 0) return c.Fail("negative page count field");
  for (int32_t i = 0; i < p.layerCount && c.ok; ++i) {
    ParsedLayer l;
    l.key = c.I32("layer key");
    l.visible = c.I32("layer visible");
    l.value = c.I32("layer value");
    // Unsigned, so it needs no negative test; an oversized value fails in the cursor's bounds
    // check.
    l.nameLength = c.U32("layer name length");
    if (!c.ok) return;
    if (l.nameLength > 0) {
      std::string name = c.Text(l.nameLength, "layer name");
      if (!c.ok) return;
      if (name.back() != '\0') return c.Fail("layer name without its NUL");
      l.name = name.substr(0, name.size() - 1);
    }
    p.layers.push_back(std::move(l));
  }
  for (int32_t i = 0; i < p.penCount && c.ok; ++i) {
    ParsedPen pen;
    pen.key = c.I32("pen key");
    pen.c = c.I32("pen C");
    pen.a = c.I32("pen A");
    pen.b = c.F64("pen B");
    p.pens.push_back(pen);
  }
  for (int32_t i = 0; i < p.hyperlinkCount && c.ok; ++i) {
    std::vector<uint8_t> link = c.Bytes(280, "hyperlink record");
    if (!c.ok) return;
    std::array<uint8_t, 280> r{};
    std::memcpy(r.data(), link.data(), 280);
    p.links.push_back(r);
  }
  while (c.ok) {
    // Taken before the tag is read, because a block's offset is that of its start code.
    const size_t at = c.pos;
    int32_t tag = c.I32("page tag");
    if (!c.ok) return;
    if (tag == 514) {
      p.end = c.pos;
      return;
    }
    if (tag != 257 && tag != 263) return c.Fail(Msg("unexpected tag ", tag, " in a page"));
    ParsedBlock b;
    b.offset = at;
    b.startTag = tag;
    ParseVectorBlock(c, b);
    p.blocks.push_back(std::move(b));
  }
}

}  // namespace

// Offsets count from the start of the record, head included. Reading past the end gives 0, which
// looks like a stored zero: in a 12-byte record I32(8) is the last word and I32(12) is 0.
int32_t ParsedRecord::I32(size_t offset) const { return offset + 4 <= bytes.size() ? int32_t(U32At(bytes.data() + offset)) : 0; }
double ParsedRecord::F64(size_t offset) const { return offset + 8 <= bytes.size() ? F64At(bytes.data() + offset) : 0; }
float ParsedRecord::F32(size_t offset) const {
  if (offset + 4 > bytes.size()) return 0;
  uint32_t v = U32At(bytes.data() + offset);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

bool ParseContentStream(const std::vector<uint8_t>& bytes, ParsedStream& s, std::string* error) {
  // Clears results of an earlier parse. After a failure s keeps the fields read so far; error is
  // written only on failure.
  s = ParsedStream{};
  Cursor c(bytes.data(), bytes.size(), error);
  std::vector<uint8_t> sig = c.Bytes(16, "signature");
  if (!c.ok) return false;
  std::memcpy(s.signatureField.data(), sig.data(), 16);
  // strnlen bounds the search to the field, so a signature without a NUL is still read within its
  // 16 bytes.
  s.signature = std::string(reinterpret_cast<const char*>(sig.data()), strnlen(reinterpret_cast<const char*>(sig.data()), 16));
  const bool pageStream = s.signature == "QVCONTENTPAGE";
  if (s.signature != "QVCONTENTSTREAM" && !pageStream) {
    c.Fail("bad signature");
    return false;
  }
  s.version = c.U32("version");
  s.flags = c.U32("flags");
  s.docType = c.I32("DocType");
  s.fileSizeLow = c.I32("FileSize_Low");
  s.fileSizeHigh = c.I32("FileSize_High");
  s.formatLength = c.U32("formatLength");
  s.filterNameLength = c.U32("filterNameLength");
  s.layoutCount = c.I32("layoutCount");
  s.format = c.Text(s.formatLength, "Format");
  s.filterName = c.Text(s.filterNameLength, "FilterName");
  if (!c.ok) return false;
  if (s.flags & 1) {
    ParsedStream::Thumbnail t;
    t.width = c.I32("thumbnail width");
    t.height = c.I32("thumbnail height");
    t.constant = c.I32("thumbnail constant");
    t.storedSize = c.I32("thumbnail stored size");
    t.rawSize = c.I32("thumbnail raw size");
    if (!c.ok) return false;
    if (t.storedSize < 0 || t.rawSize < 0) {
      c.Fail("negative thumbnail size");
      return false;
    }
    std::vector<uint8_t> stored = c.Bytes(size_t(t.storedSize), "thumbnail data");
    if (!c.ok) return false;
    // Unlike a chunk, a non-empty thumbnail is inflated even when both sizes are equal. A stored
    // size of 0 leaves inflated empty.
    if (t.storedSize > 0) {
      t.inflated.resize(size_t(t.rawSize));
      uLongf got = uLongf(t.rawSize);
      if (uncompress(t.inflated.data(), &got, stored.data(), uLong(stored.size())) != Z_OK || got != uLongf(t.rawSize)) {
        c.Fail("thumbnail does not inflate to its raw size");
        return false;
      }
    }
    s.thumbnail = std::move(t);
  }
  if (s.flags & 2) {
    int32_t n = c.I32("file name length");
    if (!c.ok || n < 0) {
      c.Fail("bad file name length");
      return false;
    }
    s.fileName = c.Text(size_t(n), "file name");
  }
  if (s.flags & 4) s.passwordCrc = c.U32("password checksum");
  if (s.flags & 8) {
    int32_t n = c.I32("optional section length");
    if (!c.ok || n < 0) {
      c.Fail("bad optional section");
      return false;
    }
    // Read only to move past it; the contents are not kept, and a short read is caught by the c.ok
    // test after the entities.
    c.Bytes(size_t(n), "optional section");
  }
  if (s.flags & 0x10) {
    int32_t n = c.I32("entity count");
    if (!c.ok || n < 0) {
      c.Fail("bad entity count");
      return false;
    }
    s.entities.emplace();
    for (int32_t i = 0; i < n && c.ok; ++i) {
      int32_t id = c.I32("entity id");
      int32_t len = c.I32("entity name length");
      if (!c.ok || len < 0) {
        c.Fail("bad entity name length");
        return false;
      }
      s.entities->emplace_back(id, c.Text(size_t(len), "entity name"));
    }
  }
  if (!c.ok) return false;
  if (s.layoutCount < 0) {
    c.Fail("negative layout count");
    return false;
  }
  for (int32_t i = 0; i < s.layoutCount && c.ok; ++i) {
    ParsedLayout l;
    l.constant = c.I32("layout constant");
    std::vector<uint8_t> name = c.Bytes(128, "layout name");
    l.pageCount = c.I32("layout page count");
    if (!c.ok) return false;
    std::memcpy(l.nameField.data(), name.data(), 128);
    // The name may fill the whole field without a NUL. nameField keeps the bytes after the NUL
    // too, so tests can check the padding.
    l.name = std::string(reinterpret_cast<const char*>(name.data()), strnlen(reinterpret_cast<const char*>(name.data()), 128));
    if (!pageStream) {
      if (l.pageCount < 0) {
        c.Fail("negative page count");
        return false;
      }
      for (int32_t k = 0; k < l.pageCount && c.ok; ++k) l.offsets.push_back(c.U32("page offset"));
    }
    s.layouts.push_back(std::move(l));
  }
  if (!c.ok) return false;
  s.regionStart = c.pos;
  // Pages are read back to back until only the three trailer bytes can be left. One extra byte
  // after "EOS" leaves 4, which is tried as a page and fails as a truncated header.
  while (c.ok && c.Remaining() > 3) {
    ParsedPage p;
    ParsePage(c, p, s);
    if (!c.ok) return false;
    s.pages.push_back(std::move(p));
  }
  if (c.Remaining() != 3 || std::memcmp(bytes.data() + c.pos, "EOS", 3) != 0) {
    c.Fail("the stream does not end with EOS right after the last page");
    return false;
  }
  s.trailer = true;
  return true;
}

}  // namespace qvtest
