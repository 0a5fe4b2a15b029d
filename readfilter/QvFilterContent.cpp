#include "readfilter/QvFilterContent.h"

#include "frame/QvRegistration.h"

HRESULT WINAPI CQvFilterContent::UpdateRegistry(BOOL bRegister) {
  return QvUpdateFilterRegistry(IDR_QVFILTERCONTENT, bRegister);
}

HRESULT STDMETHODCALLTYPE CQvFilterContent::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const arr[] = {&IID_IQvFilter};
  for (const IID* iid : arr)
    if (InlineIsEqualGUID(*iid, riid)) return S_OK;
  return S_FALSE;
}

HRESULT STDMETHODCALLTYPE CQvFilterContent::OpenDocument(IQvDataObject*, IQvDocument*, IQvFilters*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CQvFilterContent::GetNode(VARIANT, VARIANT_BOOL, IDispatch** NodeObject) {
  if (NodeObject) *NodeObject = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CQvFilterContent::GetNodeEx(IUnknown*, VARIANT, VARIANT_BOOL, IDispatch** NodeObject) {
  if (NodeObject) *NodeObject = nullptr;
  return E_NOTIMPL;
}
