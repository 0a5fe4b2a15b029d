// The spool: where pages and blocks collect while the document is written, so that the layout
// directory with the absolute page offsets can stand in front of the pages without holding them
// in memory. The document's own spool is a temporary file ("qvc" prefix, in the system's
// temporary directory); tests and the benchmark may use memory instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32.h"

namespace qv {

class Spool {
 public:
  virtual ~Spool() = default;
  // Appends bytes. False when they could not be written; the spool then stays failed and
  // every later write fails too.
  virtual bool Write(const void* data, size_t size) = 0;
  // Bytes written so far.
  virtual uint64_t Size() const = 0;
  // Copies the whole spool from its start to the stream, checking every read and write.
  virtual HRESULT CopyTo(IStream* out) = 0;
  // Closes the spool and removes its storage; later writes fail. Safe to call twice.
  virtual void Discard() = 0;
};

// The temporary-file spool. Writes are collected in a buffer and reach the file in large pieces;
// the file is opened once for reading and writing, read back from its start for the copy, and
// deleted by Discard or the destructor on every path.
class TempFileSpool final : public Spool {
 public:
  static HRESULT Create(std::unique_ptr<Spool>& spool);
  ~TempFileSpool() override;

  bool Write(const void* data, size_t size) override;
  uint64_t Size() const override { return size_; }
  HRESULT CopyTo(IStream* out) override;
  void Discard() override;

 private:
  TempFileSpool() = default;
  bool Flush();

  static constexpr size_t kBufferSize = 256 * 1024;
  static constexpr size_t kCopyPiece = 1024 * 1024;

  HANDLE file_ = INVALID_HANDLE_VALUE;
  char path_[MAX_PATH] = {};
  std::vector<uint8_t> buffer_;
  uint64_t size_ = 0;
  bool failed_ = false;
};

// A spool in memory, for tests; a size limit lets a test make writes fail.
class MemorySpool final : public Spool {
 public:
  explicit MemorySpool(uint64_t limit = UINT64_MAX) : limit_(limit) {}
  bool Write(const void* data, size_t size) override;
  uint64_t Size() const override { return bytes_.size(); }
  HRESULT CopyTo(IStream* out) override;
  void Discard() override {
    discarded_ = true;
    bytes_.clear();
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t limit_;
  bool failed_ = false;
  bool discarded_ = false;
};

// Writes all bytes to a stream: false unless the stream took every byte.
bool WriteAll(IStream* out, const void* data, size_t size);

}  // namespace qv
