// Scanning functions and the entity table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xml/xml.h"
#include "xml_test_util.h"

using xmltest::ExactCopy;

TEST(XmlText, NullPositionsGiveNull) {
  EXPECT_EQ(XmlSkipSpace(nullptr), nullptr);
  EXPECT_EQ(XmlFindUnescaped(nullptr, '<', '\\'), nullptr);
  EXPECT_EQ(XmlFindUnescapedOneOf(nullptr, " >", '\\'), nullptr);
  EXPECT_EQ(XmlFindNoCase(nullptr, "-->", 3, '\\'), nullptr);
  EXPECT_EQ(XmlFindStringNoCase(nullptr, "-->", '\\'), nullptr);
  EXPECT_EQ(XmlCountUnescaped('\\', nullptr, nullptr), 0);
  EXPECT_NE(XmlCompareNoCase(nullptr, "a", 1, '\\'), 0);
  EXPECT_EQ(XmlDefaultEntityTable.FindByRef(nullptr), nullptr);
  EXPECT_EQ(XmlDefaultEntityTable.CountEncodable(nullptr), 0);
  EXPECT_EQ(XmlDecodeEntities(nullptr), "");
  EXPECT_EQ(XmlEncodeEntities(nullptr), "");
}

TEST(XmlText, WhiteSpaceIsClassifiedOnUnsignedBytes) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool expected = b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
    EXPECT_EQ(XmlIsSpace(c), expected) << b;
  }
  const std::string text = " \t\r\n\xC3\xA4x";  // UTF-8 a-umlaut is not white space
  EXPECT_EQ(XmlSkipSpace(text.c_str()), text.c_str() + 4);
  EXPECT_TRUE(XmlIsBlank(" \t\r\n"));
  EXPECT_TRUE(XmlIsBlank(""));
  EXPECT_FALSE(XmlIsBlank(" \xA0 "));
}

TEST(XmlText, FindUnescapedStepsOverTheEscapedByteOnly) {
  const char* text = "a\\<b<c";
  EXPECT_EQ(XmlFindUnescaped(text, '<', '\\'), text + 4);
  EXPECT_EQ(XmlFindUnescaped(text, '<', '\0'), text + 2);  // 0: no escape character
  const char* absent = "abc";
  EXPECT_EQ(XmlFindUnescaped(absent, '<', '\\'), absent + 3);
  // An escape as the last byte never steps over the NUL.
  auto trailing = ExactCopy("abc\\");
  EXPECT_EQ(XmlFindUnescaped(trailing.get(), '<', '\\'), trailing.get() + 4);
}

TEST(XmlText, FindOneOfPassesOverEscapesButTestsTheByteAfter) {
  const char* text = "ab\\ cd>";
  // The escape protects nothing: the blank after it is found.
  EXPECT_EQ(XmlFindUnescapedOneOf(text, " >", '\\'), text + 3);
  // A doubled escape: the second one is tested like any other byte.
  const char* doubled = "x\\\\y";
  EXPECT_EQ(XmlFindUnescapedOneOf(doubled, "\\", '\\'), doubled + 2);
  EXPECT_EQ(XmlFindUnescapedOneOf(doubled, "\\", '\0'), doubled + 1);
  const char* none = "abc";
  EXPECT_EQ(XmlFindUnescapedOneOf(none, " >", '\\'), none + 3);
}

TEST(XmlText, CountAndCopyUnescapedAgreeByteForByte) {
  struct Case {
    const char* text;
    char escape;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\dir\\f", '\\', "C:dirf"},
      {"a\\\\b", '\\', "a\\b"},       // a doubled escape leaves one
      {"ab\\", '\\', "ab"},           // a trailing escape is dropped
      {"\\", '\\', ""},
      {"a\\\\\\", '\\', "a\\"},
      {"plain", '\\', "plain"},
      {"a\\b", '\0', "a\\b"},         // 0 turns escape handling off
      {"x^^y^z", '^', "x^yz"},
      {"", '\\', ""},
  };
  for (const Case& c : cases) {
    const size_t len = std::strlen(c.text);
    // Every sub-range [0, end): the count sizes an exact heap buffer that the copy fills.
    for (size_t end = 0; end <= len; ++end) {
      auto text = ExactCopy(c.text);
      const int32_t count = XmlCountUnescaped(c.escape, text.get(), text.get() + end);
      auto buffer = std::make_unique<char[]>(static_cast<size_t>(count) + 1);
      char* nul = XmlCopyUnescaped(buffer.get(), c.escape, text.get(), text.get() + end);
      EXPECT_EQ(nul - buffer.get(), count) << c.text << " end " << end;
      EXPECT_EQ(*nul, '\0');
      if (end == len) {
        EXPECT_STREQ(buffer.get(), c.expected) << c.text;
      }
    }
  }
  // The range end past the NUL: the walk stops at the NUL.
  auto text = ExactCopy("ab");
  EXPECT_EQ(XmlCountUnescaped('\\', text.get(), text.get() + 100), 2);
}

TEST(XmlText, CompareAndFindIgnoreAsciiCase) {
  EXPECT_EQ(XmlCompareNoCase("<![cdata[x", "<![CDATA[", 9, '\0'), 0);
  EXPECT_NE(XmlCompareNoCase("<![CDAT", "<![CDATA[", 9, '\0'), 0);  // ends at the NUL
  EXPECT_EQ(XmlCompareNoCase("a\\bc", "abc", 3, '\\'), 0);         // escapes at the position skipped
  EXPECT_NE(XmlCompareNoCase("\xC4", "\xE4", 1, '\0'), 0);          // only ASCII letters fold
  EXPECT_EQ(XmlCompareNoCase("ab", "abc", 10, '\0'), 1);            // n is bounded by the text
  const char* text = "x -- y --> z";
  EXPECT_EQ(XmlFindNoCase(text, "-->", 3, '\\'), text + 7);
  EXPECT_EQ(XmlFindStringNoCase(text, "Y", '\\'), text + 5);
  EXPECT_EQ(XmlFindStringNoCase(text, "?>", '\\'), text + std::strlen(text));
}

TEST(XmlText, SetStringTrimsUnescapesOrLeavesTheString) {
  struct Case {
    const char* text;
    bool trim;
    char escape;
    const char* before;
    const char* expected;
  };
  const Case cases[] = {
      {"  a b  ", false, '\\', "", "  a b  "},
      {"  a b  ", true, '\\', "", "a b"},
      {"   ", true, '\\', "old", "old"},  // nothing left after trimming: unchanged
      {"", false, '\\', "old", "old"},
      {" x\\y ", true, '\\', "", "xy"},
      {" x\\y ", true, '\0', "", "x\\y"},
      {"\t\r\nz", true, '\\', "", "z"},
  };
  for (const Case& c : cases) {
    std::string s = c.before;
    XmlSetString(c.text, c.text + std::strlen(c.text), s, c.trim, c.escape);
    EXPECT_EQ(s, c.expected) << '"' << c.text << '"';
  }
}

TEST(XmlEntities, TheFiveRowsInOrder) {
  const char chars[] = {'&', '"', '\'', '<', '>'};
  const char* refs[] = {"&amp;", "&quot;", "&apos;", "&lt;", "&gt;"};
  ASSERT_EQ(XmlDefaultEntityTable.GetCount(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    const XML_ENTITY* row = XmlDefaultEntityTable.GetAt(i);
    EXPECT_EQ(row->character, chars[i]);
    EXPECT_STREQ(row->reference, refs[i]);
    EXPECT_EQ(row->referenceLength, static_cast<int32_t>(std::strlen(refs[i])));
    EXPECT_EQ(XmlDefaultEntityTable.FindByChar(chars[i]), row);
    EXPECT_EQ(XmlDefaultEntityTable.FindByRef(refs[i]), row);
  }
  EXPECT_EQ(XmlDefaultEntityTable.FindByChar('x'), nullptr);
  EXPECT_EQ(XmlDefaultEntityTable.FindByRef("&amp"), nullptr);  // the ';' belongs to the reference
  EXPECT_EQ(XmlDefaultEntityTable.CountEncodable("a<b>&c"), 3);
}

TEST(XmlEntities, DecodeKnownReferencesAndKeepTheRest) {
  EXPECT_EQ(XmlDecodeEntities("&amp;&quot;&apos;&lt;&gt;"), "&\"'<>");
  EXPECT_EQ(XmlDecodeEntities("a &amp b &#38; c &AMP; &"), "a &amp b &#38; c &AMP; &");
  EXPECT_EQ(XmlDecodeEntities("&amp;lt;"), "&lt;");  // decoded once
  EXPECT_EQ(XmlEncodeEntities("a&b\"c'd<e>f"), "a&amp;b&quot;c&apos;d&lt;e&gt;f");
  EXPECT_EQ(XmlEncodeEntities("plain"), "plain");
}

namespace {

// Runs write(buffer, capacity) into exact heap buffers of every capacity from 0 to limit (one
// byte more would be reported by the sanitizer): a capacity of 0 takes nothing, any other
// ends with a NUL. check(out, capacity) is given what was written.
template <class Write, class Check>
void ForEveryCapacity(int32_t limit, Write write, Check check) {
  for (int32_t capacity = 0; capacity <= limit; ++capacity) {
    std::unique_ptr<char[]> buffer(capacity > 0 ? new char[static_cast<size_t>(capacity)] : nullptr);
    const int32_t n = write(buffer.get(), capacity);
    if (capacity == 0) {
      EXPECT_EQ(n, 0);
      continue;
    }
    ASSERT_LT(n, capacity);
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
    check(std::string(buffer.get(), static_cast<size_t>(n)), capacity);
  }
}

}  // namespace

TEST(XmlEntities, BufferFormsNeverWritePastTheCapacity) {
  const std::string plain = "x&y<z\"";
  const std::string encoded = XmlEncodeEntities(plain.c_str());
  ASSERT_EQ(encoded, "x&amp;y&lt;z&quot;");
  ForEveryCapacity(
      static_cast<int32_t>(encoded.size()) + 2,
      [&](char* buffer, int32_t capacity) { return XmlDefaultEntityTable.Encode(plain.c_str(), buffer, capacity); },
      [&](const std::string& out, int32_t capacity) {
        EXPECT_EQ(encoded.compare(0, out.size(), out), 0) << capacity;
        // Never a reference cut in part: the output decodes to a prefix of the text.
        const std::string back = XmlDecodeEntities(out.c_str());
        EXPECT_EQ(plain.compare(0, back.size(), back), 0) << capacity;
        if (capacity > static_cast<int32_t>(encoded.size())) {
          EXPECT_EQ(out, encoded);
        }
      });
  ForEveryCapacity(
      static_cast<int32_t>(plain.size()) + 2,
      [&](char* buffer, int32_t capacity) { return XmlDefaultEntityTable.Decode(encoded.c_str(), buffer, capacity); },
      [&](const std::string& out, int32_t capacity) { EXPECT_EQ(out, plain.substr(0, out.size())) << capacity; });
}

TEST(XmlEntities, ACustomTable) {
  static constexpr XML_ENTITY rows[] = {{'\\', "&bs;", 4}};
  constexpr CXmlEntityTable table(rows, 1);
  EXPECT_EQ(table.Encode("a\\b<"), "a&bs;b<");
  EXPECT_EQ(table.Decode("a&bs;b&lt;"), "a\\b&lt;");
  const CXmlEntityTable empty(nullptr, 3);
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_EQ(empty.Encode("<"), "<");
}
