// The document pass: before the first page of a stream form is read (and before every page of a
// package, whose entries carry heads of their own), the head of the page source is read again in
// full: header, sections, layout directory. The pass also builds what only the whole file can
// tell: the attributes of the contents node, page nodes for the other pages of the first layout,
// one contents child per further layout, the entity name map and the hyperlink collection.
//
// Every count and length is checked against the bytes left in the stream before it sizes a
// read, an allocation or a loop; a head that cannot be read fails the load with E_FAIL and
// leaves the first load pending. Whatever the pass creates in the host it finds first, so a pass
// that failed half-way (or a wrong password) can run again without creating anything twice.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <new>

#include "foundation/common/Crc32.h"
#include "foundation/common/TextUtil.h"
#include "readfilter/HostCalls.h"
#include "readfilter/QvFilterContent.h"

using namespace qv;

namespace {

constexpr size_t kHeadReadAhead = 4096;

// The text of a layout record's name field: up to its NUL, and never beyond 127 bytes even when
// the field holds none.
std::string LayoutName(const uint8_t* field) {
  return std::string(UpToNul(std::string_view(reinterpret_cast<const char*>(field), layout::kNameField - 1)));
}

std::string PageNumberName(int32_t number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Page %d", number);
  return buf;
}

}  // namespace

HRESULT CQvFilterContent::AcquirePageSource(const PageRequest& Request, std::unique_ptr<PageSource>& Source) {
  (void)Request;  // a package opens the entry of the requested page
  Source.reset();
  if (m_package) return E_FAIL;  // package entries are opened by the package reader
  if (!m_mainStream) return E_FAIL;
  Source = std::make_unique<MainStreamSource>(m_mainStream);
  return S_OK;
}

HRESULT CQvFilterContent::HeaderPass(IQvContentsNode* Parent, const PageRequest& Request, const PageSource& Source) {
  StreamReader& in = m_reader;
  in.SetReadAhead(kHeadReadAhead);
  if (!in.StatSize()) return E_FAIL;
  m_streamSize = in.Size();

  in.ClearFailure();
  in.Seek(0);
  if (!in.Read(m_header.bytes.data(), m_header.bytes.size())) return E_FAIL;
  const std::string signature = m_header.Signature();
  if (signature == kSignatureContentStream)
    m_pageMode = false;
  else if (signature == kSignaturePageStream)
    m_pageMode = true;
  else
    return E_FAIL;

  // The texts keep what their fields hold; longer texts are passed over.
  if (!in.ReadText(m_header.FormatLength(), kReaderFormatField - 1, m_format)) return E_FAIL;
  if (!in.ReadText(m_header.FilterNameLength(), kReaderFormatField - 1, m_filterName)) return E_FAIL;

  HRESULT hr = ReadHeaderSections();
  if (FAILED(hr)) return hr;
  hr = ReadLayoutTable();
  if (FAILED(hr)) return hr;

  const ContentLayoutEntry& first = m_layouts.front();
  if (!Source.HeadPerLoad()) {
    // The stored contents node, whichever contents node this load came through.
    PutAttr(m_contents.p, OLESTR("LayoutName"), VarText(first.name), 2);
    PutAttr(m_contents.p, OLESTR("TotalNodes"), VarI4(first.pageCount), 2);
  }
  if (!m_pageMode) {
    MakeNodesAhead(Parent, Request);
    hr = MakeFurtherContents();
    if (FAILED(hr)) return hr;
  }
  MakeHyperlinkCollection();
  m_firstLoad = false;
  return S_OK;
}

HRESULT CQvFilterContent::ReadHeaderSections() {
  StreamReader& in = m_reader;
  const uint32_t flags = m_header.Flags();

  if (flags & CONTENT_HEADER_THUMBNAIL) {
    // The thumbnail is for hosts that read the file's head themselves; the reader passes over it.
    uint8_t th[kThumbnailHeaderSize];
    if (!in.Read(th, sizeof th)) return E_FAIL;
    const int32_t stored = LoadI32LE(th + thumbnail::kStoredSize);
    if (stored < 0 || !in.Skip(static_cast<uint64_t>(stored))) return E_FAIL;
  }
  if (flags & CONTENT_HEADER_FILE_NAME) {
    int32_t length;
    if (!in.ReadI32(length) || length < 0) return E_FAIL;
    if (!in.ReadText(static_cast<uint64_t>(length), kReaderFileNameField - 1, m_fileName)) return E_FAIL;
  }
  if (flags & CONTENT_HEADER_PASSWORD) {
    m_hasPassword = true;
    uint32_t checksum;
    if (!in.ReadU32(checksum)) return E_FAIL;
    m_passwordChecksum = checksum;
    const HRESULT hr = CheckPassword(checksum);
    if (FAILED(hr)) return hr;
  }
  if (flags & CONTENT_HEADER_OPTIONAL) {
    int32_t length;
    if (!in.ReadI32(length) || length < 0 || !in.Skip(static_cast<uint64_t>(length))) return E_FAIL;
  }
  if (flags & CONTENT_HEADER_ENTITY_NAMES) {
    const HRESULT hr = ReadEntityNameMap();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The checksum gates the viewer only: the content itself is not encrypted.
HRESULT CQvFilterContent::CheckPassword(uint32_t Checksum) {
  BSTR answer = SysAllocString(OLESTR(""));
  FirePassword(&answer);
  std::string text = BstrToAnsi(answer);
  const uint32_t crc = Crc32Update(0, std::string_view(text));
  WipeText(text);
  if (answer != nullptr) {
    volatile OLECHAR* p = answer;
    for (UINT i = 0, n = SysStringLen(answer); i < n; ++i) p[i] = 0;
    SysFreeString(answer);
  }
  return crc == Checksum ? S_OK : E_ACCESSDENIED;
}

HRESULT CQvFilterContent::ReadEntityNameMap() {
  StreamReader& in = m_reader;
  int32_t count;
  if (!in.ReadI32(count) || !in.CountFits(count, kEntityNameRecordHead)) return E_FAIL;
  if (!m_entityNames) {
    // One map for the document: a pass that runs again fills the same object.
    CreateHelper(QV_PROGID_ATTRIBUTE, m_entityNames);
    if (m_entityNames) PutAttr(m_document.p, OLESTR("EntityNameMap"), VarDispatch(DispatchOf(m_entityNames.p)), 0);
  }
  std::string name;
  for (int32_t i = 0; i < count; ++i) {
    int32_t id, length;
    if (!in.ReadI32(id) || !in.ReadI32(length) || length < 0) return E_FAIL;
    if (!in.ReadText(static_cast<uint64_t>(length), kReaderEntityNameField - 1, name)) return E_FAIL;
    if (m_entityNames) {
      char key[16];
      std::snprintf(key, sizeof key, "%d", id);
      PutAttrText(m_entityNames.p, key, VarText(name), 0);
    }
  }
  return S_OK;
}

HRESULT CQvFilterContent::ReadLayoutTable() {
  StreamReader& in = m_reader;
  const int32_t count = m_header.LayoutCount();
  if (count < 1 || !in.CountFits(count, kContentLayoutRecordSize)) return E_FAIL;
  try {
    std::vector<ContentLayoutEntry> table(static_cast<size_t>(count));
    std::vector<uint8_t> raw;
    for (ContentLayoutEntry& entry : table) {
      uint8_t record[kContentLayoutRecordSize];
      if (!in.Read(record, sizeof record)) return E_FAIL;
      entry.firstWord = LoadI32LE(record + layout::kConstant);
      entry.name = LayoutName(record + layout::kName);
      entry.pageCount = LoadI32LE(record + layout::kPageCount);
      if (m_pageMode) continue;  // a page stream's records carry no offsets
      if (!in.CountFits(entry.pageCount, kPageOffsetSize)) return E_FAIL;
      const size_t n = static_cast<size_t>(entry.pageCount);
      raw.resize(n * kPageOffsetSize);
      if (n && !in.Read(raw.data(), raw.size())) return E_FAIL;
      entry.offsets.resize(n);
      for (size_t k = 0; k < n; ++k) entry.offsets[k] = LoadU32LE(raw.data() + k * kPageOffsetSize);
    }
    if (m_pageMode) {
      // The page stream holds the one page, right after the directory.
      table.front().pageCount = 1;
      m_pageStreamStart = in.Position();
    }
    // What was learnt of the layouts survives a pass that reads the same directory again.
    for (size_t i = 0; i < table.size() && i < m_layouts.size(); ++i) table[i].contents = m_layouts[i].contents;
    table.front().contents = m_contents;

    std::vector<uint32_t> sorted;
    for (const ContentLayoutEntry& entry : table) sorted.insert(sorted.end(), entry.offsets.begin(), entry.offsets.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    m_layouts = std::move(table);
    m_sortedOffsets = std::move(sorted);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The name of page number (from 1) of a layout as a node carries it: its stored name, else
// "Page %d". The head is read at the page's offset; a head that cannot be read gives the
// numbered name.
std::string CQvFilterContent::StoredPageName(const ContentLayoutEntry& Layout, size_t Index) {
  StreamReader& in = m_reader;
  std::string name;
  if (Index < Layout.offsets.size()) {
    PageHead head;
    in.ClearFailure();
    in.Seek(Layout.offsets[Index]);
    if (ReadPageHead(in, m_header, false, head)) name = std::move(head.name);
    in.ClearFailure();
  }
  if (name.empty()) name = PageNumberName(static_cast<int32_t>(Index + 1));
  return name;
}

void CQvFilterContent::MakeNodesAhead(IQvContentsNode* Parent, const PageRequest& Request) {
  if (!m_contents) return;
  ContentLayoutEntry& first = m_layouts.front();
  LearnPageNames(first);
  // The page being loaded has its node already: it gets no second one.
  const int32_t skip = (!Request.named && SameObject(Parent, m_contents)) ? Request.number : 0;
  for (size_t k = 1; k < first.pageNames.size(); ++k) {
    if (static_cast<int64_t>(k) + 1 == skip) continue;

    CComVariant index = VarText(first.pageNames[k]);
    CComPtr<IDispatch> child;
    if (FAILED(m_contents->GetChild(index, nullptr, nullptr, &child))) child.Release();
    if (child) continue;  // made by an earlier pass
    m_contents->CreateChild(index, VarI4(QV_CONTAINER), VARIANT_TRUE, nullptr, &child);
    CComQIPtr<IQvContainerNode> page(child);
    if (!page) continue;
    PutAttr(page.p, OLESTR("NodeID"), index, 2);
    PutAttr(page.p, OLESTR("Loaded"), VarBool(false), 0);
    PutAttr(page.p, OLESTR("DirectionY"), VarBool(true), 0);
  }
}

void CQvFilterContent::LearnPageNames(ContentLayoutEntry& Layout) {
  if (Layout.pageNamesKnown) return;
  m_reader.SetReadAhead(StreamReader::kSmallReadAhead);
  Layout.pageNames.assign(Layout.offsets.size(), std::string());
  for (size_t k = 1; k < Layout.offsets.size(); ++k) Layout.pageNames[k] = StoredPageName(Layout, k);
  Layout.pageNamesKnown = true;
  m_reader.SetReadAhead(StreamReader::kLargeReadAhead);
}

size_t CQvFilterContent::NamedPageIndex(ContentLayoutEntry& Layout, const std::string& Name) {
  LearnPageNames(Layout);
  for (size_t k = 1; k < Layout.pageNames.size(); ++k)
    if (Layout.pageNames[k] == Name) return k;
  // "Page %d" is the filter's own name of a page: a host that knows a layout only by its page
  // count asks for its pages so, whatever names they carry.
  constexpr std::string_view prefix = "Page ";
  if (Name.size() > prefix.size() && Name.compare(0, prefix.size(), prefix) == 0) {
    int32_t number = 0;
    const char* first = Name.data() + prefix.size();
    const char* last = Name.data() + Name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error == std::errc() && end == last && number >= 1 && static_cast<size_t>(number) <= Layout.offsets.size() &&
        PageNumberName(number) == Name)
      return static_cast<size_t>(number - 1);
  }
  return 0;  // the first page of the layout, as the default name reads it
}

HRESULT CQvFilterContent::MakeFurtherContents() {
  for (size_t k = 1; k < m_layouts.size(); ++k) {
    ContentLayoutEntry& entry = m_layouts[k];
    char name[32];
    std::snprintf(name, sizeof name, "Contents%d", static_cast<int>(k + 1));
    CComVariant index = VarText(name);
    CComPtr<IDispatch> child;
    if (FAILED(m_document->GetChild(index, nullptr, nullptr, &child))) child.Release();
    if (!child) m_document->CreateChild(index, VarI2(QV_CONTENTS), VARIANT_TRUE, nullptr, &child);
    CComQIPtr<IQvContentsNode> contents(child);
    if (!contents) return E_FAIL;
    PutAttr(contents.p, OLESTR("LayoutName"), VarText(entry.name), 2);
    PutAttr(contents.p, OLESTR("TotalNodes"), VarI4(entry.pageCount), 2);
    entry.contents.Release();
    contents->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&entry.contents.p));
  }
  return S_OK;
}

void CQvFilterContent::MakeHyperlinkCollection() {
  if (m_hyperlinks) return;
  // A collection the document already carries is the one to fill.
  CComVariant existing;
  CComBSTR name(OLESTR("HyperLink"));
  if (SUCCEEDED(m_document->GetAttribute(name, nullptr, &existing)) &&
      (existing.vt == VT_DISPATCH || existing.vt == VT_UNKNOWN) && existing.punkVal != nullptr) {
    existing.punkVal->QueryInterface(IID_IQvHyperLink, reinterpret_cast<void**>(&m_hyperlinks.p));
    if (m_hyperlinks) return;
  }
  if (SUCCEEDED(CreateHelper(QV_PROGID_HYPERLINK, m_hyperlinks)))
    PutAttr(m_document.p, OLESTR("HyperLink"), VarDispatch(DispatchOf(m_hyperlinks.p)), 2);
}
