#include <cstring>
#include <new>

#include "savefilter/Spool.h"

namespace qv {
namespace {

// Writes all bytes to the file, in pieces a DWORD count carries; false when any falls short.
bool WriteFileAll(HANDLE file, const uint8_t* p, size_t size) {
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(size < 0x40000000u ? size : 0x40000000u);
    DWORD written = 0;
    if (!WriteFile(file, p, piece, &written, nullptr) || written != piece) return false;
    p += piece;
    size -= piece;
  }
  return true;
}

}  // namespace

HRESULT TempFileSpool::Create(std::unique_ptr<Spool>& spool) {
  spool.reset();
  std::unique_ptr<TempFileSpool> s(new (std::nothrow) TempFileSpool());
  if (!s) return E_OUTOFMEMORY;
  try {
    s->buffer_.reserve(kBufferSize);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  char folder[MAX_PATH] = {};
  DWORD n = GetTempPathA(MAX_PATH, folder);
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  // Creates the empty file under a unique name.
  if (GetTempFileNameA(folder, "qvc", 0, s->path_) == 0) return E_FAIL;
  // One handle for writing and, at the end, reading back: no reopening by name.
  s->file_ = CreateFileA(s->path_, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (s->file_ == INVALID_HANDLE_VALUE) {
    DeleteFileA(s->path_);
    s->path_[0] = '\0';
    return E_FAIL;
  }
  spool = std::move(s);
  return S_OK;
}

TempFileSpool::~TempFileSpool() { Discard(); }

bool TempFileSpool::Flush() {
  if (!WriteFileAll(file_, buffer_.data(), buffer_.size())) {
    failed_ = true;
    return false;
  }
  buffer_.clear();
  return true;
}

bool TempFileSpool::Write(const void* data, size_t size) {
  if (failed_ || file_ == INVALID_HANDLE_VALUE) {
    failed_ = true;
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  if (buffer_.size() + size > kBufferSize) {
    if (!Flush()) return false;
    // A piece as large as the buffer goes straight to the file.
    if (size >= kBufferSize) {
      if (!WriteFileAll(file_, p, size)) {
        failed_ = true;
        return false;
      }
      size_ += size;
      return true;
    }
  }
  buffer_.insert(buffer_.end(), p, p + size);
  size_ += size;
  return true;
}

HRESULT TempFileSpool::CopyTo(IStream* out) {
  if (failed_ || file_ == INVALID_HANDLE_VALUE || !Flush()) return E_FAIL;
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN)) return E_FAIL;
  std::vector<uint8_t> piece;
  try {
    piece.resize(kCopyPiece);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  uint64_t copied = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file_, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr)) return E_FAIL;
    if (got == 0) break;
    if (got > piece.size() || !WriteAll(out, piece.data(), got)) return E_FAIL;
    copied += got;
  }
  // The file must hold exactly what was written to it.
  return copied == size_ ? S_OK : E_FAIL;
}

void TempFileSpool::Discard() {
  if (file_ != INVALID_HANDLE_VALUE) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
  if (path_[0] != '\0') {
    DeleteFileA(path_);
    path_[0] = '\0';
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  failed_ = true;
}

}  // namespace qv
