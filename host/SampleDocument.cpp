/*
 * Builds a fixed document for saving and comparing, and saves it through a filter. Pages are added
 * layout by layout under one running number, which varies their attributes and seeds their noise;
 * the first page also gets a block that makes a wide range of drawing calls. The blocks only
 * record those calls. On saving, a push function replays them into the filter's save objects and
 * slips in point records for that one special block, which the sample remembers by pointer.
 */
#include "host/SampleDocument.h"

#include <random>
#include <vector>

#include "host/VectorBlock.h"

namespace qvhost {

namespace {

// The casts are unchecked, so the block must have been added as QV_VECTOR_BLOCK.
IQvVectorBlock* Vector(HostBlock* block) {
  return static_cast<IQvVectorBlock*>(static_cast<HostVectorBlock*>(block));
}

void PutBlockAttribute(IQvVectorBlock* v, const char* name, const HostVariant& value) {
  BSTR n = NewBstr(name);
  v->PutAttribute(n, value.get(), 2);
  // The name passed in stays the caller's to free, whatever PutAttribute answers.
  SysFreeString(n);
}

// A frame and a grid of lines, named after the page.
void DrawPlan(HostBlock* block, int page) {
  IQvVectorBlock* v = Vector(block);
  PutBlockAttribute(v, "BlockName", VarBstr("Plan " + std::to_string(page)));
  v->AppendDrawColor(0, 0, 0);
  v->AppendRectangle(0, 0, 2970, 2100, VARIANT_FALSE);
  // Nineteen vertical lines, from x = 140 to x = 2660, inside the frame that ends at 2970.
  for (LONG i = 1; i < 20; ++i) v->AppendLine(i * 140, 0, i * 140, 2100);
  v->EndBlock();
}

// Lines, states and polygons in a deterministic pseudo-random mix (enough to fill chunks).
void DrawNoise(HostBlock* block, uint32_t seed, int records) {
  IQvVectorBlock* v = Vector(block);
  PutBlockAttribute(v, "BlockName", VarBstr("Noise " + std::to_string(seed)));
  // The standard fixes this generator's number sequence for a given seed.
  std::mt19937 rng(seed);
  // Roughly centred on zero: r(5000) runs from -2500 to 2499.
  auto r = [&](int n) { return static_cast<LONG>(rng() % static_cast<uint32_t>(n)) - n / 2; };
  for (int i = 0; i < records; ++i) {
    switch (rng() % 5) {
      case 0:
        v->AppendLine(r(5000), r(5000), r(5000), r(5000));
        break;
      case 1:
        // r(256) runs from -128 to 127; the mask folds it into 0 to 255, so -1 becomes 255.
        v->AppendDrawColor(r(256) & 0xFF, r(256) & 0xFF, r(256) & 0xFF);
        break;
      case 2: {
        // Five points as x, y pairs, hence ten numbers for a count of 5.
        LONG pts[10];
        for (LONG& p : pts) p = r(9000);
        v->AppendPolygon(5, pts, (rng() & 1) ? VARIANT_TRUE : VARIANT_FALSE);
        break;
      }
      case 3:
        // r(100) is at least -50, so the radius lies between 10 and 109 and is never zero or
        // negative.
        v->AppendCircle(r(1000), r(1000), r(100) + 60, VARIANT_FALSE);
        break;
      default:
        // Shifts -8 to 7 up to the range 0 to 15.
        v->AppendLayer(r(16) + 8);
        break;
    }
  }
  v->EndBlock();
}

// Page n (counted over both layouts from 1): extents that tell the pages apart, a rotation on
// every third page, Initial and Limit extents on odd pages, layers (one without a name, one
// hidden) and pens.
void DecoratePage(HostContainerNode* page, int n) {
  page->Put("MediaMinX", VarR8(0.0));
  page->Put("MediaMinY", VarR8(-5.0));
  // Page 1 gets 2971 and page 4 gets 2974, while the crop box below stays at 2970 for every page.
  page->Put("MediaMaxX", VarR8(2970.0 + n));
  page->Put("MediaMaxY", VarR8(2100.0));
  page->Put("CropMaxX", VarR8(2970.0));
  page->Put("CropMaxY", VarR8(2100.0));
  page->Put("LpiX", VarR8(300.0));
  page->Put("LpiY", VarR8(600.0));
  page->Put("DirectionY", VarBool(n % 2 == 0));
  // With the default five pages, just page 3 is turned.
  if (n % 3 == 0) page->Put("InitialRotation", VarR8(90.0));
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
  layers->Add(2, "", n, VARIANT_TRUE);
  // Starts at 10 on page 1, so it cannot meet the 1 and 2 used above.
  layers->Add(9 + n, "Hidden notes", 1, VARIANT_FALSE);
  HostPenTable* pens = AddPenTable(page);
  pens->Add(1, 7, 0.25, 1);
  // 2 + n is at least 3 and so stays clear of pen 1; on page 3 this adds pen 5 with 1.5.
  pens->Add(2 + n, 3, 0.5 * n, -2);
}

}  // namespace

void DrawEverything(HostBlock* block, IDispatch* blockAttributes) {
  IQvVectorBlock* v = Vector(block);
  // Attributes come before the drawing calls, because the replay keeps this order and a save
  // object takes attributes only until its first record.
  PutBlockAttribute(v, "BlockName", VarBstr("Everything"));
  PutBlockAttribute(v, "BlockSource", VarBstr("library\\symbols.dwg"));
  PutBlockAttribute(v, "BlockHandle", VarBstr("{6B29FC40-CA47-1067-B31D-00DD010662DA}:2F0A"));
  PutBlockAttribute(v, "BlockAttributes", VarDispatch(blockAttributes));
  PutBlockAttribute(v, "CropMinX", VarR8(-10.5));
  PutBlockAttribute(v, "CropMaxX", VarR8(4200.9));
  PutBlockAttribute(v, "Rotation", VarR8(0.25));
  PutBlockAttribute(v, "ScaleX", VarR8(2.0));
  PutBlockAttribute(v, "InsertY", VarR8(150.0));
  PutBlockAttribute(v, "InsertZ", VarR8(-7.5));
  PutBlockAttribute(v, "BlockClipping", VarBool(false));

  LONG triangle[] = {0, 0, 100, 0, 50, 80};
  LONG squareAndTriangle[] = {0, 0, 10, 0, 10, 10, 0, 10, 20, 20, 30, 20, 30, 30};
  // Splits the seven points above into a square of four and a triangle of three; the counts must
  // add up to the 7 passed with them.
  LONG perPolygon[] = {4, 3};
  LONG clip[] = {-5, -5, 505, -5, 505, 405, -5, 405};
  LONG dashes[] = {10, 5, 2};
  BYTE pattern[] = {0xAA, 0x55, 0xAA, 0x55, 0x01, 0x02, 0x03, 0x04};
  std::vector<BYTE> dib(40 + 4 * 4, 0);  // a 2x2 32-bit DIB: header and four pixels
  // The header fields are little-endian and each value is below 256, so setting the low byte is
  // enough. Four pixels of four bytes bring the buffer to 56 bytes.
  dib[0] = 40;
  dib[4] = 2;
  dib[8] = 2;
  dib[12] = 1;
  dib[14] = 32;
  // The cast keeps the low byte: at i = 40 the product 280 is stored as 24.
  for (size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<BYTE>(i * 7);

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
  v->AppendPolygon(3, triangle, VARIANT_TRUE);
  v->AppendPolygon(3, triangle, VARIANT_FALSE);
  v->AppendPolyPolygon(2, perPolygon, 7, squareAndTriangle, VARIANT_TRUE);
  v->AppendPolyPolygon(2, perPolygon, 7, squareAndTriangle, VARIANT_FALSE);
  v->AppendEllipse(250, 100, 60, 30, 0.5f, VARIANT_FALSE);
  v->AppendEllipse(250, 200, 60, 30, -0.5f, VARIANT_TRUE);
  v->AppendCircle(400, 100, 25, VARIANT_FALSE);
  v->AppendCircle(400, 200, 25, VARIANT_TRUE);
  // The three clip calls belong together in this order: open with a first outline, add another,
  // close.
  v->StartClipRegion(4, clip);
  v->AppendClipRegion(3, triangle);
  v->EndClipRegion();
  // The escapes are UTF-8 for characters outside ASCII, so the text also exercises the conversion
  // to a BSTR.
  BSTR text = NewBstr("Entrance hall \xE2\x80\x93 Eingangshalle \xC3\xBC");
  v->AppendTextElement(20, 300, 220, 330, 0.75, 24, 1, text);
  SysFreeString(text);
  v->AppendDib(0, 0, 64, 64, static_cast<LONG>(dib.size()), dib.data(), 0xCC0020);
  v->AppendLineDash(3, dashes);
  v->DefineFillPattern(1, 8, 8, sizeof pattern, pattern);
  v->AppendFillStyle(1, 2);
  v->AppendEntity(3, 0x1234, 0);
  // The same kind of record again, now with a non-zero high part of the handle.
  v->AppendEntity(3, 0x5678, 0x9);
  v->AppendDrawColorBack();
  v->AppendFillColorBack();
  v->EndBlock();
}

SampleDocument BuildSampleDocument(const SampleShape& shape) {
  SampleDocument sample;
  HostRef<HostDocument> doc = HostDocument::Create();
  // Has to match the number of AddLayout calls below.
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
  // Copies the jump with its target values, so only the kind and page differ.
  HostHyperLink::Link view = jump;
  view.kind = 2;
  view.page = 0;
  links->Add(view);

  sample.blockAttributes = MakeHost<HostAttributeSet>();
  sample.blockAttributes->Attributes().Set("Material", VarBstr("Concrete"), 0);
  sample.blockAttributes->Attributes().Set("FireRating", VarI4(90), 0);
  // A bare pointer without a reference of its own; sample.blockAttributes keeps the object alive.
  IDispatch* pairs = static_cast<IQvAttribute*>(sample.blockAttributes.get());

  HostContentsNode* ground = AddLayout(doc.get(), "Ground floor", shape.firstLayoutPages);
  HostContentsNode* roof = AddLayout(doc.get(), "Roof", shape.secondLayoutPages);
  int n = 0;
  for (HostContentsNode* layout : {ground, roof}) {
    const int pages = layout == ground ? shape.firstLayoutPages : shape.secondLayoutPages;
    for (int p = 1; p <= pages; ++p) {
      // p starts again at 1 in each layout while n runs on: with the default shape, the first roof
      // page has p = 1 and n = 4.
      HostContainerNode* page = AddNumberedPage(layout, p);
      DecoratePage(page, ++n);
      // The first page of the document, whichever layout it falls in. If both layouts have no
      // pages, sample.everything stays null.
      if (n == 1) {
        sample.everything = page->AddBlock(QV_VECTOR_BLOCK);
        DrawEverything(sample.everything, pairs);
        // A DIB whose descriptor names a transparent colour.
        HostBlock* transparent = page->AddBlock(QV_VECTOR_BLOCK);
        transparent->Descriptor()->Attributes().Set("TransparentColor", VarI4(0xFFFFFF));
        // Only the first byte is set, to the header size of 40; the other 43 are zero.
        BYTE pixels[44] = {40};
        Vector(transparent)->AppendDib(0, 0, 10, 10, sizeof pixels, pixels, 0xCC0020);
        Vector(transparent)->EndBlock();
      }
      DrawPlan(page->AddBlock(QV_VECTOR_BLOCK), n);
      if (shape.noiseRecords > 0)
        DrawNoise(page->AddBlock(QV_VECTOR_BLOCK), static_cast<uint32_t>(n), shape.noiseRecords);
    }
  }
  sample.document = doc;
  return sample;
}

BlockPush SampleBlockPush(const SampleDocument& sample) {
  // The function captures this bare pointer and not the sample, so the document must outlive the
  // function.
  HostBlock* everything = sample.everything;
  return [everything](HostBlock* block, IUnknown* saveObject) {
    HostRef<IQvSaveVectorData> v = QueryAs<IQvSaveVectorData>(saveObject);
    // An object without the vector interface leaves v null and goes straight to the ordinary
    // replay, as do the other blocks.
    if (block == everything && v) {
      // The attributes first, then the points, then the recorded calls (whose attributes no
      // longer count once the first record has written the head).
      for (const RecordedCall& call : block->Calls())
        if (call.method == "PutAttribute") ReplayVectorCall(v.get(), call);
      v->AppendPoint(5, 5);
      v->AppendPoint(495, 395);
    }
    return block->Replay(saveObject);
  };
}

HRESULT SaveSample(IQvFilterSave* filter, const SampleDocument& sample, IQvDataObject* out, const char* password,
                   std::string* error) {
  if (!filter || !sample.document || !out) return E_POINTER;
  SaveOptions options;
  options.thumbnail = MakeThumbnailDib(64, 48, 24);
  options.password = password;
  HostRef<HostDescriptor> descriptor = MakeSaveDescriptor(sample.document.get(), options);
  const HRESULT hr =
      SaveDocumentThrough(filter, sample.document.get(), out, descriptor.get(), error, SampleBlockPush(sample));
  // Freed after the save has returned, whether it worked or not, so the handle stays valid while
  // the descriptor is in use.
  if (options.thumbnail) GlobalFree(options.thumbnail);
  return hr;
}

}  // namespace qvhost
