// The parser: attribute forms, errors, sections, ordinary XML, and hostile or truncated text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xml/xml.h"
#include "xml_test_util.h"

using xmltest::Dump;
using xmltest::ExactCopy;
using xmltest::LinksConsistent;

namespace {

// Parses text into a parentless node (the package reader's way); "FAIL" when the parse fails.
std::string ParseNode(const std::string& text, XML_PARSE_INFO& info) {
  auto copy = ExactCopy(text);
  CXmlNode node;
  const char* end = node.Load(copy.get(), info);
  if (end == nullptr) return "FAIL";
  EXPECT_GE(end, copy.get());
  EXPECT_LE(end, copy.get() + text.size());
  EXPECT_TRUE(LinksConsistent(node, nullptr));
  return Dump(node);
}

std::string ParseNode(const std::string& text) {
  XML_PARSE_INFO info;
  return ParseNode(text, info);
}

std::string ParseDocument(const std::string& text, XML_PARSE_INFO* info = nullptr) {
  auto copy = ExactCopy(text);
  CXmlDocument document;
  const char* end = document.Load(copy.get(), info);
  EXPECT_TRUE(LinksConsistent(document, &document));
  if (end == nullptr) return "FAIL " + Dump(document);
  EXPECT_LE(end, copy.get() + text.size());
  return Dump(document);
}

}  // namespace

TEST(XmlParse, AttributeForms) {
  EXPECT_EQ(ParseNode("<a b=\"1 2\" c='3' d=4 e >x</a>"),
            "0:a=[x] @b=[1 2] @c=[3] @d=[4] @e=[]");
  EXPECT_EQ(ParseNode("<a q='say \"hi\"' r=\"it's\"/>"), "0:a @q=[say \"hi\"] @r=[it's]");
  EXPECT_EQ(ParseNode("<a b = \"1\"\tc\n=\r\n'2'/>"), "0:a @b=[1] @c=[2]");
  // An unquoted value ends at white space, '>' or "/>", not at a '/' inside it.
  EXPECT_EQ(ParseNode("<Pages v=3/><x/>"), "0:Pages @v=[3]");
  EXPECT_EQ(ParseNode("<a href=http://h/p>t</a>"), "0:a=[t] @href=[http://h/p]");
  EXPECT_EQ(ParseNode("<a e />"), "0:a @e=[]");
  // Entities and escapes in attribute values; a backslash protects the quote.
  EXPECT_EQ(ParseNode("<a v=\"&lt;&amp;&gt;\" w=\"x\\\"y\"/>"), "0:a @v=[<&>] @w=[x\"y]");
}

TEST(XmlParse, ErrorsCarryTheirCodesMessagesAndOffsets) {
  struct Case {
    const char* text;
    int32_t code;
    const char* message;
    int64_t offset;
  };
  const Case cases[] = {
      {"<a/ >", XML_ERROR_EMPTY_TAG_OPEN, "Element must be closed.", 3},
      {"<a><b/></a", XML_ERROR_CLOSE_TAG_MISSING, "it must be closed with </a>", 10},
      {"<a><b></a", XML_ERROR_CLOSE_TAG_MISSING, "it must be closed with </b>", 9},
      {"<a></a b>", XML_ERROR_CLOSE_TAG_MISSING, "it must be closed with </a>", 7},
      {"<b>x</c>", XML_ERROR_CLOSE_TAG_MISMATCH, "'<b> ... </c>' is not wel-formed.", 8},
      {"<Root><Descriptor></descriptor></Root>", XML_ERROR_CLOSE_TAG_MISMATCH,
       "'<Descriptor> ... </descriptor>' is not wel-formed.", 31},
      {"<a b>", XML_ERROR_BAD_ATTRIBUTE, "<a> attribute has error ", 3},
      {"<a c=\"1\" b/>", XML_ERROR_BAD_ATTRIBUTE, "<a> attribute has error ", 9},
      {"<a b", XML_ERROR_BAD_ATTRIBUTE, "<a> attribute has error ", 3},
      {"<a =\"1\">", XML_ERROR_BAD_ATTRIBUTE, "<a> attribute has error ", 3},
  };
  for (const Case& c : cases) {
    XML_PARSE_INFO info;
    EXPECT_EQ(ParseNode(c.text, info), "FAIL") << c.text;
    EXPECT_TRUE(info.errorFlag) << c.text;
    EXPECT_EQ(info.errorCode, c.code) << c.text;
    EXPECT_EQ(info.errorMessage, c.message) << c.text;
    EXPECT_EQ(info.errorOffset, c.offset) << c.text;
  }
}

TEST(XmlParse, TheFirstErrorIsKept) {
  XML_PARSE_INFO info;
  EXPECT_EQ(ParseNode("<b>x</c>", info), "FAIL");
  EXPECT_EQ(ParseNode("<a/ >", info), "FAIL");
  EXPECT_EQ(ParseNode("<ok/>", info), "0:ok");
  EXPECT_EQ(info.errorCode, XML_ERROR_CLOSE_TAG_MISMATCH);
  EXPECT_EQ(info.errorMessage, "'<b> ... </c>' is not wel-formed.");
  EXPECT_EQ(info.errorOffset, 8);
  // The defaults are a prototype, never written by a parse.
  EXPECT_FALSE(XmlDefaultParseInfo.errorFlag);
}

TEST(XmlParse, FailuresWithoutAnErrorRecord) {
  for (const char* text : {"", "no markup", "<a", "<a b='1", "<a b=", "<!-- only -->", "<?xml?>"}) {
    XML_PARSE_INFO info;
    EXPECT_EQ(ParseNode(text, info), "FAIL") << text;
    EXPECT_FALSE(info.errorFlag) << text;
  }
  CXmlNode node;
  EXPECT_EQ(node.Load(nullptr), nullptr);
}

TEST(XmlParse, ForceParseSkipsAStrayCloseTag) {
  XML_PARSE_INFO info;
  info.forceParse = true;
  EXPECT_EQ(ParseNode("<b>x</c><d/></b>", info), "0:b=[x] {0:d}");
  EXPECT_FALSE(info.errorFlag);
}

TEST(XmlParse, CloseTagsWithWhiteSpace) {
  // The '>' after the blank is part of the close tag, not the parent's text.
  EXPECT_EQ(ParseNode("<p><a></a ></p>"), "0:p {0:a}");
  EXPECT_EQ(ParseNode("<p><a>t</a\r\n>u</p>"), "0:p=[u] {0:a=[t]}");
  EXPECT_EQ(ParseNode("<p></ p >"), "0:p");
}

TEST(XmlParse, ElementText) {
  EXPECT_EQ(ParseNode("<a>&amp;&quot;&apos;&lt;&gt;</a>"), "0:a=[&\"'<>]");
  EXPECT_EQ(ParseNode("<a>&amp &#38; &unknown;</a>"), "0:a=[&amp &#38; &unknown;]");
  EXPECT_EQ(ParseNode("<a>C:\\dir\\f and \\\\ one</a>"), "0:a=[C:dirf and \\ one]");
  // Only the first non-blank run is kept; a blank run gives way to a later one.
  EXPECT_EQ(ParseNode("<a>x<b/>y</a>"), "0:a=[x] {0:b}");
  EXPECT_EQ(ParseNode("<a><b/>y<c/>z</a>"), "0:a=[y] {0:b, 0:c}");
  EXPECT_EQ(ParseNode("<a>\r\n  <b/>\r\n  y\r\n</a>"), "0:a=[\r\n  y\r\n] {0:b}");
  XML_PARSE_INFO trimmed;
  trimmed.trim = true;
  EXPECT_EQ(ParseNode("<a>\r\n  <b v=' 1 '/>\r\n  y\r\n</a>", trimmed), "0:a=[y] {0:b @v=[1]}");
  XML_PARSE_INFO plain;
  plain.decodeEntities = false;
  plain.escape = '\0';
  EXPECT_EQ(ParseNode("<a v='&lt;'>C:\\d &amp;</a>", plain), "0:a=[C:\\d &amp;] @v=[&lt;]");
  // A backslash protects '<' in the text.
  EXPECT_EQ(ParseNode("<a>1 \\< 2</a>"), "0:a=[1 < 2]");
  // Never closed: the element ends at the end of the text.
  EXPECT_EQ(ParseNode("<a><b>text"), "0:a {0:b=[text]}");
  EXPECT_EQ(ParseNode("<a>x<b/>tail"), "0:a=[x] {0:b}");
}

TEST(XmlParse, SectionsInsideElementsBecomeTheirChildren) {
  // Processing instruction, comment and CDATA inside elements, each followed by text or a close.
  EXPECT_EQ(ParseNode("<a><?pi x='1'?></a>"), "0:a {1:pi @x=[1]}");
  EXPECT_EQ(ParseNode("<a><?pi?>text</a>"), "0:a=[text] {1:pi}");
  EXPECT_EQ(ParseNode("<a><!--c--></a>"), "0:a {2:#COMMENT=[c]}");
  EXPECT_EQ(ParseNode("<a>t<!-- c --><b/><![CDATA[<raw> & \\]]></a>"),
            "0:a=[t] {2:#COMMENT=[ c ], 0:b, 3:#CDATA=[<raw> & \\]}");
  EXPECT_EQ(ParseNode("<a><!--1--><!--2-->x</a>"), "0:a=[x] {2:#COMMENT=[1], 2:#COMMENT=[2]}");
  // Openers are compared without regard to case.
  EXPECT_EQ(ParseNode("<a><![cdata[x]]></a>"), "0:a {3:#CDATA=[x]}");
  // The parent link of a section is the element that holds it.
  CXmlNode node;
  ASSERT_NE(node.Load("<a><b><!--c--></b></a>"), nullptr);
  const CXmlNode* comment = node.FindChild("b")->GetChildAt(0);
  EXPECT_EQ(comment->GetParent(), node.FindChild("b"));
}

TEST(XmlParse, SectionsAroundTheRoot) {
  // Without a document (the package reader's case) they are passed over.
  EXPECT_EQ(ParseNode("<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<Root a='1'/>"), "0:Root @a=[1]");
  EXPECT_EQ(ParseNode("<?xml version=\"1.0\"?>\n<Root/>"), "0:Root");
  EXPECT_EQ(ParseNode("<?pi?>text<b/>"), "0:b");
  // With a document they are its children, in order.
  EXPECT_EQ(ParseDocument("<?xml version=\"1.0\" encoding='UTF-8'?>\r\n<!--c-->\r\n<r/>\r\n<!--after-->"),
            "4: {1:xml @version=[1.0] @encoding=[UTF-8], 2:#COMMENT=[c], 0:r, 2:#COMMENT=[after]}");
  EXPECT_EQ(ParseDocument("<?xml version=1.0?><r/>"), "4: {1:xml @version=[1.0], 0:r}");
  EXPECT_EQ(ParseDocument("<?xml version?><r/>"), "4: {1:xml @version=[], 0:r}");
  // No root: the parse fails, the sections read so far stay.
  EXPECT_EQ(ParseDocument("<!--c-->"), "FAIL 4: {2:#COMMENT=[c]}");
  EXPECT_EQ(ParseDocument("</x>"), "FAIL 4:");
  // A second load replaces the first.
  CXmlDocument document;
  ASSERT_NE(document.Load("<one/>"), nullptr);
  ASSERT_NE(document.Load("<two/>"), nullptr);
  EXPECT_EQ(Dump(document), "4: {0:two}");
  EXPECT_EQ(document.GetRoot()->GetName(), "two");
}

TEST(XmlParse, DeclarationAttributeErrorsAreNotRecorded) {
  XML_PARSE_INFO info;
  EXPECT_EQ(ParseDocument("<?xml a =?><r/>", &info), "4: {1:xml @a=[], 0:r}");
  EXPECT_FALSE(info.errorFlag);
}

TEST(XmlParse, MissingTerminatorsEndAtTheText) {
  EXPECT_EQ(ParseDocument("<r/><!-- open"), "4: {0:r, 2:#COMMENT=[ open]}");
  EXPECT_EQ(ParseDocument("<r/><![CDATA[x]"), "4: {0:r, 3:#CDATA=[x]]}");
  EXPECT_EQ(ParseDocument("<?xml v='1'"), "FAIL 4: {1:xml @v=[1]}");
  EXPECT_EQ(ParseNode("<a><!-- x"), "0:a {2:#COMMENT=[ x]}");
  EXPECT_EQ(ParseNode("<a b=\"open/>"), "FAIL");
}

TEST(XmlParse, ReloadingReplacesNameValueAndContent) {
  CXmlNode node;
  ASSERT_NE(node.Load("<a x='1'>old<b/></a>"), nullptr);
  ASSERT_NE(node.Load("<c>new</c>"), nullptr);
  EXPECT_EQ(Dump(node), "0:c=[new]");
}

TEST(XmlParse, NestingIsBounded) {
  auto nest = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<e>";
    for (int i = 0; i < levels; ++i) s += "</e>";
    return s;
  };
  XML_PARSE_INFO info;
  CXmlNode node;
  EXPECT_NE(node.Load(nest(XML_MAX_DEPTH).c_str(), info), nullptr);
  EXPECT_FALSE(info.errorFlag);
  EXPECT_EQ(node.Load(nest(XML_MAX_DEPTH + 1).c_str(), info), nullptr);
  EXPECT_EQ(info.errorCode, XML_ERROR_NESTING_TOO_DEEP);
  EXPECT_EQ(info.errorMessage, "<e> is nested too deeply.");
  // A bomb of a million open tags fails cleanly too.
  std::string bomb;
  for (int i = 0; i < 1000000; ++i) bomb += "<x>";
  XML_PARSE_INFO bombInfo;
  EXPECT_EQ(ParseNode(bomb, bombInfo), "FAIL");
  EXPECT_EQ(bombInfo.errorCode, XML_ERROR_NESTING_TOO_DEEP);
}

TEST(XmlParse, HighBytesAreOrdinaryText) {
  const std::string text = "<Gr\xC3\xBC\xC3\x9F" " n\xC3\xA4me='\xE2\x82\xAC'>\xC3\x84rger \xFF\x80</Gr\xC3\xBC\xC3\x9F>";
  EXPECT_EQ(ParseNode(text), "0:Gr\xC3\xBC\xC3\x9F=[\xC3\x84rger \xFF\x80] @n\xC3\xA4me=[\xE2\x82\xAC]");
  // A UTF-8 byte order mark before the declaration is passed over like any text before a '<'.
  EXPECT_EQ(ParseNode("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<Root/>"), "0:Root");
}

// ---------------------------------------------------------------------------------------------
// A representative descriptor: declaration, comments, CDATA, attributes of every form, nesting,
// entities, backslashes and UTF-8 text.

namespace {

const char kDescriptor[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- content package descriptor -->\r\n"
    "<Package kind='content' flag id=7 path=\"C:\\\\out\\\\\">\r\n"
    "  <Descriptor>\r\n"
    "    <Pages> 3</Pages>\r\n"
    "    <Layouts>1</Layouts>\r\n"
    "    <DocType>2</DocType>\r\n"
    "    <Format>Plan &amp; section &lt;A&gt; &quot;x&quot; &apos;y&apos;</Format>\r\n"
    "    <Pagenames><P1>C:\\dir\\f</P1><!-- second --><P2 a=\"1\"/><![CDATA[raw <b>]]>"
    "<P3>\xC3\x84rger \xC3\xBC</P3 ></Pagenames>\r\n"
    "    <Layoutnames><?pi x?><L>one</L></Layoutnames>\r\n"
    "  </Descriptor>\r\n"
    "</Package>\r\n"
    "<!-- trailing -->\r\n";

}  // namespace

TEST(XmlParse, TheRepresentativeDescriptor) {
  CXmlNode node;
  XML_PARSE_INFO info = XmlDefaultParseInfo;
  ASSERT_NE(node.Load(kDescriptor, info), nullptr);
  EXPECT_FALSE(info.errorFlag);
  EXPECT_EQ(node.GetName(), "Package");
  EXPECT_STREQ(node.GetAttrValue("path"), "C:\\out\\");
  EXPECT_STREQ(node.GetAttrValue("id"), "7");
  EXPECT_STREQ(node.GetAttrValue("flag"), "");
  const CXmlNode* d = node.FindChild("Descriptor");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(node.FindChild("descriptor"), nullptr);
  EXPECT_EQ(d->GetChildCount(), 6);
  EXPECT_STREQ(d->GetChildValue("Pages"), " 3");
  EXPECT_STREQ(d->GetChildValue("Format"), "Plan & section <A> \"x\" 'y'");
  EXPECT_EQ(Dump(*d->FindChild("Pagenames")),
            "0:Pagenames {0:P1=[C:dirf], 2:#COMMENT=[ second ], 0:P2 @a=[1], 3:#CDATA=[raw <b>], "
            "0:P3=[\xC3\x84rger \xC3\xBC]}");
  EXPECT_EQ(Dump(*d->FindChild("Layoutnames")), "0:Layoutnames {1:pi @x=[], 0:L=[one]}");

  CXmlDocument document;
  ASSERT_NE(document.Load(kDescriptor), nullptr);
  ASSERT_EQ(document.GetChildCount(), 4);
  EXPECT_EQ(document.GetChildAt(0)->GetType(), XML_NODE_DECLARATION);
  EXPECT_EQ(Dump(*document.GetRoot()), Dump(node));
  EXPECT_EQ(document.GetChildAt(3)->GetValue(), " trailing ");
}

// Every prefix of the descriptor, and texts that stop right after the openers, parsed from exact
// heap copies into a node and a document and written back. Under the sanitizer build any read
// past a terminator, leak or undefined behaviour fails the test.
TEST(XmlParse, EveryPrefixOfTheDescriptorIsSafe) {
  std::vector<std::string> texts;
  const std::string full = kDescriptor;
  for (size_t n = 0; n <= full.size(); ++n) texts.push_back(full.substr(0, n));
  for (const char* tail : {"<", "<!--", "<?", "<![CDATA[", "</", "<a b=\"", "<a b='", "<a b=", "<a b",
                           "<a/", "<a>\\", "<a b='\\", "<?x a='", "<?x a=", "<a></a "}) {
    texts.push_back(tail);
    texts.push_back(std::string("<r>") + tail);
  }
  XML_PARSE_INFO variants[3];
  variants[1].trim = true;
  variants[1].forceParse = true;
  variants[2].escape = '\0';
  variants[2].decodeEntities = false;
  size_t parsed = 0;
  for (const std::string& text : texts) {
    for (const XML_PARSE_INFO& variant : variants) {
      XML_PARSE_INFO info = variant;
      auto copy = ExactCopy(text);
      CXmlNode node;
      const char* end = node.Load(copy.get(), info);
      if (end != nullptr) {
        ++parsed;
        ASSERT_GE(end, copy.get());
        ASSERT_LE(end, copy.get() + text.size());
        (void)node.GetXml();
        (void)node.GetText();
      }
      if (info.errorFlag) {
        ASSERT_GE(info.errorOffset, 0);
        ASSERT_LE(info.errorOffset, static_cast<int64_t>(text.size()));
      }
      info = variant;
      auto copy2 = ExactCopy(text);
      CXmlDocument document;
      end = document.Load(copy2.get(), &info);
      if (end != nullptr) {
        ASSERT_LE(end, copy2.get() + text.size());
      }
      ASSERT_TRUE(LinksConsistent(document, &document));
      (void)document.GetXml();
    }
  }
  EXPECT_GT(parsed, full.size());  // most prefixes hold an element
}
