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

namespace {

// Second base of every recording object. It keeps the name of the method that ran last, so a test
// can call a slot by number alone and then ask which method it reached.
struct Recorder {
  std::string last;
  // The result is S_OK, which is zero, so a QV_REC body can return this call directly and AddRef
  // and Release can cast it to a count.
  HRESULT Hit(const char* name) {
    last = name;
    return S_OK;
  }
};

// A recording method: it records its own name. The parameters are not looked at.
#define QV_REC(name, params)                                            \
  HRESULT STDMETHODCALLTYPE name params override { return Hit(#name); }

// AddRef and Release are written out because they return ULONG, while QV_REC produces HRESULT
// methods. Both only record: the count they return is 0 and nothing is freed, so a recording
// object does not end with its last Release but has to be deleted explicitly.
#define QV_RECORD_IUNKNOWN                                                                  \
  QV_REC(QueryInterface, (REFIID, void**))                                                  \
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(Hit("AddRef")); }   \
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(Hit("Release")); }

// These four follow the three methods of IUnknown, at positions 3 to 6. The override in QV_REC
// makes the compiler reject a parameter list that differs from the one the interface declares.
#define QV_RECORD_IDISPATCH                                                              \
  QV_REC(GetTypeInfoCount, (UINT*))                                                      \
  QV_REC(GetTypeInfo, (UINT, LCID, ITypeInfo**))                                         \
  QV_REC(GetIDsOfNames, (REFIID, LPOLESTR*, UINT, LCID, DISPID*))                        \
  QV_REC(Invoke, (DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))

// The attribute block, the child block and the nodes' blocks, as the interface header declares them.
#define QV_RECORD_ATTRIBUTES                       \
  QV_REC(get_Attributes, (IDispatch**))            \
  QV_REC(get_AttributeCount, (LONG*))              \
  QV_REC(get_ProtectAttributes, (VARIANT_BOOL*))   \
  QV_REC(put_ProtectAttributes, (VARIANT_BOOL))    \
  QV_REC(GetAttribute, (BSTR, VARIANT*, VARIANT*)) \
  QV_REC(PutAttribute, (BSTR, VARIANT, LONG))      \
  QV_REC(RemoveAttribute, (BSTR))                  \
  QV_REC(RemoveAllAttributes, ())

// The positions of this block depend on what precedes it. After the attribute block it covers 15
// to 21, which puts CreateChild at 18. In IQvChildren it follows IDispatch directly and starts at
// 7, which puts CreateChild at 10.
#define QV_RECORD_CHILDREN                                                     \
  QV_REC(get__EnumChildren, (IUnknown**))                                      \
  QV_REC(GetChild, (VARIANT, VARIANT*, VARIANT*, IDispatch**))                 \
  QV_REC(AddChild, (VARIANT, IDispatch*, VARIANT_BOOL, VARIANT*))              \
  QV_REC(CreateChild, (VARIANT, VARIANT, VARIANT_BOOL, VARIANT*, IDispatch**)) \
  QV_REC(RemoveChild, (VARIANT))                                               \
  QV_REC(RemoveAllChildren, ())                                                \
  QV_REC(get_ChildCount, (LONG*))

// Eight attribute methods, seven child methods and these two make 17, which fill positions 7 to 23
// when the block follows IDispatch.
#define QV_RECORD_NODE                         \
  QV_RECORD_ATTRIBUTES                         \
  QV_RECORD_CHILDREN                           \
  QV_REC(get_ProtectChildren, (VARIANT_BOOL*)) \
  QV_REC(put_ProtectChildren, (VARIANT_BOOL))

// One recording implementation per interface: every method records its own name.
struct Rec_IQvFilter final : IQvFilter, Recorder {
  // The order of methods inside a recording class has no effect on their positions, because an
  // override takes the slot that its interface declared. Moving a line here changes nothing in the
  // test, while moving one in the interface header does.
  QV_RECORD_IUNKNOWN
  QV_REC(OpenDocument, (IQvDataObject*, IQvDocument*, IQvFilters*))
  QV_REC(GetNode, (VARIANT, VARIANT_BOOL, IDispatch**))
};
struct Rec_IQvFilter2 final : IQvFilter2, Recorder {
  QV_RECORD_IUNKNOWN
  QV_REC(OpenDocument, (IQvDataObject*, IQvDocument*, IQvFilters*))
  QV_REC(GetNode, (VARIANT, VARIANT_BOOL, IDispatch**))
  QV_REC(GetNodeEx, (IUnknown*, VARIANT, VARIANT_BOOL, IDispatch**))
};
struct Rec__IQvFilterEvents final : _IQvFilterEvents, Recorder {
  QV_RECORD_IUNKNOWN
  QV_REC(Progress, (LONG, VARIANT_BOOL*))
  QV_REC(FontPath, (BSTR*, LONG*))
  QV_REC(XrefPath, (BSTR*, LONG*))
  QV_REC(XrefPathEx, (BSTR*, BSTR, LONG*))
  QV_REC(Password, (BSTR*))
};
struct Rec_IQvFilterSave final : IQvFilterSave, Recorder {
  QV_RECORD_IUNKNOWN
  QV_REC(CreateDocument, (IQvDataObject*, IQvDescriptorNative*, IUnknown**))
  QV_REC(CloseDocument, ())
};
struct Rec_IQvDataObject final : IQvDataObject, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_REC(AttachToStorage, (IUnknown*))
  QV_REC(BindToStorage, (BSTR, VARIANT_BOOL))
  QV_REC(ResetStorage, ())
  QV_REC(get_Storage, (IUnknown**))
  QV_REC(get_StorageName, (BSTR*))
  QV_REC(get_TemporaryName, (BSTR*))
  QV_REC(get_StorageType, (QV_STORAGE_TYPE*))
  QV_REC(get_StorageScheme, (QV_STORAGE_SCHEME*))
  QV_REC(get_FileSize, (VARIANT_BOOL, LONG*))
  QV_REC(get_CreationTime, (VARIANT_BOOL, LONG*))
  QV_REC(get_LastAccessTime, (VARIANT_BOOL, LONG*))
  QV_REC(get_LastWriteTime, (VARIANT_BOOL, LONG*))
  QV_REC(BindToStorageWrite, (BSTR, QV_STORAGE_TYPE))
};
struct Rec_IQvDocument final : IQvDocument, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_RECORD_NODE
  QV_REC(get_Parents, (IDispatch**))
  QV_REC(get_ParentCount, (LONG*))
  QV_REC(GetParent, (LONG, VARIANT*, VARIANT*, IDispatch**))
  QV_REC(LoadDocument, (VARIANT*, IDispatch*))
  QV_REC(SaveDocument, (VARIANT*, IDispatch*, IDispatch*))
  QV_REC(Close, ())
  QV_REC(Open, (VARIANT*, IDispatch*))
  QV_REC(ReleaseDoc, ())
};
struct Rec_IQvFilters final : IQvFilters, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_RECORD_NODE
  QV_REC(LocateFilter, (IQvDataObject*, IQvDocument*, IUnknown**))
  QV_REC(ShowFilterSetup, (LONG, LONG, LONG, BSTR))
  QV_REC(Update, ())
  QV_REC(RegisterFilterExtensions, (IDispatch*))
  QV_REC(LoadFilterSettings, ())
  QV_REC(SaveFilterSettings, ())
  QV_REC(get_FilterMainKey, (QV_REGISTRY_KEY*))
  QV_REC(put_FilterMainKey, (QV_REGISTRY_KEY))
  QV_REC(get_FilterBaseKey, (BSTR*))
  QV_REC(put_FilterBaseKey, (BSTR))
  QV_REC(LocateSaveFilter, (BSTR, QV_STORAGE_TYPE*, IUnknown**))
  QV_REC(ShowFilterSetup2, (LONG, LONG, LONG, BSTR, LONG))
  QV_REC(ShowFilterSetup3, (LONG, LONG, LONG, BSTR, BSTR))
  QV_REC(GetFilterSet, (LONG, IDispatch**))
  QV_REC(GetSaveFilters, (IDispatch*, LONG, IDispatch**))
};
struct Rec_IQvDescriptorNative final : IQvDescriptorNative, Recorder {
  // There is no IDispatch block in this class. The attribute block therefore starts at 3 instead
  // of 7, and Init comes at 11.
  QV_RECORD_IUNKNOWN
  QV_RECORD_ATTRIBUTES
  QV_REC(Init, (IDispatch*, LONG))
  QV_REC(Merge, (IDispatch*))
  QV_REC(Pop, (LONG))
  QV_REC(Push, (LONG))
  QV_REC(Reset, (LONG))
  QV_REC(LoadIdentity, ())
  QV_REC(IsIdentity, (VARIANT_BOOL*))
  QV_REC(IsRotated, (VARIANT_BOOL*))
  QV_REC(GetScaling, (double*, double*, double*))
  QV_REC(GetTranslation, (double*, double*, double*))
  QV_REC(GetMatrix, (QV_MATRIX_TYPE, double[16]))
  QV_REC(SetMatrix, (QV_MATRIX_TYPE, double[16]))
  QV_REC(MultMatrix, (QV_MATRIX_OPERATION, double[16]))
  QV_REC(Rotate, (QV_MATRIX_OPERATION, double, double, double, double))
  QV_REC(Scale, (QV_MATRIX_OPERATION, double, double, double))
  QV_REC(Translate, (QV_MATRIX_OPERATION, double, double, double))
  QV_REC(TransformPoint2D, (QV_MATRIX_TYPE, LONG*, LONG*))
  QV_REC(TransformPoints2D, (QV_MATRIX_TYPE, LONG, LONG*))
  QV_REC(TransformPoint3D, (QV_MATRIX_TYPE, double*, double*, double*))
  QV_REC(TransformPoints3D, (QV_MATRIX_TYPE, LONG, double*))
  QV_REC(TransformRect, (QV_MATRIX_TYPE, tagRECT*))
  QV_REC(TransformRectD, (QV_MATRIX_TYPE, RECTD*))
  QV_REC(TransformCube, (QV_MATRIX_TYPE, CUBE*))
  QV_REC(GetTransformedLength, (QV_MATRIX_TYPE, double, double, double, double*))
  QV_REC(GetClipRect, (QV_RECT_TYPE, tagRECT*))
  QV_REC(SetClipRect, (QV_RECT_TYPE, tagRECT*))
  QV_REC(GetClipRectD, (QV_RECT_TYPE, RECTD*))
  QV_REC(SetClipRectD, (QV_RECT_TYPE, RECTD*))
  QV_REC(GetClipCube, (QV_CUBE_TYPE, CUBE*))
  QV_REC(SetClipCube, (QV_CUBE_TYPE, CUBE*))
  QV_REC(ReconcileClipRects, (IDispatch*))
  QV_REC(ReconcileClipCubes, (IDispatch*))
  QV_REC(IsProjected, (VARIANT_BOOL*))
  QV_REC(Project, (QV_MATRIX_OPERATION, double, double, double))
  QV_REC(TransformPoints3F, (QV_MATRIX_TYPE, LONG, float*))
  QV_REC(TransformPoint2D_D, (QV_MATRIX_TYPE, double*, double*))
  QV_REC(TransformPoints2D_D, (QV_MATRIX_TYPE, LONG, double*))
};
struct Rec_IQvContentsNode final : IQvContentsNode, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_RECORD_NODE
};
struct Rec_IQvContainerNode final : IQvContainerNode, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_RECORD_NODE
};
struct Rec_IQvChildren final : IQvChildren, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_RECORD_CHILDREN
};
struct Rec_IQvDescriptor final : IQvDescriptor, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_RECORD_ATTRIBUTES
};
// The Reserved methods carry their position in their name. Here two of them occupy 10 and 11 and
// keep AttributeCount at 12. Dropping one from the interface would move each later method down by
// one.
struct Rec_IQvAttribute final : IQvAttribute, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_REC(EnumNames, (IUnknown**))
  QV_REC(GetAttribute, (BSTR, VARIANT*, VARIANT*))
  QV_REC(PutAttribute, (BSTR, VARIANT, LONG))
  QV_REC(Reserved10, ())
  QV_REC(Reserved11, ())
  QV_REC(AttributeCount, (LONG*))
};
// The attribute block fills 7 to 14, so EnumLayers is at 15. The three reserved slots from 18 to
// 20 put LayerCount at 21.
struct Rec_IQvLayers final : IQvLayers, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_RECORD_ATTRIBUTES
  QV_REC(EnumLayers, (IUnknown**))
  QV_REC(GetLayer, (LONG, BSTR*, LONG*, VARIANT_BOOL*, SHORT*))
  QV_REC(AddLayer, (LONG, BSTR, LONG, VARIANT_BOOL))
  QV_REC(Reserved18, ())
  QV_REC(Reserved19, ())
  QV_REC(Reserved20, ())
  QV_REC(LayerCount, (LONG*))
};
// This table resembles the one of IQvLayers, but a reserved slot stands between GetPen and AddPen.
// AddPen is therefore at 18, where AddLayer is at 17, although both count methods end up at 21.
struct Rec_IQvPenTable final : IQvPenTable, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_RECORD_ATTRIBUTES
  QV_REC(EnumPens, (IUnknown**))
  QV_REC(GetPen, (LONG, LONG*, double*, LONG*))
  QV_REC(Reserved17, ())
  QV_REC(AddPen, (LONG, LONG, double, LONG))
  QV_REC(Reserved19, ())
  QV_REC(Reserved20, ())
  QV_REC(PenCount, (LONG*))
};
struct Rec_IQvHyperLink final : IQvHyperLink, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_REC(LinkCount, (LONG*))
  QV_REC(AddLink, (BSTR, BSTR, LONG, double, double, double, double))
  QV_REC(GetLink, (LONG, LONG*, double*, double*, double*, double*))
  QV_REC(GetLinkKind, (LONG, LONG*))
  QV_REC(GetLinkTexts, (LONG, BSTR*, BSTR*))
  QV_REC(AddLinkEx, (LONG, double, double, double, double, LONG, double, double, double, double))
  QV_REC(GetLinkEx, (LONG, LONG*, double*, double*, double*, double*))
};
// Three reserved slots after the attribute block cover 15 to 17 and bring AddBlock to 18.
struct Rec_IQvBlockRefs final : IQvBlockRefs, Recorder {
  QV_RECORD_IUNKNOWN
  QV_RECORD_IDISPATCH
  QV_RECORD_ATTRIBUTES
  QV_REC(Reserved15, ())
  QV_REC(Reserved16, ())
  QV_REC(Reserved17, ())
  QV_REC(AddBlock, (IDispatch*))
};

// Pairs of a table position and the method expected there. Positions may have gaps, and a position
// that is not listed is not called. The names are string literals, so the stored pointers stay
// valid for the whole run.
typedef std::vector<std::pair<int, const char*>> Slots;

// Consecutive positions from `first`.
Slots Run(int first, std::initializer_list<const char*> names) {
  Slots s;
  // The position advances once per name: Run(3, {"OpenDocument", "GetNode"}) gives 3 for
  // OpenDocument and 4 for GetNode. A name left out of the list shifts every later expectation, so
  // gaps have to be written as explicit pairs instead.
  for (const char* n : names) s.emplace_back(first++, n);
  return s;
}
Slots Join(Slots a, const Slots& b) {
  // The first list is taken by value and extended as a local copy, so shared constants such as
  // kUnknown stay as they were and can start many tables.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Slots kUnknown = Run(0, {"QueryInterface", "AddRef", "Release"});
// This reads kUnknown while it is being initialized. Constants of one source file are initialized
// in the order of their definition, so it has to stay below kUnknown.
const Slots kDispatch = Join(kUnknown, Run(3, {"GetTypeInfoCount", "GetTypeInfo", "GetIDsOfNames", "Invoke"}));
// Positions 7-23, shared by the document, the filter collection and the nodes.
const Slots kAttributesAndChildren =
    Run(7, {"get_Attributes", "get_AttributeCount", "get_ProtectAttributes", "put_ProtectAttributes", "GetAttribute",
            "PutAttribute", "RemoveAttribute", "RemoveAllAttributes", "get__EnumChildren", "GetChild", "AddChild",
            "CreateChild", "RemoveChild", "RemoveAllChildren", "get_ChildCount", "get_ProtectChildren",
            "put_ProtectChildren"});

typedef void* (*MakeFn)();
// One interface under test. The concrete recording type is known only inside the three functions,
// and the test handles each object as an untyped pointer, so one loop can serve all interfaces.
struct InterfaceCase {
  const char* name;
  Slots slots;
  void* (*make)();             // a new recording object, as the interface pointer
  // The Recorder part lies at another address than the interface part, as it is the second base. A
  // direct cast of the untyped pointer to Recorder would read the wrong memory, so this function
  // takes the way through the concrete type.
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

// Each table starts with the base methods, so positions 0 to 2, or 0 to 6 with IDispatch, are
// checked anew for every interface. A new interface needs a recording class and an entry here,
// otherwise nothing calls its table.
std::vector<InterfaceCase> Cases() {
  std::vector<InterfaceCase> v;
  // The plug-in's own interfaces.
  v.push_back(Case<Rec_IQvFilter, IQvFilter>("IQvFilter", Join(kUnknown, Run(3, {"OpenDocument", "GetNode"}))));
  // OpenDocument and GetNode keep the positions they have in IQvFilter, and GetNodeEx is added
  // behind them at 5. Code that knows just the first two methods can therefore call either table.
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
  // After the shared positions up to 23, the document's own methods run from get_Parents at 24 to
  // ReleaseDoc at 31.
  v.push_back(Case<Rec_IQvDocument, IQvDocument>(
      "IQvDocument", Join(Join(kDispatch, kAttributesAndChildren),
                          Run(24, {"get_Parents", "get_ParentCount", "GetParent", "LoadDocument", "SaveDocument",
                                   "Close", "Open", "ReleaseDoc"}))));
  // The collection's own methods also begin at 24, so the same number means LocateFilter here and
  // get_Parents in the document. They end with GetSaveFilters at 38.
  v.push_back(Case<Rec_IQvFilters, IQvFilters>(
      "IQvFilters",
      Join(Join(kDispatch, kAttributesAndChildren),
           Run(24, {"LocateFilter", "ShowFilterSetup", "Update", "RegisterFilterExtensions", "LoadFilterSettings",
                    "SaveFilterSettings", "get_FilterMainKey", "put_FilterMainKey", "get_FilterBaseKey",
                    "put_FilterBaseKey", "LocateSaveFilter", "ShowFilterSetup2", "ShowFilterSetup3", "GetFilterSet",
                    "GetSaveFilters"}))));
  // The longest table: eight attribute methods from 3 to 10, then 37 methods from Init at 11 to
  // TransformPoints2D_D at 47. The names are counted through without gaps, so a mistake early in
  // the list shows up as a failure at each position after it.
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
  // The class has the same blocks as IQvContentsNode, but GetAttribute at 11 is not among the
  // positions checked here.
  v.push_back(Case<Rec_IQvContainerNode, IQvContainerNode>(
      "IQvContainerNode", Join(kDispatch, {{12, "PutAttribute"}, {18, "CreateChild"}})));
  // Without the attribute block the child methods begin at 7. GetChild is therefore at 8, not at
  // 16 as in the nodes.
  v.push_back(
      Case<Rec_IQvChildren, IQvChildren>("IQvChildren", Join(kDispatch, {{8, "GetChild"}, {10, "CreateChild"}})));
  v.push_back(Case<Rec_IQvDescriptor, IQvDescriptor>("IQvDescriptor", Join(kDispatch, {{11, "GetAttribute"}})));
  v.push_back(Case<Rec_IQvAttribute, IQvAttribute>(
      "IQvAttribute",
      Join(kDispatch, {{7, "EnumNames"}, {8, "GetAttribute"}, {9, "PutAttribute"}, {12, "AttributeCount"}})));
  // The pairs jump from 17 to 21 because 18 to 20 are reserved. A plain Run would expect
  // LayerCount at 18 and fail.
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

// The expected positions are written out by hand in Cases and the called ones come from the
// compiled interfaces, so a change in the header cannot adjust both sides at once.
TEST(InterfaceLayout, EveryFixedPositionCallsItsMethod) {
  for (const InterfaceCase& c : Cases()) {
    void* iface = c.make();
    // Fetched once per object, since the same Recorder receives the calls made through all
    // positions.
    Recorder* rec = c.recorder(iface);
    // An object with virtual methods begins with the pointer to its method table, so reading the
    // interface pointer as a pointer to that table gives the array of entries. This is the view a
    // caller has that knows nothing but position numbers.
    void** vtbl = *static_cast<void***>(iface);
    for (const auto& [pos, name] : c.slots) {
      // Clearing first makes sure that the comparison sees the name recorded by this call and not
      // one left over from the position before.
      rec->last.clear();
      // Only `this` is passed: the recording methods do not look at their parameters.
      reinterpret_cast<HRESULT (*)(void*)>(vtbl[pos])(iface);
      // The left side is a std::string, so the text is compared and not the pointers. A mismatch
      // does not stop the loop: the other positions are still reported, and destroy is still
      // reached.
      EXPECT_EQ(rec->last, name) << c.name << " position " << pos;
    }
    // The Release called through the table merely recorded its name, so the object is still alive
    // here and has to be deleted.
    c.destroy(iface);
  }
}

// ---- ids -------------------------------------------------------------------------------------------

std::string Text(const GUID& g) {
  OLECHAR buf[64];
  // The returned length includes the terminating null: 39 for the 38 characters of an id in
  // braces. It is 0 if the buffer is too small, and then the loop copies nothing and the result is
  // empty.
  int n = StringFromGUID2(g, buf, 64);
  std::string s;
  // The bound i + 1 < n leaves out the terminator. Narrowing each unit to char loses nothing,
  // since the text consists of hex digits, hyphens and braces.
  for (int i = 0; i + 1 < n; ++i) s += static_cast<char>(buf[i]);
  return s;
}

TEST(InterfaceLayout, IdsHaveTheirPublishedValues) {
  struct {
    const char* name;
    // A reference, so the comparison reads the constant itself and not a copy made for the table.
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
  // The text is compared character by character, so the expected ids have to be written with
  // braces and upper-case digits, as StringFromGUID2 produces them.
  for (const auto& id : ids) EXPECT_EQ(Text(id.id), id.text) << id.name;
  // The byte order of the fields, as it is stored: Data1..Data3 are integers, Data4 bytes.
  EXPECT_EQ(IID_IQvFilter.Data1, 0x6B55B456u);
  EXPECT_EQ(IID_IQvFilter.Data2, 0x8847u);
  EXPECT_EQ(IID_IQvFilter.Data3, 0x11D2u);
  // These are the last two groups of the text, 9388 and 00A0C9442BDF, in reading order. Being
  // single bytes, they are the same on every machine, while the first three fields are stored in
  // the byte order of the processor.
  const uint8_t data4[8] = {0x93, 0x88, 0x00, 0xA0, 0xC9, 0x44, 0x2B, 0xDF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(IID_IQvFilter.Data4[i], data4[i]);
  // Every interface type knows its id.
  EXPECT_EQ(__uuidof(IQvFilter2), IID_IQvFilter2);
  // The attached id is used by templates that query for an interface by its type. If it differed
  // from the named constant, they would ask an object for another interface than code that passes
  // the IID_ constant.
  EXPECT_EQ(__uuidof(_IQvFilterEvents), IID__IQvFilterEvents);
  EXPECT_EQ(__uuidof(IQvBlockRefs), IID_IQvBlockRefs);
}

// ---- enumerations and records -----------------------------------------------------------------------

TEST(InterfaceLayout, EnumerationValues) {
  // Values are compared as 32-bit integers, so enumerators of different types can share one table.
  // Each value is written out, even in consecutive runs, so an enumerator inserted in the middle
  // of an enumeration shows up at all those behind it.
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
  // The row counts single entries from zero, not source lines. QV_STORAGE_NONE is row 0, and
  // QV_VAPI, after eleven entries, is row 11.
  for (const auto& v : values) EXPECT_EQ(v.value, v.expected) << "row " << i++;
  // Checked at compile time, because the size matters wherever an enumeration is passed by
  // pointer. get_StorageType, for example, writes through a QV_STORAGE_TYPE pointer: if one side
  // used a single byte and the other four, three bytes would be left unset or a neighbouring
  // variable overwritten.
  static_assert(sizeof(QV_STORAGE_TYPE) == 4 && sizeof(QV_STORAGE_SCHEME) == 4 && sizeof(QV_REGISTRY_KEY) == 4 &&
                sizeof(QV_MATRIX_TYPE) == 4 && sizeof(QV_MATRIX_OPERATION) == 4 && sizeof(QV_RECT_TYPE) == 4 &&
                sizeof(QV_CUBE_TYPE) == 4 && sizeof(QV_POLY_FILL_MODE) == 4 && sizeof(QV_RASTER_TYPE) == 4 &&
                sizeof(QV_BORDER_STYLE) == 4 && sizeof(QV_PATTERN) == 4 && sizeof(QV_FONT_INFO) == 4);
}

TEST(InterfaceLayout, RecordLayouts) {
  // Four LONG members of 4 bytes each. If LONG were the plain long of a 64-bit Linux system, which
  // has 8 bytes, this record would grow to 32 and every offset after the first would move.
  EXPECT_EQ(sizeof(tagRECT), 16u);
  EXPECT_EQ(offsetof(tagRECT, left), 0u);
  EXPECT_EQ(offsetof(tagRECT, top), 4u);
  EXPECT_EQ(offsetof(tagRECT, right), 8u);
  EXPECT_EQ(offsetof(tagRECT, bottom), 12u);
  // The same order of edges as tagRECT with doubles in place of LONG, so each offset doubles: top
  // moves from 4 to 8 and bottom from 12 to 24.
  EXPECT_EQ(sizeof(RECTD), 32u);
  EXPECT_EQ(offsetof(RECTD, top), 8u);
  EXPECT_EQ(offsetof(RECTD, bottom), 24u);
  EXPECT_EQ(sizeof(CUBE), 48u);
  // Minimum and maximum alternate axis by axis. With all minima first, maxX would be at 24 and
  // minY at 8, while the total size of 48 would stay the same, so the size alone would not reveal
  // the difference.
  EXPECT_EQ(offsetof(CUBE, maxX), 8u);
  EXPECT_EQ(offsetof(CUBE, minY), 16u);
  EXPECT_EQ(offsetof(CUBE, maxZ), 40u);
  // The size for 64-bit pointers: 8 bytes for the type and reserved words, then a union of 16.
  // PutAttribute and GetChild take a VARIANT by value, so caller and callee have to agree on it.
  EXPECT_EQ(sizeof(VARIANT), 24u);
  // Two bytes, unlike a C++ bool. Methods such as get_ProtectAttributes write through a pointer to
  // it, so a one-byte variable on the calling side would be overrun.
  EXPECT_EQ(sizeof(VARIANT_BOOL), 2u);
  EXPECT_EQ(sizeof(LONG), 4u);
}

}  // namespace
