// Hostile and truncated files: every count, length and offset read from a file is checked
// before it is used. A table of hostile counts and lengths, and a small valid document cut at
// every byte offset, opened and loaded page by page (run under AddressSanitizer and
// UndefinedBehaviorSanitizer in CI).
#include "host/OpenSave.h"
#include "tests/read/ReadFixture.h"

namespace readtest {
namespace {

// A small document with every part the reader knows: all sections, two layouts, a named page,
// extents, layers, pens, links and vector blocks with raw and compressed chunks.
Doc FullDoc() {
  Doc d;
  d.thumbnail = std::make_pair(Bytes{1, 2, 3, 4, 5}, 40);
  d.fileName = "plan.dwg";
  d.password = PasswordChecksum("pw");
  // Each entity is an id with a name, and the count written for the list can be overridden on its
  // own, as the count cases further down do.
  d.entities = std::vector<std::pair<int32_t, std::string>>{{5, "door"}, {12, "wall"}};
  Page p1;
  p1.name = "Ground";
  p1.pageFlags = 3;
  p1.initial = {1, 2, 3, 4};
  p1.limit = {5, 6, 7, 8};
  p1.rotation = 1.5;
  p1.layers = {Layer{1, 1, 7, "Walls", std::nullopt}};
  p1.pens = {Pen{1, 2, 3, 0.5}};
  p1.links = {LinkText("http://x/", 0, {1, 2, 3, 4}), LinkEx(1, 3, {1, 1, 1, 1}, 0, {2, 2, 2, 2})};
  VectorBlock b;
  b.flags = 0x1F;
  b.source = "src";
  b.handle = "H1";
  b.pairs = {{"k", "v"}};
  // The body holds two chunks of four records each. The second one passes true to MakeChunk, so a
  // cut can fall inside either form of chunk.
  b.body = Concat({EncodeChunk(MakeChunk(Concat({Rec(1, {1, 2, 3, 4}), State(64, 0x112233),
                                                  TextElement(0, 0, 9, 9, 0.5f, 10, 1, "txt"), Rec(5, {2, 1, 1, 2, 2})}))),
                   EncodeChunk(MakeChunk(Concat({Rec(6, {3, 2, 1, 2, 0, 0, 1, 1, 2, 2}), Rec(77, {2, 4, 4}),
                                                 Rec(81, {1, 2, 3}), Rec(9, {1, 1, 1})}),
                                         true))});
  p1.body = Concat({EncodeVectorBlock(b), SimpleVectorBlock(Rec(2, {0, 0, 5, 5}), true)});
  Page p2;
  p2.body = SimpleVectorBlock(Rec(18, {3, 3, 3}));
  Page p3;
  p3.body = SimpleVectorBlock(Rec(79, {1, 2}));
  d.pages = {p1, p2, p3};
  // The numbers are indexes into d.pages: "Model" takes p1 and p2, "Sheet" takes p3. Page 1 of the
  // second contents node is therefore p3, which has a single block.
  d.layouts = {MakeLayout("Model", {0, 1}), MakeLayout("Sheet", {2})};
  return d;
}

class HostileTest : public ReadTest {
 protected:
  // Opens the bytes, answers the password, loads every page; the load results.
  std::vector<std::string> OpenAndLoadAll(const Bytes& bytes, HRESULT* opened = nullptr) {
    Prepare(bytes);
    // The answer has to match the checksum FullDoc stores for "pw". Eight copies are queued, so
    // that a request made more than once still finds one.
    sink->passwordAnswers.assign(8, PasswordAnswer::Replace("pw"));
    const HRESULT hr = filter->OpenDocument(data.get(), doc.get(), nullptr);
    if (opened) *opened = hr;
    std::vector<std::string> failures;
    // No page is tried when the open fails, so an empty list does not by itself mean success.
    // Callers have to look at the open result as well.
    if (SUCCEEDED(hr)) LoadAllPages(filter, doc.get(), failures);
    return failures;
  }
};

// This is the baseline for the prefix test: with the uncut document loading without failures, a
// failure there comes from the cut and not from the document.
TEST_F(HostileTest, TheFullDocumentLoadsWhole) {
  HRESULT opened;
  EXPECT_TRUE(OpenAndLoadAll(Build(FullDoc()).bytes, &opened).empty());
  ASSERT_EQ(opened, S_OK);
  EXPECT_EQ(Blocks(PageNode(1)).size(), 2u);
  // The sum is 13 calls for the head attributes, 8 for the records (four in each of the two
  // chunks) and 1 for EndBlock. A record added to FullDoc changes the middle number.
  EXPECT_EQ(Blocks(PageNode(1))[0]->Calls().size(), 13u + 8u + 1u);
  EXPECT_EQ(Blocks(PageNode(1, "Contents2")).size(), 1u);
}

TEST_F(HostileTest, EveryPrefixOfAValidDocumentTerminatesSafely) {
  const Built full = Build(FullDoc());
  const size_t headEnd = full.pageRegionStart;
  // The loop stops one byte short of the full size, since the whole document is covered by the
  // test above. Each turn builds a fresh prefix and opens it from the start.
  for (size_t n = 0; n < full.bytes.size(); ++n) {
    const Bytes prefix(full.bytes.begin(), full.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    HRESULT opened = E_FAIL;
    const std::vector<std::string> failures = OpenAndLoadAll(prefix, &opened);
    // The fixed header takes 48 bytes, so a shorter prefix has to be refused at the open. From 48
    // on either result is accepted, because a cut may still fall within the header's texts.
    if (n < 48) {
      EXPECT_EQ(opened, E_FAIL) << n;
    }
    // A cut before the page region can still open, as opening reads the header alone. The loads
    // must then report failures and leave page 1 unloaded. Past headEnd some pages may be whole,
    // so nothing is expected of the results there beyond coming to an end.
    if (SUCCEEDED(opened) && n < headEnd) {
      EXPECT_FALSE(failures.empty()) << n << ": a cut head reads no page";
      EXPECT_FALSE(IsLoaded(PageNode(1))) << n;
    }
    Close();
  }
}

TEST_F(HostileTest, HostileCountsAndLengths) {
  struct Case {
    const char* what;
    Bytes bytes;
    HRESULT load;  // of the default page
  };
  std::vector<Case> cases;
  // The case keeps the label's pointer and not its text, so labels must be string literals or
  // otherwise outlive the loop at the end.
  auto add = [&](const char* what, const Doc& d, HRESULT load) { cases.push_back({what, Build(d).bytes, load}); };
  // Builds a valid one-page document and overwrites four bytes at the given distance from the
  // page's start. With field 76 and value -1, for example, the layer count alone is wrong and
  // everything around it stays consistent.
  auto patchPage = [&](const char* what, size_t field, int32_t value, HRESULT load) {
    Doc d = SimpleDoc(1, SimpleVectorBlock(Rec(1, {1, 1, 1, 1})));
    Built b = Build(d);
    PatchI32(b.bytes, b.pageStarts[0] + field, value);
    cases.push_back({what, b.bytes, load});
  };
  {
    Doc d = SimpleDoc(1);
    d.format = std::string(200, 'F');
    add("a format text of 200 bytes", d, S_OK);
    d = SimpleDoc(1);
    // The length is set apart from the text, so the field disagrees with the bytes that follow it.
    d.formatLength = 0xFFFFFFFF;
    add("format length 0xFFFFFFFF", d, E_FAIL);
    d = SimpleDoc(1);
    d.filterNameLength = 0x80000000;
    add("filter name length 0x80000000", d, E_FAIL);
    d = SimpleDoc(1);
    d.fileName = std::string(1000, 'f');
    add("a file name of 1000 bytes", d, S_OK);
    // The document still carries the name of 1000 bytes from the case before; only the stated
    // length changes, here and in the next case.
    d.fileNameLength = -1;
    add("file name length -1", d, E_FAIL);
    d.fileNameLength = 100000;
    add("file name length beyond the stream", d, E_FAIL);
    d = SimpleDoc(1);
    d.thumbnail = std::make_pair(Bytes(8, 0), -1);
    // A bad raw size in the thumbnail does not stop a page from loading, unlike a bad length of a
    // text or section, which leaves the position of what follows unknown.
    add("thumbnail raw size -1", d, S_OK);
    d.thumbnail = std::make_pair(Bytes(8, 0), 0x7FFFFFFF);
    add("thumbnail raw size huge", d, S_OK);
    d = SimpleDoc(1);
    d.optionalSection = Bytes(4, 0);
    d.optionalLength = -1;
    add("optional section length -1", d, E_FAIL);
    d = SimpleDoc(1);
    d.entities = std::vector<std::pair<int32_t, std::string>>{{1, "a"}};
    d.entityCount = 0x7FFFFFFF;
    add("entity count 0x7FFFFFFF", d, E_FAIL);
    d.entityCount = -1;
    add("entity count -1", d, E_FAIL);
    d.entities = std::vector<std::pair<int32_t, std::string>>{{1, std::string(150, 'e')}};
    // Dropping the override lets the count follow the list again. Left at -1 it would make this
    // case fail for the wrong reason.
    d.entityCount.reset();
    add("an entity name of 150 bytes", d, S_OK);
    // A count of 0 is refused like the other two, since without a layout there is no default page
    // to load.
    for (int32_t count : {0, -1, 0x7FFFFFFF}) {
      d = SimpleDoc(1);
      d.layoutCount = count;
      add(count == 0 ? "layout count 0" : count < 0 ? "layout count -1" : "layout count 0x7FFFFFFF", d, E_FAIL);
    }
    for (int32_t count : {-1, 0x3FFFFFFF}) {
      d = SimpleDoc(1);
      d.layouts[0].pageCount = count;
      add(count < 0 ? "page count -1" : "page count huge", d, E_FAIL);
    }
    d = SimpleDoc(1);
    Bytes raw(128, 'L');  // no NUL
    d.layouts[0].rawName = raw;
    add("a layout name without NUL", d, S_OK);
    d = SimpleDoc(1);
    d.pages[0].layers = {Layer{1, 1, 1, std::string(300, 'y'), std::nullopt}};
    add("a layer name of 300 bytes", d, S_OK);
    // The 300 bytes of the name stay in place while the stated length goes past the end of the
    // stream, so the case that loaded now fails.
    d.pages[0].layers[0].nameLength = 100000;
    add("a layer name length beyond the stream", d, E_FAIL);
    d = SimpleDoc(1);
    d.pages[0].links = {LinkText("z", 0, {0, 0, 0, 0}, false)};
    add("a link text without NUL", d, S_OK);
  }
  patchPage("layer count 0x10000000", 76, 0x10000000, E_FAIL);
  patchPage("layer count -1", 76, -1, E_FAIL);
  patchPage("pen count 0x10000000", 80, 0x10000000, E_FAIL);
  patchPage("hyperlink count 0x10000000", 84, 0x10000000, E_FAIL);
  patchPage("page name length -5", 72, -5, E_FAIL);
  patchPage("page name length 100000", 72, 100000, E_FAIL);
  {
    Doc d = SimpleDoc(1);
    Built b = Build(d);
    PatchI32(b.bytes, b.directoryStart + 136, static_cast<int32_t>(b.bytes.size() + 1000));
    cases.push_back({"a page offset beyond the end", b.bytes, E_FAIL});
    // The document is built afresh, so that the second patch does not sit on top of the first.
    b = Build(d);
    PatchI32(b.bytes, b.directoryStart + 136, -8);
    cases.push_back({"a page offset of 0xFFFFFFF8", b.bytes, E_FAIL});
  }

  for (const Case& c : cases) {
    // The open must succeed for the whole table, even with a hostile format length: opening checks
    // little, and the damage shows when the first page is loaded.
    ASSERT_EQ(Open(c.bytes), S_OK) << c.what;
    EXPECT_EQ(LoadDefault(), c.load) << c.what;
    EXPECT_EQ(IsLoaded(PageNode(1)), c.load == S_OK) << c.what;
    if (c.load == S_OK) {
      if (const HostAttribute* a = Attr(Contents(), "LayoutName")) {
        // The raw name of 128 bytes without NUL may give at most 127, one less than its field. The
        // other documents have shorter names and pass the same bound.
        EXPECT_LE(BstrUtf8(a->value.get().bstrVal).size(), 127u) << c.what;
      }
      if (const HostAttribute* a = Attr(PageNode(1), "Layers")) {
        auto* layers = HostObjectAs<HostLayers>(a->value.get().punkVal);
        // This expects the 300-byte name cut to 255. It runs for whichever loading case has
        // layers, so a new case with a shorter layer name would need its own check.
        EXPECT_EQ(Utf16ToUtf8(layers->Layers().at(0).name).size(), 255u) << c.what;
      }
    }
    Close();
  }
}

}  // namespace
}  // namespace readtest
