// The base of the ATL subset: threading models and critical sections, interface pointers,
// BSTR and VARIANT owners, narrow/wide conversions (the ANSI code page of the stand-in is
// UTF-8), the object-map entry, the module class CComModule and the registrar that runs
// registry scripts.
//
// The module that uses these classes defines the one module object `CComModule _Module`.
#pragma once

#include <climits>
#include <cstring>
#include <forward_list>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"

namespace ATL {

// ---- threading models -----------------------------------------------------------------------

// A critical section that does nothing, for objects used from one thread only.
class CComFakeCriticalSection {
 public:
  HRESULT Lock() { return S_OK; }
  HRESULT Unlock() { return S_OK; }
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
};

// A critical section with explicit Init and Term.
class CComCriticalSection {
 public:
  CComCriticalSection() noexcept : m_sec{} {}
  CComCriticalSection(const CComCriticalSection&) = delete;
  CComCriticalSection& operator=(const CComCriticalSection&) = delete;
  HRESULT Lock() {
    EnterCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Unlock() {
    LeaveCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Init() {
    InitializeCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Term() {
    DeleteCriticalSection(&m_sec);
    return S_OK;
  }
  CRITICAL_SECTION m_sec;
};

// A critical section that is initialised by its constructor and deleted by its destructor.
class CComAutoCriticalSection : public CComCriticalSection {
 public:
  CComAutoCriticalSection() { CComCriticalSection::Init(); }
  ~CComAutoCriticalSection() { CComCriticalSection::Term(); }

 private:
  HRESULT Init();  // not callable: the constructor does it
  HRESULT Term();
};

// Holds a lock for a scope.
template <class TLock>
class CComCritSecLock {
 public:
  explicit CComCritSecLock(TLock& cs, bool bInitialLock = true) : m_cs(cs), m_bLocked(false) {
    if (bInitialLock) Lock();
  }
  ~CComCritSecLock() {
    if (m_bLocked) Unlock();
  }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;
  HRESULT Lock() {
    HRESULT hr = m_cs.Lock();
    if (SUCCEEDED(hr)) m_bLocked = true;
    return hr;
  }
  void Unlock() {
    m_cs.Unlock();
    m_bLocked = false;
  }

 private:
  TLock& m_cs;
  bool m_bLocked;
};

// Plain reference counts: objects of the single-threaded apartment.
class CComSingleThreadModel {
 public:
  static ULONG WINAPI Increment(LONG* p) { return static_cast<ULONG>(++(*p)); }
  static ULONG WINAPI Decrement(LONG* p) { return static_cast<ULONG>(--(*p)); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComSingleThreadModel ThreadModelNoCS;
};

// Interlocked reference counts without a per-object critical section.
class CComMultiThreadModelNoCS {
 public:
  static ULONG WINAPI Increment(LONG* p) { return static_cast<ULONG>(InterlockedIncrement(p)); }
  static ULONG WINAPI Decrement(LONG* p) { return static_cast<ULONG>(InterlockedDecrement(p)); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

// Interlocked reference counts and real critical sections.
class CComMultiThreadModel : public CComMultiThreadModelNoCS {
 public:
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComCriticalSection CriticalSection;
};

// Objects of the module are apartment objects; the module's own globals (lock count, class
// objects) may be touched from any thread.
typedef CComSingleThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

inline bool InlineIsEqualUnknown(REFGUID rguid) { return rguid == IID_IUnknown; }

// ---- interface pointers -----------------------------------------------------------------------

template <class T>
class CComPtr {
 public:
  typedef T _PtrClass;
  CComPtr() noexcept : p(nullptr) {}
  CComPtr(T* lp) noexcept : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr<T>& lp) noexcept : CComPtr(lp.p) {}
  CComPtr(CComPtr<T>&& lp) noexcept : p(lp.p) { lp.p = nullptr; }
  ~CComPtr() {
    if (p) p->Release();
  }

  T* operator=(T* lp) noexcept {
    if (lp != p) {
      if (lp) lp->AddRef();
      T* old = p;
      p = lp;
      if (old) old->Release();
    }
    return p;
  }
  T* operator=(const CComPtr<T>& lp) noexcept { return *this = lp.p; }
  T* operator=(CComPtr<T>&& lp) noexcept {
    if (this != std::addressof(lp)) {
      T* old = p;
      p = lp.p;
      lp.p = nullptr;
      if (old) old->Release();
    }
    return p;
  }
  // Assignment from another interface type queries for T.
  template <class Q>
  T* operator=(const CComPtr<Q>& lp) {
    if (static_cast<void*>(lp.p) != static_cast<void*>(p)) {
      T* q = nullptr;
      if (lp.p) lp.p->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&q));
      Attach(q);
    }
    return p;
  }

  operator T*() const noexcept { return p; }
  T& operator*() const { return *p; }
  // The address of the pointer, for out-parameters; the pointer must be empty.
  T** operator&() noexcept { return &p; }
  T* operator->() const noexcept { return p; }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator<(T* pT) const noexcept { return p < pT; }
  bool operator==(T* pT) const noexcept { return p == pT; }
  bool operator!=(T* pT) const noexcept { return p != pT; }
  bool operator==(const CComPtr<T>& other) const noexcept { return p == other.p; }
  bool operator!=(const CComPtr<T>& other) const noexcept { return p != other.p; }

  void Release() noexcept {
    T* old = p;
    if (old) {
      p = nullptr;
      old->Release();
    }
  }
  // True when both pointers belong to one COM object (same IUnknown).
  bool IsEqualObject(IUnknown* pOther) const {
    if (p == nullptr && pOther == nullptr) return true;
    if (p == nullptr || pOther == nullptr) return false;
    CComPtr<IUnknown> a;
    CComPtr<IUnknown> b;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a.p));
    pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b.p));
    return a.p == b.p;
  }
  void Attach(T* p2) noexcept {
    T* old = p;
    p = p2;
    if (old) old->Release();
  }
  T* Detach() noexcept {
    T* pt = p;
    p = nullptr;
    return pt;
  }
  HRESULT CopyTo(T** ppT) const noexcept {
    if (ppT == nullptr) return E_POINTER;
    *ppT = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const {
    if (pp == nullptr) return E_POINTER;
    if (p == nullptr) {
      *pp = nullptr;
      return E_POINTER;
    }
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }
  HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    Release();
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
  }
  HRESULT CoCreateInstance(LPCOLESTR szProgID, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    CLSID clsid;
    HRESULT hr = ::CLSIDFromProgID(szProgID, &clsid);
    if (FAILED(hr)) {
      Release();
      return hr;
    }
    return CoCreateInstance(clsid, pUnkOuter, dwClsContext);
  }

  T* p;
};

// An interface pointer that queries what it is given for its interface.
template <class T, const IID* piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept {}
  CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr<T, piid>& lp) noexcept : CComPtr<T>(lp.p) {}
  CComQIPtr(IUnknown* lp) {
    if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
  }
  T* operator=(T* lp) noexcept { return CComPtr<T>::operator=(lp); }
  T* operator=(const CComQIPtr<T, piid>& lp) noexcept { return CComPtr<T>::operator=(lp.p); }
  T* operator=(IUnknown* lp) {
    T* q = nullptr;
    if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&q));
    this->Attach(q);
    return this->p;
  }
};

// For IUnknown the typed and the querying constructor and assignment would be the same
// functions: this form keeps only the querying ones, which give the object's identity.
template <>
class CComQIPtr<IUnknown, &IID_IUnknown> : public CComPtr<IUnknown> {
 public:
  CComQIPtr() noexcept {}
  CComQIPtr(IUnknown* lp) {
    if (lp) lp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&this->p));
  }
  CComQIPtr(const CComQIPtr<IUnknown, &IID_IUnknown>& lp) noexcept : CComPtr<IUnknown>(lp.p) {}
  IUnknown* operator=(IUnknown* lp) {
    IUnknown* q = nullptr;
    if (lp) lp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&q));
    Attach(q);
    return p;
  }
  IUnknown* operator=(const CComQIPtr<IUnknown, &IID_IUnknown>& lp) noexcept { return CComPtr<IUnknown>::operator=(lp.p); }
};

// ---- narrow / wide conversions ------------------------------------------------------------------
// Both directions go through the thread's ANSI code page, which is UTF-8 on the stand-in:
// no character is lost.

// Converts UTF-16 text of a given length (-1: up to the terminating zero) to narrow text.
inline std::string AtlW2AString(LPCWSTR psz, int cch = -1, UINT nCodePage = CP_ACP) {
  std::string out;
  if (psz == nullptr || cch == 0) return out;
  int n = WideCharToMultiByte(nCodePage, 0, psz, cch, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(nCodePage, 0, psz, cch, out.data(), n, nullptr, nullptr);
  if (cch < 0 && !out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

// Converts narrow text of a given length (-1: up to the terminating zero) to UTF-16.
inline std::u16string AtlA2WString(LPCSTR psz, int cb = -1, UINT nCodePage = CP_ACP) {
  std::u16string out;
  if (psz == nullptr || cb == 0) return out;
  int n = MultiByteToWideChar(nCodePage, 0, psz, cb, nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(nCodePage, 0, psz, cb, out.data(), n);
  if (cb < 0 && !out.empty() && out.back() == u'\0') out.pop_back();
  return out;
}

// Text converted by convert for the lifetime of the object; a null input gives a null pointer.
template <class In, class Text, Text (*convert)(In, int, UINT)>
class CAtlConvertedText {
 public:
  typedef typename Text::value_type Char;
  explicit CAtlConvertedText(In psz, UINT nCodePage = CP_ACP)
      : m_null(psz == nullptr), m_str(convert(psz, -1, nCodePage)) {}
  CAtlConvertedText(const CAtlConvertedText&) = delete;
  CAtlConvertedText& operator=(const CAtlConvertedText&) = delete;
  operator Char*() const { return m_null ? nullptr : const_cast<Char*>(m_str.c_str()); }

 private:
  bool m_null;
  Text m_str;
};

// Wide to narrow, and narrow to wide.
typedef CAtlConvertedText<LPCWSTR, std::string, &AtlW2AString> CW2A;
typedef CAtlConvertedText<LPCSTR, std::u16string, &AtlA2WString> CA2W;

typedef CW2A CW2CA;
typedef CA2W CA2CW;
typedef CW2A COLE2A;
typedef CA2W CA2OLE;
typedef CW2A COLE2CA;
typedef CA2W CA2COLE;

// The converted strings of one USES_CONVERSION scope; they live until the scope ends.
class CAtlConversionScope {
 public:
  LPSTR W2A(LPCWSTR psz) {
    if (psz == nullptr) return nullptr;
    m_narrow.push_front(AtlW2AString(psz));
    return m_narrow.front().data();
  }
  LPWSTR A2W(LPCSTR psz) {
    if (psz == nullptr) return nullptr;
    m_wide.push_front(AtlA2WString(psz));
    return m_wide.front().data();
  }

 private:
  std::forward_list<std::string> m_narrow;
  std::forward_list<std::u16string> m_wide;
};

}  // namespace ATL

#define USES_CONVERSION                    \
  ::ATL::CAtlConversionScope _atlConvScope; \
  (void)_atlConvScope
#define W2A(w) (_atlConvScope.W2A(w))
#define A2W(a) (_atlConvScope.A2W(a))
#define W2CA(w) (static_cast<LPCSTR>(W2A(w)))
#define A2CW(a) (static_cast<LPCWSTR>(A2W(a)))
#define OLE2A(w) W2A(w)
#define A2OLE(a) A2W(a)
#define OLE2CA(w) W2CA(w)
#define A2COLE(a) A2CW(a)
// The module's TCHAR text is narrow.
#define T2OLE(a) A2W(a)
#define OLE2T(w) W2A(w)
#define T2COLE(a) A2CW(a)
#define OLE2CT(w) W2CA(w)
#define T2A(a) (a)
#define A2T(a) (a)
#define T2W(a) A2W(a)
#define W2T(w) W2A(w)

namespace ATL {

// ---- BSTR owner -----------------------------------------------------------------------------------

class CComBSTR {
 public:
  BSTR m_str;

  CComBSTR() noexcept : m_str(nullptr) {}
  // A string of nSize characters, uninitialised except for the terminating zero.
  explicit CComBSTR(int nSize) : m_str(nSize > 0 ? ::SysAllocStringLen(nullptr, static_cast<UINT>(nSize)) : nullptr) {}
  CComBSTR(int nSize, LPCOLESTR sz) : m_str(nSize >= 0 ? ::SysAllocStringLen(sz, static_cast<UINT>(nSize)) : nullptr) {}
  CComBSTR(LPCOLESTR pSrc) : m_str(pSrc ? ::SysAllocString(pSrc) : nullptr) {}
  CComBSTR(LPCSTR pSrc) : m_str(nullptr) {
    if (pSrc) {
      std::u16string w = AtlA2WString(pSrc);
      m_str = ::SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    }
  }
  CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
  CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
  ~CComBSTR() { ::SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& src) {
    if (m_str != src.m_str) {
      BSTR copy = src.Copy();
      ::SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& src) noexcept {
    if (this != std::addressof(src)) {
      ::SysFreeString(m_str);
      m_str = src.m_str;
      src.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR pSrc) {
    if (pSrc != m_str) {
      BSTR copy = pSrc ? ::SysAllocString(pSrc) : nullptr;
      ::SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }
  CComBSTR& operator=(LPCSTR pSrc) {
    CComBSTR tmp(pSrc);
    return *this = std::move(tmp);
  }

  // Length in characters; a null BSTR is the empty string.
  unsigned int Length() const { return ::SysStringLen(m_str); }
  unsigned int ByteLength() const { return ::SysStringByteLen(m_str); }
  operator BSTR() const { return m_str; }
  // The address of the BSTR, for out-parameters; the string must be empty.
  BSTR* operator&() noexcept { return &m_str; }
  bool operator!() const { return m_str == nullptr; }

  BSTR Copy() const {
    if (m_str == nullptr) return nullptr;
    return ::SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), ::SysStringByteLen(m_str));
  }
  HRESULT CopyTo(BSTR* pbstr) const {
    if (pbstr == nullptr) return E_POINTER;
    *pbstr = Copy();
    if (*pbstr == nullptr && m_str != nullptr) return E_OUTOFMEMORY;
    return S_OK;
  }
  HRESULT CopyTo(VARIANT* pvarDest) const {
    if (pvarDest == nullptr) return E_POINTER;
    BSTR copy = Copy();
    if (copy == nullptr && m_str != nullptr) return E_OUTOFMEMORY;
    pvarDest->vt = VT_BSTR;
    pvarDest->bstrVal = copy;
    return S_OK;
  }
  void Attach(BSTR src) {
    if (m_str != src) {
      ::SysFreeString(m_str);
      m_str = src;
    }
  }
  BSTR Detach() noexcept {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }
  void Empty() {
    ::SysFreeString(m_str);
    m_str = nullptr;
  }

  HRESULT Append(LPCOLESTR lpsz, int nLen) {
    if (lpsz == nullptr || nLen <= 0) return S_OK;
    UINT n1 = Length();
    BSTR b = ::SysAllocStringLen(nullptr, n1 + static_cast<UINT>(nLen));
    if (b == nullptr) return E_OUTOFMEMORY;
    if (n1) std::memcpy(b, m_str, n1 * sizeof(OLECHAR));
    std::memcpy(b + n1, lpsz, static_cast<size_t>(nLen) * sizeof(OLECHAR));
    b[n1 + static_cast<UINT>(nLen)] = 0;
    ::SysFreeString(m_str);
    m_str = b;
    return S_OK;
  }
  HRESULT Append(LPCOLESTR lpsz) { return Append(lpsz, ::lstrlenW(lpsz)); }
  HRESULT Append(const CComBSTR& bstrSrc) { return Append(bstrSrc.m_str, static_cast<int>(bstrSrc.Length())); }
  HRESULT AppendBSTR(BSTR p) { return Append(p, static_cast<int>(::SysStringLen(p))); }
  HRESULT Append(LPCSTR lpsz) {
    if (lpsz == nullptr) return S_OK;
    std::u16string w = AtlA2WString(lpsz);
    return Append(w.data(), static_cast<int>(w.size()));
  }
  HRESULT Append(OLECHAR ch) { return Append(&ch, 1); }
  HRESULT Append(char ch) {
    OLECHAR w = static_cast<OLECHAR>(static_cast<unsigned char>(ch));
    return Append(&w, 1);
  }
  CComBSTR& operator+=(const CComBSTR& s) {
    Append(s);
    return *this;
  }
  CComBSTR& operator+=(LPCOLESTR s) {
    Append(s);
    return *this;
  }

  // Equality of the texts; a null BSTR equals the empty string.
  bool operator==(const CComBSTR& other) const { return Equal(m_str, Length(), other.m_str, other.Length()); }
  bool operator!=(const CComBSTR& other) const { return !(*this == other); }
  bool operator==(LPCOLESTR psz) const { return Equal(m_str, Length(), psz, static_cast<UINT>(::lstrlenW(psz))); }
  bool operator!=(LPCOLESTR psz) const { return !(*this == psz); }
  bool operator<(const CComBSTR& other) const {
    UINT n1 = Length(), n2 = other.Length();
    for (UINT i = 0; i < n1 && i < n2; ++i)
      if (m_str[i] != other.m_str[i]) return m_str[i] < other.m_str[i];
    return n1 < n2;
  }

  // Lower and upper case of the ASCII letters.
  HRESULT ToLower() {
    for (UINT i = 0, n = Length(); i < n; ++i)
      if (m_str[i] >= u'A' && m_str[i] <= u'Z') m_str[i] = static_cast<OLECHAR>(m_str[i] + 32);
    return S_OK;
  }
  HRESULT ToUpper() {
    for (UINT i = 0, n = Length(); i < n; ++i)
      if (m_str[i] >= u'a' && m_str[i] <= u'z') m_str[i] = static_cast<OLECHAR>(m_str[i] - 32);
    return S_OK;
  }

  // Loads string-table entry nID of a module.
  bool LoadString(HINSTANCE hInst, UINT nID) {
    char buf[1024];
    int n = ::LoadStringA(hInst, nID, buf, static_cast<int>(sizeof(buf)));
    if (n <= 0) return false;
    *this = static_cast<LPCSTR>(buf);
    return m_str != nullptr;
  }

 private:
  static bool Equal(const OLECHAR* a, UINT na, const OLECHAR* b, UINT nb) {
    if (na != nb) return false;
    return na == 0 || std::memcmp(a, b, na * sizeof(OLECHAR)) == 0;
  }
};

// ---- VARIANT owner ----------------------------------------------------------------------------------

class CComVariant : public tagVARIANT {
 public:
  CComVariant() noexcept { ::VariantInit(this); }
  ~CComVariant() { Clear(); }

  CComVariant(const VARIANT& varSrc) {
    ::VariantInit(this);
    InternalCopy(&varSrc);
  }
  CComVariant(const CComVariant& varSrc) : tagVARIANT() {
    ::VariantInit(this);
    InternalCopy(&varSrc);
  }
  // Every other constructor is the empty variant followed by the assignment of its value.
  CComVariant(LPCOLESTR lpszSrc) : CComVariant() { *this = lpszSrc; }
  CComVariant(LPCSTR lpszSrc) : CComVariant() { *this = lpszSrc; }
  CComVariant(const CComBSTR& bstrSrc) : CComVariant() { *this = bstrSrc; }
  CComVariant(bool bSrc) : CComVariant() { *this = bSrc; }
  CComVariant(int nSrc, VARTYPE vtSrc = VT_I4) : CComVariant() {
    SetValue(vtSrc == VT_INT ? VT_INT : VT_I4, &tagVARIANT::lVal, nSrc);
  }
  CComVariant(unsigned int nSrc, VARTYPE vtSrc = VT_UI4) : CComVariant() {
    SetValue(vtSrc == VT_UINT ? VT_UINT : VT_UI4, &tagVARIANT::ulVal, nSrc);
  }
  CComVariant(BYTE nSrc) : CComVariant() { *this = nSrc; }
  CComVariant(short nSrc) : CComVariant() { *this = nSrc; }
  CComVariant(unsigned short nSrc) : CComVariant() { *this = nSrc; }
  CComVariant(char cSrc) : CComVariant() { *this = cSrc; }
  CComVariant(LONGLONG nSrc) : CComVariant() { *this = nSrc; }
  CComVariant(ULONGLONG nSrc) : CComVariant() { *this = nSrc; }
  CComVariant(float fltSrc) : CComVariant() { *this = fltSrc; }
  CComVariant(double dblSrc, VARTYPE vtSrc = VT_R8) : CComVariant() {
    SetValue(vtSrc == VT_DATE ? VT_DATE : VT_R8, &tagVARIANT::dblVal, dblSrc);
  }
  CComVariant(IDispatch* pSrc) : CComVariant() { *this = pSrc; }
  CComVariant(IUnknown* pSrc) : CComVariant() { *this = pSrc; }

  CComVariant& operator=(const CComVariant& varSrc) {
    if (this != &varSrc) InternalCopy(&varSrc);
    return *this;
  }
  CComVariant& operator=(const VARIANT& varSrc) {
    if (static_cast<const VARIANT*>(this) != &varSrc) InternalCopy(&varSrc);
    return *this;
  }
  CComVariant& operator=(LPCOLESTR lpszSrc) {
    return SetBstr(lpszSrc ? ::SysAllocString(lpszSrc) : nullptr, lpszSrc != nullptr);
  }
  CComVariant& operator=(LPCSTR lpszSrc) { return SetBstr(CComBSTR(lpszSrc).Detach(), lpszSrc != nullptr); }
  CComVariant& operator=(const CComBSTR& bstrSrc) { return *this = static_cast<LPCOLESTR>(bstrSrc.m_str); }
  CComVariant& operator=(bool bSrc) {
    return SetValue(VT_BOOL, &tagVARIANT::boolVal, bSrc ? VARIANT_TRUE : VARIANT_FALSE);
  }
  CComVariant& operator=(int nSrc) { return SetValue(VT_I4, &tagVARIANT::lVal, nSrc); }
  CComVariant& operator=(unsigned int nSrc) { return SetValue(VT_UI4, &tagVARIANT::ulVal, nSrc); }
  CComVariant& operator=(BYTE nSrc) { return SetValue(VT_UI1, &tagVARIANT::bVal, nSrc); }
  CComVariant& operator=(short nSrc) { return SetValue(VT_I2, &tagVARIANT::iVal, nSrc); }
  CComVariant& operator=(unsigned short nSrc) { return SetValue(VT_UI2, &tagVARIANT::uiVal, nSrc); }
  CComVariant& operator=(char cSrc) { return SetValue(VT_I1, &tagVARIANT::cVal, cSrc); }
  CComVariant& operator=(LONGLONG nSrc) { return SetValue(VT_I8, &tagVARIANT::llVal, nSrc); }
  CComVariant& operator=(ULONGLONG nSrc) { return SetValue(VT_UI8, &tagVARIANT::ullVal, nSrc); }
  CComVariant& operator=(float fltSrc) { return SetValue(VT_R4, &tagVARIANT::fltVal, fltSrc); }
  CComVariant& operator=(double dblSrc) { return SetValue(VT_R8, &tagVARIANT::dblVal, dblSrc); }
  CComVariant& operator=(IDispatch* pSrc) {
    if (pSrc) pSrc->AddRef();  // before the Clear, which may release the same object
    return SetValue(VT_DISPATCH, &tagVARIANT::pdispVal, pSrc);
  }
  CComVariant& operator=(IUnknown* pSrc) {
    if (pSrc) pSrc->AddRef();  // before the Clear, which may release the same object
    return SetValue(VT_UNKNOWN, &tagVARIANT::punkVal, pSrc);
  }

  // Equality of type and value (strings by text, interfaces by pointer).
  bool operator==(const VARIANT& varSrc) const {
    if (this == &varSrc) return true;
    if (vt != varSrc.vt) return false;
    switch (vt) {
      case VT_EMPTY:
      case VT_NULL:
        return true;
      case VT_BOOL:
        return boolVal == varSrc.boolVal;
      case VT_UI1:
      case VT_I1:
        return bVal == varSrc.bVal;
      case VT_I2:
      case VT_UI2:
        return iVal == varSrc.iVal;
      case VT_I4:
      case VT_UI4:
      case VT_INT:
      case VT_UINT:
      case VT_ERROR:
        return lVal == varSrc.lVal;
      case VT_I8:
      case VT_UI8:
        return llVal == varSrc.llVal;
      case VT_R4:
        return fltVal == varSrc.fltVal;
      case VT_R8:
      case VT_DATE:
        return dblVal == varSrc.dblVal;
      case VT_BSTR: {
        UINT n1 = ::SysStringLen(bstrVal), n2 = ::SysStringLen(varSrc.bstrVal);
        return n1 == n2 && (n1 == 0 || std::memcmp(bstrVal, varSrc.bstrVal, n1 * sizeof(OLECHAR)) == 0);
      }
      case VT_UNKNOWN:
      case VT_DISPATCH:
        return punkVal == varSrc.punkVal;
      default:
        return std::memcmp(&llVal, &varSrc.llVal, sizeof(llVal)) == 0;
    }
  }
  bool operator!=(const VARIANT& varSrc) const { return !(*this == varSrc); }
  bool operator==(const CComVariant& varSrc) const { return *this == static_cast<const VARIANT&>(varSrc); }
  bool operator!=(const CComVariant& varSrc) const { return !(*this == varSrc); }

  HRESULT Clear() { return ::VariantClear(this); }
  HRESULT ClearToZero() {
    HRESULT hr = ::VariantClear(this);
    std::memset(&llVal, 0, sizeof(brecVal));
    return hr;
  }
  HRESULT Copy(const VARIANT* pSrc) { return ::VariantCopy(this, pSrc); }
  // The value as text: a copy of a VT_BSTR (null stays null), any other type converted.
  HRESULT CopyTo(BSTR* pstrDest) const {
    if (pstrDest == nullptr) return E_POINTER;
    *pstrDest = nullptr;
    CComVariant tmp;
    HRESULT hr = ::VariantChangeType(&tmp, this, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    *pstrDest = tmp.DetachBSTR();
    return S_OK;
  }
  // Takes over the contents of pSrc, which is left empty.
  HRESULT Attach(VARIANT* pSrc) {
    if (pSrc == nullptr) return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    std::memcpy(static_cast<VARIANT*>(this), pSrc, sizeof(VARIANT));
    pSrc->vt = VT_EMPTY;
    return S_OK;
  }
  // Hands the contents over to pDest (which is cleared first); this is left empty.
  HRESULT Detach(VARIANT* pDest) {
    if (pDest == nullptr) return E_POINTER;
    HRESULT hr = ::VariantClear(pDest);
    if (FAILED(hr)) return hr;
    std::memcpy(pDest, static_cast<VARIANT*>(this), sizeof(VARIANT));
    vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr) {
    return ::VariantChangeType(this, pSrc ? pSrc : static_cast<VARIANT*>(this), 0, vtNew);
  }

 private:
  // Replaces the value with one of type type, held in the member m.
  template <class M, class T>
  CComVariant& SetValue(VARTYPE type, M tagVARIANT::*m, T value) {
    Clear();
    vt = type;
    this->*m = value;
    return *this;
  }
  // A VT_BSTR holding b, made before the old value is cleared; VT_ERROR with E_OUTOFMEMORY when
  // a text was given but b could not be made.
  CComVariant& SetBstr(BSTR b, bool textGiven) {
    SetValue(VT_BSTR, &tagVARIANT::bstrVal, b);
    if (b == nullptr && textGiven) {
      vt = VT_ERROR;
      scode = E_OUTOFMEMORY;
    }
    return *this;
  }
  // The BSTR of a VT_BSTR variant, handed over.
  BSTR DetachBSTR() {
    BSTR b = bstrVal;
    vt = VT_EMPTY;
    bstrVal = nullptr;
    return b;
  }
  void InternalCopy(const VARIANT* pSrc) {
    HRESULT hr = Copy(pSrc);
    if (FAILED(hr)) {
      vt = VT_ERROR;
      scode = hr;
    }
  }
};

// ---- the object map -------------------------------------------------------------------------------

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);
typedef HRESULT(WINAPI _ATL_CREATORARGFUNC)(void* pv, REFIID riid, LPVOID* ppv, DWORD_PTR dw);
typedef LPCSTR(WINAPI _ATL_DESCRIPTIONFUNC)();

struct _ATL_CATMAP_ENTRY {
  int iType;
  const GUID* pcatid;
};
#define _ATL_CATMAP_ENTRY_END 0
#define _ATL_CATMAP_ENTRY_IMPLEMENTED 1
#define _ATL_CATMAP_ENTRY_REQUIRED 2
typedef const _ATL_CATMAP_ENTRY*(WINAPI _ATL_CATMAPFUNC)();

// One row of the module's table of creatable classes.
struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;  // creates the class object
  _ATL_CREATORFUNC* pfnCreateInstance;  // creates an instance; handed to the class object
  IUnknown* pCF;                        // the cached class object, null until first requested
  DWORD dwRegister;
  _ATL_DESCRIPTIONFUNC* pfnGetObjectDescription;
  _ATL_CATMAPFUNC* pfnGetCategoryMap;
  void(WINAPI* pfnObjectMain)(bool bStarting);
};

// A row of a registry script's replacement table; the table ends with a row of nulls.
struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

// ---- the registrar ----------------------------------------------------------------------------------
//
// Runs registry scripts:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {GUID} = s 'Description'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// A key is a name (quoted with '...' or bare), optionally with its default value (= s 'text' or
// = d 'number') and a block of subkeys and named values (val NAME = s '...' / = d '...'). Texts
// are UTF-8; '' inside a quoted text is one quote; %NAME% is replaced from the replacement table
// (names compared without regard to case) and %% is a percent sign. Root keys: HKCR,
// HKEY_CLASSES_ROOT, HKLM, HKEY_LOCAL_MACHINE.
//
// Registration creates the keys and writes the values; a ForceRemove key is first deleted with
// its whole subtree, a Delete key is deleted and not written.
// Removal: a ForceRemove key is deleted with its subtree; a NoRemove key is never deleted (its
// subkeys are processed); any other key is processed child-first and then deleted only when it
// has no subkeys left and no values other than the default value that the script gives it, so
// that keys shared with other registrations (HKLM\Software, a vendor's key) survive. Named values
// of the script are deleted. What is absent is skipped without error. The whole script is parsed
// before anything is written, so a script with a syntax error changes nothing.
class QVPLATFORM_API CRegObject {
 public:
  CRegObject();
  ~CRegObject();
  CRegObject(const CRegObject&) = delete;
  CRegObject& operator=(const CRegObject&) = delete;

  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}

  HRESULT AddReplacement(LPCOLESTR lpszKey, LPCOLESTR lpszItem);
  HRESULT ClearReplacements();

  // Scripts in memory (UTF-16).
  HRESULT StringRegister(LPCOLESTR lpszScript);
  HRESULT StringUnregister(LPCOLESTR lpszScript);
  // Scripts in memory (UTF-8), bRegister selecting the mode.
  HRESULT RegisterScriptA(const char* pszScript, size_t cbScript, BOOL bRegister);

  // A script stored as a resource of a loaded module.
  HRESULT RegisterFromResource(HINSTANCE hInst, LPCSTR lpszName, LPCSTR lpszType, BOOL bRegister);
  // A script stored as a resource of the module file lpszFileName.
  HRESULT ResourceRegister(LPCOLESTR lpszFileName, UINT nID, LPCOLESTR lpszType);
  HRESULT ResourceUnregister(LPCOLESTR lpszFileName, UINT nID, LPCOLESTR lpszType);
  HRESULT ResourceRegisterSz(LPCOLESTR lpszFileName, LPCOLESTR lpszName, LPCOLESTR lpszType);
  HRESULT ResourceUnregisterSz(LPCOLESTR lpszFileName, LPCOLESTR lpszName, LPCOLESTR lpszType);

 private:
  HRESULT ResourceRun(LPCOLESTR lpszFileName, LPCSTR lpszName, LPCOLESTR lpszType, BOOL bRegister);
  std::vector<std::pair<std::string, std::string>>* m_pReplacements;
};

// ---- the module ---------------------------------------------------------------------------------------

// The module object: instance handles, lock count, the critical section that guards the
// creation of class objects, the object map and the library id. It is a global of the module,
// zero-initialised before any code runs; Init and Term bracket its use.
class QVPLATFORM_API CComModule {
 public:
  HRESULT Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid = nullptr);
  void Term();

  LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
  LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
  LONG GetLockCount() const { return m_nLockCnt; }

  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE GetResourceInstance() const { return m_hInstResource; }
  HINSTANCE GetTypeLibInstance() const { return m_hInstTypeLib; }

  // Finds the row of rclsid, creates its class object on first request (under the module's
  // critical section, cached in the row) and queries it for riid.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

  // Runs every row's registration function (or the row of pCLSID only), then registers the type
  // library when bRegTypeLib. A failure removes what was written, as far as it can, and is
  // returned.
  HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr);
  // Runs every row's removal (or that of pCLSID only) and unregisters the type library when
  // bUnRegTypeLib. Keeps going over every row; what is already absent counts as removed; the
  // first real failure is returned.
  HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr);
  HRESULT UnregisterServer(const CLSID* pCLSID = nullptr) { return UnregisterServer(FALSE, pCLSID); }

  // Type library resource 1 of the module.
  HRESULT RegisterTypeLib();
  HRESULT UnRegisterTypeLib();

  // Runs a registry script resource of the module (type "REGISTRY"); the replacement table gets
  // "Module" (the module's full path) and the rows of pMapEntries.
  HRESULT UpdateRegistryFromResourceS(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
  HRESULT UpdateRegistryFromResourceS(LPCSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
  HRESULT UpdateRegistryFromResourceD(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    return UpdateRegistryFromResourceS(nResID, bRegister, pMapEntries);
  }
  HRESULT UpdateRegistryFromResourceD(LPCSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    return UpdateRegistryFromResourceS(lpszRes, bRegister, pMapEntries);
  }
  HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    return UpdateRegistryFromResourceS(nResID, bRegister, pMapEntries);
  }
  HRESULT UpdateRegistryFromResource(LPCSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    return UpdateRegistryFromResourceS(lpszRes, bRegister, pMapEntries);
  }

  HINSTANCE m_hInst;
  HINSTANCE m_hInstResource;
  HINSTANCE m_hInstTypeLib;
  _ATL_OBJMAP_ENTRY* m_pObjMap;
  LONG m_nLockCnt;
  CComCriticalSection m_csObjMap;
  GUID m_libid;
  bool m_bInitialized;
};

// The full path of a loaded module (any length).
QVPLATFORM_API std::string AtlGetModulePath(HINSTANCE hInst);

}  // namespace ATL

// The module object of the module being built; every object of the module holds a lock on it.
extern ATL::CComModule _Module;

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
