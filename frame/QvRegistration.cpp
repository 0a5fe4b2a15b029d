/*
 * Reads the module's product version out of its version resource and feeds it to the registry
 * script as a replacement value, falling back to a fixed text when any lookup step fails.
 */
#include "frame/QvRegistration.h"

#include <cstdio>
#include <new>
#include <string>

void QvGetModuleVersionText(OLECHAR* text, size_t cchText) {
  static const char kNoVersion[] = "0.0.0.0";
  char version[48];
  // Filled first, so each failure below leaves this text in place.
  std::snprintf(version, sizeof(version), "%s", kNoVersion);

  // The module's full path, of any length (a path cut to MAX_PATH would find no version).
  std::string path = AtlGetModulePath(_Module.GetModuleInstance());
  if (!path.empty()) {
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size != 0) {
      BYTE* block = new (std::nothrow) BYTE[size];
      if (block != nullptr) {
        VS_FIXEDFILEINFO* info = nullptr;
        UINT len = 0;
        if (::GetFileVersionInfoA(path.c_str(), handle, size, block) &&
            ::VerQueryValueA(block, "\\", reinterpret_cast<LPVOID*>(&info), &len) && info != nullptr &&
            len >= sizeof(VS_FIXEDFILEINFO)) {
          std::snprintf(version, sizeof(version), "%u.%u.%u.%u", HIWORD(info->dwProductVersionMS),
                        LOWORD(info->dwProductVersionMS), HIWORD(info->dwProductVersionLS),
                        LOWORD(info->dwProductVersionLS));
        }
        delete[] block;
      }
    }
  }

  if (text == nullptr || cchText == 0) return;
  size_t i = 0;
  // Keeps one element for the terminator; digits and dots widen unchanged.
  for (; version[i] != '\0' && i + 1 < cchText; ++i) text[i] = static_cast<OLECHAR>(version[i]);
  text[i] = 0;
}

HRESULT QvUpdateFilterRegistry(UINT nResID, BOOL bRegister) {
  // Each part is a 16-bit word, so the longest text, 65535.65535.65535.65535, is 23 characters
  // plus the terminator.
  OLECHAR version[24];
  QvGetModuleVersionText(version, sizeof(version) / sizeof(version[0]));
  // The null pair ends the map.
  _ATL_REGMAP_ENTRY replacements[] = {{OLESTR("VERSION"), version}, {nullptr, nullptr}};
  return _Module.UpdateRegistryFromResource(nResID, bRegister, replacements);
}
