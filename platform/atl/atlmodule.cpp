// CComModule: the module object of an in-process server.
#include <string>

#include "platform/atl.h"
#include "platform/qvplatform_ext.h"

namespace ATL {

// Asks for the path with a buffer that doubles until it fits, and returns an empty string on
// failure, which the callers here turn into E_FAIL.
std::string AtlGetModulePath(HINSTANCE hInst) {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameA(hInst, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    // A count equal to the buffer size means the path was cut short, so only a smaller count is
    // accepted. The resize then drops the unused tail.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    // Ends the doubling: a buffer of more than 1 MiB is tried once, and if that is still too small
    // the call gives up.
    if (path.size() > (1u << 20)) return std::string();
    path.resize(path.size() * 2);
  }
}

namespace {

// A null pCLSID selects every row; otherwise only rows with that class id match.
bool MatchesRow(const _ATL_OBJMAP_ENTRY* pEntry, const CLSID* pCLSID) {
  return pCLSID == nullptr || *pEntry->pclsid == *pCLSID;
}

// UnRegisterTypeLib's answer for a library version that is not registered.
bool IsTypeLibAbsent(HRESULT hr) { return hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED; }

// "/opt/app/x.so" gives "/opt/app", "/x.so" gives "/" and "x.so" gives an empty string, which
// RegisterTypeLib passes on as a null directory.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

// The map is kept by pointer, so it must outlive its use here, and its last row must have a null
// pclsid. A second call before Term changes nothing and still answers S_OK, even with other
// arguments.
HRESULT CComModule::Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid) {
  if (m_bInitialized) return S_OK;
  m_pObjMap = p;
  m_hInst = m_hInstResource = m_hInstTypeLib = h;
  m_nLockCnt = 0;
  m_libid = plibid ? *plibid : GUID_NULL;
  HRESULT hr = m_csObjMap.Init();
  if (FAILED(hr)) return hr;
  // Set before the pfnObjectMain hooks run, so that a hook calling back into the module finds it
  // initialized.
  m_bInitialized = true;
  if (m_pObjMap)
    for (_ATL_OBJMAP_ENTRY* pEntry = m_pObjMap; pEntry->pclsid != nullptr; ++pEntry)
      if (pEntry->pfnObjectMain) pEntry->pfnObjectMain(true);
  return S_OK;
}

void CComModule::Term() {
  if (!m_bInitialized) return;
  if (m_pObjMap) {
    for (_ATL_OBJMAP_ENTRY* pEntry = m_pObjMap; pEntry->pclsid != nullptr; ++pEntry) {
      // The cached pointer is taken out under the lock but released after it, so a destructor that
      // runs in Release does not run while this lock is held.
      m_csObjMap.Lock();
      IUnknown* pCF = pEntry->pCF;
      pEntry->pCF = nullptr;
      m_csObjMap.Unlock();
      if (pCF) pCF->Release();
      if (pEntry->pfnObjectMain) pEntry->pfnObjectMain(false);
    }
  }
  // The lock goes last because the loop above still needs it.
  m_csObjMap.Term();
  m_bInitialized = false;
}

// Class objects are created on first request and then cached in the map row.
HRESULT CComModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!m_bInitialized || m_pObjMap == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  for (_ATL_OBJMAP_ENTRY* pEntry = m_pObjMap; pEntry->pclsid != nullptr; ++pEntry) {
    // A row without a creator function does not end the search; a later row may still serve the
    // same class id.
    if (pEntry->pfnGetClassObject == nullptr || *pEntry->pclsid != rclsid) continue;
    HRESULT hr = S_OK;
    m_csObjMap.Lock();
    if (pEntry->pCF == nullptr) {
      IUnknown* pCF = nullptr;
      // Asking for IID_IUnknown lets one cached object serve requests for different interfaces.
      // The reference obtained here belongs to the cache, and the QueryInterface below gets the
      // caller its own.
      hr = pEntry->pfnGetClassObject(reinterpret_cast<void*>(pEntry->pfnCreateInstance), IID_IUnknown,
                                     reinterpret_cast<void**>(&pCF));
      if (SUCCEEDED(hr)) pEntry->pCF = pCF;  // nothing is cached on failure; a later request tries again
    }
    IUnknown* pCF = pEntry->pCF;
    // The query runs under the lock too, so that Term cannot release the object meanwhile.
    if (SUCCEEDED(hr)) hr = pCF->QueryInterface(riid, ppv);
    m_csObjMap.Unlock();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Needs only the map, not m_bInitialized. A class id that matches no row is not an error.
HRESULT CComModule::RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID) {
  if (m_pObjMap == nullptr) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  // Marks where the rollback stops. With rows A, B and C and a failure in B, A and B are removed
  // and C is left alone. If the type library fails instead, this stays null and all matching rows
  // are removed.
  _ATL_OBJMAP_ENTRY* pFailed = nullptr;
  for (_ATL_OBJMAP_ENTRY* pEntry = m_pObjMap; pEntry->pclsid != nullptr; ++pEntry) {
    if (!MatchesRow(pEntry, pCLSID) || pEntry->pfnUpdateRegistry == nullptr) continue;
    hr = pEntry->pfnUpdateRegistry(TRUE);
    if (FAILED(hr)) {
      pFailed = pEntry;
      break;
    }
  }
  if (SUCCEEDED(hr) && bRegTypeLib) {
    hr = RegisterTypeLib();
    if (FAILED(hr)) UnRegisterTypeLib();
  }
  if (FAILED(hr)) {
    // Leave no half-registered server behind: remove every row written so far, the failing one
    // included (it may have written part of its keys).
    for (_ATL_OBJMAP_ENTRY* pEntry = m_pObjMap; pEntry->pclsid != nullptr; ++pEntry) {
      if (MatchesRow(pEntry, pCLSID) && pEntry->pfnUpdateRegistry) pEntry->pfnUpdateRegistry(FALSE);
      if (pEntry == pFailed) break;
    }
  }
  return hr;
}

// Goes on after a failure so that as much as possible is removed, and returns the first error.
HRESULT CComModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID) {
  if (m_pObjMap == nullptr) return E_UNEXPECTED;
  HRESULT first = S_OK;
  for (_ATL_OBJMAP_ENTRY* pEntry = m_pObjMap; pEntry->pclsid != nullptr; ++pEntry) {
    if (!MatchesRow(pEntry, pCLSID) || pEntry->pfnUpdateRegistry == nullptr) continue;
    HRESULT hr = pEntry->pfnUpdateRegistry(FALSE);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  if (bUnRegTypeLib) {
    HRESULT hr = UnRegisterTypeLib();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}

HRESULT CComModule::RegisterTypeLib() {
  std::string path = AtlGetModulePath(m_hInstTypeLib);
  if (path.empty()) return E_FAIL;
  std::u16string wPath = AtlA2WString(path.c_str());
  std::u16string wDir = AtlA2WString(DirectoryOf(path).c_str());
  ITypeLib* pTypeLib = nullptr;
  HRESULT hr = ::LoadTypeLib(wPath.c_str(), &pTypeLib);
  if (FAILED(hr)) return hr;
  hr = ::RegisterTypeLib(pTypeLib, wPath.c_str(), wDir.empty() ? nullptr : wDir.c_str());
  pTypeLib->Release();
  return hr;
}

// The library's id, version, locale and system kind are read from the module file itself, so the
// file must still be loadable at removal.
HRESULT CComModule::UnRegisterTypeLib() {
  std::string path = AtlGetModulePath(m_hInstTypeLib);
  if (path.empty()) return E_FAIL;
  std::u16string wPath = AtlA2WString(path.c_str());
  ITypeLib* pTypeLib = nullptr;
  HRESULT hr = ::LoadTypeLib(wPath.c_str(), &pTypeLib);
  if (FAILED(hr)) return hr;
  TLIBATTR* pAttr = nullptr;
  hr = pTypeLib->GetLibAttr(&pAttr);
  if (SUCCEEDED(hr) && pAttr != nullptr) {
    hr = ::UnRegisterTypeLib(pAttr->guid, pAttr->wMajorVerNum, pAttr->wMinorVerNum, pAttr->lcid, pAttr->syskind);
    // The attributes belong to pTypeLib, so they are handed back before it is released.
    pTypeLib->ReleaseTLibAttr(pAttr);
    if (IsTypeLibAbsent(hr)) hr = S_OK;  // already absent counts as removed
  } else if (SUCCEEDED(hr)) {
    hr = E_FAIL;
  }
  pTypeLib->Release();
  return hr;
}

HRESULT CComModule::UpdateRegistryFromResourceS(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
  return UpdateRegistryFromResourceS(MAKEINTRESOURCEA(nResID), bRegister, pMapEntries);
}

// The script can name this module's path as %Module%. The path comes from m_hInst, while the
// script is read from m_hInstResource.
HRESULT CComModule::UpdateRegistryFromResourceS(LPCSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
  CRegObject ro;
  std::string path = AtlGetModulePath(m_hInst);
  if (path.empty()) return E_FAIL;
  std::u16string wPath = AtlA2WString(path.c_str());
  HRESULT hr = ro.AddReplacement(u"Module", wPath.c_str());
  if (FAILED(hr)) return hr;
  if (pMapEntries) {
    for (; pMapEntries->szKey != nullptr; ++pMapEntries) {
      // The caller's entries come after "Module", so one with that name takes its place. A null
      // szData becomes empty text.
      hr = ro.AddReplacement(pMapEntries->szKey, pMapEntries->szData ? pMapEntries->szData : u"");
      if (FAILED(hr)) return hr;
    }
  }
  return ro.RegisterFromResource(m_hInstResource, lpszRes, "REGISTRY", bRegister);
}

}  // namespace ATL
