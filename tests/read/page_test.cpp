// Page loading: the page attributes by DocType and their order, the layer, pen and hyperlink
// records, "SearchAble", and layouts that declare pages the writer never created.
#include <algorithm>

#include "tests/read/ReadFixture.h"

namespace readtest {
namespace {

using PageTest = ReadTest;

TEST_F(PageTest, PageAttributesByDocTypeInTheirOrder) {
  struct Case {
    const char* what;
    int32_t docType;
    // Most cases use this version; the "no extension" case replaces it with 0x01000000.
    uint32_t version = 0x01000060;
    Page page;
    std::vector<std::string> names;  // after the node's own NodeID, Default, Loaded
  };
  Page lpi;
  // An LpiX of 0 counts as not given and leaves the attribute out, so this page yields "LpiY"
  // alone.
  lpi.lpiX = 0;
  lpi.lpiY = 300;
  Page lpiBoth = lpi;
  lpiBoth.lpiX = 150;
  Page named;
  named.name = "Sheet A";
  named.scaling = 0.0;
  named.translationX = 12.5;
  named.translationY = -3.25;
  named.rotation = 90.0;
  named.directionY = 1;
  Page extents;
  extents.pageFlags = 3;
  extents.initial = {1, 2, 3, 4};
  extents.limit = {5, 6, 7, 8};
  extents.directionY = 2;  // true only when it equals 1
  // The part that all cases share, whatever the DocType. "Loaded" stands at the place of its
  // second put and is taken out before the comparison.
  const std::vector<std::string> tail = {"DirectionY", "Loaded", "MediaMinX", "MediaMaxX", "MediaMinY", "MediaMaxY"};
  // The head is taken by value, so the lists passed in stay as they are and calls can be nested,
  // as in with({"SheetName"}, with(tail, {"InitialRotation"})).
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& rest) {
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  };
  // The same page, named, is used with DocType 6, 3, 4 and 2, so the differences come from the
  // DocType and the version. In DocType 5 the two Lpi values are stored but not put. With version
  // 0x01000000 the rotation is not put either, while "DirectionY" is still expected to be true.
  const std::vector<Case> cases = {
      {"DocType 2, LpiY only", 2, 0x01000060, lpi, with({"LpiY"}, tail)},
      {"DocType 0, both", 0, 0x01000060, lpiBoth, with({"LpiX", "LpiY"}, tail)},
      {"DocType 6, sheet name", 6, 0x01000060, named, with({"SheetName"}, with(tail, {"InitialRotation"}))},
      {"DocType 3", 3, 0x01000060, named,
       with({"OriginalTranslationX", "OriginalTranslationY", "OriginalScaling", "BlockRefs"},
            with(tail, {"InitialRotation"}))},
      {"DocType 4 with media extents", 4, 0x01000060, named,
       with({"OriginalTranslationX", "OriginalTranslationY", "OriginalScaling", "BlockRefs"},
            with(tail, {"InitialRotation"}))},
      {"DocType 5", 5, 0x01000060, lpiBoth, tail},
      {"no extension", 2, 0x01000000, named, tail},
      {"Initial and Limit extents", 2, 0x01000060, extents,
       with({"InitialMinX", "InitialMinY", "InitialMaxX", "InitialMaxY", "LimitMinX", "LimitMinY", "LimitMaxX",
             "LimitMaxY"},
            tail)},
  };
  for (const Case& c : cases) {
    Doc d = SimpleDoc(1);
    d.docType = c.docType;
    d.version = c.version;
    d.pages[0] = c.page;
    ASSERT_EQ(Open(d), S_OK) << c.what;
    ASSERT_EQ(LoadDefault(), S_OK) << c.what;
    HostNode* page = PageNode(1);
    std::vector<std::string> names = AttrNames(page);
    // Guards the two uses of begin() + 3 below, which would run past the end of a shorter list.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"NodeID", "Default", "Loaded"}));
    names.erase(names.begin(), names.begin() + 3);
    // "Loaded" was put at creation; its later put keeps its place. Compare the rest in put order.
    std::vector<std::string> expected = c.names;
    expected.erase(std::remove(expected.begin(), expected.end(), "Loaded"), expected.end());
    EXPECT_EQ(names, expected) << c.what;
    EXPECT_TRUE(IsLoaded(page)) << c.what;
    // The node is created with "Loaded" of type 0. Type 2 here shows that the attribute was put a
    // second time by the load.
    EXPECT_EQ(Attr(page, "Loaded")->type, 2) << c.what;
    // None of the pages in the table sets its media, so 297 is the value that a Page has by
    // default.
    EXPECT_EQ(Attr(page, "MediaMaxY")->value.get().dblVal, 297.0);
    EXPECT_EQ(Attr(page, "MediaMaxY")->type, 0);
    // The conditions here and below do not hide a missing attribute: the list of names has already
    // been compared in full, so they just pick the cases a value applies to.
    if (const HostAttribute* a = Attr(page, "OriginalScaling")) {
      EXPECT_EQ(a->value.get().dblVal, 1.0) << "a stored 0.0 becomes 1.0";
      EXPECT_EQ(Attr(page, "OriginalTranslationY")->value.get().dblVal, -3.25);
      EXPECT_EQ(Attr(page, "OriginalTranslationX")->type, 2);
      EXPECT_EQ(Attr(page, "BlockRefs")->value.vt(), VT_DISPATCH);
    }
    if (const HostAttribute* a = Attr(page, "SheetName")) {
      EXPECT_EQ(BstrUtf8(a->value.get().bstrVal), "Sheet A");
    }
    if (const HostAttribute* a = Attr(page, "LpiY")) {
      EXPECT_EQ(a->value.get().dblVal, 300.0);
    }
    if (const HostAttribute* a = Attr(page, "InitialRotation")) {
      EXPECT_EQ(a->value.get().dblVal, 90.0);
    }
    if (const HostAttribute* a = Attr(page, "LimitMaxY")) {
      EXPECT_EQ(a->value.get().dblVal, 8.0);
    }
    if (const HostAttribute* a = Attr(page, "InitialMinX")) {
      EXPECT_EQ(a->type, 0);
    }
    // Any value other than 1 counts as false; the extents page stores 2 to show that the test is
    // not for non-zero.
    const bool down = c.page.directionY == 1;
    EXPECT_EQ(Attr(page, "DirectionY")->value.get().boolVal, down ? VARIANT_TRUE : VARIANT_FALSE) << c.what;
    Close();
  }
}

TEST_F(PageTest, ASheetWithoutANameGetsAnEmptySheetName) {
  Doc d = SimpleDoc(1);
  d.docType = 6;
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  // "SheetName" is put for DocType 6 even without a name. A reader of the attribute can rely on
  // its being there and gets an empty text.
  EXPECT_EQ(BstrUtf8(Attr(PageNode(1), "SheetName")->value.get().bstrVal), "");
}

TEST_F(PageTest, LayersPensAndHyperlinks) {
  Doc d = SimpleDoc(1);
  Page& p = d.pages[0];
  // The numbers differ from field to field so that a swap would show: in the first layer 3 is the
  // key, 1 makes it visible and 30 is the value.
  p.layers = {Layer{3, 1, 30, "Walls", std::nullopt}, Layer{7, 0, 70, "", std::nullopt}};
  p.pens = {Pen{1, 11, 12, 0.25}, Pen{2, 21, 22, 1.5}};
  // Five records are written and the fourth, of kind 3, is dropped, so the text of 256 bytes ends
  // up at index 3. In the first LinkEx, 9 becomes exValue, the first array exValues and the second
  // one values.
  p.links = {LinkText("http://a.example/", 0, {1, 2, 3, 4}), LinkEx(1, 9, {5, 6, 7, 8}, 0, {10, 20, 30, 40}),
             LinkEx(2, 8, {1, 1, 1, 1}, 0, {2, 2, 2, 2}), LinkEx(3, 7, {0, 0, 0, 0}, 0, {0, 0, 0, 0}),
             LinkText(std::string(256, 'z'), 0, {0, 0, 0, 0}, false)};
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  HostNode* page = PageNode(1);

  auto* layers = HostObjectAs<HostLayers>(Attr(page, "Layers")->value.get().punkVal);
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(Attr(page, "Layers")->type, 2);
  ASSERT_EQ(layers->Layers().size(), 2u);
  EXPECT_EQ(layers->Layers()[0].key, 3);
  EXPECT_EQ(Utf16ToUtf8(layers->Layers()[0].name), "Walls");
  EXPECT_EQ(layers->Layers()[0].value, 30);
  EXPECT_EQ(layers->Layers()[0].visible, VARIANT_TRUE);
  EXPECT_EQ(Utf16ToUtf8(layers->Layers()[1].name), "") << "name length 0";
  EXPECT_EQ(layers->Layers()[1].visible, VARIANT_FALSE);

  auto* pens = HostObjectAs<HostPenTable>(Attr(page, "PenTable")->value.get().punkVal);
  ASSERT_NE(pens, nullptr);
  ASSERT_EQ(pens->Pens().size(), 2u);
  EXPECT_EQ(pens->Pens()[1].key, 2);
  // The stored order is not the order of the members: of Pen{2, 21, 22, 1.5} the third value goes
  // to a, the second to c and the last to b.
  EXPECT_EQ(pens->Pens()[1].a, 22);
  EXPECT_EQ(pens->Pens()[1].b, 1.5);
  EXPECT_EQ(pens->Pens()[1].c, 21);

  // The links are found on the document, unlike the layers and pens, which belong to the page.
  auto* links = HostObjectAs<HostHyperLink>(Attr(doc.get(), "HyperLink")->value.get().punkVal);
  ASSERT_NE(links, nullptr);
  ASSERT_EQ(links->Links().size(), 4u) << "kind 3 is passed over";
  EXPECT_EQ(links->Links()[0].kind, 0);
  EXPECT_EQ(Utf16ToUtf8(links->Links()[0].text1), "http://a.example/");
  EXPECT_EQ(links->Links()[0].values, (std::array<double, 4>{1, 2, 3, 4}));
  EXPECT_EQ(links->Links()[1].exValue, 9);
  EXPECT_EQ(links->Links()[1].exValues, (std::array<double, 4>{5, 6, 7, 8}));
  EXPECT_EQ(links->Links()[1].values, (std::array<double, 4>{10, 20, 30, 40}));
  EXPECT_EQ(links->Links()[2].exValue, 8);
  EXPECT_EQ(Utf16ToUtf8(links->Links()[3].text1), std::string(256, 'z')) << "a text without NUL stops at its field";
}

TEST_F(PageTest, AHyperlinkAlreadyHandedOverIsNotAddedAgain) {
  // Links carry their page's index within its layout, and the collection is the document's:
  // the first page of each layout carries the links of index 0.
  Doc d;
  d.pages = {Page{}, Page{}};
  const Bytes link = LinkText("http://a/", 0, {1, 2, 3, 4});
  d.pages[0].links = {link, LinkEx(1, 5, {1, 1, 1, 1}, 0, {0, 0, 9, 9})};
  d.pages[1].links = {link, LinkText("http://b/", 0, {1, 2, 3, 4})};
  // Each page is the first of its own layout, so both have index 0 and the shared link is equal in
  // every part. In one layout the two pages would have different indexes.
  d.layouts = {MakeLayout("A", {0}), MakeLayout("B", {1})};
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  // The temporary reference from QueryAs lives until the end of the whole statement, so the raw
  // pointer is valid for the call.
  ASSERT_EQ(LoadNumber(1, QueryAs<IQvContentsNode>(Contents("Contents2")->Identity()).get()), S_OK);
  auto* links = HostObjectAs<HostHyperLink>(Attr(doc.get(), "HyperLink")->value.get().punkVal);
  ASSERT_NE(links, nullptr);
  ASSERT_EQ(links->Links().size(), 3u);
  EXPECT_EQ(Utf16ToUtf8(links->Links()[2].text1), "http://b/");
  // Taking "Loaded" back makes the filter read the page again; otherwise the next load would
  // return without touching the links.
  PageNode(1)->Put("Loaded", VarBool(false), 0);
  ASSERT_EQ(LoadDefault(), S_OK);
  EXPECT_EQ(links->Links().size(), 3u) << "a page read again adds no link twice";
}

TEST_F(PageTest, SearchAbleOnThePageWithTextOnly) {
  Doc d = SimpleDoc(2);
  d.pages[0].body = SimpleVectorBlock(TextElement(0, 0, 10, 10, 0.0f, 12, 0, "hello"));
  d.pages[1].body = SimpleVectorBlock(Rec(1, {0, 0, 1, 1}));
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadNumber(1), S_OK);
  ASSERT_EQ(LoadNumber(2), S_OK);
  ASSERT_NE(Attr(PageNode(1), "SearchAble"), nullptr);
  EXPECT_EQ(Attr(PageNode(1), "SearchAble")->value.get().boolVal, VARIANT_TRUE);
  // On a page without text the attribute is missing altogether and not put as false.
  EXPECT_EQ(Attr(PageNode(2), "SearchAble"), nullptr);
}

TEST_F(PageTest, AHelperObjectTheHostCannotCreateLeavesOutItsPartAlone) {
  // Each helper's records are still read past, so the rest of the page comes through whole.
  Doc d = SimpleDoc(1);
  // DocType 3 is one of the types whose pages get "BlockRefs", which the last case needs.
  d.docType = 3;
  d.entities = std::vector<std::pair<int32_t, std::string>>{{5, "door"}};
  Page& p = d.pages[0];
  p.layers = {Layer{1, 1, 1, "Walls", std::nullopt}};
  p.pens = {Pen{1, 2, 3, 0.5}};
  p.links = {LinkText("http://a/", 0, {1, 2, 3, 4})};
  VectorBlock withPairs;
  withPairs.flags = 0x13;
  withPairs.pairs = {{"Width", "900"}, {"Fire", "EI30"}};
  withPairs.body = EncodeChunk(MakeChunk(Rec(1, {1, 2, 3, 4})));
  p.body = Concat({EncodeVectorBlock(withPairs), SimpleVectorBlock(Rec(9, {7, 7, 7}))});

  // The values are used as indexes into the nodes array below, so the two must keep the same
  // order. The enum is unscoped for that reason: it converts to an index without a cast.
  enum Where { kDocument, kPage, kBlock };
  struct Case {
    const char* progId;
    std::vector<std::pair<Where, const char*>> missing;  // attributes not put
  };
  // The first case fails nothing and shows that all the parts are there to be lost. The attribute
  // helper serves two places, so its loss takes two attributes away. The block-reference case
  // lists none, because its attribute is still put, with a null value.
  const std::vector<Case> cases = {
      {nullptr, {}},
      {QV_PROGID_ATTRIBUTE, {{kDocument, "EntityNameMap"}, {kBlock, "BlockAttributes"}}},
      {QV_PROGID_LAYERS, {{kPage, "Layers"}}},
      {QV_PROGID_PEN_TABLE, {{kPage, "PenTable"}}},
      {QV_PROGID_HYPERLINK, {{kDocument, "HyperLink"}}},
      {QV_PROGID_BLOCK_REFS, {}},
  };
  for (const Case& c : cases) {
    const std::string what = c.progId ? c.progId : "every helper";
    ASSERT_EQ(Open(d), S_OK);
    // Set after the open, so the failure meets the page load and not the opening.
    if (c.progId) Faults().FailCreate(c.progId);
    ASSERT_EQ(LoadDefault(), S_OK) << what;
    HostNode* page = PageNode(1);
    EXPECT_TRUE(IsLoaded(page)) << what;
    const auto blocks = Blocks(page);
    ASSERT_EQ(blocks.size(), 2u) << what;
    // Attribute puts are filtered out because their number may change with the missing helper.
    // What is left must be the same in each case: one drawing call and EndBlock.
    auto drawn = [](const HostBlock* b) {
      std::vector<std::string> out = Methods(b);
      out.erase(std::remove(out.begin(), out.end(), "PutAttribute"), out.end());
      return out;
    };
    EXPECT_EQ(drawn(blocks[0]), (std::vector<std::string>{"AppendLine", "EndBlock"})) << what;
    EXPECT_EQ(drawn(blocks[1]), (std::vector<std::string>{"AppendCircle", "EndBlock"})) << what;
    // "InsertZ" is stored behind the pairs, so it can be read properly only if the pairs were
    // passed over by their exact length when their helper was missing.
    EXPECT_NE(Attr(blocks[0], "InsertZ"), nullptr) << what << ": the head after the pairs";
    const HostNode* nodes[] = {doc.get(), page, blocks[0]};
    auto missing = [&c](Where where, const char* name) {
      // Names are compared as std::string; comparing the two const char pointers would compare
      // addresses.
      for (const auto& [w, n] : c.missing)
        if (w == where && std::string(n) == name) return true;
      return false;
    };
    // The comparison works both ways: a listed attribute must be missing, and one that is not
    // listed must be present.
    for (const auto& [where, name] : std::vector<std::pair<Where, const char*>>{{kDocument, "EntityNameMap"},
                                                                              {kDocument, "HyperLink"},
                                                                              {kPage, "Layers"},
                                                                              {kPage, "PenTable"},
                                                                              {kBlock, "BlockAttributes"}})
      EXPECT_EQ(Attr(nodes[where], name) == nullptr, missing(where, name)) << what << ": " << name;
    // Without a block-reference object the page's "BlockRefs" is put all the same, null.
    ASSERT_NE(Attr(page, "BlockRefs"), nullptr) << what;
    // The null check comes first because a std::string must not be built from the null progId of
    // the first case.
    const bool refsMissing = c.progId && std::string(c.progId) == QV_PROGID_BLOCK_REFS;
    EXPECT_EQ(Attr(page, "BlockRefs")->value.get().pdispVal == nullptr, refsMissing) << what;
    Close();
    // Without the reset, the failure set for this helper would carry over into the next case.
    Faults().Reset();
  }
}

TEST_F(PageTest, LayoutsWithDeclaredPagesThatWereNeverCreated) {
  // Layout 2 has no page at all, layout 3 declares three pages of which one was created: the
  // missing ones stand at the page region start, as a writer gives them.
  Doc d;
  d.pages = {Page{}, Page{}, Page{}};
  d.pages[0].body = SimpleVectorBlock(Rec(1, {1, 1, 2, 2}));
  // These values mark the one page of layout 3 that exists: the third, 55, comes back below as
  // "MediaMaxX".
  d.pages[2].media = {0, 0, 55, 66};
  // An index of -1 declares a page without creating it. Layout 2 has neither a name nor pages, and
  // its contents node exists all the same.
  d.layouts = {MakeLayout("Model", {0, 1}), MakeLayout("", {}), MakeLayout("Three", {2, -1, -1})};
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  ASSERT_EQ(LoadNumber(2), S_OK);
  EXPECT_EQ(Attr(Contents("Contents2"), "TotalNodes")->value.get().lVal, 0);
  // With "TotalNodes" at 0, even page 1 is out of range.
  EXPECT_EQ(LoadNumber(1, QueryAs<IQvContentsNode>(Contents("Contents2")->Identity()).get()), E_FAIL);
  auto three = QueryAs<IQvContentsNode>(Contents("Contents3")->Identity());
  for (int32_t n : {1, 2, 3}) EXPECT_EQ(LoadNumber(n, three.get()), S_OK) << n;
  EXPECT_EQ(Attr(PageNode(1, "Contents3"), "MediaMaxX")->value.get().dblVal, 55.0);
  // Page 2 of layout 3 was never created, and its place is the region's start, where d.pages[0]
  // with its single block stands. The load therefore succeeds with that page's content.
  EXPECT_EQ(Blocks(PageNode(2, "Contents3")).size(), 1u) << "a missing page reads the first page of the region";
  // Covers the progress of all the loads above, including those that go back to the start of the
  // region for a missing page.
  for (LONG v : Progress()) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 100);
  }
}

}  // namespace
}  // namespace readtest
