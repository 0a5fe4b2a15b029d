// Writes the seed corpus of the read filter's fuzz target: small documents saved through the
// save filter (numbered and named pages, two layouts, every vector record, a page stream, the
// password "pw"), one file each, into the folder given.
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "host/OpenSave.h"
#include "host/VectorBlock.h"
#include "savefilter/QvFilterSaveContent.h"

using namespace qvhost;

namespace {

IQvVectorBlock* V(HostBlock* b) { return static_cast<IQvVectorBlock*>(static_cast<HostVectorBlock*>(b)); }

void Put(IQvVectorBlock* v, const char* name, const HostVariant& value) {
  BSTR n = NewBstr(name);
  v->PutAttribute(n, value.get(), 2);
  SysFreeString(n);
}

void Draw(HostBlock* block, IDispatch* pairs, bool everything) {
  IQvVectorBlock* v = V(block);
  Put(v, "BlockName", VarBstr("Seed"));
  if (everything) {
    Put(v, "BlockSource", VarBstr("src"));
    Put(v, "BlockHandle", VarBstr("1F"));
    Put(v, "BlockAttributes", VarDispatch(pairs));
  }
  LONG tri[] = {0, 0, 100, 0, 50, 80};
  LONG squares[] = {0, 0, 10, 0, 10, 10, 0, 10, 20, 20, 30, 20, 30, 30};
  LONG per[] = {4, 3};
  LONG dashes[] = {10, 5};
  BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  v->AppendDrawColor(255, 1, 2);
  v->AppendLine(0, 0, 500, 400);
  v->AppendPolygon(3, tri, VARIANT_TRUE);
  if (everything) {
    v->AppendFillColor(3, 4, 5);
    v->AppendLineWidth(3);
    v->AppendLineStyle(1);
    v->AppendLayer(1);
    v->AppendPen(2);
    v->AppendPolyFillMode(QV_WINDING);
    v->AppendDrawMode(13);
    v->AppendLineWeight(35);
    v->AppendLineAttributes(1);
    v->AppendRectangle(10, 10, 110, 60, VARIANT_TRUE);
    v->AppendArc(300, 300, 50, 40, 0.0f, 1.5f, 0.1f);
    v->AppendPolyPolygon(2, per, 7, squares, VARIANT_FALSE);
    v->AppendEllipse(250, 100, 60, 30, 0.5f, VARIANT_FALSE);
    v->AppendCircle(400, 100, 25, VARIANT_TRUE);
    v->StartClipRegion(3, tri);
    v->AppendClipRegion(3, tri);
    v->EndClipRegion();
    BSTR text = NewBstr("seed");
    v->AppendTextElement(20, 300, 220, 330, 0.5, 24, 1, text);
    SysFreeString(text);
    v->AppendDib(0, 0, 64, 64, 8, bytes, 0xCC0020);
    v->AppendLineDash(2, dashes);
    v->DefineFillPattern(1, 8, 8, 8, bytes);
    v->AppendFillStyle(1, 2);
    v->AppendEntity(3, 0x1234, 9);
    v->AppendDrawColorBack();
    v->AppendFillColorBack();
  }
  v->EndBlock();
}

HostRef<HostDocument> Make(int docType, int layouts, int pages, bool everything, IDispatch* pairs) {
  HostRef<HostDocument> doc = HostDocument::Create();
  doc->Put("TotalContents", VarI4(layouts));
  doc->Put("DocType", VarI4(docType));
  if (everything) {
    SetEntityNameMap(doc.get(), {{5, "door"}});
    HostHyperLink* links = AddHyperLinks(doc.get());
    HostHyperLink::Link web;
    web.text1 = u"http://seed/";
    web.values = {1, 2, 3, 4};
    links->Add(web);
  }
  const bool named = docType == 3 || docType == 4;
  for (int l = 0; l < layouts; ++l) {
    HostContentsNode* layout = AddLayout(doc.get(), l ? "Second" : "First", pages);
    for (int p = 1; p <= pages; ++p) {
      HostContainerNode* page = named ? AddNamedPage(layout, "Sheet " + std::to_string(p)) : AddNumberedPage(layout, p);
      page->Put("MediaMaxX", VarR8(210.0));
      page->Put("MediaMaxY", VarR8(297.0));
      if (everything) {
        page->Put("InitialMinX", VarR8(1.0));
        page->Put("LimitMinX", VarR8(2.0));
        AddLayers(page)->Add(1, "Walls", 7, VARIANT_TRUE);
        AddPenTable(page)->Add(1, 2, 0.5, 3);
      }
      Draw(page->AddBlock(QV_VECTOR_BLOCK), pairs, everything && p == 1 && l == 0);
    }
  }
  return doc;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24) : 0;
}

// The page stream of a document's first page, made from a content stream without sections: the
// page signature, the layout records without their offsets, the page, "EOS".
std::vector<uint8_t> PageStreamOf(const std::vector<uint8_t>& stream) {
  if (stream.size() < 48 || U32(stream, 20) != 0) return {};
  std::vector<uint8_t> out(stream.begin(), stream.begin() + 48);
  const char signature[16] = "QVCONTENTPAGE";
  std::copy(signature, signature + 16, out.begin());
  size_t at = 48 + U32(stream, 36) + U32(stream, 40);
  out.insert(out.end(), stream.begin() + 48, stream.begin() + static_cast<std::ptrdiff_t>(at));
  const uint32_t layouts = U32(stream, 44);
  std::vector<uint32_t> offsets;
  for (uint32_t l = 0; l < layouts && at + 136 <= stream.size(); ++l) {
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
               stream.begin() + static_cast<std::ptrdiff_t>(at + 136));
    const uint32_t pages = U32(stream, at + 132);
    at += 136;
    for (uint32_t k = 0; k < pages; ++k, at += 4) offsets.push_back(U32(stream, at));
  }
  if (offsets.size() < 2 || offsets[1] > stream.size() || offsets[0] >= offsets[1]) return {};
  out.insert(out.end(), stream.begin() + offsets[0], stream.begin() + offsets[1]);
  out.insert(out.end(), {'E', 'O', 'S'});
  return out;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool Save(HostDocument* doc, const std::string& path, const SaveOptions& options,
          std::vector<uint8_t>* saved = nullptr) {
  CComObject<CQvFilterSaveContent>* p = nullptr;
  if (FAILED(CComObject<CQvFilterSaveContent>::CreateInstance(&p))) return false;
  CComPtr<IQvFilterSave> saver;
  p->QueryInterface(IID_IQvFilterSave, reinterpret_cast<void**>(&saver.p));
  HostRef<HostDataObject> out = HostDataObject::OverMemory();
  std::string error;
  if (FAILED(SaveThroughFilter(saver, doc, out.get(), options, &error))) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  const std::vector<uint8_t> bytes = out->MemoryBytes();
  if (saved) *saved = bytes;
  return Write(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_fuzz_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  CoInitialize(nullptr);
  int status = RegisterHostHelpers() == S_OK ? 0 : 1;
  {
    HostRef<HostAttributeSet> pairs = MakeHost<HostAttributeSet>();
    pairs->Attributes().Set("k", VarBstr("v"), 0);
    IDispatch* p = static_cast<IQvAttribute*>(pairs.get());
    SaveOptions plain, password;
    password.password = "pw";
    struct Seed {
      const char* name;
      int docType, layouts, pages;
      bool everything;
      const SaveOptions* options;
    };
    const Seed seeds[] = {
        {"everything.qvc", 2, 2, 2, true, &password}, {"numbered.qvc", 2, 1, 3, false, &plain},
        {"named.qvc", 3, 1, 2, false, &plain},        {"media3d.qvc", 4, 2, 1, true, &plain},
        {"sheets.qvc", 6, 1, 2, false, &plain},
    };
    for (const Seed& s : seeds) {
      HostRef<HostDocument> doc = Make(s.docType, s.layouts, s.pages, s.everything, p);
      std::vector<uint8_t> bytes;
      if (!Save(doc.get(), dir + "/" + s.name, *s.options, &bytes)) status = 1;
      if (std::string(s.name) == "numbered.qvc" && !Write(dir + "/pagestream.qvc", PageStreamOf(bytes))) status = 1;
    }
  }
  RevokeHostHelpers();
  CoUninitialize();
  return status;
}
