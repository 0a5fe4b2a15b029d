// The shared helpers: CRC-32, scrambled strings, path and text helpers, little-endian access.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/common/Crc32.h"
#include "foundation/common/LittleEndian.h"
#include "foundation/common/PathText.h"
#include "foundation/common/Scramble.h"
#include "foundation/common/TextUtil.h"
#include "host/QvHostStreamStub.h"

namespace {

// A minimal read-only IStream over bytes, enough for the scrambled-string reader.
class MemoryReadStream : public qvhost::StreamStub {
 public:
  explicit MemoryReadStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The reference counts are dummies: the tests keep this object on the stack, so Release must not
  // delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Hands out at most what is left and answers S_FALSE for a short read: with 8 bytes left, a
  // request for 10 copies 8. This lets tests see how the string reader handles a stream that ends
  // early.
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    size_t n = std::min<size_t>(cb, bytes_.size() - pos_);
    std::memcpy(pv, bytes_.data() + pos_, n);
    pos_ += n;
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return n == cb ? S_OK : S_FALSE;
  }
  size_t Position() const { return pos_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

// The expected values pin this particular CRC variant. zlib's crc32 gives 0xCBF43926 for
// "123456789", so it cannot stand in for Crc32Update.
TEST(Crc32, CheckValuesAndInitialValue) {
  struct Case {
    const char* text;
    uint32_t initial;
    uint32_t expected;
  } cases[] = {
      {"123456789", 0, 0x89A1897Fu},
      {"abc", 0, 0x2C17398Cu},
      {"", 0, 0u},
      {"", 0x12345678u, 0x12345678u},  // no bytes: the initial value passes through
  };
  for (const Case& c : cases) {
    // Both overloads, string_view and pointer with count, must agree on each case.
    EXPECT_EQ(qv::Crc32Update(c.initial, std::string_view(c.text)), c.expected) << c.text;
    EXPECT_EQ(qv::Crc32Update(c.initial, c.text, static_cast<int32_t>(std::strlen(c.text))), c.expected) << c.text;
  }
  // Continuing a checksum equals taking it at once.
  uint32_t part = qv::Crc32Update(0, std::string_view("1234"));
  // The result of the first part goes in as the initial value of the second.
  EXPECT_EQ(qv::Crc32Update(part, std::string_view("56789")), 0x89A1897Fu);
  // A negative count or a null pointer counts as no bytes.
  EXPECT_EQ(qv::Crc32Update(7, "abc", -3), 7u);
  EXPECT_EQ(qv::Crc32Update(7, nullptr, 3), 7u);
}

// Builds a stored string whose length field need not match its bytes. The length stays plain and
// only the bytes from offset 4 on are scrambled: Stored(10, "abcd") is 8 bytes long and claims 10.
std::vector<uint8_t> Stored(int32_t length, std::string_view plainBytes) {
  std::vector<uint8_t> v;
  qv::LeWriter w(v);
  w.I32(length);
  w.Text(plainBytes);
  qv::ScrambleBuffer(v.data() + 4, static_cast<int32_t>(plainBytes.size()));
  return v;
}

TEST(ScrambledString, WriteLayoutAndRoundTrip) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(qv::WriteScrambledString(out, ""));
  // Four bytes of length plus the scrambled NUL. The length counts the NUL, so the empty text has
  // length 1 and "Hello" takes 4 + 6 = 10 bytes.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(qv::LoadI32LE(out.data()), 1);
  EXPECT_EQ(out[4], qv::kScrambleKey);  // the scrambled NUL is the key itself

  out.clear();
  ASSERT_TRUE(qv::WriteScrambledString(out, "Hello"));
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(qv::LoadI32LE(out.data()), 6);
  EXPECT_EQ(out[4], static_cast<uint8_t>('H' ^ qv::kScrambleKey));
  EXPECT_EQ(out[9], qv::kScrambleKey);

  qv::LeReader in(out);
  bool ok = false;
  EXPECT_EQ(qv::ReadScrambledString(in, 260, &ok), "Hello");
  EXPECT_TRUE(ok);
  // Both reader forms must stop exactly at the end of the string, since the next field starts
  // there.
  EXPECT_EQ(in.Remaining(), 0u);

  MemoryReadStream stream(out);
  EXPECT_EQ(qv::ReadScrambledString(&stream, 260, &ok), "Hello");
  EXPECT_TRUE(ok);
  EXPECT_EQ(stream.Position(), out.size());
}

TEST(ScrambledString, CapacityCutsButConsumesTheWholeString) {
  std::string thirty(29, 'x');  // 29 bytes and the NUL: L = 30
  std::vector<uint8_t> bytes;
  qv::WriteScrambledString(bytes, thirty);
  bytes.push_back(0x55);  // the next field
  // Form 0 reads through LeReader and form 1 through IStream; both must give the same results.
  for (int form = 0; form < 2; ++form) {
    bool ok = false;
    std::string text;
    size_t position = 0;
    if (form == 0) {
      qv::LeReader in(bytes);
      text = qv::ReadScrambledString(in, 20, &ok);
      position = in.Position();
    } else {
      MemoryReadStream stream(bytes);
      text = qv::ReadScrambledString(&stream, 20, &ok);
      position = stream.Position();
    }
    // The capacity includes room for a NUL, so 20 leaves 19 characters. Cutting is not an error
    // and ok stays true.
    EXPECT_EQ(text, std::string(19, 'x')) << form;
    EXPECT_TRUE(ok) << form;
    // 4 bytes of length plus 30 stored bytes; the 0x55 behind them is still unread.
    EXPECT_EQ(position, 34u) << form;
  }
  // A cut never splits a multibyte character: "aé" is 61 C3 A9; two bytes of room keep "a".
  std::vector<uint8_t> accent;
  qv::WriteScrambledString(accent, "a\xC3\xA9");
  qv::LeReader in(accent);
  // The result pointer is optional: null is passed here.
  EXPECT_EQ(qv::ReadScrambledString(in, 3, nullptr), "a");
}

// With a positive length, the bytes that are present are still returned, but ok reports the
// damage. A length of 0 or below gives the empty text, although bytes follow it.
TEST(ScrambledString, DamagedInputsGiveEmptyOrCutTexts) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string expected;
  } cases[] = {
      {"short length", {1, 0}, ""},
      {"length 0", Stored(0, "abc"), ""},
      {"negative length", Stored(-5, "abc"), ""},
      {"huge length, few bytes", Stored(0x7FFFFFFF, std::string_view("abc\0", 4)), "abc"},
      {"length beyond the data", Stored(10, "abcd"), "abcd"},
      {"no NUL in the stored bytes", Stored(4, "abcd"), "abcd"},
  };
  for (const Case& c : cases) {
    for (int form = 0; form < 2; ++form) {
      // Starts as true so that the check below proves the reader itself cleared it.
      bool ok = true;
      std::string text;
      if (form == 0) {
        qv::LeReader in(c.bytes);
        text = qv::ReadScrambledString(in, 260, &ok);
        EXPECT_LE(in.Position(), c.bytes.size());
      } else {
        MemoryReadStream stream(c.bytes);
        text = qv::ReadScrambledString(&stream, 260, &ok);
      }
      EXPECT_EQ(text, c.expected) << c.what << " form " << form;
      EXPECT_FALSE(ok) << c.what << " form " << form;
    }
  }
  // No room at all: the empty text, the string still consumed.
  std::vector<uint8_t> bytes;
  qv::WriteScrambledString(bytes, "abc");
  qv::LeReader in(bytes);
  bool ok = false;
  // Zero capacity differs from damage: the text is empty, yet ok is true and the 8 bytes are
  // consumed.
  EXPECT_EQ(qv::ReadScrambledString(in, 0, &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(in.Remaining(), 0u);
  // ok is still true from the call before, so this also shows that a null stream resets it.
  EXPECT_EQ(qv::ReadScrambledString(static_cast<IStream*>(nullptr), 10, &ok), "");
  EXPECT_FALSE(ok);
}

TEST(PathText, FileNamePartAndFindFirstOf) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\dir\\name.ext", "name.ext"}, {"C:name", "name"},   {"/tmp/dir/", ""},
      {"plain.txt", "plain.txt"},         {"", ""},             {"a/b\\c:d", "d"},
      {"C:\\d\xC3\xA9j\xC3\xA0\\f.qvc", "f.qvc"},
  };
  // Backslash, slash and colon each end a directory part, and the last one in the path counts:
  // "a/b\\c:d" gives "d". A path that ends in a separator gives an empty name, not null.
  for (const Case& c : cases) EXPECT_STREQ(qv::FileNamePart(c.path), c.name) << c.path;
  EXPECT_EQ(qv::FileNamePart(nullptr), nullptr);

  const char* text = "ab,cd;e";
  // The position in the text decides, not the order of the set: the comma at index 2 comes before
  // the semicolon at index 5.
  EXPECT_EQ(qv::FindFirstOf(text, ";,"), text + 2);
  EXPECT_EQ(qv::FindFirstOf(text, "xyz"), nullptr);
  EXPECT_EQ(qv::FindFirstOf(nullptr, ","), nullptr);
  EXPECT_EQ(qv::FindFirstOf("", ","), nullptr);
  EXPECT_EQ(qv::FindFirstOf(text, nullptr), nullptr);
  // A multibyte character matches only the whole character of the set.
  const char* accented = "x\xC3\xA9y";
  EXPECT_EQ(qv::FindFirstOf(accented, "\xC3\xA9"), accented + 1);
  // The two characters share the lead byte C3, so a search byte by byte would wrongly match at
  // index 1.
  EXPECT_EQ(qv::FindFirstOf(accented, "\xC3\xA8"), nullptr);
}

TEST(TextUtil, SaturatingConversionAndAtol) {
  // Fractions are cut toward zero on both sides, NaN becomes 0, and values out of range stop at
  // the nearest limit.
  EXPECT_EQ(qv::SaturatingInt32(10.9), 10);
  EXPECT_EQ(qv::SaturatingInt32(-10.9), -10);
  EXPECT_EQ(qv::SaturatingInt32(std::nan("")), 0);
  EXPECT_EQ(qv::SaturatingInt32(1e20), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(qv::SaturatingInt32(-1e20), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(qv::SaturatingInt32(std::numeric_limits<double>::infinity()), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(qv::SaturatingAdd(std::numeric_limits<int32_t>::max(), 1), std::numeric_limits<int32_t>::max());

  // 4294967297 is 2^32 + 1, which would wrap to 1 if the parser did not saturate. The minimum is
  // written as -2147483647 - 1 because 2147483648 does not fit an int.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"12", 12},         {"x", 0},       {"  -7abc", -7},       {"+3", 3},
               {"4294967297", 2147483647},         {"-99999999999", -2147483647 - 1},
               {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(qv::ParseLeadingInt32(c.text), c.value) << c.text;
  EXPECT_EQ(qv::ParseLeadingInt32(nullptr), 0);

  std::string s = "ab\xC3\xA9";
  // The third byte is the first half of a two-byte character, so the cut falls back to 2 bytes.
  qv::CutToBytes(s, 3);
  EXPECT_EQ(s, "ab");
  EXPECT_TRUE(qv::EqualsNoCase("LayOut", "layout"));
  EXPECT_FALSE(qv::EqualsNoCase("Layout", "Layouts"));
}

TEST(LittleEndian, WriterAndBoundedReader) {
  std::vector<uint8_t> v;
  qv::LeWriter w(v);
  w.I32(-2);
  w.F64(1.5);
  w.U8(7);
  w.PadTo4();
  w.FixedText("Default", 10);
  // The byte at offset 12 is padded to 16, then the fixed field takes 10 more, 26 in total.
  ASSERT_EQ(v.size(), 4u + 8 + 4 + 10);
  // -2 is 0xFFFFFFFE, and its lowest byte comes first.
  EXPECT_EQ(v[0], 0xFE);
  EXPECT_EQ(v[3], 0xFF);
  EXPECT_EQ(v[13], 0);
  qv::LeReader r(v);
  int32_t i = 0;
  double d = 0;
  EXPECT_TRUE(r.I32(i) && r.F64(d));
  EXPECT_EQ(i, -2);
  EXPECT_EQ(d, 1.5);
  // Skips the single byte and its three bytes of padding.
  EXPECT_TRUE(r.Skip(4));
  char field[10];
  EXPECT_TRUE(r.Bytes(field, 10));
  // The text is 7 characters in a field of 10, so this comparison also relies on a NUL right after
  // it.
  EXPECT_STREQ(field, "Default");
  uint32_t u = 0xABCD;
  // The reader is at the end here. A failed read must leave the target unchanged and be remembered
  // in Failed.
  EXPECT_FALSE(r.U32(u));
  EXPECT_EQ(u, 0xABCDu);
  EXPECT_TRUE(r.Failed());
}

}  // namespace
