// The scripted event sink.
#include "host/QvHostSink.h"

namespace qvhost {

// Logs the filter's events and answers them from a script, for as long as the sink is advised on a
// connection point. Progress and Password pick their answer by their own call counter, store the
// event and then run the callback; the path events are just logged. Advise keeps the connection
// point and cookie that Unadvise later gives back.
std::vector<LONG> HostEventSink::ProgressValues() const {
  std::vector<LONG> values;
  for (const HostEvent& e : events_)
    if (e.name == "Progress") values.push_back(e.progress);
  return values;
}

int HostEventSink::PasswordCalls() const { return static_cast<int>(passwordCalls_); }

HRESULT HostEventSink::Advise(IUnknown* source) {
  if (!source) return E_POINTER;
  HostRef<IConnectionPointContainer> container = QueryAs<IConnectionPointContainer>(source);
  if (!container) return E_NOINTERFACE;
  HostRef<IConnectionPoint> point;
  HRESULT hr = container->FindConnectionPoint(IID__IQvFilterEvents, point.put());
  if (FAILED(hr)) return hr;
  if (!point) return E_FAIL;
  DWORD cookie = 0;
  // The cast picks the event interface as the pointer to hand over. The members are set only after
  // success, so a failed attempt leaves them as they were.
  hr = point->Advise(static_cast<_IQvFilterEvents*>(this), &cookie);
  if (FAILED(hr)) return hr;
  point_ = point;
  cookie_ = cookie;
  return S_OK;
}

HRESULT HostEventSink::Unadvise() {
  if (!point_) return CONNECT_E_NOCONNECTION;
  // The members are emptied before the outgoing call, so a nested or second Unadvise finds no
  // connection; the local reference keeps the point alive meanwhile.
  HostRef<IConnectionPoint> point = point_;
  point_.reset();
  const DWORD cookie = cookie_;
  cookie_ = 0;
  return point->Unadvise(cookie);
}

HRESULT STDMETHODCALLTYPE HostEventSink::Progress(LONG Progress, VARIANT_BOOL* Abort) {
  HostRef<HostEventSink> keep(this);  // a callback may drop the last outside reference
  HostEvent e;
  e.name = "Progress";
  e.progress = Progress;
  if (Abort) {
    e.abortIn = *Abort;
    if (progressCalls_ < abortAnswers.size()) *Abort = abortAnswers[progressCalls_];
    e.abortOut = *Abort;
  }
  // Counts a call with a null Abort too, and moves on before the callback, so a nested Progress
  // takes the next answer.
  ++progressCalls_;
  events_.push_back(e);
  // Passes the local copy, since a nested event may grow events_ and move its elements.
  if (onEvent) onEvent(*this, e);
  return Abort ? S_OK : E_POINTER;
}

HRESULT STDMETHODCALLTYPE HostEventSink::Password(BSTR* Password) {
  HostRef<HostEventSink> keep(this);
  HostEvent e;
  e.name = "Password";
  if (!Password) {
    ++passwordCalls_;
    events_.push_back(e);
    return E_POINTER;
  }
  e.nullIn = *Password == nullptr;
  e.textIn = BstrUtf8(*Password);
  if (passwordCalls_ < passwordAnswers.size()) {
    const PasswordAnswer& answer = passwordAnswers[passwordCalls_];
    if (answer.mode != PasswordAnswer::Mode::Keep) {
      // An in/out BSTR is the callee's to free when it replaces it; the caller then owns the new
      // one.
      SysFreeString(*Password);
      *Password = answer.mode == PasswordAnswer::Mode::Replace ? NewBstr(std::string_view(answer.text)) : nullptr;
    }
  }
  ++passwordCalls_;
  e.nullOut = *Password == nullptr;
  e.textOut = BstrUtf8(*Password);
  events_.push_back(e);
  if (onEvent) onEvent(*this, e);
  return S_OK;
}

HRESULT HostEventSink::RecordPath(const char* name, BSTR* path) {
  HostEvent e;
  e.name = name;
  if (path) {
    e.nullIn = e.nullOut = *path == nullptr;
    e.textIn = e.textOut = BstrUtf8(*path);
  }
  events_.push_back(e);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostEventSink::FontPath(BSTR* FontPath, LONG*) { return RecordPath("FontPath", FontPath); }
HRESULT STDMETHODCALLTYPE HostEventSink::XrefPath(BSTR* XrefPath, LONG*) { return RecordPath("XrefPath", XrefPath); }
HRESULT STDMETHODCALLTYPE HostEventSink::XrefPathEx(BSTR* XrefPath, BSTR, LONG*) {
  return RecordPath("XrefPathEx", XrefPath);
}

}  // namespace qvhost
