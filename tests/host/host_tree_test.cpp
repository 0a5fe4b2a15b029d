// The host's document tree as the filters see it: child lookup and creation on every route,
// typed attributes, creation details, fault injection, and reference accounting.
#include <gtest/gtest.h>

#include "host/QvHostBuild.h"
#include "tests/platform/test_util.h"

using namespace qvhost;

namespace {

class HostTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Faults().Reset();
    // Counted before the document exists, so TearDown can demand the same number once it is gone.
    live_ = LiveHostObjects();
    doc_ = HostDocument::Create();
  }
  void TearDown() override {
    // The document goes before the count is taken, and the test's own references went when its
    // body ended, so an object still counted is held by a leaked reference.
    doc_.reset();
    Faults().Reset();
    EXPECT_EQ(LiveHostObjects(), live_) << "host objects leaked";
  }

  // Creates a child through the document's IQvDocument.
  HRESULT DocCreate(const VARIANT& index, const VARIANT& type, HostRef<IDispatch>& child, VARIANT* descriptor = nullptr) {
    return doc_->CreateChild(index, type, VARIANT_TRUE, descriptor, child.put());
  }
  HostRef<IQvContentsNode> NewContents(const char* name) {
    HostRef<IDispatch> child;
    // EXPECT, since ASSERT cannot be used in a function that returns a value. A failed create
    // gives a null node, which the first test checks before use.
    EXPECT_EQ(DocCreate(VarBstr(name), VarI2(QV_CONTENTS), child), S_OK);
    return QueryAs<IQvContentsNode>(child.get());
  }

  int64_t live_ = 0;
  HostRef<HostDocument> doc_;
};

TEST_F(HostTree, GetChildByNameByPositionAndAbsent) {
  HostRef<IQvContentsNode> contents = NewContents("Contents");
  ASSERT_TRUE(contents);
  HostRef<IQvChildren> children = QueryAs<IQvChildren>(contents.get());
  ASSERT_TRUE(children);

  // Pages created in the order 3 (VT_I4), "Page 2" (VT_BSTR), then one more named page.
  HostRef<IDispatch> a, b, c;
  // The first page carries index 3 so that its position, 1, and its index differ; a lookup that
  // mixes up the two would find the wrong page.
  ASSERT_EQ(children->CreateChild(VarI4(3), VarI4(QV_CONTAINER), VARIANT_TRUE, nullptr, a.put()), S_OK);
  ASSERT_EQ(contents->CreateChild(VarBstr("Page 2"), VarI2(QV_CONTAINER), VARIANT_TRUE, nullptr, b.put()), S_OK);
  ASSERT_EQ(children->CreateChild(VarBstr("Page 3"), VarI4(QV_CONTAINER), VARIANT_TRUE, nullptr, c.put()), S_OK);

  struct Case {
    HostVariant index;
    // Borrowed: a, b and c keep the children alive while the table is used.
    IDispatch* expected;
  };
  const Case cases[] = {
      {VarI4(1), a.get()},          // the n-th child in creation order, not the child indexed 1
      {VarI4(2), b.get()},
      {VarI2(3), c.get()},
      {VarI4(3 + 1), nullptr},      // past the end
      {VarI4(0), nullptr},
      {VarI4(-1), nullptr},
      {VarBstr("Page 2"), b.get()},  // exact name
      {VarBstr("page 2"), nullptr},  // names are compared exactly
      {VarBstr("Page"), nullptr},
      {VarBstr(""), nullptr},        // the empty index names nothing
  };
  for (const Case& k : cases) {
    HostRef<IDispatch> found;
    HostVariant descriptor, parentIndex;
    // A miss is no error: the call returns S_OK with a null child and an empty descriptor, so
    // callers have to test the pointer, not the HRESULT.
    EXPECT_EQ(children->GetChild(k.index, descriptor.put(), parentIndex.put(), found.put()), S_OK)
        << VarTypeName(k.index.vt());
    EXPECT_EQ(found.get(), k.expected) << VarTypeName(k.index.vt());
    if (k.expected) {
      EXPECT_EQ(descriptor.vt(), VT_DISPATCH);
      EXPECT_TRUE(QueryAs<IQvDescriptorNative>(descriptor.get().pdispVal));
    } else {
      EXPECT_EQ(descriptor.vt(), VT_EMPTY);
    }
  }
  // ParentIndex gives the index the child was created with.
  HostRef<IDispatch> found;
  HostVariant parentIndex;
  ASSERT_EQ(children->GetChild(VarI4(1), nullptr, parentIndex.put(), found.put()), S_OK);
  EXPECT_EQ(parentIndex.vt(), VT_I4);
  EXPECT_EQ(parentIndex.get().lVal, 3);

  // Other index types are refused; a null Child pointer is refused.
  EXPECT_EQ(children->GetChild(VarR8(1.0), nullptr, nullptr, found.put()), E_INVALIDARG);
  // found held the first page until now, so a refused call also clears what the caller passed in.
  // VT_EMPTY is refused for lookup as well, though a block can be created with it.
  EXPECT_FALSE(found);
  EXPECT_EQ(children->GetChild(VarEmpty(), nullptr, nullptr, found.put()), E_INVALIDARG);
  EXPECT_EQ(children->GetChild(VarI4(1), nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(HostTree, BothCreateRoutesReachOneChildList) {
  HostRef<IQvContentsNode> contents = NewContents("Contents");
  HostRef<IQvChildren> children = QueryAs<IQvChildren>(contents.get());
  HostRef<IDispatch> one, two;
  // The two calls differ in type variant and protect flag as well as in route, so a creation
  // record that took its details from the wrong call would show below.
  ASSERT_EQ(contents->CreateChild(VarBstr("Page 1"), VarI2(QV_CONTAINER), VARIANT_TRUE, nullptr, one.put()), S_OK);
  ASSERT_EQ(children->CreateChild(VarBstr("Page 2"), VarI4(QV_CONTAINER), VARIANT_FALSE, nullptr, two.put()), S_OK);

  LONG viaChildren = 0, viaNode = 0;
  EXPECT_EQ(children->get_ChildCount(&viaChildren), S_OK);
  EXPECT_EQ(contents->get_ChildCount(&viaNode), S_OK);
  EXPECT_EQ(viaChildren, 2);
  EXPECT_EQ(viaNode, 2);
  HostRef<IDispatch> found;
  ASSERT_EQ(contents->GetChild(VarBstr("Page 2"), nullptr, nullptr, found.put()), S_OK);
  EXPECT_EQ(found.get(), two.get());

  // Each child records how it was made, route included.
  HostContentsNode* node = HostObjectAs<HostContentsNode>(contents.get());
  ASSERT_TRUE(node);
  const HostCreation& first = node->Children()[0]->Creation();
  const HostCreation& second = node->Children()[1]->Creation();
  EXPECT_EQ(first.route, "IQvContentsNode");
  EXPECT_EQ(first.typeVt, VT_I2);
  EXPECT_EQ(first.protect, VARIANT_TRUE);
  EXPECT_EQ(second.route, "IQvChildren");
  EXPECT_EQ(second.indexVt, VT_BSTR);
  EXPECT_EQ(second.typeVt, VT_I4);
  EXPECT_EQ(second.protect, VARIANT_FALSE);
  EXPECT_EQ(node->Children()[1]->ObjectType(), QV_CONTAINER);
}

TEST_F(HostTree, CreateChildDuplicatesTypesAndIndexes) {
  HostRef<IQvContentsNode> contents = NewContents("Contents");
  HostRef<IDispatch> page;
  ASSERT_EQ(contents->CreateChild(VarI4(1), VarI4(QV_CONTAINER), VARIANT_TRUE, nullptr, page.put()), S_OK);
  HostRef<IQvContainerNode> container = QueryAs<IQvContainerNode>(page.get());
  ASSERT_TRUE(container);

  struct Case {
    const char* what;
    HostVariant index, type;
    HRESULT expected;
  };
  // The rows run in order on one document and build on each other: "Contents" exists from the
  // start, and 7 made as VT_I4 blocks 7 as VT_I2 because integers are compared by value.
  // "Contents3" is free throughout, which pins those refusals on the type argument.
  const Case cases[] = {
      {"a name a sibling has", VarBstr("Contents"), VarI2(QV_CONTENTS), E_INVALIDARG},
      {"another name", VarBstr("Contents2"), VarI2(QV_CONTENTS), S_OK},
      {"type as VT_R8", VarBstr("Contents3"), VarR8(QV_CONTENTS), E_INVALIDARG},
      {"type as VT_BSTR", VarBstr("Contents3"), VarBstr("1101"), E_INVALIDARG},
      {"unknown object type", VarBstr("Contents3"), VarI4(QV_LAYERS), E_INVALIDARG},
      {"index as VT_R8", VarR8(1.0), VarI2(QV_CONTENTS), E_INVALIDARG},
      {"an integer index", VarI4(7), VarI2(QV_CONTENTS), S_OK},
      {"the same integer as VT_I2", VarI2(7), VarI2(QV_CONTENTS), E_INVALIDARG},
  };
  for (const Case& k : cases) {
    HostRef<IDispatch> child;
    EXPECT_EQ(doc_->CreateChild(k.index, k.type, VARIANT_TRUE, nullptr, child.put()), k.expected) << k.what;
    EXPECT_EQ(static_cast<bool>(child), k.expected == S_OK) << k.what;
  }

  // Any number of block children with the empty index, VT_BSTR "" or VT_EMPTY.
  for (int i = 0; i < 3; ++i) {
    HostRef<IDispatch> block;
    HostVariant descriptor;
    // The empty index is exempt from the duplicate rule, so a page can hold many unnamed blocks.
    // Passing a descriptor pointer gets the new block's descriptor in the same call.
    ASSERT_EQ(container->CreateChild(VarBstr(""), VarI2(QV_VECTOR_BLOCK), VARIANT_FALSE, descriptor.put(), block.put()),
              S_OK);
    EXPECT_EQ(descriptor.vt(), VT_DISPATCH);
    EXPECT_TRUE(QueryAs<IQvDescriptorNative>(descriptor.get().pdispVal));
  }
  HostRef<IDispatch> block;
  ASSERT_EQ(container->CreateChild(VarEmpty(), VarI2(QV_TEXT_BLOCK), VARIANT_FALSE, nullptr, block.put()), S_OK);
  HostContainerNode* node = HostObjectAs<HostContainerNode>(container.get());
  ASSERT_EQ(node->Children().size(), 4u);
  // descriptorAsked records whether the caller passed a descriptor pointer: the loop did, the last
  // call passed null.
  EXPECT_TRUE(node->Children()[0]->Creation().descriptorAsked);
  EXPECT_FALSE(node->Children()[3]->Creation().descriptorAsked);
  EXPECT_EQ(node->Children()[3]->Creation().indexVt, VT_EMPTY);
  // Blocks take no children.
  HostBlock* hostBlock = HostObjectAs<HostBlock>(block.get());
  ASSERT_TRUE(hostBlock);
  // AddBlock gives null here, where on a page it returns the new block.
  EXPECT_EQ(hostBlock->AddBlock(QV_TEXT_BLOCK), nullptr);
}

TEST_F(HostTree, AttributesAreTypedOrderedAndSharedByThePageInterfaces) {
  HostRef<IQvContentsNode> contents = NewContents("Contents");
  HostRef<IDispatch> page;
  ASSERT_EQ(contents->CreateChild(VarI4(1), VarI4(QV_CONTAINER), VARIANT_TRUE, nullptr, page.put()), S_OK);
  HostRef<IQvContainerNode> container = QueryAs<IQvContainerNode>(page.get());
  HostRef<IQvAttribute> attributes = QueryAs<IQvAttribute>(page.get());
  ASSERT_TRUE(container && attributes);
  // A page does not answer the contents interfaces; a contents node not the page ones.
  EXPECT_FALSE(QueryAs<IQvContentsNode>(page.get()));
  EXPECT_FALSE(QueryAs<IQvChildren>(page.get()));
  EXPECT_FALSE(QueryAs<IQvAttribute>(contents.get()));
  // COM identity: asking for IUnknown through either interface must give the same pointer if both
  // belong to one object.
  EXPECT_EQ(QueryAs<IUnknown>(container.get()).get(), QueryAs<IUnknown>(attributes.get()).get());

  const qvtest::Bstr loaded(u"Loaded"), nodeId(u"NodeID");
  EXPECT_EQ(container->PutAttribute(nodeId.p, VarI4(1), 2), S_OK);
  EXPECT_EQ(container->PutAttribute(loaded.p, VarBool(false), 0), S_OK);
  // Loaded was put as false with type 0 through the other interface. Putting it again changes
  // value and type but keeps its place after NodeID, so the count stays 2.
  EXPECT_EQ(attributes->PutAttribute(loaded.p, VarBool(true), 2), S_OK);  // replaces in place

  HostVariant type, value;
  ASSERT_EQ(container->GetAttribute(loaded.p, type.put(), value.put()), S_OK);
  EXPECT_EQ(value.vt(), VT_BOOL);
  EXPECT_EQ(value.get().boolVal, VARIANT_TRUE);
  EXPECT_EQ(type.vt(), VT_I4);
  EXPECT_EQ(type.get().lVal, 2);
  ASSERT_EQ(attributes->GetAttribute(nodeId.p, nullptr, value.put()), S_OK);
  EXPECT_EQ(value.get().lVal, 1);
  LONG count = 0;
  EXPECT_EQ(attributes->AttributeCount(&count), S_OK);
  EXPECT_EQ(count, 2);

  HostContainerNode* node = HostObjectAs<HostContainerNode>(page.get());
  ASSERT_EQ(node->Attributes().Items().size(), 2u);
  EXPECT_EQ(node->Attributes().Items()[0].name, u"NodeID");
  EXPECT_EQ(node->Attributes().Items()[1].name, u"Loaded");

  // An absent attribute is a failure with an empty value.
  const qvtest::Bstr absent(u"loaded");
  EXPECT_TRUE(FAILED(container->GetAttribute(absent.p, nullptr, value.put())));
  EXPECT_EQ(value.vt(), VT_EMPTY);
}

TEST_F(HostTree, FaultPlanFailsChosenCallsOnly) {
  // The plan mixes faults by call number and by name. Create calls run: 1 works, 2 fails by
  // number, 3 works, 4 fails as "Contents3". A failed call still counts, or the third would fail
  // too. Put calls run: 1 works, 2 fails by number, 3 fails by name.
  Faults().FailCreateChildAt(2);
  Faults().FailCreateChildNamed("Contents3");
  Faults().FailPutAttributeNamed("TotalContents");
  Faults().FailPutAttributeAt(2);

  HostRef<IDispatch> child;
  EXPECT_EQ(DocCreate(VarBstr("Contents"), VarI2(QV_CONTENTS), child), S_OK);
  EXPECT_EQ(DocCreate(VarBstr("Contents2"), VarI2(QV_CONTENTS), child), E_FAIL);  // the second call
  EXPECT_FALSE(child);
  // The name works now because the failed call added no child; otherwise it would be refused as a
  // duplicate.
  EXPECT_EQ(DocCreate(VarBstr("Contents2"), VarI2(QV_CONTENTS), child), S_OK);
  EXPECT_EQ(DocCreate(VarBstr("Contents3"), VarI2(QV_CONTENTS), child), E_FAIL);
  EXPECT_EQ(doc_->Children().size(), 2u);

  const qvtest::Bstr format(u"Format"), total(u"TotalContents");
  EXPECT_EQ(doc_->PutAttribute(format.p, VarBstr("x"), 2), S_OK);
  EXPECT_EQ(doc_->PutAttribute(format.p, VarBstr("y"), 2), E_FAIL);  // the second put
  EXPECT_EQ(doc_->PutAttribute(total.p, VarI4(1), 2), E_FAIL);
  EXPECT_EQ(doc_->Attributes().Count(), 1u);
  // The failed put left the earlier value in place.
  EXPECT_EQ(BstrUtf8(doc_->Get("Format")->value.get().bstrVal), "x");

  // Refused interfaces: a contents child that does not answer IQvContentsNode.
  Faults().RefuseInterface(IID_IQvContentsNode);
  // The refusal reaches an object made before it was planned, so the plan is consulted at the time
  // of the query. New nodes can still be created and handed out as IDispatch, and they still
  // answer IQvChildren, which the plan does not name.
  EXPECT_FALSE(QueryAs<IQvContentsNode>(doc_->Children()[0]->Identity()));
  HostRef<IDispatch> other;
  ASSERT_EQ(DocCreate(VarBstr("Contents4"), VarI2(QV_CONTENTS), other), S_OK);
  EXPECT_FALSE(QueryAs<IQvContentsNode>(other.get()));
  EXPECT_TRUE(QueryAs<IQvChildren>(other.get()));
}

TEST_F(HostTree, ReferencesOutliveTheTreeSafely) {
  HostRef<IDispatch> kept;
  {
    HostRef<IQvContentsNode> contents = NewContents("Contents");
    ASSERT_EQ(contents->CreateChild(VarI4(1), VarI4(QV_CONTAINER), VARIANT_TRUE, nullptr, kept.put()), S_OK);
  }
  doc_.reset();  // the tree goes; the page stays alive through the filter's reference
  HostContainerNode* page = HostObjectAs<HostContainerNode>(kept.get());
  ASSERT_TRUE(page);
  // The dying tree has to clear the page's parent link, or it would dangle; without a parent there
  // is no path to give, hence the empty text. kept is released at the end of the body, in time for
  // the leak count in TearDown.
  EXPECT_EQ(page->Parent(), nullptr);
  EXPECT_EQ(page->Path(), "");
}

}  // namespace
