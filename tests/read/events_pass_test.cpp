// Progress and abort, the password check, re-entrant sinks, and the document pass: the tree
// built on the first load, the page stream's differences, the header sections, and passes that
// run again after a failure.
#include "tests/read/ReadFixture.h"

namespace readtest {
namespace {

using EventTest = ReadTest;

// n vector blocks of one line each.
Bytes LineBlocks(int n) {
  Bytes body;
  for (int i = 0; i < n; ++i) {
    // The coordinates grow with i, so the blocks of one page differ from each other and a test can
    // tell which of them it holds.
    Bytes b = SimpleVectorBlock(Rec(1, {i, i, i + 1, i + 1}));
    body.insert(body.end(), b.begin(), b.end());
  }
  return body;
}

TEST_F(EventTest, ProgressAfterEveryFifthTagTheEndingTagIncluded) {
  struct Case {
    int blocks;
    size_t firings;  // 0 and 100 included
    bool pageEnd = true;  // false: the stream ends after the blocks
  };
  // A tag read that falls short delivers no tag and is not counted: 4 blocks and the stream's end
  // make 4 tags, 4 blocks and the page end 5.
  for (const Case& c : {Case{12, 4}, Case{14, 5}, Case{0, 2}, Case{4, 3}, Case{9, 4}, Case{10, 4},
                        Case{4, 2, false}, Case{5, 3, false}}) {
    // The expected number of firings is 2 plus the tags divided by 5, rounded down. 14 blocks and
    // the page end make 15 tags, so Progress runs after tags 5, 10 and 15, and with 0 and 100 that
    // gives 5.
    Doc d = SimpleDoc(1, LineBlocks(c.blocks));
    d.pages[0].end = c.pageEnd;
    // Without the page end the trailer goes too, since its bytes would otherwise follow the last
    // block and the stream would not end there.
    d.trailer = c.pageEnd;
    ASSERT_EQ(Open(d), S_OK);
    ASSERT_EQ(LoadDefault(), S_OK);
    const std::vector<LONG> p = Progress();
    ASSERT_EQ(p.size(), c.firings) << c.blocks << " blocks";
    EXPECT_EQ(p.front(), 0);
    EXPECT_EQ(p.back(), 100);
    // The first and last values are left out, so a running percentage may already be 100 and equal
    // the final one. With two firings the loop does not run at all.
    for (size_t i = 1; i + 1 < p.size(); ++i) {
      EXPECT_GT(p[i], p[i - 1]) << "running percentages grow";
      EXPECT_LE(p[i], 100);
    }
    EXPECT_EQ(Blocks(PageNode(1)).size(), static_cast<size_t>(c.blocks));
    Close();
  }
}

TEST_F(EventTest, APageWhoseFirstTagEndsItGetsItsAttributesAndNoChild) {
  ASSERT_EQ(Open(SimpleDoc(1)), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  // The page end is the only tag, fewer than five, so no running percentage comes between 0 and
  // 100.
  EXPECT_EQ(Progress(), (std::vector<LONG>{0, 100}));
  EXPECT_TRUE(IsLoaded(PageNode(1)));
  EXPECT_TRUE(PageNode(1)->Children().empty());
}

TEST_F(EventTest, AbortAnswers) {
  struct Case {
    const char* what;
    std::vector<std::vector<VARIANT_BOOL>> sinks;  // answers per sink, per call
    size_t blocksRead;
  };
  // Twelve blocks and the page end make 13 tags, so running percentages come after tags 5 and 10.
  // An abort at the first of them leaves 5 blocks, because the fifth has been read by then.
  // VARIANT_TRUE is -1, which is why an answer of 1 does not abort. With two sinks the later
  // answer replaces the earlier one.
  const std::vector<Case> cases = {
      {"first sink TRUE, second FALSE: no abort", {{0, VARIANT_TRUE}, {0, VARIANT_FALSE}}, 12},
      {"an answer of 1 is no abort", {{0, 1, 1, 1}}, 12},
      {"abort at the first running percentage", {{0, VARIANT_TRUE}}, 5},
      {"the answer to Progress(0) is not obeyed", {{VARIANT_TRUE}}, 12},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(SimpleDoc(1, LineBlocks(12))), S_OK);
    // The fixture's sink was advised by Open, so it comes before the sinks added below and takes
    // the first list of answers.
    sink->abortAnswers = c.sinks[0];
    std::vector<HostRef<HostEventSink>> more;
    for (size_t i = 1; i < c.sinks.size(); ++i) {
      more.push_back(MakeHost<HostEventSink>());
      more.back()->abortAnswers = c.sinks[i];
      ASSERT_EQ(more.back()->Advise(filter), S_OK);
    }
    // An abort is not a failure: the load returns S_OK and marks the page loaded, with the blocks
    // read so far as its children.
    EXPECT_EQ(LoadDefault(), S_OK) << c.what;
    EXPECT_EQ(Blocks(PageNode(1)).size(), c.blocksRead) << c.what;
    EXPECT_TRUE(IsLoaded(PageNode(1))) << c.what;
    EXPECT_EQ(Progress().back(), 100) << c.what << ": Progress(100) is fired after an abort too";
    for (auto& s : more) s->Unadvise();
    Close();
  }
}

TEST_F(EventTest, ALoadFromInsideProgressIsRefusedALookupIsServedAndUnadviseIsSafe) {
  // Six blocks and the page end make 7 tags, so there is one running percentage, fired after the
  // fifth block while the load still has work to do.
  ASSERT_EQ(Open(SimpleDoc(2, LineBlocks(6))), S_OK);
  // Both results start as the opposite of what is expected, so the test fails if the callback
  // never runs.
  HRESULT nestedLoad = S_OK, nestedLookup = E_FAIL;
  bool unadvised = false;
  HostRef<HostEventSink> second = MakeHost<HostEventSink>();
  ASSERT_EQ(second->Advise(filter), S_OK);
  sink->onEvent = [&](HostEventSink& self, const HostEvent& e) {
    // Progress(0) is passed over so that the nested calls come in the middle of reading, and the
    // flag lets them run only once.
    if (e.name != "Progress" || e.progress == 0 || unadvised) return;
    HostRef<IDispatch> node;
    nestedLoad = filter->GetNode(VarI4(2), VARIANT_TRUE, node.put());
    EXPECT_EQ(node.get(), nullptr);
    nestedLookup = filter->GetNode(VarI4(1), VARIANT_FALSE, node.put());
    unadvised = true;
    // Both sinks leave while the filter is still delivering this event. The second has not been
    // reached yet, so the filter must not call it from a list of sinks taken earlier.
    self.Unadvise();
    second->Unadvise();
  };
  ASSERT_EQ(LoadDefault(), S_OK);
  EXPECT_EQ(nestedLoad, E_FAIL);
  EXPECT_EQ(nestedLookup, S_OK);
  EXPECT_TRUE(unadvised);
  // The outer load goes on to the sixth block although the nested calls came in between.
  EXPECT_EQ(Blocks(PageNode(1)).size(), 6u);
  EXPECT_FALSE(IsLoaded(PageNode(2)));
  EXPECT_EQ(second->ProgressValues(), (std::vector<LONG>{0})) << "unadvised before the running percentage";
  // The callback is still set, but its flag stays true, so it returns at once during the load of
  // page 2.
  ASSERT_EQ(sink->Advise(filter), S_OK);
  EXPECT_EQ(LoadNumber(2), S_OK) << "after the outer load a load is served";
  EXPECT_TRUE(IsLoaded(PageNode(2)));
}

TEST_F(EventTest, PasswordAnswers) {
  const uint32_t secret = PasswordChecksum("open sesame");
  struct Case {
    const char* what;
    std::vector<std::vector<PasswordAnswer>> sinks;
    HRESULT expected;
  };
  // An inner empty list is a sink with no scripted answer, which passes on the text it was given;
  // an empty outer list means no sink at all. The text travels from sink to sink and only the
  // final one is checked, so a right first answer is lost when the second sink replaces it.
  const std::vector<Case> cases = {
      {"the right answer", {{PasswordAnswer::Replace("open sesame")}}, S_OK},
      {"a wrong answer", {{PasswordAnswer::Replace("open sesame!")}}, E_ACCESSDENIED},
      {"no answer", {{}}, E_ACCESSDENIED},
      {"no sink", {}, E_ACCESSDENIED},
      {"a null answer", {{PasswordAnswer::Null()}}, E_ACCESSDENIED},
      {"two sinks, the last answer wins",
       {{PasswordAnswer::Replace("open sesame")}, {PasswordAnswer::Replace("wrong")}},
       E_ACCESSDENIED},
      {"two sinks, the second keeps the first's answer", {{PasswordAnswer::Replace("wrong")}, {}}, E_ACCESSDENIED},
      {"two sinks, the second corrects it",
       {{PasswordAnswer::Replace("wrong")}, {PasswordAnswer::Replace("open sesame")}},
       S_OK},
  };
  for (const Case& c : cases) {
    Doc d = SimpleDoc(1);
    d.password = secret;
    ASSERT_EQ(Open(d), S_OK);
    // The fixture's own sink is taken off so that only the sinks of the case are asked, and the
    // case without a sink really has none.
    sink->Unadvise();
    std::vector<HostRef<HostEventSink>> sinks;
    for (const auto& answers : c.sinks) {
      sinks.push_back(MakeHost<HostEventSink>());
      sinks.back()->passwordAnswers = answers;
      ASSERT_EQ(sinks.back()->Advise(filter), S_OK);
    }
    EXPECT_EQ(LoadDefault(), c.expected) << c.what;
    // After a refusal this holds whether the page node is missing or merely not loaded, because
    // the lookups accept null.
    EXPECT_EQ(IsLoaded(PageNode(1)), c.expected == S_OK) << c.what;
    for (auto& s : sinks) {
      // Each sink is asked exactly once per load, even when an earlier one has already given the
      // right answer.
      EXPECT_EQ(s->PasswordCalls(), 1) << c.what;
      EXPECT_TRUE(s->ProgressValues().empty() || c.expected == S_OK) << c.what << ": no page event before the check";
    }
    // Password comes before any Progress, so event 0 is the password request in both sinks.
    if (sinks.size() == 2 && !sinks[1]->Events().empty()) {
      EXPECT_EQ(sinks[1]->Events()[0].textIn, sinks[0]->Events()[0].textOut) << "each sink sees the answer before";
    }
    for (auto& s : sinks) s->Unadvise();
    Close();
  }
}

TEST_F(EventTest, AChecksumOfZeroOpensWithTheEmptyAnswer) {
  Doc d = SimpleDoc(1);
  d.flags = 4;
  d.password = 0;
  ASSERT_EQ(Open(d), S_OK);
  // The sink has no scripted answer. A checksum that starts at 0 and runs over no bytes is still
  // 0, which equals the stored one.
  EXPECT_EQ(LoadDefault(), S_OK);
}

// ---- the document pass ----------------------------------------------------------------------------
using PassTest = ReadTest;

Doc TwoLayouts() {
  // Page numbers count within a layout while these indexes run through the document: page 1 of
  // "Sheet" is d.pages[3] and page 2 is d.pages[4].
  Doc d;
  for (int i = 0; i < 5; ++i) d.pages.push_back(Page{});
  d.pages[2].name = "Third";
  d.layouts = {MakeLayout("Model", {0, 1, 2}), MakeLayout("Sheet", {3, 4})};
  return d;
}

TEST_F(PassTest, TheFirstLoadBuildsTheTreeOnceForTwoLayouts) {
  ASSERT_EQ(Open(TwoLayouts()), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  HostNode* contents = Contents();
  EXPECT_EQ(BstrUtf8(Attr(contents, "LayoutName")->value.get().bstrVal), "Model");
  EXPECT_EQ(Attr(contents, "TotalNodes")->value.get().lVal, 3);
  ASSERT_EQ(contents->Children().size(), 3u);
  // Child 0 is the page just loaded. The two after it were made ahead, one under its number
  // because it has no name, the other under its stored name.
  const std::vector<std::string> names = {"Page 2", "Third"};
  for (size_t k = 0; k < 2; ++k) {
    HostNode* page = contents->Children()[k + 1].get();
    EXPECT_EQ(page->Index().vt(), VT_BSTR);
    EXPECT_EQ(BstrUtf8(page->Index().get().bstrVal), names[k]);
    EXPECT_EQ(AttrNames(page), (std::vector<std::string>{"NodeID", "Loaded", "DirectionY"}));
    EXPECT_FALSE(IsLoaded(page));
    EXPECT_EQ(Attr(page, "DirectionY")->value.get().boolVal, VARIANT_TRUE);
    EXPECT_EQ(page->Creation().route, "IQvContentsNode");
    EXPECT_EQ(page->Creation().typeVt, VT_I4);
    EXPECT_EQ(page->Creation().protect, VARIANT_TRUE);
    EXPECT_EQ(page->ObjectType(), QV_CONTAINER);
  }
  HostNode* second = Contents("Contents2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Creation().typeVt, VT_I2);
  EXPECT_EQ(BstrUtf8(Attr(second, "LayoutName")->value.get().bstrVal), "Sheet");
  EXPECT_EQ(Attr(second, "TotalNodes")->value.get().lVal, 2);
  ASSERT_NE(Attr(doc.get(), "HyperLink"), nullptr);
  EXPECT_EQ(Attr(doc.get(), "HyperLink")->value.vt(), VT_DISPATCH);

  // Taken before the further loads and compared at the end, to show that they changed the tree
  // even though the numbers of nodes stayed the same.
  const std::string before = DumpJson(doc.get(), DumpOptions{true, true, false});
  ASSERT_EQ(LoadNumber(2), S_OK);
  // A node made ahead and then loaded: its "DirectionY" of VARIANT_TRUE becomes the stored value
  // (0 here) in its place, and the page's attributes follow.
  HostNode* ahead = contents->Children()[1].get();
  EXPECT_EQ(AttrNames(ahead), (std::vector<std::string>{"NodeID", "Loaded", "DirectionY", "MediaMinX", "MediaMaxX",
                                                        "MediaMinY", "MediaMaxY"}));
  EXPECT_TRUE(IsLoaded(ahead));
  EXPECT_EQ(Attr(ahead, "DirectionY")->value.get().boolVal, VARIANT_FALSE);
  ASSERT_EQ(LoadNumber(1, QueryAs<IQvContentsNode>(second->Identity()).get()), S_OK);
  EXPECT_EQ(doc->Children().size(), 2u) << "no second Contents2";
  EXPECT_EQ(contents->Children().size(), 3u) << "no second set of nodes ahead";
  EXPECT_NE(before, DumpJson(doc.get(), DumpOptions{true, true, false}));
}

TEST_F(PassTest, ThePagesAskedForAreTheOnesRead) {
  Doc d = TwoLayouts();
  // The right edge marks each page, so the attribute tells which page was read: d.pages[3] gives
  // 103.
  for (int i = 0; i < 5; ++i) d.pages[i].media = {0, 0, 100 + i, 200};
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  // Page 3 is loaded before page 2, so a reader that simply went on from where it last stopped
  // would give the wrong edges.
  ASSERT_EQ(LoadNumber(3), S_OK);
  ASSERT_EQ(LoadNumber(2), S_OK);
  HostNode* second = Contents("Contents2");
  auto c2 = QueryAs<IQvContentsNode>(second->Identity());
  ASSERT_EQ(LoadNumber(1, c2.get()), S_OK);
  ASSERT_EQ(LoadNumber(2, c2.get()), S_OK);
  auto maxX = [&](HostNode* page) { return Attr(page, "MediaMaxX")->value.get().dblVal; };
  EXPECT_EQ(maxX(PageNode(1)), 100.0);
  EXPECT_EQ(maxX(PageNode(2)), 101.0);
  EXPECT_EQ(maxX(PageNode(3)), 102.0);
  EXPECT_EQ(maxX(PageNode(1, "Contents2")), 103.0);
  EXPECT_EQ(maxX(PageNode(2, "Contents2")), 104.0);
}

TEST_F(PassTest, TheLayoutIsChosenByTheParentsLayoutName) {
  Doc d = TwoLayouts();
  d.layouts[1].name = "Model";  // two layouts of one name: the contents node tells them apart
  for (int i = 0; i < 5; ++i) d.pages[i].media = {0, 0, 100 + i, 200};
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  auto c2 = QueryAs<IQvContentsNode>(Contents("Contents2")->Identity());
  // Going by the name alone, this would find the first "Model" and read d.pages[0] with an edge of
  // 100; the node leads to d.pages[3] and 103.
  ASSERT_EQ(LoadNumber(1, c2.get()), S_OK);
  EXPECT_EQ(Attr(PageNode(1, "Contents2"), "MediaMaxX")->value.get().dblVal, 103.0);

  // A contents node of the host's own naming layout 2, and one naming no layout.
  d.layouts[1].name = "Sheet";
  ASSERT_EQ(Open(d), S_OK);
  HostContentsNode* named = AddLayout(doc.get(), "Sheet", 1);
  HostContentsNode* unknown = AddLayout(doc.get(), "Nowhere", 1);
  ASSERT_EQ(LoadNumber(2, QueryAs<IQvContentsNode>(named->Identity()).get()), S_OK);
  EXPECT_EQ(Attr(named->Children()[0].get(), "MediaMaxX")->value.get().dblVal, 104.0);
  // The first load came through another contents node: the first layout's attributes and its
  // nodes ahead still go to the document's "Contents".
  EXPECT_EQ(BstrUtf8(Attr(Contents(), "LayoutName")->value.get().bstrVal), "Model");
  EXPECT_EQ(Attr(Contents(), "TotalNodes")->value.get().lVal, 3);
  // These are pages 2 and 3, made ahead. Page 1 gets no node until it is asked for, so the number
  // of children is below TotalNodes.
  EXPECT_EQ(Contents()->Children().size(), 2u);
  EXPECT_EQ(named->Children().size(), 1u);
  EXPECT_EQ(BstrUtf8(Attr(named, "LayoutName")->value.get().bstrVal), "Sheet");
  // No layout is called "Nowhere", so page 3 is counted in the first one, which leads to
  // d.pages[2] and an edge of 102.
  ASSERT_EQ(LoadNumber(3, QueryAs<IQvContentsNode>(unknown->Identity()).get()), S_OK);
  EXPECT_EQ(Attr(unknown->Children()[0].get(), "MediaMaxX")->value.get().dblVal, 102.0) << "the first layout";
}

TEST_F(PassTest, APageStreamHasOnePageNoNodesAheadAndIsReadFromItsStartEveryTime) {
  Doc d;
  d.signature = "QVCONTENTPAGE";
  d.pageStream = true;
  d.pages = {Page{}};
  d.pages[0].body = LineBlocks(2);
  // The layouts declare 5 and 3 pages, but the stream carries one, so these counts must not lead
  // to nodes ahead or to a TotalNodes above 1.
  d.layouts = {MakeLayout("Model", {0}, 5), MakeLayout("Sheet", {}, 3)};
  ASSERT_EQ(Open(d), S_OK);
  // This is checked before any load, so OpenDocument alone must have set it. It counts both
  // layouts although no second contents node is made later.
  EXPECT_EQ(Attr(doc.get(), "TotalContents")->value.get().lVal, 2);
  ASSERT_EQ(LoadDefault(), S_OK);
  EXPECT_EQ(Attr(Contents(), "TotalNodes")->value.get().lVal, 1);
  EXPECT_EQ(Contents()->Children().size(), 1u);
  EXPECT_EQ(Contents("Contents2"), nullptr);
  EXPECT_EQ(Blocks(PageNode(1)).size(), 2u);
  EXPECT_EQ(LoadNumber(2), E_FAIL) << "a page stream holds page 1 alone";

  // The page is read again from its start, not from where the last load stopped.
  PageNode(1)->Put("Loaded", VarBool(false), 0);
  ASSERT_EQ(LoadNumber(1), S_OK);
  // The second reading adds its blocks to the node and does not replace the old ones: 2 and 2 make
  // 4, and block 3 repeats block 1.
  EXPECT_EQ(Blocks(PageNode(1)).size(), 4u);
  EXPECT_EQ(Methods(Blocks(PageNode(1))[3]), Methods(Blocks(PageNode(1))[1]));
}

TEST_F(PassTest, HeaderSectionsAreReadOrPassedOver) {
  Doc d = SimpleDoc(1, LineBlocks(1));
  d.extraFlags = 0x40 | 0x80 | 0x100 | 0x200;
  // The bytes are mere filler and the raw size does not match them, so the reader has to pass over
  // the section by its stored length of 37.
  d.thumbnail = std::make_pair(Bytes(37, 0xEE), 5000);
  d.fileName = "drawing.dwg";
  d.optionalSection = Bytes(9, 1);
  d.entities = std::vector<std::pair<int32_t, std::string>>{{5, "door"}, {12, "wall"}};
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  // Finding the block shows that each section before it was passed over by its exact length; one
  // byte too many or too few would shift all that follows.
  EXPECT_EQ(Blocks(PageNode(1)).size(), 1u);
  const HostAttribute* map = Attr(doc.get(), "EntityNameMap");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->type, 0);
  auto* set = HostObjectAs<HostAttributeSet>(map->value.get().punkVal);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->Attributes().Count(), 2u);
  // The number of an entity becomes the attribute's name in decimal, so entity 5 is found under
  // "5".
  EXPECT_EQ(BstrUtf8(set->Attributes().Find(std::string_view("5"))->value.get().bstrVal), "door");
  EXPECT_EQ(BstrUtf8(set->Attributes().Find(std::string_view("12"))->value.get().bstrVal), "wall");
  EXPECT_EQ(set->Attributes().Find(std::string_view("12"))->type, 0);

  Doc none = SimpleDoc(1);
  none.flags = 0x40 | 0x200;  // no section is read
  ASSERT_EQ(Open(none), S_OK);
  EXPECT_EQ(LoadDefault(), S_OK);
  Doc empty = SimpleDoc(1);
  // An empty list still writes the section, with a count of 0, unlike leaving it unset. The
  // document then gets a map without attributes, not a missing one.
  empty.entities = std::vector<std::pair<int32_t, std::string>>{};
  ASSERT_EQ(Open(empty), S_OK);
  EXPECT_EQ(LoadDefault(), S_OK);
  EXPECT_EQ(HostObjectAs<HostAttributeSet>(Attr(doc.get(), "EntityNameMap")->value.get().punkVal)->Attributes().Count(),
            0u);
}

TEST_F(PassTest, APassThatFailedRunsAgainWithoutCreatingAnythingTwice) {
  // A wrong password first, then the right one.
  Doc d = TwoLayouts();
  d.password = PasswordChecksum("pw");
  ASSERT_EQ(Open(d), S_OK);
  // One answer is used up per request, so the first load is refused and the second, which asks
  // again, is let in.
  sink->passwordAnswers = {PasswordAnswer::Replace("no"), PasswordAnswer::Replace("pw")};
  EXPECT_EQ(LoadDefault(), E_ACCESSDENIED);
  EXPECT_EQ(LoadDefault(), S_OK);
  EXPECT_EQ(sink->PasswordCalls(), 2);
  // These are page 1 and the two nodes made ahead. A second pass that did not look for existing
  // nodes would add to them.
  EXPECT_EQ(Contents()->Children().size(), 3u);
  EXPECT_EQ(doc->Children().size(), 2u);

  // A further contents child refused on the first pass.
  ASSERT_EQ(Open(TwoLayouts()), S_OK);
  Faults().FailCreateChildNamed("Contents2");
  EXPECT_EQ(LoadDefault(), E_FAIL);
  EXPECT_FALSE(IsLoaded(PageNode(1)));
  // The fault has to be lifted before the retry, or creating "Contents2" could be refused again.
  Faults().Reset();
  EXPECT_EQ(LoadDefault(), S_OK);
  EXPECT_TRUE(IsLoaded(PageNode(1)));
  EXPECT_EQ(Contents()->Children().size(), 3u) << "the nodes ahead of the failed pass are found";
  EXPECT_EQ(doc->Children().size(), 2u);
  // A lookup by name returns a single attribute and would hide a duplicate, so all the names are
  // gone through.
  size_t hyperlinks = 0;
  for (const HostAttribute& a : doc->Attributes().Items())
    if (Utf16ToUtf8(a.name) == "HyperLink") ++hyperlinks;
  EXPECT_EQ(hyperlinks, 1u);
}

TEST_F(PassTest, AFirstLoadOfALaterPageGivesThatPageNoSecondNode) {
  Doc d = SimpleDoc(3);
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadNumber(3), S_OK);
  // These are page 3, which was loaded, and page 2, made ahead. Page 1 has no node, and page 3 is
  // not made ahead a second time.
  ASSERT_EQ(Contents()->Children().size(), 2u);
  EXPECT_EQ(Contents()->Children()[0]->Index().get().lVal, 3);
  EXPECT_TRUE(IsLoaded(PageNode(1)));
  EXPECT_EQ(BstrUtf8(PageNode(2)->Index().get().bstrVal), "Page 2");
}

TEST_F(PassTest, NamedPagesMapToTheirOwnOffsets) {
  Doc d = SimpleDoc(3);
  d.docType = 3;
  d.pages[1].name = "Elevation";
  for (int i = 0; i < 3; ++i) d.pages[i].media = {0, 0, 10 + i, 20};
  ASSERT_EQ(Open(d), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  EXPECT_EQ(BstrUtf8(PageNode(1)->Index().get().bstrVal), "Default");
  // Both names belong to nodes made ahead, so these loads fill positions 2 and 3 and add no nodes.
  ASSERT_EQ(LoadName("Elevation"), S_OK);
  ASSERT_EQ(LoadName("Page 3"), S_OK);
  EXPECT_EQ(Attr(PageNode(1), "MediaMaxX")->value.get().dblVal, 10.0);
  EXPECT_EQ(Attr(PageNode(2), "MediaMaxX")->value.get().dblVal, 11.0);
  EXPECT_EQ(Attr(PageNode(3), "MediaMaxX")->value.get().dblVal, 12.0);
  // Names that no page carries: "Page %d" numbers a page whatever name it carries; anything else
  // reads the first page.
  const std::vector<std::pair<const char*, double>> others = {
      {"Page 2", 11.0}, {"Unknown", 10.0}, {"Page 4", 10.0}, {"Page 02", 10.0}, {"Page 0", 10.0}};
  // Each name gets a new node behind the three pages, so "Page 02", at index 3, is found at
  // position 7. "Page 2" still reads the second page, though that one is called "Elevation". "Page
  // 4" and "Page 0" are out of range and "Page 02" is not how "Page %d" writes 2, so they read the
  // first page.
  for (size_t i = 0; i < others.size(); ++i) {
    ASSERT_EQ(LoadName(others[i].first), S_OK) << others[i].first;
    EXPECT_EQ(Attr(PageNode(4 + i), "MediaMaxX")->value.get().dblVal, others[i].second) << others[i].first;
  }
}

}  // namespace
}  // namespace readtest
