// Extensions of the stand-in platform that Windows does not have: the resource table a module
// exports in place of compiled resources, the static description of a type library, the module
// that holds an address, and registry helpers for tests.
#pragma once

#include <string>

#include "platform/winapi.h"

// ---- module resources ---------------------------------------------------------------------
// A module that carries resources exports, with C linkage and default visibility,
//     extern "C" const QV_RESOURCE_ENTRY* QvModuleResources(void);
// returning a table ended by an entry whose lpType is null. lpType and lpName are strings
// ("REGISTRY", "TYPELIB") or MAKEINTRESOURCEA(n) (RT_STRING, RT_VERSION, ...). An RT_STRING entry
// named MAKEINTRESOURCEA(id) holds UTF-8 text; the RT_VERSION entry MAKEINTRESOURCEA(1) holds a
// VS_FIXEDFILEINFO; the TYPELIB entry MAKEINTRESOURCEA(1) holds a QV_TYPELIB_DESC.
typedef struct QV_RESOURCE_ENTRY {
  LPCSTR lpType;
  LPCSTR lpName;
  const void* pData;
  DWORD cbData;
} QV_RESOURCE_ENTRY;

#define QV_MODULE_RESOURCES_EXPORT "QvModuleResources"
typedef const QV_RESOURCE_ENTRY* (*QV_MODULE_RESOURCES_FN)(void);

// ---- type library description -------------------------------------------------------------
enum QV_TYPEKIND { QV_TKIND_ENUM, QV_TKIND_RECORD, QV_TKIND_INTERFACE, QV_TKIND_DISPATCH, QV_TKIND_COCLASS };

// flags: TYPEFLAG_FCANCREATE, TYPEFLAG_FDUAL, TYPEFLAG_FOLEAUTOMATION, TYPEFLAG_FNONEXTENSIBLE,
// TYPEFLAG_FHIDDEN, ...
struct QV_TYPEINFO_DESC {
  QV_TYPEKIND kind;
  LPCSTR name;
  GUID guid;
  DWORD flags;
  LPCSTR helpString;
};

struct QV_TYPELIB_DESC {
  LPCSTR name;
  GUID libid;
  WORD majorVersion, minorVersion;
  LCID lcid;
  SYSKIND syskind;
  LPCSTR helpString;
  const QV_TYPEINFO_DESC* types;
  UINT typeCount;
};

extern "C" {
// The description behind a library from LoadTypeLib; null for any other object.
QVPLATFORM_API const QV_TYPELIB_DESC* QvTypeLibDescription(ITypeLib* ptlib);

// ---- modules ------------------------------------------------------------------------------
// The handle of the loaded module that contains an address (no reference is added); null when
// no module holds it.
QVPLATFORM_API HMODULE QvModuleFromAddress(const void* address);
// The loader's message for the last LoadLibraryA that failed on this thread ("" when none).
QVPLATFORM_API const char* QvLastModuleLoadError(void);

// ---- registry -----------------------------------------------------------------------------
// Empties HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER; handles still open then
// answer ERROR_KEY_DELETED.
QVPLATFORM_API void QvRegistryReset(void);
}

// Every key under root (a predefined root or an open key) and its values, in a stable text form:
// one line per key with its path below root, '\'-separated, in the case it was created with,
// followed by one line per value, indented by two spaces:
//     QvFilter_Content.QvFilterContent
//       @ = REG_SZ "QvFilterContent Class"
//     Software\Qovandel\QvFilters\QvFilterSaveContent
//       BlockSupport = REG_DWORD 18
// "@" is the default value; REG_SZ and REG_EXPAND_SZ data are shown up to their first NUL,
// REG_DWORD data in decimal, other types as their type name (or number) and "hex:" with the
// bytes in two-digit hex (REG_BINARY hex:01ff). Keys and values come in case-insensitive name
// order, a key before its subkeys; values of root itself are listed under the key name ".".
// An empty root gives "".
QVPLATFORM_API std::string QvRegistryDump(HKEY root);
