#include "readfilter/QvFilterContent.h"

#include <new>

#include "frame/QvRegistration.h"
#include "readfilter/HostCalls.h"

using namespace qv;

namespace {

// The form names put on the document as "Format".
constexpr char kStreamFormatName[] = "Qovandel Content Format";

}  // namespace

CQvFilterContent::CQvFilterContent() {
  char folder[MAX_PATH] = {};
  const DWORD n = GetTempPathA(MAX_PATH, folder);
  if (n > 0 && n < MAX_PATH) m_tempFolder.assign(folder, n);
}

HRESULT WINAPI CQvFilterContent::UpdateRegistry(BOOL bRegister) {
  return QvUpdateFilterRegistry(IDR_QVFILTERCONTENT, bRegister);
}

// ---- opening ------------------------------------------------------------------------------------
// Recognises the form from the header, reads nothing of the pages, puts "Format", "DocType" and
// "TotalContents" on the document and creates its "Contents" child.
HRESULT STDMETHODCALLTYPE CQvFilterContent::OpenDocument(IQvDataObject* DataObject, IQvDocument* Document,
                                                         IQvFilters* Filters) {
  (void)Filters;
  if (DataObject == nullptr || Document == nullptr) return E_POINTER;
  // One document per object: the layout table and the first-load state belong to it.
  if (m_opened) return E_FAIL;
  m_opened = true;
  m_dataObject = DataObject;
  m_document = Document;

  CComPtr<IUnknown> storage;
  if (FAILED(DataObject->get_Storage(&storage)) || !storage) return E_FAIL;
  if (FAILED(storage->QueryInterface(IID_IStream, reinterpret_cast<void**>(&m_mainStream.p))) || !m_mainStream)
    return E_FAIL;

  // The header is read from the stream's start wherever the host left the stream; the texts
  // keep what their fields hold and the rest is passed over. Nothing more is read here.
  StreamReader in;
  in.Attach(m_mainStream);
  in.SetReadAhead(0);
  in.Seek(0);
  if (!in.Read(m_header.bytes.data(), m_header.bytes.size())) return E_FAIL;
  const std::string signature = m_header.Signature();
  if (signature != kSignatureContentStream && signature != kSignaturePageStream) {
    // A content package (a ZIP archive) is read by the package reader, which this build lacks.
    return E_FAIL;
  }
  in.ReadText(m_header.FormatLength(), kReaderFormatField - 1, m_format);
  in.ReadText(m_header.FilterNameLength(), kReaderFormatField - 1, m_filterName);
  m_docType = m_header.DocType();

  PutAttr(Document, OLESTR("Format"), VarText(kStreamFormatName), 2);
  PutAttr(Document, OLESTR("DocType"), VarI4(m_docType), 2);

  CComPtr<IDispatch> child;
  Document->CreateChild(VarText("Contents"), VarI2(QV_CONTENTS), VARIANT_TRUE, nullptr, &child);
  CComQIPtr<IQvContentsNode> contents(child);
  if (!contents) return E_FAIL;
  m_contents = contents;
  return PutAttr(Document, OLESTR("TotalContents"), VarI4(m_header.LayoutCount()), 2);
}

// ---- node lookup --------------------------------------------------------------------------------
HRESULT STDMETHODCALLTYPE CQvFilterContent::GetNode(VARIANT NodeSpec, VARIANT_BOOL Load, IDispatch** NodeObject) {
  if (NodeObject) *NodeObject = nullptr;
  if (!m_contents) return E_FAIL;  // before OpenDocument
  return GetNodeEx(m_contents, NodeSpec, Load, NodeObject);
}

HRESULT STDMETHODCALLTYPE CQvFilterContent::GetNodeEx(IUnknown* Parent, VARIANT NodeSpec, VARIANT_BOOL Load,
                                                      IDispatch** NodeObject) {
  if (NodeObject) *NodeObject = nullptr;
  if (!m_contents) return E_FAIL;  // before OpenDocument
  CComQIPtr<IQvContentsNode> parent(Parent);
  if (!parent) return E_FAIL;

  // The index the host knows the page by, and what the load reads.
  PageRequest request;
  CComVariant index;
  if (NamedForm()) {
    QvNodeKind kind;
    CComBSTR name;
    if (FAILED(ParseNodeName(NodeSpec, kind, name))) return E_FAIL;
    request.named = true;
    request.isDefault = kind == QvNodeKind::Default;
    if (request.isDefault) {
      // Before a package's first load its page-name list names the default page.
      if (m_package && m_firstLoad && !m_pageNames.empty())
        request.name = m_pageNames.front();
      else
        request.name = "Default";
      index = VarText(request.name);
    } else {
      request.name = BstrToAnsi(name);
      index = name;
    }
  } else {
    QvNodeKind kind;
    int32_t number = 0;
    if (FAILED(ParseNodeIndex(NodeSpec, kind, number))) return E_FAIL;
    request.isDefault = kind == QvNodeKind::Default;
    request.number = request.isDefault ? 1 : number;
    index = VarI4(request.number);
  }

  bool created = false, loaded = false;
  CComPtr<IUnknown> node;
  FindOrCreateNode(parent, index, QV_CONTAINER, created, loaded, node);
  CComQIPtr<IQvContainerNode> page(node);
  if (!page) return E_FAIL;
  if (created) {
    PutAttr(page.p, OLESTR("NodeID"), index, 2);
    if (request.isDefault) PutAttr(page.p, OLESTR("Default"), VarBool(true), 0);
    PutAttr(page.p, OLESTR("Loaded"), VarBool(false), 0);
  }
  if (NodeObject) {
    const HRESULT hr = page->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(NodeObject));
    if (FAILED(hr)) {
      *NodeObject = nullptr;
      return hr;
    }
  }
  if (Load == VARIANT_FALSE || loaded) return S_OK;

  // One load at a time: a load asked for from inside an event of another is refused.
  HRESULT hr = E_FAIL;
  if (!m_loading) {
    m_loading = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{m_loading};
    try {
      hr = LoadNode(parent, page, request);
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  if (FAILED(hr) && NodeObject && *NodeObject) {
    // The caller gets no reference on failure.
    (*NodeObject)->Release();
    *NodeObject = nullptr;
  }
  return hr;
}

// ---- events -------------------------------------------------------------------------------------
bool CQvFilterContent::FireProgress(int32_t Percent) {
  VARIANT_BOOL abort = VARIANT_FALSE;
  Fire_Progress(Percent, &abort);
  return abort == VARIANT_TRUE;
}

HRESULT CQvFilterContent::FirePassword(BSTR* Password) { return Fire_Password(Password); }
