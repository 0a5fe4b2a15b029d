// CQvFilterContent: the read filter, coclass QvFilterContent. The host creates one per document,
// calls OpenDocument once with the document's data object and the document to fill, and then
// asks for page nodes through GetNode / GetNodeEx; a node asked for with Load is read from the
// file: the document pass on the first load (DocumentPass.cpp), then the page with its blocks
// (PageLoad.cpp and the block decoders).
//
// Naming: documents of DocType 3 and 4 name their page nodes (VT_BSTR), all others number them
// from 1 (VT_I4).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/QvFilter_Content.h"
#include "frame/QvFilter_ContentCP.h"
#include "frame/resource.h"
#include "platform/atl.h"
#include "readfilter/ContentLayout.h"
#include "readfilter/PageSource.h"
#include "readfilter/QvFilterSupport.h"
#include "readfilter/StreamReader.h"

// COM identity: IUnknown (its IQvFilter), IQvFilter, IQvFilter2 (the same pointer: IQvFilter2
// derives from IQvFilter), ISupportErrorInfo (S_OK for IQvFilter only) and
// IConnectionPointContainer with the one connection point of _IQvFilterEvents. Single-threaded reference count; aggregatable.
class CQvFilterContent : public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<CQvFilterContent, &CLSID_QvFilterContent>,
                         public IQvFilter2,
                         public ISupportErrorInfoImpl<&IID_IQvFilter>,
                         public IConnectionPointContainerImpl<CQvFilterContent>,
                         public CProxy_IQvFilterEvents<CQvFilterContent>,
                         public CQvFilterSupport {
 public:
  CQvFilterContent();

  // Registry script 101 with the module's version.
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

  DECLARE_PROTECT_FINAL_CONSTRUCT()

  BEGIN_COM_MAP(CQvFilterContent)
  COM_INTERFACE_ENTRY(IQvFilter)
  COM_INTERFACE_ENTRY(IQvFilter2)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CQvFilterContent)
  CONNECTION_POINT_ENTRY(IID__IQvFilterEvents)
  END_CONNECTION_POINT_MAP()

  // IQvFilter. OpenDocument is accepted once per object: a second call answers E_FAIL.
  HRESULT STDMETHODCALLTYPE OpenDocument(IQvDataObject* DataObject, IQvDocument* Document,
                                         IQvFilters* Filters) override;
  // GetNodeEx with the document's "Contents" node; E_FAIL before OpenDocument.
  HRESULT STDMETHODCALLTYPE GetNode(VARIANT NodeSpec, VARIANT_BOOL Load, IDispatch** NodeObject) override;

  // IQvFilter2. Finds or creates the page node NodeSpec names under Parent and, with Load, reads
  // it unless it is loaded already. A load asked for while another is running (from inside an
  // event) answers E_FAIL; a lookup without Load is served.
  HRESULT STDMETHODCALLTYPE GetNodeEx(IUnknown* Parent, VARIANT NodeSpec, VARIANT_BOOL Load,
                                      IDispatch** NodeObject) override;

  // Block decoders. The page loop calls each with the page source just after the block's start
  // code; it reads the block up to and including its end code.
  HRESULT ReadVectorBlock(IQvContainerNode* Page, IQvBlockRefs* BlockRefs);

  // Fires Progress to every sink; true when the answer left after all of them is VARIANT_TRUE.
  bool FireProgress(int32_t Percent);
  // Fires Password to every sink with the same BSTR pointer.
  HRESULT FirePassword(BSTR* Password);

 private:
  // A page as a request names it: the parsed number (numbered form) or name (named form).
  struct PageRequest {
    bool named = false;
    bool isDefault = false;
    int32_t number = 1;
    std::string name;  // 8-bit text
  };

  // ---- the load of one page ----
  HRESULT LoadNode(IQvContentsNode* Parent, IQvContainerNode* Page, const PageRequest& Request);
  HRESULT AcquirePageSource(const PageRequest& Request, std::unique_ptr<qv::PageSource>& Source);
  HRESULT HeaderPass(IQvContentsNode* Parent, const PageRequest& Request, const qv::PageSource& Source);
  HRESULT ReadHeaderSections();
  HRESULT CheckPassword(uint32_t Checksum);
  HRESULT ReadEntityNameMap();
  HRESULT ReadLayoutTable();
  std::string StoredPageName(const qv::ContentLayoutEntry& Layout, size_t Index);
  void MakeNodesAhead(IQvContentsNode* Parent, const PageRequest& Request);
  void LearnPageNames(qv::ContentLayoutEntry& Layout);
  // The index (from 0) of the page a name requests in a layout: the page that carries the name,
  // else the page "Page %d" numbers, else the first.
  size_t NamedPageIndex(qv::ContentLayoutEntry& Layout, const std::string& Name);
  HRESULT MakeFurtherContents();
  void MakeHyperlinkCollection();
  size_t FindLayout(IQvContentsNode* Parent);
  uint64_t PageEnd(uint64_t Offset) const;
  HRESULT ReadPage(IQvContentsNode* Parent, IQvContainerNode* Page, const PageRequest& Request);
  void RunBlockLoop(IQvContainerNode* Page, IQvBlockRefs* BlockRefs, uint64_t PageStart, uint64_t PageSize);
  void PutPageAttributes(const qv::PageHead& Head, IQvContainerNode* Page, IDispatch* BlockRefs);
  bool NamedForm() const { return m_docType == 3 || m_docType == 4; }

  // ---- state ----
  bool m_opened = false;       // OpenDocument was called
  bool m_firstLoad = true;     // the document pass is still pending
  bool m_loading = false;      // a page load is running
  bool m_package = false;      // the document is a content package
  bool m_pageMode = false;     // the page source is a page stream
  bool m_pageHasText = false;  // a text element was met on the page being read
  bool m_hasPassword = false;
  int32_t m_docType = 0;       // the document's DocType, as put at opening: naming and attributes
  uint32_t m_passwordChecksum = 0;
  uint64_t m_streamSize = 0;
  uint64_t m_pageStreamStart = 0;       // a page stream's page, right after its directory
  qv::ContentHeader m_header;           // the page source's header, as read by the last pass
  std::string m_format;
  std::string m_filterName;
  std::string m_fileName;
  std::vector<qv::ContentLayoutEntry> m_layouts;
  std::vector<uint32_t> m_sortedOffsets;  // every page offset of every layout, ascending
  std::string m_tempFolder;
  int32_t m_packagePageCount = 0;
  std::vector<std::string> m_pageNames;  // a package's page-name list
  CComPtr<IQvDataObject> m_dataObject;
  CComPtr<IStream> m_mainStream;
  CComPtr<IQvDocument> m_document;
  CComPtr<IQvContentsNode> m_contents;
  CComPtr<IQvHyperLink> m_hyperlinks;
  // The hyperlink records this filter has handed to the collection: the collection is the
  // document's, and a link is stored with its page's index within the layout, so the same record
  // read again (another layout's page of that index, or a page read once more) adds nothing.
  std::set<std::string> m_linksAdded;
  CComPtr<IQvAttribute> m_entityNames;
  qv::StreamReader m_reader;
  std::vector<uint8_t> m_chunk;   // a vector chunk's raw bytes, reused from chunk to chunk
  std::vector<uint8_t> m_packed;  // its stored bytes when compressed
};
