// Loading one page: find it in its layout, read its head and its layer, pen and hyperlink records,
// hand every block to the decoder of its kind with progress events, then put the page's
// attributes ("Loaded" among them) on its node.
//
// Everything before the block loop is read, and checked, before the host is told anything of the
// page: a head that cannot be read fails the load with E_FAIL and the node stays unloaded. Inside
// the block loop a truncated or damaged block ends that block and the page, which still counts
// as loaded with what was read.
#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>

#include "foundation/common/TextUtil.h"
#include "readfilter/HostCalls.h"
#include "readfilter/QvFilterContent.h"

using namespace qv;

namespace {

struct LayerRecord {
  int32_t key = 0;
  int32_t visible = 0;
  int32_t value = 0;
  std::string name;
};

// The records of a page between its head and its blocks.
struct PageRecords {
  std::vector<LayerRecord> layers;
  std::vector<uint8_t> pens;   // penCount packed ContentPenRecords
  std::vector<uint8_t> links;  // hyperlinkCount ContentHyperlinkRecords
};

bool ReadPageRecords(StreamReader& in, const PageHead& head, PageRecords& out) {
  const int32_t layerCount = head.LayerCount();
  if (!in.CountFits(layerCount, kContentLayerRecordSize)) return false;
  out.layers.resize(static_cast<size_t>(layerCount));
  for (LayerRecord& layer : out.layers) {
    uint8_t rec[kContentLayerRecordSize];
    if (!in.Read(rec, sizeof rec)) return false;
    layer.key = LoadI32LE(rec + layer::kKey);
    layer.visible = LoadI32LE(rec + layer::kVisible);
    layer.value = LoadI32LE(rec + layer::kValue);
    const uint32_t nameLength = LoadU32LE(rec + layer::kNameLength);
    if (!in.ReadText(nameLength, kReaderLayerNameField - 1, layer.name)) return false;
  }
  const int32_t penCount = head.PenCount();
  if (!in.CountFits(penCount, kContentPenRecordSize)) return false;
  out.pens.resize(static_cast<size_t>(penCount) * kContentPenRecordSize);
  if (!out.pens.empty() && !in.Read(out.pens.data(), out.pens.size())) return false;
  const int32_t linkCount = head.HyperlinkCount();
  if (!in.CountFits(linkCount, kContentHyperlinkRecordSize)) return false;
  out.links.resize(static_cast<size_t>(linkCount) * kContentHyperlinkRecordSize);
  if (!out.links.empty() && !in.Read(out.links.data(), out.links.size())) return false;
  return true;
}

void PutExtents(IQvContainerNode* page, const OLECHAR* const names[4], const std::array<double, 4>& values) {
  for (size_t i = 0; i < 4; ++i) PutAttr(page, names[i], VarR8(values[i]), 0);
}

// The share of the page read so far, in whole percent.
int32_t Percentage(uint64_t done, uint64_t size) {
  if (size == 0) return 100;
  const double p = std::floor(static_cast<double>(done) / static_cast<double>(size) * 100.0);
  if (!(p > 0.0)) return 0;  // NaN included
  return p >= 100.0 ? 100 : static_cast<int32_t>(p);
}

}  // namespace

HRESULT CQvFilterContent::LoadNode(IQvContentsNode* Parent, IQvContainerNode* Page, const PageRequest& Request) {
  // The load holds its page source to its end, whatever a callback does meanwhile.
  std::unique_ptr<PageSource> source;
  HRESULT hr = AcquirePageSource(Request, source);
  if (FAILED(hr)) return hr;
  if (!source || !source->Stream()) return E_FAIL;

  struct Detach {
    StreamReader& reader;
    ~Detach() { reader.Detach(); }
  } detach{m_reader};
  m_reader.Attach(source->Stream());
  if (m_firstLoad || source->HeadPerLoad()) {
    hr = HeaderPass(Parent, Request, *source);
    if (FAILED(hr)) return hr;
  } else {
    m_reader.SetSize(m_streamSize);
  }
  return ReadPage(Parent, Page, Request);
}

size_t CQvFilterContent::FindLayout(IQvContentsNode* Parent) {
  // The layout whose name the contents node carries; among layouts of the same name, the one
  // whose contents node this is.
  CComVariant value;
  CComBSTR attribute(OLESTR("LayoutName"));
  if (SUCCEEDED(Parent->GetAttribute(attribute, nullptr, &value)) && value.vt == VT_BSTR && value.bstrVal != nullptr) {
    const std::string name = BstrToAnsi(value.bstrVal);
    size_t found = m_layouts.size();
    for (size_t i = 0; i < m_layouts.size(); ++i) {
      if (m_layouts[i].name != name) continue;
      if (found == m_layouts.size()) found = i;
      if (SameObject(m_layouts[i].contents, Parent)) return i;
    }
    if (found != m_layouts.size()) return found;
  }
  for (size_t i = 0; i < m_layouts.size(); ++i)
    if (SameObject(m_layouts[i].contents, Parent)) return i;
  return 0;
}

uint64_t CQvFilterContent::PageEnd(uint64_t Offset) const {
  // The page ends where the next page of any layout begins, or at the end of the stream.
  auto next = std::upper_bound(m_sortedOffsets.begin(), m_sortedOffsets.end(), Offset);
  if (next != m_sortedOffsets.end() && *next < m_streamSize) return *next;
  return m_streamSize;
}

HRESULT CQvFilterContent::ReadPage(IQvContentsNode* Parent, IQvContainerNode* Page, const PageRequest& Request) {
  StreamReader& in = m_reader;
  if (m_layouts.empty()) return E_FAIL;

  // The page asked for, or E_FAIL before anything is read.
  uint64_t pageStart;
  if (m_pageMode) {
    if (!Request.named && Request.number != 1) return E_FAIL;
    pageStart = m_pageStreamStart;
  } else {
    ContentLayoutEntry& layout = m_layouts[FindLayout(Parent)];
    const int64_t index = Request.named ? static_cast<int64_t>(NamedPageIndex(layout, Request.name))
                                        : static_cast<int64_t>(Request.number) - 1;
    if (index < 0 || index >= static_cast<int64_t>(layout.offsets.size())) return E_FAIL;
    pageStart = layout.offsets[static_cast<size_t>(index)];
  }
  const uint64_t pageEnd = m_pageMode ? m_streamSize : PageEnd(pageStart);
  const uint64_t pageSize = pageEnd > pageStart ? pageEnd - pageStart : 0;

  m_pageHasText = false;
  FireProgress(0);

  in.SetReadAhead(StreamReader::kLargeReadAhead);
  in.ClearFailure();
  in.Seek(pageStart);
  PageHead head;
  PageRecords records;
  try {
    if (!ReadPageHead(in, m_header, true, head) || !ReadPageRecords(in, head, records)) return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }

  const uint32_t flags = head.PageFlags();
  if (flags & CONTENT_PAGE_INITIAL_EXTENTS) {
    static const OLECHAR* const names[4] = {OLESTR("InitialMinX"), OLESTR("InitialMinY"), OLESTR("InitialMaxX"),
                                            OLESTR("InitialMaxY")};
    PutExtents(Page, names, head.initial);
  }
  if (flags & CONTENT_PAGE_LIMIT_EXTENTS) {
    static const OLECHAR* const names[4] = {OLESTR("LimitMinX"), OLESTR("LimitMinY"), OLESTR("LimitMaxX"),
                                            OLESTR("LimitMaxY")};
    PutExtents(Page, names, head.limit);
  }

  if (!records.layers.empty()) {
    CComPtr<IQvLayers> layers;
    if (SUCCEEDED(CreateHelper(QV_PROGID_LAYERS, layers))) {
      for (const LayerRecord& layer : records.layers) {
        CComBSTR name;
        name.Attach(AnsiToBstr(layer.name));
        layers->AddLayer(layer.key, name, layer.value, layer.visible != 0 ? VARIANT_TRUE : VARIANT_FALSE);
      }
      PutAttr(Page, OLESTR("Layers"), VarDispatch(DispatchOf(layers.p)), 2);
    }
  }

  if (!records.pens.empty()) {
    CComPtr<IQvPenTable> pens;
    if (SUCCEEDED(CreateHelper(QV_PROGID_PEN_TABLE, pens))) {
      for (size_t at = 0; at < records.pens.size(); at += kContentPenRecordSize) {
        const uint8_t* rec = records.pens.data() + at;
        pens->AddPen(LoadI32LE(rec + pen::kKey), LoadI32LE(rec + pen::kA), LoadF64LE(rec + pen::kB),
                     LoadI32LE(rec + pen::kC));
      }
      PutAttr(Page, OLESTR("PenTable"), VarDispatch(DispatchOf(pens.p)), 2);
    }
  }

  if (m_hyperlinks) {
    // Links go to the document's collection.
    for (size_t at = 0; at < records.links.size(); at += kContentHyperlinkRecordSize) {
      const uint8_t* rec = records.links.data() + at;
      const int32_t kind = LoadI32LE(rec + hyperlink::kKind);
      if (kind < 0 || kind > 2) continue;
      if (!m_linksAdded.insert(std::string(reinterpret_cast<const char*>(rec), kContentHyperlinkRecordSize)).second)
        continue;
      const int32_t linkPage = LoadI32LE(rec + hyperlink::kPage);
      const double v1 = LoadI32LE(rec + hyperlink::kV1), v2 = LoadI32LE(rec + hyperlink::kV2),
                   v3 = LoadI32LE(rec + hyperlink::kV3), v4 = LoadI32LE(rec + hyperlink::kV4);
      if (kind == 0) {
        const std::string_view text(reinterpret_cast<const char*>(rec + hyperlink::kText), hyperlink::kTextField);
        CComBSTR first, second(OLESTR(""));
        first.Attach(AnsiToBstr(UpToNul(text)));
        m_hyperlinks->AddLink(first, second, linkPage, v1, v2, v3, v4);
      } else if (kind == 1 || kind == 2) {
        m_hyperlinks->AddLinkEx(LoadI32LE(rec + hyperlink::kExValue), LoadI32LE(rec + hyperlink::kExE1),
                                LoadI32LE(rec + hyperlink::kExE2), LoadI32LE(rec + hyperlink::kExE3),
                                LoadI32LE(rec + hyperlink::kExE4), linkPage, v1, v2, v3, v4);
      }
    }
  }

  CComPtr<IQvBlockRefs> blockRefs;
  if (m_docType == 3 || m_docType == 4) CreateHelper(QV_PROGID_BLOCK_REFS, blockRefs);

  RunBlockLoop(Page, blockRefs, pageStart, pageSize);
  PutPageAttributes(head, Page, DispatchOf(blockRefs.p));
  FireProgress(100);
  return S_OK;
}

void CQvFilterContent::RunBlockLoop(IQvContainerNode* Page, IQvBlockRefs* BlockRefs, uint64_t PageStart,
                                    uint64_t PageSize) {
  StreamReader& in = m_reader;
  uint64_t tags = 0;
  for (;;) {
    int32_t tag;
    if (!in.ReadI32(tag)) break;  // a tag cut by the stream's end ends the page; it is not counted
    bool pageEnds = false;
    switch (tag) {
      case BLOCK_TAG_VECTOR:
        ReadVectorBlock(Page, BlockRefs);
        // A block cut off or broken ends the page: what follows it cannot be taken for a tag.
        pageEnds = in.Failed();
        break;
      default:
        // The page end, a block kind without a decoder here, or no block at all (an end code in
        // the page loop included): the page ends, nothing is skipped.
        pageEnds = true;
        break;
    }
    ++tags;
    if (tags % 5 == 0) {
      const uint64_t position = in.Position();
      const uint64_t done = position > PageStart ? position - PageStart : 0;
      if (FireProgress(Percentage(done, PageSize))) break;
    }
    if (pageEnds) break;
  }
}

void CQvFilterContent::PutPageAttributes(const PageHead& Head, IQvContainerNode* Page, IDispatch* BlockRefs) {
  const int32_t docType = m_docType;
  if (docType == 0 || docType == 2 || docType == 6) {
    const int32_t lpiX = Head.I32(page::kLpiX), lpiY = Head.I32(page::kLpiY);
    if (lpiX != 0) PutAttr(Page, OLESTR("LpiX"), VarR8(lpiX), 0);
    if (lpiY != 0) PutAttr(Page, OLESTR("LpiY"), VarR8(lpiY), 0);
  }
  if (docType == 3 || docType == 4) {
    PutAttr(Page, OLESTR("OriginalTranslationX"), VarR8(Head.F64(page::kOriginalTranslationX)), 2);
    PutAttr(Page, OLESTR("OriginalTranslationY"), VarR8(Head.F64(page::kOriginalTranslationY)), 2);
    const double scaling = Head.F64(page::kOriginalScaling);
    PutAttr(Page, OLESTR("OriginalScaling"), VarR8(scaling == 0.0 ? 1.0 : scaling), 2);
    PutAttr(Page, OLESTR("BlockRefs"), VarDispatch(BlockRefs), 2);
  }
  if (docType == 6) PutAttr(Page, OLESTR("SheetName"), VarText(Head.name), 2);
  PutAttr(Page, OLESTR("DirectionY"), VarBool(Head.I32(page::kDirectionY) == 1), 0);
  PutAttr(Page, OLESTR("Loaded"), VarBool(true), 2);
  PutAttr(Page, OLESTR("MediaMinX"), VarR8(Head.I32(page::kMediaMinX)), 0);
  PutAttr(Page, OLESTR("MediaMaxX"), VarR8(Head.I32(page::kMediaMaxX)), 0);
  PutAttr(Page, OLESTR("MediaMinY"), VarR8(Head.I32(page::kMediaMinY)), 0);
  PutAttr(Page, OLESTR("MediaMaxY"), VarR8(Head.I32(page::kMediaMaxY)), 0);
  const double rotation = Head.Rotation();
  if (rotation != 0.0) PutAttr(Page, OLESTR("InitialRotation"), VarR8(rotation), 0);
  if (m_pageHasText) PutAttr(Page, OLESTR("SearchAble"), VarBool(true), 0);
}
