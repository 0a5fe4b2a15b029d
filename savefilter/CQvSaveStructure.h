// The structure object: the save side of the host's document tree. One object stands for the
// document, one for each contents (a layout) and one for each container; a container created by
// a contents is a page. The document writes the document head at its first CreateObject (or at
// its EndObject when none came), the directory and the pages at its EndObject; a page writes its
// head at its first CreateObject (or at its EndObject), then its blocks follow, then 514.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "savefilter/ContentRecords.h"
#include "savefilter/SaveContext.h"
#include "savefilter/SaveObjectImpl.h"

class CQvSaveStructure : public IQvSaveStructureImpl<CQvSaveStructure, &CLSID_QvSaveStructure> {
 public:
  BEGIN_COM_MAP(CQvSaveStructure)
  COM_INTERFACE_ENTRY(IQvSaveStructure)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // The save options of the publisher, handed to the document object.
  struct DocumentOptions {
    CComPtr<IQvDocument> hostDocument;
    HGLOBAL thumbnail = nullptr;
    uint32_t permissionFlags = 0;
    uint32_t passwordCrc = 0;
  };

  // Creates the document object of a save (reference count 1 in *object).
  static HRESULT CreateDocument(std::shared_ptr<qv::SaveContext> context, DocumentOptions options,
                                IUnknown** object);

  // IQvSaveStructure
  STDMETHODIMP PutAttribute(BSTR Name, VARIANT Value) override;
  STDMETHODIMP CreateObject(QV_OBJECT_TYPE ObjectType, VARIANT ObjectIndex, IQvDescriptorNative* Descriptor,
                            IUnknown** SaveObject) override;
  STDMETHODIMP EndObject() override;

 private:
  enum class Kind { Document, Contents, Page, Container };

  // What a page keeps for its head, and what its nested containers need of it.
  struct PageState {
    qv::PageHead head;
    CComPtr<IQvLayers> layers;
    CComPtr<IQvPenTable> pens;
  };

  static HRESULT CreateChild(std::shared_ptr<qv::SaveContext> context, Kind kind, IUnknown** object,
                             CQvSaveStructure** created);

  HRESULT WriteDocumentHead();
  HRESULT PrepareDocumentHead(qv::DocumentHead& head, std::vector<qv::LayoutEntry>& layouts);
  HRESULT WritePageHead();
  void PutDocumentAttribute(const std::string& name, const VARIANT& value);
  void PutPageAttribute(const std::string& name, const VARIANT& value);

  std::shared_ptr<qv::SaveContext> context_;
  Kind kind_ = Kind::Document;
  bool ended_ = false;
  bool skip_ = false;

  // document
  DocumentOptions options_;
  std::string format_;
  int32_t docType_ = qv::kDefaultDocType;
  CComPtr<IQvAttribute> entityNames_;

  // contents
  int32_t layoutIndex_ = -1;
  int32_t pagesCreated_ = 0;

  // page
  int32_t pageIndex_ = -1;
  uint64_t pageId_ = 0;
  bool pageHeadWritten_ = false;
  std::shared_ptr<PageState> page_;  // also held by the page's nested containers
};
