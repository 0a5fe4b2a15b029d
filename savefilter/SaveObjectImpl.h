// The implementation base of the save objects and structure objects: the single-threaded object
// root, the coclass, ISupportErrorInfo answering S_OK for the object's own interface alone, and
// the interface itself; and their creation.
#pragma once

#include "frame/QvFilter_Content.h"
#include "platform/atl.h"

namespace qv {

template <class T, const CLSID* pclsid, class Interface>
class QvSaveObjectImpl : public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<T, pclsid>,
                         public ISupportErrorInfoImpl<&__uuidof(Interface)>,
                         public Interface {};

// Creates an object of class T: its IUnknown, with the one reference, in *object, and the object
// itself in *created for its creator to set up. Both stay null on failure.
template <class T>
HRESULT CreateSaveObject(IUnknown** object, T** created) {
  *object = nullptr;
  *created = nullptr;
  CComObject<T>* p = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  hr = p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  *created = p;
  return S_OK;
}

}  // namespace qv

template <class T, const CLSID* pclsid>
using IQvSaveStructureImpl = qv::QvSaveObjectImpl<T, pclsid, IQvSaveStructure>;
template <class T, const CLSID* pclsid>
using IQvSaveVectorDataImpl = qv::QvSaveObjectImpl<T, pclsid, IQvSaveVectorData>;
