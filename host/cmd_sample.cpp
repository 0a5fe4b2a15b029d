// qvhost sample OUT.qvc: builds a sample document in the host and saves it through the save
// filter, as a host's "save as" does: the module is loaded and registered, the publisher created
// by its class id, and the host's tree walked through the structure and save objects.
//
// The document has two layouts ("Ground floor" with three pages, "Roof" with two), page
// attributes, layers and pen tables, hyperlinks of every kind, an entity name map, a thumbnail,
// a password, and vector blocks that use every record and state record of the vector kind.
#include <cstdio>
#include <string>
#include <vector>

#include "host/QvHostBuild.h"
#include "host/QvHostCommand.h"
#include "host/QvHostSave.h"
#include "host/VectorBlock.h"

using namespace qvhost;

namespace {

constexpr const char* kSamplePassword = "sample";

IQvVectorBlock* Vector(HostBlock* block) {
  return static_cast<IQvVectorBlock*>(static_cast<HostVectorBlock*>(block));
}

void PutBlockAttribute(IQvVectorBlock* v, const char* name, const HostVariant& value) {
  BSTR n = NewBstr(name);
  v->PutAttribute(n, value.get(), 2);
  SysFreeString(n);
}

// A block with every record kind the host's vector block records (the point record, which the
// host's block has no method for, is added when the block is saved).
void DrawEverything(HostBlock* block, IDispatch* blockAttributes) {
  IQvVectorBlock* v = Vector(block);
  PutBlockAttribute(v, "BlockName", VarBstr("Everything"));
  PutBlockAttribute(v, "BlockSource", VarBstr("library\\symbols.dwg"));
  PutBlockAttribute(v, "BlockHandle", VarBstr("2F0A"));
  PutBlockAttribute(v, "BlockAttributes", VarDispatch(blockAttributes));
  PutBlockAttribute(v, "CropMinX", VarR8(-10.5));
  PutBlockAttribute(v, "CropMaxX", VarR8(4200.9));
  PutBlockAttribute(v, "Rotation", VarR8(0.25));
  PutBlockAttribute(v, "ScaleX", VarR8(2.0));
  PutBlockAttribute(v, "InsertY", VarR8(150.0));
  PutBlockAttribute(v, "BlockClipping", VarBool(false));

  LONG triangle[] = {0, 0, 100, 0, 50, 80};
  LONG twoSquares[] = {0, 0, 10, 0, 10, 10, 0, 10, 20, 20, 30, 20, 30, 30, 20, 30};
  LONG perPolygon[] = {4, 4};
  LONG clip[] = {-5, -5, 505, -5, 505, 405, -5, 405};
  LONG dashes[] = {10, 5, 2, 5};
  BYTE pattern[] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  std::vector<BYTE> dib(40 + 4 * 4, 0);  // a 2x2 32-bit DIB: header and four pixels
  dib[0] = 40;
  dib[4] = 2;
  dib[8] = 2;
  dib[12] = 1;
  dib[14] = 32;
  for (size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<BYTE>(i * 7);

  v->AppendDrawColor(255, 0, 0);
  v->AppendFillColor(0, 128, 255);
  v->AppendLineWidth(3);
  v->AppendLineStyle(1);
  v->AppendLayer(1);
  v->AppendPen(2);
  v->AppendPolyFillMode(QV_WINDING);
  v->AppendDrawMode(13);
  v->AppendLineWeight(35);
  v->AppendLineAttributes(0x11);
  v->AppendLine(0, 0, 500, 400);
  v->AppendRectangle(10, 10, 110, 60, VARIANT_FALSE);
  v->AppendRectangle(120, 10, 220, 60, VARIANT_TRUE);
  v->AppendArc(300, 300, 50, 40, 0.0f, 1.5f, 0.1f);
  v->AppendPolygon(3, triangle, VARIANT_TRUE);
  v->AppendPolygon(3, triangle, VARIANT_FALSE);
  v->AppendPolyPolygon(2, perPolygon, 8, twoSquares, VARIANT_TRUE);
  v->AppendPolyPolygon(2, perPolygon, 8, twoSquares, VARIANT_FALSE);
  v->AppendEllipse(250, 100, 60, 30, 0.5f, VARIANT_FALSE);
  v->AppendEllipse(250, 200, 60, 30, 0.5f, VARIANT_TRUE);
  v->AppendCircle(400, 100, 25, VARIANT_FALSE);
  v->AppendCircle(400, 200, 25, VARIANT_TRUE);
  v->StartClipRegion(4, clip);
  v->AppendClipRegion(4, clip);
  v->EndClipRegion();
  BSTR text = NewBstr("Entrance hall");
  v->AppendTextElement(20, 300, 220, 330, 0.0, 24, 1, text);
  SysFreeString(text);
  v->AppendDib(0, 0, 64, 64, static_cast<LONG>(dib.size()), dib.data(), 0xCC0020);
  v->AppendLineDash(4, dashes);
  v->DefineFillPattern(1, 8, 8, sizeof pattern, pattern);
  v->AppendFillStyle(1, 2);
  v->AppendEntity(3, 0x1234, 0);
  v->AppendEntity(3, 0x5678, 0x9);
  v->AppendDrawColorBack();
  v->AppendFillColorBack();
  v->EndBlock();
}

// A smaller block: a frame and a few lines.
void DrawPlan(HostBlock* block, int page) {
  IQvVectorBlock* v = Vector(block);
  PutBlockAttribute(v, "BlockName", VarBstr("Plan " + std::to_string(page)));
  v->AppendDrawColor(0, 0, 0);
  v->AppendRectangle(0, 0, 2970, 2100, VARIANT_FALSE);
  for (LONG i = 1; i < 20; ++i) v->AppendLine(i * 140, 0, i * 140, 2100);
  v->EndBlock();
}

void DecoratePage(HostContainerNode* page, int number) {
  page->Put("MediaMinX", VarR8(0.0));
  page->Put("MediaMinY", VarR8(0.0));
  page->Put("MediaMaxX", VarR8(2970.0));
  page->Put("MediaMaxY", VarR8(2100.0));
  page->Put("CropMaxX", VarR8(2970.0));
  page->Put("CropMaxY", VarR8(2100.0));
  page->Put("LpiX", VarR8(300.0));
  page->Put("LpiY", VarR8(300.0));
  page->Put("OriginalScaling", VarR8(1.0));
  page->Put("DirectionY", VarBool(number % 2 == 0));
  page->Put("InitialMinX", VarR8(0.0));
  page->Put("InitialMinY", VarR8(0.0));
  page->Put("InitialMaxX", VarR8(1485.0));
  page->Put("InitialMaxY", VarR8(1050.0));
  HostLayers* layers = AddLayers(page);
  layers->Add(1, "Walls", 7, VARIANT_TRUE);
  layers->Add(2, "Furniture", 3, VARIANT_TRUE);
  layers->Add(3, "Hidden notes", 1, VARIANT_FALSE);
  HostPenTable* pens = AddPenTable(page);
  pens->Add(1, 7, 0.25, 1);
  pens->Add(2, 3, 0.5, 2);
}

HostRef<HostDocument> BuildSample(std::vector<HostRef<IUnknown>>& keepAlive, HostBlock** everything) {
  HostRef<HostDocument> doc = HostDocument::Create();
  doc->Put("TotalContents", VarI4(2));
  doc->Put("DocType", VarI4(2));
  doc->Put("Format", VarBstr("Qovandel Sample"));
  doc->Put("FilterName", VarBstr("Qovandel Content Format"));
  doc->Put("URL", VarBstr("C:\\Samples\\Tower.qvc"));
  doc->Put("FileSize_Low", VarI4(123456));
  doc->Put("FileSize_High", VarI4(0));
  SetEntityNameMap(doc.get(), {{101, "Door"}, {202, "Window"}, {303, "Stair"}});

  HostHyperLink* links = AddHyperLinks(doc.get());
  HostHyperLink::Link web;
  web.kind = 0;
  web.text1 = u"https://example.invalid/tower";
  web.text2 = u"Tower";
  web.page = 0;
  web.values = {100, 100, 400, 200};
  links->Add(web);
  HostHyperLink::Link jump;
  jump.kind = 1;
  jump.page = 1;
  jump.values = {10, 10, 50, 50};
  jump.exValue = 2;
  jump.exValues = {0, 0, 2970, 2100};
  links->Add(jump);
  HostHyperLink::Link view = jump;
  view.kind = 2;
  view.page = 0;
  links->Add(view);

  HostRef<HostAttributeSet> blockAttributes = MakeHost<HostAttributeSet>();
  blockAttributes->Attributes().Set("Material", VarBstr("Concrete"), 0);
  blockAttributes->Attributes().Set("FireRating", VarI4(90), 0);
  keepAlive.push_back(HostRef<IUnknown>(static_cast<IQvAttribute*>(blockAttributes.get())));

  HostContentsNode* ground = AddLayout(doc.get(), "Ground floor", 3);
  HostContentsNode* roof = AddLayout(doc.get(), "Roof", 2);
  int number = 0;
  for (HostContentsNode* layout : {ground, roof}) {
    const int pages = layout == ground ? 3 : 2;
    for (int p = 1; p <= pages; ++p) {
      HostContainerNode* page = AddNumberedPage(layout, p);
      DecoratePage(page, ++number);
      if (number == 1) {
        *everything = page->AddBlock(QV_VECTOR_BLOCK);
        DrawEverything(*everything, static_cast<IQvAttribute*>(blockAttributes.get()));
        // A DIB whose descriptor names a transparent colour.
        HostBlock* transparent = page->AddBlock(QV_VECTOR_BLOCK);
        transparent->Descriptor()->Attributes().Set("TransparentColor", VarI4(0xFFFFFF));
        BYTE pixels[44] = {40};
        Vector(transparent)->AppendDib(0, 0, 10, 10, sizeof pixels, pixels, 0xCC0020);
        Vector(transparent)->EndBlock();
      }
      DrawPlan(page->AddBlock(QV_VECTOR_BLOCK), number);
    }
  }
  return doc;
}

int RunSample(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qvhost sample OUT.qvc\n");
    return 2;
  }
  const std::string path = argv[1];
  HostSession session(ModulePath());
  if (!session.Ok()) {
    std::fprintf(stderr, "qvhost sample: %s\n", session.Error().c_str());
    return 1;
  }
  int result = 1;
  {
    std::vector<HostRef<IUnknown>> keepAlive;
    HostBlock* everything = nullptr;
    HostRef<HostDocument> doc = BuildSample(keepAlive, &everything);

    SaveOptions options;
    options.thumbnail = MakeThumbnailDib(64, 48, 24);
    options.password = kSamplePassword;
    HostRef<HostDescriptor> descriptor = MakeSaveDescriptor(doc.get(), options);
    HRESULT hr = S_OK;
    HostRef<HostDataObject> out = HostDataObject::CreateWrite(path, &hr);
    HostRef<IQvFilterSave> publisher;
    if (out) hr = CreateByClsid(CLSID_QvFilterSaveContent, publisher.put());
    std::string error;
    if (out && publisher) {
      // The point record has no method on the host's block: into the block that draws
      // everything the host pushes its attributes, then two points, then its recorded calls
      // (whose attributes no longer count once the first record has written the head).
      BlockPush push = [everything](HostBlock* block, IUnknown* saveObject) {
        HostRef<IQvSaveVectorData> v = QueryAs<IQvSaveVectorData>(saveObject);
        if (block == everything && v) {
          for (const RecordedCall& call : block->Calls()) {
            if (call.method != "PutAttribute" || call.args.size() < 2) continue;
            BSTR name = NewBstr(call.args[0].text);
            v->PutAttribute(name, call.args[1].variant.get());
            SysFreeString(name);
          }
          v->AppendPoint(5, 5);
          v->AppendPoint(495, 395);
        }
        return block->Replay(saveObject);
      };
      hr = SaveDocumentThrough(publisher.get(), doc.get(), out.get(), descriptor.get(), &error, push);
    } else if (error.empty()) {
      error = out ? "the save filter cannot be created" : "the output file cannot be created";
    }
    if (options.thumbnail) GlobalFree(options.thumbnail);
    if (SUCCEEDED(hr) && error.empty()) {
      std::printf("saved %s: 2 layouts, 5 pages, password \"%s\"\n", path.c_str(), kSamplePassword);
      result = 0;
    } else {
      std::fprintf(stderr, "qvhost sample: %s (%s)\n", error.c_str(), HResultText(hr).c_str());
    }
  }
  return result;
}

}  // namespace

QV_HOST_COMMAND(sample, "sample OUT.qvc: build the sample document and save it through the save filter", RunSample);
