// The connection point of the read filter's outgoing interface _IQvFilterEvents, with the
// helpers that fire its events to every advised sink.
#pragma once

#include "frame/QvFilter_Content.h"
#include "platform/atl.h"

// Sinks are called in list order; a sink may Unadvise itself (or another) during the call: the
// loop runs over the slots by index and skips empty ones, and each sink is held while it is
// called. No sink can stop the others.
template <class T>
class CProxy_IQvFilterEvents : public IConnectionPointImpl<T, &IID__IQvFilterEvents, CComDynamicUnkArray> {
 public:
  // *Abort is set to VARIANT_FALSE once, then every sink gets Progress(Progress, Abort) with the
  // same pointer (a later sink may overwrite what an earlier one wrote). Answers the HRESULT of
  // the last sink called (S_OK with none); E_POINTER for a null Abort.
  HRESULT Fire_Progress(LONG Progress, VARIANT_BOOL* Abort) {
    if (Abort == nullptr) return E_POINTER;
    *Abort = VARIANT_FALSE;
    return FireEach([&](_IQvFilterEvents* sink) { return sink->Progress(Progress, Abort); });
  }

  // Every sink gets Password(Password) with the same BSTR pointer, so each sees and may replace
  // the answer of the one before. Answers the HRESULT of the last sink called (S_OK with none);
  // E_POINTER for a null Password.
  HRESULT Fire_Password(BSTR* Password) {
    if (Password == nullptr) return E_POINTER;
    return FireEach([&](_IQvFilterEvents* sink) { return sink->Password(Password); });
  }

 private:
  // Calls fire(sink) for every advised sink in slot order, as the class comment says; answers
  // the HRESULT of the last call (S_OK with no sink).
  template <class Fire>
  HRESULT FireEach(Fire fire) {
    HRESULT hr = S_OK;
    for (int i = 0; i < this->m_vec.GetSize(); ++i) {
      CComPtr<_IQvFilterEvents> sink = SinkAt(i);
      if (sink) hr = fire(sink.p);
    }
    return hr;
  }

  // The sink in slot i (null for an empty slot), held for the caller.
  CComPtr<_IQvFilterEvents> SinkAt(int i) {
    T* pT = static_cast<T*>(this);
    pT->Lock();
    // Advise stored the pointer that the sink answered for IID__IQvFilterEvents.
    CComPtr<_IQvFilterEvents> sink = static_cast<_IQvFilterEvents*>(this->m_vec.GetAt(i));
    pT->Unlock();
    return sink;
  }
};
