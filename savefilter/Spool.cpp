/*
 * Writes to a stream in bounded pieces, and keeps a spool in memory whose first failed write also
 * makes CopyTo fail.
 */
#include "savefilter/Spool.h"

#include <cstring>
#include <new>

namespace qv {

bool WriteAll(IStream* out, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // ULONG holds 32 bits, so larger sizes are split: 0x50000000 bytes go as 0x40000000, then
    // 0x10000000.
    const ULONG piece = static_cast<ULONG>(size < 0x40000000u ? size : 0x40000000u);
    ULONG written = 0;
    if (FAILED(out->Write(p, piece, &written)) || written != piece) return false;
    p += piece;
    size -= piece;
  }
  return true;
}

bool MemorySpool::Write(const void* data, size_t size) {
  // With a limit of 10 and 8 bytes held, 3 more are refused whole.
  if (failed_ || discarded_ || bytes_.size() + size > limit_) {
    failed_ = true;
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  try {
    bytes_.insert(bytes_.end(), p, p + size);
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return false;
  }
  return true;
}

HRESULT MemorySpool::CopyTo(IStream* out) {
  if (failed_ || discarded_) return E_FAIL;
  return WriteAll(out, bytes_.data(), bytes_.size()) ? S_OK : E_FAIL;
}

}  // namespace qv
