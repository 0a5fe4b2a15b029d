// An IStream over bytes that counts the calls made on it, and can deliver reads in small pieces,
// so that tests see how the reader uses the host's stream.
#pragma once

#include <cstdint>
#include <vector>

#include "host/QvHostCom.h"
#include "host/QvHostStreamStub.h"

namespace readtest {

class CountingStream : public qvhost::HostImpl<qvhost::HostObject, qvhost::StreamStub> {
 public:
  explicit CountingStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  const char* KindName() const override { return "countingStream"; }

  // At most this many bytes per Read call (0: no limit).
  size_t piece = 0;
  int64_t reads = 0, seeks = 0, stats = 0;
  uint64_t bytesRead = 0;
  std::vector<uint64_t> seekTargets;  // absolute positions reached by Seek
  void ResetCounts() {
    reads = seeks = stats = 0;
    bytesRead = 0;
    seekTargets.clear();
  }
  uint64_t Position() const { return position_; }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flags) override;

 protected:
  void* FindInterface(REFIID riid) override;

 private:
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
};

}  // namespace readtest
