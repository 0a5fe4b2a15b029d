// Helpers of the runtime's tests.
#pragma once

#include <string>

#include "platform/win32.h"

namespace qvtest {

// The QueryInterface of a test object: self (the interface it answers through), with a new
// reference, when it answers the id asked for; otherwise E_NOINTERFACE and a null *ppv.
template <class I>
HRESULT Answer(I* self, bool answers, void** ppv) {
  if (!ppv) return E_POINTER;
  if (answers) {
    *ppv = self;
    self->AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// An object that counts its references and answers IUnknown and, when asked to, IDispatch.
class CountedObject final : public IDispatch {
 public:
  explicit CountedObject(bool dispatch = false) : dispatch_(dispatch) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Answer(static_cast<IDispatch*>(this), riid == IID_IUnknown || (dispatch_ && riid == IID_IDispatch), ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  ULONG refs = 1;  // the test's own reference

 private:
  bool dispatch_;
};

// An outer object for aggregation: it counts its references (starting at the test's own one)
// and hands out every id but IUnknown through the inner object's non-delegating IUnknown.
class Outer : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++ref; }
  ULONG STDMETHODCALLTYPE Release() override { return --ref; }
  ULONG ref = 1;
  IUnknown* inner = nullptr;
};

inline std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// An ASCII text (a test's path) widened to UTF-16.
inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A BSTR that frees itself.
struct Bstr {
  BSTR p = nullptr;
  Bstr() = default;
  explicit Bstr(const char16_t* text) : p(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(p); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
};

// A VARIANT that clears itself.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

}  // namespace qvtest
