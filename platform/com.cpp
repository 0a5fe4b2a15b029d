// The COM runtime: initialisation, the class objects that the process offers, in-process
// servers found through HKCR\CLSID\{clsid}\InprocServer32, ProgIDs and GUID strings.
#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/qvplatform_internal.h"

using namespace qvplatform::detail;

namespace {

// Resolves a CLSID to a class object, using process-wide tables of registered objects and loaded
// modules behind one mutex. A lookup tries the objects registered in this process first, then
// reads a module path from the registry, loads the module and asks its DllGetClassObject.
// Registration and lookup need an initialised thread or a live multithreaded apartment. The last
// uninitialisation in the process releases the registered objects and then unloads the servers
// that agree. Release, QueryInterface and the server entry points run outside the mutex, which is
// not recursive, so that they can call back into these functions.
typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* CanUnloadNowFn)(void);

// Owns one reference on object, taken by CoRegisterClassObject and given back by
// CoRevokeClassObject or by the last CoUninitialize.
struct RegisteredClass {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
  DWORD context;
};

struct Server {
  void* handle;
  GetClassObjectFn getClassObject;
  // Null when the module lacks the export; such a server stays loaded.
  CanUnloadNowFn canUnloadNow;
};

struct ComState {
  std::mutex mutex;
  LONG initCount = 0;        // successful initialisations not yet undone, all threads
  LONG multithreaded = 0;    // of which in the multithreaded apartment
  std::vector<RegisteredClass> classes;
  // Zero is not handed out: CoRegisterClassObject stores 0 in the caller's cookie while it has not
  // yet succeeded.
  DWORD nextCookie = 1;
  std::map<std::string, Server> servers;  // by module path
};

// Never deleted, so COM calls made from static destructors still find a live mutex and tables.
ComState& State() {
  static ComState* state = new ComState;
  return *state;
}

thread_local LONG t_initCount = 0;
// Meaningful only while t_initCount is above zero; a thread that has fully uninitialised may pick
// the other model next.
thread_local DWORD t_model = 0;

// Takes the state mutex, so a caller must not hold it already.
bool Initialised() {
  if (t_initCount > 0) return true;
  ComState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.multithreaded > 0;  // the multithreaded apartment takes in every thread
}

// Unloads the servers that agree; the calls into them run outside the lock.
void FreeUnusedServers() {
  std::vector<std::pair<std::string, Server>> servers;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Works on a copy, because the map may change while canUnloadNow runs without the lock.
    servers.assign(s.servers.begin(), s.servers.end());
  }
  for (auto& entry : servers) {
    if (!entry.second.canUnloadNow || entry.second.canUnloadNow() != S_OK) continue;
    bool unload = false;
    {
      ComState& s = State();
      std::lock_guard<std::mutex> lock(s.mutex);
      auto it = s.servers.find(entry.first);
      // While the lock was free another thread may have removed this entry, or removed it and
      // loaded the path again. Only the thread that erases the matching entry calls dlclose, so
      // one table reference is not closed twice.
      if (it != s.servers.end() && it->second.handle == entry.second.handle) {
        s.servers.erase(it);
        unload = true;
      }
    }
    if (unload) dlclose(entry.second.handle);
  }
}

// Loads outside the lock, since a module's initialisers may call back into COM. Two threads can
// therefore load the same path at once; the second lookup below decides whose handle stays in the
// table.
HRESULT LoadServer(const std::string& path, Server* server) {
  ComState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.servers.find(path);
    if (it != s.servers.end()) {
      *server = it->second;
      return S_OK;
    }
  }
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  Server loaded{module, reinterpret_cast<GetClassObjectFn>(GetProcAddress(module, "DllGetClassObject")),
                reinterpret_cast<CanUnloadNowFn>(GetProcAddress(module, "DllCanUnloadNow"))};
  if (!loaded.getClassObject) {
    dlclose(module);
    return CO_E_ERRORINDLL;
  }
  bool duplicate = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.servers.find(path);
    if (it != s.servers.end()) {  // another thread loaded it meanwhile
      *server = it->second;
      duplicate = true;
    } else {
      s.servers.emplace(path, loaded);
      *server = loaded;
    }
  }
  // The loader counts references per module, so this drops only the extra one and the handle in
  // the table stays valid.
  if (duplicate) dlclose(module);
  return S_OK;
}

}  // namespace

namespace qvplatform::detail {

std::string GuidToString(const GUID& g) {
  // The text is 38 characters, 32 digits with 4 hyphens and 2 braces, so 39 bytes with its NUL.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// Accepts only the braced form; the 36 characters between the braces go to ParseGuidDigits. The
// size test comes first, so that indexes 0 and 37 exist.
bool ParseGuid(std::string_view t, GUID* guid) {
  return t.size() == 38 && t[0] == '{' && t[37] == '}' && ::qvplatform::ParseGuidDigits(t.data() + 1, guid);
}

}  // namespace qvplatform::detail

extern "C" {

HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID, DWORD dwCoInit) {
  DWORD model = (dwCoInit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  // A refused call changes no count, so it must not be paired with CoUninitialize. S_FALSE below
  // is a success and does need its pair.
  if (t_initCount > 0 && t_model != model) return RPC_E_CHANGED_MODE;
  bool first = t_initCount == 0;
  ++t_initCount;
  t_model = model;
  ComState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.initCount;
  if (model == COINIT_MULTITHREADED) ++s.multithreaded;
  return first ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void STDAPICALLTYPE CoUninitialize(void) {
  // A surplus call on this thread is ignored, so it cannot take away another thread's
  // initialisation.
  if (t_initCount == 0) return;
  --t_initCount;
  std::vector<IUnknown*> revoked;
  bool last;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.initCount;
    if (t_model == COINIT_MULTITHREADED) --s.multithreaded;
    last = s.initCount == 0;
    if (last) {
      // The table's references pass to revoked, so clearing the table releases nothing yet.
      for (RegisteredClass& c : s.classes) revoked.push_back(c.object);
      s.classes.clear();
    }
  }
  // Objects go before modules: a server may refuse to unload while its class object is still
  // referenced, and Release needs the module's code.
  for (IUnknown* object : revoked) object->Release();
  if (last) FreeUnusedServers();
}

void STDAPICALLTYPE CoFreeUnusedLibraries(void) { FreeUnusedServers(); }

HRESULT STDAPICALLTYPE CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD,
                                             LPDWORD lpdwRegister) {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  *lpdwRegister = 0;
  // Must come before the lock below, because Initialised takes the same mutex.
  if (!Initialised()) return CO_E_NOTINITIALIZED;
  pUnk->AddRef();
  ComState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  DWORD cookie = s.nextCookie++;
  // After cookie 0xFFFFFFFF the counter wraps to 0 and is moved on to 1.
  if (s.nextCookie == 0) s.nextCookie = 1;
  s.classes.push_back(RegisteredClass{cookie, rclsid, pUnk, dwClsContext});
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT STDAPICALLTYPE CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
      if (it->cookie == dwRegister) {
        object = it->object;
        s.classes.erase(it);
        break;
      }
    }
  }
  if (!object) return CO_E_OBJNOTREG;
  // The entry is already out of the table, so a lookup started by this Release cannot find the
  // dying object.
  object->Release();
  return S_OK;
}

HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!Initialised()) return CO_E_NOTINITIALIZED;
  IUnknown* registered = nullptr;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const RegisteredClass& c : s.classes) {
      // One shared context bit is enough. An object registered for CLSCTX_LOCAL_SERVER (4) does
      // not answer a request for CLSCTX_INPROC_SERVER (1), as 4 & 1 is 0. Among several matches
      // the earliest registration wins.
      if (c.clsid == rclsid && (c.context & dwClsContext)) {
        registered = c.object;
        // Taken under the lock, so that a concurrent revoke cannot destroy the object before
        // QueryInterface below.
        registered->AddRef();
        break;
      }
    }
  }
  if (registered) {
    HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }
  // Only in-process servers can be started from the registry; for other contexts an object must
  // already be registered.
  if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  std::string path;
  if (!RegistryReadString(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(rclsid) + "\\InprocServer32", nullptr, &path) ||
      path.empty())
    return REGDB_E_CLASSNOTREG;
  Server server;
  HRESULT hr = LoadServer(path, &server);
  if (FAILED(hr)) return hr;
  return server.getClassObject(rclsid, riid, ppv);
}

HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                        LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The new object holds its own references, so the factory is released whether or not creation
  // succeeded.
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT STDAPICALLTYPE CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  std::string progId = Utf16ToUtf8(lpszProgID);
  if (progId.empty()) return CO_E_CLASSSTRING;
  // A version-independent ProgID without a CLSID of its own names its current version.
  for (int hops = 0; hops < 4; ++hops) {
    std::string text;
    if (RegistryReadString(HKEY_CLASSES_ROOT, progId + "\\CLSID", nullptr, &text))
      return ParseGuid(text, lpclsid) ? S_OK : CO_E_CLASSSTRING;
    if (!RegistryReadString(HKEY_CLASSES_ROOT, progId + "\\CurVer", nullptr, &text) || text.empty()) break;
    progId = text;
  }
  return CO_E_CLASSSTRING;
}

// The string comes from the task allocator and belongs to the caller, who frees it with
// CoTaskMemFree.
HRESULT STDAPICALLTYPE ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::string progId;
  if (!RegistryReadString(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\ProgID", nullptr, &progId) ||
      progId.empty())
    return REGDB_E_CLASSNOTREG;
  *lplpszProgID = CoTaskStrDup(Utf8ToUtf16(progId));
  return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDAPICALLTYPE CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  // A null string is a success that yields GUID_NULL.
  if (!lpsz) return S_OK;
  std::string text = Utf16ToUtf8(lpsz);
  // An opening brace commits to GUID syntax: a malformed GUID fails here and is not tried as a
  // ProgID.
  if (!text.empty() && text[0] == '{') return ParseGuid(text, pclsid) ? S_OK : CO_E_CLASSSTRING;
  return CLSIDFromProgID(lpsz, pclsid);
}

// Unlike CLSIDFromString, it has no ProgID fallback and reports bad text as E_INVALIDARG.
HRESULT STDAPICALLTYPE IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  *lpiid = GUID_NULL;
  if (!lpsz) return S_OK;
  return ParseGuid(Utf16ToUtf8(lpsz), lpiid) ? S_OK : E_INVALIDARG;
}

int STDAPICALLTYPE StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  std::string text = GuidToString(rguid);
  // cchMax counts characters with the NUL: 39 is enough, 38 returns 0 and writes nothing.
  if (!lpsz || cchMax < static_cast<int>(text.size() + 1)) return 0;
  for (size_t k = 0; k < text.size(); ++k) lpsz[k] = static_cast<OLECHAR>(text[k]);
  lpsz[text.size()] = 0;
  return static_cast<int>(text.size() + 1);
}

HRESULT STDAPICALLTYPE StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = CoTaskStrDup(Utf8ToUtf16(GuidToString(rclsid)));
  return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDAPICALLTYPE StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromCLSID(rclsid, lplpsz); }

}  // extern "C"
