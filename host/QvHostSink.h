// The host's event sink for _IQvFilterEvents: records every event in order and answers from a
// script. Advise it on the read filter's connection point (HostEventSink::Advise does the
// finding and advising); attach it to a document (HostDocument::AttachSink) so the JSON dump
// lists its events. An advised sink and its filter hold each other (the connection point holds
// the sink, the sink holds the connection point): call Unadvise before letting them go.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/QvHostCom.h"

namespace qvhost {

struct HostEvent {
  std::string name;          // "Progress", "Password", "FontPath", "XrefPath", "XrefPathEx"
  LONG progress = 0;         // Progress: the value fired
  VARIANT_BOOL abortIn = 0;  // Progress: *Abort as the sink found it
  VARIANT_BOOL abortOut = 0; // Progress: *Abort as the sink left it
  std::string textIn;        // Password and the path events: the BSTR as the sink found it
  bool nullIn = false;
  std::string textOut;       // ... and as the sink left it
  bool nullOut = false;
};

// What the sink does with the BSTR of one Password call.
struct PasswordAnswer {
  enum class Mode { Keep, Replace, ReplaceWithNull } mode = Mode::Keep;
  std::string text;  // for Replace (UTF-8)
  static PasswordAnswer Keep() { return {}; }
  static PasswordAnswer Replace(std::string text) { return {Mode::Replace, std::move(text)}; }
  static PasswordAnswer Null() { return {Mode::ReplaceWithNull, {}}; }
};

class HostEventSink : public HostImpl<HostObject, _IQvFilterEvents> {
 public:
  const char* KindName() const override { return "eventSink"; }

  // Script. Progress call k (0-based, counted over this sink's Progress calls) writes
  // abortAnswers[k] to *Abort when the script has that entry (any 16-bit value, so 1 and
  // VARIANT_TRUE can both be tried); without one it leaves *Abort as it found it. Password call
  // k acts by passwordAnswers[k]; without an entry it keeps the BSTR.
  std::vector<VARIANT_BOOL> abortAnswers;
  std::vector<PasswordAnswer> passwordAnswers;
  // Called from inside each Progress or Password call, after the answer is written and the
  // event recorded (so a test can call back into the filter, e.g. GetNode or Unadvise).
  std::function<void(HostEventSink&, const HostEvent&)> onEvent;

  const std::vector<HostEvent>& Events() const { return events_; }
  std::vector<LONG> ProgressValues() const;
  int PasswordCalls() const;

  // Finds the source's connection point for _IQvFilterEvents and advises this sink on it.
  HRESULT Advise(IUnknown* source);
  // Unadvises what Advise advised.
  HRESULT Unadvise();
  DWORD Cookie() const { return cookie_; }

  HRESULT STDMETHODCALLTYPE Progress(LONG Progress, VARIANT_BOOL* Abort) override;
  HRESULT STDMETHODCALLTYPE FontPath(BSTR* FontPath, LONG* Action) override;
  HRESULT STDMETHODCALLTYPE XrefPath(BSTR* XrefPath, LONG* Action) override;
  HRESULT STDMETHODCALLTYPE XrefPathEx(BSTR* XrefPath, BSTR XrefOriginalPath, LONG* Action) override;
  HRESULT STDMETHODCALLTYPE Password(BSTR* Password) override;

 private:
  HRESULT RecordPath(const char* name, BSTR* path);
  std::vector<HostEvent> events_;
  size_t progressCalls_ = 0, passwordCalls_ = 0;
  HostRef<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace qvhost
