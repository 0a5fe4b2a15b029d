#include "savefilter/QvFilterSaveContent.h"

#include "frame/QvRegistration.h"

HRESULT WINAPI CQvFilterSaveContent::UpdateRegistry(BOOL bRegister) {
  return QvUpdateFilterRegistry(IDR_QVFILTERSAVECONTENT, bRegister);
}

HRESULT STDMETHODCALLTYPE CQvFilterSaveContent::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const arr[] = {&IID_IQvFilterSave};
  for (const IID* iid : arr)
    if (InlineIsEqualGUID(*iid, riid)) return S_OK;
  return S_FALSE;
}

HRESULT STDMETHODCALLTYPE CQvFilterSaveContent::CreateDocument(IQvDataObject*, IQvDescriptorNative*,
                                                               IUnknown** SaveObject) {
  if (SaveObject) *SaveObject = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CQvFilterSaveContent::CloseDocument() { return E_NOTIMPL; }
