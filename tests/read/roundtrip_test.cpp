// Round trips through the save filter: a document built in the host is saved, opened through the
// read filter, and what the host receives is compared with what was pushed (every attribute,
// layer, pen, hyperlink and vector call); and the dump of open(resave(X)) equals the dump of
// open(X), for a document with every record kind and for a generated one of many pages.
#include <cstdio>
#include <random>

#include "host/OpenSave.h"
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

IQvVectorBlock* V(HostBlock* b) { return static_cast<IQvVectorBlock*>(static_cast<HostVectorBlock*>(b)); }

void Put(IQvVectorBlock* v, const char* name, const HostVariant& value) {
  BSTR n = NewBstr(name);
  v->PutAttribute(n, value.get(), 2);
  SysFreeString(n);
}

// Every call of the host's vector block, with arrays and texts.
void DrawEverything(HostBlock* block, IDispatch* pairs) {
  IQvVectorBlock* v = V(block);
  Put(v, "BlockName", VarBstr("Everything"));
  Put(v, "BlockSource", VarBstr("lib\\sym.dwg"));
  Put(v, "BlockHandle", VarBstr(std::string(120, 'H')));
  Put(v, "BlockAttributes", VarDispatch(pairs));
  Put(v, "Rotation", VarR8(0.25));
  Put(v, "ScaleX", VarR8(2.0));
  Put(v, "InsertZ", VarR8(-7.5));
  Put(v, "BlockClipping", VarBool(false));
  LONG tri[] = {0, 0, 100, 0, 50, 80};
  LONG squares[] = {0, 0, 10, 0, 10, 10, 0, 10, 20, 20, 30, 20, 30, 30};
  LONG per[] = {4, 3};
  LONG dashes[] = {10, 5, 2};
  BYTE dib[48];
  for (int i = 0; i < 48; ++i) dib[i] = static_cast<BYTE>(i * 5);
  BYTE pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 1, 2, 3, 4};
  v->AppendDrawColor(255, 1, 2);
  v->AppendFillColor(3, 128, 255);
  v->AppendLineWidth(3);
  v->AppendLineStyle(1);
  v->AppendLayer(1);
  v->AppendPen(2);
  v->AppendPolyFillMode(QV_WINDING);
  v->AppendDrawMode(13);
  v->AppendLineWeight(35);
  v->AppendLineAttributes(0x11);
  v->AppendLine(0, 0, 500, -400);
  v->AppendRectangle(10, 10, 110, 60, VARIANT_FALSE);
  v->AppendRectangle(120, 10, 220, 60, VARIANT_TRUE);
  v->AppendArc(300, 300, 50, 40, 0.0f, 1.5f, 0.1f);
  v->AppendPolygon(3, tri, VARIANT_TRUE);
  v->AppendPolygon(3, tri, VARIANT_FALSE);
  v->AppendPolyPolygon(2, per, 7, squares, VARIANT_TRUE);
  v->AppendPolyPolygon(2, per, 7, squares, VARIANT_FALSE);
  v->AppendEllipse(250, 100, 60, 30, 0.5f, VARIANT_FALSE);
  v->AppendEllipse(250, 200, 60, 30, -0.5f, VARIANT_TRUE);
  v->AppendCircle(400, 100, 25, VARIANT_FALSE);
  v->AppendCircle(400, 200, 25, VARIANT_TRUE);
  v->StartClipRegion(3, tri);
  v->AppendClipRegion(3, tri);
  v->EndClipRegion();
  BSTR text = NewBstr("Eingang \xC3\xBC");
  v->AppendTextElement(20, 300, 220, 330, 0.75, 24, 1, text);
  SysFreeString(text);
  v->AppendDib(0, 0, 64, 64, 48, dib, 0xCC0020);
  v->AppendLineDash(3, dashes);
  v->DefineFillPattern(1, 8, 8, 8, pattern);
  v->AppendFillStyle(1, 2);
  v->AppendEntity(3, 0x1234, 0);
  v->AppendEntity(3, 0x5678, 9);
  v->AppendDrawColorBack();
  v->AppendFillColorBack();
  v->EndBlock();
}

// Lines, states and polygons in a deterministic pseudo-random mix (enough to fill chunks).
void DrawNoise(HostBlock* block, uint32_t seed, int records) {
  IQvVectorBlock* v = V(block);
  Put(v, "BlockName", VarBstr("Noise " + std::to_string(seed)));
  std::mt19937 rng(seed);
  auto r = [&](int n) { return static_cast<LONG>(rng() % static_cast<uint32_t>(n)) - n / 2; };
  for (int i = 0; i < records; ++i) {
    switch (rng() % 5) {
      case 0:
        v->AppendLine(r(5000), r(5000), r(5000), r(5000));
        break;
      case 1:
        v->AppendDrawColor(r(256) & 0xFF, r(256) & 0xFF, r(256) & 0xFF);
        break;
      case 2: {
        LONG pts[10];
        for (LONG& p : pts) p = r(9000);
        v->AppendPolygon(5, pts, (rng() & 1) ? VARIANT_TRUE : VARIANT_FALSE);
        break;
      }
      case 3:
        v->AppendCircle(r(1000), r(1000), r(100) + 60, VARIANT_FALSE);
        break;
      default:
        v->AppendLayer(r(16) + 8);
        break;
    }
  }
  v->EndBlock();
}

void DecoratePage(HostContainerNode* page, int n) {
  page->Put("MediaMaxX", VarR8(2970.0 + n));
  page->Put("MediaMaxY", VarR8(2100.0));
  page->Put("MediaMinX", VarR8(-5.0));
  page->Put("LpiX", VarR8(300.0));
  page->Put("LpiY", VarR8(600.0));
  page->Put("DirectionY", VarBool(n % 2 == 0));
  page->Put("InitialRotation", VarR8(n % 3 == 0 ? 90.0 : 0.0));
  if (n % 2) {
    page->Put("InitialMinX", VarR8(1.0));
    page->Put("InitialMinY", VarR8(2.0));
    page->Put("InitialMaxX", VarR8(1485.0));
    page->Put("InitialMaxY", VarR8(1050.0));
    page->Put("LimitMinX", VarR8(-1.0));
    page->Put("LimitMinY", VarR8(-2.0));
    page->Put("LimitMaxX", VarR8(3000.0));
    page->Put("LimitMaxY", VarR8(2200.0));
  }
  HostLayers* layers = AddLayers(page);
  layers->Add(1, "Walls", 7, VARIANT_TRUE);
  layers->Add(2, "", 3, VARIANT_FALSE);
  layers->Add(9 + n, "Layer " + std::to_string(n), n, VARIANT_TRUE);
  HostPenTable* pens = AddPenTable(page);
  pens->Add(1, 7, 0.25, 1);
  pens->Add(2 + n, 3, 0.5 * n, -2);
}

struct Built {
  HostRef<HostDocument> doc;
  HostRef<HostAttributeSet> pairs;
};

// Two layouts; every page decorated; the first page draws everything; every page some noise.
Built MakeDocument(int pagesFirst, int pagesSecond, int noise) {
  Built b;
  b.doc = HostDocument::Create();
  b.doc->Put("TotalContents", VarI4(2));
  b.doc->Put("DocType", VarI4(2));
  b.doc->Put("Format", VarBstr("Round trip"));
  SetEntityNameMap(b.doc.get(), {{7, "Door"}, {70, "Window"}});
  HostHyperLink* links = AddHyperLinks(b.doc.get());
  HostHyperLink::Link web;
  web.kind = 0;
  web.text1 = u"https://example.invalid/";
  web.page = 0;
  web.values = {1, 2, 300, 400};
  links->Add(web);
  HostHyperLink::Link jump;
  jump.kind = 1;
  jump.page = 1;
  jump.values = {10, 10, 50, 50};
  jump.exValue = 2;
  jump.exValues = {0, 0, 2970, 2100};
  links->Add(jump);
  b.pairs = MakeHost<HostAttributeSet>();
  b.pairs->Attributes().Set("Material", VarBstr("Concrete"), 0);
  b.pairs->Attributes().Set("Fire", VarBstr("EI90"), 0);

  int n = 0;
  HostContentsNode* first = AddLayout(b.doc.get(), "Ground", pagesFirst);
  HostContentsNode* second = AddLayout(b.doc.get(), "Roof", pagesSecond);
  for (HostContentsNode* layout : {first, second}) {
    const int pages = layout == first ? pagesFirst : pagesSecond;
    for (int p = 1; p <= pages; ++p) {
      HostContainerNode* page = AddNumberedPage(layout, p);
      DecoratePage(page, ++n);
      if (n == 1) DrawEverything(page->AddBlock(QV_VECTOR_BLOCK), static_cast<IQvAttribute*>(b.pairs.get()));
      DrawNoise(page->AddBlock(QV_VECTOR_BLOCK), static_cast<uint32_t>(n), noise);
    }
  }
  return b;
}

// The drawing calls of a block as comparable text (attribute puts and EndBlock left out).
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

class RoundTripTest : public ReadTest {
 protected:
  Bytes SaveBytes(HostDocument* doc, const char* password = nullptr) {
    HostRef<IQvFilterSave> saver = NewSaveFilter();
    HostRef<HostDataObject> out = HostDataObject::OverMemory();
    SaveOptions options;
    options.password = password;
    std::string error;
    EXPECT_EQ(SaveThroughFilter(saver.get(), doc, out.get(), options, &error), S_OK) << error;
    return out->MemoryBytes();
  }
  // Opens bytes with a new read filter and loads everything; the document and its dump.
  std::string OpenAll(const Bytes& bytes, HostRef<HostDocument>& document, const char* password = nullptr) {
    CComPtr<IQvFilter2> reader;
    reader.Attach(NewReadFilter().Detach());
    HostRef<HostDataObject> in = HostDataObject::OverMemory(bytes);
    OpenOptions options;
    options.password = password;
    OpenedDocument opened = OpenThroughFilter(reader, in.get(), options);
    opened.sink->Unadvise();
    EXPECT_EQ(opened.opened, S_OK);
    for (const std::string& f : opened.failures) ADD_FAILURE() << f;
    document = opened.document;
    return DumpJson(document.get());
  }
};

TEST_F(RoundTripTest, WhatIsSavedIsWhatTheHostReceives) {
  Built original = MakeDocument(3, 2, 40);
  const Bytes bytes = SaveBytes(original.doc.get(), "secret");
  HostRef<HostDocument> read;
  OpenAll(bytes, read, "secret");

  // Layouts and pages in the same shape.
  ASSERT_EQ(read->Children().size(), 2u);
  for (size_t li = 0; li < 2; ++li) {
    HostNode* was = original.doc->Children()[li].get();
    HostNode* is = read->Children()[li].get();
    EXPECT_EQ(Text(is->Get("LayoutName")->value), Text(was->Get("LayoutName")->value));
    ASSERT_EQ(is->Children().size(), was->Children().size()) << li;
    for (size_t pi = 0; pi < was->Children().size(); ++pi) {
      HostNode* p0 = was->Children()[pi].get();
      HostNode* p1 = is->Children()[pi].get();
      for (const HostAttribute& a : p0->Attributes().Items()) {
        const std::string name = Utf16ToUtf8(a.name);
        if (name == "NodeID" || name == "Layers" || name == "PenTable") continue;
        if (name == "InitialRotation" && a.value.get().dblVal == 0.0) continue;  // 0 is not put
        const HostAttribute* b = p1->Get(name);
        ASSERT_NE(b, nullptr) << name << " on page " << pi;
        EXPECT_EQ(Text(b->value), Text(a.value)) << name << " on page " << pi;
      }
      auto* l0 = HostObjectAs<HostLayers>(p0->Get("Layers")->value.get().punkVal);
      auto* l1 = HostObjectAs<HostLayers>(p1->Get("Layers")->value.get().punkVal);
      ASSERT_TRUE(l0 && l1);
      ASSERT_EQ(l1->Layers().size(), l0->Layers().size());
      for (size_t k = 0; k < l0->Layers().size(); ++k) {
        EXPECT_EQ(l1->Layers()[k].key, l0->Layers()[k].key);
        EXPECT_EQ(l1->Layers()[k].name, l0->Layers()[k].name);
        EXPECT_EQ(l1->Layers()[k].value, l0->Layers()[k].value);
        EXPECT_EQ(l1->Layers()[k].visible, l0->Layers()[k].visible);
      }
      auto* q0 = HostObjectAs<HostPenTable>(p0->Get("PenTable")->value.get().punkVal);
      auto* q1 = HostObjectAs<HostPenTable>(p1->Get("PenTable")->value.get().punkVal);
      ASSERT_TRUE(q0 && q1);
      ASSERT_EQ(q1->Pens().size(), q0->Pens().size());
      for (size_t k = 0; k < q0->Pens().size(); ++k) {
        EXPECT_EQ(q1->Pens()[k].key, q0->Pens()[k].key);
        EXPECT_EQ(q1->Pens()[k].a, q0->Pens()[k].a);
        EXPECT_EQ(q1->Pens()[k].b, q0->Pens()[k].b);
        EXPECT_EQ(q1->Pens()[k].c, q0->Pens()[k].c);
      }
      // Blocks: the same calls, and the head's attributes.
      std::vector<HostBlock*> b0, b1;
      for (const auto& c : p0->Children()) b0.push_back(dynamic_cast<HostBlock*>(c.get()));
      for (const auto& c : p1->Children()) b1.push_back(dynamic_cast<HostBlock*>(c.get()));
      ASSERT_EQ(b1.size(), b0.size());
      for (size_t k = 0; k < b0.size(); ++k) {
        EXPECT_FALSE(Calls(b0[k]).empty());
        EXPECT_EQ(Calls(b1[k]), Calls(b0[k])) << "page " << pi << " block " << k;
        for (const char* name : {"BlockName", "BlockSource", "BlockHandle", "Rotation", "ScaleX", "InsertZ",
                                 "BlockClipping"}) {
          const HostAttribute* a = b0[k]->Get(name);
          if (!a) continue;
          ASSERT_NE(b1[k]->Get(name), nullptr) << name;
          EXPECT_EQ(Text(b1[k]->Get(name)->value), Text(a->value)) << name;
        }
      }
    }
  }
  // The first block's attribute pairs.
  HostNode* firstPage = read->Children()[0]->Children()[0].get();
  auto* pairs = HostObjectAs<HostAttributeSet>(firstPage->Children()[0]->Get("BlockAttributes")->value.get().punkVal);
  ASSERT_NE(pairs, nullptr);
  ASSERT_EQ(pairs->Attributes().Count(), 2u);
  EXPECT_EQ(Text(pairs->Attributes().Items()[1].value), "EI90");
  // Hyperlinks and entity names.
  auto* l0 = HostObjectAs<HostHyperLink>(original.doc->Get("HyperLink")->value.get().punkVal);
  auto* l1 = HostObjectAs<HostHyperLink>(read->Get("HyperLink")->value.get().punkVal);
  ASSERT_EQ(l1->Links().size(), l0->Links().size()) << "each link once, though each layout's page 0 carries it";
  for (size_t k = 0; k < l0->Links().size(); ++k) {
    EXPECT_EQ(l1->Links()[k].kind, l0->Links()[k].kind);
    EXPECT_EQ(l1->Links()[k].text1, l0->Links()[k].text1);
    EXPECT_EQ(l1->Links()[k].page, l0->Links()[k].page);
    EXPECT_EQ(l1->Links()[k].values, l0->Links()[k].values);
    EXPECT_EQ(l1->Links()[k].exValue, l0->Links()[k].exValue);
    EXPECT_EQ(l1->Links()[k].exValues, l0->Links()[k].exValues);
  }
  auto* names = HostObjectAs<HostAttributeSet>(read->Get("EntityNameMap")->value.get().punkVal);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(Text(names->Attributes().Find(std::string_view("70"))->value), "Window");
  EXPECT_NE(firstPage->Get("SearchAble"), nullptr);
}

TEST_F(RoundTripTest, OpeningAResavedDocumentShowsWhatOpeningTheOriginalShowed) {
  for (const auto& [first, second, noise] : {std::tuple{3, 2, 30}, std::tuple{40, 25, 300}}) {
    Built original = MakeDocument(first, second, noise);
    const Bytes x = SaveBytes(original.doc.get(), "pw");
    HostRef<HostDocument> opened, reopened;
    const std::string dump = OpenAll(x, opened, "pw");
    const Bytes resaved = SaveBytes(opened.get(), "pw");
    const std::string again = OpenAll(resaved, reopened, "pw");
    EXPECT_EQ(again, dump) << first + second << " pages";
    EXPECT_EQ(reopened->Children()[0]->Children().size(), static_cast<size_t>(first));
  }
}

}  // namespace
}  // namespace readtest
