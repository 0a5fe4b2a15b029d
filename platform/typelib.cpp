// Type libraries: the static description in a module's TYPELIB resource, loaded as an
// ITypeLib, and its registration under HKEY_CLASSES_ROOT\TypeLib and \Interface.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "platform/qvplatform_internal.h"

using namespace qvplatform::detail;

namespace {

// Identifies the type libraries of this runtime (QvTypeLibDescription, RegisterTypeLib).
DEFINE_QV_GUID(IID_QvTypeLibrary, "8E3B6F0A-71C4-4D9B-A52E-0C9D3F6B1E27");

// The proxy of automation-compatible interfaces (the Automation marshaller).
constexpr const char* kAutomationProxy = "{00020424-0000-0000-C000-000000000046}";

// Rejects a description before anything reads it. A null pointer fails first, which also covers a
// module that has no usable resource. The other methods rely on what holds afterwards: names are
// non-null, kinds lie in range and there are at most 65535 types. A helpString may still be null.
bool ValidDescription(const QV_TYPELIB_DESC* d) {
  if (!d || !d->name || (d->typeCount && !d->types) || d->typeCount > 0xFFFF) return false;
  for (UINT k = 0; k < d->typeCount; ++k)
    if (!d->types[k].name || d->types[k].kind < QV_TKIND_ENUM || d->types[k].kind > QV_TKIND_COCLASS) return false;
  return true;
}

// ValidDescription has already limited the kind to the range ending at QV_TKIND_COCLASS, so the
// default branch stands for that one kind.
TYPEKIND ToTypeKind(QV_TYPEKIND kind) {
  switch (kind) {
    case QV_TKIND_ENUM: return TKIND_ENUM;
    case QV_TKIND_RECORD: return TKIND_RECORD;
    case QV_TKIND_INTERFACE: return TKIND_INTERFACE;
    case QV_TKIND_DISPATCH: return TKIND_DISPATCH;
    default: return TKIND_COCLASS;
  }
}

// Interfaces that registration lists under HKCR\Interface.
bool IsRegisteredInterface(const QV_TYPEINFO_DESC& t) {
  // Dispinterfaces always count; a plain interface needs at least one of the two flags. For
  // example, flags 0x1000 give 0x1000 & 0x140 = 0 and are skipped, while 0x1040 gives 0x40 and is
  // listed. Registering and removing both use this test, so they cover the same keys.
  return t.kind == QV_TKIND_DISPATCH ||
         (t.kind == QV_TKIND_INTERFACE && (t.flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
}

// The name becomes the last part of the registered path key, so writing and removing must both
// take it from here. Null marks an unknown kind, which both callers turn into E_INVALIDARG before
// they touch the registry.
const char* SyskindName(SYSKIND kind) {
  switch (kind) {
    case SYS_WIN16: return "win16";
    case SYS_WIN32: return "win32";
    case SYS_MAC: return "mac";
    case SYS_WIN64: return "win64";
    default: return nullptr;
  }
}

std::string Hex(unsigned value) {
  char buf[16];
  // A 32-bit value needs at most eight digits and the NUL, so 16 bytes are enough. Digits are
  // lower case without a prefix: 1033 gives "409".
  std::snprintf(buf, sizeof buf, "%x", value);
  return buf;
}

std::string VersionKey(const GUID& libid, WORD major, WORD minor) {
  // Both version parts are hexadecimal, so version 1.10 ends in "1.a" and version 2.16 in "2.10".
  return "TypeLib\\" + GuidToString(libid) + "\\" + Hex(major) + "." + Hex(minor);
}

BSTR NewBstr(const char* utf8) {
  // A missing text stays a null BSTR, which counts as empty; a present one becomes a new BSTR that
  // the receiver must free.
  if (!utf8) return nullptr;
  std::u16string w = Utf8ToUtf16(utf8);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// True when the key has neither subkeys nor values.
bool IsEmptyKey(HKEY root, const std::string& path) {
  HKEY key;
  // An absent key counts as not empty, so callers attempt no deletion for it.
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0, values = 0;
  LSTATUS status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                    nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// Answers ITypeLib from the module's static description without copying it. The object owns one
// reference to the module, because the description and its strings live in the module's memory.
// The extra IID_QvTypeLibrary lets OwnTypeLib recognise these objects.
class TypeLib final : public SimpleComObject<TypeLib, ITypeLib, IID_ITypeLib, IID_QvTypeLibrary> {
 public:
  // Takes over the caller's module reference; desc must point into that module and have passed
  // ValidDescription.
  TypeLib(HMODULE module, const QV_TYPELIB_DESC* desc) : module_(module), desc_(desc) {}

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return desc_->typeCount; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    // The two codes tell a type that exists but has no ITypeInfo here from an index past the end.
    return index < desc_->typeCount ? E_NOTIMPL : TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
    if (!pTKind) return E_INVALIDARG;
    if (index >= desc_->typeCount) return TYPE_E_ELEMENTNOTFOUND;
    *pTKind = ToTypeKind(desc_->types[index].kind);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
    if (!ppTinfo) return E_INVALIDARG;
    *ppTinfo = nullptr;
    for (UINT k = 0; k < desc_->typeCount; ++k)
      if (desc_->types[k].guid == guid) return E_NOTIMPL;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) override {
    if (!ppTLibAttr) return E_INVALIDARG;
    // Allocated with new, so the caller must hand it back through ReleaseTLibAttr, whose delete
    // matches.
    auto attr = new (std::nothrow) TLIBATTR{};
    if (!attr) return E_OUTOFMEMORY;
    attr->guid = desc_->libid;
    attr->lcid = desc_->lcid;
    attr->syskind = desc_->syskind;
    attr->wMajorVerNum = desc_->majorVersion;
    attr->wMinorVerNum = desc_->minorVersion;
    attr->wLibFlags = 0;
    *ppTLibAttr = attr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
    const char* name;
    const char* doc;
    // Index -1 means the library itself; 0 to typeCount - 1 select a type. The sign is tested
    // before the cast to UINT, since a negative index would turn into a huge one.
    if (index == -1) {
      name = desc_->name;
      doc = desc_->helpString;
    } else if (index >= 0 && static_cast<UINT>(index) < desc_->typeCount) {
      name = desc_->types[index].name;
      doc = desc_->types[index].helpString;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    // Each output is optional, so a caller passes null for what it does not want. The BSTRs
    // written belong to the caller.
    if (pBstrName) *pBstrName = NewBstr(name);
    if (pBstrDocString) *pBstrDocString = NewBstr(doc);
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    return S_OK;
  }
  // szNameBuf is both input and output: the name is looked up without regard to ASCII case and
  // overwritten on a match. The hash value is ignored.
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) override {
    if (!szNameBuf || !pfName) return E_INVALIDARG;
    *pfName = FALSE;
    std::string wanted = Utf16ToUtf8(szNameBuf);
    auto matches = [&](const char* name) {
      if (!name || CompareNoCase(wanted, name) != 0) return false;
      // The buffer gets the name as the library spells it (same length: ASCII folding only).
      std::u16string spelled = Utf8ToUtf16(name);
      // Only the characters are copied; the terminator already in the buffer still ends the text
      // because the length is unchanged.
      std::memcpy(szNameBuf, spelled.data(), spelled.size() * sizeof(OLECHAR));
      return true;
    };
    if (matches(desc_->name)) *pfName = TRUE;
    // The library's own name is tried first, and the loop ends at the first match, so the buffer
    // is rewritten at most once.
    for (UINT k = 0; k < desc_->typeCount && !*pfName; ++k)
      if (matches(desc_->types[k].name)) *pfName = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT* pcFound) override {
    if (pcFound) *pcFound = 0;
    return E_NOTIMPL;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) override { delete pTLibAttr; }

  // The pointer is valid only while this object is alive, because releasing it may unload the
  // module.
  const QV_TYPELIB_DESC* description() const { return desc_; }

 private:
  friend SimpleComObject;
  ~TypeLib() { FreeLibrary(module_); }

  HMODULE module_;  // holds the module, and with it the description, loaded
  const QV_TYPELIB_DESC* desc_;
};

// Gives the implementation behind an ITypeLib, or null for a null pointer or an object that does
// not answer the private IID. That check is what makes the static_cast valid. The result carries
// no reference of its own.
TypeLib* OwnTypeLib(ITypeLib* ptlib) {
  if (!ptlib) return nullptr;
  ITypeLib* own = nullptr;
  if (FAILED(ptlib->QueryInterface(IID_QvTypeLibrary, reinterpret_cast<void**>(&own)))) return nullptr;
  own->Release();  // ptlib keeps it alive
  return static_cast<TypeLib*>(own);
}

// Removes HKCR\Interface\{iid} of the library's registered interfaces that name this library.
void RemoveInterfaceKeys(const QV_TYPELIB_DESC* d) {
  std::string libid = GuidToString(d->libid);
  for (UINT k = 0; k < d->typeCount; ++k) {
    const QV_TYPEINFO_DESC& t = d->types[k];
    if (!IsRegisteredInterface(t)) continue;
    std::string key = "Interface\\" + GuidToString(t.guid);
    std::string owner;
    // The owner is compared because another library may have registered the same interface since;
    // its key is then left alone.
    if (!RegistryReadString(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr, &owner) || CompareNoCase(owner, libid) != 0)
      continue;
    RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
  }
}

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  if (!szFile) return E_INVALIDARG;
  std::string path = Utf16ToUtf8(szFile);
  unsigned index = 1;
  struct stat st;
  // "module\N" names the module's TYPELIB resource N.
  size_t slash = path.find_last_of('\\');
  // The whole text is tried as a file first, so a suffix is split off only when no such file
  // exists. For "lib.so\2" the slash is at 6 and the size is 8, so 8 - 6 = 2 passes the limit of
  // 6, giving path "lib.so" and index 2. The limit allows five digits, which keeps stoul from
  // overflowing.
  if (::stat(path.c_str(), &st) != 0 && slash != std::string::npos && slash + 1 < path.size() &&
      path.find_first_not_of("0123456789", slash + 1) == std::string::npos && path.size() - slash <= 6) {
    index = static_cast<unsigned>(std::stoul(path.substr(slash + 1)));
    path.resize(slash);
  }
  // Five digits can still exceed a 16-bit resource number, as 70000 does, so the range is checked
  // here.
  if (::stat(path.c_str(), &st) != 0 || index > 0xFFFF) return TYPE_E_CANTLOADLIBRARY;
  // dlopen searches the library directories for a name without a slash; "./" makes it open the
  // very file that stat found.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  HMODULE module = LoadLibraryA(file.c_str());
  if (!module) return TYPE_E_CANTLOADLIBRARY;
  DWORD error = ERROR_SUCCESS;
  const QV_RESOURCE_ENTRY* entry = FindModuleResource(module, MAKEINTRESOURCEA(index), "TYPELIB", &error);
  // The size is checked before the cast so that no field is read beyond the resource. The pointer
  // refers to the module's own data, so the module must stay loaded.
  const QV_TYPELIB_DESC* desc =
      entry && entry->cbData >= sizeof(QV_TYPELIB_DESC) ? static_cast<const QV_TYPELIB_DESC*>(entry->pData) : nullptr;
  if (!ValidDescription(desc)) {
    FreeLibrary(module);
    return TYPE_E_CANTLOADLIBRARY;
  }
  // From here the object owns the module: later failures must call Release, not FreeLibrary.
  auto lib = new (std::nothrow) TypeLib(module, desc);
  if (!lib) {
    FreeLibrary(module);
    return E_OUTOFMEMORY;
  }
  // Only REGKIND_REGISTER writes to the registry; REGKIND_DEFAULT acts like REGKIND_NONE. szFile
  // is passed with its "\N" suffix, so the registered path leads back to the same resource.
  if (regkind == REGKIND_REGISTER) {
    HRESULT hr = RegisterTypeLib(lib, szFile, nullptr);
    if (FAILED(hr)) {
      lib->Release();
      return hr;
    }
  }
  *pptlib = lib;
  return S_OK;
}

HRESULT STDAPICALLTYPE LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
  return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib);
}

HRESULT STDAPICALLTYPE RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  TypeLib* lib = OwnTypeLib(ptlib);
  if (!lib || !szFullPath) return E_INVALIDARG;
  const QV_TYPELIB_DESC* d = lib->description();
  const char* syskind = SyskindName(d->syskind);
  if (!syskind) return E_INVALIDARG;
  std::string path = Utf16ToUtf8(szFullPath);
  std::string helpDir;
  if (szHelpDir) {
    helpDir = Utf16ToUtf8(szHelpDir);
  } else {
    // Without a given help directory the module's own is used: "/opt/app/lib.so" gives "/opt/app",
    // and a bare file name gives an empty text.
    size_t slash = path.find_last_of('/');
    helpDir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  std::string version = VersionKey(d->libid, d->majorVersion, d->minorVersion);
  std::string libid = GuidToString(d->libid);
  std::string versionText = Hex(d->majorVersion) + "." + Hex(d->minorVersion);
  // The chain stops at the first write that fails, and ok then also keeps the interface loop from
  // starting.
  bool ok = RegistryWriteString(HKEY_CLASSES_ROOT, version, nullptr, d->helpString ? d->helpString : d->name) ==
                ERROR_SUCCESS &&
            RegistryWriteString(HKEY_CLASSES_ROOT, version + "\\" + Hex(d->lcid) + "\\" + syskind, nullptr, path) ==
                ERROR_SUCCESS &&
            RegistryWriteString(HKEY_CLASSES_ROOT, version + "\\FLAGS", nullptr, "0") == ERROR_SUCCESS &&
            RegistryWriteString(HKEY_CLASSES_ROOT, version + "\\HELPDIR", nullptr, helpDir) == ERROR_SUCCESS;
  for (UINT k = 0; ok && k < d->typeCount; ++k) {
    const QV_TYPEINFO_DESC& t = d->types[k];
    if (!IsRegisteredInterface(t)) continue;
    std::string key = "Interface\\" + GuidToString(t.guid);
    // The default value of the TypeLib subkey is what RemoveInterfaceKeys later compares to decide
    // whether the key belongs to this library.
    ok = RegistryWriteString(HKEY_CLASSES_ROOT, key, nullptr, t.name) == ERROR_SUCCESS &&
         RegistryWriteString(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid", nullptr, kAutomationProxy) ==
             ERROR_SUCCESS &&
         RegistryWriteString(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32", nullptr, kAutomationProxy) ==
             ERROR_SUCCESS &&
         RegistryWriteString(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr, libid) == ERROR_SUCCESS &&
         RegistryWriteString(HKEY_CLASSES_ROOT, key + "\\TypeLib", "Version", versionText) == ERROR_SUCCESS;
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT STDAPICALLTYPE UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  const char* kind = SyskindName(syskind);
  if (!kind) return E_INVALIDARG;
  std::string libKey = "TypeLib\\" + GuidToString(libID);
  std::string version = VersionKey(libID, wVerMajor, wVerMinor);
  std::string lcidKey = version + "\\" + Hex(lcid);
  std::string pathKey = lcidKey + "\\" + kind;
  std::string path;
  // The path is read before anything is deleted, since it is needed to find the library; an
  // unregistered combination returns with the registry unchanged.
  if (!RegistryReadString(HKEY_CLASSES_ROOT, pathKey, nullptr, &path)) return TYPE_E_REGISTRYACCESS;
  // The interfaces to remove are those of the library at the registered path.
  ITypeLib* lib = nullptr;
  std::u16string widePath = Utf8ToUtf16(path);
  // If the module no longer loads, its interfaces are unknown and their keys stay, but the TypeLib
  // entries below are still removed.
  if (SUCCEEDED(LoadTypeLib(widePath.c_str(), &lib))) {
    TypeLib* own = OwnTypeLib(lib);
    // The file at that path may hold a different library by now, so its libid must match before
    // its interface list is used.
    if (own && own->description()->libid == libID) RemoveInterfaceKeys(own->description());
    lib->Release();
  }
  RegDeleteTreeA(HKEY_CLASSES_ROOT, pathKey.c_str());
  // The locale key stays while another system kind, such as win32 beside win64, is registered
  // under it.
  if (IsEmptyKey(HKEY_CLASSES_ROOT, lcidKey)) RegDeleteKeyA(HKEY_CLASSES_ROOT, lcidKey.c_str());
  // The version key goes when no other locale is registered under it.
  HKEY key;
  bool otherLocale = false;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, version.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char name[256];
    for (DWORD k = 0;; ++k) {
      // Reset on each pass, because the call replaces the buffer size with the length of the name.
      DWORD size = sizeof name;
      if (RegEnumKeyExA(key, k, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      // Every subkey except these two counts as a locale, including the one just handled if
      // another system kind kept it.
      if (CompareNoCase(name, "FLAGS") != 0 && CompareNoCase(name, "HELPDIR") != 0) otherLocale = true;
    }
    RegCloseKey(key);
  }
  if (!otherLocale) {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, version.c_str());
    // The library key stays while another version is registered under it.
    if (IsEmptyKey(HKEY_CLASSES_ROOT, libKey)) RegDeleteKeyA(HKEY_CLASSES_ROOT, libKey.c_str());
  }
  // The parent keys go too when registration left them empty, so that registering and
  // unregistering into an empty store leaves it empty (on Windows they are never empty).
  for (const char* parent : {"TypeLib", "Interface"})
    if (IsEmptyKey(HKEY_CLASSES_ROOT, parent)) RegDeleteKeyA(HKEY_CLASSES_ROOT, parent);
  return S_OK;
}

// Adds no reference: the caller must keep ptlib alive while it uses the description.
const QV_TYPELIB_DESC* QvTypeLibDescription(ITypeLib* ptlib) {
  TypeLib* lib = OwnTypeLib(ptlib);
  return lib ? lib->description() : nullptr;
}

}  // extern "C"
