// The in-process COM server QvFilter_Content: the module object, the table of its two creatable
// classes, the entry points, and the attach/detach work done when the module is loaded and
// unloaded.
#include "frame/QvFilter_Content.h"

#include "platform/atl.h"
#include "platform/qvplatform_ext.h"
#include "readfilter/QvFilterContent.h"
#include "savefilter/QvFilterSaveContent.h"

#define QV_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_QvFilterContent, CQvFilterContent)
OBJECT_ENTRY(CLSID_QvFilterSaveContent, CQvFilterSaveContent)
END_OBJECT_MAP()

// The module's entry point, called at load (DLL_PROCESS_ATTACH) and unload (DLL_PROCESS_DETACH).
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*lpReserved*/) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    _Module.Init(ObjectMap, hInstance, &LIBID_QVFILTER_CONTENTLib);
    DisableThreadLibraryCalls(hInstance);
  } else if (dwReason == DLL_PROCESS_DETACH) {
    _Module.Term();  // releases the cached class objects
  }
  return TRUE;
}

namespace {

// The loader runs this object's constructor when the module is loaded and its destructor when
// it is unloaded (or at process exit). It is defined after _Module in this file, so it is
// constructed after it and destroyed before it.
struct ModuleAttachment {
  ModuleAttachment() : instance(QvModuleFromAddress(reinterpret_cast<const void*>(&_Module))) {
    DllMain(instance, DLL_PROCESS_ATTACH, nullptr);
  }
  ~ModuleAttachment() { DllMain(instance, DLL_PROCESS_DETACH, nullptr); }
  ModuleAttachment(const ModuleAttachment&) = delete;
  ModuleAttachment& operator=(const ModuleAttachment&) = delete;
  HINSTANCE instance;
};

ModuleAttachment g_attachment;

}  // namespace

// S_OK when nothing holds the module (no object, no class object reference beyond the module's
// own, no LockServer), else S_FALSE.
QV_MODULE_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow(void) { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

QV_MODULE_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _Module.GetClassObject(rclsid, riid, ppv);
}

// Registers both classes, their filter entries and the type library.
QV_MODULE_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer(void) { return _Module.RegisterServer(TRUE); }

// Removes both classes, their filter entries and the type library.
QV_MODULE_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer(void) { return _Module.UnregisterServer(TRUE); }
