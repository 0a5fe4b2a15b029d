// Harmless misuse, failures that are reported, and spool files that never outlive a save.
#include <optional>

#include "foundation/common/Crc32.h"
#include "savefilter/SaveContext.h"
#include "tests/save/SaveTestSupport.h"

using namespace qvhost;

namespace qvtest {
namespace {

// One page with two blocks driven by hand.
struct Tree {
  // Declared first and so destroyed last: the structure objects go first, then the save, then the
  // document they were made from.
  HostRef<HostDocument> doc = SimpleDocument(1);
  // Optional because it is built in the constructor body, from the document and the options.
  std::optional<ManualSave> save;
  HostRef<IQvSaveStructure> contents, page;
  // Leaves contents and page open. A test that drops the tree without End() therefore abandons the
  // save halfway.
  explicit Tree(const SaveOptions& options = {}) {
    save.emplace(doc.get(), options);
    contents = save->Create<IQvSaveStructure>(save->Document(), QV_CONTENTS);
    page = save->Create<IQvSaveStructure>(contents.get(), QV_CONTAINER);
  }
  HostRef<IQvSaveVectorData> Block() { return save->Create<IQvSaveVectorData>(page.get(), QV_VECTOR_BLOCK); }
  // Ends from the inside out, as CloseDocument refuses while the document is open. Blocks the test
  // left open are completed by the end of the page. The page may have been ended by the test
  // already, since a repeated end returns S_OK and writes nothing.
  SaveOutcome End() {
    EXPECT_EQ(page->EndObject(), S_OK);
    EXPECT_EQ(contents->EndObject(), S_OK);
    EXPECT_EQ(save->Document()->EndObject(), S_OK);
    EXPECT_EQ(save->Publisher()->CloseDocument(), S_OK);
    return ParseBytes(save->Bytes());
  }
};

// Reduces a block to its record codes, which is enough to tell which calls reached the stream.
std::vector<int32_t> Codes(const ParsedBlock& b) {
  std::vector<int32_t> codes;
  for (const ParsedRecord& r : b.records) codes.push_back(r.code);
  return codes;
}

// A block the host ended itself accepts later calls with S_OK and drops them. That differs from a
// block completed behind the host's back, whose next append returns E_UNEXPECTED, as the two tests
// below show.
TEST(Misuse, CallsAfterEndObjectWriteNothing) {
  Tree t;
  HostRef<IQvSaveVectorData> a = t.Block();
  EXPECT_EQ(a->AppendLine(1, 1, 2, 2), S_OK);
  EXPECT_EQ(a->EndObject(), S_OK);
  EXPECT_EQ(a->EndObject(), S_OK);
  EXPECT_EQ(a->AppendLine(3, 3, 4, 4), S_OK);
  EXPECT_EQ(a->AppendLayer(1), S_OK);
  // The second block shows that the dropped calls left no trace: its only record is the circle,
  // code 9.
  HostRef<IQvSaveVectorData> b = t.Block();
  EXPECT_EQ(b->AppendCircle(1, 2, 3, 0), S_OK);
  EXPECT_EQ(b->EndObject(), S_OK);
  EXPECT_EQ(t.page->EndObject(), S_OK);
  EXPECT_EQ(t.page->EndObject(), S_OK);  // a second page end writes no second 514
  SaveOutcome o = t.End();
  ASSERT_TRUE(o.parsed) << o.parseError;
  ASSERT_EQ(o.stream.pages.size(), 1u);
  ASSERT_EQ(o.stream.pages[0].blocks.size(), 2u);
  // Only the first line, code 1. The later line and the layer record are missing although both
  // calls returned S_OK.
  EXPECT_EQ(Codes(o.stream.pages[0].blocks[0]), std::vector<int32_t>{1});
  EXPECT_EQ(Codes(o.stream.pages[0].blocks[1]), std::vector<int32_t>{9});
}

// Covers the two ways a block can lack its EndObject: the host releases it while open, or it is
// still open when its page ends. In both, the records written so far stay in the stream.
TEST(Misuse, BlockReleasedWithoutEndObjectIsCompleted) {
  Tree t;
  HostRef<IQvSaveVectorData> a = t.Block();
  EXPECT_EQ(a->AppendLine(1, 1, 2, 2), S_OK);
  a = nullptr;  // released open
  HostRef<IQvSaveVectorData> b = t.Block();
  EXPECT_EQ(b->AppendPoint(5, 5), S_OK);
  EXPECT_EQ(b->EndObject(), S_OK);
  HostRef<IQvSaveVectorData> c = t.Block();
  EXPECT_EQ(c->AppendPoint(6, 6), S_OK);  // still open when its page ends
  SaveOutcome o = t.End();
  ASSERT_TRUE(o.parsed) << o.parseError;
  ASSERT_EQ(o.stream.pages[0].blocks.size(), 3u);
  EXPECT_EQ(Codes(o.stream.pages[0].blocks[0]), std::vector<int32_t>{1});
  EXPECT_EQ(Codes(o.stream.pages[0].blocks[1]), std::vector<int32_t>{10});
  EXPECT_EQ(Codes(o.stream.pages[0].blocks[2]), std::vector<int32_t>{10});
  EXPECT_EQ(c->AppendPoint(7, 7), E_UNEXPECTED);  // its block was completed by the page's end
  // Ending such a block is still no error, so a host that ends its objects late gets a failure
  // only for data that was lost.
  EXPECT_EQ(c->EndObject(), S_OK);
}

// Blocks of a page are written one after the other, so only one can take records at a time.
// Creating b does not yet complete a, as the line appended to a afterwards succeeds; the first
// record of b does.
TEST(Misuse, InterleavedBlocksDoNotCorruptThePage) {
  Tree t;
  HostRef<IQvSaveVectorData> a = t.Block();
  HostRef<IQvSaveVectorData> b = t.Block();
  EXPECT_EQ(a->AppendLine(1, 1, 2, 2), S_OK);
  EXPECT_EQ(b->AppendLine(3, 3, 4, 4), S_OK);  // completes a first
  // The line would belong in front of bytes already written for b, so it is refused with an error
  // instead of being dropped silently.
  EXPECT_EQ(a->AppendLine(5, 5, 6, 6), E_UNEXPECTED);
  EXPECT_EQ(a->EndObject(), S_OK);
  EXPECT_EQ(b->EndObject(), S_OK);
  SaveOutcome o = t.End();
  ASSERT_TRUE(o.parsed) << o.parseError;
  ASSERT_EQ(o.stream.pages[0].blocks.size(), 2u);
  // One record each: the refused line ended up in neither block.
  EXPECT_EQ(o.stream.pages[0].blocks[0].records.size(), 1u);
  EXPECT_EQ(o.stream.pages[0].blocks[1].records.size(), 1u);
}

// Page 1 is ended only after page 2 has been written, and page 2 is never ended by the host.
// Neither may put bytes into the other or leave the stream without a page end.
TEST(Misuse, PagesEndedLateOrNeverStillEndWith514) {
  HostRef<HostDocument> doc = SimpleDocument(2);
  ManualSave save(doc.get());
  HostRef<IQvSaveStructure> contents = save.Create<IQvSaveStructure>(save.Document(), QV_CONTENTS);
  HostRef<IQvSaveStructure> p1 = save.Create<IQvSaveStructure>(contents.get(), QV_CONTAINER);
  HostRef<IQvSaveVectorData> v1 = save.Create<IQvSaveVectorData>(p1.get(), QV_VECTOR_BLOCK);
  EXPECT_EQ(v1->AppendLine(1, 1, 1, 1), S_OK);
  // The second page is created and written before the first one ended.
  HostRef<IQvSaveStructure> p2 = save.Create<IQvSaveStructure>(contents.get(), QV_CONTAINER);
  HostRef<IQvSaveVectorData> v2 = save.Create<IQvSaveVectorData>(p2.get(), QV_VECTOR_BLOCK);
  EXPECT_EQ(v2->AppendLine(2, 2, 2, 2), S_OK);
  // This end comes when the output already stands in page 2, so page 1 must have been completed
  // before page 2 wrote anything.
  EXPECT_EQ(p1->EndObject(), S_OK);
  // The page goes while its block v2 is still held and open, so the release order is the reverse
  // of the usual one.
  p2 = nullptr;  // never ended
  v2 = nullptr;
  v1 = nullptr;
  EXPECT_EQ(contents->EndObject(), S_OK);
  EXPECT_EQ(save.Document()->EndObject(), S_OK);
  EXPECT_EQ(save.Document()->EndObject(), S_OK);  // a second end writes nothing
  EXPECT_EQ(save.Publisher()->CloseDocument(), S_OK);
  EXPECT_EQ(save.Publisher()->CloseDocument(), S_OK);  // nor does a second close
  SaveOutcome o = ParseBytes(save.Bytes());
  ASSERT_TRUE(o.parsed) << o.parseError;
  ASSERT_EQ(o.stream.pages.size(), 2u);
  // Each directory entry points at its own page, so the late end of page 1 moved neither position.
  EXPECT_EQ(o.stream.layouts[0].offsets,
            (std::vector<uint32_t>{uint32_t(o.stream.pages[0].offset), uint32_t(o.stream.pages[1].offset)}));
  EXPECT_EQ(o.stream.pages[0].blocks.size(), 1u);
  EXPECT_EQ(o.stream.pages[1].blocks.size(), 1u);
}

// The layout declares two pages and none is created. Both directory entries then hold the start of
// the page region, so the directory keeps its declared size.
TEST(Misuse, DocumentEndedWithoutChildrenIsAValidStream) {
  HostRef<HostDocument> doc = SimpleDocument(2);
  ManualSave save(doc.get());
  EXPECT_EQ(save.Document()->EndObject(), S_OK);
  EXPECT_EQ(save.Publisher()->CloseDocument(), S_OK);
  SaveOutcome o = ParseBytes(save.Bytes());
  ASSERT_TRUE(o.parsed) << o.parseError;
  EXPECT_TRUE(o.stream.pages.empty());
  const uint32_t start = uint32_t(o.stream.regionStart);
  EXPECT_EQ(o.stream.layouts[0].offsets, (std::vector<uint32_t>{start, start}));
  // Nothing more can be created under an ended document.
  HRESULT hr;
  EXPECT_FALSE(save.Create<IUnknown>(save.Document(), QV_CONTENTS, &hr));
  EXPECT_EQ(hr, E_UNEXPECTED);
}

// One publisher goes through all the refused calls first and must still start a save afterwards,
// so a failed CreateDocument may not leave state behind.
TEST(Misuse, PublisherArgumentsAndOrder) {
  HostRef<HostDocument> doc = SimpleDocument(1);
  HostRef<IQvFilterSave> publisher = NewPublisher();
  EXPECT_EQ(publisher->CloseDocument(), E_UNEXPECTED);  // nothing to close
  HostRef<HostDataObject> out = HostDataObject::OverMemory();
  HostRef<HostDescriptor> options = MakeSaveDescriptor(doc.get());
  HostRef<IUnknown> object;
  // Each of the three pointers is left out in turn, with the other two valid, so each E_POINTER
  // has one cause.
  EXPECT_EQ(publisher->CreateDocument(out.get(), options.get(), nullptr), E_POINTER);
  EXPECT_EQ(publisher->CreateDocument(nullptr, options.get(), object.put()), E_POINTER);
  EXPECT_EQ(publisher->CreateDocument(out.get(), nullptr, object.put()), E_POINTER);
  EXPECT_FALSE(object);

  SaveOptions none;
  // The descriptor itself is valid but does not carry the document to save. That is E_FAIL, while
  // a null descriptor is E_POINTER.
  none.originalDocument = false;
  HostRef<HostDescriptor> noDocument = MakeSaveDescriptor(doc.get(), none);
  EXPECT_EQ(publisher->CreateDocument(out.get(), noDocument.get(), object.put()), E_FAIL);
  EXPECT_FALSE(object);

  // A storage that is no stream.
  HostRef<HostAttributeSet> notAStream = MakeHost<HostAttributeSet>();
  HostRef<HostDataObject> bad = HostDataObject::OverStorage(static_cast<IQvAttribute*>(notAStream.get()));
  EXPECT_EQ(publisher->CreateDocument(bad.get(), options.get(), object.put()), E_FAIL);
  EXPECT_FALSE(object);

  ASSERT_EQ(publisher->CreateDocument(out.get(), options.get(), object.put()), S_OK);
  HostRef<IQvSaveStructure> document = QueryAs<IQvSaveStructure>(object.get());
  HostRef<IUnknown> contents;
  VARIANT index;
  VariantInit(&index);
  // The failed call must not use up the layout: the document has only one, and the next call has
  // to get it.
  EXPECT_EQ(document->CreateObject(QV_CONTENTS, index, nullptr, nullptr), E_POINTER);
  ASSERT_EQ(document->CreateObject(QV_CONTENTS, index, nullptr, contents.put()), S_OK);
  const size_t before = out->MemoryBytes().size();
  // A refused close is checked by the output size too, since a trailer written now would end the
  // stream in the middle of the document.
  EXPECT_EQ(publisher->CloseDocument(), E_UNEXPECTED);  // the document has not ended
  EXPECT_EQ(out->MemoryBytes().size(), before);
  HostRef<ISupportErrorInfo> info = QueryAs<ISupportErrorInfo>(document.get());
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IQvSaveStructure), S_OK);
  // S_FALSE is the COM answer for an interface that does not report rich errors, here the error
  // info interface itself.
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);
}

// The first save is neither ended nor released when the second one starts on the same publisher.
// Their page counts, 1 and 3, show afterwards that no state was mixed.
TEST(Misuse, SecondCreateDocumentStartsAnIndependentSave) {
  HostRef<HostDocument> one = SimpleDocument(1);
  HostRef<HostDocument> two = SimpleDocument(3);
  HostRef<IQvFilterSave> publisher = NewPublisher();
  HostRef<HostDataObject> out1 = HostDataObject::OverMemory(), out2 = HostDataObject::OverMemory();
  HostRef<HostDescriptor> o1 = MakeSaveDescriptor(one.get()), o2 = MakeSaveDescriptor(two.get());
  HostRef<IUnknown> d1, d2;
  ASSERT_EQ(publisher->CreateDocument(out1.get(), o1.get(), d1.put()), S_OK);
  ASSERT_EQ(publisher->CreateDocument(out2.get(), o2.get(), d2.put()), S_OK);
  publisher = nullptr;  // the structure objects keep what they need
  for (IUnknown* d : {d1.get(), d2.get()}) {
    HostRef<IQvSaveStructure> s = QueryAs<IQvSaveStructure>(d);
    HostRef<IUnknown> c;
    VARIANT index;
    VariantInit(&index);
    ASSERT_EQ(s->CreateObject(QV_CONTENTS, index, nullptr, c.put()), S_OK);
    // The contents object is still held here; ending the document does not depend on the host
    // ending or releasing it first.
    EXPECT_EQ(s->EndObject(), S_OK);
  }
  // Without CloseDocument there is no trailer; the rest is each document's own.
  auto withTrailer = [](std::vector<uint8_t> b) {
    b.insert(b.end(), {'E', 'O', 'S'});
    return ParseBytes(b);
  };
  SaveOutcome r1 = withTrailer(out1->MemoryBytes()), r2 = withTrailer(out2->MemoryBytes());
  ASSERT_TRUE(r1.parsed && r2.parsed) << r1.parseError << r2.parseError;
  EXPECT_EQ(r1.stream.layouts[0].pageCount, 1);
  EXPECT_EQ(r2.stream.layouts[0].pageCount, 3);
  // Both document objects are still held and CloseDocument never ran, so the spool files must
  // already go when the document ends.
  EXPECT_TRUE(SpoolFiles().empty());
}

// The stream keeps only the CRC of the password, and 0 there reads as no password. A password with
// that CRC would be lost without notice, so the save refuses it.
TEST(Misuse, PasswordThatWouldReadAsNone) {
  // A text whose CRC is 0: any message followed by its own CRC, most significant byte first.
  // Search a printable message whose CRC bytes are printable too.
  std::string password;
  // Runs until a candidate passes; each number gives a new message and with it a new CRC.
  for (int i = 0; password.empty(); ++i) {
    std::string m = "pw" + std::to_string(i);
    uint32_t crc = qv::Crc32Update(0, m);
    std::string tail;
    // Shifts of 24, 16, 8 and 0 put the most significant byte first: a CRC of 0x41424344 gives the
    // tail ABCD.
    for (int s = 24; s >= 0; s -= 8) tail.push_back(static_cast<char>((crc >> s) & 0xFF));
    bool printable = true;
    // Works whether char is signed or not: a byte of 0x80 or more is either negative and fails the
    // lower bound, or fails the upper one.
    for (char c : tail) printable = printable && c >= 0x21 && c <= 0x7E;
    if (printable) password = m + tail;
  }
  // Guards the construction itself. If the CRC variant changed, the test would stop here instead
  // of passing a harmless password.
  ASSERT_EQ(qv::Crc32Update(0, password), 0u);
  HostRef<HostDocument> doc = SimpleDocument(1);
  SaveOptions options;
  options.password = password.c_str();
  SaveOutcome o = Save(doc.get(), options);
  EXPECT_EQ(o.hr, E_INVALIDARG);
  // The refusal comes before the first byte of output.
  EXPECT_TRUE(o.bytes.empty());
  // An empty password is no password.
  options.password = "";
  SaveOutcome e = Save(doc.get(), options);
  ASSERT_TRUE(Saved(e));
  EXPECT_EQ(e.stream.flags, 0u);
}

// A memory stream that refuses writes once it holds `limit` bytes.
class FailingStream : public HostMemoryStream {
 public:
  explicit FailingStream(size_t limit) : limit_(limit) {}
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
    // A write that crosses the limit is refused whole, so the stream never holds part of it.
    // Reaching the limit exactly is allowed.
    if (Bytes().size() + cb > limit_) {
      // IStream lets the caller pass null for the count.
      if (written) *written = 0;
      return STG_E_MEDIUMFULL;
    }
    return HostMemoryStream::Write(pv, cb, written);
  }

 private:
  size_t limit_;
};

// Each limit lets the stream fail in a later stage of the save. Whatever the stream reports, the
// save returns E_FAIL.
TEST(Failures, FailingOutputStream) {
  struct Case {
    const char* what;
    size_t limit;
  } cases[] = {{"the head", 10}, {"the directory", 200}, {"the pages", 400}, {"the trailer", 0}};
  HostRef<HostDocument> doc = SimpleDocument(3, 2);
  // A complete save gives the size from which the limit of the trailer case is derived.
  const size_t full = Save(doc.get()).bytes.size();
  // Taken by value, because the limit of the last case is filled in below.
  for (Case c : cases) {
    // The trailer is the last thing written, so a limit one byte short of the full size lets all
    // before it pass and stops exactly there.
    if (c.limit == 0) c.limit = full - 1;
    HostRef<FailingStream> stream = MakeHost<FailingStream>(c.limit);
    HostRef<HostDataObject> out = HostDataObject::OverStorage(static_cast<IStream*>(stream.get()));
    HostRef<IQvFilterSave> publisher = NewPublisher();
    HostRef<HostDescriptor> options = MakeSaveDescriptor(doc.get());
    std::string error;
    HRESULT hr = SaveDocumentThrough(publisher.get(), doc.get(), out.get(), options.get(), &error);
    EXPECT_EQ(hr, E_FAIL) << c.what << ": " << error;
    // The failure sticks: a close after it reports E_FAIL again, not the E_UNEXPECTED of a
    // publisher with nothing to close.
    EXPECT_EQ(publisher->CloseDocument(), E_FAIL) << c.what;
    // Publisher and stream are still alive, so the spool file cannot wait for their release.
    EXPECT_TRUE(SpoolFiles().empty()) << c.what;
  }
}

// 300 bytes are far too few for four pages of three blocks, so the spool runs full while pages are
// being written.
HRESULT SmallSpool(std::unique_ptr<qv::Spool>& spool) {
  spool = std::make_unique<qv::MemorySpool>(300);
  return S_OK;
}
HRESULT NoSpool(std::unique_ptr<qv::Spool>&) { return E_FAIL; }

// The spool is made before the first output, so a factory that fails leaves the output empty. A
// spool that fills up is noticed only later, and then no complete stream may result.
TEST(Failures, SpoolThatFillsUpOrCannotBeMade) {
  HostRef<HostDocument> doc = SimpleDocument(4, 3);
  qv::SaveContext::SetSpoolFactoryForTesting(SmallSpool);
  SaveOutcome full = Save(doc.get());
  qv::SaveContext::SetSpoolFactoryForTesting(NoSpool);
  SaveOutcome none = Save(doc.get());
  // The factory is shared by the whole process. It is reset before the checks, so that later tests
  // get the real spool again.
  qv::SaveContext::SetSpoolFactoryForTesting(nullptr);
  EXPECT_EQ(full.hr, E_FAIL) << full.error;
  EXPECT_FALSE(full.parsed);
  EXPECT_EQ(none.hr, E_FAIL) << none.error;
  EXPECT_TRUE(none.bytes.empty());  // the head is not written without a spool
}

TEST(Failures, NoSpoolFileOutlivesASave) {
  HostRef<HostDocument> doc = SimpleDocument(2);
  // Success.
  SaveOutcome ok = Save(doc.get());
  ASSERT_EQ(ok.hr, S_OK) << ok.error;
  EXPECT_TRUE(SpoolFiles().empty());
  // Abandoned: the host releases everything in the middle of the save.
  {
    // The tree leaves the scope without End(), which releases block, page, contents and document
    // while all are open.
    Tree t;
    HostRef<IQvSaveVectorData> v = t.Block();
    EXPECT_EQ(v->AppendLine(1, 2, 3, 4), S_OK);
    EXPECT_EQ(SpoolFiles().size(), 1u);  // the spool exists while the save runs
  }
  EXPECT_TRUE(SpoolFiles().empty());
  // Abandoned with the publisher released first and the document object kept.
  HostRef<IUnknown> kept;
  {
    HostRef<IQvFilterSave> publisher = NewPublisher();
    HostRef<HostDataObject> out = HostDataObject::OverMemory();
    HostRef<HostDescriptor> options = MakeSaveDescriptor(doc.get());
    ASSERT_EQ(publisher->CreateDocument(out.get(), options.get(), kept.put()), S_OK);
    HostRef<IQvSaveStructure> s = QueryAs<IQvSaveStructure>(kept.get());
    HostRef<IUnknown> c;
    VARIANT index;
    VariantInit(&index);
    ASSERT_EQ(s->CreateObject(QV_CONTENTS, index, nullptr, c.put()), S_OK);
  }
  // Publisher, contents and output are released, but the document object alone keeps the save, and
  // with it the spool file, alive.
  EXPECT_EQ(SpoolFiles().size(), 1u);
  kept = nullptr;
  EXPECT_TRUE(SpoolFiles().empty());
}

// Page offsets are 32-bit, so start plus size may reach 0xFFFFFFFF and no more: 1000 + (0xFFFFFFFF
// - 1000) fits exactly, and one byte more does not. A start beyond that range fails even for an
// empty region.
TEST(Failures, PageRegionBeyondFourGigabytes) {
  EXPECT_TRUE(qv::PageRegionFits(1000, 0xFFFFFFFFull - 1000));
  EXPECT_FALSE(qv::PageRegionFits(1000, 0xFFFFFFFFull - 999));
  EXPECT_FALSE(qv::PageRegionFits(0x100000000ull, 0));
}

}  // namespace
}  // namespace qvtest
