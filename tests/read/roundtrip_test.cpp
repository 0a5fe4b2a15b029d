// Round trips through the save filter: the sample document of `qvhost sample`, in its own size
// and in a size of many pages and chunks, is saved, opened through the read filter, and what the
// host receives is compared with what was pushed (every attribute, layer, pen, hyperlink and
// vector call); and the dump of open(resave(X)) equals the dump of open(X).
#include <algorithm>
#include <cstdio>

#include "host/OpenSave.h"
#include "host/SampleDocument.h"
#include "savefilter/QvFilterSaveContent.h"
#include "tests/read/ReadFixture.h"

namespace readtest {
namespace {

HostRef<IQvFilterSave> NewSaveFilter() {
  CComObject<CQvFilterSaveContent>* p = nullptr;
  HostRef<IQvFilterSave> out;
  if (SUCCEEDED(CComObject<CQvFilterSaveContent>::CreateInstance(&p)))
    p->QueryInterface(IID_IQvFilterSave, reinterpret_cast<void**>(out.put()));
  return out;
}

std::vector<std::string> Calls(const HostBlock* b) {
  std::vector<std::string> out;
  for (const RecordedCall& c : b->Calls()) {
    if (c.method == "PutAttribute" || c.method == "EndBlock") continue;
    std::string s = c.method;
    for (const RecordedArg& a : c.args) {
      char buf[48];
      std::snprintf(buf, sizeof buf, " %lld/%.9g", static_cast<long long>(a.i), a.d);
      s += buf + a.text;
      for (int64_t v : a.ints) s += "," + std::to_string(v);
      for (uint8_t v : a.bytes) s += ":" + std::to_string(v);
    }
    out.push_back(s);
  }
  return out;
}

std::string Text(const HostVariant& v) {
  if (v.vt() == VT_BSTR) return BstrUtf8(v.get().bstrVal);
  if (v.vt() == VT_R8) return std::to_string(v.get().dblVal);
  if (v.vt() == VT_BOOL) return std::to_string(v.get().boolVal);
  if (v.vt() == VT_I4) return std::to_string(v.get().lVal);
  return VarTypeName(v.vt());
}

// The crop box of pages and blocks is saved but never read back.
bool NotReplayed(const std::string& name) { return name.rfind("Crop", 0) == 0; }

// A link as comparable text. The file keeps one kind for the host's link kinds 1 and 2, which the
// reader hands back through AddLinkEx alike: kind 2 reads back as kind 1.
std::string LinkKey(const HostHyperLink::Link& l) {
  std::string s = std::to_string(l.kind == 2 ? 1 : l.kind) + " " + Utf16ToUtf8(l.text1) + " " + std::to_string(l.page) + " " +
                  std::to_string(l.exValue);
  for (double v : l.values) s += " " + std::to_string(v);
  for (double v : l.exValues) s += " " + std::to_string(v);
  return s;
}
std::vector<std::string> LinkKeys(const HostHyperLink* links) {
  std::vector<std::string> out;
  for (const HostHyperLink::Link& l : links->Links()) out.push_back(LinkKey(l));
  std::sort(out.begin(), out.end());
  return out;
}

// The items of the helper object a page carries as the attribute, as comparable texts in order.
template <class Helper, class Items, class Key>
std::vector<std::string> HelperItems(const HostNode* page, const char* attribute, Items items, Key key) {
  std::vector<std::string> out;
  const HostAttribute* a = page->Get(attribute);
  if (Helper* h = a ? HostObjectAs<Helper>(a->value.get().punkVal) : nullptr)
    for (const auto& item : items(*h)) out.push_back(key(item));
  return out;
}
std::vector<std::string> LayerKeys(const HostNode* page) {
  return HelperItems<HostLayers>(
      page, "Layers", [](const HostLayers& h) -> const auto& { return h.Layers(); },
      [](const HostLayers::Layer& l) {
        return std::to_string(l.key) + " " + Utf16ToUtf8(l.name) + " " + std::to_string(l.value) + " " +
               std::to_string(l.visible);
      });
}
std::vector<std::string> PenKeys(const HostNode* page) {
  return HelperItems<HostPenTable>(
      page, "PenTable", [](const HostPenTable& h) -> const auto& { return h.Pens(); },
      [](const HostPenTable::Pen& p) {
        return std::to_string(p.key) + " " + std::to_string(p.a) + " " + std::to_string(p.b) + " " +
               std::to_string(p.c);
      });
}

// The sample as `qvhost sample` makes it, and the same document in many pages with chunks full of
// pseudo-random records.
const SampleShape kShapes[] = {SampleShape{}, SampleShape{40, 25, 300}};

std::string ShapeName(const SampleShape& shape) {
  return std::to_string(shape.firstLayoutPages) + "+" + std::to_string(shape.secondLayoutPages) + " pages";
}

class RoundTripTest : public ReadTest {
 protected:
  Bytes SaveBytes(const SampleDocument& sample) {
    HostRef<IQvFilterSave> saver = NewSaveFilter();
    HostRef<HostDataObject> out = HostDataObject::OverMemory();
    std::string error;
    EXPECT_EQ(SaveSample(saver.get(), sample, out.get(), kSamplePassword, &error), S_OK) << error;
    return out->MemoryBytes();
  }
  // A document the host holds, saved as a host's "save as" does.
  Bytes SaveBytes(HostDocument* doc) {
    HostRef<IQvFilterSave> saver = NewSaveFilter();
    HostRef<HostDataObject> out = HostDataObject::OverMemory();
    SaveOptions options;
    options.password = kSamplePassword;
    std::string error;
    EXPECT_EQ(SaveThroughFilter(saver.get(), doc, out.get(), options, &error), S_OK) << error;
    return out->MemoryBytes();
  }
  // Opens bytes with a new read filter and loads everything; the document and its dump.
  std::string OpenAll(const Bytes& bytes, HostRef<HostDocument>& document) {
    CComPtr<IQvFilter2> reader;
    reader.Attach(NewReadFilter().Detach());
    HostRef<HostDataObject> in = HostDataObject::OverMemory(bytes);
    OpenOptions options;
    options.password = kSamplePassword;
    OpenedDocument opened = OpenThroughFilter(reader, in.get(), options);
    opened.sink->Unadvise();
    EXPECT_EQ(opened.opened, S_OK);
    for (const std::string& f : opened.failures) ADD_FAILURE() << f;
    document = opened.document;
    return DumpJson(document.get());
  }
};

TEST_F(RoundTripTest, WhatIsSavedIsWhatTheHostReceives) {
  for (const SampleShape& shape : kShapes) {
    SCOPED_TRACE(ShapeName(shape));
    SampleDocument original = BuildSampleDocument(shape);
    HostRef<HostDocument> read;
    OpenAll(SaveBytes(original), read);

    // Layouts and pages in the same shape.
    ASSERT_EQ(read->Children().size(), 2u);
    for (size_t li = 0; li < 2; ++li) {
      HostNode* was = original.document->Children()[li].get();
      HostNode* is = read->Children()[li].get();
      EXPECT_EQ(Text(is->Get("LayoutName")->value), Text(was->Get("LayoutName")->value));
      ASSERT_EQ(is->Children().size(), was->Children().size()) << li;
      for (size_t pi = 0; pi < was->Children().size(); ++pi) {
        SCOPED_TRACE("layout " + std::to_string(li + 1) + " page " + std::to_string(pi + 1));
        HostNode* p0 = was->Children()[pi].get();
        HostNode* p1 = is->Children()[pi].get();
        for (const HostAttribute& a : p0->Attributes().Items()) {
          const std::string name = Utf16ToUtf8(a.name);
          if (name == "NodeID" || name == "Layers" || name == "PenTable" || NotReplayed(name)) continue;
          const HostAttribute* b = p1->Get(name);
          ASSERT_NE(b, nullptr) << name;
          EXPECT_EQ(Text(b->value), Text(a.value)) << name;
        }
        EXPECT_FALSE(LayerKeys(p0).empty());
        EXPECT_EQ(LayerKeys(p1), LayerKeys(p0));
        EXPECT_FALSE(PenKeys(p0).empty());
        EXPECT_EQ(PenKeys(p1), PenKeys(p0));
        // Blocks: the same calls (the point records pushed into the first block reach no host
        // method), and the head's attributes.
        std::vector<HostBlock*> b0, b1;
        for (const auto& c : p0->Children()) b0.push_back(dynamic_cast<HostBlock*>(c.get()));
        for (const auto& c : p1->Children()) b1.push_back(dynamic_cast<HostBlock*>(c.get()));
        ASSERT_EQ(b1.size(), b0.size());
        for (size_t k = 0; k < b0.size(); ++k) {
          EXPECT_FALSE(Calls(b0[k]).empty());
          EXPECT_EQ(Calls(b1[k]), Calls(b0[k])) << "block " << k;
          for (const HostAttribute& a : b0[k]->Attributes().Items()) {
            const std::string name = Utf16ToUtf8(a.name);
            if (name == "BlockAttributes" || NotReplayed(name)) continue;
            const HostAttribute* b = b1[k]->Get(name);
            ASSERT_NE(b, nullptr) << name << " of block " << k;
            EXPECT_EQ(Text(b->value), Text(a.value)) << name << " of block " << k;
          }
        }
      }
    }
    // The first block's attribute pairs, their values as texts.
    HostNode* firstPage = read->Children()[0]->Children()[0].get();
    auto* pairs =
        HostObjectAs<HostAttributeSet>(firstPage->Children()[0]->Get("BlockAttributes")->value.get().punkVal);
    ASSERT_NE(pairs, nullptr);
    const auto& pushed = original.blockAttributes->Attributes().Items();
    ASSERT_EQ(pairs->Attributes().Count(), pushed.size());
    for (size_t k = 0; k < pushed.size(); ++k) {
      EXPECT_EQ(pairs->Attributes().Items()[k].name, pushed[k].name);
      EXPECT_EQ(Text(pairs->Attributes().Items()[k].value), Text(pushed[k].value));
    }
    // Hyperlinks: each once, though the first page of each layout carries the links of index 0.
    auto* h0 = HostObjectAs<HostHyperLink>(original.document->Get("HyperLink")->value.get().punkVal);
    auto* h1 = HostObjectAs<HostHyperLink>(read->Get("HyperLink")->value.get().punkVal);
    ASSERT_TRUE(h0 && h1);
    EXPECT_EQ(LinkKeys(h1), LinkKeys(h0));
    // Entity names.
    auto* n0 = HostObjectAs<HostAttributeSet>(original.document->Get("EntityNameMap")->value.get().punkVal);
    auto* n1 = HostObjectAs<HostAttributeSet>(read->Get("EntityNameMap")->value.get().punkVal);
    ASSERT_TRUE(n0 && n1);
    ASSERT_EQ(n1->Attributes().Count(), n0->Attributes().Count());
    for (const HostAttribute& a : n0->Attributes().Items()) {
      const HostAttribute* b = n1->Attributes().Find(std::u16string_view(a.name));
      ASSERT_NE(b, nullptr) << Utf16ToUtf8(a.name);
      EXPECT_EQ(Text(b->value), Text(a.value));
    }
    EXPECT_NE(firstPage->Get("SearchAble"), nullptr);
    EXPECT_EQ(read->Children()[0]->Children()[1]->Get("SearchAble"), nullptr);
  }
}

TEST_F(RoundTripTest, OpeningAResavedDocumentShowsWhatOpeningTheOriginalShowed) {
  for (const SampleShape& shape : kShapes) {
    SampleDocument original = BuildSampleDocument(shape);
    HostRef<HostDocument> opened, reopened;
    const std::string dump = OpenAll(SaveBytes(original), opened);
    const std::string again = OpenAll(SaveBytes(opened.get()), reopened);
    EXPECT_EQ(again, dump) << ShapeName(shape);
    EXPECT_EQ(reopened->Children()[0]->Children().size(), static_cast<size_t>(shape.firstLayoutPages));
    EXPECT_EQ(reopened->Children()[1]->Children().size(), static_cast<size_t>(shape.secondLayoutPages));
  }
}

}  // namespace
}  // namespace readtest
