#include "tests/read/CountingStream.h"

#include <algorithm>
#include <cstring>

namespace readtest {

HRESULT CountingStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  ++reads;
  size_t n = 0;
  if (position_ < bytes_.size()) n = std::min<size_t>(cb, bytes_.size() - static_cast<size_t>(position_));
  if (piece) n = std::min(n, piece);
  if (n) std::memcpy(pv, bytes_.data() + position_, n);
  position_ += n;
  bytesRead += n;
  if (pcbRead) *pcbRead = static_cast<ULONG>(n);
  return n == cb ? S_OK : S_FALSE;
}

HRESULT CountingStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  ++seeks;
  int64_t base = 0;
  if (origin == STREAM_SEEK_CUR) base = static_cast<int64_t>(position_);
  if (origin == STREAM_SEEK_END) base = static_cast<int64_t>(bytes_.size());
  const int64_t to = base + move.QuadPart;
  if (to < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(to);
  if (origin != STREAM_SEEK_CUR || move.QuadPart != 0) seekTargets.push_back(position_);
  if (newPosition) newPosition->QuadPart = position_;
  return S_OK;
}

HRESULT CountingStream::Stat(STATSTG* st, DWORD) {
  ++stats;
  if (!st) return STG_E_INVALIDPOINTER;
  std::memset(st, 0, sizeof *st);
  st->type = STGTY_STREAM;
  st->cbSize.QuadPart = bytes_.size();
  return S_OK;
}

void* CountingStream::FindInterface(REFIID riid) {
  if (riid == IID_ISequentialStream) return static_cast<ISequentialStream*>(static_cast<IStream*>(this));
  return HostImpl::FindInterface(riid);
}

}  // namespace readtest
