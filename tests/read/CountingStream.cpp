/*
 * Each override bumps its counter before it forwards to the host's memory stream, so a call that
 * fails is counted as well.
 */
#include "tests/read/CountingStream.h"

namespace readtest {

HRESULT CountingStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  ++reads;
  if (piece && cb > piece) cb = static_cast<ULONG>(piece);
  ULONG got = 0;
  const HRESULT hr = HostMemoryStream::Read(pv, cb, &got);
  bytesRead += got;
  if (pcbRead) *pcbRead = got;
  return hr;
}

HRESULT CountingStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  ++seeks;
  ULARGE_INTEGER at;
  at.QuadPart = 0;
  const HRESULT hr = HostMemoryStream::Seek(move, origin, &at);
  // A move of 0 from the current position only asks where the stream stands, so it leaves no
  // target.
  if (SUCCEEDED(hr) && (origin != STREAM_SEEK_CUR || move.QuadPart != 0)) seekTargets.push_back(at.QuadPart);
  if (newPosition && SUCCEEDED(hr)) *newPosition = at;
  return hr;
}

HRESULT CountingStream::Stat(STATSTG* st, DWORD flags) {
  ++stats;
  return HostMemoryStream::Stat(st, flags);
}

}  // namespace readtest
