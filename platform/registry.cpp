// The in-memory registry: three independent roots, keys with case-insensitive names, values
// stored as the bytes given, one lock for the whole store.
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/qvplatform_internal.h"

using qvplatform::detail::NoCaseLess;

namespace {

// Serves the Win32 Reg* calls from one process-wide tree in memory. Calls that work on a key go
// through WithKey or WithSubKey, which take the mutex, turn the HKEY into a Key and run a lambda
// on it under the lock. The tree and the handle table share ownership, so a removed key stays in
// memory while a handle refers to it, but its deleted flag makes Resolve refuse it. The mutex is
// not recursive: code running under it must not call a Reg* function. RegistryReadString and
// RegistryWriteString therefore hold no lock themselves and use the public calls.
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The maps find entries without regard to ASCII case, while name keeps the spelling used at
// creation: writing to "FOO" when "foo" exists changes the data and leaves the name alone. The
// default value is stored under the empty name.
struct Key {
  std::string name;
  // Not owning, and null for the three roots. It is followed only for a key that is not deleted;
  // removing an ancestor marks its whole subtree, so such a key's parent is still in the tree.
  Key* parent = nullptr;
  bool deleted = false;
  std::map<std::string, std::shared_ptr<Key>, NoCaseLess> children;
  std::map<std::string, Value, NoCaseLess> values;
};

struct Registry {
  std::mutex mutex;
  std::shared_ptr<Key> classesRoot = std::make_shared<Key>();
  std::shared_ptr<Key> localMachine = std::make_shared<Key>();
  std::shared_ptr<Key> currentUser = std::make_shared<Key>();
  std::unordered_map<uintptr_t, std::shared_ptr<Key>> handles;
  qvplatform::detail::HandleNumbers numbers{qvplatform::detail::kRegistryHandleBase};

  std::shared_ptr<Key> Root(HKEY h) {
    if (h == HKEY_CLASSES_ROOT) return classesRoot;
    if (h == HKEY_LOCAL_MACHINE) return localMachine;
    if (h == HKEY_CURRENT_USER) return currentUser;
    return nullptr;
  }
  bool IsRoot(HKEY h) { return h == HKEY_CLASSES_ROOT || h == HKEY_LOCAL_MACHINE || h == HKEY_CURRENT_USER; }

  // The key behind a handle; error gets ERROR_INVALID_HANDLE or ERROR_KEY_DELETED.
  std::shared_ptr<Key> Resolve(HKEY h, LSTATUS* error) {
    std::shared_ptr<Key> key = Root(h);
    if (!key) {
      auto it = handles.find(reinterpret_cast<uintptr_t>(h));
      if (it == handles.end()) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
      }
      key = it->second;
    }
    // A handle to a deleted key stays in the table and can still be passed to RegCloseKey, which
    // does not come through here.
    if (key->deleted) {
      *error = ERROR_KEY_DELETED;
      return nullptr;
    }
    return key;
  }

  // The table's reference keeps the key alive until RegCloseKey. In a fresh store the first handle
  // is 0x20000000 and the second 0x20000008.
  HKEY NewHandle(std::shared_ptr<Key> key) {
    uintptr_t h = numbers.Next(handles);
    handles.emplace(h, std::move(key));
    return reinterpret_cast<HKEY>(h);
  }
};

// Built on first use, which C++ makes thread-safe, and never deleted, so code that runs in static
// destructors can still reach it.
Registry& Store() {
  static Registry* registry = new Registry;
  return *registry;
}

// Splits "A\B\C" into its names; false for a path that starts with '\'.
bool SplitPath(LPCSTR path, std::vector<std::string>* parts) {
  parts->clear();
  // No names make Find stay on the starting key, so opening "" gives a further handle to the same
  // key.
  if (!path || !*path) return true;
  if (*path == '\\') return false;
  std::string current;
  for (const char* p = path;; ++p) {
    if (*p == '\\' || *p == '\0') {
      if (!current.empty()) parts->push_back(current);
      current.clear();
      if (*p == '\0') break;
    } else {
      current.push_back(*p);
    }
  }
  return true;
}

// Descends through children, so it has to run before that map is cleared; otherwise handles deep
// in the subtree would go on working on detached data.
void MarkDeleted(Key& key) {
  key.deleted = true;
  for (auto& child : key.children) MarkDeleted(*child.second);
}

std::shared_ptr<Key> Find(std::shared_ptr<Key> key, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    auto it = key->children.find(part);
    if (it == key->children.end()) return nullptr;
    key = it->second;
  }
  return key;
}

const char* TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return nullptr;
  }
}

// Writes a key's own lines before it recurses, which puts a key ahead of its subkeys. The maps are
// ordered by NoCaseLess, so the output needs no sorting and does not depend on creation order.
void DumpKey(const Key& key, const std::string& path, std::string* out) {
  if (!path.empty()) {
    *out += path;
    *out += '\n';
    for (const auto& entry : key.values) {
      const Value& v = entry.second;
      *out += "  ";
      *out += v.name.empty() ? "@" : v.name;
      *out += " = ";
      const char* type = TypeName(v.type);
      if (type)
        *out += type;
      else
        *out += std::to_string(v.type);
      if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
        std::string text(v.data.begin(), v.data.end());
        text = text.substr(0, text.find('\0'));
        *out += " \"" + text + "\"";
      } else if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        *out += " " + std::to_string(d);
      } else {
        *out += " hex:";
        char hex[4];
        for (BYTE b : v.data) {
          std::snprintf(hex, sizeof hex, "%02x", b);
          *out += hex;
        }
      }
      *out += '\n';
    }
  }
  for (const auto& child : key.children)
    DumpKey(*child.second, path.empty() ? child.second->name : path + "\\" + child.second->name, out);
}

// Runs use(registry, key) under the store's lock for the key behind hKey, or answers why there
// is none.
template <class Use>
LSTATUS WithKey(HKEY hKey, Use use) {
  Registry& r = Store();
  std::lock_guard<std::mutex> lock(r.mutex);
  LSTATUS status;
  // The shared_ptr pins the key while use runs, even if use takes it out of the tree.
  std::shared_ptr<Key> key = r.Resolve(hKey, &status);
  if (!key) return status;
  return use(r, std::move(key));
}

// The same for the existing subkey lpSubKey of hKey.
template <class Use>
LSTATUS WithSubKey(HKEY hKey, LPCSTR lpSubKey, Use use) {
  std::vector<std::string> parts;
  // The path is judged before the lock is taken, so a leading backslash answers ERROR_BAD_PATHNAME
  // even when hKey is invalid.
  if (!SplitPath(lpSubKey, &parts)) return ERROR_BAD_PATHNAME;
  return WithKey(hKey, [&](Registry& r, std::shared_ptr<Key> key) -> LSTATUS {
    key = Find(std::move(key), parts);
    if (!key) return ERROR_FILE_NOT_FOUND;
    return use(r, std::move(key));
  });
}

// Takes a key out of its parent and marks it deleted (open handles to it see ERROR_KEY_DELETED).
// The caller keeps the result to free the key outside the lock.
std::shared_ptr<Key> Unlink(const std::shared_ptr<Key>& key) {
  key->deleted = true;
  // A second reference, so that the erase below cannot drop the last one while key->name is still
  // in use as the lookup key.
  std::shared_ptr<Key> removed = key;
  key->parent->children.erase(key->name);
  return removed;
}

// A name into a caller's buffer of *cch characters; *cch receives its length without the NUL.
LSTATUS CopyName(const std::string& name, LPSTR out, LPDWORD cch) {
  // The NUL needs room as well: a name of 5 characters wants *cch to be at least 6 and sets it to
  // 5. On ERROR_MORE_DATA *cch is left as it was.
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// A value's type and data; with lpData null only the size is asked for.
LSTATUS CopyValueData(const Value& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpType) *lpType = v.type;
  DWORD size = static_cast<DWORD>(v.data.size());
  // The size is read through lpcbData here, so lpData needs it; RegQueryValueExA and RegEnumValueA
  // reject the other combination first. A buffer that is too small gets no partial data, just the
  // size needed.
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(lpData, v.data.data(), size);
  }
  if (lpcbData) *lpcbData = size;
  return ERROR_SUCCESS;
}

// Keys here have no class and no time.
void NoClassNoTime(LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  // The NUL is written only where the buffer has room for a character, and the test has to come
  // before *lpcchClass is set to 0.
  if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = '\0';
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
}

}  // namespace

namespace qvplatform::detail {

// Asks for the size, then reads into a string of that length. The two queries lock separately: if
// the value grows in between, the second answers ERROR_MORE_DATA and the result is false. *value
// is written only on success.
bool RegistryReadString(HKEY root, const std::string& path, const char* valueName, std::string* value) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ);
  if (ok) {
    std::string data(size, '\0');
    ok = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
         ERROR_SUCCESS;
    // The stored bytes normally include the NUL that RegistryWriteString adds: "abc" takes 4 bytes
    // and comes back as 3 characters.
    if (ok) *value = data.substr(0, data.find('\0'));
  }
  RegCloseKey(key);
  return ok;
}

LSTATUS RegistryWriteString(HKEY root, const std::string& path, const char* valueName, const std::string& value) {
  HKEY key;
  LSTATUS status = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return status;
}

}  // namespace qvplatform::detail

extern "C" {

LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM,
                               const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::string> parts;
  if (!SplitPath(lpSubKey, &parts)) return ERROR_BAD_PATHNAME;
  return WithKey(hKey, [&](Registry& r, std::shared_ptr<Key> key) -> LSTATUS {
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    for (const std::string& part : parts) {
      auto it = key->children.find(part);
      // Missing keys along the path are created too. Once one name is missing, the later ones are
      // as well, so the disposition tells whether the last key is new: for A\B with A present and
      // B absent it is REG_CREATED_NEW_KEY.
      if (it == key->children.end()) {
        auto child = std::make_shared<Key>();
        child->name = part;
        child->parent = key.get();
        it = key->children.emplace(part, std::move(child)).first;
        disposition = REG_CREATED_NEW_KEY;
      }
      key = it->second;
    }
    *phkResult = r.NewHandle(std::move(key));
    if (lpdwDisposition) *lpdwDisposition = disposition;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return WithSubKey(hKey, lpSubKey, [&](Registry& r, std::shared_ptr<Key> key) -> LSTATUS {
    *phkResult = r.NewHandle(std::move(key));
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  Registry& r = Store();
  // Declared before lock and so destroyed after the mutex is released; the last reference to a
  // deleted key may free a whole subtree.
  std::shared_ptr<Key> released;  // freed outside the lock
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.IsRoot(hKey)) return ERROR_SUCCESS;
  auto it = r.handles.find(reinterpret_cast<uintptr_t>(hKey));
  if (it == r.handles.end()) return ERROR_INVALID_HANDLE;
  released = std::move(it->second);
  r.handles.erase(it);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  // Only these two types have their size checked. Other data is kept as given, so a REG_SZ passed
  // without its NUL is stored without one.
  if ((dwType == REG_DWORD && cbData != 4) || (dwType == REG_QWORD && cbData != 8)) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, [&](Registry&, std::shared_ptr<Key> key) -> LSTATUS {
    std::string name = lpValueName ? lpValueName : "";
    auto it = key->values.find(name);
    if (it == key->values.end()) it = key->values.emplace(name, Value{name, REG_NONE, {}}).first;
    it->second.type = dwType;
    it->second.data.assign(lpData, lpData + cbData);
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  // With lpData and lpcbData both null the call is valid and tests whether the value exists.
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, [&](Registry&, std::shared_ptr<Key> key) -> LSTATUS {
    auto it = key->values.find(lpValueName ? lpValueName : "");
    if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
    return CopyValueData(it->second, lpType, lpData, lpcbData);
  });
}

LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                             LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, [&](Registry&, std::shared_ptr<Key> key) -> LSTATUS {
    // Indices follow name order, so adding or deleting a key between calls shifts those after it.
    // With A, B and C, deleting A moves B to index 0, and a loop going on to index 1 would miss
    // it.
    if (dwIndex >= key->children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = key->children.begin();
    std::advance(it, dwIndex);
    LSTATUS status = CopyName(it->second->name, lpName, lpcchName);
    if (status != ERROR_SUCCESS) return status;
    NoClassNoTime(lpClass, lpcchClass, lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, [&](Registry&, std::shared_ptr<Key> key) -> LSTATUS {
    if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    auto it = key->values.begin();
    std::advance(it, dwIndex);
    // The name is delivered before the data, so ERROR_MORE_DATA can also come from the data once
    // *lpcchValueName holds the bare name length. A caller has to set it back to the buffer size
    // before trying again.
    LSTATUS status = CopyName(it->second.name, lpValueName, lpcchValueName);
    if (status != ERROR_SUCCESS) return status;
    return CopyValueData(it->second, lpType, lpData, lpcbData);
  });
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                                LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                PFILETIME lpftLastWriteTime) {
  return WithKey(hKey, [&](Registry&, std::shared_ptr<Key> key) -> LSTATUS {
    // Name lengths leave out the NUL, so a buffer for RegEnumKeyExA needs one character more than
    // the maximum reported.
    DWORD maxSubKey = 0, maxValueName = 0, maxValue = 0;
    for (const auto& child : key->children)
      if (child.second->name.size() > maxSubKey) maxSubKey = static_cast<DWORD>(child.second->name.size());
    for (const auto& value : key->values) {
      if (value.second.name.size() > maxValueName) maxValueName = static_cast<DWORD>(value.second.name.size());
      if (value.second.data.size() > maxValue) maxValue = static_cast<DWORD>(value.second.data.size());
    }
    NoClassNoTime(lpClass, lpcchClass, lpftLastWriteTime);
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->children.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(key->values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxValue;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  return WithKey(hKey, [&](Registry&, std::shared_ptr<Key> key) -> LSTATUS {
    auto it = key->values.find(lpValueName ? lpValueName : "");
    if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
    key->values.erase(it);
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  std::shared_ptr<Key> removed;  // freed outside the lock
  return WithSubKey(hKey, lpSubKey, [&](Registry&, std::shared_ptr<Key> key) -> LSTATUS {
    // Tested before anything changes, so a refused call leaves the key usable. RegDeleteTreeA is
    // the call that takes subkeys along.
    if (!key->parent || !key->children.empty()) return ERROR_ACCESS_DENIED;  // a root, or a key with subkeys
    removed = Unlink(key);
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
  std::shared_ptr<Key> removed;  // these two are freed outside the lock
  std::map<std::string, std::shared_ptr<Key>, NoCaseLess> children;
  return WithSubKey(hKey, lpSubKey, [&](Registry&, std::shared_ptr<Key> key) -> LSTATUS {
    // Marking comes before the swap, which empties key->children and hands the subtree to the
    // local map, to be freed once WithSubKey has let go of the mutex.
    for (auto& child : key->children) MarkDeleted(*child.second);
    children.swap(key->children);
    key->values.clear();
    // With a null lpSubKey the key behind hKey stays and loses only its contents; with a name, or
    // "", the key itself goes too, unless it is a root.
    if (lpSubKey && key->parent) removed = Unlink(key);
    return ERROR_SUCCESS;
  });
}

void QvRegistryReset(void) {
  Registry& r = Store();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The roots are not marked and can be used again at once. The handle table is kept, so the
  // number of a stale handle is not given out again until that handle is closed.
  for (std::shared_ptr<Key>* root : {&r.classesRoot, &r.localMachine, &r.currentUser}) {
    for (auto& child : (*root)->children) MarkDeleted(*child.second);
    (*root)->children.clear();
    (*root)->values.clear();
  }
}

}  // extern "C"

std::string QvRegistryDump(HKEY root) {
  Registry& r = Store();
  std::lock_guard<std::mutex> lock(r.mutex);
  LSTATUS status;
  std::shared_ptr<Key> key = r.Resolve(root, &status);
  std::string out;
  if (!key) return out;
  // The values of the key itself come first, under the name "." .
  if (!key->values.empty()) {
    // A copy with the values but no children, so DumpKey prints the "." lines and does not
    // descend; the subkeys follow with paths that do not begin with ".".
    Key self;
    self.values = key->values;
    DumpKey(self, ".", &out);
  }
  for (const auto& child : key->children) DumpKey(*child.second, child.second->name, &out);
  return out;
}
