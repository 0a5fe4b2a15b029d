// The building API: how tests and qvhost's commands make a document in the host without going
// through a filter, and how they walk one. Everything here works on the C++ objects directly
// (no fault plan, no COM calls). Umbrella: it includes every public host header.
//
// Making a document (the attribute Type defaults to 2):
//
//     HostRef<HostDocument> doc = HostDocument::Create();
//     doc->Put("DocType", VarI4(2));
//     doc->Put("TotalContents", VarI4(1));
//     HostContentsNode* layout = AddLayout(doc.get(), "Model", 2);      // "Contents", LayoutName, TotalNodes
//     HostContainerNode* page = AddNumberedPage(layout, 1);             // index VT_I4 1, "NodeID"
//     page->Put("MediaMaxX", VarR8(210.0));
//     HostLayers* layers = AddLayers(page);                              // "Layers" on the page
//     layers->Add(1, "Walls", 7, VARIANT_TRUE);
//     AddPenTable(page)->Add(1, 2, 0.25, 3);
//     AddHyperLinks(doc.get())->AddText("http://x", 0, {1, 2, 3, 4});     // kind 0 on page index 0
//     SetEntityNameMap(doc.get(), {{5, "door"}, {12, "wall"}});
//     HostBlock* block = page->AddBlock(QV_VECTOR_BLOCK);                // the registered kind's object
//
// Saving it: a descriptor with the save options and a data object to write to:
//
//     SaveOptions options;
//     options.thumbnail = MakeThumbnailDib(16, 16, 24);
//     HostRef<HostDescriptor> descriptor = MakeSaveDescriptor(doc.get(), options);
//     HostRef<HostDataObject> out = HostDataObject::CreateWrite(path);
//     filterSave->CreateDocument(out.get(), descriptor.get(), saveObject.put());
//
// Walking a tree (for a resave, or checks): node->Children() in creation order, each with
// Index(), ObjectType(), Attributes().Items() in put order, Descriptor(); a block child is a
// HostBlock (dynamic_cast, or HostObjectAs<HostBlock>) with Calls() in call order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/QvHostCom.h"
#include "host/QvHostDocument.h"
#include "host/QvHostFaults.h"
#include "host/QvHostJson.h"
#include "host/QvHostObjects.h"
#include "host/QvHostRecording.h"
#include "host/QvHostSession.h"
#include "host/QvHostSink.h"

namespace qvhost {

// A contents child of the document for a further layout: the first is "Contents", the next
// "Contents2", "Contents3", ... It gets "LayoutName" (VT_BSTR) and "TotalNodes" (VT_I4), type 2.
HostContentsNode* AddLayout(HostDocument* document, std::string_view layoutName, int32_t totalNodes);

// A page with a VT_I4 index and "NodeID" VT_I4 number (type 2).
HostContainerNode* AddNumberedPage(HostNode* contents, int32_t number);
// A page with a VT_BSTR index and "NodeID" VT_BSTR name (type 2).
HostContainerNode* AddNamedPage(HostNode* contents, std::string_view name);

// New helper objects put on a node as VT_DISPATCH attributes (type 2): "Layers", "PenTable" on
// a page, "HyperLink" on the document. The node holds the reference; the pointer is for filling.
HostLayers* AddLayers(HostNode* page);
HostPenTable* AddPenTable(HostNode* page);
HostHyperLink* AddHyperLinks(HostDocument* document);
// "EntityNameMap" on the document (type 0): a QvAttribute collection whose attribute names are
// the decimal ids and whose values are the names (VT_BSTR, type 0).
HostAttributeSet* SetEntityNameMap(HostDocument* document, const std::vector<std::pair<int32_t, std::string>>& entries);

// A packed DIB in global memory (GlobalAlloc): a 40-byte BITMAPINFOHEADER (biPlanes 1,
// biCompression 0, biSizeImage set), the palette of 2^bitCount RGBQUAD entries for bit counts up
// to 8 (grey ramp), then the rows, each ((bitCount * width + 31) / 32) * 4 bytes. seed 0 fills
// the pixels with a regular pattern (compresses well); other seeds with pseudo-random bytes
// (does not compress). Null when the memory cannot be allocated. The caller frees it
// (GlobalFree) after the save.
HGLOBAL MakeThumbnailDib(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed = 0);

// The save options of a descriptor for IQvFilterSave::CreateDocument. Each option is put only
// when set: "OriginalDocument" (VT_DISPATCH of the document), "ThumbNail" (VT_I4, the handle
// through 32 bits), "Password" (VT_BSTR), "NoPrint", "NoMarkup", "NoMeasure", "NoConvert"
// (VT_BOOL VARIANT_TRUE: their presence is what counts), "PageMode" (VT_I4), "PageNo" and
// "LayoutNo" (VT_BSTR).
struct SaveOptions {
  bool originalDocument = true;
  HGLOBAL thumbnail = nullptr;
  const char* password = nullptr;
  bool noPrint = false, noMarkup = false, noMeasure = false, noConvert = false;
  bool pageModeSet = false;
  int32_t pageMode = 0;
  const char* pageNo = nullptr;
  const char* layoutNo = nullptr;
};
HostRef<HostDescriptor> MakeSaveDescriptor(HostDocument* document, const SaveOptions& options = {});

// Visits the node and every node below it, depth first, children in creation order.
template <class F>
void ForEachNode(HostNode* node, F&& visit) {
  if (!node) return;
  visit(node);
  for (const HostRef<HostNode>& child : node->Children()) ForEachNode(child.get(), visit);
}

}  // namespace qvhost
