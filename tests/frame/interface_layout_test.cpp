// Method-table positions of the plug-in's own interfaces and of the host interfaces, the byte
// values of every id, enumeration values and record layouts. A host built from another
// declaration of these interfaces calls fixed positions: an inserted, dropped or reordered method
// would silently call the wrong code, so each position is checked by calling through the method
// table of a recording object.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "frame/QvFilter_Content.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

struct Recorder {
  std::string last;
  HRESULT Hit(const char* name) {
    last = name;
    return S_OK;
  }
};

#define QV_RECORD_IUNKNOWN                                                                          \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return Hit("QueryInterface"); } \
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(Hit("AddRef")); }           \
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(Hit("Release")); }

#define QV_RECORD_IDISPATCH                                                                           \
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return Hit("GetTypeInfoCount"); }      \
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Hit("GetTypeInfo"); } \
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {          \
    return Hit("GetIDsOfNames");                                                                      \
  }                                                                                                   \
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return Hit("Invoke");                                                                             \
  }

// One recording implementation per interface: every method records its own name.
struct Rec_IQvFilter final : IQvFilter, Recorder {
  QV_RECORD_IUNKNOWN
  HRESULT STDMETHODCALLTYPE OpenDocument(IQvDataObject* DataObject, IQvDocument* Document, IQvFilters* Filters) override { return Hit("OpenDocument"); }
  HRESULT STDMETHODCALLTYPE GetNode(VARIANT NodeSpec, VARIANT_BOOL Load, IDispatch** NodeObject) override { return Hit("GetNode"); }
};
struct Rec_IQvFilter2 final : IQvFilter2, Recorder {
  QV_RECORD_IUNKNOWN
  HRESULT STDMETHODCALLTYPE OpenDocument(IQvDataObject* DataObject, IQvDocument* Document, IQvFilters* Filters) override { return Hit("OpenDocument"); }
  HRESULT STDMETHODCALLTYPE GetNode(VARIANT NodeSpec, VARIANT_BOOL Load, IDispatch** NodeObject) override { return Hit("GetNode"); }
  HRESULT STDMETHODCALLTYPE GetNodeEx(IUnknown* Parent, VARIANT NodeSpec, VARIANT_BOOL Load, IDispatch** NodeObject) override { return Hit("GetNodeEx"); }
};
struct Rec__IQvFilterEvents final : _IQvFilterEvents, Recorder {
  QV_RECORD_IUNKNOWN
  HRESULT STDMETHODCALLTYPE Progress(LONG Progress, VARIANT_BOOL* Abort) override { return Hit("Progress"); }
  HRESULT STDMETHODCALLTYPE FontPath(BSTR* FontPath, LONG* Action) override { return Hit("FontPath"); }
  HRESULT STDMETHODCALLTYPE XrefPath(BSTR* XrefPath, LONG* Action) override { return Hit("XrefPath"); }
  HRESULT STDMETHODCALLTYPE XrefPathEx(BSTR* XrefPath, BSTR XrefOriginalPath, LONG* Action) override { return Hit("XrefPathEx"); }
  HRESULT STDMETHODCALLTYPE Password(BSTR* Password) override { return Hit("Password"); }
};
struct Rec_IQvFilterSave final : IQvFilterSave, Recorder {
  QV_RECORD_IUNKNOWN
  HRESULT STDMETHODCALLTYPE CreateDocument(IQvDataObject* DataObject, IQvDescriptorNative* Descriptor, IUnknown** SaveObject) override { return Hit("CreateDocument"); }
  HRESULT STDMETHODCALLTYPE CloseDocument() override { return Hit("CloseDocument"); }
};
struct Rec_IQvDataObject final : IQvDataObject, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE AttachToStorage(IUnknown* Storage) override { return Hit("AttachToStorage"); }
  HRESULT STDMETHODCALLTYPE BindToStorage(BSTR DisplayName, VARIANT_BOOL AllowTempFile) override { return Hit("BindToStorage"); }
  HRESULT STDMETHODCALLTYPE ResetStorage() override { return Hit("ResetStorage"); }
  HRESULT STDMETHODCALLTYPE get_Storage(IUnknown** Storage) override { return Hit("get_Storage"); }
  HRESULT STDMETHODCALLTYPE get_StorageName(BSTR* Name) override { return Hit("get_StorageName"); }
  HRESULT STDMETHODCALLTYPE get_TemporaryName(BSTR* Name) override { return Hit("get_TemporaryName"); }
  HRESULT STDMETHODCALLTYPE get_StorageType(QV_STORAGE_TYPE* Type) override { return Hit("get_StorageType"); }
  HRESULT STDMETHODCALLTYPE get_StorageScheme(QV_STORAGE_SCHEME* Scheme) override { return Hit("get_StorageScheme"); }
  HRESULT STDMETHODCALLTYPE get_FileSize(VARIANT_BOOL HighVal, LONG* Value) override { return Hit("get_FileSize"); }
  HRESULT STDMETHODCALLTYPE get_CreationTime(VARIANT_BOOL HighVal, LONG* Value) override { return Hit("get_CreationTime"); }
  HRESULT STDMETHODCALLTYPE get_LastAccessTime(VARIANT_BOOL HighVal, LONG* Value) override { return Hit("get_LastAccessTime"); }
  HRESULT STDMETHODCALLTYPE get_LastWriteTime(VARIANT_BOOL HighVal, LONG* Value) override { return Hit("get_LastWriteTime"); }
  HRESULT STDMETHODCALLTYPE BindToStorageWrite(BSTR DisplayName, QV_STORAGE_TYPE eStorageType) override { return Hit("BindToStorageWrite"); }
};
struct Rec_IQvDocument final : IQvDocument, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override { return Hit("get_Attributes"); }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return Hit("get_AttributeCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override { return Hit("get_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override { return Hit("put_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return Hit("RemoveAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return Hit("RemoveAllAttributes"); }
  HRESULT STDMETHODCALLTYPE get__EnumChildren(IUnknown** Enumerator) override { return Hit("get__EnumChildren"); }
  HRESULT STDMETHODCALLTYPE GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) override { return Hit("GetChild"); }
  HRESULT STDMETHODCALLTYPE AddChild(VARIANT Index, IDispatch* Child, VARIANT_BOOL Protected, VARIANT* Descriptor) override { return Hit("AddChild"); }
  HRESULT STDMETHODCALLTYPE CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor, IDispatch** Child) override { return Hit("CreateChild"); }
  HRESULT STDMETHODCALLTYPE RemoveChild(VARIANT Index) override { return Hit("RemoveChild"); }
  HRESULT STDMETHODCALLTYPE RemoveAllChildren() override { return Hit("RemoveAllChildren"); }
  HRESULT STDMETHODCALLTYPE get_ChildCount(LONG* Count) override { return Hit("get_ChildCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectChildren(VARIANT_BOOL* Protect) override { return Hit("get_ProtectChildren"); }
  HRESULT STDMETHODCALLTYPE put_ProtectChildren(VARIANT_BOOL Protect) override { return Hit("put_ProtectChildren"); }
  HRESULT STDMETHODCALLTYPE get_Parents(IDispatch** Parents) override { return Hit("get_Parents"); }
  HRESULT STDMETHODCALLTYPE get_ParentCount(LONG* Count) override { return Hit("get_ParentCount"); }
  HRESULT STDMETHODCALLTYPE GetParent(LONG Index, VARIANT* Descriptor, VARIANT* ChildIndex, IDispatch** Parent) override { return Hit("GetParent"); }
  HRESULT STDMETHODCALLTYPE LoadDocument(VARIANT* Source, IDispatch* Filters) override { return Hit("LoadDocument"); }
  HRESULT STDMETHODCALLTYPE SaveDocument(VARIANT* Target, IDispatch* Filters, IDispatch* Descriptor) override { return Hit("SaveDocument"); }
  HRESULT STDMETHODCALLTYPE Close() override { return Hit("Close"); }
  HRESULT STDMETHODCALLTYPE Open(VARIANT* Source, IDispatch* Filters) override { return Hit("Open"); }
  HRESULT STDMETHODCALLTYPE ReleaseDoc() override { return Hit("ReleaseDoc"); }
};
struct Rec_IQvFilters final : IQvFilters, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override { return Hit("get_Attributes"); }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return Hit("get_AttributeCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override { return Hit("get_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override { return Hit("put_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return Hit("RemoveAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return Hit("RemoveAllAttributes"); }
  HRESULT STDMETHODCALLTYPE get__EnumChildren(IUnknown** Enumerator) override { return Hit("get__EnumChildren"); }
  HRESULT STDMETHODCALLTYPE GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) override { return Hit("GetChild"); }
  HRESULT STDMETHODCALLTYPE AddChild(VARIANT Index, IDispatch* Child, VARIANT_BOOL Protected, VARIANT* Descriptor) override { return Hit("AddChild"); }
  HRESULT STDMETHODCALLTYPE CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor, IDispatch** Child) override { return Hit("CreateChild"); }
  HRESULT STDMETHODCALLTYPE RemoveChild(VARIANT Index) override { return Hit("RemoveChild"); }
  HRESULT STDMETHODCALLTYPE RemoveAllChildren() override { return Hit("RemoveAllChildren"); }
  HRESULT STDMETHODCALLTYPE get_ChildCount(LONG* Count) override { return Hit("get_ChildCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectChildren(VARIANT_BOOL* Protect) override { return Hit("get_ProtectChildren"); }
  HRESULT STDMETHODCALLTYPE put_ProtectChildren(VARIANT_BOOL Protect) override { return Hit("put_ProtectChildren"); }
  HRESULT STDMETHODCALLTYPE LocateFilter(IQvDataObject* DataObject, IQvDocument* Document, IUnknown** Filter) override { return Hit("LocateFilter"); }
  HRESULT STDMETHODCALLTYPE ShowFilterSetup(LONG ParentWindow, LONG PosX, LONG PosY, BSTR Caption) override { return Hit("ShowFilterSetup"); }
  HRESULT STDMETHODCALLTYPE Update() override { return Hit("Update"); }
  HRESULT STDMETHODCALLTYPE RegisterFilterExtensions(IDispatch* FilterInfo) override { return Hit("RegisterFilterExtensions"); }
  HRESULT STDMETHODCALLTYPE LoadFilterSettings() override { return Hit("LoadFilterSettings"); }
  HRESULT STDMETHODCALLTYPE SaveFilterSettings() override { return Hit("SaveFilterSettings"); }
  HRESULT STDMETHODCALLTYPE get_FilterMainKey(QV_REGISTRY_KEY* Key) override { return Hit("get_FilterMainKey"); }
  HRESULT STDMETHODCALLTYPE put_FilterMainKey(QV_REGISTRY_KEY Key) override { return Hit("put_FilterMainKey"); }
  HRESULT STDMETHODCALLTYPE get_FilterBaseKey(BSTR* Key) override { return Hit("get_FilterBaseKey"); }
  HRESULT STDMETHODCALLTYPE put_FilterBaseKey(BSTR Key) override { return Hit("put_FilterBaseKey"); }
  HRESULT STDMETHODCALLTYPE LocateSaveFilter(BSTR SaveFormat, QV_STORAGE_TYPE* peStorageType, IUnknown** Filter) override { return Hit("LocateSaveFilter"); }
  HRESULT STDMETHODCALLTYPE ShowFilterSetup2(LONG ParentWindow, LONG PosX, LONG PosY, BSTR Caption, LONG FilterType) override { return Hit("ShowFilterSetup2"); }
  HRESULT STDMETHODCALLTYPE ShowFilterSetup3(LONG ParentWindow, LONG PosX, LONG PosY, BSTR Caption, BSTR FilterName) override { return Hit("ShowFilterSetup3"); }
  HRESULT STDMETHODCALLTYPE GetFilterSet(LONG FilterType, IDispatch** FilterSet) override { return Hit("GetFilterSet"); }
  HRESULT STDMETHODCALLTYPE GetSaveFilters(IDispatch* Document, LONG IgnoreBlocks, IDispatch** FilterSet) override { return Hit("GetSaveFilters"); }
};
struct Rec_IQvDescriptorNative final : IQvDescriptorNative, Recorder {
  QV_RECORD_IUNKNOWN
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override { return Hit("get_Attributes"); }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return Hit("get_AttributeCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override { return Hit("get_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override { return Hit("put_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return Hit("RemoveAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return Hit("RemoveAllAttributes"); }
  HRESULT STDMETHODCALLTYPE Init(IDispatch* Descriptor, LONG Target) override { return Hit("Init"); }
  HRESULT STDMETHODCALLTYPE Merge(IDispatch* pIDescriptor) override { return Hit("Merge"); }
  HRESULT STDMETHODCALLTYPE Pop(LONG Target) override { return Hit("Pop"); }
  HRESULT STDMETHODCALLTYPE Push(LONG Target) override { return Hit("Push"); }
  HRESULT STDMETHODCALLTYPE Reset(LONG Target) override { return Hit("Reset"); }
  HRESULT STDMETHODCALLTYPE LoadIdentity() override { return Hit("LoadIdentity"); }
  HRESULT STDMETHODCALLTYPE IsIdentity(VARIANT_BOOL* Status) override { return Hit("IsIdentity"); }
  HRESULT STDMETHODCALLTYPE IsRotated(VARIANT_BOOL* Status) override { return Hit("IsRotated"); }
  HRESULT STDMETHODCALLTYPE GetScaling(double* X, double* Y, double* Z) override { return Hit("GetScaling"); }
  HRESULT STDMETHODCALLTYPE GetTranslation(double* X, double* Y, double* Z) override { return Hit("GetTranslation"); }
  HRESULT STDMETHODCALLTYPE GetMatrix(QV_MATRIX_TYPE MatrixType, double Matrix[16]) override { return Hit("GetMatrix"); }
  HRESULT STDMETHODCALLTYPE SetMatrix(QV_MATRIX_TYPE MatrixType, double Matrix[16]) override { return Hit("SetMatrix"); }
  HRESULT STDMETHODCALLTYPE MultMatrix(QV_MATRIX_OPERATION MatrixOperation, double Matrix[16]) override { return Hit("MultMatrix"); }
  HRESULT STDMETHODCALLTYPE Rotate(QV_MATRIX_OPERATION MatrixOperation, double dRotation, double VectorX, double VectorY, double VectorZ) override { return Hit("Rotate"); }
  HRESULT STDMETHODCALLTYPE Scale(QV_MATRIX_OPERATION MatrixOperation, double ScaleX, double ScaleY, double ScaleZ) override { return Hit("Scale"); }
  HRESULT STDMETHODCALLTYPE Translate(QV_MATRIX_OPERATION MatrixOperation, double TranslateX, double TranslateY, double TranslateZ) override { return Hit("Translate"); }
  HRESULT STDMETHODCALLTYPE TransformPoint2D(QV_MATRIX_TYPE MatrixType, LONG* X, LONG* Y) override { return Hit("TransformPoint2D"); }
  HRESULT STDMETHODCALLTYPE TransformPoints2D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, LONG* Points) override { return Hit("TransformPoints2D"); }
  HRESULT STDMETHODCALLTYPE TransformPoint3D(QV_MATRIX_TYPE MatrixType, double* X, double* Y, double* Z) override { return Hit("TransformPoint3D"); }
  HRESULT STDMETHODCALLTYPE TransformPoints3D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, double* Points) override { return Hit("TransformPoints3D"); }
  HRESULT STDMETHODCALLTYPE TransformRect(QV_MATRIX_TYPE MatrixType, tagRECT* Rect) override { return Hit("TransformRect"); }
  HRESULT STDMETHODCALLTYPE TransformRectD(QV_MATRIX_TYPE MatrixType, RECTD* Rect) override { return Hit("TransformRectD"); }
  HRESULT STDMETHODCALLTYPE TransformCube(QV_MATRIX_TYPE MatrixType, CUBE* Cube) override { return Hit("TransformCube"); }
  HRESULT STDMETHODCALLTYPE GetTransformedLength(QV_MATRIX_TYPE MatrixType, double VectorX, double VectorY, double VectorZ, double* Length) override { return Hit("GetTransformedLength"); }
  HRESULT STDMETHODCALLTYPE GetClipRect(QV_RECT_TYPE RectType, tagRECT* ClipRect) override { return Hit("GetClipRect"); }
  HRESULT STDMETHODCALLTYPE SetClipRect(QV_RECT_TYPE RectType, tagRECT* ClipRect) override { return Hit("SetClipRect"); }
  HRESULT STDMETHODCALLTYPE GetClipRectD(QV_RECT_TYPE RectType, RECTD* ClipRect) override { return Hit("GetClipRectD"); }
  HRESULT STDMETHODCALLTYPE SetClipRectD(QV_RECT_TYPE RectType, RECTD* ClipRect) override { return Hit("SetClipRectD"); }
  HRESULT STDMETHODCALLTYPE GetClipCube(QV_CUBE_TYPE CubeType, CUBE* ClipCube) override { return Hit("GetClipCube"); }
  HRESULT STDMETHODCALLTYPE SetClipCube(QV_CUBE_TYPE CubeType, CUBE* ClipCube) override { return Hit("SetClipCube"); }
  HRESULT STDMETHODCALLTYPE ReconcileClipRects(IDispatch* TargetObject) override { return Hit("ReconcileClipRects"); }
  HRESULT STDMETHODCALLTYPE ReconcileClipCubes(IDispatch* TargetObject) override { return Hit("ReconcileClipCubes"); }
  HRESULT STDMETHODCALLTYPE IsProjected(VARIANT_BOOL* Status) override { return Hit("IsProjected"); }
  HRESULT STDMETHODCALLTYPE Project(QV_MATRIX_OPERATION MatrixOperation, double EyeX, double EyeY, double EyeZ) override { return Hit("Project"); }
  HRESULT STDMETHODCALLTYPE TransformPoints3F(QV_MATRIX_TYPE MatrixType, LONG NoPoints, float* Points) override { return Hit("TransformPoints3F"); }
  HRESULT STDMETHODCALLTYPE TransformPoint2D_D(QV_MATRIX_TYPE MatrixType, double* X, double* Y) override { return Hit("TransformPoint2D_D"); }
  HRESULT STDMETHODCALLTYPE TransformPoints2D_D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, double* Points) override { return Hit("TransformPoints2D_D"); }
};
struct Rec_IQvContentsNode final : IQvContentsNode, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override { return Hit("get_Attributes"); }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return Hit("get_AttributeCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override { return Hit("get_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override { return Hit("put_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return Hit("RemoveAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return Hit("RemoveAllAttributes"); }
  HRESULT STDMETHODCALLTYPE get__EnumChildren(IUnknown** Enumerator) override { return Hit("get__EnumChildren"); }
  HRESULT STDMETHODCALLTYPE GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) override { return Hit("GetChild"); }
  HRESULT STDMETHODCALLTYPE AddChild(VARIANT Index, IDispatch* Child, VARIANT_BOOL Protected, VARIANT* Descriptor) override { return Hit("AddChild"); }
  HRESULT STDMETHODCALLTYPE CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor, IDispatch** Child) override { return Hit("CreateChild"); }
  HRESULT STDMETHODCALLTYPE RemoveChild(VARIANT Index) override { return Hit("RemoveChild"); }
  HRESULT STDMETHODCALLTYPE RemoveAllChildren() override { return Hit("RemoveAllChildren"); }
  HRESULT STDMETHODCALLTYPE get_ChildCount(LONG* Count) override { return Hit("get_ChildCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectChildren(VARIANT_BOOL* Protect) override { return Hit("get_ProtectChildren"); }
  HRESULT STDMETHODCALLTYPE put_ProtectChildren(VARIANT_BOOL Protect) override { return Hit("put_ProtectChildren"); }
};
struct Rec_IQvContainerNode final : IQvContainerNode, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override { return Hit("get_Attributes"); }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return Hit("get_AttributeCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override { return Hit("get_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override { return Hit("put_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return Hit("RemoveAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return Hit("RemoveAllAttributes"); }
  HRESULT STDMETHODCALLTYPE get__EnumChildren(IUnknown** Enumerator) override { return Hit("get__EnumChildren"); }
  HRESULT STDMETHODCALLTYPE GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) override { return Hit("GetChild"); }
  HRESULT STDMETHODCALLTYPE AddChild(VARIANT Index, IDispatch* Child, VARIANT_BOOL Protected, VARIANT* Descriptor) override { return Hit("AddChild"); }
  HRESULT STDMETHODCALLTYPE CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor, IDispatch** Child) override { return Hit("CreateChild"); }
  HRESULT STDMETHODCALLTYPE RemoveChild(VARIANT Index) override { return Hit("RemoveChild"); }
  HRESULT STDMETHODCALLTYPE RemoveAllChildren() override { return Hit("RemoveAllChildren"); }
  HRESULT STDMETHODCALLTYPE get_ChildCount(LONG* Count) override { return Hit("get_ChildCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectChildren(VARIANT_BOOL* Protect) override { return Hit("get_ProtectChildren"); }
  HRESULT STDMETHODCALLTYPE put_ProtectChildren(VARIANT_BOOL Protect) override { return Hit("put_ProtectChildren"); }
};
struct Rec_IQvChildren final : IQvChildren, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE get__EnumChildren(IUnknown** Enumerator) override { return Hit("get__EnumChildren"); }
  HRESULT STDMETHODCALLTYPE GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) override { return Hit("GetChild"); }
  HRESULT STDMETHODCALLTYPE AddChild(VARIANT Index, IDispatch* Child, VARIANT_BOOL Protected, VARIANT* Descriptor) override { return Hit("AddChild"); }
  HRESULT STDMETHODCALLTYPE CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor, IDispatch** Child) override { return Hit("CreateChild"); }
  HRESULT STDMETHODCALLTYPE RemoveChild(VARIANT Index) override { return Hit("RemoveChild"); }
  HRESULT STDMETHODCALLTYPE RemoveAllChildren() override { return Hit("RemoveAllChildren"); }
  HRESULT STDMETHODCALLTYPE get_ChildCount(LONG* Count) override { return Hit("get_ChildCount"); }
};
struct Rec_IQvDescriptor final : IQvDescriptor, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override { return Hit("get_Attributes"); }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return Hit("get_AttributeCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override { return Hit("get_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override { return Hit("put_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return Hit("RemoveAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return Hit("RemoveAllAttributes"); }
};
struct Rec_IQvAttribute final : IQvAttribute, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE EnumNames(IUnknown** Enumerator) override { return Hit("EnumNames"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return Hit("Reserved10"); }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return Hit("Reserved11"); }
  HRESULT STDMETHODCALLTYPE AttributeCount(LONG* Count) override { return Hit("AttributeCount"); }
};
struct Rec_IQvLayers final : IQvLayers, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override { return Hit("get_Attributes"); }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return Hit("get_AttributeCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override { return Hit("get_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override { return Hit("put_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return Hit("RemoveAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return Hit("RemoveAllAttributes"); }
  HRESULT STDMETHODCALLTYPE EnumLayers(IUnknown** Enumerator) override { return Hit("EnumLayers"); }
  HRESULT STDMETHODCALLTYPE GetLayer(LONG Key, BSTR* Name, LONG* Value, VARIANT_BOOL* Visible, SHORT* Reserved) override { return Hit("GetLayer"); }
  HRESULT STDMETHODCALLTYPE AddLayer(LONG Key, BSTR Name, LONG Value, VARIANT_BOOL Visible) override { return Hit("AddLayer"); }
  HRESULT STDMETHODCALLTYPE Reserved18() override { return Hit("Reserved18"); }
  HRESULT STDMETHODCALLTYPE Reserved19() override { return Hit("Reserved19"); }
  HRESULT STDMETHODCALLTYPE Reserved20() override { return Hit("Reserved20"); }
  HRESULT STDMETHODCALLTYPE LayerCount(LONG* Count) override { return Hit("LayerCount"); }
};
struct Rec_IQvPenTable final : IQvPenTable, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override { return Hit("get_Attributes"); }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return Hit("get_AttributeCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override { return Hit("get_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override { return Hit("put_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return Hit("RemoveAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return Hit("RemoveAllAttributes"); }
  HRESULT STDMETHODCALLTYPE EnumPens(IUnknown** Enumerator) override { return Hit("EnumPens"); }
  HRESULT STDMETHODCALLTYPE GetPen(LONG Key, LONG* A, double* B, LONG* C) override { return Hit("GetPen"); }
  HRESULT STDMETHODCALLTYPE Reserved17() override { return Hit("Reserved17"); }
  HRESULT STDMETHODCALLTYPE AddPen(LONG Key, LONG A, double B, LONG C) override { return Hit("AddPen"); }
  HRESULT STDMETHODCALLTYPE Reserved19() override { return Hit("Reserved19"); }
  HRESULT STDMETHODCALLTYPE Reserved20() override { return Hit("Reserved20"); }
  HRESULT STDMETHODCALLTYPE PenCount(LONG* Count) override { return Hit("PenCount"); }
};
struct Rec_IQvHyperLink final : IQvHyperLink, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE LinkCount(LONG* Count) override { return Hit("LinkCount"); }
  HRESULT STDMETHODCALLTYPE AddLink(BSTR Text1, BSTR Text2, LONG Page, double V1, double V2, double V3, double V4) override { return Hit("AddLink"); }
  HRESULT STDMETHODCALLTYPE GetLink(LONG Index, LONG* Page, double* V1, double* V2, double* V3, double* V4) override { return Hit("GetLink"); }
  HRESULT STDMETHODCALLTYPE GetLinkKind(LONG Index, LONG* Kind) override { return Hit("GetLinkKind"); }
  HRESULT STDMETHODCALLTYPE GetLinkTexts(LONG Index, BSTR* Text1, BSTR* Text2) override { return Hit("GetLinkTexts"); }
  HRESULT STDMETHODCALLTYPE AddLinkEx(LONG Value, double E1, double E2, double E3, double E4, LONG Page, double V1, double V2, double V3, double V4) override { return Hit("AddLinkEx"); }
  HRESULT STDMETHODCALLTYPE GetLinkEx(LONG Index, LONG* Value, double* E1, double* E2, double* E3, double* E4) override { return Hit("GetLinkEx"); }
};
struct Rec_IQvBlockRefs final : IQvBlockRefs, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override { return Hit("get_Attributes"); }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return Hit("get_AttributeCount"); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override { return Hit("get_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override { return Hit("put_ProtectAttributes"); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override { return Hit("GetAttribute"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override { return Hit("PutAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return Hit("RemoveAttribute"); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return Hit("RemoveAllAttributes"); }
  HRESULT STDMETHODCALLTYPE Reserved15() override { return Hit("Reserved15"); }
  HRESULT STDMETHODCALLTYPE Reserved16() override { return Hit("Reserved16"); }
  HRESULT STDMETHODCALLTYPE Reserved17() override { return Hit("Reserved17"); }
  HRESULT STDMETHODCALLTYPE AddBlock(IDispatch* Block) override { return Hit("AddBlock"); }
};

typedef std::vector<std::pair<int, const char*>> Slots;

// Consecutive positions from `first`.
Slots Run(int first, std::initializer_list<const char*> names) {
  Slots s;
  for (const char* n : names) s.emplace_back(first++, n);
  return s;
}
Slots Join(Slots a, const Slots& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Slots kUnknown = Run(0, {"QueryInterface", "AddRef", "Release"});
const Slots kDispatch = Join(kUnknown, Run(3, {"GetTypeInfoCount", "GetTypeInfo", "GetIDsOfNames", "Invoke"}));
// Positions 7-23, shared by the document, the filter collection and the nodes.
const Slots kAttributesAndChildren =
    Run(7, {"get_Attributes", "get_AttributeCount", "get_ProtectAttributes", "put_ProtectAttributes", "GetAttribute",
            "PutAttribute", "RemoveAttribute", "RemoveAllAttributes", "get__EnumChildren", "GetChild", "AddChild",
            "CreateChild", "RemoveChild", "RemoveAllChildren", "get_ChildCount", "get_ProtectChildren",
            "put_ProtectChildren"});

typedef void* (*MakeFn)();
struct InterfaceCase {
  const char* name;
  Slots slots;
  void* (*make)();             // a new recording object, as the interface pointer
  Recorder* (*recorder)(void*);
  void (*destroy)(void*);
};

template <class Rec, class I>
InterfaceCase Case(const char* name, Slots slots) {
  return InterfaceCase{
      name, std::move(slots), []() -> void* { return static_cast<I*>(new Rec()); },
      [](void* p) -> Recorder* { return static_cast<Rec*>(static_cast<I*>(p)); },
      [](void* p) { delete static_cast<Rec*>(static_cast<I*>(p)); }};
}

std::vector<InterfaceCase> Cases() {
  std::vector<InterfaceCase> v;
  // The plug-in's own interfaces.
  v.push_back(Case<Rec_IQvFilter, IQvFilter>("IQvFilter", Join(kUnknown, Run(3, {"OpenDocument", "GetNode"}))));
  v.push_back(Case<Rec_IQvFilter2, IQvFilter2>("IQvFilter2",
                                               Join(kUnknown, Run(3, {"OpenDocument", "GetNode", "GetNodeEx"}))));
  v.push_back(Case<Rec__IQvFilterEvents, _IQvFilterEvents>(
      "_IQvFilterEvents", Join(kUnknown, Run(3, {"Progress", "FontPath", "XrefPath", "XrefPathEx", "Password"}))));
  v.push_back(Case<Rec_IQvFilterSave, IQvFilterSave>("IQvFilterSave",
                                                     Join(kUnknown, Run(3, {"CreateDocument", "CloseDocument"}))));
  // The host interfaces of the library.
  v.push_back(Case<Rec_IQvDataObject, IQvDataObject>(
      "IQvDataObject",
      Join(kDispatch, Run(7, {"AttachToStorage", "BindToStorage", "ResetStorage", "get_Storage", "get_StorageName",
                              "get_TemporaryName", "get_StorageType", "get_StorageScheme", "get_FileSize",
                              "get_CreationTime", "get_LastAccessTime", "get_LastWriteTime",
                              "BindToStorageWrite"}))));
  v.push_back(Case<Rec_IQvDocument, IQvDocument>(
      "IQvDocument", Join(Join(kDispatch, kAttributesAndChildren),
                          Run(24, {"get_Parents", "get_ParentCount", "GetParent", "LoadDocument", "SaveDocument",
                                   "Close", "Open", "ReleaseDoc"}))));
  v.push_back(Case<Rec_IQvFilters, IQvFilters>(
      "IQvFilters",
      Join(Join(kDispatch, kAttributesAndChildren),
           Run(24, {"LocateFilter", "ShowFilterSetup", "Update", "RegisterFilterExtensions", "LoadFilterSettings",
                    "SaveFilterSettings", "get_FilterMainKey", "put_FilterMainKey", "get_FilterBaseKey",
                    "put_FilterBaseKey", "LocateSaveFilter", "ShowFilterSetup2", "ShowFilterSetup3", "GetFilterSet",
                    "GetSaveFilters"}))));
  v.push_back(Case<Rec_IQvDescriptorNative, IQvDescriptorNative>(
      "IQvDescriptorNative",
      Join(kUnknown,
           Run(3, {"get_Attributes", "get_AttributeCount", "get_ProtectAttributes", "put_ProtectAttributes",
                   "GetAttribute", "PutAttribute", "RemoveAttribute", "RemoveAllAttributes", "Init", "Merge", "Pop",
                   "Push", "Reset", "LoadIdentity", "IsIdentity", "IsRotated", "GetScaling", "GetTranslation",
                   "GetMatrix", "SetMatrix", "MultMatrix", "Rotate", "Scale", "Translate", "TransformPoint2D",
                   "TransformPoints2D", "TransformPoint3D", "TransformPoints3D", "TransformRect", "TransformRectD",
                   "TransformCube", "GetTransformedLength", "GetClipRect", "SetClipRect", "GetClipRectD",
                   "SetClipRectD", "GetClipCube", "SetClipCube", "ReconcileClipRects", "ReconcileClipCubes",
                   "IsProjected", "Project", "TransformPoints3F", "TransformPoint2D_D", "TransformPoints2D_D"}))));
  // The host interfaces outside the library: the positions the module calls.
  v.push_back(Case<Rec_IQvContentsNode, IQvContentsNode>(
      "IQvContentsNode", Join(kDispatch, {{11, "GetAttribute"}, {12, "PutAttribute"}, {18, "CreateChild"}})));
  v.push_back(Case<Rec_IQvContainerNode, IQvContainerNode>(
      "IQvContainerNode", Join(kDispatch, {{12, "PutAttribute"}, {18, "CreateChild"}})));
  v.push_back(
      Case<Rec_IQvChildren, IQvChildren>("IQvChildren", Join(kDispatch, {{8, "GetChild"}, {10, "CreateChild"}})));
  v.push_back(Case<Rec_IQvDescriptor, IQvDescriptor>("IQvDescriptor", Join(kDispatch, {{11, "GetAttribute"}})));
  v.push_back(Case<Rec_IQvAttribute, IQvAttribute>(
      "IQvAttribute",
      Join(kDispatch, {{7, "EnumNames"}, {8, "GetAttribute"}, {9, "PutAttribute"}, {12, "AttributeCount"}})));
  v.push_back(Case<Rec_IQvLayers, IQvLayers>(
      "IQvLayers", Join(kDispatch, {{15, "EnumLayers"}, {16, "GetLayer"}, {17, "AddLayer"}, {21, "LayerCount"}})));
  v.push_back(Case<Rec_IQvPenTable, IQvPenTable>(
      "IQvPenTable", Join(kDispatch, {{15, "EnumPens"}, {16, "GetPen"}, {18, "AddPen"}, {21, "PenCount"}})));
  v.push_back(Case<Rec_IQvHyperLink, IQvHyperLink>(
      "IQvHyperLink", Join(kDispatch, Run(7, {"LinkCount", "AddLink", "GetLink", "GetLinkKind", "GetLinkTexts",
                                              "AddLinkEx", "GetLinkEx"}))));
  v.push_back(Case<Rec_IQvBlockRefs, IQvBlockRefs>("IQvBlockRefs", Join(kDispatch, {{18, "AddBlock"}})));
  return v;
}

TEST(InterfaceLayout, EveryFixedPositionCallsItsMethod) {
  for (const InterfaceCase& c : Cases()) {
    void* iface = c.make();
    Recorder* rec = c.recorder(iface);
    void** vtbl = *static_cast<void***>(iface);
    for (const auto& [pos, name] : c.slots) {
      rec->last.clear();
      // Only `this` is passed: the recording methods do not look at their parameters.
      reinterpret_cast<HRESULT (*)(void*)>(vtbl[pos])(iface);
      EXPECT_EQ(rec->last, name) << c.name << " position " << pos;
    }
    c.destroy(iface);
  }
}

// ---- ids -------------------------------------------------------------------------------------------

std::string Text(const GUID& g) {
  OLECHAR buf[64];
  int n = StringFromGUID2(g, buf, 64);
  std::string s;
  for (int i = 0; i + 1 < n; ++i) s += static_cast<char>(buf[i]);
  return s;
}

TEST(InterfaceLayout, IdsHaveTheirPublishedValues) {
  struct {
    const char* name;
    const GUID& id;
    const char* text;
  } const ids[] = {
      {"LIBID_QVFILTER_CONTENTLib", LIBID_QVFILTER_CONTENTLib, "{3F9C7664-FE51-4D25-B5EA-8D4A8A559BE4}"},
      {"CLSID_QvFilterContent", CLSID_QvFilterContent, "{96411F38-2D94-49DB-9499-1D2723DFF05C}"},
      {"CLSID_QvFilterSaveContent", CLSID_QvFilterSaveContent, "{A76343AA-4273-453B-8B19-75BBE37A2F45}"},
      {"CLSID_QvSaveStructure", CLSID_QvSaveStructure, "{25CC926F-005A-4596-B17C-CDB73D80B919}"},
      {"CLSID_QvSaveStructurePageMode", CLSID_QvSaveStructurePageMode, "{2C0C3A60-FB8F-435C-81F0-9395459DC0A3}"},
      {"CLSID_QvSaveVectorData", CLSID_QvSaveVectorData, "{932AD585-1E8F-4002-AF03-6253CC0BC3F1}"},
      {"CLSID_QvSaveVectorDataD", CLSID_QvSaveVectorDataD, "{D0405A0D-7EBF-4D10-9F5B-80A3D38B9642}"},
      {"CLSID_QvSaveVectorData3D", CLSID_QvSaveVectorData3D, "{6493C8DD-6DBA-4625-8642-717F44DE1636}"},
      {"CLSID_QvSaveRasterData", CLSID_QvSaveRasterData, "{839B18C6-3393-4B08-9684-87DD1F9080BA}"},
      {"CLSID_QvSaveTextData", CLSID_QvSaveTextData, "{7C74A65A-723E-4DF4-9EB2-E14F2E4483F0}"},
      {"CLSID_QvSaveTableData", CLSID_QvSaveTableData, "{D91E4F19-27A8-4C79-B224-619C56BCD3D4}"},
      {"CLSID_QvSaveMetaData", CLSID_QvSaveMetaData, "{50C34C5B-2794-4C7C-A11D-6BD72237DC05}"},
      {"IID_IQvFilter", IID_IQvFilter, "{6B55B456-8847-11D2-9388-00A0C9442BDF}"},
      {"IID_IQvFilter2", IID_IQvFilter2, "{1307FDC3-7B74-4626-8034-32FFD6B06C43}"},
      {"IID__IQvFilterEvents", IID__IQvFilterEvents, "{F72B8CA5-78F6-485A-A269-3386D857E2E3}"},
      {"IID_IQvFilterSave", IID_IQvFilterSave, "{6A951829-A437-4091-A682-9089CC15C3FC}"},
      {"IID_IQvSaveStructure", IID_IQvSaveStructure, "{695B75AC-A0F5-4F4C-9C35-9F7F472CEA3E}"},
      {"IID_IQvSaveVectorData", IID_IQvSaveVectorData, "{2B49C326-C06A-438B-A3A1-9D9BC14E6683}"},
      {"IID_IQvSaveVectorDataD", IID_IQvSaveVectorDataD, "{07D26B45-EDCB-480F-8A7B-1AF16C2D8F24}"},
      {"IID_IQvSaveVectorData3D", IID_IQvSaveVectorData3D, "{A97FD367-C938-42F8-B73D-99C3DECB5121}"},
      {"IID_IQvSaveTextData", IID_IQvSaveTextData, "{A3BEE8D5-8FD1-4273-9644-3BBE4E66C435}"},
      {"IID_IQvSaveTableData", IID_IQvSaveTableData, "{F8642C56-F0E0-480E-9774-D220159A1146}"},
      {"IID_IQvSaveMetaData", IID_IQvSaveMetaData, "{CB675C4C-BE0F-46C4-9CB7-4B61156ECE3F}"},
      {"IID_IQvSaveRasterData", IID_IQvSaveRasterData, "{6F2CA86F-BC3B-443A-A5BA-CEA039C0602C}"},
      {"IID_IQvDataObject", IID_IQvDataObject, "{1ACCB221-D83A-4D5E-BF59-E9EB0FD3D7CC}"},
      {"IID_IQvDocument", IID_IQvDocument, "{87718CEA-6D76-11D2-9388-00A0C9442BDF}"},
      {"IID_IQvFilters", IID_IQvFilters, "{5B9B76A7-0392-11D3-B664-F7B660AA4720}"},
      {"IID_IQvDescriptorNative", IID_IQvDescriptorNative, "{9930FB0B-F969-4AFB-A9D0-52D7E759A667}"},
      {"IID_IQvContentsNode", IID_IQvContentsNode, "{803342C4-620C-4BBA-A940-B359532289E3}"},
      {"IID_IQvContainerNode", IID_IQvContainerNode, "{08F3DE4E-F01F-4819-9210-161D988F9D1F}"},
      {"IID_IQvChildren", IID_IQvChildren, "{F8B8FF00-F273-11D2-9388-00A0C9442BDF}"},
      {"IID_IQvDescriptor", IID_IQvDescriptor, "{BFA75646-16E5-4ACE-A615-0F01AD37E988}"},
      {"IID_IQvAttribute", IID_IQvAttribute, "{6F4AD121-89F6-11D2-B664-8CCD9EEA7763}"},
      {"IID_IQvLayers", IID_IQvLayers, "{86DDE623-3A8F-11D3-B664-ACB2FC2BEA1C}"},
      {"IID_IQvPenTable", IID_IQvPenTable, "{5F6CB161-4FDA-11D3-9388-00A0C9442BDF}"},
      {"IID_IQvHyperLink", IID_IQvHyperLink, "{9293A5BB-A042-4E59-A882-A4562F438AC4}"},
      {"IID_IQvBlockRefs", IID_IQvBlockRefs, "{2A403B23-5619-11D3-9388-00A0C9442BDF}"},
      {"IID_IQvVectorBlock", IID_IQvVectorBlock, "{242BEDCC-1695-4BA0-B89E-0326DE0C6895}"},
      {"IID_IQvVectorBlockD", IID_IQvVectorBlockD, "{90069BBB-E46D-4AD5-B61E-81A43439DF60}"},
      {"IID_IQvVector3DBlock", IID_IQvVector3DBlock, "{9D648CFF-0A4D-4B54-81F9-8B4F7ED2E947}"},
      {"IID_IQvRasterBlock", IID_IQvRasterBlock, "{61FC4EA4-9421-4AA2-AC00-65456F958729}"},
      {"IID_IQvTextBlock", IID_IQvTextBlock, "{25C0A532-4C4D-4003-83F5-30B4243F04E9}"},
      {"IID_IQvTableBlock", IID_IQvTableBlock, "{9130A6C0-79A0-11D4-B665-D2BD0BF27529}"},
      {"IID_IQvMetaBlock", IID_IQvMetaBlock, "{99E5B2F8-46F4-4E90-A2B5-DFFC2646C4C6}"},
  };
  for (const auto& id : ids) EXPECT_EQ(Text(id.id), id.text) << id.name;
  // The byte order of the fields, as it is stored: Data1..Data3 are integers, Data4 bytes.
  EXPECT_EQ(IID_IQvFilter.Data1, 0x6B55B456u);
  EXPECT_EQ(IID_IQvFilter.Data2, 0x8847u);
  EXPECT_EQ(IID_IQvFilter.Data3, 0x11D2u);
  const uint8_t data4[8] = {0x93, 0x88, 0x00, 0xA0, 0xC9, 0x44, 0x2B, 0xDF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(IID_IQvFilter.Data4[i], data4[i]);
  // Every interface type knows its id.
  EXPECT_EQ(__uuidof(IQvFilter2), IID_IQvFilter2);
  EXPECT_EQ(__uuidof(_IQvFilterEvents), IID__IQvFilterEvents);
  EXPECT_EQ(__uuidof(IQvBlockRefs), IID_IQvBlockRefs);
}

// ---- enumerations and records -----------------------------------------------------------------------

TEST(InterfaceLayout, EnumerationValues) {
  struct {
    int32_t value, expected;
  } const values[] = {
      {QV_STORAGE_NONE, 0}, {QV_STORAGE_STREAM, 1}, {QV_STORAGE_STRUCTURED, 2},
      {QV_STORAGE_SCHEME_UNKNOWN, 0}, {QV_STORAGE_SCHEME_FILE, 1}, {QV_STORAGE_SCHEME_FTP, 2},
      {QV_STORAGE_SCHEME_GOPHER, 3}, {QV_STORAGE_SCHEME_HTTP, 4},
      {QV_REGKEY_CURRENT_USER, 0}, {QV_REGKEY_DEFAULT_USER, 1}, {QV_REGKEY_LOCAL_MACHINE, 2},
      {QV_VAPI, 1000}, {QV_DOCUMENT, 1100}, {QV_CONTENTS, 1101}, {QV_CONTAINER, 1102}, {QV_TEXT_BLOCK, 1200},
      {QV_META_BLOCK, 1201}, {QV_RASTER_BLOCK, 1202}, {QV_VECTOR_BLOCK, 1203}, {QV_VECTOR_BLOCK_3D, 1204},
      {QV_TABLE_BLOCK, 1205}, {QV_VECTOR_BLOCKD, 1206}, {QV_ATTRIBUTE, 2000}, {QV_COLLECTION, 2001},
      {QV_BLOCK_REFS, 3000}, {QV_DATA_OBJECT, 3001}, {QV_DESCRIPTOR, 3002}, {QV_FILTERS, 3003}, {QV_LAYERS, 3004},
      {QV_PALETTE, 3005}, {QV_PEN_TABLE, 3006},
      {QV_MATRIX_NORMAL, 0}, {QV_MATRIX_INVERSE, 1}, {QV_POST_MULTIPLY, 0}, {QV_PRE_MULTIPLY, 1},
      {QV_RECT_DEST, 0}, {QV_RECT_SOURCE, 1}, {QV_CUBE_DEST, 0}, {QV_CUBE_SOURCE, 1},
      {QV_ALTERNATE, 0}, {QV_WINDING, 1},
      {QV_RASTER_BW, 0}, {QV_RASTER_RGB, 1}, {QV_RASTER_RGBA, 2}, {QV_RASTER_INDEX_2, 3}, {QV_RASTER_INDEX_4, 4},
      {QV_RASTER_INDEX_8, 5}, {QV_RASTER_RLE_8, 6}, {QV_RASTER_RLC_16, 7}, {QV_RASTER_RLC_32, 8},
      {QV_RASTER_WB, 9},
      {QV_BORDER_NULL, 0}, {QV_BORDER_SOLID, 1}, {QV_BORDER_DASH, 2}, {QV_BORDER_DOT, 3}, {QV_BORDER_DASHDOT, 4},
      {QV_BORDER_DASHDOTDOT, 5}, {QV_BORDER_DOUBLE, 6},
      {QV_PATTERN_HOLLOW, 0}, {QV_PATTERN_SOLID, 1}, {QV_PATTERN_HORIZONTAL, 2}, {QV_PATTERN_VERTICAL, 3},
      {QV_PATTERN_DIAGONAL_UP, 4}, {QV_PATTERN_DIAGONAL_DOWN, 5}, {QV_PATTERN_CROSS, 6},
      {QV_PATTERN_CROSS_DIAGONAL, 7},
      {QV_FONT_HEIGHT, 0}, {QV_FONT_WIDTH, 1}, {QV_FONT_ESCAPEMENT, 2}, {QV_FONT_ORIENTATION, 3},
      {QV_FONT_WEIGHT, 4}, {QV_FONT_ITALIC, 5}, {QV_FONT_UNDERLINE, 6}, {QV_FONT_STRIKE_OUT, 7},
      {QV_FONT_CHAR_SET, 8}, {QV_FONT_OUT_PRECISION, 9}, {QV_FONT_CLIP_PRECISION, 10}, {QV_FONT_QUALITY, 11},
      {QV_FONT_PITCH_AND_FAMILY, 12}, {QV_FONT_FACE_NAME, 13},
      {QV_POINTS, 0}, {QV_LINES, 1}, {QV_LINE_STRIP, 2}, {QV_LINE_LOOP, 3}, {QV_TRIANGLES, 4},
      {QV_TRIANGLE_STRIP, 5}, {QV_TRIANGLE_FAN, 6}, {QV_QUADS, 7}, {QV_QUAD_STRIP, 8}, {QV_POLYLINE, 9},
      {QV_POLYGON, 10}, {QV_POLY_POLYGON, 11},
  };
  int i = 0;
  for (const auto& v : values) EXPECT_EQ(v.value, v.expected) << "row " << i++;
  static_assert(sizeof(QV_STORAGE_TYPE) == 4 && sizeof(QV_STORAGE_SCHEME) == 4 && sizeof(QV_REGISTRY_KEY) == 4 &&
                sizeof(QV_MATRIX_TYPE) == 4 && sizeof(QV_MATRIX_OPERATION) == 4 && sizeof(QV_RECT_TYPE) == 4 &&
                sizeof(QV_CUBE_TYPE) == 4 && sizeof(QV_POLY_FILL_MODE) == 4 && sizeof(QV_RASTER_TYPE) == 4 &&
                sizeof(QV_BORDER_STYLE) == 4 && sizeof(QV_PATTERN) == 4 && sizeof(QV_FONT_INFO) == 4);
}

TEST(InterfaceLayout, RecordLayouts) {
  EXPECT_EQ(sizeof(tagRECT), 16u);
  EXPECT_EQ(offsetof(tagRECT, left), 0u);
  EXPECT_EQ(offsetof(tagRECT, top), 4u);
  EXPECT_EQ(offsetof(tagRECT, right), 8u);
  EXPECT_EQ(offsetof(tagRECT, bottom), 12u);
  EXPECT_EQ(sizeof(RECTD), 32u);
  EXPECT_EQ(offsetof(RECTD, top), 8u);
  EXPECT_EQ(offsetof(RECTD, bottom), 24u);
  EXPECT_EQ(sizeof(CUBE), 48u);
  EXPECT_EQ(offsetof(CUBE, maxX), 8u);
  EXPECT_EQ(offsetof(CUBE, minY), 16u);
  EXPECT_EQ(offsetof(CUBE, maxZ), 40u);
  EXPECT_EQ(sizeof(VARIANT), 24u);
  EXPECT_EQ(sizeof(VARIANT_BOOL), 2u);
  EXPECT_EQ(sizeof(LONG), 4u);
}

}  // namespace
