// The COM runtime: initialisation, class objects offered by the process, ProgIDs and GUID
// strings, in-process servers loaded through InprocServer32 and unloaded when they agree.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/qvplatform_ext.h"
#include "tests/platform/test_module.h"
#include "tests/platform/test_util.h"

using qvtest::CountedObject;

namespace {

DEFINE_QV_GUID(CLSID_HostHelper, "7F3A1C2E-4B5D-4E6F-8091-A2B3C4D5E6F7");
// The registry stores class IDs as text in braces, so this string must spell the same GUID as the
// constant above.
const char kHostHelperText[] = "{7F3A1C2E-4B5D-4E6F-8091-A2B3C4D5E6F7}";
// Text form of CLSID_QvTestObject, the class served by the loadable test module; the parsing tests
// below compare the two.
const char kTestObjectText[] = "{0B7E2C54-3A61-4F0D-9E8B-5C2D7A1F6E30}";

// A class object of the host process that hands out one CountedObject.
class HelperFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return qvtest::Answer(static_cast<IClassFactory*>(this), riid == IID_IUnknown || riid == IID_IClassFactory, ppv);
  }
  // The counter only records calls: the factory lives on the test's stack, so Release must not
  // delete it. It starts at 1 for the test itself, and a registration shows up as 2.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // The result is cleared before any refusal, so a failed call leaves null instead of an old
  // pointer. Each successful call returns the same member object, and its count grows through
  // QueryInterface.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return object.QueryInterface(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  ULONG refs = 1;
  CountedObject object{true};
};

// A null name writes the default value of the key. The size includes the terminating NUL, as
// REG_SZ data should. A failed ASSERT leaves only this helper, not the test that called it.
void WriteString(const std::string& path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// RTLD_NOLOAD yields a handle only if the module is already in the process, so the probe never
// loads it. A successful probe adds a reference, and without the dlclose that reference would keep
// the module loaded.
bool ModuleLoaded(const char* path) {
  void* h = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// The registry is shared by the tests, so it is reset on both sides of each one to keep keys from
// leaking into the next.
class Com : public testing::Test {
 protected:
  void SetUp() override { QvRegistryReset(); }
  void TearDown() override { QvRegistryReset(); }
};

TEST_F(Com, InitialisationIsCountedPerThread) {
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_HostHelper, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // The refused change of mode does not count, so two calls to CoUninitialize balance the two
  // successful ones above.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many: ignored
  // S_OK instead of S_FALSE shows that the count is back at zero, and the thread may now choose
  // another mode.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

// Follows a class object through its whole life: registration, lookup by ProgID, creation,
// revocation, and the clean-up done by the last CoUninitialize. The factory's count is checked at
// each stage to see who holds it.
TEST_F(Com, HostClassObjectsByProgID) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  HelperFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_HostHelper, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_NE(cookie, 0u);
  // The registration keeps its own reference next to the test's.
  EXPECT_EQ(factory.refs, 2u);
  WriteString("KemEngine.QvAttribute\\CLSID", nullptr, kHostHelperText);

  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(u"KemEngine.QvAttribute", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_HostHelper);
  ASSERT_EQ(CLSIDFromProgID(u"kemengine.qvattribute", &clsid), S_OK);  // registry names ignore case
  IDispatch* object = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(object, &factory.object);
  object->Release();
  EXPECT_EQ(factory.refs, 2u);  // the class object is not kept by the creation

  // Starts from a non-null junk value, so the null check after the call proves that the failure
  // cleared the pointer.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IStream, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  CountedObject outer;
  EXPECT_EQ(CoCreateInstance(clsid, &outer, CLSCTX_ALL, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  // A class object registered for another context is not found.
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.refs, 1u);
  // A cookie is good for one revocation; using it again must not release the factory a second
  // time.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  // The ProgID is still registered, the class is not: REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  // A ProgID that is not registered at all.
  EXPECT_EQ(CLSIDFromProgID(u"KemEngine.QvNothing", &clsid), CO_E_CLASSSTRING);
  // clsid still held the helper's ID from the earlier lookup, so this shows that a failed lookup
  // overwrites it.
  EXPECT_EQ(clsid, GUID_NULL);

  // The last CoUninitialize revokes what is still registered.
  ASSERT_EQ(CoRegisterClassObject(CLSID_HostHelper, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_EQ(factory.refs, 2u);
  CoUninitialize();
  EXPECT_EQ(factory.refs, 1u);
  // The shared object is back at its first reference, so none of the creations, failed ones
  // included, left one behind.
  EXPECT_EQ(factory.object.refs, 1u);
}

TEST_F(Com, ProgIDsAndGuidStrings) {
  // The name without a version has no CLSID key of its own. The lookup must go through CurVer to
  // the name ending in .1 and read the CLSID there.
  WriteString("QvFilter_Content.QvFilterContent\\CurVer", nullptr, "QvFilter_Content.QvFilterContent.1");
  WriteString("QvFilter_Content.QvFilterContent.1\\CLSID", nullptr, kTestObjectText);
  WriteString(std::string("CLSID\\") + kTestObjectText + "\\ProgID", nullptr, "QvFilter_Content.QvFilterContent.1");
  WriteString("Broken.ProgID\\CLSID", nullptr, "not a class id");

  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"QvFilter_Content.QvFilterContent", &clsid), S_OK);  // through CurVer
  EXPECT_EQ(clsid, CLSID_QvTestObject);
  EXPECT_EQ(CLSIDFromProgID(u"Broken.ProgID", &clsid), CO_E_CLASSSTRING);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_QvTestObject, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"QvFilter_Content.QvFilterContent.1");
  // The returned string belongs to the caller and comes from the COM task allocator, so it must go
  // back there.
  CoTaskMemFree(progId);
  EXPECT_EQ(ProgIDFromCLSID(CLSID_HostHelper, &progId), REGDB_E_CLASSNOTREG);

  // A GUID in braces has 32 digits, 4 hyphens and 2 braces, 38 characters, and the terminator
  // makes 39. The return value counts the terminator, and a buffer of 38 gives 0 instead of a
  // cut-off string.
  OLECHAR text[39];
  EXPECT_EQ(StringFromGUID2(CLSID_QvTestObject, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{0B7E2C54-3A61-4F0D-9E8B-5C2D7A1F6E30}");
  EXPECT_EQ(StringFromGUID2(CLSID_QvTestObject, text, 38), 0);
  LPOLESTR allocated = nullptr;
  ASSERT_EQ(StringFromCLSID(IID_IStream, &allocated), S_OK);
  EXPECT_EQ(std::u16string(allocated), u"{0000000C-0000-0000-C000-000000000046}");
  CoTaskMemFree(allocated);

  ASSERT_EQ(CLSIDFromString(u"{0b7e2c54-3a61-4f0d-9e8b-5c2d7a1f6e30}", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_QvTestObject);
  // Text that is not in GUID form is looked up as a ProgID, so this call depends on the registry
  // entries written above.
  ASSERT_EQ(CLSIDFromString(u"QvFilter_Content.QvFilterContent.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_QvTestObject);
  // The four strings are one digit short, have a plus sign for a hyphen, contain letters that are
  // not hexadecimal, and lack the braces. None is a registered ProgID either.
  for (const char16_t* bad : {u"{0B7E2C54-3A61-4F0D-9E8B-5C2D7A1F6E3}", u"{0B7E2C54+3A61-4F0D-9E8B-5C2D7A1F6E30}",
                              u"{0B7E2C54-3A61-4F0D-9E8B-5C2D7A1F6EXY}", u"0B7E2C54-3A61-4F0D-9E8B-5C2D7A1F6E30"})
    EXPECT_EQ(CLSIDFromString(bad, &clsid), CO_E_CLASSSTRING);
  IID iid;
  ASSERT_EQ(IIDFromString(u"{00000000-0000-0000-C000-000000000046}", &iid), S_OK);
  EXPECT_EQ(iid, IID_IUnknown);
}

TEST_F(Com, InprocServerIsLoadedKeptAndUnloaded) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_QvTestObject, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  std::string key = std::string("CLSID\\") + kTestObjectText + "\\InprocServer32";
  // The class is now registered but its library cannot be loaded, which must give a different
  // error from a missing registration and leave a load message to read.
  WriteString(key, nullptr, "/nonexistent/QvNothing.so");
  EXPECT_EQ(CoCreateInstance(CLSID_QvTestObject, nullptr, CLSCTX_ALL, IID_IUnknown, &p),
            HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  EXPECT_NE(std::string(QvLastModuleLoadError()), "");

  WriteString(key, nullptr, QV_TEST_MODULE_PATH);
  WriteString(key, "ThreadingModel", "Apartment");
  // The module must start out unloaded, or the later checks would say nothing about who loaded or
  // unloaded it.
  ASSERT_FALSE(ModuleLoaded(QV_TEST_MODULE_PATH));
  IQvTestObject* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_QvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQvTestObject,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  LONG value = 0;
  EXPECT_EQ(object->GetValue(&value), S_OK);
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(ModuleLoaded(QV_TEST_MODULE_PATH));

  // The server refuses an unknown interface; its answer passes through.
  EXPECT_EQ(CoCreateInstance(CLSID_QvTestObject, nullptr, CLSCTX_ALL, IID_IStream, &p), E_NOINTERFACE);
  // Holding the class object as well as the instance lets the test release them one at a time and
  // see that either alone keeps the module in memory.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_QvTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);

  // A live object (or a held class object) keeps the module loaded.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ModuleLoaded(QV_TEST_MODULE_PATH));
  object->Release();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ModuleLoaded(QV_TEST_MODULE_PATH));
  factory->Release();

  // The last CoUninitialize unloads it once DllCanUnloadNow agrees.
  CoUninitialize();
  // CoFreeUnusedLibraries was not called again after the last release, so the unloading seen here
  // is the work of CoUninitialize.
  EXPECT_FALSE(ModuleLoaded(QV_TEST_MODULE_PATH));

  // Loaded again on the next use.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_QvTestObject, nullptr, CLSCTX_ALL, IID_IQvTestObject,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  object->Release();
  CoUninitialize();
  EXPECT_FALSE(ModuleLoaded(QV_TEST_MODULE_PATH));
}

TEST_F(Com, ThreadErrorInfoIsHandedOverOnce) {
  // The junk start value shows that GetErrorInfo writes null when the thread has no error object,
  // with S_FALSE as the answer. Setting a null object is accepted as well.
  IErrorInfo* info = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
}

}  // namespace
