// The data object and the memory stream.
#include <algorithm>
#include <cstring>

#include "host/QvHostObjects.h"

namespace qvhost {

// ---- HostDataObject ----------------------------------------------------------------------------
HostRef<HostDataObject> HostDataObject::OpenRead(const std::string& path, HRESULT* result) {
  HostRef<HostDataObject> d = MakeHost<HostDataObject>();
  HRESULT hr = d->Open(path, false);
  if (result) *result = hr;
  return SUCCEEDED(hr) ? d : nullptr;
}

HostRef<HostDataObject> HostDataObject::CreateWrite(const std::string& path, HRESULT* result) {
  HostRef<HostDataObject> d = MakeHost<HostDataObject>();
  HRESULT hr = d->Open(path, true);
  if (result) *result = hr;
  return SUCCEEDED(hr) ? d : nullptr;
}

HostRef<HostDataObject> HostDataObject::OverMemory(std::vector<uint8_t> bytes) {
  HostRef<HostDataObject> d = MakeHost<HostDataObject>();
  HostRef<HostMemoryStream> stream = MakeHost<HostMemoryStream>(std::move(bytes));
  d->storage_ = HostRef<IUnknown>(stream->Identity());
  // MemoryBytes reads the stream only when this flag is set, and neither Open nor AttachToStorage
  // runs here to set it.
  d->memory_ = true;
  return d;
}

HostRef<HostDataObject> HostDataObject::OverStorage(IUnknown* storage) {
  HostRef<HostDataObject> d = MakeHost<HostDataObject>();
  d->storage_ = HostRef<IUnknown>(storage);
  return d;
}

// Returns a copy of the stream's contents. An empty vector can mean either that the object isn't
// bound to memory or that its memory stream holds no bytes.
std::vector<uint8_t> HostDataObject::MemoryBytes() const {
  if (!memory_) return {};
  HostMemoryStream* stream = HostObjectAs<HostMemoryStream>(storage_.get());
  return stream ? stream->Bytes() : std::vector<uint8_t>();
}

// Builds the stream in a local first and writes the fields only once it exists, so a failed call
// leaves an earlier binding, its path and its memory flag untouched.
HRESULT HostDataObject::Open(const std::string& path, bool write) {
  HostRef<IStream> stream;
  const std::u16string wide = Utf8ToUtf16(path);
  // A reader lets others read and write the file meanwhile; a writer recreates an existing file
  // and shuts out other writers but not readers.
  const DWORD mode = write ? (STGM_CREATE | STGM_READWRITE | STGM_SHARE_DENY_WRITE) : (STGM_READ | STGM_SHARE_DENY_NONE);
  // The cast relies on wchar_t being 16 bits wide on Windows. The UTF-16 text must stay alive
  // until the call returns.
  HRESULT hr = SHCreateStreamOnFileEx(reinterpret_cast<LPCWSTR>(wide.c_str()), mode, FILE_ATTRIBUTE_NORMAL,
                                      write ? TRUE : FALSE, nullptr, stream.put());
  if (FAILED(hr)) return hr;
  if (!stream) return E_FAIL;
  storage_ = HostRef<IUnknown>(stream.get());
  path_ = path;
  memory_ = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostDataObject::AttachToStorage(IUnknown* Storage) {
  if (!Storage) return E_POINTER;
  storage_ = HostRef<IUnknown>(Storage);
  path_.clear();
  // Recomputed for each new storage: a host memory stream attached from outside works with
  // MemoryBytes just as one made by OverMemory does.
  memory_ = HostObjectAs<HostMemoryStream>(Storage) != nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostDataObject::BindToStorage(BSTR DisplayName, VARIANT_BOOL) {
  if (!DisplayName) return E_POINTER;
  return Open(BstrUtf8(DisplayName), false);
}

// Stream storage is the one kind accepted for writing; the type is checked before Open can create
// or replace a file.
HRESULT STDMETHODCALLTYPE HostDataObject::BindToStorageWrite(BSTR DisplayName, QV_STORAGE_TYPE eStorageType) {
  if (!DisplayName) return E_POINTER;
  if (eStorageType != QV_STORAGE_STREAM) return E_INVALIDARG;
  return Open(BstrUtf8(DisplayName), true);
}

// Afterwards the storage type reads as none, and get_Storage and the size and time getters return
// E_FAIL until something is bound again.
HRESULT STDMETHODCALLTYPE HostDataObject::ResetStorage() {
  storage_.reset();
  path_.clear();
  memory_ = false;
  return S_OK;
}

// The caller receives its own reference and must release it. With nothing bound, the output is set
// to null and the call fails.
HRESULT STDMETHODCALLTYPE HostDataObject::get_Storage(IUnknown** Storage) {
  if (!Storage) return E_POINTER;
  *Storage = storage_.get();
  if (!*Storage) return E_FAIL;
  (*Storage)->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostDataObject::get_StorageName(BSTR* Name) {
  if (!Name) return E_POINTER;
  *Name = NewBstr(std::string_view(path_));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostDataObject::get_TemporaryName(BSTR* Name) {
  if (!Name) return E_POINTER;
  *Name = NewBstr(std::string_view());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostDataObject::get_StorageType(QV_STORAGE_TYPE* Type) {
  if (!Type) return E_POINTER;
  *Type = storage_ ? QV_STORAGE_STREAM : QV_STORAGE_NONE;
  return S_OK;
}

// Only a binding made through Open has a path, so attached storage and memory streams both report
// an unknown scheme.
HRESULT STDMETHODCALLTYPE HostDataObject::get_StorageScheme(QV_STORAGE_SCHEME* Scheme) {
  if (!Scheme) return E_POINTER;
  *Scheme = storage_ && !memory_ && !path_.empty() ? QV_STORAGE_SCHEME_FILE : QV_STORAGE_SCHEME_UNKNOWN;
  return S_OK;
}

// Serves the four size and time getters: which is 0 for size, 1 for creation, 2 for last access
// and 3 for last write. Each 64-bit value is handed out in halves: a size of 5 GiB is 0x140000000,
// giving 1 for the high half and 1073741824 for the low. A low half above 0x7FFFFFFF arrives as a
// negative LONG, so callers must treat it as unsigned when joining the halves.
HRESULT HostDataObject::StatValue(int which, VARIANT_BOOL high, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  HostRef<IStream> stream = QueryAs<IStream>(storage_.get());
  if (!stream) return E_FAIL;
  STATSTG st;
  std::memset(&st, 0, sizeof st);
  // Leaving out the name spares an allocation that would have to be freed here.
  HRESULT hr = stream->Stat(&st, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  uint64_t v = 0;
  switch (which) {
    case 0: v = st.cbSize.QuadPart; break;
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
    case 1: v = (uint64_t{st.ctime.dwHighDateTime} << 32) | st.ctime.dwLowDateTime; break;
    case 2: v = (uint64_t{st.atime.dwHighDateTime} << 32) | st.atime.dwLowDateTime; break;
    default: v = (uint64_t{st.mtime.dwHighDateTime} << 32) | st.mtime.dwLowDateTime; break;
  }
  *value = static_cast<LONG>(static_cast<uint32_t>(high ? v >> 32 : v));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostDataObject::get_FileSize(VARIANT_BOOL HighVal, LONG* Value) {
  return StatValue(0, HighVal, Value);
}
HRESULT STDMETHODCALLTYPE HostDataObject::get_CreationTime(VARIANT_BOOL HighVal, LONG* Value) {
  return StatValue(1, HighVal, Value);
}
HRESULT STDMETHODCALLTYPE HostDataObject::get_LastAccessTime(VARIANT_BOOL HighVal, LONG* Value) {
  return StatValue(2, HighVal, Value);
}
HRESULT STDMETHODCALLTYPE HostDataObject::get_LastWriteTime(VARIANT_BOOL HighVal, LONG* Value) {
  return StatValue(3, HighVal, Value);
}

// ---- HostMemoryStream --------------------------------------------------------------------------
namespace {
// A memory stream never grows beyond this; writes past it fail as a full medium.
constexpr uint64_t kMemoryStreamLimit = uint64_t{1} << 31;
}  // namespace

void* HostMemoryStream::FindInterface(REFIID riid) {
  if (riid == IID_ISequentialStream) return static_cast<ISequentialStream*>(static_cast<IStream*>(this));
  return HostImpl::FindInterface(riid);
}

// Reading at or past the end succeeds with a count of zero, so callers must look at the count to
// detect the end. With 10 bytes, position 8 and a request for 5, it copies 2.
HRESULT STDMETHODCALLTYPE HostMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  ULONG n = 0;
  if (position_ < bytes_.size()) n = static_cast<ULONG>(std::min<uint64_t>(cb, bytes_.size() - position_));
  if (n) std::memcpy(pv, bytes_.data() + position_, n);
  position_ += n;
  if (pcbRead) *pcbRead = n;
  return S_OK;
}

// All or nothing: a write that would pass the limit is refused before any byte or the position
// changes. Ending exactly on the limit is allowed.
HRESULT STDMETHODCALLTYPE HostMemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  if (position_ + cb > kMemoryStreamLimit) return STG_E_MEDIUMFULL;
  // Growing fills any gap left by an earlier seek with zeros: with 4 bytes held and position 6,
  // writing 3 bytes makes the size 9 and bytes 4 and 5 zero.
  if (position_ + cb > bytes_.size()) bytes_.resize(static_cast<size_t>(position_ + cb));
  if (cb) std::memcpy(bytes_.data() + position_, pv, cb);
  position_ += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

// A target past the end is accepted and doesn't grow the stream; a later write does. A refused
// origin or negative target leaves the position alone. With 10 bytes, moving -3 from the end gives
// 7.
HRESULT STDMETHODCALLTYPE HostMemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                                 ULARGE_INTEGER* plibNewPosition) {
  int64_t base = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(bytes_.size()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  const int64_t target = base + dlibMove.QuadPart;
  if (target < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(target);
  if (plibNewPosition) plibNewPosition->QuadPart = position_;
  return S_OK;
}

// Growth adds zero bytes. The position stays put even when the stream shrinks below it; Read then
// yields nothing.
HRESULT STDMETHODCALLTYPE HostMemoryStream::SetSize(ULARGE_INTEGER libNewSize) {
  if (libNewSize.QuadPart > kMemoryStreamLimit) return STG_E_MEDIUMFULL;
  bytes_.resize(static_cast<size_t>(libNewSize.QuadPart));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostMemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                                   ULARGE_INTEGER* pcbWritten) {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!pstm) return STG_E_INVALIDPOINTER;
  uint64_t n = 0;
  if (position_ < bytes_.size()) n = std::min<uint64_t>(cb.QuadPart, bytes_.size() - position_);
  uint64_t written = 0;
  while (written < n) {
    // Hands over at most 1 MiB per call, which also keeps the length within a ULONG; 2.5 MiB goes
    // out as 1, 1 and 0.5.
    const ULONG piece = static_cast<ULONG>(std::min<uint64_t>(n - written, 1u << 20));
    ULONG done = 0;
    HRESULT hr = pstm->Write(bytes_.data() + position_ + written, piece, &done);
    written += done;
    if (FAILED(hr) || done == 0) break;
  }
  position_ += n;
  if (pcbRead) pcbRead->QuadPart = n;
  if (pcbWritten) pcbWritten->QuadPart = written;
  return S_OK;
}

// Writes go straight into the byte vector, so there is nothing to flush here and nothing held back
// for Revert to discard.
HRESULT STDMETHODCALLTYPE HostMemoryStream::Commit(DWORD) { return S_OK; }
HRESULT STDMETHODCALLTYPE HostMemoryStream::Revert() { return S_OK; }
HRESULT STDMETHODCALLTYPE HostMemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}
HRESULT STDMETHODCALLTYPE HostMemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

// The times stay zero from the clearing, so the data object's time getters report 0 for a memory
// stream.
HRESULT STDMETHODCALLTYPE HostMemoryStream::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  std::memset(pstatstg, 0, sizeof *pstatstg);
  pstatstg->pwcsName = nullptr;  // a memory stream has no name
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = bytes_.size();
  pstatstg->grfMode = STGM_READWRITE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostMemoryStream::Clone(IStream** ppstm) {
  if (ppstm) *ppstm = nullptr;
  return E_NOTIMPL;
}

}  // namespace qvhost
