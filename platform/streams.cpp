// IStream over a file and over a global memory block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/qvplatform_internal.h"

using qvplatform::detail::SimpleComObject;
using qvplatform::detail::ToFileTime;

namespace {

// Implements IStream twice: FileStream works straight on a descriptor, while MemoryStream works on
// a SharedBlock that its clones hold too. The exported functions check their arguments, then build
// one or the other; both kinds take CopyTo from StreamBase and compute new positions with
// SeekTarget. A file stream's position is the descriptor's own offset, whereas each memory stream
// keeps its own and changes it under the block's mutex. A file or block marked for deletion goes
// when its stream, or the last clone, is destroyed.
constexpr DWORD kStgmTransacted = 0x00010000;
constexpr ULONG kCopyChunk = 64 * 1024;
constexpr uint64_t kMaxMemoryStream = 0xFFFFFFFFull;

// Identifies the memory streams of this runtime (GetHGlobalFromStream).
DEFINE_QV_GUID(IID_QvHGlobalStream, "5A0C3F1E-9B7D-4E26-8C41-2F6D0B9E7A13");

// Seek arithmetic shared by both streams: the new position, or a failure.
HRESULT SeekTarget(uint64_t current, uint64_t size, LARGE_INTEGER move, DWORD origin, uint64_t* target) {
  int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(current); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(size); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  int64_t d = move.QuadPart;
  // Rejects a result below 0 or above INT64_MAX without computing base + d first, which could
  // overflow. From position 100 a move of -100 gives 0, but -101 fails. Positions beyond the end
  // are accepted.
  if (d < -base || (d > 0 && d > INT64_MAX - base)) return STG_E_INVALIDFUNCTION;
  *target = static_cast<uint64_t>(base + d);
  return S_OK;
}

// The failure of a write or a resize of a file stream: STG_E_MEDIUMFULL when the disk or the
// file size limit is reached, as ERROR_DISK_FULL is for files.
HRESULT WriteFailure(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

// Copies in chunks until cb bytes are done or the source runs dry, so a cb larger than the source
// copies up to its end. 150000 bytes go as 65536, 65536 and 18928. Each Read and Write takes and
// drops its own lock, so copying between clones of one memory block does not deadlock.
HRESULT CopyStream(IStream* from, IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                   ULARGE_INTEGER* pcbWritten) {
  if (!to) return STG_E_INVALIDPOINTER;
  uint64_t remaining = cb.QuadPart, read = 0, written = 0;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kCopyChunk]);
  if (!buffer) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  while (remaining > 0) {
    ULONG want = remaining < kCopyChunk ? static_cast<ULONG>(remaining) : kCopyChunk;
    ULONG got = 0;
    hr = from->Read(buffer.get(), want, &got);
    if (FAILED(hr)) break;
    read += got;
    if (got == 0) {
      // A file stream reports its end as S_FALSE; the copy turns that into S_OK, since reaching
      // the end is no failure here.
      hr = S_OK;
      break;
    }
    ULONG put = 0;
    hr = to->Write(buffer.get(), got, &put);
    written += put;
    if (FAILED(hr)) break;
    hr = S_OK;
    remaining -= got;
    // A short read is taken as the end of the source, which saves a further Read that would return
    // nothing.
    if (got < want) break;
  }
  // Reached after a failed Read or Write as well, so the caller learns how much was moved before
  // the failure.
  if (pcbRead) pcbRead->QuadPart = read;
  if (pcbWritten) pcbWritten->QuadPart = written;
  return hr;
}

// What the file and memory streams share: their identity (IUnknown, ISequentialStream,
// IStream and the ids given), CopyTo by reading and writing, and no transactions or region locks.
template <class Derived, const IID&... ids>
class StreamBase : public SimpleComObject<Derived, IStream, IID_ISequentialStream, IID_IStream, ids...> {
 public:
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    return CopyStream(this, pstm, cb, pcbRead, pcbWritten);
  }
  // Writes go to the file or block at once, so there is nothing to commit. Revert succeeds too,
  // but undoes nothing.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
};

// ---- file stream --------------------------------------------------------------------------

class FileStream final : public StreamBase<FileStream> {
 public:
  // Takes over the descriptor, which the destructor closes. The path is kept for the name in Stat
  // and for deletion.
  FileStream(int fd, std::string path, DWORD mode, bool deleteOnRelease)
      : fd_(fd), path_(std::move(path)), mode_(mode), deleteOnRelease_(deleteOnRelease) {}

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // The low two bits of the mode hold the access: STGM_READ, STGM_WRITE or STGM_READWRITE.
    if ((mode_ & 3) == STGM_WRITE) return STG_E_ACCESSDENIED;
    ULONG done = 0;
    int e = qvplatform::detail::ReadFully(fd_, pv, cb, &done);
    // The count is stored before the error is looked at, so a read that fails midway still reports
    // the bytes it got.
    if (pcbRead) *pcbRead = done;
    if (e != 0) return STG_E_READFAULT;
    // Fewer bytes than asked for gives S_FALSE, unlike the memory stream, which returns S_OK;
    // callers that handle both should go by the count.
    return done < cb ? S_FALSE : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if ((mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
    ULONG done = 0;
    int e = qvplatform::detail::WriteFully(fd_, pv, cb, &done);
    if (pcbWritten) *pcbWritten = done;
    if (e != 0) return WriteFailure(e);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    // Position and size are asked of the system on each call, as no copy of them is kept here. A
    // descriptor that cannot seek, such as a pipe, fails at this point.
    off_t current = ::lseek(fd_, 0, SEEK_CUR);
    struct stat st;
    if (current < 0 || ::fstat(fd_, &st) != 0) return STG_E_SEEKERROR;
    uint64_t target;
    HRESULT hr = SeekTarget(static_cast<uint64_t>(current), static_cast<uint64_t>(st.st_size), dlibMove, dwOrigin,
                            &target);
    if (FAILED(hr)) return hr;
    if (target > static_cast<uint64_t>(INT64_MAX) || ::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0)
      return STG_E_INVALIDFUNCTION;
    if (plibNewPosition) plibNewPosition->QuadPart = target;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
    if ((mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
    if (libNewSize.QuadPart > static_cast<uint64_t>(INT64_MAX)) return STG_E_INVALIDFUNCTION;
    // Only the length changes; the file offset stays where it was, even if it now lies beyond the
    // end.
    if (::ftruncate(fd_, static_cast<off_t>(libNewSize.QuadPart)) != 0) return WriteFailure(errno);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return STG_E_ACCESSDENIED;
    *pstatstg = STATSTG{};
    if (!(grfStatFlag & STATFLAG_NONAME)) {
      // Only the last path component is returned: "/tmp/a.txt" gives "a.txt". The copy is task
      // memory that the caller must free; with STATFLAG_NONAME the pointer stays null.
      size_t slash = path_.find_last_of('/');
      std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
      pstatstg->pwcsName = qvplatform::detail::CoTaskStrDup(qvplatform::detail::Utf8ToUtf16(name));
      if (!pstatstg->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    }
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = static_cast<uint64_t>(st.st_size);
    pstatstg->mtime = ToFileTime(st.st_mtim);
    pstatstg->ctime = ToFileTime(st.st_ctim);
    pstatstg->atime = ToFileTime(st.st_atim);
    pstatstg->grfMode = mode_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (ppstm) *ppstm = nullptr;
    return E_NOTIMPL;
  }

 private:
  friend SimpleComObject;
  // Private, so that only the befriended base can destroy the object. Deletion goes by path, so it
  // removes whatever bears that name by then.
  ~FileStream() {
    ::close(fd_);
    if (deleteOnRelease_) ::unlink(path_.c_str());
  }

  int fd_;
  std::string path_;
  DWORD mode_;
  bool deleteOnRelease_;
};

HRESULT CreateFileStream(const std::string& path, DWORD grfMode, DWORD dwAttributes, BOOL fCreate, IStream** ppstm) {
  DWORD access = grfMode & 3;
  // The three access modes are 0, 1 and 2, so 3 names none of them.
  if (access == 3 || (grfMode & kStgmTransacted)) return E_INVALIDARG;
  int flags = O_CLOEXEC | (access == STGM_READWRITE ? O_RDWR : access == STGM_WRITE ? O_WRONLY : O_RDONLY);
  // STGM_CREATE wins over fCreate and empties an existing file; fCreate alone fails if the file
  // exists. With neither, the file must already be there.
  if (grfMode & STGM_CREATE)
    flags |= O_CREAT | O_TRUNC;
  else if (fCreate)
    flags |= O_CREAT | O_EXCL;
  struct stat st;
  // open() would accept a directory for reading, so directories are turned away beforehand.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return E_ACCESSDENIED;
  // The permissions matter only when open() creates the file, and the umask still applies. With
  // 0444 this descriptor can write all the same; later opens are the ones restricted.
  mode_t mode = (dwAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) return qvplatform::detail::HResultFromErrno(errno);
  auto stream = new (std::nothrow) FileStream(fd, path, grfMode, (grfMode & STGM_DELETEONRELEASE) != 0);
  if (!stream) {
    ::close(fd);
    return E_OUTOFMEMORY;
  }
  *ppstm = stream;
  return S_OK;
}

// ---- memory stream ------------------------------------------------------------------------

// The global memory block that a stream and its clones share.
struct SharedBlock {
  std::mutex mutex;
  HGLOBAL handle = nullptr;
  bool deleteOnRelease = false;
  uint64_t size = 0;
  ~SharedBlock() {
    if (deleteOnRelease) GlobalFree(handle);
  }

  // Makes the block hold at least `need` bytes (exactly `need` when exact is set).
  bool Reserve(uint64_t need, bool exact) {
    uint64_t capacity = GlobalSize(handle);
    if (!exact && need <= capacity) return true;
    // Doubling keeps a run of small writes from reallocating each time: with capacity 100, a need
    // of 101 gives 200 and a need of 500 gives 500. Where doubling would pass the limit, just the
    // need is requested.
    uint64_t grow = exact ? need : (capacity * 2 > need ? capacity * 2 : need);
    if (grow > kMaxMemoryStream) grow = need;
    return GlobalReAlloc(handle, static_cast<SIZE_T>(grow), GMEM_MOVEABLE) != nullptr;
  }
};

class MemoryStream final : public StreamBase<MemoryStream, IID_QvHGlobalStream> {
 public:
  MemoryStream(std::shared_ptr<SharedBlock> block, uint64_t position)
      : block_(std::move(block)), position_(position) {}

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(block_->mutex);
    ULONG n = 0;
    // At or beyond the end nothing is copied, and the call succeeds with a count of 0.
    if (position_ < block_->size) {
      uint64_t available = block_->size - position_;
      n = available < cb ? static_cast<ULONG>(available) : cb;
      auto data = static_cast<unsigned char*>(GlobalLock(block_->handle));
      if (!data) return STG_E_READFAULT;
      std::memcpy(pv, data + position_, n);
      GlobalUnlock(block_->handle);
      position_ += n;
    }
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    std::lock_guard<std::mutex> lock(block_->mutex);
    // Cannot wrap: SeekTarget keeps positions within INT64_MAX and cb has 32 bits.
    uint64_t end = position_ + cb;
    // Reserve may move the memory, so it must come before GlobalLock yields the data pointer.
    if (end > kMaxMemoryStream || !block_->Reserve(end, false)) return STG_E_MEDIUMFULL;
    auto data = static_cast<unsigned char*>(GlobalLock(block_->handle));
    if (!data) return STG_E_WRITEFAULT;
    // Fills the gap left by seeking past the end, which would otherwise expose stale bytes. With
    // size 10, position 15 and 5 bytes to write, bytes 10 to 14 become zero and the size 20.
    if (position_ > block_->size) std::memset(data + block_->size, 0, position_ - block_->size);
    std::memcpy(data + position_, pv, cb);
    GlobalUnlock(block_->handle);
    position_ = end;
    if (end > block_->size) block_->size = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard<std::mutex> lock(block_->mutex);
    uint64_t target;
    HRESULT hr = SeekTarget(position_, block_->size, dlibMove, dwOrigin, &target);
    if (FAILED(hr)) return hr;
    position_ = target;
    if (plibNewPosition) plibNewPosition->QuadPart = target;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
    uint64_t size = libNewSize.QuadPart;
    if (size > kMaxMemoryStream) return STG_E_MEDIUMFULL;
    std::lock_guard<std::mutex> lock(block_->mutex);
    // Resizes the block exactly, when shrinking too. The recorded size changes only at the end, so
    // a failure leaves it as it was.
    if (!block_->Reserve(size, true)) return STG_E_MEDIUMFULL;
    if (size > block_->size) {
      auto data = static_cast<unsigned char*>(GlobalLock(block_->handle));
      if (!data) return STG_E_WRITEFAULT;
      std::memset(data + block_->size, 0, size - block_->size);
      GlobalUnlock(block_->handle);
    }
    // No position is adjusted, neither this stream's nor a clone's. One left past the new end
    // reads nothing until it seeks back or the block grows.
    block_->size = size;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(block_->mutex);
    *pstatstg = STATSTG{};
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = block_->size;
    pstatstg->grfMode = STGM_READWRITE;
    return S_OK;
  }

  // The clone starts at the current position and then moves independently, but sees the same bytes
  // and size, so a write through either shows in both.
  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(block_->mutex);
    *ppstm = new (std::nothrow) MemoryStream(block_, position_);
    return *ppstm ? S_OK : E_OUTOFMEMORY;
  }

  HGLOBAL handle() const { return block_->handle; }

 private:
  friend SimpleComObject;
  ~MemoryStream() = default;

  std::shared_ptr<SharedBlock> block_;
  uint64_t position_;
};

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode, DWORD dwAttributes, BOOL fCreate,
                                              IStream* pstmTemplate, IStream** ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  if (!pszFile || pstmTemplate) return E_INVALIDARG;
  return CreateFileStream(qvplatform::detail::Utf16ToUtf8(pszFile), grfMode, dwAttributes, fCreate, ppstm);
}

HRESULT STDAPICALLTYPE SHCreateStreamOnFileA(LPCSTR pszFile, DWORD grfMode, IStream** ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  if (!pszFile) return E_INVALIDARG;
  return CreateFileStream(pszFile, grfMode, FILE_ATTRIBUTE_NORMAL, FALSE, ppstm);
}

HRESULT STDAPICALLTYPE SHCreateStreamOnFileW(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm) {
  return SHCreateStreamOnFileEx(pszFile, grfMode, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, ppstm);
}

HRESULT STDAPICALLTYPE CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  auto block = std::make_shared<SharedBlock>();
  if (hGlobal) {
    if (!GlobalLock(hGlobal)) return E_INVALIDARG;  // not a global memory handle
    GlobalUnlock(hGlobal);
    block->handle = hGlobal;
    // The whole of a caller's block counts as content, and writing starts at its beginning.
    block->size = GlobalSize(hGlobal);
  } else {
    block->handle = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block->handle) return E_OUTOFMEMORY;
  }
  // A block of the caller's stays the caller's when the stream cannot be made.
  block->deleteOnRelease = !hGlobal;
  // If this fails, the block's destructor frees a handle allocated here but leaves the caller's
  // alone. The caller's wish for deletion takes effect only once the stream exists.
  auto stream = new (std::nothrow) MemoryStream(block, 0);
  if (!stream) return E_OUTOFMEMORY;
  block->deleteOnRelease = fDeleteOnRelease != FALSE;
  *ppstm = stream;
  return S_OK;
}

HRESULT STDAPICALLTYPE GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!pstm || !phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  IStream* own = nullptr;
  // Only MemoryStream lists this id, so a successful query is what justifies the cast below; a
  // file stream ends here with E_INVALIDARG.
  if (FAILED(pstm->QueryInterface(IID_QvHGlobalStream, reinterpret_cast<void**>(&own)))) return E_INVALIDARG;
  *phglobal = static_cast<MemoryStream*>(own)->handle();
  // Drops just the reference the query added. The handle still belongs to the block and, if that
  // deletes on release, dies with the last stream.
  own->Release();
  return S_OK;
}

IStream* STDAPICALLTYPE SHCreateMemStream(const BYTE* pInit, UINT cbInit) {
  if (!pInit && cbInit) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, cbInit);
  if (!h) return nullptr;
  if (cbInit) {
    std::memcpy(GlobalLock(h), pInit, cbInit);
    GlobalUnlock(h);
  }
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(h, TRUE, &stream))) {
    // A failed creation never takes ownership of the handle, so it is freed here exactly once.
    GlobalFree(h);
    return nullptr;
  }
  return stream;
}

}  // extern "C"
