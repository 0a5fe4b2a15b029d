// The buffered reader over the host's stream, and how the read filter uses the host's stream:
// opening reads the header alone, a page load seeks straight to its page, and tags and records
// come from the buffer rather than one host call each.
#include "readfilter/StreamReader.h"
#include "tests/read/CountingStream.h"
#include "tests/read/ReadFixture.h"

namespace readtest {
namespace {

// The value i stands at byte 4 * i, so a value read back tells the position it came from: 100 at
// byte 400, 90000 at byte 360000.
Bytes Counting(size_t n) {
  Writer w;
  for (size_t i = 0; i < n; ++i) w.I32(static_cast<int32_t>(i));
  return w.bytes;
}

TEST(StreamReaderTest, SmallReadsComeFromTheBufferLargeReadsGoStraightThrough) {
  HostRef<CountingStream> s = MakeHost<CountingStream>(Counting(100000));  // 400 000 bytes
  qv::StreamReader in;
  in.Attach(s.get());
  ASSERT_TRUE(in.StatSize());
  for (int32_t i = 0; i < 20000; ++i) {
    // Starts at -1, a value the stream does not hold, so a read that reports success without
    // storing anything is noticed.
    int32_t v = -1;
    ASSERT_TRUE(in.ReadI32(v));
    ASSERT_EQ(v, i);
  }
  EXPECT_LE(s->reads, 2) << "80 000 bytes of fields in at most two host reads";

  s->ResetCounts();
  std::vector<uint8_t> big(300000);
  ASSERT_TRUE(in.Read(big.data(), big.size()));
  EXPECT_LE(s->reads, 2);
  // The 20000 fields took 80000 bytes, so the big block starts with the value 20000. It ends at
  // 80000 + 300000 = 380000, which leaves 20000 of the 400000 bytes.
  EXPECT_EQ(qv::LoadI32LE(big.data()), 20000);
  EXPECT_EQ(in.Position(), 380000u);
  EXPECT_EQ(in.Remaining(), 20000u);
}

TEST(StreamReaderTest, SeeksWithinTheBufferCostNothingOthersOneSeekAtTheNextRead) {
  HostRef<CountingStream> s = MakeHost<CountingStream>(Counting(100000));
  qv::StreamReader in;
  in.Attach(s.get());
  ASSERT_TRUE(in.StatSize());
  int32_t v;
  // The first read fills the buffer; the counts are reset after it, so the seeks that follow must
  // manage without the host.
  ASSERT_TRUE(in.ReadI32(v));
  s->ResetCounts();
  in.Seek(400);
  ASSERT_TRUE(in.ReadI32(v));
  EXPECT_EQ(v, 100);
  in.Seek(0);
  ASSERT_TRUE(in.ReadI32(v));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(s->seeks + s->reads, 0);
  in.Seek(360000);
  EXPECT_EQ(s->seeks, 0) << "the seek waits for a read";
  ASSERT_TRUE(in.ReadI32(v));
  EXPECT_EQ(v, 90000);
  EXPECT_EQ(s->seekTargets, (std::vector<uint64_t>{360000}));
  // Skips one field: 90001 is passed over and 90002 comes next.
  ASSERT_TRUE(in.Skip(4));
  ASSERT_TRUE(in.ReadI32(v));
  EXPECT_EQ(v, 90002);
}

TEST(StreamReaderTest, AShortReadFailsAndStaysFailed) {
  HostRef<CountingStream> s = MakeHost<CountingStream>(Counting(3));
  // Forces the reader to go on asking until a field is complete; a short answer from the host is
  // not yet the end of the stream.
  s->piece = 1;  // the host hands out one byte per call
  qv::StreamReader in;
  in.Attach(s.get());
  ASSERT_TRUE(in.StatSize());
  int32_t v;
  ASSERT_TRUE(in.ReadI32(v));
  EXPECT_EQ(v, 0);
  uint8_t b[16];
  // Of the 12 bytes in the stream 4 are gone, so a request for 12 meets only 8.
  EXPECT_FALSE(in.Read(b, 12));
  EXPECT_TRUE(in.Failed());
  EXPECT_FALSE(in.ReadI32(v));
  EXPECT_FALSE(in.ReadI32(v)) << "the end of the stream gives no value, however often asked";
  EXPECT_TRUE(in.Failed());
  EXPECT_FALSE(in.Skip(1));
  // A failure lasts until it is cleared, even for a skip of one byte that the stream could have
  // met. After clearing and a seek to byte 8 the reader works again and finds the value 2.
  in.ClearFailure();
  in.Seek(8);
  ASSERT_TRUE(in.ReadI32(v));
  EXPECT_EQ(v, 2);
}

TEST(StreamReaderTest, TextsKeepTheirFieldAndPassOverTheRest) {
  Writer w;
  w.Text("\xC3\xA9\xC3\xA9\xC3\xA9").Text("ab", true).Text("cd").I32(77);  // "ééé", "ab\0cd", 77
  HostRef<CountingStream> s = MakeHost<CountingStream>(w.bytes);
  qv::StreamReader in;
  in.Attach(s.get());
  ASSERT_TRUE(in.StatSize());
  std::string t;
  // The field has 6 bytes and the limit is 3. Each letter takes 2 bytes, so a second one would be
  // split and only the first is kept. The other 4 bytes are passed over, which lets the next text
  // start at its proper place.
  ASSERT_TRUE(in.ReadText(6, 3, t));
  EXPECT_EQ(t, "\xC3\xA9") << "cut at a character boundary";
  ASSERT_TRUE(in.ReadText(5, 100, t));
  EXPECT_EQ(t, "ab") << "up to the NUL";
  // The refused length must not move the position: after the failure is cleared, the next read
  // still finds 77.
  EXPECT_FALSE(in.ReadText(1000, 10, t)) << "a length beyond the stream reads nothing";
  in.ClearFailure();
  int32_t v;
  ASSERT_TRUE(in.ReadI32(v));
  EXPECT_EQ(v, 77);
}

// ---- the filter's use of the host stream --------------------------------------------------------
class StreamUseTest : public ReadTest {
 protected:
  // Sets up the fixture's objects by hand, with the counting stream as the storage, so that the
  // reads, seeks and bytes the filter asks of the host can be checked.
  HRESULT OpenCounting(const Bytes& bytes) {
    Close();
    stream = MakeHost<CountingStream>(bytes);
    // Detach and Attach hand over the one reference the new filter comes with, and the count stays
    // right.
    filter.Attach(NewReadFilter().Detach());
    doc = HostDocument::Create();
    data = HostDataObject::OverStorage(stream->Identity());
    sink = MakeHost<HostEventSink>();
    sink->Advise(filter);
    return filter->OpenDocument(data.get(), doc.get(), nullptr);
  }
  HostRef<CountingStream> stream;
};

TEST_F(StreamUseTest, OpeningReadsTheHeaderAndAPageLoadSeeksStraightToItsPage) {
  Doc d = SimpleDoc(200);
  Bytes records;
  for (int i = 0; i < 400; ++i) records = Concat({records, Rec(1, {i, i, i, i}), State(68, i)});
  Bytes body;
  for (int b = 0; b < 20; ++b) body = Concat({body, SimpleVectorBlock(records, b % 2 == 0)});
  for (Page& p : d.pages) p.body = body;
  const Built built = Build(d);
  ASSERT_EQ(OpenCounting(built.bytes), S_OK);
  EXPECT_EQ(stream->bytesRead, 48u + d.format.size() + d.filterName.size());

  // The first load may also have to read what lies before the pages. It is done before the counts
  // are reset, so the figures below belong to page 150 alone.
  ASSERT_EQ(LoadDefault(), S_OK);
  // All pages have the same body, so the distance between the first two starts is the size of each
  // page.
  const size_t pageSize = built.pageStarts[1] - built.pageStarts[0];
  stream->ResetCounts();
  ASSERT_EQ(LoadNumber(150), S_OK);
  ASSERT_FALSE(stream->seekTargets.empty());
  // Page numbers start at 1 and pageStarts at 0, so page 150 is entry 149.
  EXPECT_EQ(stream->seekTargets.front(), built.pageStarts[149]) << "the first seek goes to the page";
  // Allows up to 64 KiB beyond the page for reading ahead, far less than the 149 pages before it.
  EXPECT_LE(stream->bytesRead, pageSize + 64 * 1024);
  // Allows one read per 16 KiB of the page and four more.
  EXPECT_LE(stream->reads, static_cast<int64_t>(pageSize / 16384 + 4)) << "no host call per field";
  EXPECT_EQ(Blocks(PageNode(150)).size(), 20u);
  // Each of the 400 turns wrote two records, so the block makes 800 + 10 + 1 = 811 calls.
  EXPECT_EQ(Blocks(PageNode(150))[3]->Calls().size(), 2u * 400 + 10 + 1) << "ten head attributes, the records, EndBlock";
}

}  // namespace
}  // namespace readtest
