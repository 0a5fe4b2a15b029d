// COM objects of the ATL subset: the object root with its table-driven QueryInterface (the COM
// map), the object templates (plain, aggregated, cached class objects), creators, the class
// factory and the coclass base, ISupportErrorInfo, connection points and enumerators.
#pragma once

#include "platform/atl/atlbase.h"

namespace ATL {

// ---- the COM map ----------------------------------------------------------------------------------

// One row of an object's interface table. A simple row (pFunc null) names an interface that the
// object derives from; pfnThis gives that interface inside the object. Other rows call pFunc with
// the object (adjusted by pfnThis when it is set) and dw. The table ends with a row of nulls.
// The first row must be simple: its interface is the object's identity (its IUnknown).
struct _ATL_INTMAP_ENTRY {
  const IID* piid;  // null: consulted for every interface id
  DWORD_PTR dw;
  _ATL_CREATORARGFUNC* pFunc;
  void* (*pfnThis)(void* pThis);
};

class CComObjectRootBase {
 public:
  CComObjectRootBase() noexcept : m_dwRef(0) {}

  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  HRESULT _AtlInitialConstruct() { return S_OK; }
  void SetVoid(void*) {}
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}

  static void WINAPI ObjectMain(bool) {}
  static const _ATL_CATMAP_ENTRY* WINAPI GetCategoryMap() { return nullptr; }

  // For an aggregated object: the outer object's IUnknown.
  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) { return m_pOuterUnknown->QueryInterface(iid, ppvObject); }

  // The table-driven QueryInterface: IID_IUnknown gives the first row's interface; otherwise
  // the first row whose id matches answers. The out-pointer is null on failure.
  static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                               void** ppvObject) {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (pThis == nullptr || pEntries == nullptr || pEntries->pfnThis == nullptr) return E_UNEXPECTED;
    if (InlineIsEqualUnknown(iid)) {
      IUnknown* pUnk = static_cast<IUnknown*>(pEntries->pfnThis(pThis));
      pUnk->AddRef();
      *ppvObject = pUnk;
      return S_OK;
    }
    for (; pEntries->pFunc != nullptr || pEntries->pfnThis != nullptr; ++pEntries) {
      const bool blind = pEntries->piid == nullptr;
      if (!blind && *pEntries->piid != iid) continue;
      if (pEntries->pFunc == nullptr) {
        IUnknown* pUnk = static_cast<IUnknown*>(pEntries->pfnThis(pThis));
        pUnk->AddRef();
        *ppvObject = pUnk;
        return S_OK;
      }
      void* pArg = pEntries->pfnThis ? pEntries->pfnThis(pThis) : pThis;
      HRESULT hr = pEntries->pFunc(pArg, iid, ppvObject, pEntries->dw);
      if (hr == S_OK) return S_OK;
      if (!blind && FAILED(hr)) {
        *ppvObject = nullptr;
        return hr;
      }
      *ppvObject = nullptr;
    }
    return E_NOINTERFACE;
  }

  // Row functions.
  static HRESULT WINAPI _NoInterface(void*, REFIID, void**, DWORD_PTR) { return E_NOINTERFACE; }
  static HRESULT WINAPI _Chain(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw) {
    typedef const _ATL_INTMAP_ENTRY*(WINAPI * GetEntries)();
    GetEntries pfn = reinterpret_cast<GetEntries>(dw);
    return InternalQueryInterface(pv, pfn(), iid, ppvObject);
  }

  union {
    LONG m_dwRef;
    IUnknown* m_pOuterUnknown;
  };
};

template <class ThreadModel>
class CComObjectLockT;

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  typedef typename ThreadModel::AutoCriticalSection _CritSec;
  typedef CComObjectLockT<ThreadModel> ObjectLock;

  ULONG InternalAddRef() { return _ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return _ThreadModel::Decrement(&m_dwRef); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

 private:
  _CritSec m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// Locks an object for a scope.
template <class ThreadModel>
class CComObjectLockT {
 public:
  template <class T>
  explicit CComObjectLockT(T* p) : m_lock(p) {
    if (p) p->Lock();
  }
  ~CComObjectLockT() {
    if (m_lock) m_lock->Unlock();
  }
  CComObjectLockT(const CComObjectLockT&) = delete;
  CComObjectLockT& operator=(const CComObjectLockT&) = delete;

 private:
  CComObjectRootEx<ThreadModel>* m_lock;
};

}  // namespace ATL

// The COM map of a class. The first entry is the object's identity.
#define BEGIN_COM_MAP(x)                                                                               \
 public:                                                                                               \
  typedef x _ComMapClass;                                                                              \
  IUnknown* _GetRawUnknown() { return static_cast<IUnknown*>(_GetEntries()->pfnThis(this)); }          \
  IUnknown* GetUnknown() { return _GetRawUnknown(); }                                                  \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                                      \
    return ::ATL::CComObjectRootBase::InternalQueryInterface(this, _GetEntries(), iid, ppvObject);     \
  }                                                                                                    \
  static const ::ATL::_ATL_INTMAP_ENTRY* WINAPI _GetEntries() {                                        \
    static const ::ATL::_ATL_INTMAP_ENTRY _entries[] = {

// The interface x, a base of the class.
#define COM_INTERFACE_ENTRY(x)                                                           \
  {&__uuidof(x), 0, nullptr, [](void* pThis) -> void* {                                  \
     return static_cast<IUnknown*>(static_cast<x*>(static_cast<_ComMapClass*>(pThis))); \
   }},

// The interface x answers the id iid.
#define COM_INTERFACE_ENTRY_IID(iid, x)                                                  \
  {&(iid), 0, nullptr, [](void* pThis) -> void* {                                        \
     return static_cast<IUnknown*>(static_cast<x*>(static_cast<_ComMapClass*>(pThis))); \
   }},

// The interface x reached through the base x2 (x is a base of x2 and of others).
#define COM_INTERFACE_ENTRY2(x, x2)                                                                          \
  {&__uuidof(x), 0, nullptr, [](void* pThis) -> void* {                                                      \
     return static_cast<IUnknown*>(static_cast<x*>(static_cast<x2*>(static_cast<_ComMapClass*>(pThis)))); \
   }},

#define COM_INTERFACE_ENTRY2_IID(iid, x, x2)                                                                 \
  {&(iid), 0, nullptr, [](void* pThis) -> void* {                                                            \
     return static_cast<IUnknown*>(static_cast<x*>(static_cast<x2*>(static_cast<_ComMapClass*>(pThis)))); \
   }},

// func(pThis, iid, ppv, dw) answers iid.
#define COM_INTERFACE_ENTRY_FUNC(iid, dw, func) {&(iid), static_cast<DWORD_PTR>(dw), func, nullptr},
// func(pThis, iid, ppv, dw) is asked for every id not answered before it.
#define COM_INTERFACE_ENTRY_FUNC_BLIND(dw, func) {nullptr, static_cast<DWORD_PTR>(dw), func, nullptr},
// iid is refused here even when a later row would answer it.
#define COM_INTERFACE_ENTRY_NOINTERFACE(x) {&__uuidof(x), 0, &::ATL::CComObjectRootBase::_NoInterface, nullptr},
// The rows of the base class classname follow here.
#define COM_INTERFACE_ENTRY_CHAIN(classname)                                                     \
  {nullptr, reinterpret_cast<DWORD_PTR>(&classname::_GetEntries), &::ATL::CComObjectRootBase::_Chain, \
   [](void* pThis) -> void* { return static_cast<classname*>(static_cast<_ComMapClass*>(pThis)); }},

// The IUnknown methods are declared here (pure, marked override: classes with a COM map mark the
// interface methods they implement override too) so that they are unambiguous in the class.
#define END_COM_MAP()                                                                 \
  {nullptr, 0, nullptr, nullptr}                                                      \
  }                                                                                   \
  ;                                                                                   \
  return _entries;                                                                    \
  }                                                                                   \
  ULONG STDMETHODCALLTYPE AddRef() override = 0;                                      \
  ULONG STDMETHODCALLTYPE Release() override = 0;                                     \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override = 0;              \
  template <class Q>                                                                  \
  HRESULT QueryInterface(Q** pp) {                                                    \
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));                 \
  }

// Holds a reference on the object while FinalConstruct runs, so that an AddRef/Release pair in
// FinalConstruct cannot destroy it.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                  \
  void InternalFinalConstructAddRef() { InternalAddRef(); } \
  void InternalFinalConstructRelease() { InternalRelease(); }

#define DECLARE_GET_CONTROLLING_UNKNOWN() \
 public:                                  \
  virtual IUnknown* GetControllingUnknown() { return GetUnknown(); }

namespace ATL {

// ---- object templates -----------------------------------------------------------------------------

// The construction steps that follow the new of an object: the creator's argument, then
// FinalConstruct inside the object's own protecting reference (DECLARE_PROTECT_FINAL_CONSTRUCT).
template <class T>
HRESULT AtlFinalConstruct(T* p, void* pv) {
  p->SetVoid(pv);
  p->InternalFinalConstructAddRef();
  HRESULT hr = p->_AtlInitialConstruct();
  if (SUCCEEDED(hr)) hr = p->FinalConstruct();
  p->InternalFinalConstructRelease();
  return hr;
}

// Finishes the construction of p, new and not yet referenced (null when out of memory): on
// success *pp receives it, on failure it is deleted.
template <class T>
HRESULT AtlConstructNew(T* p, T** pp) {
  if (p == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = AtlFinalConstruct(p, nullptr);
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  *pp = p;
  return hr;
}

// The IUnknown of an object that is not aggregated: its own reference count and its COM map;
// the last Release deletes it. With locksModule it holds one lock on the module for its lifetime.
template <class Base, bool locksModule>
class CComObjectOwnUnknown : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectOwnUnknown(void* = nullptr) {
    if constexpr (locksModule) _Module.Lock();
  }
  virtual ~CComObjectOwnUnknown() {
    this->m_dwRef = -(INT32_MAX / 2);  // guards against a re-entrant destruction in FinalRelease
    this->FinalRelease();
    if constexpr (locksModule) _Module.Unlock();
  }
  CComObjectOwnUnknown(const CComObjectOwnUnknown&) = delete;
  CComObjectOwnUnknown& operator=(const CComObjectOwnUnknown&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
};

// A plain (not aggregated) object. It holds one lock on the module for its lifetime.
template <class Base>
class CComObject : public CComObjectOwnUnknown<Base, true> {
 public:
  explicit CComObject(void* pv = nullptr) : CComObjectOwnUnknown<Base, true>(pv) {}

  using CComObjectOwnUnknown<Base, true>::QueryInterface;
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }

  // Creates an object with a reference count of 0: the caller takes the first reference
  // (AddRef, or a CComPtr) at once. FinalConstruct has run; when it fails nothing is returned.
  static HRESULT WINAPI CreateInstance(CComObject<Base>** pp) {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    return AtlConstructNew(new (std::nothrow) CComObject<Base>(), pp);
  }
};

// An object that holds no module lock (for objects whose lifetime the module does not count).
template <class Base>
class CComObjectNoLock : public CComObjectOwnUnknown<Base, false> {
 public:
  explicit CComObjectNoLock(void* pv = nullptr) : CComObjectOwnUnknown<Base, false>(pv) {}
};

// A class object cached by the module. The module's own reference does not lock it; every
// further reference does: the module is locked on the step from 1 to 2 references and unlocked
// on the step from 2 to 1.
template <class Base>
class CComObjectCached : public CComObjectOwnUnknown<Base, false> {
 public:
  explicit CComObjectCached(void* pv = nullptr) : CComObjectOwnUnknown<Base, false>(pv) {}

  ULONG STDMETHODCALLTYPE AddRef() override {
    m_csCached.Lock();
    ULONG l = this->InternalAddRef();
    if (l == 2) _Module.Lock();
    m_csCached.Unlock();
    return l;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    m_csCached.Lock();
    ULONG l = this->InternalRelease();
    m_csCached.Unlock();
    if (l == 0)
      delete this;
    else if (l == 1)
      _Module.Unlock();
    return l;
  }

 private:
  CComGlobalsThreadModel::AutoCriticalSection m_csCached;
};

// The inner part of an aggregated object: its IUnknown methods go to the outer object.
template <class Base>
class CComContainedObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
  CComContainedObject(const CComContainedObject&) = delete;
  CComContainedObject& operator=(const CComContainedObject&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return this->OuterAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->OuterRelease(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    return this->OuterQueryInterface(iid, ppvObject);
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// The object around a contained one (aggregated or polymorphic). Its own IUnknown (the
// non-delegating one, handed to the outer object) keeps the reference count; every other
// interface is the contained object's, which delegates to the outer object. It holds one lock
// on the module for its lifetime.
template <class contained>
class CComOuterObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
 public:
  typedef contained _BaseClass;
  virtual ~CComOuterObject() {
    this->m_dwRef = -(INT32_MAX / 2);
    FinalRelease();
    _Module.Unlock();
  }
  CComOuterObject(const CComOuterObject&) = delete;
  CComOuterObject& operator=(const CComOuterObject&) = delete;

  HRESULT _AtlInitialConstruct() { return m_contained._AtlInitialConstruct(); }
  void FinalRelease() { m_contained.FinalRelease(); }

  ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (InlineIsEqualUnknown(iid)) {
      *ppvObject = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(iid, ppvObject);
  }

  CComContainedObject<contained> m_contained;

 protected:
  // pv is the controlling outer object; when it is null and selfWhenNull is set, this object
  // controls itself.
  CComOuterObject(void* pv, bool selfWhenNull)
      : m_contained(pv == nullptr && selfWhenNull ? static_cast<IUnknown*>(this) : pv) {
    _Module.Lock();
  }
};

// An aggregated object: the outer object is given.
template <class contained>
class CComAggObject : public CComOuterObject<contained> {
 public:
  explicit CComAggObject(void* pv) : CComOuterObject<contained>(pv, false) {}

  HRESULT FinalConstruct() { return this->m_contained.FinalConstruct(); }

  static HRESULT WINAPI CreateInstance(LPUNKNOWN pUnkOuter, CComAggObject<contained>** pp) {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    if (pUnkOuter == nullptr) return CLASS_E_NOAGGREGATION;
    return AtlConstructNew(new (std::nothrow) CComAggObject<contained>(pUnkOuter), pp);
  }
};

// An object that is aggregated when created with an outer object and plain otherwise.
template <class contained>
class CComPolyObject : public CComOuterObject<contained> {
 public:
  explicit CComPolyObject(void* pv) : CComOuterObject<contained>(pv, true) {}

  HRESULT FinalConstruct() {
    // FinalConstruct of the contained object may AddRef/Release through the outer object,
    // which is this object when it is not aggregated: keep it alive meanwhile.
    this->InternalAddRef();
    HRESULT hr = this->m_contained.FinalConstruct();
    this->InternalRelease();
    return hr;
  }
};

// ---- creators ----------------------------------------------------------------------------------------

// Creates a T1(pv), runs FinalConstruct and queries the new object for riid; the object is
// destroyed again when either fails.
template <class T1>
class CComCreator {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    T1* p = new (std::nothrow) T1(pv);
    if (p == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = AtlFinalConstruct(p, pv);
    if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
    if (FAILED(hr)) {
      *ppv = nullptr;
      delete p;
    }
    return hr;
  }
};

// T1 without an outer object, T2 with one.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
  }
};

template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return hr;
  }
};

}  // namespace ATL

#define DECLARE_AGGREGATABLE(x)                                                                  \
 public:                                                                                         \
  typedef ::ATL::CComCreator2<::ATL::CComCreator<::ATL::CComObject<x>>,                          \
                              ::ATL::CComCreator<::ATL::CComAggObject<x>>>                       \
      _CreatorClass;
#define DECLARE_NOT_AGGREGATABLE(x)                                                              \
 public:                                                                                         \
  typedef ::ATL::CComCreator2<::ATL::CComCreator<::ATL::CComObject<x>>,                          \
                              ::ATL::CComFailCreator<CLASS_E_NOAGGREGATION>>                     \
      _CreatorClass;
#define DECLARE_ONLY_AGGREGATABLE(x)                                                             \
 public:                                                                                         \
  typedef ::ATL::CComCreator2<::ATL::CComFailCreator<E_FAIL>,                                    \
                              ::ATL::CComCreator<::ATL::CComAggObject<x>>>                       \
      _CreatorClass;
#define DECLARE_POLY_AGGREGATABLE(x) \
 public:                             \
  typedef ::ATL::CComCreator<::ATL::CComPolyObject<x>> _CreatorClass;

#define DECLARE_CLASSFACTORY_EX(cf) \
 public:                            \
  typedef ::ATL::CComCreator<::ATL::CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(::ATL::CComClassFactory)

#define DECLARE_REGISTRY_RESOURCEID(x) \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) { return _Module.UpdateRegistryFromResource(x, bRegister); }
#define DECLARE_NO_REGISTRY() \
  static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }

// The table of creatable classes of the module.
#define BEGIN_OBJECT_MAP(x) static ::ATL::_ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                      \
  {&(clsid), &class ::UpdateRegistry, &class ::_ClassFactoryCreatorClass::CreateInstance,               \
   &class ::_CreatorClass::CreateInstance, nullptr, 0, &class ::GetObjectDescription,                   \
   &class ::GetCategoryMap, &class ::ObjectMain},
#define END_OBJECT_MAP() {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr}};

namespace ATL {

// ---- class factory and coclass -----------------------------------------------------------------------

// The class object of a creatable class. CreateInstance follows the aggregation rules: an outer
// object may only ask for IID_IUnknown.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override {
    if (ppvObj == nullptr) return E_POINTER;
    *ppvObj = nullptr;
    if (pUnkOuter != nullptr && !InlineIsEqualUnknown(riid)) return CLASS_E_NOAGGREGATION;
    if (m_pfnCreateInstance == nullptr) return E_UNEXPECTED;
    return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
    if (fLock)
      _Module.Lock();
    else
      _Module.Unlock();
    return S_OK;
  }
  // The creator of the instances (the object map's pfnCreateInstance).
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)
  typedef T _CoClass;
  static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
  static LPCSTR WINAPI GetObjectDescription() { return nullptr; }

  // Creates an instance inside the module and queries it for Q.
  template <class Q>
  static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp) {
    return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), reinterpret_cast<void**>(pp));
  }
  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
  }
};

// ---- error info --------------------------------------------------------------------------------------

// Answers S_OK for the one interface *piid and S_FALSE for any other.
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return InlineIsEqualGUID(riid, *piid) ? S_OK : S_FALSE;
  }
};

// ---- copy policies and enumerators -----------------------------------------------------------------

template <class T>
class _Copy {
 public:
  static HRESULT copy(T* p1, const T* p2) {
    std::memcpy(static_cast<void*>(p1), static_cast<const void*>(p2), sizeof(T));
    return S_OK;
  }
  static void init(T*) {}
  static void destroy(T*) {}
};

template <>
class _Copy<VARIANT> {
 public:
  static HRESULT copy(VARIANT* p1, const VARIANT* p2) {
    p1->vt = VT_EMPTY;
    return ::VariantCopy(p1, p2);
  }
  static void init(VARIANT* p) { p->vt = VT_EMPTY; }
  static void destroy(VARIANT* p) { ::VariantClear(p); }
};

template <>
class _Copy<CONNECTDATA> {
 public:
  static HRESULT copy(CONNECTDATA* p1, const CONNECTDATA* p2) {
    *p1 = *p2;
    if (p1->pUnk) p1->pUnk->AddRef();
    return S_OK;
  }
  static void init(CONNECTDATA*) {}
  static void destroy(CONNECTDATA* p) {
    if (p->pUnk) p->pUnk->Release();
  }
};

template <>
class _Copy<LPOLESTR> {
 public:
  static HRESULT copy(LPOLESTR* p1, const LPOLESTR* p2) {
    *p1 = nullptr;
    if (*p2 == nullptr) return S_OK;
    size_t n = static_cast<size_t>(::lstrlenW(*p2));
    *p1 = static_cast<LPOLESTR>(::CoTaskMemAlloc((n + 1) * sizeof(OLECHAR)));
    if (*p1 == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*p1, *p2, (n + 1) * sizeof(OLECHAR));
    return S_OK;
  }
  static void init(LPOLESTR* p) { *p = nullptr; }
  static void destroy(LPOLESTR* p) { ::CoTaskMemFree(*p); }
};

template <class T>
class _CopyInterface {
 public:
  static HRESULT copy(T** p1, T* const* p2) {
    *p1 = *p2;
    if (*p1) (*p1)->AddRef();
    return S_OK;
  }
  static void init(T** p) { *p = nullptr; }
  static void destroy(T** p) {
    if (*p) (*p)->Release();
  }
};

enum CComEnumFlags {
  AtlFlagNoCopy = 0,       // the data belongs to pUnk, which is kept alive
  AtlFlagTakeOwnership = 2,  // the enumerator deletes[] the array (without destroying the items)
  AtlFlagCopy = 3,         // the enumerator copies the items and owns the copy
};

// The methods of an enumerator interface Base (Next, Skip, Reset, Clone) over an array of T.
template <class Base, const IID* piid, class T, class Copy>
class CComEnumImpl : public Base {
 public:
  CComEnumImpl() = default;
  virtual ~CComEnumImpl() {
    if (m_dwFlags & BitOwn) {
      if (m_dwFlags & BitCopy)
        for (T* p = m_begin; p != m_end; ++p) Copy::destroy(p);
      delete[] m_begin;
    }
  }
  CComEnumImpl(const CComEnumImpl&) = delete;
  CComEnumImpl& operator=(const CComEnumImpl&) = delete;

  HRESULT STDMETHODCALLTYPE Next(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    if (rgelt == nullptr || (celt > 1 && pceltFetched == nullptr)) return E_POINTER;
    if (m_begin == nullptr && m_end != nullptr) return E_FAIL;
    ULONG left = static_cast<ULONG>(m_end - m_iter);
    ULONG n = celt < left ? celt : left;
    HRESULT hr = CopyItems(rgelt, m_iter, n);
    if (FAILED(hr)) return hr;
    m_iter += n;
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    ULONG left = static_cast<ULONG>(m_end - m_iter);
    if (celt > left) {
      m_iter = m_end;
      return S_FALSE;
    }
    m_iter += celt;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_iter = m_begin;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(Base** ppEnum) override;

  // Sets the enumerated range. pUnk (may be null) is kept alive as long as the enumerator, so
  // that data it owns stays valid.
  HRESULT Init(T* begin, T* end, IUnknown* pUnk, CComEnumFlags flags = AtlFlagNoCopy) {
    if (flags == AtlFlagCopy) {
      size_t n = static_cast<size_t>(end - begin);
      T* copy = new (std::nothrow) T[n ? n : 1];
      if (copy == nullptr) return E_OUTOFMEMORY;
      HRESULT hr = CopyItems(copy, begin, n);
      if (FAILED(hr)) {
        delete[] copy;
        return hr;
      }
      m_begin = copy;
      m_end = copy + n;
    } else {
      m_begin = begin;
      m_end = end;
    }
    m_iter = m_begin;
    m_spUnk = pUnk;
    m_dwFlags = static_cast<DWORD>(flags);
    return S_OK;
  }

  CComPtr<IUnknown> m_spUnk;
  T* m_begin = nullptr;
  T* m_end = nullptr;
  T* m_iter = nullptr;
  DWORD m_dwFlags = 0;

 protected:
  enum FlagBits { BitCopy = 1, BitOwn = 2 };

 private:
  // Copies n items into to; on a failure the items copied so far are destroyed again.
  static HRESULT CopyItems(T* to, const T* from, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      Copy::init(&to[i]);
      HRESULT hr = Copy::copy(&to[i], &from[i]);
      if (FAILED(hr)) {
        for (size_t j = 0; j < i; ++j) Copy::destroy(&to[j]);
        return hr;
      }
    }
    return S_OK;
  }
};

// A complete enumerator object: create it with CComObject<CComEnum<...>>::CreateInstance, Init it
// and query it for the enumerator interface.
template <class Base, const IID* piid, class T, class Copy, class ThreadModel = CComObjectThreadModel>
class CComEnum : public CComEnumImpl<Base, piid, T, Copy>, public CComObjectRootEx<ThreadModel> {
 public:
  typedef CComEnum<Base, piid, T, Copy, ThreadModel> _CComEnum;
  typedef CComEnumImpl<Base, piid, T, Copy> _CComEnumBase;
  BEGIN_COM_MAP(_CComEnum)
  COM_INTERFACE_ENTRY_IID(*piid, _CComEnumBase)
  END_COM_MAP()
};

// A clone shares the data: it keeps this enumerator (for copied data) or its owner alive.
template <class Base, const IID* piid, class T, class Copy>
HRESULT STDMETHODCALLTYPE CComEnumImpl<Base, piid, T, Copy>::Clone(Base** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  typedef CComObject<CComEnum<Base, piid, T, Copy>> _Clone;
  _Clone* p = nullptr;
  HRESULT hr = _Clone::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  IUnknown* pOwner = (m_dwFlags & BitCopy) ? static_cast<IUnknown*>(static_cast<Base*>(this)) : m_spUnk.p;
  hr = p->Init(m_begin, m_end, pOwner, AtlFlagNoCopy);
  if (SUCCEEDED(hr)) {
    p->m_iter = p->m_begin + (m_iter - m_begin);
    hr = p->_InternalQueryInterface(*piid, reinterpret_cast<void**>(ppEnum));
  }
  if (FAILED(hr)) delete p;
  return hr;
}

// Hands out a new enumerator object Enum (a CComObject<CComEnum<...>>) over a copy of
// [begin, end), queried for iid; the object is destroyed again when Init or the query fails.
template <class Enum, class T>
HRESULT AtlHandOutCopyEnum(T* begin, T* end, REFIID iid, void** ppEnum) {
  Enum* pEnum = nullptr;
  HRESULT hr = Enum::CreateInstance(&pEnum);
  if (FAILED(hr)) return hr;
  hr = pEnum->Init(begin, end, nullptr, AtlFlagCopy);
  if (SUCCEEDED(hr)) hr = pEnum->_InternalQueryInterface(iid, ppEnum);
  if (FAILED(hr)) delete pEnum;
  return hr;
}

// ---- connection points -----------------------------------------------------------------------------------

// A growable array of sinks. Each sink has a slot and a cookie; Remove empties the slot without
// moving the others, so that a loop over the slots by index stays valid while a sink is removed
// (or added) during the loop. Empty slots are reused by later Adds, with new cookies.
class CComDynamicUnkArray {
 public:
  CComDynamicUnkArray() = default;
  ~CComDynamicUnkArray() { clear(); }
  CComDynamicUnkArray(const CComDynamicUnkArray&) = delete;
  CComDynamicUnkArray& operator=(const CComDynamicUnkArray&) = delete;

  // Stores pUnk (the array takes over its reference) and gives its cookie; 0 when out of memory.
  DWORD Add(IUnknown* pUnk) {
    int slot = -1;
    for (int i = 0; i < m_nSize; ++i)
      if (m_ppUnk[i] == nullptr) {
        slot = i;
        break;
      }
    if (slot < 0) {
      int nNew = m_nSize ? m_nSize * 2 : 4;
      if (nNew <= m_nSize) return 0;
      IUnknown** pp = new (std::nothrow) IUnknown*[static_cast<size_t>(nNew)];
      DWORD* pc = new (std::nothrow) DWORD[static_cast<size_t>(nNew)];
      if (pp == nullptr || pc == nullptr) {
        delete[] pp;
        delete[] pc;
        return 0;
      }
      for (int i = 0; i < nNew; ++i) {
        pp[i] = i < m_nSize ? m_ppUnk[i] : nullptr;
        pc[i] = i < m_nSize ? m_pCookies[i] : 0;
      }
      delete[] m_ppUnk;
      delete[] m_pCookies;
      m_ppUnk = pp;
      m_pCookies = pc;
      slot = m_nSize;
      m_nSize = nNew;
    }
    if (++m_dwNextCookie == 0) ++m_dwNextCookie;
    m_ppUnk[slot] = pUnk;
    m_pCookies[slot] = m_dwNextCookie;
    return m_dwNextCookie;
  }
  // Empties the slot of dwCookie; false when no sink has that cookie. The caller releases the
  // sink (GetUnknown before Remove).
  BOOL Remove(DWORD dwCookie) {
    int i = Find(dwCookie);
    if (i < 0) return FALSE;
    m_ppUnk[i] = nullptr;
    m_pCookies[i] = 0;
    return TRUE;
  }
  IUnknown* GetUnknown(DWORD dwCookie) const {
    int i = Find(dwCookie);
    return i < 0 ? nullptr : m_ppUnk[i];
  }
  DWORD GetCookie(IUnknown** ppFind) const {
    if (ppFind == nullptr || ppFind < m_ppUnk || ppFind >= m_ppUnk + m_nSize) return 0;
    return m_pCookies[ppFind - m_ppUnk];
  }
  // The sink in slot nIndex; null for an empty slot or an index out of range.
  IUnknown* GetAt(int nIndex) const { return (nIndex >= 0 && nIndex < m_nSize) ? m_ppUnk[nIndex] : nullptr; }
  int GetSize() const { return m_nSize; }
  IUnknown** begin() { return m_ppUnk; }
  IUnknown** end() { return m_ppUnk + m_nSize; }
  // Releases every sink and frees the slots.
  void clear() {
    IUnknown** pp = m_ppUnk;
    int n = m_nSize;
    m_ppUnk = nullptr;
    m_nSize = 0;
    delete[] m_pCookies;
    m_pCookies = nullptr;
    for (int i = 0; i < n; ++i)
      if (pp[i]) pp[i]->Release();
    delete[] pp;
  }

 private:
  int Find(DWORD dwCookie) const {
    if (dwCookie == 0) return -1;
    for (int i = 0; i < m_nSize; ++i)
      if (m_pCookies[i] == dwCookie && m_ppUnk[i] != nullptr) return i;
    return -1;
  }

  IUnknown** m_ppUnk = nullptr;
  DWORD* m_pCookies = nullptr;
  int m_nSize = 0;
  DWORD m_dwNextCookie = 0;
};

// Finds the connection point of one outgoing interface inside its container (one base per id).
template <const IID* piid>
class _ICPLocator {
 public:
  IConnectionPoint* _LocCP() { return m_pLocatedCP; }

 protected:
  IConnectionPoint* m_pLocatedCP = nullptr;
};

// The connection point of the outgoing interface *piid of the container T (a base of T). The
// connection point is an object inside T with an identity of its own (its QueryInterface answers
// IUnknown and IConnectionPoint) and T's reference count. Advise keeps the sink's *piid pointer
// in m_vec; firing code loops over m_vec by index (see CComDynamicUnkArray).
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : public _ICPLocator<piid> {
  class Point final : public IConnectionPoint {
   public:
    explicit Point(IConnectionPointImpl* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      if (ppv == nullptr) return E_POINTER;
      if (InlineIsEqualUnknown(riid) || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
      }
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->Container()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->Container()->Release(); }
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override {
      return m_owner->GetConnectionInterface(pIID);
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
      return m_owner->GetConnectionPointContainer(ppCPC);
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
      return m_owner->Advise(pUnkSink, pdwCookie);
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override { return m_owner->Unadvise(dwCookie); }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override {
      return m_owner->EnumConnections(ppEnum);
    }

   private:
    IConnectionPointImpl* m_owner;
  };

 public:
  typedef CDV _CDV;
  IConnectionPointImpl() : m_point(this) { this->m_pLocatedCP = &m_point; }
  ~IConnectionPointImpl() = default;  // m_vec releases the sinks left
  IConnectionPointImpl(const IConnectionPointImpl&) = delete;
  IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;

  HRESULT GetConnectionInterface(IID* piid2) {
    if (piid2 == nullptr) return E_POINTER;
    *piid2 = *piid;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppContainer) {
    if (ppContainer == nullptr) return E_POINTER;
    return Container()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppContainer));
  }
  // A null sink gives E_POINTER, a sink without the outgoing interface CONNECT_E_CANNOTCONNECT.
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (pdwCookie == nullptr) return E_POINTER;
    *pdwCookie = 0;
    if (pUnkSink == nullptr) return E_POINTER;
    IUnknown* p = nullptr;
    if (FAILED(pUnkSink->QueryInterface(*piid, reinterpret_cast<void**>(&p))) || p == nullptr)
      return CONNECT_E_CANNOTCONNECT;
    T* pT = Container();
    pT->Lock();
    DWORD dwCookie = m_vec.Add(p);
    pT->Unlock();
    if (dwCookie == 0) {
      p->Release();
      return CONNECT_E_ADVISELIMIT;
    }
    *pdwCookie = dwCookie;
    return S_OK;
  }
  // An unknown cookie gives CONNECT_E_NOCONNECTION. The sink is released after the slot is
  // emptied, so a sink may Unadvise itself while an event is being fired to it.
  HRESULT Unadvise(DWORD dwCookie) {
    T* pT = Container();
    pT->Lock();
    IUnknown* p = m_vec.GetUnknown(dwCookie);
    BOOL removed = m_vec.Remove(dwCookie);
    pT->Unlock();
    if (!removed) return CONNECT_E_NOCONNECTION;
    if (p) p->Release();
    return S_OK;
  }
  HRESULT EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    typedef CComObject<CComEnum<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, _Copy<CONNECTDATA>>> Enum;
    // The copy (which holds its own references on the sinks) is made under the lock.
    T* pT = Container();
    pT->Lock();
    std::vector<CONNECTDATA> items;
    for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp)
      if (*pp) items.push_back(CONNECTDATA{*pp, m_vec.GetCookie(pp)});
    HRESULT hr = AtlHandOutCopyEnum<Enum>(items.data(), items.data() + items.size(), IID_IEnumConnections,
                                          reinterpret_cast<void**>(ppEnum));
    pT->Unlock();
    return hr;
  }

  CDV m_vec;

 private:
  T* Container() { return static_cast<T*>(this); }
  Point m_point;
};

// The connection-point map: one CONNECTION_POINT_ENTRY per outgoing interface of the class.
struct _ATL_CONNMAP_ENTRY {
  IConnectionPoint* (*pfnLocate)(void* pThis);
};

// IConnectionPointContainer over the class's connection-point map.
template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    typedef CComObject<CComEnum<IEnumConnectionPoints, &IID_IEnumConnectionPoints, IConnectionPoint*,
                                _CopyInterface<IConnectionPoint>>>
        Enum;
    T* pT = static_cast<T*>(this);
    int n = 0;
    const _ATL_CONNMAP_ENTRY* pEntry = T::GetConnMap(&n);
    std::vector<IConnectionPoint*> points;
    for (int i = 0; i < n; ++i) points.push_back(pEntry[i].pfnLocate(pT));
    return AtlHandOutCopyEnum<Enum>(points.data(), points.data() + points.size(), IID_IEnumConnectionPoints,
                                    reinterpret_cast<void**>(ppEnum));
  }
  // Any id without a connection point gives CONNECT_E_NOCONNECTION.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    if (ppCP == nullptr) return E_POINTER;
    *ppCP = nullptr;
    T* pT = static_cast<T*>(this);
    int n = 0;
    const _ATL_CONNMAP_ENTRY* pEntry = T::GetConnMap(&n);
    for (int i = 0; i < n; ++i) {
      IConnectionPoint* pCP = pEntry[i].pfnLocate(pT);
      IID iid;
      if (pCP != nullptr && SUCCEEDED(pCP->GetConnectionInterface(&iid)) && iid == riid) {
        pCP->AddRef();
        *ppCP = pCP;
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
};

}  // namespace ATL

#define BEGIN_CONNECTION_POINT_MAP(x)                                              \
  typedef x _atl_conn_classtype;                                                   \
  static const ::ATL::_ATL_CONNMAP_ENTRY* GetConnMap(int* pnEntries) {             \
    static const ::ATL::_ATL_CONNMAP_ENTRY _entries[] = {
#define CONNECTION_POINT_ENTRY(iid)                                                       \
  {[](void* pThis) -> IConnectionPoint* {                                                 \
     return static_cast<::ATL::_ICPLocator<&(iid)>*>(static_cast<_atl_conn_classtype*>(pThis))->_LocCP(); \
   }},
#define END_CONNECTION_POINT_MAP()                                                  \
  {nullptr}                                                                         \
  }                                                                                 \
  ;                                                                                 \
  if (pnEntries) *pnEntries = static_cast<int>(sizeof(_entries) / sizeof(_entries[0])) - 1; \
  return _entries;                                                                  \
  }
