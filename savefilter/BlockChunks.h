// The framing that all buffering block kinds share: records built in blocks of their exact
// length, collected in a record buffer, flushed as chunks that are zlib-compressed when that
// halves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "savefilter/ContentStreamFormat.h"
#include "savefilter/Spool.h"

namespace qv {

// Largest record or chunk length the 32-bit length fields can carry (a multiple of 4).
inline constexpr int64_t kMaxRecordLength = 0x7FFFFFFC;

// Builds one BlockRecord: code and length first, then the payload fields in order; the block is
// allocated at its exact length and zero-filled, so pad bytes are 0.
class RecordBuilder {
 public:
  // Checks the length computed by the caller in 64 bits: below 8, not a multiple of 4 or beyond
  // the 32-bit length field gives E_INVALIDARG; no memory gives E_OUTOFMEMORY.
  HRESULT Start(int32_t code, int64_t length);
  void I32(int32_t v);
  void F32(float v);
  void F64(double v);
  void Bytes(const void* p, size_t n);
  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

// Writes one chunk: compressed with zlib's compress into at most rawSize / 2 bytes when that
// works, else the raw bytes (stored size = raw size). work is the caller's reusable buffer.
bool WriteChunk(Spool& spool, int32_t tag, const uint8_t* raw, uint32_t rawSize, std::vector<uint8_t>& work);

// The record buffer of one block and its flush rule.
class RecordBuffer {
 public:
  explicit RecordBuffer(const BlockKindParams& params) : params_(params) {}

  // Takes one record of length L (a multiple of 4): when fill + L reaches the limit the buffer
  // is written as a chunk first (an empty chunk when the buffer is empty); a record shorter than
  // the limit joins the buffer, a longer one becomes a chunk of its own.
  bool Append(Spool& spool, const uint8_t* record, uint32_t length);
  // Writes what is buffered as the last chunk, when anything is.
  bool Flush(Spool& spool);
  const BlockKindParams& Params() const { return params_; }

 private:
  BlockKindParams params_;
  std::vector<uint8_t> buffer_;
  uint32_t fill_ = 0;
  std::vector<uint8_t> work_;
};

}  // namespace qv
