// The small in-process server that the runtime's tests load: one creatable class, its
// interface, and the resources a module carries.
#pragma once

#include "platform/win32.h"

DEFINE_QV_GUID(CLSID_QvTestObject, "0B7E2C54-3A61-4F0D-9E8B-5C2D7A1F6E30");
DEFINE_QV_GUID(IID_IQvTestObject, "6D1A9F38-0C4E-4B72-A5D3-8E7F2B6C9A14");
DEFINE_QV_GUID(LIBID_QvTestLib, "C4F7A2E1-5B38-4D96-8A0C-1E3B5D7F9A26");

struct IQvTestObject : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetValue(LONG* Value) = 0;
};
QV_INTERFACE_ID(IQvTestObject, IID_IQvTestObject);

// Exported by the module: objects and locks that keep it from unloading.
typedef LONG (*QvTestModuleLocksFn)(void);
#define QV_TEST_MODULE_LOCKS "QvTestModuleLocks"

// The string resources of the module.
#define QV_TEST_STRING_NAME 7
#define QV_TEST_STRING_UNICODE 8
#define QV_TEST_STRING_NAME_TEXT "QvPlatform test module"
// "Grüße €" followed by U+1D11E (a character outside the BMP), in UTF-8.
#define QV_TEST_STRING_UNICODE_TEXT "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\xF0\x9D\x84\x9E"
