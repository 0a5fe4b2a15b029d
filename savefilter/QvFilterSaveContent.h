// CQvFilterSaveContent: the save filter (publisher), coclass QvFilterSaveContent.
#pragma once

#include <memory>
#include <string>

#include "frame/QvFilter_Content.h"
#include "frame/resource.h"
#include "platform/atl.h"

namespace qv {
class SaveContext;
}

// COM identity: IUnknown (its IQvFilterSave), IQvFilterSave and ISupportErrorInfo (S_OK for
// IQvFilterSave alone).
// Single-threaded reference count; aggregatable.
//
// CreateDocument reads the save options from the descriptor and starts an independent save with
// a context of its own; CloseDocument writes the trailer once the document object has ended. A
// failure anywhere in the save makes CloseDocument answer E_FAIL. The output stream is not
// committed: that is the host's business, as it owns the stream.
class CQvFilterSaveContent : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CQvFilterSaveContent, &CLSID_QvFilterSaveContent>,
                             public IQvFilterSave,
                             public ISupportErrorInfoImpl<&IID_IQvFilterSave> {
 public:
  CQvFilterSaveContent() = default;

  // Registry script 102 with the module's version.
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

  DECLARE_PROTECT_FINAL_CONSTRUCT()

  BEGIN_COM_MAP(CQvFilterSaveContent)
  COM_INTERFACE_ENTRY(IQvFilterSave)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // IQvFilterSave
  HRESULT STDMETHODCALLTYPE CreateDocument(IQvDataObject* DataObject, IQvDescriptorNative* Descriptor,
                                           IUnknown** SaveObject) override;
  HRESULT STDMETHODCALLTYPE CloseDocument() override;

 private:
  // The save that the last CreateDocument started; its structure objects share it.
  std::shared_ptr<qv::SaveContext> save_;
  CComPtr<IStream> stream_;
  CComPtr<IQvDocument> hostDocument_;
  // The page selection of page mode, kept whole (no fixed-size fields).
  std::string pageNo_;
  std::string layoutNo_;
};
