// The content stream as the save filter writes it: header, sections, directory, pages, through
// the publisher and the host's save walk, checked with the test-only reader.
#include <zlib.h>

#include <cmath>
#include <cstring>

#include "foundation/common/Crc32.h"
#include "tests/save/SaveTestSupport.h"

using namespace qvhost;

namespace qvtest {
namespace {

// Little-endian bytes written out by hand.
struct Bytes {
  // The expected bytes. Each method appends and returns the object, so a header can be written as
  // one chain in stream order.
  std::vector<uint8_t> v;
  Bytes& I32(int32_t x) {
    // The cast to unsigned makes the shift well defined for negative values: -2 gives FE FF FF FF.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
    return *this;
  }
  Bytes& F64(double d) {
    // Copies the bit pattern, so the value is not converted: 1.0 becomes six zero bytes, then F0
    // 3F.
    uint64_t x;
    std::memcpy(&x, &d, 8);
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return *this;
  }
  Bytes& Text(std::string_view s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
};

// The caller must keep at + n within the vector; there is no check here.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::vector<uint8_t>(b.data() + at, b.data() + at + n);
}

// Pins the whole format of the smallest document against bytes written by hand, without the test
// reader, so an error shared by writer and reader cannot hide.
TEST(ContentStream, DocumentWithoutOptionsByteForByte) {
  HostRef<HostDocument> doc = HostDocument::Create();
  HostContentsNode* layout = AddLayout(doc.get(), "Model", 1);
  HostContainerNode* page = AddNumberedPage(layout, 1);
  page->AddBlock(QV_VECTOR_BLOCK);  // a block that only ends

  SaveOutcome o = Save(doc.get());
  ASSERT_TRUE(Saved(o));

  Bytes header;
  // The length 16 is given because the NUL belongs to the signature; a plain literal would stop
  // before it. Eight 32-bit values follow, which makes 16 + 32 = 48 bytes.
  header.Text(std::string_view("QVCONTENTSTREAM\0", 16)).I32(0x01000060).I32(0).I32(2).I32(0).I32(0);
  header.I32(0).I32(0).I32(1);
  EXPECT_EQ(Slice(o.bytes, 0, 48), header.v);
  // No section: the directory follows the (empty) texts directly.
  Bytes directory;
  directory.I32(1).Text("Model");
  // The name field is 128 bytes wide, and the 5 letters of Model are already in it.
  directory.v.resize(directory.v.size() + 128 - 5, 0);
  // Page count and first page offset. A layout entry takes 4 + 128 + 4 = 136 bytes plus 4 for each
  // page, so the page starts at 48 + 136 + 4 = 188.
  directory.I32(1).I32(48 + 136 + 4);
  EXPECT_EQ(Slice(o.bytes, 48, 140), directory.v);

  // The page: header with only the constant and the name length, zero extension, the name, the
  // block (head with "Main" and the default transform, no chunk) and 514.
  Bytes pageBytes;
  pageBytes.I32(2);
  // Together with the value before and the four after, these 17 zeros make 22 values, the 88 bytes
  // of the page header.
  for (int i = 1; i < 18; ++i) pageBytes.I32(0);
  pageBytes.I32(7).I32(0).I32(0).I32(0);  // nameLength "Page 1" + NUL, no layers, pens, links
  // The extension after the header: one double and four integers, 24 bytes.
  pageBytes.F64(0).I32(0).I32(0).I32(0).I32(0);
  pageBytes.Text(std::string_view("Page 1\0", 7));
  // The 4 is the length of the block name Main, which follows without a NUL, unlike the page name,
  // whose length 7 includes it.
  pageBytes.I32(257).I32(4).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0x11).Text("Main");
  pageBytes.F64(0).F64(1).F64(1).F64(1).F64(0).F64(0).F64(0).I32(1);
  // A block without records has no chunk, so its end, 769, comes straight after the head, followed
  // by the end of the page.
  pageBytes.I32(769).I32(514);
  EXPECT_EQ(Slice(o.bytes, 188, pageBytes.v.size()), pageBytes.v);
  // The last 3 bytes are the trailer EOS.
  EXPECT_EQ(o.bytes.size(), 188 + pageBytes.v.size() + 3);
  EXPECT_TRUE(o.stream.trailer);
}

// A COM attribute collection over fixed pairs.
HostRef<HostAttributeSet> Collection(const std::vector<std::pair<std::string, HostVariant>>& pairs) {
  HostRef<HostAttributeSet> set = MakeHost<HostAttributeSet>();
  for (const auto& [name, value] : pairs) set->Attributes().Set(name, value, 0);
  return set;
}

// Turns on every optional section at once, so that each one moves the position of those behind it
// and of the page region. The offsets can only be right if all the sizes are counted.
TEST(ContentStream, EverySectionAndThePageOffsets) {
  HostRef<HostDocument> doc = HostDocument::Create();
  doc->Put("TotalContents", VarI4(2));
  doc->Put("FilterName", VarBstr("Qv Import"));
  doc->Put("URL", VarBstr("C:\\docs\\plan.dwg"));
  doc->Put("FileSize_Low", VarI4(1234));
  doc->Put("FileSize_High", VarI4(5));
  doc->Put("Format", VarBstr("DWG"));
  doc->Put("DocType", VarI4(4));
  // The keys of the map are stored as numbers: "12" becomes 12, and "x", which is no number,
  // becomes 0 but keeps its entry.
  HostRef<HostAttributeSet> entities = Collection({{"12", VarBstr("wall")}, {"x", VarBstr("door")}});
  doc->Put("EntityNameMap", VarDispatch(static_cast<IQvAttribute*>(entities.get())), 0);
  HostContentsNode* a = AddLayout(doc.get(), "Alpha", 2);
  HostContentsNode* b = AddLayout(doc.get(), "Beta", 1);
  HostContainerNode* a1 = AddNumberedPage(a, 1);
  HostContainerNode* a2 = AddNamedPage(a, "Second");
  HostContainerNode* b1 = AddNumberedPage(b, 1);
  a1->Put("MediaMinZ", VarR8(-3.5));
  a1->Put("MediaMaxX", VarR8(210.9));
  for (HostContainerNode* p : {a1, a2, b1}) {
    IQvVectorBlock* v = VectorBlockOf(p->AddBlock(QV_VECTOR_BLOCK));
    v->AppendLine(1, 2, 3, 4);
    v->EndBlock();
  }

  SaveOptions options;
  options.thumbnail = MakeThumbnailDib(16, 8, 24);
  options.password = "secret";
  options.noPrint = options.noMarkup = options.noMeasure = options.noConvert = true;
  SaveOutcome o = Save(doc.get(), options);
  // The handle stays with the caller. It is freed before the first assertion, so a failed save
  // does not leak it.
  GlobalFree(options.thumbnail);
  ASSERT_TRUE(Saved(o));
  const ParsedStream& s = o.stream;

  // 0x3C0 is the four bits 0x40 to 0x200 for the four restrictions set above. They are tested
  // together, so this does not show which bit belongs to which option.
  EXPECT_EQ(s.flags, 0x1u | 0x2u | 0x4u | 0x10u | 0x3C0u);
  EXPECT_EQ(s.docType, 4);
  EXPECT_EQ(s.fileSizeLow, 1234);
  EXPECT_EQ(s.fileSizeHigh, 5);
  EXPECT_EQ(s.format, "DWG");
  EXPECT_EQ(s.filterName, "Qv Import");
  ASSERT_TRUE(s.thumbnail);
  EXPECT_EQ(s.thumbnail->width, 16);
  EXPECT_EQ(s.thumbnail->height, 8);
  EXPECT_EQ(s.thumbnail->constant, 1);
  EXPECT_GT(s.thumbnail->storedSize, 0);
  EXPECT_EQ(s.thumbnail->rawSize, static_cast<int32_t>(s.thumbnail->inflated.size()));
  // Only the part of the URL behind the last backslash is stored.
  EXPECT_EQ(s.fileName, "plan.dwg");
  // The password itself is not in the stream, just its CRC.
  EXPECT_EQ(s.passwordCrc, qv::Crc32Update(0, std::string_view("secret")));
  ASSERT_TRUE(s.entities);
  ASSERT_EQ(s.entities->size(), 2u);
  EXPECT_EQ((*s.entities)[0], (std::pair<int32_t, std::string>(12, "wall")));
  EXPECT_EQ((*s.entities)[1], (std::pair<int32_t, std::string>(0, "door")));

  // The page region starts where the header's own numbers say it does.
  uint64_t start = 48 + s.formatLength + s.filterNameLength + 20 + uint64_t(s.thumbnail->storedSize) + 4 +
                   s.fileName->size() + 4 + 4;
  // Eight bytes and the text without a NUL: 12 for wall and 12 for door.
  for (const auto& e : *s.entities) start += 8 + e.second.size();
  // 136 + 2 * 4 = 144 for Alpha and 136 + 4 = 140 for Beta.
  for (const ParsedLayout& l : s.layouts) start += 136 + 4 * uint64_t(l.pageCount);
  EXPECT_EQ(s.regionStart, start);

  ASSERT_EQ(s.layouts.size(), 2u);
  EXPECT_EQ(s.layouts[0].name, "Alpha");
  EXPECT_EQ(s.layouts[1].name, "Beta");
  ASSERT_EQ(s.pages.size(), 3u);
  // Pages in creation order; each offset points at its page's header.
  EXPECT_EQ(s.layouts[0].offsets, (std::vector<uint32_t>{uint32_t(s.pages[0].offset), uint32_t(s.pages[1].offset)}));
  EXPECT_EQ(s.layouts[1].offsets, (std::vector<uint32_t>{uint32_t(s.pages[2].offset)}));
  // The region has no head of its own; the first page begins at its first byte.
  EXPECT_EQ(s.pages[0].offset, s.regionStart);
  EXPECT_EQ(s.pages[0].name, "Page 1");
  EXPECT_EQ(s.pages[1].name, "Second");
  // DocType 4: six media values on every page, in the order MinX, MinY, MinZ, MaxX, MaxY, MaxZ.
  for (const ParsedPage& p : s.pages) ASSERT_TRUE(p.media);
  // Only MinZ and MaxX were set. The other four are written as 0, and here the values keep their
  // fractions.
  EXPECT_EQ(*s.pages[0].media, (std::array<double, 6>{0, 0, -3.5, 210.9, 0, 0}));
  EXPECT_EQ(s.pages[0].header[7], 210);  // MediaMaxX truncated in the header
}

// A thumbnail that cannot be stored does not fail the save. The section stays, flag and 20-byte
// head included, but both its sizes are 0.
TEST(ContentStream, ThumbnailThatCannotBeStored) {
  struct Case {
    const char* what;
    bool randomPixels;
    bool bogusHandle;
    // Expected values: pixels that fail to compress still leave the true dimensions in the head,
    // while a bad handle leaves zeros, since there is no bitmap to read them from.
    int32_t width, height, constant;
  } cases[] = {{"pixels that do not compress", true, false, 32, 32, 1},
               {"a value that is no memory handle", false, true, 0, 0, 0}};
  for (const Case& c : cases) {
    HostRef<HostDocument> doc = SimpleDocument(1);
    SaveOptions options;
    HGLOBAL dib = c.bogusHandle ? nullptr : MakeThumbnailDib(32, 32, 24, 77);
    options.thumbnail = c.bogusHandle ? reinterpret_cast<HGLOBAL>(intptr_t(0x5A5A1234)) : dib;
    SaveOutcome o = Save(doc.get(), options);
    // Only a real bitmap is freed; the made-up handle must never reach GlobalFree.
    if (dib) GlobalFree(dib);
    ASSERT_TRUE(Saved(o)) << c.what;
    EXPECT_EQ(o.stream.flags, 1u) << c.what;
    ASSERT_TRUE(o.stream.thumbnail);
    EXPECT_EQ(o.stream.thumbnail->width, c.width) << c.what;
    EXPECT_EQ(o.stream.thumbnail->height, c.height) << c.what;
    EXPECT_EQ(o.stream.thumbnail->constant, c.constant) << c.what;
    EXPECT_EQ(o.stream.thumbnail->storedSize, 0) << c.what;
    EXPECT_EQ(o.stream.thumbnail->rawSize, 0) << c.what;
    // Header 48, thumbnail head 20, directory 136 + 4 = 140: the region starts at 208, with no
    // pixel bytes in between.
    EXPECT_EQ(o.stream.regionStart, 48u + 20 + 140) << c.what;
  }
}

// Two documents: one tests a layout that declares more pages than it gets, the other the sources a
// page name can come from and its length limit.
TEST(ContentStream, PageNamesAndDeclaredPages) {
  HostRef<HostDocument> doc = HostDocument::Create();
  HostContentsNode* layout = AddLayout(doc.get(), "Model", 3);
  HostContainerNode* page = AddNumberedPage(layout, 3);  // "NodeID" VT_I4 3
  (void)page;
  HostRef<HostDocument> named = HostDocument::Create();
  HostContentsNode* l2 = AddLayout(named.get(), "Sheets", 3);
  // A number as sheet name is turned into the text "Sheet 2".
  l2->AddPage(VarI4(1))->Put("SheetName", VarI4(2));
  l2->AddPage(VarI4(2));  // no name at all
  l2->AddPage(VarI4(3))->Put("NodeID", VarBstr(std::string(300, 'n')));

  SaveOutcome o = Save(doc.get());
  ASSERT_TRUE(Saved(o));
  ASSERT_EQ(o.stream.pages.size(), 1u);
  EXPECT_EQ(o.stream.pages[0].name, "Page 3");
  // Six letters and the NUL.
  EXPECT_EQ(o.stream.pages[0].nameLength, 7);
  // Three declared pages, one created: its position, then the page region start twice.
  const uint32_t start = static_cast<uint32_t>(o.stream.regionStart);
  EXPECT_EQ(o.stream.layouts[0].offsets, (std::vector<uint32_t>{start, start, start}));
  // A page without blocks: header, extension, name, 514.
  EXPECT_EQ(o.stream.pages[0].end - o.stream.pages[0].offset, 88u + 24 + 7 + 4);

  SaveOutcome n = Save(named.get());
  ASSERT_TRUE(Saved(n));
  ASSERT_EQ(n.stream.pages.size(), 3u);
  EXPECT_EQ(n.stream.pages[0].name, "Sheet 2");
  // A page without a name has length 0, so not even a NUL is written.
  EXPECT_EQ(n.stream.pages[1].nameLength, 0);
  EXPECT_EQ(n.stream.pages[2].name, std::string(199, 'n'));
  // A page name takes at most 200 bytes with its NUL, so 199 of the 300 letters remain.
  EXPECT_EQ(n.stream.pages[2].nameLength, 200);
}

// Sets attributes of each kind on one page and checks how they are converted, what a missing or
// unusable value becomes and which names are matched by case.
TEST(ContentStream, PageAttributesReachTheHeader) {
  HostRef<HostDocument> doc = SimpleDocument(1);
  HostNode* page = doc->Children()[0]->Children()[0].get();
  page->Put("CropMinX", VarR8(-10.9));
  page->Put("CropMaxY", VarR8(99.7));
  page->Put("LpiX", VarR8(300.2));
  page->Put("OriginalScaling", VarR8(2.5));
  page->Put("OriginalTranslationY", VarR8(-7.25));
  page->Put("DirectionY", VarBool(true));
  page->Put("InitialRotation", VarR8(90.0));
  page->Put("NeedBitmapPrinting", VarBool(false));  // presence alone
  page->Put("initialminx", VarR8(1.0));  // case-insensitive, and it marks the set
  page->Put("InitialMaxY", VarR8(4.0));
  page->Put("LimitMinY", VarR8(5.0));  // without LimitMinX the Limit set is not written
  page->Put("nodeid", VarBstr("ignored"));  // case-sensitive
  page->Put("CropMinY", VarBstr("not a number"));

  SaveOutcome o = Save(doc.get());
  ASSERT_TRUE(Saved(o));
  const ParsedPage& p = o.stream.pages[0];
  // Truncation goes toward zero, so -10.9 becomes -10 and not -11.
  EXPECT_EQ(p.header[1], -10);
  // The text in CropMinY is no number and counts as 0; it does not fail the save.
  EXPECT_EQ(p.header[2], 0);
  // 99.7 becomes 99, then 100. The extra 1 belongs to the crop maximum; MediaMaxX above is only
  // truncated.
  EXPECT_EQ(p.header[4], 100);  // truncated, plus 1
  EXPECT_EQ(p.header[9], 300);
  EXPECT_EQ(p.originalScaling, 2.5);
  EXPECT_EQ(p.originalTranslationY, -7.25);
  EXPECT_EQ(p.directionY, 1);
  // The lower-case nodeid did not replace the name made from NodeID.
  EXPECT_EQ(p.name, "Page 1");
  EXPECT_EQ(p.initialRotation, 90.0);
  EXPECT_EQ(p.pageFlags, 0x1u | 0x8u);
  ASSERT_TRUE(p.initial);
  // One member of the set is enough to write all four; those not given are 0.
  EXPECT_EQ(*p.initial, (std::array<double, 4>{1.0, 0, 0, 4.0}));
  EXPECT_FALSE(p.limit);
}

// Attaches tables to the first page only and hyperlinks to the document, which must sort them to
// their pages. Of the five links two reach page 0 and one page 1; the kind 3 link and the one for
// page 7 are dropped.
TEST(ContentStream, LayersPensAndHyperlinks) {
  HostRef<HostDocument> doc = SimpleDocument(2);
  HostNode* first = doc->Children()[0]->Children()[0].get();
  HostLayers* layers = AddLayers(first);
  layers->Add(3, "Walls", 7, VARIANT_TRUE);
  layers->Add(9, "", 1, VARIANT_FALSE);
  layers->Add(4, std::string(300, 'L'), 2, 1);
  HostPenTable* pens = AddPenTable(first);
  pens->Add(1, 2, 0.25, 3);
  HostHyperLink* links = AddHyperLinks(doc.get());
  // The page number counts from 0, so link(1, 1, ...) belongs to the second page.
  auto link = [](LONG kind, LONG page, std::array<double, 4> values) {
    HostHyperLink::Link l;
    l.kind = kind;
    l.page = page;
    l.values = values;
    return l;
  };
  HostHyperLink::Link text = link(0, 0, {1.9, -2.9, 3, 4});
  // Longer than its field of 256 bytes, to show the cut at 255 letters and a NUL.
  text.text1 = std::u16string(300, u'h');
  text.text2 = u"unused";
  links->Add(text);
  HostHyperLink::Link ex = link(2, 0, {5, 6, 7, 8});
  // For this kind the extra values take the place of the text in the record.
  ex.exValue = 42;
  ex.exValues = {9.5, 10, 11, 12};
  links->Add(ex);
  links->Add(link(3, 0, {}));  // not written
  HostHyperLink::Link far = link(1, 1, {1e20, 0, 0, 0});
  far.exValue = 1;
  links->Add(far);
  links->Add(link(0, 7, {}));  // on no page of this layout

  SaveOutcome o = Save(doc.get());
  ASSERT_TRUE(Saved(o));
  const ParsedPage& p = o.stream.pages[0];
  ASSERT_EQ(p.layers.size(), 3u);
  EXPECT_EQ(p.layers[0].key, 3);
  EXPECT_EQ(p.layers[0].visible, 1);
  EXPECT_EQ(p.layers[0].value, 7);
  EXPECT_EQ(p.layers[0].name, "Walls");
  // This differs from a page name, where no name gives length 0.
  EXPECT_EQ(p.layers[1].nameLength, 1u);  // the empty name: its NUL alone
  EXPECT_EQ(p.layers[1].visible, 0);
  EXPECT_EQ(p.layers[2].visible, 1);  // 1 counts as visible too
  EXPECT_EQ(p.layers[2].name.size(), 255u);
  ASSERT_EQ(p.pens.size(), 1u);
  EXPECT_EQ(p.pens[0].key, 1);
  // The order in the stream differs from that of the Add call, so the three values are chosen to
  // be distinct.
  EXPECT_EQ(p.pens[0].c, 3);
  EXPECT_EQ(p.pens[0].a, 2);
  EXPECT_EQ(p.pens[0].b, 0.25);

  // Reads one value of the 280-byte record: kind at 0, text or extra values from 4 to 259, four
  // coordinates from 260, page number at 276. Copying avoids an unaligned access.
  auto word = [](const std::array<uint8_t, 280>& r, size_t at) {
    int32_t v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
  };
  ASSERT_EQ(p.links.size(), 2u);
  EXPECT_EQ(word(p.links[0], 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.links[0].data() + 4)), std::string(255, 'h'));
  EXPECT_EQ(word(p.links[0], 260), 1);
  // Coordinates are stored as integers cut toward zero: 1.9 gives 1 above and -2.9 gives -2 here.
  EXPECT_EQ(word(p.links[0], 264), -2);
  EXPECT_EQ(word(p.links[0], 276), 0);
  EXPECT_EQ(word(p.links[1], 0), 1);  // host kind 2 is stored as 1
  EXPECT_EQ(word(p.links[1], 4), 42);
  // The extra value 9.5 is cut in the same way.
  EXPECT_EQ(word(p.links[1], 8), 9);
  EXPECT_EQ(word(p.links[1], 260), 5);
  const ParsedPage& q = o.stream.pages[1];
  EXPECT_TRUE(q.layers.empty() && q.pens.empty());
  ASSERT_EQ(q.links.size(), 1u);
  // 1e20 lies outside the 32-bit range, where a plain cast would be undefined, so it is held at
  // the largest value.
  EXPECT_EQ(word(q.links[0], 260), 2147483647);  // saturated
  EXPECT_EQ(word(q.links[0], 276), 1);
}

TEST(ContentStream, LayoutTableBounds) {
  // "TotalContents" 3 with Contents and Contents3 only: the second layout is empty. The second
  // contents object the host creates fills that entry, and its pages grow it.
  HostRef<HostDocument> doc = HostDocument::Create();
  doc->Put("TotalContents", VarI4(3));
  HostContentsNode* a = doc->AddContents("Contents");
  a->Put("TotalNodes", VarI4(1));
  HostContentsNode* c = doc->AddContents("Contents3");
  c->Put("LayoutName", VarBstr("Third"));
  // The page counts are declared in advance but not binding: the second page here goes beyond
  // "TotalNodes", and the directory grows by one entry.
  AddNumberedPage(a, 1);
  AddNumberedPage(a, 2);  // more pages than "TotalNodes"
  AddNumberedPage(c, 1);
  SaveOutcome o = Save(doc.get());
  ASSERT_TRUE(Saved(o));
  ASSERT_EQ(o.stream.layouts.size(), 3u);
  // A contents node without a "LayoutName" gets the name Default, while a layout with no node at
  // all gets an empty one.
  EXPECT_EQ(o.stream.layouts[0].name, "Default");
  EXPECT_EQ(o.stream.layouts[0].pageCount, 2);
  EXPECT_EQ(o.stream.layouts[1].name, "");
  EXPECT_EQ(o.stream.layouts[1].pageCount, 1);  // grown from 0 by the page created under it
  EXPECT_EQ(o.stream.layouts[2].name, "Third");
  EXPECT_EQ(o.stream.layouts[2].pageCount, 1);
  EXPECT_EQ(o.stream.layouts[2].offsets[0], uint32_t(o.stream.regionStart));  // no page of its own
  ASSERT_EQ(o.stream.pages.size(), 3u);
  // Layouts are filled in the order their contents objects are created. The page built under
  // Contents3 is the third one written and therefore stands in entry 1, not in entry 2.
  EXPECT_EQ(o.stream.layouts[1].offsets[0], uint32_t(o.stream.pages[2].offset));

  // Counts outside the sane range fail the head before anything is written.
  struct Case {
    const char* what;
    int32_t totalContents, totalNodes;
  } bad[] = {{"no layout", 0, 1}, {"negative layouts", -1, 1}, {"negative pages", 1, -1}, {"huge pages", 1, 1 << 30}};
  // The bounds matter because the counts set the size of the directory: 1 << 30 pages would need 4
  // GiB of offsets alone.
  for (const Case& b : bad) {
    HostRef<HostDocument> d = HostDocument::Create();
    d->Put("TotalContents", VarI4(b.totalContents));
    AddNumberedPage(AddLayout(d.get(), "L", b.totalNodes), 1);
    SaveOutcome f = Save(d.get());
    EXPECT_EQ(f.hr, E_FAIL) << b.what;
    EXPECT_TRUE(f.bytes.empty()) << b.what;
    EXPECT_TRUE(SpoolFiles().empty()) << b.what;
  }
  // No "Contents" child at all.
  HostRef<HostDocument> empty = HostDocument::Create();
  SaveOutcome f = Save(empty.get());
  EXPECT_EQ(f.hr, E_FAIL);
  // Empty output again: the layout table is checked before the header goes out.
  EXPECT_TRUE(f.bytes.empty());
}

TEST(ContentStream, LayoutNameCutAtACharacterBoundary) {
  // 126 letters, then a two-byte character across the 127-byte limit of the name field.
  const std::string name = std::string(126, 'a') + "\xC3\xA9zz";
  HostRef<HostDocument> doc = HostDocument::Create();
  AddNumberedPage(AddLayout(doc.get(), name, 1), 1);
  SaveOutcome o = Save(doc.get());
  ASSERT_TRUE(Saved(o));
  // 126 letters and the two bytes of the next character need 128 bytes, one more than the field
  // has room for beside its NUL. The whole character is dropped, and the letters behind it with
  // it.
  EXPECT_EQ(o.stream.layouts[0].name, std::string(126, 'a'));
  EXPECT_EQ(o.stream.layouts[0].nameField[126], 0);
  // Both bytes are checked, since half a character would show up in byte 126.
  EXPECT_EQ(o.stream.layouts[0].nameField[127], 0);
}

// The directory is sized for the declared layouts, so a contents object beyond them has no entry
// to go to. The refusal hits only that call; the save can go on and finish.
TEST(ContentStream, ContentsBeyondTheLayoutCountAreRefused) {
  HostRef<HostDocument> doc = SimpleDocument(1);
  ManualSave save(doc.get());
  ASSERT_EQ(save.CreateHr(), S_OK);
  HRESULT hr;
  HostRef<IQvSaveStructure> first = save.Create<IQvSaveStructure>(save.Document(), QV_CONTENTS, &hr);
  ASSERT_EQ(hr, S_OK);
  HostRef<IQvSaveStructure> second = save.Create<IQvSaveStructure>(save.Document(), QV_CONTENTS, &hr);
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_FALSE(second);
  // A number that is no known object type gets the same error as one layout too many.
  EXPECT_FALSE(save.Create<IQvSaveStructure>(save.Document(), static_cast<QV_OBJECT_TYPE>(1300), &hr));
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(first->EndObject(), S_OK);
  EXPECT_EQ(save.Document()->EndObject(), S_OK);
  EXPECT_EQ(save.Publisher()->CloseDocument(), S_OK);
  SaveOutcome o = ParseBytes(save.Bytes());
  ASSERT_TRUE(o.parsed) << o.parseError;
  EXPECT_EQ(o.stream.layouts.size(), 1u);
}

TEST(ContentStream, OffsetsCountFromTheStreamStart) {
  // A host stream that already holds bytes: the offsets stay absolute positions in the stream.
  HostRef<HostDocument> doc = SimpleDocument(1);
  HostRef<HostDataObject> out = HostDataObject::OverMemory({'X', 'Y', 'Z'});
  HostRef<IUnknown> storage;
  out->get_Storage(storage.put());
  HostRef<IStream> stream = QueryAs<IStream>(storage.get());
  LARGE_INTEGER end{};
  end.QuadPart = 0;
  // Puts the write position behind the three bytes, where the save then begins.
  stream->Seek(end, STREAM_SEEK_END, nullptr);
  HostRef<IQvFilterSave> publisher = NewPublisher();
  HostRef<HostDescriptor> options = MakeSaveDescriptor(doc.get());
  std::string error;
  ASSERT_EQ(SaveDocumentThrough(publisher.get(), doc.get(), out.get(), options.get(), &error), S_OK) << error;
  std::vector<uint8_t> bytes = out->MemoryBytes();
  ASSERT_GT(bytes.size(), 3u);
  // The reader expects the signature first, so the three foreign bytes are cut off.
  std::vector<uint8_t> rest(bytes.begin() + 3, bytes.end());
  SaveOutcome o = ParseBytes(rest);
  ASSERT_TRUE(o.parsed) << o.parseError;
  // The page position found in the cut stream is 3 too small compared with the host's stream,
  // which is what the stored offset refers to.
  EXPECT_EQ(o.stream.layouts[0].offsets[0], uint32_t(o.stream.pages[0].offset + 3));
}

}  // namespace
}  // namespace qvtest
