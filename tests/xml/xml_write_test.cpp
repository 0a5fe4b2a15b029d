// Output, text content, and the round trip parse(write(tree)) == tree.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xml/xml.h"
#include "xml_test_util.h"

using xmltest::Dump;
using xmltest::LinksConsistent;

namespace {

// Holds the raw pointer from CreateNode in a unique_ptr, so a test's root node is deleted when the
// test ends, including an early exit from a failed ASSERT. Pointers returned by AppendChild are
// used bare and are not deleted here.
std::unique_ptr<CXmlNode> Node(const char* name, const char* value = "") {
  return std::unique_ptr<CXmlNode>(CXmlNode::CreateNode(name, value));
}

// Changes line breaking only; entity encoding and the quote keep their defaults. The options come
// back by value, so a test can alter its copy further.
XML_WRITE_OPTIONS Flat() {
  XML_WRITE_OPTIONS options;
  options.newline = false;
  return options;
}

// The names match those the parser gives such nodes, as the Dump text further down shows, so built
// and parsed trees compare equal. A type other than comment gets the #CDATA name, so pass only
// those two.
CXmlNode* AppendSection(CXmlNode& parent, XML_NODE_TYPE type, const char* value) {
  CXmlNode* node = parent.AppendChild(type == XML_NODE_COMMENT ? "#COMMENT" : "#CDATA", value);
  node->SetType(type);
  return node;
}

}  // namespace

TEST(XmlWrite, ExactTextOfSmallTrees) {
  auto e = Node("e");
  e->AppendAttr("a", "1");
  // An empty element with attributes ends in " />", one without in "/>". Even the outermost
  // element starts with a line break.
  EXPECT_EQ(e->GetXml(), "\r\n<e a=\"1\" />");
  EXPECT_EQ(Node("e")->GetXml(), "\r\n<e/>");

  auto a = Node("a", "x");
  a->AppendChild("b", "");
  XML_WRITE_OPTIONS options;
  // An element's own value is written after its children. With a child present it gets its own
  // indented line; without one it stays inline, as in <t>v</t> below.
  EXPECT_EQ(a->GetXml(options), "\r\n<a>\r\n\t<b/>\r\n\tx\r\n</a>");
  // Writing nested levels must leave the caller's depth as it was, because options are reused for
  // several calls, here and in the round trip.
  EXPECT_EQ(options.depth, 0);
  EXPECT_EQ(a->GetXml(Flat()), "<a><b/>x</a>");
  // A starting depth of 2 puts two tabs before the outer tags and three before their content.
  options.depth = 2;
  EXPECT_EQ(a->GetXml(options), "\r\n\t\t<a>\r\n\t\t\t<b/>\r\n\t\t\tx\r\n\t\t</a>");
  EXPECT_EQ(Node("t", "v")->GetXml(), "\r\n<t>v</t>");

  auto nested = Node("r");
  nested->AppendChild("s", "")->AppendChild("t", "1");
  EXPECT_EQ(nested->GetXml(), "\r\n<r>\r\n\t<s>\r\n\t\t<t>1</t>\r\n\t</s>\r\n</r>");

  XML_WRITE_OPTIONS single;
  single.quote = '\'';
  auto q = Node("q");
  // Changing the delimiter does not change what is encoded: both kinds of quote still become
  // entities.
  q->AppendAttr("v", "it's \"so\"");
  EXPECT_EQ(q->GetXml(single), "\r\n<q v='it&apos;s &quot;so&quot;' />");
}

TEST(XmlWrite, EntityEncodingOnAndOff) {
  auto e = Node("e", "&\"'<>");
  e->AppendAttr("a", "&\"'<>");
  EXPECT_EQ(e->GetXml(Flat()),
            "<e a=\"&amp;&quot;&apos;&lt;&gt;\" >&amp;&quot;&apos;&lt;&gt;</e>");
  XML_WRITE_OPTIONS raw = Flat();
  raw.encodeEntities = false;
  // Unencoded, except the quote inside an attribute value, which would end it.
  EXPECT_EQ(e->GetXml(raw), "<e a=\"&&quot;'<>\" >&\"'<></e>");
  // With no entity table, encoding has nothing to apply and the output equals the unencoded one.
  // The delimiter quote is still escaped, so that step must not depend on the table.
  raw.entities = nullptr;
  raw.encodeEntities = true;
  EXPECT_EQ(e->GetXml(raw), "<e a=\"&&quot;'<>\" >&\"'<></e>");
}

TEST(XmlWrite, DocumentsBeginWithTheDeclaration) {
  CXmlDocument document;
  CXmlNode* declaration = document.AppendChild("xml", "");
  declaration->SetType(XML_NODE_DECLARATION);
  declaration->AppendAttr("version", "1.0");
  AppendSection(document, XML_NODE_COMMENT, "c");
  document.AppendChild("r", "")->AppendChild("s", "v");
  // The document writes no tag of its own, and its children start at depth 0. The declaration gets
  // no line break before it, since XML allows nothing ahead of it.
  EXPECT_EQ(document.GetXml(),
            "<?xml version=\"1.0\" ?>\r\n<!--c-->\r\n<r>\r\n\t<s>v</s>\r\n</r>");
  EXPECT_EQ(document.GetXml(Flat()), "<?xml version=\"1.0\" ?><!--c--><r><s>v</s></r>");
}

TEST(XmlWrite, ConstructsThatCannotHoldTheirTextAreMadeSafe) {
  auto r = Node("r");
  // XML forbids "--" inside a comment and "-" at its end, so a space follows each hyphen that
  // precedes another hyphen or ends the text.
  AppendSection(*r, XML_NODE_COMMENT, "a--b-->c-");
  // "]]>" would close the section early, so the text is split between "]]" and ">" over two
  // sections.
  AppendSection(*r, XML_NODE_CDATA, "x]]>y");
  // An element without a name has no valid tag, so it is left out together with its value and its
  // child.
  r->AppendChild("", "nameless")->AppendChild("inner", "");
  EXPECT_EQ(r->GetXml(Flat()),
            "<r><!--a- -b- ->c- --><![CDATA[x]]]]><![CDATA[>y]]></r>");
  // It reads back; the split CDATA section gives its text in two pieces.
  CXmlNode back;
  ASSERT_NE(back.Load(r->GetXml(Flat()).c_str()), nullptr);
  // The spaces added to the comment stay in the value after reading. Dump puts values in brackets,
  // so [x]]] is the value "x]]".
  EXPECT_EQ(Dump(back), "0:r {2:#COMMENT=[a- -b- ->c- ], 3:#CDATA=[x]]], 3:#CDATA=[>y]}");
}

TEST(XmlWrite, TextContent) {
  CXmlDocument document;
  CXmlNode* root = document.AppendChild("root", "x");
  root->AppendChild("child", "y");
  // Children's text comes before the node's own value, the same order GetXml uses.
  EXPECT_EQ(document.GetText(), "yx");
  AppendSection(*root, XML_NODE_COMMENT, "not text");
  AppendSection(*root, XML_NODE_CDATA, "<c>");
  root->SetValue("a&b");
  // Comments add nothing, CDATA text is given as it stands, and element values are encoded by
  // default.
  EXPECT_EQ(document.GetText(), "y<c>a&amp;b");
  // The options reach every level.
  root->FindChild("child")->SetValue("<y>");
  XML_WRITE_OPTIONS raw;
  raw.encodeEntities = false;
  EXPECT_EQ(root->GetText(raw), "<y><c>a&b");
  EXPECT_EQ(root->GetChildText("child", raw), "<y>");
  EXPECT_EQ(Node("e")->GetText(), "");
}

// ---------------------------------------------------------------------------------------------
// Round trip over a table of trees: written with and without line breaks, read back (trimming
// the indentation away, or reading the flat text as it stands), and compared node by node.

namespace {

// Holds all five characters that have predefined entities, several of them repeated, so replacing
// only the first occurrence would show.
const char kAllEntities[] = "Tom & Jerry's \"<best>\" & <worst>";

// Each case fills a node; a document case fills a CXmlDocument and is read back as one.
struct RoundTripCase {
  const char* label;
  // Selects which object is filled, which one reads the text back, and what LinksConsistent is
  // given.
  bool document;
  std::function<void(CXmlNode&)> fill;
};

// Element values here must not begin or end with whitespace, because the pass with line breaks
// trims it away on reading. Comment text is expected to keep its blanks, as " a comment " checks.
const RoundTripCase kRoundTripCases[] = {
    {"single element", false, [](CXmlNode& e) { e.SetName("e"); }},
    {"element text with every entity", false,
     [](CXmlNode& t) {
       t.SetName("t");
       t.SetValue(kAllEntities);
     }},
    {"attributes with every entity", false,
     [](CXmlNode& e) {
       e.SetName("e");
       e.AppendAttr("a", kAllEntities);
       e.AppendAttr("b", "");
       // Repeats an attribute name; whatever AppendAttr makes of the duplicate must come back
       // unchanged.
       e.AppendAttr("a", "again");
     }},
    {"nesting, order and text after children", false,
     [](CXmlNode& r) {
       r.SetName("Descriptor");
       r.AppendChild("Pages", "3");
       CXmlNode* names = r.AppendChild("Pagenames", "");
       names->AppendChild("P", "first \xC3\xA4");
       names->AppendChild("P", "second")->AppendAttr("n", "2");
       names->AppendChild("Q", "");
       r.AppendChild("Format", "A<B>&C");
       r.SetValue("own text");
     }},
    {"backslashes in text and attributes, one at the end", false,
     [](CXmlNode& r) {
       r.SetName("r");
       // Both values end in a backslash, right before "</P>" and right before the closing quote. A
       // reader that took backslash as an escape would run past the delimiter.
       r.AppendChild("P", "C:\\dir\\")->AppendAttr("path", "\\\\server\\share\\");
       r.AppendAttr("q", "a\\\"b");
       r.SetValue("\\<not a tag>");
     }},
    {"sections inside elements", false,
     [](CXmlNode& r) {
       r.SetName("r");
       AppendSection(r, XML_NODE_COMMENT, " a comment ");
       CXmlNode* pi = r.AppendChild("pi", "");
       pi->SetType(XML_NODE_DECLARATION);
       pi->AppendAttr("x", "1");
       CXmlNode* s = r.AppendChild("s", "t");
       // The section must come back as a child of its own, not merged into the value "t" of its
       // parent.
       AppendSection(*s, XML_NODE_CDATA, "<raw> & \"stuff\"");
       AppendSection(*s, XML_NODE_COMMENT, "inner");
       r.AppendChild("u", "");
     }},
    {"document with declaration and comments", true,
     [](CXmlNode& document) {
       CXmlNode* declaration = document.AppendChild("xml", "");
       declaration->SetType(XML_NODE_DECLARATION);
       declaration->AppendAttr("version", "1.0");
       declaration->AppendAttr("encoding", "UTF-8");
       AppendSection(document, XML_NODE_COMMENT, "before");
       CXmlNode* root = document.AppendChild("root", kAllEntities);
       root->AppendChild("a", "")->AppendAttr("k", "'v'");
       AppendSection(document, XML_NODE_COMMENT, "after");
     }},
    {"deep nesting", false,
     [](CXmlNode& r) {
       r.SetName("l0");
       CXmlNode* n = &r;
       // Moves n down one level per step, from l1 to l99 below l0, so 100 elements are nested and
       // the text lands in the innermost.
       for (int i = 1; i < 100; ++i) n = n->AppendChild("l" + std::to_string(i), "");
       n->SetValue("bottom");
     }},
};

}  // namespace

TEST(XmlWrite, RoundTripGivesTheSameTree) {
  for (const RoundTripCase& c : kRoundTripCases) {
    CXmlNode node;
    CXmlDocument document;
    CXmlNode& tree = c.document ? static_cast<CXmlNode&>(document) : node;
    c.fill(tree);
    for (bool newline : {true, false}) {
      XML_WRITE_OPTIONS options;
      options.newline = newline;
      const std::string text = tree.GetXml(options);
      XML_PARSE_INFO info;
      info.trim = newline;  // the indentation is not part of the values
      CXmlNode backNode;
      CXmlDocument backDocument;
      CXmlNode& back = c.document ? static_cast<CXmlNode&>(backDocument) : backNode;
      // The two Load calls take the parse info differently, the document's by address, so each is
      // made on the concrete object and not through back.
      const char* end = c.document ? backDocument.Load(text.c_str(), &info) : backNode.Load(text.c_str(), info);
      ASSERT_NE(end, nullptr) << c.label << "\n" << text;
      EXPECT_FALSE(info.errorFlag) << c.label;
      EXPECT_EQ(Dump(back), Dump(tree)) << c.label << (newline ? " (lines)" : " (flat)") << "\n" << text;
      EXPECT_TRUE(LinksConsistent(back, c.document ? &back : nullptr)) << c.label;
      // Writing the tree read back must give identical text, which also catches differences that
      // Dump might not show.
      EXPECT_EQ(back.GetXml(options), text) << c.label;
    }
  }
}
