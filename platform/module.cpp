// Modules, their resources and their version information. A module handle is the loader's
// handle of a shared object (its link map); resources come from the table that the module
// exports as QvModuleResources.
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/qvplatform_internal.h"

namespace {

// Text of the latest dlopen failure on this thread, set by LoadLibraryA and ModuleRef. A
// successful LoadLibraryA clears it, and QvLastModuleLoadError hands out a pointer into it.
thread_local std::string t_loadError;

// The static opens the program itself once and keeps that reference for the life of the process,
// so the answer is the same on each call and can be compared with other handles.
HMODULE MainModule() {
  static void* handle = dlopen(nullptr, RTLD_LAZY);
  return static_cast<HMODULE>(handle);
}

// The loaded object that a handle names, or null for a value that is no module handle.
struct link_map* LinkMapOf(HMODULE module) {
  if (!module) module = MainModule();
  struct link_map* map = nullptr;
  // The main program serves as a way into the loader's list. The walk goes back to the head and
  // then forward, comparing pointers; module itself is not dereferenced, so a stale or arbitrary
  // value simply finds no match.
  if (dlinfo(MainModule(), RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  while (map->l_prev) map = map->l_prev;
  for (; map; map = map->l_next)
    if (static_cast<void*>(map) == static_cast<void*>(module)) return map;
  return nullptr;
}

// Finds the object whose mapped range holds address, or null when it lies in none. Callers compare
// the result with a module's link map to tell its own symbols from those of its dependencies.
struct link_map* OwnerOf(const void* address) {
  Dl_info info;
  struct link_map* map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
  return map;
}

std::string PathOf(struct link_map* map) {
  std::string path = map->l_name ? map->l_name : "";
  // The loader leaves the name of the main program empty, so its path is read from /proc. readlink
  // adds no NUL, hence the explicit length; if it fails, the path stays empty.
  if (path.empty()) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) path.assign(buf, static_cast<size_t>(n));
  } else if (path[0] != '/') {
    char buf[PATH_MAX];
    // A relative name is resolved against the current directory; when that fails, the name stays
    // as the loader recorded it.
    if (::realpath(path.c_str(), buf)) path = buf;
  }
  return path;
}

// Recognises both spellings of a numeric id: an integer carried in the pointer, and "#" followed
// by decimal digits, so "#12" gives 12. On false, *id may hold a partial value and must not be
// used.
bool ResourceId(LPCSTR name, unsigned* id) {
  if (IS_INTRESOURCE(name)) {
    *id = LOWORD(name);
    return true;
  }
  if (name[0] != '#') return false;
  unsigned v = 0;
  for (const char* p = name + 1; *p; ++p) {
    // Testing v before the multiplication keeps it small: at most 65535 * 10 + 9, far from
    // wrapping. "#70000" gets through the loop as 70000 and is refused by the final range check.
    if (*p < '0' || *p > '9' || v > 0xFFFF) return false;
    v = v * 10 + static_cast<unsigned>(*p - '0');
  }
  *id = v;
  // A lone "#" has no digits and counts as an ordinary name.
  return name[1] != '\0' && v <= 0xFFFF;
}

bool ResourceNameMatches(LPCSTR wanted, LPCSTR have) {
  unsigned a = 0, b = 0;
  bool wantedId = ResourceId(wanted, &a), haveId = ResourceId(have, &b);
  // An id matches an id by value, so "#5" finds an entry declared with MAKEINTRESOURCEA(5). An id
  // and a text name do not match; two text names are compared without regard to case.
  if (wantedId || haveId) return wantedId && haveId && a == b;
  return qvplatform::detail::CompareNoCase(wanted, have) == 0;
}

const QV_RESOURCE_ENTRY* ResourceTable(HMODULE module, DWORD* error) {
  if (!module) module = MainModule();
  // The handle is checked against the loader's list before dlsym gets it, so a bad handle ends as
  // ERROR_INVALID_HANDLE. *error is written on failure only.
  struct link_map* map = LinkMapOf(module);
  if (!map) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  void* symbol = dlsym(module, QV_MODULE_RESOURCES_EXPORT);
  // dlsym also searches the module's dependencies: only the module's own table counts.
  if (!symbol || OwnerOf(symbol) != map) {
    *error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return nullptr;
  }
  // The export is a function that returns the table, not the table itself; a null answer counts as
  // a module without resources.
  auto table = reinterpret_cast<QV_MODULE_RESOURCES_FN>(symbol)();
  if (!table) *error = ERROR_RESOURCE_DATA_NOT_FOUND;
  return table;
}

// A module loaded for the length of a call (or already loaded); released on destruction.
class ModuleRef {
 public:
  explicit ModuleRef(const char* path) {
    std::string file = path;
    if (file.find('/') == std::string::npos) file = "./" + file;  // the file itself, not a library search
    // RTLD_NOLOAD finds a module that is already loaded and still adds a reference, so the dlclose
    // in the destructor is balanced on this path too.
    handle_ = static_cast<HMODULE>(dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD));
    if (handle_) return;
    struct stat st;
    // The stat separates a missing file from one that exists but that the loader refuses; the
    // latter ends as ERROR_BAD_FORMAT with the loader's message kept.
    if (::stat(file.c_str(), &st) != 0) {
      error_ = ERROR_FILE_NOT_FOUND;
      return;
    }
    handle_ = static_cast<HMODULE>(dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL));
    if (!handle_) {
      const char* message = dlerror();
      t_loadError = message ? message : "";
      error_ = ERROR_BAD_FORMAT;
    }
  }
  ~ModuleRef() {
    if (handle_) dlclose(handle_);
  }
  // A copy would hold the same single reference, and two destructors would then close it twice.
  ModuleRef(const ModuleRef&) = delete;
  ModuleRef& operator=(const ModuleRef&) = delete;
  HMODULE get() const { return handle_; }
  DWORD error() const { return error_; }

 private:
  HMODULE handle_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

// The version block: a VS_VERSIONINFO header ("VS_VERSION_INFO", padded to 4 bytes) whose value
// is the VS_FIXEDFILEINFO.
constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";
// Three 2-byte header words take 6 bytes and the key takes 32 (15 characters and a NUL, 2 bytes
// each). That makes 38, padded to 40.
constexpr size_t kVersionValueOffset = 40;
constexpr size_t kVersionBlockSize = kVersionValueOffset + sizeof(VS_FIXEDFILEINFO);

bool ReadFixedInfo(LPCSTR path, VS_FIXEDFILEINFO* info, DWORD* error) {
  if (!path || !*path) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // The table entry found below lies in the module's memory, so this object has to live until the
  // data has been copied out.
  ModuleRef module(path);
  if (!module.get()) {
    *error = module.error();
    return false;
  }
  const QV_RESOURCE_ENTRY* entry =
      qvplatform::detail::FindModuleResource(module.get(), MAKEINTRESOURCEA(1), RT_VERSION, error);
  if (!entry) {
    // Within a version query, a missing table or a missing id both mean that the file has no
    // version information, so they become one code. Other errors pass through unchanged.
    if (*error == ERROR_RESOURCE_NAME_NOT_FOUND || *error == ERROR_RESOURCE_DATA_NOT_FOUND)
      *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return false;
  }
  // A longer resource is accepted; only its leading VS_FIXEDFILEINFO is read.
  if (!entry->pData || entry->cbData < sizeof(VS_FIXEDFILEINFO)) {
    *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return false;
  }
  std::memcpy(info, entry->pData, sizeof *info);
  return true;
}

// LoadStringA and LoadStringW: the text of string resource uID (UTF-8, up to its NUL or its
// size), stored by store(text, length, room), which writes at most room characters (the
// buffer's size less its NUL) and answers how many it wrote.
template <class Ch, class Store>
int LoadStringInto(HINSTANCE hInstance, UINT uID, Ch* lpBuffer, int cchBufferMax, Store store) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Emptied before the lookup, so a failure leaves a valid empty string in the buffer.
  lpBuffer[0] = 0;
  DWORD error = ERROR_SUCCESS;
  const QV_RESOURCE_ENTRY* entry =
      qvplatform::detail::FindModuleResource(hInstance, MAKEINTRESOURCEA(uID), RT_STRING, &error);
  if (!entry || !entry->pData) {
    // An entry without data leaves error at ERROR_SUCCESS, so a code has to be chosen here. An
    // existing but empty string also returns 0, yet sets no error.
    SetLastError(entry ? ERROR_RESOURCE_NAME_NOT_FOUND : error);
    return 0;
  }
  auto text = static_cast<const char*>(entry->pData);
  size_t length = 0;
  while (length < entry->cbData && text[length]) ++length;
  // One character is held back for the NUL, which keeps lpBuffer[n] inside the buffer. With
  // cchBufferMax 1, room is 0 and the result is an empty string.
  size_t n = store(text, length, static_cast<size_t>(cchBufferMax) - 1);
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

namespace qvplatform::detail {

// Scans the table in order up to the entry with a null lpType, and the first match wins. The
// result points into the module's own table, so it is usable only while the module stays loaded.
const QV_RESOURCE_ENTRY* FindModuleResource(HMODULE module, LPCSTR name, LPCSTR type, DWORD* error) {
  const QV_RESOURCE_ENTRY* table = ResourceTable(module, error);
  if (!table) return nullptr;
  bool typeSeen = false;
  for (const QV_RESOURCE_ENTRY* e = table; e->lpType; ++e) {
    if (!ResourceNameMatches(type, e->lpType)) continue;
    // Remembered so that a failed search can tell a wrong name from a type the module does not
    // have.
    typeSeen = true;
    if (ResourceNameMatches(name, e->lpName)) return e;
  }
  *error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
  return nullptr;
}

}  // namespace qvplatform::detail

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // RTLD_NOW resolves symbols at once, so a missing one fails here and not at a later call. Each
  // success adds a reference that FreeLibrary gives back.
  void* handle = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* message = dlerror();
    t_loadError = message ? message : "";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  t_loadError.clear();
  return static_cast<HMODULE>(handle);
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  struct link_map* map = LinkMapOf(hModule);
  if (!map) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!lpProcName || IS_INTRESOURCE(lpProcName)) {  // no exports by ordinal here
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(hModule ? static_cast<void*>(hModule) : static_cast<void*>(MainModule()), lpProcName);
  // dlsym also searches dependencies. Asking a plugin for "malloc" would find the C library's
  // function; its owner differs from map, so the answer is ERROR_PROC_NOT_FOUND.
  if (!symbol || OwnerOf(symbol) != map) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  // Unlike the lookup functions, a null handle is refused here and does not stand for the main
  // program.
  if (!hLibModule || !LinkMapOf(hLibModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // MainModule keeps its handle cached, so that reference must not be closed; the call just
  // reports success.
  if (hLibModule == MainModule()) return TRUE;
  if (dlclose(hLibModule) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return MainModule();
  // RTLD_NOLOAD makes this a lookup: a module that is not loaded is not brought in.
  void* handle = dlopen(lpModuleName, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(handle);  // no reference is kept: the module stays loaded by whoever loaded it
  return static_cast<HMODULE>(handle);
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  struct link_map* map = LinkMapOf(hModule);
  if (!map) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string path = PathOf(map);
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // For a 10-byte path, nSize must be 11. With 8, at most 7 bytes and a NUL are stored and 8 is
  // returned. A full copy returns a length below nSize, so a result equal to nSize means
  // truncation.
  if (path.size() + 1 > nSize) {
    size_t n = qvplatform::detail::Utf8BoundaryBefore(path.data(), path.size(), nSize - 1);
    std::memcpy(lpFilename, path.data(), n);
    lpFilename[n] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  DWORD error = ERROR_SUCCESS;
  const QV_RESOURCE_ENTRY* entry = qvplatform::detail::FindModuleResource(hModule, lpName, lpType, &error);
  if (!entry) SetLastError(error);
  // The HRSRC is the address of the table entry itself: nothing is allocated, and nothing has to
  // be freed.
  return reinterpret_cast<HRSRC>(const_cast<QV_RESOURCE_ENTRY*>(entry));
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The HGLOBAL is the address of the data inside the module, which is why LockResource returns it
  // as it is. The const_cast only suits the handle type.
  return const_cast<void*>(reinterpret_cast<const QV_RESOURCE_ENTRY*>(hResInfo)->pData);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const QV_RESOURCE_ENTRY*>(hResInfo)->cbData;
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  return LoadStringInto(hInstance, uID, lpBuffer, cchBufferMax, [&](const char* text, size_t length, size_t room) {
    size_t n = qvplatform::detail::Utf8BoundaryBefore(text, length, room);
    std::memcpy(lpBuffer, text, n);
    return n;
  });
}

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  return LoadStringInto(hInstance, uID, lpBuffer, cchBufferMax, [&](const char* text, size_t length, size_t room) {
    std::u16string wide = qvplatform::detail::Utf8ToUtf16(text, length);
    size_t n = wide.size();
    if (n > room) {
      n = room;
      // With room 4 and three letters followed by a surrogate pair, the fourth unit is the first
      // half of the pair, so n drops to 3.
      if (n > 0 && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;  // keep surrogate pairs whole
    }
    std::memcpy(lpBuffer, wide.data(), n * sizeof(char16_t));
    return n;
  });
}

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  VS_FIXEDFILEINFO info;
  DWORD error = ERROR_SUCCESS;
  // The whole read is done, not just a file check, so a nonzero size means that the information
  // could be read at the time of the call.
  if (!ReadFixedInfo(lptstrFilename, &info, &error)) {
    SetLastError(error);
    return 0;
  }
  return static_cast<DWORD>(kVersionBlockSize);
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  VS_FIXEDFILEINFO info;
  DWORD error = ERROR_SUCCESS;
  if (!ReadFixedInfo(lptstrFilename, &info, &error)) {
    SetLastError(error);
    return FALSE;
  }
  // Checked after the read, so a missing file is reported as such even when the buffer is also too
  // small.
  if (dwLen < kVersionBlockSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto block = static_cast<unsigned char*>(lpData);
  std::memset(block, 0, kVersionBlockSize);
  // The words are the block's length, its value's length and the type 0, which marks a binary
  // value. The memset above has already zeroed the padding between key and value.
  WORD header[3] = {static_cast<WORD>(kVersionBlockSize), static_cast<WORD>(sizeof(VS_FIXEDFILEINFO)), 0};
  std::memcpy(block, header, sizeof header);
  std::memcpy(block + sizeof header, kVersionKey, sizeof kVersionKey);
  std::memcpy(block + kVersionValueOffset, &info, sizeof info);
  return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  if (lplpBuffer) *lplpBuffer = nullptr;
  if (puLen) *puLen = 0;
  if (!pBlock || !lpSubBlock || !lplpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the root block is served; a string query such as "\\StringFileInfo" ends here.
  if (std::strcmp(lpSubBlock, "\\") != 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  auto block = static_cast<const unsigned char*>(pBlock);
  WORD header[3];
  std::memcpy(header, block, sizeof header);
  DWORD signature;
  std::memcpy(&signature, block + kVersionValueOffset, sizeof signature);
  // Accepts the layout that GetFileVersionInfoA writes. The result then points into the caller's
  // block, so it lasts no longer than that block.
  if (header[0] < kVersionBlockSize || header[1] != sizeof(VS_FIXEDFILEINFO) ||
      std::memcmp(block + sizeof header, kVersionKey, sizeof kVersionKey) != 0 || signature != VS_FFI_SIGNATURE) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  *lplpBuffer = const_cast<unsigned char*>(block + kVersionValueOffset);
  if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

// The link map is itself the handle, so it can go straight to the other functions. No reference is
// added, and an address outside the loaded objects gives null.
HMODULE QvModuleFromAddress(const void* address) {
  return reinterpret_cast<HMODULE>(address ? OwnerOf(address) : nullptr);
}

// The pointer belongs to the calling thread's string and holds until the next load on that thread
// changes it.
const char* QvLastModuleLoadError(void) { return t_loadError.c_str(); }

}  // extern "C"
