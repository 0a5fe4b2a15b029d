// The resources of the module: the registry scripts of the two filter classes (REGISTRY 101 and
// 102), the type library QVFILTER_CONTENTLib (TYPELIB 1), the project name (string 7) and, unless
// QV_NO_VERSION_RESOURCE is defined, the version (RT_VERSION 1) from the project's version.
#include "frame/QvFilter_Content.h"
#include "frame/resource.h"
#include "platform/qvplatform_ext.h"
#include "platform/win32.h"

#include "QvRegistryScripts.inc"

namespace {

// Marks a coclass as one that clients may create directly. In kTypes only the two filter classes
// carry it; the other coclasses have flags 0, which tells a reader of the library that their
// objects are not meant to be created on their own. The flag only describes: it neither registers
// a class nor blocks its creation.
constexpr DWORD kCreatable = TYPEFLAG_FCANCREATE;
// The first flag says an interface can be called through its vtable as well as through IDispatch,
// the second that its parameter types are Automation-compatible. In kTypes IQvDataObject,
// IQvDocument and IQvFilters carry the pair, and the other interfaces have 0. The flags must agree
// with how the interface is declared, since clients choose their way of calling by them.
constexpr DWORD kDualAutomation = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;

// The whole library: enumerations, records, interfaces and coclasses. IQvFilter2 is not in it.
const QV_TYPEINFO_DESC kTypes[] = {
    {QV_TKIND_ENUM, "QV_STORAGE_TYPE", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_STORAGE_SCHEME", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_REGISTRY_KEY", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_OBJECT_TYPE", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_MATRIX_TYPE", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_MATRIX_OPERATION", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_RECT_TYPE", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_CUBE_TYPE", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_POLY_FILL_MODE", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_RASTER_TYPE", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_BORDER_STYLE", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_PATTERN", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_FONT_INFO", GUID_NULL, 0, nullptr},
    {QV_TKIND_ENUM, "QV_VECTOR_3D", GUID_NULL, 0, nullptr},
    {QV_TKIND_RECORD, "tagRECT", GUID_NULL, 0, nullptr},
    {QV_TKIND_RECORD, "RECTD", GUID_NULL, 0, nullptr},
    {QV_TKIND_RECORD, "CUBE", GUID_NULL, 0, nullptr},

    {QV_TKIND_INTERFACE, "IQvFilter", IID_IQvFilter, 0, "IQvFilter Interface"},
    {QV_TKIND_INTERFACE, "_IQvFilterEvents", IID__IQvFilterEvents, 0, "_IQvFilterEvents Interface"},
    {QV_TKIND_INTERFACE, "IQvFilterSave", IID_IQvFilterSave, 0, "IQvFilterSave Interface"},
    {QV_TKIND_INTERFACE, "IQvSaveStructure", IID_IQvSaveStructure, 0, "IQvBuildStructure Interface"},
    {QV_TKIND_INTERFACE, "IQvSaveVectorData", IID_IQvSaveVectorData, 0, "IQvBuildVectorData Interface"},
    {QV_TKIND_INTERFACE, "IQvSaveVectorDataD", IID_IQvSaveVectorDataD, 0, "IQvSaveVectorDataD Interface"},
    {QV_TKIND_INTERFACE, "IQvSaveVectorData3D", IID_IQvSaveVectorData3D, 0, "IQvBuildVectorData3D Interface"},
    {QV_TKIND_INTERFACE, "IQvSaveTextData", IID_IQvSaveTextData, 0, "IQvBuildTextData Interface"},
    {QV_TKIND_INTERFACE, "IQvSaveTableData", IID_IQvSaveTableData, 0, "IQvBuildTableData Interface"},
    {QV_TKIND_INTERFACE, "IQvSaveMetaData", IID_IQvSaveMetaData, 0, "IQvBuildMetaData Interface"},
    {QV_TKIND_INTERFACE, "IQvSaveRasterData", IID_IQvSaveRasterData, 0, "IQvBuildRasterData Interface"},
    {QV_TKIND_INTERFACE, "IQvDataObject", IID_IQvDataObject, kDualAutomation, "IQvDataObject Interface"},
    {QV_TKIND_INTERFACE, "IQvDocument", IID_IQvDocument, kDualAutomation, "IQvDocument Interface"},
    {QV_TKIND_INTERFACE, "IQvFilters", IID_IQvFilters, kDualAutomation, "IQvFilters Interface"},
    {QV_TKIND_INTERFACE, "IQvDescriptorNative", IID_IQvDescriptorNative, 0, "IQvDescriptorNative Interface"},

    {QV_TKIND_COCLASS, "QvFilterContent", CLSID_QvFilterContent, kCreatable, "QvFilterContent Class"},
    {QV_TKIND_COCLASS, "QvFilterSaveContent", CLSID_QvFilterSaveContent, kCreatable, "QvFilterSaveContent Class"},
    {QV_TKIND_COCLASS, "QvSaveStructure", CLSID_QvSaveStructure, 0, "QvSaveStructure Class"},
    {QV_TKIND_COCLASS, "QvSaveStructurePageMode", CLSID_QvSaveStructurePageMode, 0, "QvSaveStructurePageMode Class"},
    {QV_TKIND_COCLASS, "QvSaveVectorData", CLSID_QvSaveVectorData, 0, "QvSaveVectorData Class"},
    {QV_TKIND_COCLASS, "QvSaveVectorDataD", CLSID_QvSaveVectorDataD, 0, "QvSaveVectorDataD Class"},
    // The 3-D coclass carries the help string of the double-precision one, as the library has it.
    {QV_TKIND_COCLASS, "QvSaveVectorData3D", CLSID_QvSaveVectorData3D, 0, "QvSaveVectorDataD Class"},
    {QV_TKIND_COCLASS, "QvSaveRasterData", CLSID_QvSaveRasterData, 0, "QvSaveRasterData Class"},
    {QV_TKIND_COCLASS, "QvSaveTextData", CLSID_QvSaveTextData, 0, "QvSaveTextData Class"},
    {QV_TKIND_COCLASS, "QvSaveTableData", CLSID_QvSaveTableData, 0, "QvSaveTableData Class"},
    {QV_TKIND_COCLASS, "QvSaveMetaData", CLSID_QvSaveMetaData, 0, "QvSaveMetaData Class"},
};

// The library is described as SYS_WIN32, as it always was, though the module is 64-bit: the
// registration therefore writes the win32 subkey.
const QV_TYPELIB_DESC kTypeLib = {
    "QVFILTER_CONTENTLib", LIBID_QVFILTER_CONTENTLib, 1, 0, 0, SYS_WIN32, "QvFilter_Content 1.0 Type Library",
    kTypes, static_cast<UINT>(sizeof(kTypes) / sizeof(kTypes[0])),
};

// An array and not a pointer, so that sizeof measures the text: 17 bytes with the NUL, of which
// the table below counts 16.
const char kProjectName[] = "QvFilter_Content";

#ifndef QV_NO_VERSION_RESOURCE
// File and product version: the project's version (major.minor.patch.tweak).
constexpr DWORD kVersionMS = (static_cast<DWORD>(QV_VERSION_MAJOR) << 16) | static_cast<DWORD>(QV_VERSION_MINOR);
constexpr DWORD kVersionLS = (static_cast<DWORD>(QV_VERSION_PATCH) << 16) | static_cast<DWORD>(QV_VERSION_TWEAK);
// The values are positional and must keep the member order of VS_FIXEDFILEINFO. The version pair
// appears twice, first for the file and then for the product, so the two cannot differ. After the
// flags mask, the 0 means that no file flag, such as debug or prerelease, is set; the last two
// zeros leave the file date empty.
const VS_FIXEDFILEINFO kVersion = {
    VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, kVersionMS, kVersionLS, kVersionMS,   kVersionLS, VS_FFI_FILEFLAGSMASK,
    0,                VOS_NT_WINDOWS32,    VFT_DLL,    VFT2_UNKNOWN, 0,          0,
};
#endif

}  // namespace

// C linkage keeps the name unmangled, and default visibility keeps it exported even when the build
// hides symbols, so the table can be looked up by name in the loaded module. The caller gets a
// pointer to the module's own constant data and must not free it.
extern "C" __attribute__((visibility("default"))) const QV_RESOURCE_ENTRY* QvModuleResources(void) {
  // A row holds type, id, data and size in bytes. No row count is returned: the row of nulls marks
  // the end, so new rows go before it. MAKEINTRESOURCEA stores the number in the pointer value
  // itself, so an id must not be read as a string. The TYPELIB size covers only the descriptor,
  // not the kTypes rows it refers to.
  static const QV_RESOURCE_ENTRY table[] = {
      {"REGISTRY", MAKEINTRESOURCEA(IDR_QVFILTERCONTENT), kQvFilterContentRgs, kQvFilterContentRgsSize},
      {"REGISTRY", MAKEINTRESOURCEA(IDR_QVFILTERSAVECONTENT), kQvFilterSaveContentRgs, kQvFilterSaveContentRgsSize},
      {"TYPELIB", MAKEINTRESOURCEA(IDR_TYPELIB), &kTypeLib, static_cast<DWORD>(sizeof(kTypeLib))},
      {RT_STRING, MAKEINTRESOURCEA(IDS_PROJNAME), kProjectName, static_cast<DWORD>(sizeof(kProjectName) - 1)},
#ifndef QV_NO_VERSION_RESOURCE
      {RT_VERSION, MAKEINTRESOURCEA(IDR_VERSION), &kVersion, static_cast<DWORD>(sizeof(kVersion))},
#endif
      {nullptr, nullptr, nullptr, 0},
  };
  // Static storage keeps the rows valid after the return, for as long as the module stays loaded,
  // and repeated calls give the same address.
  return table;
}
