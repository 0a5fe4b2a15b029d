// A host process's setup: COM, the helper objects offered by ProgID, and the module loaded and
// registered the way a host does it.
#pragma once

#include <string>

#include "host/QvHostCom.h"

namespace qvhost {

// Offers the five helper classes through CoRegisterClassObject and writes, for each,
// HKCR\<ProgID>\CLSID = "{id}" and HKCR\CLSID\{id}\ProgID = "<ProgID>" (ids in QvHostObjects.h).
// Answers the first failure (what was done is undone). Calling it twice is harmless.
HRESULT RegisterHostHelpers();
// Revokes the class objects and removes the registry keys written by RegisterHostHelpers.
void RevokeHostHelpers();

// The module path: the environment variable QV_MODULE when set and not empty, else the path of
// the module built with this tree (empty when the build has none).
std::string ModulePath();

// The module loaded with LoadLibraryA and its exports found with GetProcAddress.
class HostModule {
 public:
  HostModule() = default;
  HostModule(const HostModule&) = delete;
  HostModule& operator=(const HostModule&) = delete;
  ~HostModule() { Unload(); }

  // Loads the module; false (with a message in Error()) when it or one of the four exports
  // cannot be found.
  bool Load(const std::string& path);
  void Unload();
  bool Loaded() const { return module_ != nullptr; }
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

  HRESULT RegisterServer();    // DllRegisterServer
  HRESULT UnregisterServer();  // DllUnregisterServer
  HRESULT CanUnloadNow();      // DllCanUnloadNow
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);  // DllGetClassObject

 private:
  HMODULE module_ = nullptr;
  std::string path_, error_;
  HRESULT(STDAPICALLTYPE* register_)() = nullptr;
  HRESULT(STDAPICALLTYPE* unregister_)() = nullptr;
  HRESULT(STDAPICALLTYPE* canUnload_)() = nullptr;
  HRESULT(STDAPICALLTYPE* getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
};

// What a host command needs around its work: CoInitialize, the helper objects, and optionally
// the module loaded and registered; the destructor undoes it in reverse (unregister, unload,
// revoke, CoUninitialize). Check Ok() (and Error()) after construction.
class HostSession {
 public:
  // modulePath empty: no module. Otherwise the module is loaded and DllRegisterServer called.
  explicit HostSession(const std::string& modulePath = {});
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;
  ~HostSession();

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  HostModule& Module() { return module_; }

 private:
  bool ok_ = false, comInitialised_ = false, helpers_ = false, registered_ = false;
  std::string error_;
  HostModule module_;
};

// Creates an object of a class by its id (CoCreateInstance, in-process).
template <class Q>
HRESULT CreateByClsid(REFCLSID clsid, Q** out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Q), reinterpret_cast<void**>(out));
}

// HRESULT as "0x80004005".
std::string HResultText(HRESULT hr);
// A GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string GuidText(const GUID& guid);

}  // namespace qvhost
