// CQvFilterContent: the read filter, coclass QvFilterContent.
#pragma once

#include "frame/QvFilter_Content.h"
#include "frame/QvFilter_ContentCP.h"
#include "frame/resource.h"
#include "platform/atl.h"

// COM identity: IUnknown (its IQvFilter), IQvFilter, IQvFilter2 (the same pointer: IQvFilter2
// derives from IQvFilter), ISupportErrorInfo and IConnectionPointContainer with the one
// connection point of _IQvFilterEvents. Single-threaded reference count; aggregatable.
class CQvFilterContent : public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<CQvFilterContent, &CLSID_QvFilterContent>,
                         public IQvFilter2,
                         public ISupportErrorInfo,
                         public IConnectionPointContainerImpl<CQvFilterContent>,
                         public CProxy_IQvFilterEvents<CQvFilterContent> {
 public:
  CQvFilterContent() = default;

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

  // ISupportErrorInfo: S_OK for IQvFilter, S_FALSE for any other id.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  // IQvFilter
  HRESULT STDMETHODCALLTYPE OpenDocument(IQvDataObject* DataObject, IQvDocument* Document,
                                         IQvFilters* Filters) override;
  HRESULT STDMETHODCALLTYPE GetNode(VARIANT NodeSpec, VARIANT_BOOL Load, IDispatch** NodeObject) override;

  // IQvFilter2
  HRESULT STDMETHODCALLTYPE GetNodeEx(IUnknown* Parent, VARIANT NodeSpec, VARIANT_BOOL Load,
                                      IDispatch** NodeObject) override;
};
