// The implementation base of the save objects and structure objects: the single-threaded object
// root, the coclass, ISupportErrorInfo answering S_OK for the object's own interface alone, and
// the interface itself.
#pragma once

#include "frame/QvFilter_Content.h"
#include "platform/atl.h"

namespace qv {

template <class T, const CLSID* pclsid, class Interface>
class QvSaveObjectImpl : public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<T, pclsid>,
                         public ISupportErrorInfoImpl<&__uuidof(Interface)>,
                         public Interface {};

}  // namespace qv

template <class T, const CLSID* pclsid>
using IQvSaveStructureImpl = qv::QvSaveObjectImpl<T, pclsid, IQvSaveStructure>;
template <class T, const CLSID* pclsid>
using IQvSaveVectorDataImpl = qv::QvSaveObjectImpl<T, pclsid, IQvSaveVectorData>;
