// CQvFilterSaveContent: the save filter (publisher), coclass QvFilterSaveContent.
#pragma once

#include "frame/QvFilter_Content.h"
#include "frame/resource.h"
#include "platform/atl.h"

// COM identity: IUnknown (its IQvFilterSave), IQvFilterSave and ISupportErrorInfo.
// Single-threaded reference count; aggregatable.
class CQvFilterSaveContent : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CQvFilterSaveContent, &CLSID_QvFilterSaveContent>,
                             public IQvFilterSave,
                             public ISupportErrorInfo {
 public:
  CQvFilterSaveContent() = default;

  // Registry script 102 with the module's version.
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

  DECLARE_PROTECT_FINAL_CONSTRUCT()

  BEGIN_COM_MAP(CQvFilterSaveContent)
  COM_INTERFACE_ENTRY(IQvFilterSave)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // ISupportErrorInfo: S_OK for IQvFilterSave, S_FALSE for any other id.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  // IQvFilterSave
  HRESULT STDMETHODCALLTYPE CreateDocument(IQvDataObject* DataObject, IQvDescriptorNative* Descriptor,
                                           IUnknown** SaveObject) override;
  HRESULT STDMETHODCALLTYPE CloseDocument() override;
};
