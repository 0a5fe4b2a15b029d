// Helpers shared by the stand-in runtime's sources; not part of its interface.
#pragma once

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/qvplatform_ext.h"

namespace qvplatform::detail {

// Largest block that the allocators hand out.
constexpr uint64_t kMaxBlock = 0xFFFFFFFFull;

// UTF-16 <-> UTF-8 without failure: ill-formed input becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, size_t length);
inline std::string Utf16ToUtf8(const char16_t* text) {
  return Utf16ToUtf8(text, text ? std::char_traits<char16_t>::length(text) : 0);
}
std::u16string Utf8ToUtf16(const char* text, size_t length);
inline std::u16string Utf8ToUtf16(std::string_view text) { return Utf8ToUtf16(text.data(), text.size()); }

// Length of the longest prefix of text[0, limit) that ends at a character boundary.
size_t Utf8BoundaryBefore(const char* text, size_t length, size_t limit);

// A copy of text in memory from CoTaskMemAlloc; null when out of memory.
LPOLESTR CoTaskStrDup(std::u16string_view text);

// Win32 error code and HRESULT for an errno value.
DWORD Win32ErrorFromErrno(int error);
inline HRESULT HResultFromErrno(int error) { return HRESULT_FROM_WIN32(Win32ErrorFromErrno(error)); }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidToString(const GUID& guid);
bool ParseGuid(std::string_view text, GUID* guid);

// ASCII case-insensitive comparison.
int CompareNoCase(std::string_view a, std::string_view b);
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

// The IUnknown of the runtime's own COM objects: one interface I, answered for IID_IUnknown and
// the ids listed. The object starts with one reference; the last Release deletes the Derived
// object (which names this class a friend when its destructor is private).
template <class Derived, class I, const IID&... ids>
class SimpleComObject : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || ((riid == ids) || ...)) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// Handles of the runtime's tables (global memory blocks, files, registry keys) are small
// integers, base + 8 * n with n below 2^24: they survive a trip through a 32-bit integer (VT_I4),
// the three ranges stay apart, and a value that no table holds is recognised as a bad handle
// instead of being used as an address.
constexpr uintptr_t kGlobalMemoryHandleBase = 0x00100000;
constexpr uintptr_t kFileHandleBase = 0x10000000;
constexpr uintptr_t kRegistryHandleBase = 0x20000000;

// The handle values of one table: Next gives the next value of the table's range that used (a
// map keyed by handle value) does not hold. The caller holds the table's lock.
class HandleNumbers {
 public:
  explicit constexpr HandleNumbers(uintptr_t base) : base_(base) {}
  template <class Map>
  uintptr_t Next(const Map& used) {
    for (;;) {
      uintptr_t h = base_ + 8 * (next_++ % kSlots);
      if (!used.count(h)) return h;
    }
  }

 private:
  static constexpr uintptr_t kSlots = uintptr_t{1} << 24;
  uintptr_t base_;
  uintptr_t next_ = 0;
};

// 100-ns intervals since 1601-01-01 UTC.
FILETIME ToFileTime(const struct timespec& ts);

// Moves count bytes between fd and buffer, retrying interrupted calls; a read stops early at
// the end of the file. *done receives the bytes moved; the result is 0, or the errno of the
// call that failed.
int ReadFully(int fd, void* buffer, DWORD count, DWORD* done);
int WriteFully(int fd, const void* buffer, DWORD count, DWORD* done);

// Registry access for the COM runtime and type libraries (HKCR paths, '\'-separated).
bool RegistryReadString(HKEY root, const std::string& path, const char* valueName, std::string* value);
LSTATUS RegistryWriteString(HKEY root, const std::string& path, const char* valueName, const std::string& value);

// The resource data of a module, or null.
const QV_RESOURCE_ENTRY* FindModuleResource(HMODULE module, LPCSTR name, LPCSTR type, DWORD* error);

}  // namespace qvplatform::detail
