// A buffered, bounds-checked reader over the host's IStream. Every read of the read filter goes
// through it: fields are taken from a local buffer, so a tag or a record field costs no call on
// the host stream, and a large read (a chunk's stored bytes) goes straight into its destination.
// A read either delivers all its bytes or fails; a failure is sticky (Failed() stays true until
// Reset), so a truncated stream can never make a loop repeat the last value it saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/common/LittleEndian.h"
#include "platform/win32.h"

namespace qv {

class StreamReader {
 public:
  // How many bytes a buffer fill asks the host for at least: Small for scattered small reads
  // (opening, the page heads read ahead), Large for walking a page's blocks.
  static constexpr size_t kSmallReadAhead = 512;
  static constexpr size_t kLargeReadAhead = 64 * 1024;

  StreamReader() = default;
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // Starts reading a stream (not owned: the caller keeps a reference for the reader's use) at
  // its current position, with the size unknown until Stat. Clears the failure state.
  void Attach(IStream* stream);
  void Detach();
  IStream* Stream() const { return stream_; }

  // Asks the stream for its size (IStream::Stat without the name). Without a size every
  // "bytes left" check uses the largest value, and reads still stop at the stream's end.
  bool StatSize();
  // Takes a size learnt earlier of the same stream.
  void SetSize(uint64_t size) {
    size_ = size;
    hasSize_ = true;
  }
  bool HasSize() const { return hasSize_; }
  uint64_t Size() const { return size_; }

  void SetReadAhead(size_t bytes) { readAhead_ = bytes; }

  uint64_t Position() const { return bufStart_ + cur_; }
  // Bytes between the position and the end of the stream (0 beyond it).
  uint64_t Remaining() const;
  // True when count, a count read from the file, is not negative and that many records of at
  // least recordBytes each fit in the bytes left: a count that passes may size a loop or an
  // allocation.
  bool CountFits(int32_t count, size_t recordBytes) const {
    return count >= 0 && static_cast<uint64_t>(count) <= Remaining() / recordBytes;
  }

  bool Failed() const { return failed_; }
  void ClearFailure() { failed_ = false; }
  // Marks the stream as no longer to be trusted from here on: bytes that were read in full but
  // whose framing makes no sense (a negative length, a size beyond the stream).
  void MarkFailed() { failed_ = true; }

  // Moves to an absolute position. Within the buffered bytes no host call is made.
  bool Seek(uint64_t position);
  // Moves forward by count bytes without reading them; fails when that passes the end.
  bool Skip(uint64_t count);

  // Reads exactly count bytes; false (and the failure state) when fewer arrive.
  bool Read(void* out, size_t count);

  bool ReadI32(int32_t& v) {
    if (len_ - cur_ >= 4) {
      v = LoadI32LE(buf_.data() + cur_);
      cur_ += 4;
      return true;
    }
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    v = LoadI32LE(b);
    return true;
  }
  bool ReadU32(uint32_t& v) {
    int32_t s;
    if (!ReadI32(s)) return false;
    v = static_cast<uint32_t>(s);
    return true;
  }

  // Reads a text of count bytes from the stream, keeping at most keep bytes up to the first NUL
  // (cut at a character boundary) and passing over the rest; a scrambled text is unscrambled
  // first. Fails, reading nothing, when count is beyond the bytes left, so nothing proportional
  // to a stored length is allocated.
  bool ReadText(uint64_t count, size_t keep, std::string& out, bool scrambled = false);

 private:
  bool Fill(size_t need);
  size_t ReadFromHost(uint8_t* out, size_t count);

  IStream* stream_ = nullptr;
  std::vector<uint8_t> buf_;
  uint64_t bufStart_ = 0;  // stream position of buf_[0]
  size_t len_ = 0;         // valid bytes in buf_
  size_t cur_ = 0;         // read position in buf_
  uint64_t hostPos_ = 0;   // where the host stream stands
  bool hostPosKnown_ = false;
  bool hasSize_ = false;
  uint64_t size_ = 0;
  size_t readAhead_ = kLargeReadAhead;
  bool failed_ = false;
};

}  // namespace qv
