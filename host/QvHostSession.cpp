// A host process's setup: helper classes, the module, COM.
#include "host/QvHostSession.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "host/QvHostFaults.h"
#include "host/QvHostObjects.h"

namespace qvhost {

// Brings a process to the point where it can use COM, the helper classes and a module DLL, and
// takes it down again. A static table holds one row per helper class: registering walks it, writes
// registry keys and hands COM a class factory, and revoking uses the cookies kept in the same
// rows. The DLL is driven through four exports looked up by name. The session object runs these
// stages in order and sets a flag after each success, which its destructor reads to undo just what
// was done.
std::string HResultText(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

std::string GuidText(const GUID& g) {
  // The text is 38 characters with braces and hyphens, so 39 with its terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// ---- helper classes ------------------------------------------------------------------------------
namespace {

using Creator = HostRef<HostObject> (*)();

// The class object of one helper class: every CreateInstance makes a new object.
class HostClassFactory : public HostImpl<HostObject, IClassFactory> {
 public:
  HostClassFactory(const char* progId, Creator create) : progId_(progId), create_(create) {}
  const char* KindName() const override { return "classFactory"; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    // The out pointer is cleared before the other checks, so a refusal below leaves the caller
    // with null.
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    // The fault table is asked by ProgID before anything is made, so an injected failure leaves no
    // object behind.
    const HRESULT injected = Faults().CreateFailure(progId_);
    if (FAILED(injected)) return injected;
    HostRef<HostObject> object = create_();
    if (!object) return E_OUTOFMEMORY;
    // QueryInterface gives the caller its own reference; the local one goes on return, so an
    // object that lacks riid is freed here.
    return object->QueryInterface(riid, ppvObject);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  std::string progId_;
  Creator create_;
};

// Gives each class a plain function that fits the Creator pointer in the table. The temporary from
// MakeHost lives until the new HostRef has taken its own reference.
template <class T>
HostRef<HostObject> Create() {
  return HostRef<HostObject>(MakeHost<T>().get());
}

struct HelperClass {
  const char* progId;
  const GUID* clsid;
  Creator create;
  DWORD cookie = 0;
  bool registered = false;
};

// Handed out by reference because registering and revoking share the cookie and flag in each row;
// a copy would lose them.
std::vector<HelperClass>& Helpers() {
  static std::vector<HelperClass> helpers = {
      {QV_PROGID_ATTRIBUTE, &CLSID_HostQvAttribute, &Create<HostAttributeSet>},
      {QV_PROGID_LAYERS, &CLSID_HostQvLayers, &Create<HostLayers>},
      {QV_PROGID_PEN_TABLE, &CLSID_HostQvPenTable, &Create<HostPenTable>},
      {QV_PROGID_BLOCK_REFS, &CLSID_HostQvBlockRefs, &Create<HostBlockRefs>},
      {QV_PROGID_HYPERLINK, &CLSID_HostQvHyperLink, &Create<HostHyperLink>},
  };
  return helpers;
}

LONG SetDefaultValue(const std::string& keyPath, const std::string& value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // A null name selects the key's default value. REG_SZ data counts its terminator, so a
  // 38-character id is written as 39 bytes.
  rc = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc;
}

// Subkeys go first, because RegDeleteKeyA refuses a key that still has any. Results are ignored,
// so this also serves a half-written registration.
void RemoveKeys(const HelperClass& h) {
  const std::string clsid = GuidText(*h.clsid);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(h.progId) + "\\CLSID").c_str());
  RegDeleteKeyA(HKEY_CLASSES_ROOT, h.progId);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\ProgID").c_str());
  RegDeleteKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str());
}

}  // namespace

HRESULT RegisterHostHelpers() {
  for (HelperClass& h : Helpers()) {
    if (h.registered) continue;
    const std::string clsid = GuidText(*h.clsid);
    LONG rc = SetDefaultValue(std::string(h.progId) + "\\CLSID", clsid);
    if (rc == ERROR_SUCCESS) rc = SetDefaultValue("CLSID\\" + clsid, h.progId);
    if (rc == ERROR_SUCCESS) rc = SetDefaultValue("CLSID\\" + clsid + "\\ProgID", h.progId);
    if (rc != ERROR_SUCCESS) {
      // This row is not flagged yet, so RevokeHostHelpers would pass over it; its keys are removed
      // here and the earlier rows there.
      RemoveKeys(h);
      RevokeHostHelpers();
      return HRESULT_FROM_WIN32(rc);
    }
    HostRef<HostClassFactory> factory = MakeHost<HostClassFactory>(h.progId, h.create);
    DWORD cookie = 0;
    // COM holds its own reference to the factory until the cookie is revoked, so the local one may
    // go. The registration serves in-process creation, and one class object answers repeated
    // requests.
    HRESULT hr = CoRegisterClassObject(*h.clsid, factory->Identity(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(hr)) {
      RemoveKeys(h);
      RevokeHostHelpers();
      return hr;
    }
    h.cookie = cookie;
    h.registered = true;
  }
  return S_OK;
}

void RevokeHostHelpers() {
  for (HelperClass& h : Helpers()) {
    if (!h.registered) continue;
    // Needs COM still initialised, so it must run before CoUninitialize. Clearing the flag below
    // makes a second call do nothing and lets the class be registered again.
    CoRevokeClassObject(h.cookie);
    RemoveKeys(h);
    h.cookie = 0;
    h.registered = false;
  }
}

// ---- the module ----------------------------------------------------------------------------------
std::string ModulePath() {
  const char* env = std::getenv("QV_MODULE");
  if (env && *env) return env;
#ifdef QV_BUILT_MODULE_PATH
  return QV_BUILT_MODULE_PATH;
#else
  return {};
#endif
}

namespace {
// An export found by GetProcAddress as the function type it has.
template <class F>
F ProcAs(FARPROC proc) {
  // A null address stays null through both casts, which the test for missing exports in Load
  // relies on.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}
}  // namespace

bool HostModule::Load(const std::string& path) {
  // Releases an earlier module first, so loading again does not lose its handle.
  Unload();
  error_.clear();
  path_ = path;
  if (path.empty()) {
    error_ = "no module path (set QV_MODULE)";
    return false;
  }
  module_ = LoadLibraryA(path.c_str());
  if (!module_) {
    error_ = "cannot load " + path;
    return false;
  }
  register_ = ProcAs<decltype(register_)>(GetProcAddress(module_, "DllRegisterServer"));
  unregister_ = ProcAs<decltype(unregister_)>(GetProcAddress(module_, "DllUnregisterServer"));
  canUnload_ = ProcAs<decltype(canUnload_)>(GetProcAddress(module_, "DllCanUnloadNow"));
  getClassObject_ = ProcAs<decltype(getClassObject_)>(GetProcAddress(module_, "DllGetClassObject"));
  // All or nothing: with one export missing the DLL is freed again. The message survives because
  // Unload leaves error_ alone.
  if (!register_ || !unregister_ || !canUnload_ || !getClassObject_) {
    error_ = path + " lacks one of DllRegisterServer, DllUnregisterServer, DllCanUnloadNow, DllGetClassObject";
    Unload();
    return false;
  }
  return true;
}

// The function pointers lead into the DLL's code, so they are cleared along with the handle.
// Repeating the call is harmless; it does not unregister the server.
void HostModule::Unload() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  register_ = unregister_ = canUnload_ = nullptr;
  getClassObject_ = nullptr;
}

// Without a loaded module the pointer is null and the answer is E_UNEXPECTED, as in the three
// wrappers below.
HRESULT HostModule::RegisterServer() { return register_ ? register_() : E_UNEXPECTED; }
HRESULT HostModule::UnregisterServer() { return unregister_ ? unregister_() : E_UNEXPECTED; }
HRESULT HostModule::CanUnloadNow() { return canUnload_ ? canUnload_() : E_UNEXPECTED; }
HRESULT HostModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return getClassObject_ ? getClassObject_(clsid, iid, object) : E_UNEXPECTED;
}

// ---- HostSession ---------------------------------------------------------------------------------
HostSession::HostSession(const std::string& modulePath) {
  HRESULT hr = CoInitialize(nullptr);
  // S_FALSE, for a thread already initialised, passes this test and still needs its own
  // CoUninitialize.
  if (FAILED(hr)) {
    error_ = "CoInitialize failed: " + HResultText(hr);
    return;
  }
  comInitialised_ = true;
  hr = RegisterHostHelpers();
  if (FAILED(hr)) {
    error_ = "registering the host's helper classes failed: " + HResultText(hr);
    return;
  }
  helpers_ = true;
  if (!modulePath.empty()) {
    if (!module_.Load(modulePath)) {
      error_ = module_.Error();
      return;
    }
    // The flag is set only after success, so a failed registration is not followed by
    // DllUnregisterServer.
    hr = module_.RegisterServer();
    if (FAILED(hr)) {
      error_ = "DllRegisterServer failed: " + HResultText(hr);
      return;
    }
    registered_ = true;
  }
  ok_ = true;
}

HostSession::~HostSession() {
  if (registered_) module_.UnregisterServer();
  // The member's own destructor would run after this body, and so after CoUninitialize; the
  // explicit call frees the DLL while COM is still up. Release objects from the module before the
  // session ends.
  module_.Unload();
  if (helpers_) RevokeHostHelpers();
  if (comInitialised_) CoUninitialize();
}

}  // namespace qvhost
