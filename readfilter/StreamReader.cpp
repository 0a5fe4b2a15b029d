/*
 * Serves small reads from a buffer that mirrors a window of the stream and sends large ones
 * straight to the caller's memory. The logical position is bufStart_ + cur_, while hostPos_ tracks
 * the host's own pointer; ReadFromHost moves that pointer only when it is unknown or differs from
 * bufStart_, so Seek and Skip cost no host call. Attach comes first, and a size from StatSize or
 * SetSize tightens the limits that Skip and ReadText check.
 */
#include "readfilter/StreamReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/common/Scramble.h"
#include "foundation/common/TextUtil.h"

namespace qv {

void StreamReader::Attach(IStream* stream) {
  stream_ = stream;
  bufStart_ = 0;
  len_ = cur_ = 0;
  hostPos_ = 0;
  hostPosKnown_ = false;
  hasSize_ = false;
  size_ = 0;
  failed_ = false;
  if (stream_ == nullptr) {
    failed_ = true;
    return;
  }
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER at;
  at.QuadPart = 0;
  if (SUCCEEDED(stream_->Seek(zero, STREAM_SEEK_CUR, &at))) {
    bufStart_ = hostPos_ = at.QuadPart;
    hostPosKnown_ = true;
  }
}

void StreamReader::Detach() {
  stream_ = nullptr;
  len_ = cur_ = 0;
  hostPosKnown_ = false;
}

bool StreamReader::StatSize() {
  if (stream_ == nullptr) return false;
  STATSTG st;
  std::memset(&st, 0, sizeof st);
  if (FAILED(stream_->Stat(&st, STATFLAG_NONAME))) return false;
  if (st.pwcsName != nullptr) CoTaskMemFree(st.pwcsName);  // a stream that names itself anyway
  size_ = st.cbSize.QuadPart;
  hasSize_ = true;
  return true;
}

uint64_t StreamReader::Remaining() const {
  const uint64_t pos = Position();
  // Subtracting pos keeps Position() + count in Skip from wrapping even when the size is unknown.
  if (!hasSize_) return std::numeric_limits<uint64_t>::max() - pos;
  return pos < size_ ? size_ - pos : 0;
}

bool StreamReader::Seek(uint64_t position) {
  // The window's end counts as inside: with bufStart_ 100 and len_ 50, position 150 sets cur_ to
  // 50 and the next Read refills from 150.
  if (position >= bufStart_ && position - bufStart_ <= len_) {
    cur_ = static_cast<size_t>(position - bufStart_);
    return true;
  }
  bufStart_ = position;
  len_ = cur_ = 0;
  return true;
}

bool StreamReader::Skip(uint64_t count) {
  if (count > Remaining()) {
    failed_ = true;
    return false;
  }
  return Seek(Position() + count);
}

size_t StreamReader::ReadFromHost(uint8_t* out, size_t count) {
  if (stream_ == nullptr) return 0;
  if (!hostPosKnown_ || hostPos_ != bufStart_) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(bufStart_);
    ULARGE_INTEGER at;
    at.QuadPart = 0;
    if (FAILED(stream_->Seek(to, STREAM_SEEK_SET, &at)) || at.QuadPart != bufStart_) {
      hostPosKnown_ = false;
      return 0;
    }
    hostPos_ = bufStart_;
    hostPosKnown_ = true;
  }
  size_t total = 0;
  while (total < count) {
    // A stream may deliver less than asked, so the loop runs until an error or zero bytes; the 1
    // GiB cap keeps each request within a ULONG.
    const ULONG ask = static_cast<ULONG>(std::min<size_t>(count - total, 0x40000000u));
    ULONG got = 0;
    const HRESULT hr = stream_->Read(out + total, ask, &got);
    if (FAILED(hr) || got == 0) break;
    total += std::min<size_t>(got, ask);
  }
  hostPos_ += total;
  return total;
}

bool StreamReader::Fill(size_t need) {
  // The buffer is empty here and starts at the read position.
  size_t want = std::max(need, readAhead_);
  // With 100 bytes left and a read-ahead of 65536, want becomes 100. The next line raises it to
  // need again, so a read past the end comes back short and is reported.
  if (hasSize_ && bufStart_ < size_) want = static_cast<size_t>(std::min<uint64_t>(want, size_ - bufStart_));
  want = std::max(want, need);
  if (buf_.size() < want) buf_.resize(std::max(want, std::min(readAhead_, kLargeReadAhead)));
  len_ = ReadFromHost(buf_.data(), want);
  cur_ = 0;
  return len_ >= need;
}

bool StreamReader::Read(void* out, size_t count) {
  uint8_t* dst = static_cast<uint8_t*>(out);
  const size_t avail = len_ - cur_;
  if (count <= avail) {
    if (count) std::memcpy(dst, buf_.data() + cur_, count);
    cur_ += count;
    return true;
  }
  if (avail) std::memcpy(dst, buf_.data() + cur_, avail);
  dst += avail;
  count -= avail;
  // The avail bytes just copied used up the window, so the next byte wanted lies at its end.
  bufStart_ += len_;
  len_ = cur_ = 0;
  if (count >= kLargeReadAhead / 2 || count >= readAhead_) {
    // Large reads bypass the buffer.
    const size_t got = ReadFromHost(dst, count);
    bufStart_ += got;
    if (got < count) {
      failed_ = true;
      return false;
    }
    return true;
  }
  if (!Fill(count)) {
    // Consume what arrived so that the position stays where the stream ended.
    cur_ = len_;
    failed_ = true;
    return false;
  }
  std::memcpy(dst, buf_.data(), count);
  cur_ = count;
  return true;
}

bool StreamReader::ReadText(uint64_t count, size_t keep, std::string& out, bool scrambled) {
  out.clear();
  if (count > Remaining()) {
    failed_ = true;
    return false;
  }
  // One byte beyond what is kept tells whether a cut falls inside a character.
  const size_t take = static_cast<size_t>(std::min<uint64_t>(count, static_cast<uint64_t>(keep) + 1));
  out.resize(take);
  if (take && !Read(out.data(), take)) {
    out.clear();
    return false;
  }
  if (scrambled) ScrambleBuffer(out.data(), static_cast<int32_t>(out.size()));
  out.resize(UpToNul(out).size());
  CutToBytes(out, keep);
  // With count 500 and keep 199, take is 200 and 300 bytes are skipped, so the reader ends right
  // behind the field wherever the text was cut.
  return Skip(count - take);
}

}  // namespace qv
