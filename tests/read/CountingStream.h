// The host's memory stream, counting the calls made on it and able to deliver reads in small
// pieces, so that tests see how the reader uses the host's stream.
#pragma once

#include <cstdint>
#include <vector>

#include "host/QvHostObjects.h"

namespace readtest {

class CountingStream : public qvhost::HostMemoryStream {
 public:
  using HostMemoryStream::HostMemoryStream;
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

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flags) override;
};

}  // namespace readtest
