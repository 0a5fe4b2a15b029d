// The stand-in host's own small COM kit: reference counting and QueryInterface for the host's
// objects (no ATL), an owning interface pointer, an owning VARIANT, and the text conversions
// the host uses between UTF-8 and BSTRs.
//
// Every host object derives from HostObject, which answers the private interface
// IQvHostObject; through it the host finds its own C++ object behind any interface pointer a
// filter hands back (an attribute value, a block given to AddBlock, ...). Concrete classes are
// written as
//     class HostLayers : public HostImpl<HostObject, IQvLayers> { ... };
// HostImpl<Base, I...> supplies QueryInterface/AddRef/Release for every interface branch, the
// IDispatch methods (answered E_NOTIMPL: nothing in this system calls Invoke), and answers the
// ids of I... (and IDispatch through the first of them that derives from it) before asking
// Base. A class that adds interfaces to a host class derives again:
//     class VectorBlock : public HostImpl<HostBlock, IQvVectorBlock> { ... };
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "frame/QvFilter_Content.h"

namespace qvhost {

class HostObject;

// The host's private interface: the C++ object behind an interface pointer.
struct IQvHostObject : IUnknown {
  virtual HostObject* STDMETHODCALLTYPE HostSelf() = 0;
};
DEFINE_QV_GUID(IID_IQvHostObject, "D171F023-7680-47D9-B9B1-D5D381DB4DF9");

// Number of host objects alive (every class derived from HostObject); tests use it to find
// leaked references.
int64_t LiveHostObjects();

// The root of every host object: the reference count, the identity and the interface search.
class HostObject : public IQvHostObject {
 public:
  HostObject();
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;
  virtual ~HostObject();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HostObject* STDMETHODCALLTYPE HostSelf() override { return this; }

  // The identity (IUnknown) of the object.
  IUnknown* Identity() { return static_cast<IQvHostObject*>(this); }
  ULONG RefCount() const { return refs_; }

  // A short name of the class for the JSON dump ("QvLayers", "container", ...).
  virtual const char* KindName() const = 0;

 protected:
  // Answers an interface id other than IUnknown and IQvHostObject, or null.
  virtual void* FindInterface(REFIID riid);

 private:
  ULONG refs_ = 0;
};

// The host object behind an interface pointer, or null when it is not one of the host's.
HostObject* HostObjectOf(IUnknown* unknown);
template <class T>
T* HostObjectAs(IUnknown* unknown) {
  return dynamic_cast<T*>(HostObjectOf(unknown));
}

namespace detail {
// The interface a base of HostImpl stands for: the base itself, or its QvInterface when the
// base is a branch that implements an interface (see HostNodeBranch).
template <class T>
struct InterfaceOf {
  using type = T;
};
template <class T>
  requires requires { typename T::QvInterface; }
struct InterfaceOf<T> {
  using type = typename T::QvInterface;
};

template <class First, class... Rest>
struct FirstDispatch {
  using type = std::conditional_t<std::is_base_of_v<IDispatch, First>, First,
                                  typename FirstDispatch<Rest...>::type>;
};
template <class Last>
struct FirstDispatch<Last> {
  using type = std::conditional_t<std::is_base_of_v<IDispatch, Last>, Last, void>;
};
}  // namespace detail

template <class Base, class... Ifaces>
class HostImpl : public Base, public Ifaces... {
 public:
  using Base::Base;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) { return Base::QueryInterface(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() { return Base::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() { return Base::Release(); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo) *pctinfo = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
  }

 protected:
  void* FindInterface(REFIID riid) {
    void* found = nullptr;
    auto match = [&](auto* branch) {
      using Branch = std::remove_pointer_t<decltype(branch)>;
      if (!found && riid == __uuidof(typename detail::InterfaceOf<Branch>::type))
        found = static_cast<typename detail::InterfaceOf<Branch>::type*>(branch);
    };
    (match(static_cast<Ifaces*>(this)), ...);
    if (found) return found;
    using Dispatch = typename detail::FirstDispatch<Ifaces...>::type;
    if constexpr (!std::is_void_v<Dispatch>) {
      if (riid == IID_IDispatch) return static_cast<IDispatch*>(static_cast<Dispatch*>(this));
    }
    return Base::FindInterface(riid);
  }
};

// An owning interface pointer (AddRef on copy, Release on destruction).
template <class T>
class HostRef {
 public:
  HostRef() = default;
  HostRef(std::nullptr_t) {}
  HostRef(T* p) : p_(p) {  // NOLINT: implicit from a raw pointer, taking a new reference
    if (p_) p_->AddRef();
  }
  HostRef(const HostRef& o) : HostRef(o.p_) {}
  HostRef(HostRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  HostRef(const HostRef<U>& o) : HostRef(static_cast<T*>(o.get())) {}
  ~HostRef() { reset(); }
  HostRef& operator=(HostRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  // Takes over a reference the caller already owns (no AddRef).
  static HostRef Adopt(T* p) {
    HostRef r;
    r.p_ = p;
    return r;
  }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The out-parameter form: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  // Hands the reference over to the caller.
  T* detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

// Creates a host object with one reference held by the result.
template <class T, class... Args>
HostRef<T> MakeHost(Args&&... args) {
  return HostRef<T>(new T(std::forward<Args>(args)...));
}

// Asks an object for an interface; null when it does not answer.
template <class Q>
HostRef<Q> QueryAs(IUnknown* unknown) {
  HostRef<Q> out;
  if (unknown) unknown->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out.put()));
  return out;
}

// ---- text ------------------------------------------------------------------------------------
// UTF-8 <-> UTF-16 through the platform's CP_UTF8 conversions (unpaired surrogates and
// ill-formed bytes become U+FFFD), for texts of up to 2^31 - 1 units.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// A new BSTR of the UTF-8 text (caller frees it with SysFreeString).
BSTR NewBstr(std::string_view utf8);
BSTR NewBstr(std::u16string_view text);
// The text of a BSTR (a null BSTR is the empty text).
std::u16string BstrText(BSTR text);
std::string BstrUtf8(BSTR text);

// ---- an owning VARIANT ----------------------------------------------------------------------
class HostVariant {
 public:
  HostVariant() { VariantInit(&v_); }
  explicit HostVariant(const VARIANT& v);  // deep copy
  HostVariant(const HostVariant& o) : HostVariant(o.v_) {}
  HostVariant(HostVariant&& o) noexcept;
  HostVariant& operator=(const HostVariant& o);
  HostVariant& operator=(HostVariant&& o) noexcept;
  ~HostVariant() { VariantClear(&v_); }

  const VARIANT& get() const { return v_; }
  VARIANT& get() { return v_; }
  VARTYPE vt() const { return v_.vt; }
  operator const VARIANT&() const { return v_; }  // NOLINT: passes as a VARIANT argument
  // Clears and hands out the VARIANT as an out-parameter.
  VARIANT* put() {
    VariantClear(&v_);
    return &v_;
  }
  VARIANT detach() {
    VARIANT out = v_;
    VariantInit(&v_);
    return out;
  }

 private:
  VARIANT v_;
};

HostVariant VarEmpty();
HostVariant VarI2(int16_t value);
HostVariant VarI4(int32_t value);
HostVariant VarUI1(uint8_t value);
HostVariant VarR4(float value);
HostVariant VarR8(double value);
HostVariant VarBool(bool value);         // VT_BOOL VARIANT_TRUE / VARIANT_FALSE
HostVariant VarBoolRaw(VARIANT_BOOL raw);  // VT_BOOL with any 16-bit value
HostVariant VarBstr(std::string_view utf8);
HostVariant VarBstr16(std::u16string_view text);
HostVariant VarNullBstr();                 // VT_BSTR holding a null BSTR
HostVariant VarDispatch(IDispatch* object);  // takes its own reference
HostVariant VarUnknown(IUnknown* object);    // takes its own reference

// Name of a VARIANT type for the dump and messages: "VT_I4", "VT_ARRAY|VT_UI1", "VT_BYREF|VT_I4".
std::string VarTypeName(VARTYPE vt);

// ---- out-parameters -----------------------------------------------------------------------
// A count and a flag handed out by a getter: E_POINTER for a null out-pointer.
inline HRESULT PutCount(LONG* out, size_t count) {
  if (!out) return E_POINTER;
  *out = static_cast<LONG>(count);
  return S_OK;
}
inline HRESULT PutFlag(VARIANT_BOOL* out, bool value) {
  if (!out) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace qvhost
