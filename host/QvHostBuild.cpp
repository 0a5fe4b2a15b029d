// The building API.
#include "host/QvHostBuild.h"

#include <cstring>

#include "foundation/common/LittleEndian.h"

namespace qvhost {

// The number in the name comes from the QV_CONTENTS children present at the time of the call, so
// children of other kinds do not shift it. A null document, or one that refuses the new child,
// answers null.
HostContentsNode* AddLayout(HostDocument* document, std::string_view layoutName, int32_t totalNodes) {
  if (!document) return nullptr;
  int layouts = 0;
  for (const HostRef<HostNode>& child : document->Children())
    if (child->ObjectType() == QV_CONTENTS) ++layouts;
  // There is no "Contents1": with no layout yet the name is "Contents", with one it is
  // "Contents2", with two "Contents3".
  const std::string name = layouts == 0 ? std::string("Contents") : "Contents" + std::to_string(layouts + 1);
  HostContentsNode* contents = document->AddContents(name);
  if (!contents) return nullptr;
  contents->Put("LayoutName", VarBstr(layoutName));
  contents->Put("TotalNodes", VarI4(totalNodes));
  return contents;
}

HostContainerNode* AddNumberedPage(HostNode* contents, int32_t number) {
  // A null from AddLayout may be passed straight in and comes out as null. The number is not
  // compared with the layout's TotalNodes.
  if (!contents) return nullptr;
  HostContainerNode* page = contents->AddPage(VarI4(number));
  if (page) page->Put("NodeID", VarI4(number));
  return page;
}

HostContainerNode* AddNamedPage(HostNode* contents, std::string_view name) {
  if (!contents) return nullptr;
  HostContainerNode* page = contents->AddPage(VarBstr(name));
  if (page) page->Put("NodeID", VarBstr(name));
  return page;
}

HostLayers* AddLayers(HostNode* page) {
  if (!page) return nullptr;
  // This local reference keeps the new object alive until the attribute has its own. It is dropped
  // on return, so the raw pointer answered is good only while the attribute stays on the page.
  HostRef<HostLayers> layers = MakeHost<HostLayers>();
  page->Put("Layers", VarDispatch(static_cast<IQvLayers*>(layers.get())));
  return layers.get();  // the attribute holds it
}

HostPenTable* AddPenTable(HostNode* page) {
  if (!page) return nullptr;
  HostRef<HostPenTable> pens = MakeHost<HostPenTable>();
  page->Put("PenTable", VarDispatch(static_cast<IQvPenTable*>(pens.get())));
  return pens.get();
}

HostHyperLink* AddHyperLinks(HostDocument* document) {
  if (!document) return nullptr;
  HostRef<HostHyperLink> links = MakeHost<HostHyperLink>();
  document->Put("HyperLink", VarDispatch(static_cast<IQvHyperLink*>(links.get())));
  return links.get();
}

HostAttributeSet* SetEntityNameMap(HostDocument* document,
                                   const std::vector<std::pair<int32_t, std::string>>& entries) {
  if (!document) return nullptr;
  HostRef<HostAttributeSet> map = MakeHost<HostAttributeSet>();
  // The trailing 0 is the attribute type, given because the default would be 2. An id of 12
  // becomes the attribute name "12".
  for (const auto& [id, name] : entries) map->Attributes().Set(std::to_string(id), VarBstr(name), 0);
  document->Put("EntityNameMap", VarDispatch(static_cast<IQvAttribute*>(map.get())), 0);
  return map.get();
}

HGLOBAL MakeThumbnailDib(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed) {
  // The limits keep the sizes small: 4096 x 4096 at 32 bits is 67,108,864 bytes, which fits the
  // 32-bit biSizeImage.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return nullptr;
  // Rows are padded to whole 32-bit units. A width of 10 at 24 bits is 240 bits, (240 + 31) / 32 =
  // 8 units, so 32 bytes for 30 bytes of pixels.
  const uint64_t stride = ((uint64_t{bitCount} * static_cast<uint64_t>(width) + 31) / 32) * 4;
  const uint64_t imageSize = stride * static_cast<uint64_t>(height);
  const uint32_t paletteEntries = bitCount <= 8 ? (1u << bitCount) : 0;
  const uint64_t total = 40 + 4 * uint64_t{paletteEntries} + imageSize;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(total));
  if (!handle) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(handle));
  if (!p) {
    GlobalFree(handle);
    return nullptr;
  }
  // GMEM_MOVEABLE memory is not cleared. The zeros also supply the header fields not stored below
  // and the fourth byte of each palette entry; a zero biClrUsed stands for the full palette.
  std::memset(p, 0, static_cast<size_t>(total));
  qv::StoreU32LE(p + 0, 40);  // biSize
  qv::StoreU32LE(p + 4, static_cast<uint32_t>(width));
  qv::StoreU32LE(p + 8, static_cast<uint32_t>(height));
  qv::StoreU16LE(p + 12, 1);  // biPlanes
  qv::StoreU16LE(p + 14, bitCount);
  qv::StoreU32LE(p + 16, 0);  // biCompression: BI_RGB
  qv::StoreU32LE(p + 20, static_cast<uint32_t>(imageSize));
  uint8_t* palette = p + 40;
  for (uint32_t i = 0; i < paletteEntries; ++i) {
    // The ramp runs from 0 to 255 inclusive: 4 bits give steps of 255 / 15 = 17, 1 bit gives just
    // black and white.
    const auto grey = static_cast<uint8_t>(paletteEntries > 1 ? i * 255 / (paletteEntries - 1) : 0);
    palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = grey;
  }
  uint8_t* bits = palette + 4 * paletteEntries;
  uint32_t state = seed;
  for (uint64_t i = 0; i < imageSize; ++i) {
    // Seed 0 needs its own branch, because the shifts and XORs below would keep a zero state at
    // zero. Here bytes 0 to 15 are 0, bytes 16 to 31 are 1, and so on, wrapping after 4096 bytes.
    if (seed == 0) {
      bits[i] = static_cast<uint8_t>((i / 16) & 0xFF);
    } else {
      // A xorshift generator: a nonzero state never reaches zero, and the same seed repeats the
      // same bytes.
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      bits[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  GlobalUnlock(handle);
  return handle;
}

HostRef<HostDescriptor> MakeSaveDescriptor(HostDocument* document, const SaveOptions& o) {
  HostRef<HostDescriptor> d = MakeHost<HostDescriptor>();
  HostAttributes& a = d->Attributes();
  if (o.originalDocument && document) a.Set("OriginalDocument", VarDispatch(document->DispatchSelf()));
  // The descriptor gets the handle as a plain number, so releasing the descriptor does not free
  // the memory.
  if (o.thumbnail)
    a.Set("ThumbNail", VarI4(static_cast<int32_t>(reinterpret_cast<intptr_t>(o.thumbnail))));
  if (o.password) a.Set("Password", VarBstr(o.password));
  if (o.noPrint) a.Set("NoPrint", VarBool(true));
  if (o.noMarkup) a.Set("NoMarkup", VarBool(true));
  if (o.noMeasure) a.Set("NoMeasure", VarBool(true));
  if (o.noConvert) a.Set("NoConvert", VarBool(true));
  // A separate flag decides, since 0 is a page mode that can be put too.
  if (o.pageModeSet) a.Set("PageMode", VarI4(o.pageMode));
  if (o.pageNo) a.Set("PageNo", VarBstr(o.pageNo));
  if (o.layoutNo) a.Set("LayoutNo", VarBstr(o.layoutNo));
  return d;
}

}  // namespace qvhost
