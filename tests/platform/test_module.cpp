// A tiny in-process server for the runtime's tests: DllGetClassObject and DllCanUnloadNow for
// one class, and a resource table with a registry script, strings, a type library and (unless
// built without it) a version block.
#include "tests/platform/test_module.h"

#include "platform/qvplatform_ext.h"
#include "tests/platform/test_util.h"

#define QV_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One counter for everything that keeps the module loaded: live TestObjects, references to
// g_factory and LockServer calls. DllCanUnloadNow answers S_OK only while it is zero, so each
// increment needs its matching decrement.
LONG g_locks = 0;

// Starts with no references, so whoever creates one must call AddRef before anything that may call
// Release. An object counts once in g_locks for its whole life, however many references it has.
class TestObject final : public IQvTestObject {
 public:
  TestObject() { InterlockedIncrement(&g_locks); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return qvtest::Answer(static_cast<IQvTestObject*>(this), riid == IID_IUnknown || riid == IID_IQvTestObject, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because refs_ is gone once delete has run, and the return
    // still needs the value.
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) {
      InterlockedDecrement(&g_locks);
      delete this;
    }
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE GetValue(LONG* Value) override {
    if (!Value) return E_POINTER;
    *Value = 42;
    return S_OK;
  }

 private:
  ~TestObject() = default;
  LONG refs_ = 0;
};

// A static class object: references beyond its own one lock the module.
class TestFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return qvtest::Answer(static_cast<IClassFactory*>(this), riid == IID_IUnknown || riid == IID_IClassFactory, ppv);
  }
  // Counts in g_locks instead of a field of its own; the added 1 stands for the static object's
  // permanent reference. With g_locks at 0, AddRef returns 2 and the matching Release returns 1,
  // and nothing is ever deleted. Live objects and server locks raise the returned number too.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&g_locks) + 1); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&g_locks) + 1); }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto object = new TestObject;
    // A temporary reference guards the object during QueryInterface. On success refs_ goes 1, 2,
    // then back to 1 for the caller; for an unknown id Release takes it from 1 to 0, which deletes
    // the object and gives back its lock.
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&g_locks);
    else
      InterlockedDecrement(&g_locks);
    return S_OK;
  }
};

TestFactory g_factory;

const char kRegistryScript[] = "HKCR\r\n{\r\n  QvPlatform.TestObject = s 'Test Object'\r\n}\r\n";
const char kName[] = QV_TEST_STRING_NAME_TEXT;
const char kUnicode[] = QV_TEST_STRING_UNICODE_TEXT;

#ifndef QV_TEST_MODULE_WITHOUT_VERSION
const VS_FIXEDFILEINFO kVersion = {
    VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION,
    0x00010002, 0x00030004,  // file version 1.2.3.4
    0x00050006, 0x00070008,  // product version 5.6.7.8
    VS_FFI_FILEFLAGSMASK, 0, VOS_NT_WINDOWS32, VFT_DLL, VFT2_UNKNOWN, 0, 0};
#endif

const QV_TYPEINFO_DESC kTypes[] = {
    {QV_TKIND_INTERFACE, "IQvTestObject", IID_IQvTestObject, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
     "IQvTestObject Interface"},
    {QV_TKIND_INTERFACE, "IQvTestPrivate", qvplatform::GuidLiteral("3E5C7A91-2B4D-4F60-8C1E-9A7B5D3F1C02"), 0,
     "not automation-compatible"},
    {QV_TKIND_COCLASS, "QvTestObject", CLSID_QvTestObject, TYPEFLAG_FCANCREATE, "QvTestObject Class"},
};

const QV_TYPELIB_DESC kTypeLib = {"QVTESTLib", LIBID_QvTestLib, 1, 0, 0, SYS_WIN32, "QvTest 1.0 Type Library",
                                  kTypes, sizeof kTypes / sizeof kTypes[0]};

// The list ends at the all-null entry, since QvModuleResources hands out a pointer without a
// count. The script's size leaves out its NUL while the two strings include theirs, and the type
// library entry holds only the descriptor, which points on to kTypes.
const QV_RESOURCE_ENTRY kResources[] = {
    {"REGISTRY", MAKEINTRESOURCEA(101), kRegistryScript, sizeof kRegistryScript - 1},
    {RT_STRING, MAKEINTRESOURCEA(QV_TEST_STRING_NAME), kName, sizeof kName},
    {RT_STRING, MAKEINTRESOURCEA(QV_TEST_STRING_UNICODE), kUnicode, sizeof kUnicode},
    {"TYPELIB", MAKEINTRESOURCEA(1), &kTypeLib, sizeof kTypeLib},
#ifndef QV_TEST_MODULE_WITHOUT_VERSION
    {RT_VERSION, MAKEINTRESOURCEA(1), &kVersion, sizeof kVersion},
#endif
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

QV_TEST_EXPORT const QV_RESOURCE_ENTRY* QvModuleResources(void) { return kResources; }

QV_TEST_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_QvTestObject) return CLASS_E_CLASSNOTAVAILABLE;
  // A successful answer takes a reference through AddRef, so holding the class object alone
  // already makes DllCanUnloadNow return S_FALSE.
  return g_factory.QueryInterface(riid, ppv);
}

QV_TEST_EXPORT HRESULT DllCanUnloadNow(void) { return g_locks == 0 ? S_OK : S_FALSE; }

QV_TEST_EXPORT LONG QvTestModuleLocks(void) { return g_locks; }
