// The vector save object: every record and state record, the chunk boundaries, the block head,
// argument checks and the object frame, checked on what reaches the stream.
#include <bit>
#include <cmath>
#include <functional>

#include "savefilter/CQvSaveVectorData.h"
#include "savefilter/SaveContext.h"
#include "tests/save/SaveTestSupport.h"

using namespace qvhost;

namespace qvtest {
namespace {

// Expected records are written as i32 words, so a float field is given as its bit pattern: F(0.5f)
// is 0x3F000000. The comparison is therefore exact to the bit, with no tolerance.
int32_t F(float f) { return std::bit_cast<int32_t>(f); }

// One page with one vector block driven by hand; Finish ends everything and parses.
class BlockRun {
 public:
  // The descriptor goes to the block as it is created, so a test must have one ready before it
  // makes the run. Without an argument the block gets none.
  explicit BlockRun(IQvDescriptorNative* blockDescriptor = nullptr) : doc_(SimpleDocument(1)), save_(doc_.get()) {
    contents_ = save_.Create<IQvSaveStructure>(save_.Document(), QV_CONTENTS);
    page_ = save_.Create<IQvSaveStructure>(contents_.get(), QV_CONTAINER);
    block_ = NewBlock(blockDescriptor);
  }
  IQvSaveVectorData* Block() { return block_.get(); }
  // Needs page_, which the constructor creates first, because the new block becomes a child of
  // that page.
  HostRef<IQvSaveVectorData> NewBlock(IQvDescriptorNative* descriptor = nullptr) {
    return save_.Create<IQvSaveVectorData>(page_.get(), QV_VECTOR_BLOCK, nullptr, descriptor);
  }
  void Drop() { block_ = nullptr; }
  // Ends the block (unless told not to), the page and the document; parses the stream.
  SaveOutcome Finish(bool endBlock = true) {
    if (endBlock && block_) {
      EXPECT_EQ(block_->EndObject(), S_OK);
    }
    // The reference is given up before the page ends, whether or not EndObject was called on the
    // block.
    block_ = nullptr;
    // Objects end from the inside out: page, contents, document, and then the publisher closes.
    // The bytes are parsed only after that, when the stream is complete.
    EXPECT_EQ(page_->EndObject(), S_OK);
    EXPECT_EQ(contents_->EndObject(), S_OK);
    EXPECT_EQ(save_.Document()->EndObject(), S_OK);
    EXPECT_EQ(save_.Publisher()->CloseDocument(), S_OK);
    return ParseBytes(save_.Bytes());
  }

 private:
  // The declaration order matters. Members are initialised from top to bottom and save_ is built
  // from doc_.get(), so doc_ must come first. Destruction runs in reverse, which releases the
  // block, page and contents before save_ and the document last.
  HostRef<HostDocument> doc_;
  ManualSave save_;
  HostRef<IQvSaveStructure> contents_, page_;
  HostRef<IQvSaveVectorData> block_;
};

// Returns a reference into the given outcome, so the caller must keep that outcome in a named
// variable for as long as it uses the block; a temporary would leave the reference dangling.
const ParsedBlock& OnlyBlock(const SaveOutcome& o) {
  static const ParsedBlock none;
  if (!o.parsed || o.stream.pages.size() != 1 || o.stream.pages[0].blocks.size() != 1) {
    // This failure does not stop the test. The caller goes on with the empty static block, so its
    // own checks fail without reading pages or blocks that do not exist.
    ADD_FAILURE() << "expected one page with one block: " << o.parseError;
    return none;
  }
  return o.stream.pages[0].blocks[0];
}

using Call = std::function<HRESULT(IQvSaveVectorData*)>;

// Makes every call on one block, then compares the parsed records with the table in order. An
// ordinary record is its code, its whole length in bytes including these two words, and its
// fields: a line is 2 + 4 words, so 24. A state record is just a code and a value, with no length.
TEST(VectorSave, EveryRecordAndStateRecord) {
  // Static, so that the lambdas in the table can use the arrays without capturing them. The four
  // values are two x, y pairs, which is why the polygon cases pass a count of 2 and expect 8 + 4 +
  // 16 = 28 bytes.
  static LONG two[] = {1, 2, 3, 4};
  // Two polygons of one point each. The record holds both counts, then the sizes, then the points:
  // 8 + 8 + 8 + 16 = 40 bytes.
  static LONG counts[] = {1, 1};
  static LONG dashes[] = {5, 6};
  // Five bytes show the padding. The data starts at byte 28, is filled up to 8 bytes and is
  // followed by one more zero word, giving 28 + 8 + 4 = 40. Words are little-endian, so bytes 1,
  // 2, 3, 4 read back as 0x04030201.
  static BYTE dib[] = {1, 2, 3, 4, 5};
  // Padded like the DIB: the data starts at byte 24, its 2 bytes are filled up to 4, and a zero
  // word follows, giving 32. AA 55 reads back as 0x55AA.
  static BYTE pattern[] = {0xAA, 0x55};
  // The fill argument is not a plain boolean. For a rectangle -1 and 1 mean filled but 2 does not,
  // and a poly-polygon with 1 stays unfilled where a polygon with 1 is filled. Filled and unfilled
  // shapes differ in the record code, not in a field.
  struct Case {
    const char* what;
    // The packed colour calls keep the low byte of each component and put the first one lowest:
    // 0x101, 2, 3 becomes 0x030201, and 4, 5, 0x1FF becomes 0xFF0504. The calls that take a whole
    // colour pass it through unchanged, -1 included.
    Call call;
    std::vector<int32_t> words;  // the record as i32 words; empty: no record at all
  } cases[] = {
      {"line", [](auto* v) { return v->AppendLine(1, 2, 3, 4); }, {1, 24, 1, 2, 3, 4}},
      {"rectangle", [](auto* v) { return v->AppendRectangle(1, 2, 3, 4, 0); }, {2, 24, 1, 2, 3, 4}},
      {"rectangle filled -1", [](auto* v) { return v->AppendRectangle(1, 2, 3, 4, -1); }, {16, 24, 1, 2, 3, 4}},
      {"rectangle filled 1", [](auto* v) { return v->AppendRectangle(1, 2, 3, 4, 1); }, {16, 24, 1, 2, 3, 4}},
      {"rectangle filled 2", [](auto* v) { return v->AppendRectangle(1, 2, 3, 4, 2); }, {2, 24, 1, 2, 3, 4}},
      {"arc", [](auto* v) { return v->AppendArc3(1, 2, 3, 4, 0.5f, 1.5f, 2.5f); },
       {3, 36, 1, 2, 3, 4, F(0.5f), F(1.5f), F(2.5f)}},
      {"polygon filled", [](auto* v) { return v->AppendPolygon(2, two, -1); }, {4, 28, 2, 1, 2, 3, 4}},
      {"polygon filled 1", [](auto* v) { return v->AppendPolygon(2, two, 1); }, {4, 28, 2, 1, 2, 3, 4}},
      {"polygon", [](auto* v) { return v->AppendPolygon(2, two, 0); }, {5, 28, 2, 1, 2, 3, 4}},
      {"poly-polygon filled", [](auto* v) { return v->AppendPolyPolygon(2, counts, 2, two, -1); },
       {6, 40, 2, 2, 1, 1, 1, 2, 3, 4}},
      {"poly-polygon with 1 is not filled", [](auto* v) { return v->AppendPolyPolygon(2, counts, 2, two, 1); },
       {7, 40, 2, 2, 1, 1, 1, 2, 3, 4}},
      {"ellipse", [](auto* v) { return v->AppendEllipse(1, 2, 3, 4, 0.25f, 0); }, {8, 28, 1, 2, 3, 4, F(0.25f)}},
      {"ellipse filled", [](auto* v) { return v->AppendEllipse(1, 2, 3, 4, 0.25f, 1); }, {17, 28, 1, 2, 3, 4, F(0.25f)}},
      {"circle", [](auto* v) { return v->AppendCircle(5, 6, 7, 0); }, {9, 20, 5, 6, 7}},
      {"circle filled", [](auto* v) { return v->AppendCircle(5, 6, 7, -1); }, {18, 20, 5, 6, 7}},
      {"point", [](auto* v) { return v->AppendPoint(8, 9); }, {10, 16, 8, 9}},
      {"clip start", [](auto* v) { return v->StartClipRegion(1, two); }, {13, 20, 1, 1, 2}},
      {"clip part", [](auto* v) { return v->AppendClipRegion(2, two); }, {14, 28, 2, 1, 2, 3, 4}},
      {"clip end", [](auto* v) { return v->EndClipRegion(); }, {15, 8}},
      {"text element, null text", [](auto* v) { return v->AppendTextElement(1, 2, 3, 4, 0.5, 12, 3, nullptr); },
       {19, 40, 1, 2, 3, 4, F(0.5f), 12, 3, 0}},
      {"dib", [](auto* v) { return v->AppendDib(1, 2, 3, 4, 5, dib, 0xCC0020); },
       {20, 40, 1, 2, 3, 4, 0xCC0020, 0x04030201, 5, 0}},
      {"line dash", [](auto* v) { return v->AppendLineDash(2, dashes); }, {77, 20, 2, 5, 6}},
      {"fill pattern", [](auto* v) { return v->DefineFillPattern(1, 8, 8, 2, pattern); },
       {78, 32, 1, 8, 8, 2, 0x55AA, 0}},
      {"fill style", [](auto* v) { return v->AppendFillStyle(1, 2); }, {79, 16, 1, 2}},
      {"entity", [](auto* v) { return v->AppendEntity(1, 2, 0); }, {80, 16, 1, 2}},
      {"entity with high handle", [](auto* v) { return v->AppendEntity(1, 2, 3); }, {81, 20, 1, 2, 3}},
      {"draw colour packed", [](auto* v) { return v->AppendDrawColor1(0x101, 2, 3); }, {64, 0x030201}},
      {"draw colour", [](auto* v) { return v->AppendDrawColor2(0x123456); }, {64, 0x123456}},
      {"draw colour back", [](auto* v) { return v->AppendDrawColor3(); }, {70, 0}},
      {"fill colour packed", [](auto* v) { return v->AppendFillColor1(4, 5, 0x1FF); }, {65, 0xFF0504}},
      {"fill colour", [](auto* v) { return v->AppendFillColor2(-1); }, {65, -1}},
      {"fill colour back", [](auto* v) { return v->AppendFillColor3(); }, {71, 0}},
      {"line width", [](auto* v) { return v->AppendLineWidth(3); }, {66, 3}},
      {"line style", [](auto* v) { return v->AppendLineStyle(2); }, {67, 2}},
      {"layer", [](auto* v) { return v->AppendLayer(5); }, {68, 5}},
      {"pen", [](auto* v) { return v->AppendPen(6); }, {69, 6}},
      {"poly fill mode", [](auto* v) { return v->AppendPolyFillMode(QV_WINDING); }, {72, 1}},
      {"draw mode", [](auto* v) { return v->AppendDrawMode(13); }, {74, 13}},
      {"line weight", [](auto* v) { return v->AppendLineWeight(25); }, {75, 25}},
      {"line attributes", [](auto* v) { return v->AppendLineAttributes(7); }, {76, 7}},
      {"no effect: arc 1", [](auto* v) { return v->AppendArc1(1, 2, 3, 4, 5, 6); }, {}},
      {"no effect: arc 2", [](auto* v) { return v->AppendArc2(1, 2, 3, 4, 5, 6); }, {}},
      {"no effect: rounded rectangle", [](auto* v) { return v->AppendRoundedRectangle(1, 2, 3, 4, 5, 6, -1); }, {}},
      {"no effect: bezier", [](auto* v) { return v->AppendBezier(2, two); }, {}},
      {"no effect: stipple", [](auto* v) { return v->AppendLineStipple(1, 2); }, {}},
      {"no effect: log font", [](auto* v) { return v->AppendLogFont(5, dib); }, {}},
      {"no effect: text", [](auto* v) { return v->AppendText(1, 2, nullptr); }, {}},
      {"no effect: markup", [](auto* v) { return v->AppendMarkupObject(1); }, {}},
      {"no effect: sub-block", [](auto* v) { return v->AppendSubBlock(nullptr, nullptr, 1, 2); }, {}},
      {"no effect: sub-block end", [](auto* v) { return v->AppendSubBlockEnd(); }, {}},
      {"no effect: sub-block attribute", [](auto* v) { return v->AppendSubBlockAttribute(nullptr, nullptr); }, {}},
      {"no effect: sub-block data",
       [](auto* v) { return v->AppendSubBlockExtraData(nullptr, 1, 2, 3, 4, 5, 6, 7); }, {}},
  };
  BlockRun run;
  std::vector<std::vector<int32_t>> expected;
  for (const Case& c : cases) {
    // The calls without effect must report success too; a caller cannot tell from the result that
    // nothing was recorded.
    EXPECT_EQ(c.call(run.Block()), S_OK) << c.what;
    if (!c.words.empty()) expected.push_back(c.words);
  }
  SaveOutcome o = run.Finish();
  const ParsedBlock& b = OnlyBlock(o);
  std::vector<std::vector<int32_t>> got;
  for (const ParsedRecord& r : b.records) got.push_back(Words(r));
  // Stops the test on a mismatch, because the loop below indexes got with positions counted from
  // the table. A no-effect call that did write something would also show up here.
  ASSERT_EQ(got.size(), expected.size());
  size_t i = 0;
  for (const Case& c : cases) {
    // Cases without a record do not advance i, which keeps it in step with both lists.
    if (c.words.empty()) continue;
    EXPECT_EQ(got[i], expected[i]) << c.what;
    ++i;
  }
}

TEST(VectorSave, TextElementsArePaddedToFour) {
  // The text starts at byte 36 and takes its UTF-8 bytes plus a terminating zero, rounded up to
  // four. "abc" needs 4 bytes and gives 40; "abcd" needs 5, so 8, and gives 44. The last text has
  // three characters but 5 bytes, so it also gives 44: bytes count, not characters.
  struct Case {
    const char* text;
    int32_t length;
  } cases[] = {{"", 40}, {"abc", 40}, {"abcd", 44}, {"\xC3\xA9t\xC3\xA9", 44}};
  BlockRun run;
  for (const Case& c : cases) {
    // The variant owns the string, so it has to live until the append call has returned.
    HostVariant text = VarBstr(c.text);
    EXPECT_EQ(run.Block()->AppendTextElement(1, 2, 3, 4, 1e300, 5, 6, text.get().bstrVal), S_OK);
  }
  SaveOutcome o = run.Finish();
  const ParsedBlock& b = OnlyBlock(o);
  ASSERT_EQ(b.records.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // I32 and F32 take byte offsets into the record: 4 is the length field and 24 the rotation.
    EXPECT_EQ(b.records[i].I32(4), cases[i].length) << cases[i].text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.records[i].bytes.data() + 36)), cases[i].text);
    EXPECT_TRUE(std::isinf(b.records[i].F32(24)));  // a rotation beyond the float range
    // Runs from the terminator to the end of the record, so padding must be zero and not left-over
    // memory. For "abc" that is byte 39 alone, for "abcd" bytes 40 to 43.
    for (size_t at = 36 + std::strlen(cases[i].text); at < b.records[i].bytes.size(); ++at)
      EXPECT_EQ(b.records[i].bytes[at], 0);
  }
}

// A usable colour changes the record code from 20 to 21 and puts one extra word at byte 28. The
// image data then moves from byte 28 to 32 and the length grows from 40 to 44.
TEST(VectorSave, DibTakesTheDescriptorsTransparentColour) {
  static BYTE dib[] = {9, 8, 7, 6, 5, 4, 3, 2};
  struct Case {
    const char* what;
    HostVariant value;  // VT_EMPTY: no attribute
    int32_t code, length;
  } cases[] = {{"no attribute", VarEmpty(), 20, 40},
               {"an integer colour", VarI4(0x00FF00), 21, 44},
               {"-1 is no colour", VarI4(-1), 20, 40},
               {"a text is no colour", VarBstr("red"), 20, 40}};
  for (const Case& c : cases) {
    HostRef<HostDescriptor> descriptor = MakeHost<HostDescriptor>();
    // The attribute is left out altogether for VT_EMPTY, so that row tests a descriptor without
    // the name and not one holding an empty value.
    if (c.value.vt() != VT_EMPTY) descriptor->Attributes().Set("TransparentColor", c.value);
    // A new run for each case, since the descriptor is handed over when the block is created. The
    // descriptor is declared first and so outlives the run.
    BlockRun run(descriptor.get());
    EXPECT_EQ(run.Block()->AppendDib(1, 2, 3, 4, 8, dib, 7), S_OK);
    SaveOutcome o = run.Finish();
    const ParsedBlock& b = OnlyBlock(o);
    ASSERT_EQ(b.records.size(), 1u) << c.what;
    EXPECT_EQ(b.records[0].code, c.code) << c.what;
    EXPECT_EQ(b.records[0].I32(4), c.length) << c.what;
    if (c.code == 21) {
      EXPECT_EQ(b.records[0].I32(28), 0x00FF00);
    }
    // The first image byte is 9, which pins down where the data begins in either form.
    EXPECT_EQ(b.records[0].bytes[c.code == 21 ? 32 : 28], 9) << c.what;
  }
}

// A record joins the buffer only while the sum stays below 32768; on reaching that size the buffer
// is flushed first. Records are not split, so one larger than the limit gets a chunk of its own.
TEST(VectorSave, ChunkBoundaries) {
  // Records of length 12 + 4n from AppendLineDash; 8 from EndClipRegion; 8-byte state records.
  enum Kind { Dash, ClipEnd, State };
  struct Step {
    Kind kind;
    int n;  // dash count, or how many state records
  };
  // Worked sizes: 8186 dashes make 12 + 32744 = 32756, and 8 more give 32764, which still joins.
  // 8187 dashes make 32760, and 8 more reach 32768, so the buffer goes out first. The flush
  // happens even when the buffer is empty, which is why the lone 32768-byte record is preceded by
  // a chunk of raw size 0.
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<int32_t> chunkRaw;
  } cases[] = {
      {"fill + L = 32764 joins", {{Dash, 8186}, {ClipEnd, 1}}, {32764}},
      {"fill + L = 32768 flushes first", {{Dash, 8187}, {ClipEnd, 1}}, {32760, 8}},
      {"a 32768-byte record on an empty buffer", {{Dash, 8189}}, {0, 32768}},
      {"a large record after a small one", {{ClipEnd, 1}, {Dash, 9000}}, {8, 36012}},
      {"4095 state records fill 32760; the next flushes", {{State, 4096}}, {32760, 8}},
      {"a block without records has no chunk", {}, {}},
  };
  for (const Case& c : cases) {
    BlockRun run;
    for (const Step& s : c.steps) {
      if (s.kind == Dash) {
        // Only the number of dashes matters here, as it sets the record length; the value 3 is
        // filler.
        std::vector<LONG> dashes(size_t(s.n), 3);
        EXPECT_EQ(run.Block()->AppendLineDash(s.n, dashes.data()), S_OK);
      } else if (s.kind == ClipEnd) {
        EXPECT_EQ(run.Block()->EndClipRegion(), S_OK);
      } else {
        for (int i = 0; i < s.n; ++i) EXPECT_EQ(run.Block()->AppendLayer(i), S_OK);
      }
    }
    SaveOutcome o = run.Finish();
    const ParsedBlock& b = OnlyBlock(o);
    // The raw sizes are compared as a whole list, so an extra, missing or empty chunk fails the
    // case just as a wrong size does.
    std::vector<int32_t> raw;
    for (const ParsedChunk& ch : b.chunks) raw.push_back(ch.rawSize);
    EXPECT_EQ(raw, c.chunkRaw) << c.what;
    for (const ParsedChunk& ch : b.chunks) EXPECT_EQ(ch.tag, 16) << c.what;
  }
}

// An attribute collection that counts more names than it enumerates and cannot give one value.
class ShortCollection : public HostImpl<HostObject, IQvAttribute> {
 public:
  const char* KindName() const override { return "shortCollection"; }
  // Hands out three names although AttributeCount reports five, and one of the three is a number.
  // BlockHead expects two pairs from this, so the pairs in the head must follow the usable names
  // and not the reported count.
  HRESULT STDMETHODCALLTYPE EnumNames(IUnknown** e) override {
    std::vector<HostVariant> names;
    names.push_back(VarBstr("p"));
    names.push_back(VarI4(5));  // a name that is no text
    names.push_back(VarBstr("q"));
    HostRef<HostVariantEnum> en = MakeHost<HostVariantEnum>(std::move(names));
    // QueryInterface gives the caller its own reference, so the enumerator survives when the local
    // one is released on return.
    return en->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(e));
  }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT*, VARIANT* Value) override {
    // The name "q" is enumerated but its value cannot be read. The pair is still expected in the
    // head, with an empty text.
    if (BstrUtf8(Name) != "p") return E_FAIL;
    Value->vt = VT_BSTR;
    // A newly allocated string, which the caller has to free under the COM rules for output
    // values.
    Value->bstrVal = NewBstr("v");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR, VARIANT, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AttributeCount(LONG* n) override {
    *n = 5;
    return S_OK;
  }
};

// Every row has the bits 0x11. On top come 2 for a collection, 4 for a source and 8 for a handle,
// so a source alone gives 0x11 + 4 = 0x15. An empty source or a value that is no collection is
// accepted by PutAttribute but sets no bit.
TEST(VectorSave, BlockHead) {
  HostRef<HostAttributeSet> empty = MakeHost<HostAttributeSet>();
  HostRef<HostAttributeSet> pairs = MakeHost<HostAttributeSet>();
  pairs->Attributes().Set("Layer", VarBstr("walls"), 0);
  pairs->Attributes().Set("Count", VarI4(7), 0);
  HostRef<ShortCollection> shortOne = MakeHost<ShortCollection>();
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, HostVariant>> attributes;
    uint32_t flags;
    // No value means the head has no pair list, while an empty list means a collection without
    // names was put. The second still sets bit 2, giving 0x13.
    std::optional<Pairs> pairs;
  } cases[] = {
      {"nothing put", {}, 0x11, std::nullopt},
      {"source only", {{"BlockSource", VarBstr("lib.dwg")}}, 0x15, std::nullopt},
      {"handle only", {{"BlockHandle", VarBstr("1F")}}, 0x19, std::nullopt},
      {"empty source", {{"BlockSource", VarBstr("")}}, 0x11, std::nullopt},
      {"a collection without names", {{"BlockAttributes", VarDispatch(empty.get())}}, 0x13, Pairs{}},
      {"pairs in order, values as text",
       {{"BlockAttributes", VarDispatch(pairs.get())}},
       0x13,
       Pairs{{"Layer", "walls"}, {"Count", "7"}}},
      {"a collection that enumerates fewer names than it counts",
       {{"BlockAttributes", VarDispatch(shortOne.get())}},
       0x13,
       Pairs{{"p", "v"}, {"q", ""}}},
      {"a value that is no collection", {{"BlockAttributes", VarI4(3)}}, 0x11, std::nullopt},
  };
  for (const Case& c : cases) {
    BlockRun run;
    for (const auto& [name, value] : c.attributes) {
      HostVariant n = VarBstr(name);
      EXPECT_EQ(run.Block()->PutAttribute(n.get().bstrVal, value.get()), S_OK);
    }
    // No record was appended, so the head checked here has to be written when the block ends.
    SaveOutcome o = run.Finish();
    const ParsedBlock& b = OnlyBlock(o);
    EXPECT_EQ(b.flags, c.flags) << c.what;
    EXPECT_EQ(b.pairs, c.pairs) << c.what;
    // The texts are checked only where their bit is set.
    if (c.flags & 4) {
      EXPECT_EQ(b.source, "lib.dwg");
    }
    if (c.flags & 8) {
      EXPECT_EQ(b.handle, "1F");
    }
    EXPECT_EQ(b.endTag, 769) << c.what;
  }
}

// An attribute collection whose names cannot be handed over for want of memory.
class OutOfMemoryCollection : public HostImpl<HostObject, IQvAttribute> {
 public:
  const char* KindName() const override { return "outOfMemoryCollection"; }
  // The exception leaves an interface method. The block is expected to catch it and answer
  // E_OUTOFMEMORY from the call that builds the head.
  HRESULT STDMETHODCALLTYPE EnumNames(IUnknown**) override { throw std::bad_alloc(); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR, VARIANT*, VARIANT*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR, VARIANT, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AttributeCount(LONG* n) override {
    *n = 1;
    return S_OK;
  }
};

// A block whose head cannot be built loses the block, so the document cannot end well either.
TEST(VectorSave, AHeadThatRunsOutOfMemoryFailsTheWholeSave) {
  // Built step by step without BlockRun, whose Finish expects each object to end with S_OK.
  HostRef<HostDocument> doc = SimpleDocument(1);
  ManualSave save(doc.get());
  HostRef<IQvSaveStructure> contents = save.Create<IQvSaveStructure>(save.Document(), QV_CONTENTS);
  HostRef<IQvSaveStructure> page = save.Create<IQvSaveStructure>(contents.get(), QV_CONTAINER);
  HostRef<IQvSaveVectorData> block = save.Create<IQvSaveVectorData>(page.get(), QV_VECTOR_BLOCK);
  HostRef<OutOfMemoryCollection> attributes = MakeHost<OutOfMemoryCollection>();
  HostVariant name = VarBstr("BlockAttributes");
  HostVariant value = VarDispatch(attributes.get());
  // Putting the collection succeeds because its names are not read yet; that happens when the head
  // is built.
  EXPECT_EQ(block->PutAttribute(name.get().bstrVal, value.get()), S_OK);
  // The first record triggers the head, so the failure of the collection surfaces here, in a call
  // that has nothing to do with attributes.
  EXPECT_EQ(block->AppendLine(0, 0, 1, 1), E_OUTOFMEMORY);
  EXPECT_TRUE(FAILED(block->EndObject()));
  // The results of these two calls are left open. What the test requires is that the document and
  // the publisher report the failure, and they do so as E_FAIL, not as the original E_OUTOFMEMORY.
  page->EndObject();
  contents->EndObject();
  EXPECT_EQ(save.Document()->EndObject(), E_FAIL);
  EXPECT_EQ(save.Publisher()->CloseDocument(), E_FAIL);
}

// Attributes count until the first real record writes the head. Up to then a later value replaces
// an earlier one; afterwards PutAttribute still returns S_OK but the value has no effect on the
// file.
TEST(VectorSave, HeadValuesAndWhenTheyCount) {
  BlockRun run;
  auto put = [&](const char* name, const HostVariant& value) {
    HostVariant n = VarBstr(name);
    EXPECT_EQ(run.Block()->PutAttribute(n.get().bstrVal, value.get()), S_OK);
  };
  put("BlockName", VarBstr("Early"));
  EXPECT_EQ(run.Block()->AppendArc1(1, 2, 3, 4, 5, 6), S_OK);  // no effect: the head is not written yet
  // Replaces "Early", which is possible only because the arc call above wrote no head. The 250
  // characters are cut to 199.
  put("BlockName", VarBstr(std::string(250, 'b')));
  // Crop values are cut towards zero, not rounded: 10.9 becomes 10 and -10.9 becomes -10. NaN
  // becomes 0, and 1e20 is held at the largest 32-bit value, 2147483647.
  put("CropMinX", VarR8(10.9));
  put("CropMinY", VarR8(-10.9));
  put("CropMaxX", VarR8(std::nan("")));
  put("CropMaxY", VarR8(1e20));
  put("Rotation", VarR8(0.5));
  put("ScaleY", VarR8(2.0));
  put("InsertZ", VarR8(-4.0));
  put("BlockClipping", VarBool(false));
  // Attribute names are matched by exact case. This one is accepted but leaves BlockName alone.
  put("blockname", VarBstr("case matters"));
  // A text that is no number leaves the scale at its default of 1.0, the second value of the
  // transform checked below.
  put("ScaleX", VarBstr("not a number"));
  EXPECT_EQ(run.Block()->AppendLine(0, 0, 1, 1), S_OK);
  put("BlockName", VarBstr("Late"));  // after the first record: no longer reaches the file
  SaveOutcome o = run.Finish();
  const ParsedBlock& b = OnlyBlock(o);
  EXPECT_EQ(b.name, std::string(199, 'b'));
  EXPECT_EQ(b.nameLength, 199);
  EXPECT_EQ(b.crop, (std::array<int32_t, 4>{10, -10, 0, 2147483647}));
  // Rotation comes first, then three scales that default to 1.0, then three insertion values that
  // default to 0.0. Only the rotation, the second scale and the last insertion value were changed.
  EXPECT_EQ(b.transform, (std::array<double, 7>{0.5, 1.0, 2.0, 1.0, 0.0, 0.0, -4.0}));
  EXPECT_EQ(b.blockClipping, 0);
  EXPECT_EQ(b.records.size(), 1u);
}

TEST(VectorSave, RefusedArgumentsWriteNothing) {
  static LONG points[] = {1, 2, 3, 4};
  // The sizes add up to 2, exactly the total passed with them, so a check of the sum alone would
  // let this through. Each size has to be checked for being negative.
  static LONG bad[] = {-1, 3};
  // These add up to 3 points while the call gives 2, so the sum must be checked before any points
  // are copied.
  static LONG counts[] = {2, 1};
  // Far smaller than the sizes some cases claim, so those calls must be refused before the data is
  // read. A DIB of 0x7FFFFFFF bytes plus its header no longer fits a signed 32-bit length, and
  // 0x20000000 points of 8 bytes come to 2^32, which would wrap to 0.
  static BYTE bytes[] = {1};
  struct Case {
    const char* what;
    Call call;
    HRESULT hr;
  } cases[] = {
      {"negative point count", [](auto* v) { return v->AppendPolygon(-1, points, 0); }, E_INVALIDARG},
      {"null points", [](auto* v) { return v->AppendPolygon(2, nullptr, 0); }, E_POINTER},
      {"a length beyond 32 bits", [](auto* v) { return v->AppendPolygon(0x20000000, points, 0); }, E_INVALIDARG},
      {"negative clip count", [](auto* v) { return v->StartClipRegion(-3, points); }, E_INVALIDARG},
      {"null clip region", [](auto* v) { return v->AppendClipRegion(1, nullptr); }, E_POINTER},
      {"negative polygon count", [](auto* v) { return v->AppendPolyPolygon(-1, counts, 2, points, 0); }, E_INVALIDARG},
      {"negative total", [](auto* v) { return v->AppendPolyPolygon(2, counts, -2, points, 0); }, E_INVALIDARG},
      {"polygons claim more points than given", [](auto* v) { return v->AppendPolyPolygon(2, counts, 2, points, 0); },
       E_INVALIDARG},
      {"a negative polygon size", [](auto* v) { return v->AppendPolyPolygon(2, bad, 2, points, 0); }, E_INVALIDARG},
      {"null polygon sizes", [](auto* v) { return v->AppendPolyPolygon(1, nullptr, 2, points, 0); }, E_POINTER},
      {"negative dash count", [](auto* v) { return v->AppendLineDash(-1, points); }, E_INVALIDARG},
      {"null dashes", [](auto* v) { return v->AppendLineDash(1, nullptr); }, E_POINTER},
      {"negative DIB size", [](auto* v) { return v->AppendDib(0, 0, 1, 1, -5, bytes, 0); }, E_INVALIDARG},
      {"DIB size beyond 32 bits", [](auto* v) { return v->AppendDib(0, 0, 1, 1, 0x7FFFFFFF, bytes, 0); }, E_INVALIDARG},
      {"null DIB", [](auto* v) { return v->AppendDib(0, 0, 1, 1, 4, nullptr, 0); }, E_POINTER},
      {"negative pattern size", [](auto* v) { return v->DefineFillPattern(1, 1, 1, -1, bytes); }, E_INVALIDARG},
      {"null pattern", [](auto* v) { return v->DefineFillPattern(1, 1, 1, 1, nullptr); }, E_POINTER},
      {"null version", [](auto* v) { return v->GetInterfaceVersion(nullptr); }, E_POINTER},
  };
  BlockRun run;
  // The refused calls share one block with the valid one that follows, which shows that a refusal
  // leaves the block usable.
  for (const Case& c : cases) EXPECT_EQ(c.call(run.Block()), c.hr) << c.what;
  // Empty counts with null arrays are fine.
  EXPECT_EQ(run.Block()->AppendPolygon(0, nullptr, 0), S_OK);
  LONG version = 0;
  EXPECT_EQ(run.Block()->GetInterfaceVersion(&version), S_OK);
  EXPECT_EQ(version, 188);
  SaveOutcome o = run.Finish();
  const ParsedBlock& b = OnlyBlock(o);
  // The empty polygon is the only record left. Its 12 bytes are code, length and a point count of
  // 0, with no points after it.
  ASSERT_EQ(b.records.size(), 1u);
  EXPECT_EQ(Words(b.records[0]), (std::vector<int32_t>{5, 12, 0}));
}

TEST(VectorSave, ErrorInfoAnswersItsOwnInterfaceOnly) {
  BlockRun run;
  // This second reference keeps the object alive after Finish has dropped the block.
  HostRef<ISupportErrorInfo> info = QueryAs<ISupportErrorInfo>(run.Block());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IQvSaveVectorData), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);
  // A related interface gets S_FALSE as well; only the exact IID of the vector save interface is
  // confirmed.
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IQvSaveVectorDataD), S_FALSE);
  run.Finish();
}

TEST(VectorSave, SkippedObjectWritesNothing) {
  HostRef<HostMemoryStream> out = MakeHost<HostMemoryStream>();
  auto save = std::make_shared<qv::SaveContext>(out.get());
  auto spool = std::make_unique<qv::MemorySpool>();
  // The spool is moved into the save context below, so this plain pointer is the test's only way
  // to look at its size. It is valid only while the context keeps the spool.
  qv::MemorySpool* bytes = spool.get();
  std::vector<qv::LayoutEntry> layouts(1);
  ASSERT_EQ(save->WriteDocumentHead({}, 2, std::move(layouts), std::move(spool)), S_OK);
  HostRef<IUnknown> object;
  // The argument true makes this a skipped object. Its calls return S_OK, so a caller can draw
  // into it like any other; even the negative point count that a normal block refuses with
  // E_INVALIDARG passes.
  ASSERT_EQ(CQvSaveVectorData::Create(save, nullptr, true, object.put()), S_OK);
  HostRef<IQvSaveVectorData> v = QueryAs<IQvSaveVectorData>(object.get());
  static LONG points[] = {1, 2};
  EXPECT_EQ(v->AppendLine(1, 2, 3, 4), S_OK);
  EXPECT_EQ(v->AppendLayer(1), S_OK);
  EXPECT_EQ(v->AppendPolygon(-1, points, 0), S_OK);  // skipped before any check
  EXPECT_EQ(v->EndObject(), S_OK);
  // Not even a block head or an end tag may appear, although the object was ended in the normal
  // way.
  EXPECT_EQ(bytes->Size(), 0u);
}

}  // namespace
}  // namespace qvtest
