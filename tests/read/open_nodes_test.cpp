// Opening (form recognition, what is put on the document) and node lookup (the NodeSpec rules,
// the attributes of new nodes, Load FALSE, loaded nodes, the object's life rules).
#include "tests/read/ReadFixture.h"

namespace readtest {
namespace {

using OpenTest = ReadTest;

// Changes the signature alone, so that a refusal can be put down to it and not to the rest of the
// document.
Bytes WithSignature(const char* signature) {
  Doc d = SimpleDoc(1);
  d.signature = signature;
  return Build(d).bytes;
}

TEST_F(OpenTest, RecognisesTheFormFromTheHeader) {
  struct Case {
    const char* what;
    Bytes bytes;
    HRESULT expected;
  };
  // In the ZIP format these four bytes mark the end of the central directory and not a local file
  // header, so "PK" alone must not be enough. The space after \x06 also ends the hex escape.
  Bytes zip = WithSignature("PK\x05\x06 not local");
  Bytes shortStream = WithSignature("QVCONTENTSTREAM");
  // One byte less than the header needs. The signature is intact, so the length is the sole reason
  // for the refusal.
  shortStream.resize(47);
  // "QVCONTENTSTREAX" differs from the accepted signature in its last letter, so a comparison of a
  // shorter prefix would let it through.
  const std::vector<Case> cases = {
      {"content stream", WithSignature("QVCONTENTSTREAM"), S_OK},
      {"page stream", WithSignature("QVCONTENTPAGE"), S_OK},
      {"PK followed by other bytes", zip, E_FAIL},
      {"other signature", WithSignature("QVCONTENTSTREAX"), E_FAIL},
      {"fewer than 48 bytes", shortStream, E_FAIL},
      {"empty", Bytes{}, E_FAIL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.bytes), c.expected) << c.what;
    if (c.expected == S_OK) {
      // The names are compared as a list, so the order in which they are put counts as well as
      // their presence.
      EXPECT_EQ(AttrNames(doc.get()), (std::vector<std::string>{"Format", "DocType", "TotalContents"})) << c.what;
      EXPECT_EQ(BstrUtf8(Attr(doc.get(), "Format")->value.get().bstrVal), "Qovandel Content Format");
      EXPECT_EQ(Attr(doc.get(), "DocType")->value.get().lVal, 2);
      EXPECT_EQ(Attr(doc.get(), "TotalContents")->value.get().lVal, 1);
      EXPECT_EQ(Attr(doc.get(), "Format")->type, 2);
      // An ASSERT is needed here because the next lines go through the pointer; an EXPECT would
      // carry on and crash.
      ASSERT_NE(Contents(), nullptr) << c.what;
      EXPECT_EQ(Contents()->Creation().indexVt, VT_BSTR);
      EXPECT_EQ(Contents()->Creation().typeVt, VT_I2);
      EXPECT_EQ(Contents()->Creation().protect, VARIANT_TRUE);
      EXPECT_EQ(Contents()->ObjectType(), QV_CONTENTS);
    } else {
      EXPECT_EQ(Contents(), nullptr) << c.what;
    }
    Close();
  }
}

TEST_F(OpenTest, OpeningReadsTheHeaderWherevertheStreamStandsAndNothingOfThePages) {
  Doc d = SimpleDoc(2, SimpleVectorBlock(Rec(1, {1, 2, 3, 4})));
  d.layoutCount = 7;  // what is put is the header's count
  Prepare(Build(d).bytes);
  // Declared outside the block so that the stream outlives the storage reference and its position
  // can be asked for after the open.
  HostRef<IStream> stream = QueryAs<IStream>(nullptr);
  {
    HostRef<IUnknown> storage;
    ASSERT_EQ(data->get_Storage(storage.put()), S_OK);
    stream = QueryAs<IStream>(storage.get());
    LARGE_INTEGER to;
    // Position 100 lies past the start of the header, so the open succeeds only if it goes back to
    // the beginning by itself.
    to.QuadPart = 100;
    ASSERT_EQ(stream->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
  }
  ASSERT_EQ(filter->OpenDocument(data.get(), doc.get(), nullptr), S_OK);
  // The header says 7 although the layouts in the document were left as they were, which shows
  // that the number is not taken from counting them.
  EXPECT_EQ(Attr(doc.get(), "TotalContents")->value.get().lVal, 7);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER at;
  // A move of zero from the current position changes nothing and reports where the stream stands.
  ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_CUR, &at), S_OK);
  // The equality is exact on purpose: an open that read ahead into a larger buffer would leave the
  // stream further along and fail here.
  EXPECT_EQ(at.QuadPart, 48u + d.format.size() + d.filterName.size()) << "the header and its two texts only";
  EXPECT_EQ(Contents()->Children().size(), 0u);
}

TEST_F(OpenTest, ARefusedContentsChildFailsAfterFormatAndDocType) {
  Prepare(Build(SimpleDoc(1)).bytes);
  Faults().FailCreateChildNamed("Contents");
  EXPECT_EQ(filter->OpenDocument(data.get(), doc.get(), nullptr), E_FAIL);
  // What was put before the failure stays on the document; nothing is rolled back. "TotalContents"
  // is missing, so it is put after the contents child has been created.
  EXPECT_EQ(AttrNames(doc.get()), (std::vector<std::string>{"Format", "DocType"}));
}

TEST_F(OpenTest, MissingArgumentsStorageWithoutStreamSecondOpenAndEarlyGetNode) {
  Prepare(Build(SimpleDoc(1)).bytes);
  // The two refused calls must not use the object up: the open further down goes through the same
  // filter and has to succeed.
  EXPECT_EQ(filter->OpenDocument(nullptr, doc.get(), nullptr), E_POINTER);
  EXPECT_EQ(filter->OpenDocument(data.get(), nullptr, nullptr), E_POINTER);
  EXPECT_EQ(LoadDefault(), E_FAIL) << "GetNode before OpenDocument";
  EXPECT_EQ(LoadNumber(1, Contents()), E_FAIL);

  ASSERT_EQ(filter->OpenDocument(data.get(), doc.get(), nullptr), S_OK);
  // A second, empty document shows that the refused open adds no children to it, while the first
  // one goes on being served.
  HostRef<HostDocument> other = HostDocument::Create();
  EXPECT_EQ(filter->OpenDocument(data.get(), other.get(), nullptr), E_FAIL) << "one document per object";
  EXPECT_EQ(other->Children().size(), 0u);
  EXPECT_EQ(LoadDefault(), S_OK) << "the first document is still served";

  CComPtr<IQvFilter2> second = NewReadFilter();
  HostRef<HostDocument> third = HostDocument::Create();
  // The storage here is the document's own identity, an object that is there but offers no stream.
  // A new filter is used because the first already has its document.
  HostRef<HostDataObject> noStream = HostDataObject::OverStorage(third->Identity());
  EXPECT_EQ(second->OpenDocument(noStream.get(), third.get(), nullptr), E_FAIL);
}

// ---- node lookup --------------------------------------------------------------------------------
using NodeTest = ReadTest;

TEST_F(NodeTest, NodeSpecsOfTheNumberedAndTheNamedForm) {
  struct Case {
    const char* what;
    int32_t docType;
    HostVariant nodeSpec;
    HRESULT expected;
    HostVariant index;  // of the node created
    bool isDefault;
  };
  HostVariant byref;
  static LONG target = 5;
  // The value 5 would be accepted as a plain VT_I4, so the refusal is due to VT_BYREF alone. The
  // variant holds the address of target, which must outlive the variant.
  byref.get().vt = VT_BYREF | VT_I4;
  byref.get().plVal = &target;
  // DocType 2 takes numbers, 3 and 4 take names. Empty and VT_BOOL ask for the default page in
  // both forms, and false does so as well as true. Numbers of other integer types come out as
  // VT_I4. With Load FALSE, -3 and 200 pass in a document of one page, since the range is checked
  // when a page is loaded.
  const std::vector<Case> cases = {
      {"empty, numbered", 2, VarEmpty(), S_OK, VarI4(1), true},
      {"VT_BOOL true, numbered", 2, VarBool(true), S_OK, VarI4(1), true},
      {"VT_BOOL false, numbered", 2, VarBool(false), S_OK, VarI4(1), true},
      {"VT_I2 -3", 2, VarI2(-3), S_OK, VarI4(-3), false},
      {"VT_UI1 200", 2, VarUI1(200), S_OK, VarI4(200), false},
      {"VT_I4 2", 2, VarI4(2), S_OK, VarI4(2), false},
      {"VT_BSTR, numbered", 2, VarBstr("Page 1"), E_FAIL, {}, false},
      {"VT_BYREF", 2, byref, E_FAIL, {}, false},
      {"VT_R8", 2, VarR8(1.0), E_FAIL, {}, false},
      {"empty, named", 3, VarEmpty(), S_OK, VarBstr("Default"), true},
      {"VT_BOOL, named", 4, VarBool(true), S_OK, VarBstr("Default"), true},
      {"VT_BSTR, named", 3, VarBstr("Sheet A"), S_OK, VarBstr("Sheet A"), false},
      {"VT_I4, named", 3, VarI4(1), E_FAIL, {}, false},
  };
  for (const Case& c : cases) {
    Doc d = SimpleDoc(1);
    d.docType = c.docType;
    ASSERT_EQ(Open(d), S_OK);
    EXPECT_EQ(Get(c.nodeSpec, nullptr, false), c.expected) << c.what;
    // PageNode(1) goes by place and not by the node's index: it has to find the new node under -3,
    // 200 and "Sheet A" too.
    HostNode* page = PageNode(1);
    if (c.expected != S_OK) {
      EXPECT_EQ(page, nullptr) << c.what << ": nothing is created";
    } else {
      ASSERT_NE(page, nullptr) << c.what;
      EXPECT_EQ(page->Index().vt(), c.index.vt()) << c.what;
      // The type decides which member of the variant may be read, so numbers and names are
      // compared in separate branches.
      if (c.index.vt() == VT_I4) {
        EXPECT_EQ(page->Index().get().lVal, c.index.get().lVal) << c.what;
      }
      if (c.index.vt() == VT_BSTR) {
        EXPECT_EQ(BstrUtf8(page->Index().get().bstrVal), BstrUtf8(c.index.get().bstrVal));
      }
      EXPECT_EQ(page->ObjectType(), QV_CONTAINER);
      EXPECT_EQ(page->Creation().typeVt, VT_I4);
      EXPECT_EQ(page->Creation().protect, VARIANT_TRUE);
      // "Default" is left out altogether on other nodes rather than put as false, and it stands
      // before "Loaded".
      const std::vector<std::string> expected =
          c.isDefault ? std::vector<std::string>{"NodeID", "Default", "Loaded"}
                      : std::vector<std::string>{"NodeID", "Loaded"};
      EXPECT_EQ(AttrNames(page), expected) << c.what;
      EXPECT_EQ(Attr(page, "NodeID")->type, 2);
      EXPECT_EQ(Attr(page, "Loaded")->type, 0);
      EXPECT_FALSE(IsLoaded(page));
      if (c.isDefault) {
        EXPECT_EQ(Attr(page, "Default")->type, 0);
      }
      // The object handed to the caller must be the very node in the tree, not a second object
      // that stands for the same page.
      EXPECT_EQ(page, HostObjectAs<HostNode>(lastNode)) << "NodeObject is the node";
    }
    EXPECT_TRUE(sink->Events().empty()) << c.what << ": Load FALSE fires nothing";
    Close();
  }
}

TEST_F(NodeTest, LoadFalseThenLoadThenALoadedNodeIsNotReadAgain) {
  ASSERT_EQ(Open(SimpleDoc(1, SimpleVectorBlock(Rec(1, {1, 2, 3, 4})))), S_OK);
  ASSERT_EQ(LoadDefault(false), S_OK);
  EXPECT_FALSE(IsLoaded(PageNode(1)));
  EXPECT_TRUE(Blocks(PageNode(1)).empty());
  EXPECT_TRUE(sink->Events().empty());

  // The default lookup and number 1 lead to the same node. The load fills the node made by the
  // earlier call, and a single child remains at the end.
  ASSERT_EQ(LoadNumber(1), S_OK);
  EXPECT_TRUE(IsLoaded(PageNode(1)));
  EXPECT_EQ(Blocks(PageNode(1)).size(), 1u);
  // Kept so that the second load can be shown to fire nothing, even though it returns S_OK.
  const size_t events = sink->Events().size();
  EXPECT_EQ(AttrNames(PageNode(1)).front(), "NodeID");

  ASSERT_EQ(LoadNumber(1), S_OK);
  EXPECT_EQ(sink->Events().size(), events) << "a loaded node is not read again";
  EXPECT_EQ(Blocks(PageNode(1)).size(), 1u);
  EXPECT_EQ(Contents()->Children().size(), 1u);
}

TEST_F(NodeTest, ANullNodeObjectStillLoads) {
  ASSERT_EQ(Open(SimpleDoc(1)), S_OK);
  // The out pointer is optional: the page is loaded into the tree even when the caller does not
  // want the node.
  EXPECT_EQ(filter->GetNode(VarEmpty(), VARIANT_TRUE, nullptr), S_OK);
  EXPECT_TRUE(IsLoaded(PageNode(1)));
}

TEST_F(NodeTest, APageOutOfRangeFailsBeforeAnyReadAndHandsOutNoNode) {
  ASSERT_EQ(Open(SimpleDoc(2)), S_OK);
  EXPECT_EQ(LoadNumber(5), E_FAIL) << "a first load of a page that is not there";
  EXPECT_TRUE(sink->Events().empty());
  EXPECT_FALSE(IsLoaded(PageNode(1)));

  // The second half asks again after two good loads, so that the refusal also holds once pages
  // have been read. Numbers 0 and 3 are the nearest ones outside the range 1 to 2.
  ASSERT_EQ(Open(SimpleDoc(2)), S_OK);
  ASSERT_EQ(LoadNumber(1), S_OK);
  ASSERT_EQ(LoadNumber(2), S_OK);
  const size_t events = sink->Events().size();
  for (int32_t number : {0, -1, 3, 1000}) {
    EXPECT_EQ(LoadNumber(number), E_FAIL) << number;
  }
  EXPECT_EQ(sink->Events().size(), events) << "no event for a page that is not there";
  const auto& pages = Contents()->Children();
  // A failed lookup still leaves a node in the tree, so there are more children than the two
  // pages. Those extra nodes must not be marked as loaded.
  ASSERT_GT(pages.size(), 2u);
  for (size_t i = 2; i < pages.size(); ++i) EXPECT_FALSE(IsLoaded(pages[i].get())) << i;
}

TEST_F(NodeTest, AParentThatIsNoContentsNodeIsRefused) {
  ASSERT_EQ(Open(SimpleDoc(1)), S_OK);
  // The document is a valid object but no contents node, so the parent's kind is checked and not
  // just whether there is one.
  EXPECT_EQ(LoadNumber(1, doc->Identity()), E_FAIL);
  EXPECT_EQ(Get(VarI4(1), nullptr, true), S_OK);
  HostRef<IDispatch> out;
  // A null parent passed to GetNodeEx itself is an error, whereas the lookup without a parent on
  // the line before is served.
  EXPECT_EQ(filter->GetNodeEx(nullptr, VarI4(1), VARIANT_TRUE, out.put()), E_FAIL);
}

}  // namespace
}  // namespace readtest
