// Module services: paths, handles of addresses, the resource table, strings, the version
// block, and the type library that a module carries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

#include "platform/qvplatform_ext.h"
#include "tests/platform/test_module.h"
#include "tests/platform/test_util.h"

namespace {

// Loads a small test module and asks the platform about it: its path and exports, resources,
// strings, version block and type library. The fixture loads the module before each test and frees
// it afterwards, and empties the registry on both sides because registering the type library
// writes there. Paths are compared in resolved form, with links followed; a path that cannot be
// resolved becomes an empty string. Failed lookups are checked for their error code as well, since
// the codes tell apart a missing module, table, type and name.
std::string RealPath(const char* path) {
  char buf[PATH_MAX];
  return realpath(path, buf) ? buf : "";
}

using qvtest::Wide;

// The test module, loaded for one test.
class Module : public testing::Test {
 protected:
  // The registry is emptied before the load, so the test starts without keys from an earlier one.
  // If loading fails, the loader's own message is added to the report.
  void SetUp() override {
    QvRegistryReset();
    module_ = LoadLibraryA(QV_TEST_MODULE_PATH);
    ASSERT_NE(module_, nullptr) << QvLastModuleLoadError();
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and then there is no module to free.
    if (module_) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
    QvRegistryReset();
  }
  HMODULE module_ = nullptr;
};

TEST_F(Module, HandlesPathsAndAddresses) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(module_, path, sizeof path);
  ASSERT_GT(n, 0u);
  // n does not count the terminator, so it is the exact length of the path.
  EXPECT_EQ(std::string(path, n), RealPath(QV_TEST_MODULE_PATH));
  // Too small a buffer: cut, terminated, and the size of the buffer as answer.
  char small[8];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(module_, small, sizeof small), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Eight bytes hold seven characters and the NUL. The answer 8 equals the buffer size, which is
  // how a caller notices the cut.
  EXPECT_EQ(std::string(small), std::string(path).substr(0, 7));

  FARPROC entry = GetProcAddress(module_, "DllGetClassObject");
  ASSERT_NE(entry, nullptr);
  // The address of an exported function lies inside the module, and the lookup must lead back to
  // the same handle that LoadLibraryA gave.
  EXPECT_EQ(QvModuleFromAddress(reinterpret_cast<const void*>(entry)), module_);
  EXPECT_EQ(GetModuleHandleA(QV_TEST_MODULE_PATH), module_);
  // Exports of the module only, not of what it links.
  EXPECT_EQ(GetProcAddress(module_, "SysAllocString"), nullptr);
  EXPECT_EQ(GetProcAddress(module_, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  // The executable and the runtime library.
  static int local = 0;
  // A static variable lives in the image of the executable, so its address belongs to a module. An
  // ordinary local would lie on the stack. A null name stands for the executable.
  EXPECT_EQ(QvModuleFromAddress(&local), GetModuleHandleA(nullptr));
  n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos);
  // SysAllocString is defined in the runtime library, so its address must lead there and not to
  // the executable that calls it.
  HMODULE runtime = QvModuleFromAddress(reinterpret_cast<const void*>(&SysAllocString));
  ASSERT_NE(runtime, nullptr);
  GetModuleFileNameA(runtime, path, sizeof path);
  EXPECT_NE(std::string(path).find("libqvplatform.so"), std::string::npos);

  // An address inside a module is not a module handle. QvModuleFromAddress accepted this same
  // address above, but calls that expect a handle must refuse it.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(&local), path, sizeof path), 0u);
  EXPECT_EQ(QvModuleFromAddress(nullptr), nullptr);
  EXPECT_EQ(LoadLibraryA("/nonexistent/lib.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&local)));
}

TEST_F(Module, ResourcesFromTheTable) {
  HRSRC res = FindResourceA(module_, MAKEINTRESOURCEA(101), "REGISTRY");
  ASSERT_NE(res, nullptr);
  // The size has to be asked for separately because the locked resource is bare bytes without a
  // terminator. The string is built from pointer and size together.
  DWORD size = SizeofResource(module_, res);
  HGLOBAL loaded = LoadResource(module_, res);
  ASSERT_NE(loaded, nullptr);
  std::string script(static_cast<const char*>(LockResource(loaded)), size);
  EXPECT_EQ(script.substr(0, 4), "HKCR");
  EXPECT_EQ(script.back(), '\n');  // exactly the stored bytes, no terminator counted
  // Names and types compare without case; "#101" is the number 101.
  EXPECT_EQ(FindResourceA(module_, "#101", "registry"), res);
  EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(1), "TypeLib"), nullptr);

  SetLastError(0);
  // The type exists but holds no entry 102, so the name is reported as missing. The next lookup
  // fails one level higher, on the type.
  EXPECT_EQ(FindResourceA(module_, MAKEINTRESOURCEA(102), "REGISTRY"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceA(module_, MAKEINTRESOURCEA(1), "MANIFEST"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // The executable carries no table; the module's table is not the executable's.
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(101), "REGISTRY"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST_F(Module, StringsAreCutAtCharacterBoundaries) {
  char buf[64];
  // The return value counts bytes without the NUL, hence the size of the literal less one.
  EXPECT_EQ(LoadStringA(module_, QV_TEST_STRING_NAME, buf, sizeof buf),
            static_cast<int>(sizeof QV_TEST_STRING_NAME_TEXT - 1));
  EXPECT_STREQ(buf, QV_TEST_STRING_NAME_TEXT);
  // A three-byte buffer has room for two characters and the NUL.
  EXPECT_EQ(LoadStringA(module_, QV_TEST_STRING_NAME, buf, 3), 2);
  EXPECT_STREQ(buf, "Qv");
  // "Grüße €…": five bytes hold "Gr" and "ü" (the NUL takes the sixth); a cut ß is left out.
  EXPECT_EQ(LoadStringA(module_, QV_TEST_STRING_UNICODE, buf, 6), 4);
  EXPECT_STREQ(buf, "Gr\xC3\xBC");
  // One more byte makes room for the second half of "ß": 2 + 2 + 2 = 6 bytes of text and the NUL.
  EXPECT_EQ(LoadStringA(module_, QV_TEST_STRING_UNICODE, buf, 7), 6);
  EXPECT_EQ(LoadStringA(module_, 999, buf, sizeof buf), 0);
  // An unknown number still terminates the buffer, so text from the call before does not remain in
  // it.
  EXPECT_STREQ(buf, "");
  OLECHAR wide[16];
  // The wide form counts UTF-16 units: seven single ones up to the euro sign, plus two for the
  // last character.
  EXPECT_EQ(LoadStringW(module_, QV_TEST_STRING_UNICODE, wide, 16), 9);
  EXPECT_EQ(std::u16string(wide), u"Gr\u00fc\u00dfe \u20ac\U0001D11E");
  // Nine units leave eight for text. The seven single units fit, but the last character needs two
  // more, so it is dropped as a whole.
  EXPECT_EQ(LoadStringW(module_, QV_TEST_STRING_UNICODE, wide, 9), 7);  // the surrogate pair stays whole
}

TEST_F(Module, VersionBlock) {
  // Preset to a value other than zero so that the check below proves it was written.
  DWORD handle = 5;
  DWORD size = GetFileVersionInfoSizeA(QV_TEST_MODULE_PATH, &handle);
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(handle, 0u);
  std::string block(size, '\0');
  // The block is raw bytes kept in a string for its storage. info points into it afterwards, so
  // the block must stay alive while info is read.
  ASSERT_TRUE(GetFileVersionInfoA(QV_TEST_MODULE_PATH, 0, size, block.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
  EXPECT_EQ(HIWORD(info->dwProductVersionMS), 5);
  EXPECT_EQ(LOWORD(info->dwProductVersionMS), 6);
  EXPECT_EQ(HIWORD(info->dwProductVersionLS), 7);
  EXPECT_EQ(LOWORD(info->dwProductVersionLS), 8);
  EXPECT_EQ(info->dwFileVersionMS, 0x00010002u);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\ProductName",
                              reinterpret_cast<void**>(&info), &length));
  // One byte less than the reported size is refused, not filled in part.
  EXPECT_FALSE(GetFileVersionInfoA(QV_TEST_MODULE_PATH, 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The right size alone is not enough: a block with the wrong contents must be rejected.
  std::string garbage(size, 'x');
  EXPECT_FALSE(VerQueryValueA(garbage.data(), "\\", reinterpret_cast<void**>(&info), &length));

  // A module without a version block, not loaded before the call: no size, and it is not left loaded.
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeA(QV_TEST_MODULE_NOVERSION_PATH, &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // RTLD_NOLOAD returns a handle only for a library that is already in the process, so null proves
  // that the size query left nothing loaded.
  void* h = dlopen(QV_TEST_MODULE_NOVERSION_PATH, RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_EQ(h, nullptr);
  // A successful dlopen adds a reference even with RTLD_NOLOAD, so it has to be given back.
  if (h) dlclose(h);
  EXPECT_EQ(GetFileVersionInfoSizeA("/nonexistent/module.so", &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Module, TypeLibraryLoadRegisterUnregister) {
  std::u16string path = Wide(QV_TEST_MODULE_PATH);
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(path.c_str(), &lib), S_OK);
  const QV_TYPELIB_DESC* desc = QvTypeLibDescription(lib);
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->name, "QVTESTLib");
  EXPECT_EQ(lib->GetTypeInfoCount(), 3u);
  TYPEKIND kind;
  // Indexes start at 0, so with three entries 2 is the last one and 3 is out of range.
  ASSERT_EQ(lib->GetTypeInfoType(2, &kind), S_OK);
  EXPECT_EQ(kind, TKIND_COCLASS);
  EXPECT_EQ(lib->GetTypeInfoType(3, &kind), TYPE_E_ELEMENTNOTFOUND);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_QvTestLib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->syskind, SYS_WIN32);
  // The attributes are handed back to the library that gave them out, not freed by the caller.
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr, doc = nullptr;
  // The index -1 means the library itself and not one of its types. The two strings belong to the
  // caller, who frees them below.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(name), u"QVTESTLib");
  EXPECT_EQ(std::u16string(doc), u"QvTest 1.0 Type Library");
  SysFreeString(name);
  SysFreeString(doc);
  // A writable array is needed because IsName replaces the text with the stored spelling, here
  // changing just the case.
  OLECHAR probe[] = u"qvtestobject";
  BOOL found = FALSE;
  ASSERT_EQ(lib->IsName(probe, 0, &found), S_OK);
  EXPECT_TRUE(found);
  EXPECT_EQ(std::u16string(probe), u"QvTestObject");

  // Another class of the maker stays when the library goes.
  HKEY other = nullptr;
  RegCreateKeyExA(HKEY_CLASSES_ROOT, "Interface\\{00000000-1111-2222-3333-444444444444}", 0, nullptr, 0, KEY_WRITE,
                  nullptr, &other, nullptr);
  RegCloseKey(other);

  ASSERT_EQ(RegisterTypeLib(lib, path.c_str(), u"/opt/help"), S_OK);
  std::string dump = QvRegistryDump(HKEY_CLASSES_ROOT);
  // The whole tree is compared, so an extra key fails the test as surely as a missing one. The
  // interface key refers to the library by id and version, and the library key holds the path and
  // the help folder.
  EXPECT_EQ(dump,
            "Interface\n"
            "Interface\\{00000000-1111-2222-3333-444444444444}\n"
            "Interface\\{6D1A9F38-0C4E-4B72-A5D3-8E7F2B6C9A14}\n"
            "  @ = REG_SZ \"IQvTestObject\"\n"
            "Interface\\{6D1A9F38-0C4E-4B72-A5D3-8E7F2B6C9A14}\\ProxyStubClsid\n"
            "  @ = REG_SZ \"{00020424-0000-0000-C000-000000000046}\"\n"
            "Interface\\{6D1A9F38-0C4E-4B72-A5D3-8E7F2B6C9A14}\\ProxyStubClsid32\n"
            "  @ = REG_SZ \"{00020424-0000-0000-C000-000000000046}\"\n"
            "Interface\\{6D1A9F38-0C4E-4B72-A5D3-8E7F2B6C9A14}\\TypeLib\n"
            "  @ = REG_SZ \"{C4F7A2E1-5B38-4D96-8A0C-1E3B5D7F9A26}\"\n"
            "  Version = REG_SZ \"1.0\"\n"
            "TypeLib\n"
            "TypeLib\\{C4F7A2E1-5B38-4D96-8A0C-1E3B5D7F9A26}\n"
            "TypeLib\\{C4F7A2E1-5B38-4D96-8A0C-1E3B5D7F9A26}\\1.0\n"
            "  @ = REG_SZ \"QvTest 1.0 Type Library\"\n"
            "TypeLib\\{C4F7A2E1-5B38-4D96-8A0C-1E3B5D7F9A26}\\1.0\\0\n"
            "TypeLib\\{C4F7A2E1-5B38-4D96-8A0C-1E3B5D7F9A26}\\1.0\\0\\win32\n"
            "  @ = REG_SZ \"" QV_TEST_MODULE_PATH "\"\n"
            "TypeLib\\{C4F7A2E1-5B38-4D96-8A0C-1E3B5D7F9A26}\\1.0\\FLAGS\n"
            "  @ = REG_SZ \"0\"\n"
            "TypeLib\\{C4F7A2E1-5B38-4D96-8A0C-1E3B5D7F9A26}\\1.0\\HELPDIR\n"
            "  @ = REG_SZ \"/opt/help\"\n");
  ASSERT_EQ(RegisterTypeLib(lib, path.c_str(), u"/opt/help"), S_OK);  // again: the same tree
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT), dump);
  lib->Release();

  // Unregistering works from id, version, language and system alone, so it can follow the release
  // of the library object.
  ASSERT_EQ(UnRegisterTypeLib(LIBID_QvTestLib, 1, 0, 0, SYS_WIN32), S_OK);
  // TypeLib disappears because nothing is left below it. Interface stays because the foreign key
  // is still there.
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT),
            "Interface\n"
            "Interface\\{00000000-1111-2222-3333-444444444444}\n");
  EXPECT_EQ(UnRegisterTypeLib(LIBID_QvTestLib, 1, 0, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);

  // A library that is not there.
  std::u16string bare = Wide(QV_TEST_MODULE_NOVERSION_PATH);
  // The number after the path selects a type library inside the module. This one has a library 1
  // but no library 2.
  EXPECT_EQ(LoadTypeLib((bare + u"\\2").c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
  // lib still held the old, released pointer before the call, so null shows that a failed load
  // clears it.
  EXPECT_EQ(lib, nullptr);
  ASSERT_EQ(LoadTypeLib((bare + u"\\1").c_str(), &lib), S_OK);
  lib->Release();
  EXPECT_EQ(LoadTypeLib(u"/nonexistent/module.so", &lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(QvTypeLibDescription(nullptr), nullptr);
}

}  // namespace
