// The document model: navigation and the rules that keep a tree a tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/xml/xml.h"
#include "xml_test_util.h"

using xmltest::Dump;
using xmltest::LinksConsistent;

namespace {

// root { a { a1, a2 { deep } }, #COMMENT, b @k=v @k=w, a }
std::unique_ptr<CXmlNode> SampleTree() {
  auto root = std::unique_ptr<CXmlNode>(CXmlNode::CreateNode("root", ""));
  CXmlNode* a = root->AppendChild("a", "first");
  a->AppendChild("a1", "x");
  a->AppendChild("a2", "")->AppendChild("deep", "d");
  CXmlNode* comment = root->AppendChild("#COMMENT", " note ");
  comment->SetType(XML_NODE_COMMENT);
  CXmlNode* b = root->AppendChild("b", "");
  b->AppendAttr("k", "v");
  b->AppendAttr("k", "w");
  root->AppendChild("a", "second");
  return root;
}

}  // namespace

TEST(XmlModel, Navigation) {
  auto root = SampleTree();
  EXPECT_EQ(root->GetChildCount(), 4);  // the comment counts
  EXPECT_EQ(root->GetChildAt(-1), nullptr);
  EXPECT_EQ(root->GetChildAt(4), nullptr);
  EXPECT_EQ(root->GetChildAt(1)->GetName(), "#COMMENT");
  EXPECT_EQ(root->FindChild("a")->GetValue(), "first");
  EXPECT_EQ(root->FindChild("A"), nullptr);  // case-sensitive
  EXPECT_STREQ(root->GetChildValue("a"), "first");
  EXPECT_EQ(root->GetChildValue("zz"), nullptr);
  ASSERT_EQ(root->GetChildren("a").size(), 2u);
  EXPECT_EQ(root->GetChildren("a")[1]->GetValue(), "second");
  EXPECT_EQ(root->GetChildren().size(), 4u);
  EXPECT_STREQ(root->GetChildAttrValue("b", "k"), "v");
  EXPECT_EQ(root->GetChildAttr("b", "missing"), nullptr);
  EXPECT_EQ(root->GetChildAttr("missing", "k"), nullptr);
  const CXmlNode* b = root->FindChild("b");
  EXPECT_EQ(b->GetAttrs("k").size(), 2u);
  EXPECT_EQ(b->GetAttrAt(-1), nullptr);
  EXPECT_EQ(b->GetAttrAt(2), nullptr);
  EXPECT_EQ(b->GetAttrAt(1)->GetValue(), "w");
  EXPECT_EQ(root->GetChildText("a"), "xdfirst");  // the children's text, then its own
  EXPECT_EQ(root->GetChildText("zz"), "");
}

TEST(XmlModel, FindDescendantIsDepthFirstInDocumentOrder) {
  auto root = SampleTree();
  EXPECT_EQ(root->FindDescendant("deep")->GetValue(), "d");
  EXPECT_EQ(root->FindDescendant("a")->GetValue(), "first");  // before the later sibling
  EXPECT_EQ(root->FindDescendant("root"), nullptr);           // the node itself is not compared
  // A descendant of an earlier child is found before a later child of the same name.
  auto t = std::unique_ptr<CXmlNode>(CXmlNode::CreateNode("t", ""));
  t->AppendChild("x", "")->AppendChild("k", "inner");
  t->AppendChild("k", "outer");
  EXPECT_EQ(t->FindDescendant("k")->GetValue(), "inner");
}

TEST(XmlModel, RemoveAndDetach) {
  auto root = SampleTree();
  auto stranger = std::unique_ptr<CXmlNode>(CXmlNode::CreateNode("s", ""));
  EXPECT_FALSE(root->RemoveChild(stranger.get()));
  EXPECT_FALSE(root->RemoveChild(nullptr));
  EXPECT_FALSE(root->RemoveChild(root->FindDescendant("deep")));  // a grandchild is not a child
  EXPECT_EQ(root->GetChildCount(), 4);

  std::unique_ptr<CXmlNode> a(root->DetachChild(root->FindChild("a")));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(a->GetChildCount(), 2);  // alive, with its subtree
  EXPECT_EQ(root->GetChildCount(), 3);
  EXPECT_EQ(root->DetachChild(a.get()), nullptr);

  CXmlNode* b = root->FindChild("b");
  CXmlAttr* k = b->GetAttr("k");
  std::unique_ptr<CXmlAttr> detached(b->DetachAttr(k));
  EXPECT_EQ(detached->GetParent(), nullptr);
  EXPECT_EQ(b->GetAttrCount(), 1);
  EXPECT_FALSE(b->RemoveAttr(detached.get()));
  EXPECT_TRUE(b->RemoveAttr(b->GetAttrAt(0)));
  EXPECT_EQ(b->GetAttrCount(), 0);
  EXPECT_TRUE(root->RemoveChild(b));
  EXPECT_EQ(Dump(*root), "0:root {2:#COMMENT=[ note ], 0:a=[second]}");
}

TEST(XmlModel, AppendRefusesWhatWouldBreakTheTree) {
  auto root = SampleTree();
  CXmlNode* a = root->FindChild("a");
  CXmlNode* deep = root->FindDescendant("deep");
  EXPECT_EQ(root->AppendChild(root.get()), nullptr);  // itself
  EXPECT_EQ(deep->AppendChild(root.get()), nullptr);  // an ancestor (root has no parent)
  EXPECT_EQ(deep->AppendChild(a), nullptr);           // attached elsewhere, and an ancestor
  EXPECT_EQ(root->AppendChild(deep), nullptr);        // attached elsewhere
  EXPECT_EQ(root->AppendChild(nullptr), nullptr);
  CXmlDocument document;
  EXPECT_EQ(root->AppendChild(&document), nullptr);   // a document is never a child
  EXPECT_EQ(root->FindChild("b")->AppendAttr(root->FindChild("b")->GetAttrAt(0)), nullptr);
  EXPECT_EQ(root->AppendAttr(nullptr), nullptr);
  EXPECT_EQ(Dump(*root), Dump(*SampleTree()));
  EXPECT_TRUE(LinksConsistent(*root, nullptr));
}

TEST(XmlModel, AppendAndDetachCarryTheDocumentOverTheSubtree) {
  auto document = std::make_unique<CXmlDocument>();
  EXPECT_EQ(document->GetType(), XML_NODE_DOCUMENT);
  EXPECT_EQ(document->GetRoot(), nullptr);
  std::unique_ptr<CXmlNode> tree = SampleTree();
  CXmlNode* root = document->AppendChild(tree.release());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(document->GetRoot(), root);
  EXPECT_TRUE(LinksConsistent(*root, document.get()));

  std::unique_ptr<CXmlNode> a(root->DetachChild(root->FindChild("a")));
  EXPECT_TRUE(LinksConsistent(*a, nullptr));
  document.reset();  // nothing in the detached subtree refers to the freed document
  EXPECT_EQ(a->FindDescendant("deep")->GetDocument(), nullptr);
}

TEST(XmlModel, CopyNodeCopiesNameValueTypeAndAttributesOnly) {
  auto root = SampleTree();
  auto copy = std::unique_ptr<CXmlNode>(CXmlNode::CreateNode("old", "old"));
  copy->AppendChild("dropped", "");
  copy->CopyNode(root->FindChild("b"));
  EXPECT_EQ(Dump(*copy), "0:b @k=[v] @k=[w]");
  EXPECT_EQ(copy->GetParent(), nullptr);  // a detached copy claims no parent
  EXPECT_TRUE(LinksConsistent(*copy, nullptr));
}

TEST(XmlModel, CopyBranchOfThreeLevelsBuildsANewTree) {
  auto root = SampleTree();
  CXmlDocument document;
  CXmlNode* copy = document.AppendBranch(root.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Dump(*copy), Dump(*root));
  EXPECT_EQ(copy->GetParent(), &document);
  EXPECT_TRUE(LinksConsistent(*copy, &document));
  EXPECT_NE(copy->FindDescendant("deep"), root->FindDescendant("deep"));
  EXPECT_EQ(copy->FindDescendant("deep")->GetParent()->GetParent(), copy->FindChild("a"));
  EXPECT_EQ(document.AppendBranch(nullptr), nullptr);
}

TEST(XmlModel, CopyingOntoItselfOrFromInsideIsSafe) {
  const std::string original = Dump(*SampleTree());
  {
    auto root = SampleTree();
    root->CopyNode(root.get());
    root->CopyBranch(root.get());
    EXPECT_EQ(Dump(*root), original);
  }
  {
    // The source lies in the subtree that the copy replaces.
    auto root = SampleTree();
    root->CopyBranch(root->FindChild("a"));
    EXPECT_EQ(Dump(*root), "0:a=[first] {0:a1=[x], 0:a2 {0:deep=[d]}}");
    EXPECT_TRUE(LinksConsistent(*root, nullptr));
  }
  {
    auto root = SampleTree();
    root->CopyNode(root->FindDescendant("deep"));
    EXPECT_EQ(Dump(*root), "0:deep=[d]");
  }
  {
    // The target lies inside the source: the source is copied as it was.
    auto root = SampleTree();
    CXmlNode* a2 = root->FindDescendant("a2");
    a2->CopyBranch(root.get());
    EXPECT_EQ(Dump(*a2), original);
    EXPECT_TRUE(LinksConsistent(*root, nullptr));
  }
}

TEST(XmlModel, DeepTreesAreFreedAndWalkedWithoutRecursion) {
  // Far deeper than any stack would allow for a recursive walk.
  auto root = std::unique_ptr<CXmlNode>(CXmlNode::CreateNode("n", ""));
  CXmlNode* node = root.get();
  for (int i = 0; i < 100000; ++i) node = node->AppendChild("n", "");
  node->SetValue("bottom");
  EXPECT_EQ(root->FindDescendant("missing"), nullptr);
  EXPECT_EQ(root->GetText(), "bottom");
  XML_WRITE_OPTIONS flat;
  flat.newline = false;
  EXPECT_EQ(root->GetXml(flat).size(), 100001u * 7 + 6);  // <n>...bottom...</n>
  auto copy = std::unique_ptr<CXmlNode>(CXmlNode::CreateNode("", ""));
  copy->CopyBranch(root.get());
  EXPECT_EQ(copy->GetText(), "bottom");
  root.reset();
  copy.reset();
}
