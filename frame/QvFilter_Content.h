// The interface set between the plug-in and its host: the library QVFILTER_CONTENTLib with its
// enumerations, records, coclass ids and interfaces, the read filter's IQvFilter2, and the host
// interfaces outside the library that the filters call. Method order is method-table order;
// every position the module calls is fixed, and the host methods the module never calls stand
// as unnamed fillers (ReservedN, N its position) so that each called position holds.
#pragma once

#include "platform/win32.h"

// ---- library ----------------------------------------------------------------------------
DEFINE_QV_GUID(LIBID_QVFILTER_CONTENTLib, "3F9C7664-FE51-4D25-B5EA-8D4A8A559BE4");

// ---- enumerations (all 32-bit) ------------------------------------------------------------
enum QV_STORAGE_TYPE : int32_t { QV_STORAGE_NONE = 0, QV_STORAGE_STREAM = 1, QV_STORAGE_STRUCTURED = 2 };
// Written by the host through the pointer given to get_StorageScheme, so the fixed 32-bit type
// matters: a narrower enumeration would let that write run past the caller's variable.
enum QV_STORAGE_SCHEME : int32_t {
  QV_STORAGE_SCHEME_UNKNOWN = 0,
  QV_STORAGE_SCHEME_FILE = 1,
  QV_STORAGE_SCHEME_FTP = 2,
  QV_STORAGE_SCHEME_GOPHER = 3,
  QV_STORAGE_SCHEME_HTTP = 4
};
// These are the library's own small numbers, not the predefined HKEY handles. A value from
// get_FilterMainKey has to be mapped, for example 0 to HKEY_CURRENT_USER, before it can be used in
// a registry call.
enum QV_REGISTRY_KEY : int32_t { QV_REGKEY_CURRENT_USER = 0, QV_REGKEY_DEFAULT_USER = 1, QV_REGKEY_LOCAL_MACHINE = 2 };
// The numbers are grouped by range, and the block kinds fill 1200-1206. QV_VECTOR_BLOCKD was given
// the end of that range, so the three vector kinds are not consecutive: QV_TABLE_BLOCK (1205) lies
// between 1204 and 1206, and a test for 1203-1205 would take in tables and miss 1206.
enum QV_OBJECT_TYPE : int32_t {
  QV_VAPI = 1000,
  QV_DOCUMENT = 1100,
  QV_CONTENTS = 1101,
  QV_CONTAINER = 1102,
  QV_TEXT_BLOCK = 1200,
  QV_META_BLOCK = 1201,
  QV_RASTER_BLOCK = 1202,
  QV_VECTOR_BLOCK = 1203,
  QV_VECTOR_BLOCK_3D = 1204,
  QV_TABLE_BLOCK = 1205,
  QV_VECTOR_BLOCKD = 1206,
  QV_ATTRIBUTE = 2000,
  QV_COLLECTION = 2001,
  QV_BLOCK_REFS = 3000,
  QV_DATA_OBJECT = 3001,
  QV_DESCRIPTOR = 3002,
  QV_FILTERS = 3003,
  QV_LAYERS = 3004,
  QV_PALETTE = 3005,
  QV_PEN_TABLE = 3006
};
enum QV_MATRIX_TYPE : int32_t { QV_MATRIX_NORMAL = 0, QV_MATRIX_INVERSE = 1 };
// The side matters because matrix products do not commute. Scaling by 2 and then moving by 10
// takes 3 to 16; moving first and then scaling takes it to 26.
enum QV_MATRIX_OPERATION : int32_t { QV_POST_MULTIPLY = 0, QV_PRE_MULTIPLY = 1 };
// The values match those of QV_CUBE_TYPE, but the two are separate types, so C++ rejects a
// rectangle selector passed to a cube method unless it is cast.
enum QV_RECT_TYPE : int32_t { QV_RECT_DEST = 0, QV_RECT_SOURCE = 1 };
enum QV_CUBE_TYPE : int32_t { QV_CUBE_DEST = 0, QV_CUBE_SOURCE = 1 };
// One less than the GDI constants, where ALTERNATE is 1 and WINDING is 2. A GDI mode passed
// unconverted would turn alternate into winding.
enum QV_POLY_FILL_MODE : int32_t { QV_ALTERNATE = 0, QV_WINDING = 1 };
// The numbers are plain codes, not bit depths: QV_RASTER_INDEX_8 is 5. QV_RASTER_WB stands at the
// end, away from QV_RASTER_BW at 0, so a range test cannot pick out that pair.
enum QV_RASTER_TYPE : int32_t {
  QV_RASTER_BW = 0,
  QV_RASTER_RGB = 1,
  QV_RASTER_RGBA = 2,
  QV_RASTER_INDEX_2 = 3,
  QV_RASTER_INDEX_4 = 4,
  QV_RASTER_INDEX_8 = 5,
  QV_RASTER_RLE_8 = 6,
  QV_RASTER_RLC_16 = 7,
  QV_RASTER_RLC_32 = 8,
  QV_RASTER_WB = 9
};
// Not the GDI pen styles. PS_SOLID to PS_DASHDOTDOT are 0-4 and sit one higher here, while PS_NULL
// is 5 there and the null border is 0 here.
enum QV_BORDER_STYLE : int32_t {
  QV_BORDER_NULL = 0,
  QV_BORDER_SOLID = 1,
  QV_BORDER_DASH = 2,
  QV_BORDER_DOT = 3,
  QV_BORDER_DASHDOT = 4,
  QV_BORDER_DASHDOTDOT = 5,
  QV_BORDER_DOUBLE = 6
};
// GDI hatch numbers need a mapping, not just an offset. HS_HORIZONTAL, HS_VERTICAL, HS_CROSS and
// HS_DIAGCROSS (0, 1, 4, 5) are two lower than their values here, but the diagonals are swapped:
// HS_FDIAGONAL (2) runs downward and is 5 here, HS_BDIAGONAL (3) runs upward and is 4.
enum QV_PATTERN : int32_t {
  QV_PATTERN_HOLLOW = 0,
  QV_PATTERN_SOLID = 1,
  QV_PATTERN_HORIZONTAL = 2,
  QV_PATTERN_VERTICAL = 3,
  QV_PATTERN_DIAGONAL_UP = 4,
  QV_PATTERN_DIAGONAL_DOWN = 5,
  QV_PATTERN_CROSS = 6,
  QV_PATTERN_CROSS_DIAGONAL = 7
};
// The order is that of the fields in the Win32 LOGFONT, but the values are indexes, not offsets:
// the weight is index 4 at byte 16, and the italic flag is index 5 at byte 20. Index 13 is the one
// text field; the thirteen before it are numbers.
enum QV_FONT_INFO : int32_t {
  QV_FONT_HEIGHT = 0,
  QV_FONT_WIDTH = 1,
  QV_FONT_ESCAPEMENT = 2,
  QV_FONT_ORIENTATION = 3,
  QV_FONT_WEIGHT = 4,
  QV_FONT_ITALIC = 5,
  QV_FONT_UNDERLINE = 6,
  QV_FONT_STRIKE_OUT = 7,
  QV_FONT_CHAR_SET = 8,
  QV_FONT_OUT_PRECISION = 9,
  QV_FONT_CLIP_PRECISION = 10,
  QV_FONT_QUALITY = 11,
  QV_FONT_PITCH_AND_FAMILY = 12,
  QV_FONT_FACE_NAME = 13
};
// Close to the OpenGL primitive modes but not equal to them. OpenGL has the line loop at 2 and the
// line strip at 3, the reverse of this list, and its polygon is 9, which is QV_POLYLINE here. The
// values therefore have to be translated before they reach an OpenGL call.
enum QV_VECTOR_3D : int32_t {
  QV_POINTS = 0,
  QV_LINES = 1,
  QV_LINE_STRIP = 2,
  QV_LINE_LOOP = 3,
  QV_TRIANGLES = 4,
  QV_TRIANGLE_STRIP = 5,
  QV_TRIANGLE_FAN = 6,
  QV_QUADS = 7,
  QV_QUAD_STRIP = 8,
  QV_POLYLINE = 9,
  QV_POLYGON = 10,
  QV_POLY_POLYGON = 11
};
// Two enumerations stand for the rest, which declare the same int32_t base. Their size is part of
// the binary contract, since they are passed by value and, in some getters, through pointers.
static_assert(sizeof(QV_OBJECT_TYPE) == 4 && sizeof(QV_VECTOR_3D) == 4, "enumerations are 32-bit");

// ---- records ------------------------------------------------------------------------------
typedef struct tagRECT {
  // Four 32-bit LONGs, 4 x 4 = 16 bytes, in the order of the Win32 RECT. The type does not keep
  // left below right or top below bottom.
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;
// Same field order as RECT with doubles, 4 x 8 = 32 bytes. Converting between the two has to go
// field by field, since a memory copy would mix the widths.
typedef struct tagRECTD {
  double left;
  double top;
  double right;
  double bottom;
} RECTD;
// Stored as a minimum and maximum per axis, unlike RECTD, which gives one corner and then the
// other. The second double is therefore an X value here and a Y value in RECTD. Six doubles make
// 48 bytes.
typedef struct tagCUBE {
  double minX;
  double maxX;
  double minY;
  double maxY;
  double minZ;
  double maxZ;
} CUBE;
// The records cross the interface by pointer, so both sides must agree on every offset. A field
// added here would stop the build instead of shifting what the other side reads and writes.
static_assert(sizeof(tagRECT) == 16 && sizeof(RECTD) == 32 && sizeof(CUBE) == 48, "record sizes");

// ---- coclasses ----------------------------------------------------------------------------
DEFINE_QV_GUID(CLSID_QvFilterContent, "96411F38-2D94-49DB-9499-1D2723DFF05C");
DEFINE_QV_GUID(CLSID_QvFilterSaveContent, "A76343AA-4273-453B-8B19-75BBE37A2F45");
// This id and the ones after it, down to CLSID_QvSaveMetaData, have no entry in ObjectMap in
// QvFilter_Content.cpp. DllGetClassObject looks classes up through that map, which holds just the
// two ids above.
DEFINE_QV_GUID(CLSID_QvSaveStructure, "25CC926F-005A-4596-B17C-CDB73D80B919");
DEFINE_QV_GUID(CLSID_QvSaveStructurePageMode, "2C0C3A60-FB8F-435C-81F0-9395459DC0A3");
DEFINE_QV_GUID(CLSID_QvSaveVectorData, "932AD585-1E8F-4002-AF03-6253CC0BC3F1");
DEFINE_QV_GUID(CLSID_QvSaveVectorDataD, "D0405A0D-7EBF-4D10-9F5B-80A3D38B9642");
DEFINE_QV_GUID(CLSID_QvSaveVectorData3D, "6493C8DD-6DBA-4625-8642-717F44DE1636");
DEFINE_QV_GUID(CLSID_QvSaveRasterData, "839B18C6-3393-4B08-9684-87DD1F9080BA");
DEFINE_QV_GUID(CLSID_QvSaveTextData, "7C74A65A-723E-4DF4-9EB2-E14F2E4483F0");
DEFINE_QV_GUID(CLSID_QvSaveTableData, "D91E4F19-27A8-4C79-B224-619C56BCD3D4");
DEFINE_QV_GUID(CLSID_QvSaveMetaData, "50C34C5B-2794-4C7C-A11D-6BD72237DC05");

// ---- interface ids ------------------------------------------------------------------------
DEFINE_QV_GUID(IID_IQvFilter, "6B55B456-8847-11D2-9388-00A0C9442BDF");
// IQvFilter2 derives from IQvFilter, so an object that answers this id has to answer IID_IQvFilter
// as well.
DEFINE_QV_GUID(IID_IQvFilter2, "1307FDC3-7B74-4626-8034-32FFD6B06C43");
// The double underscore is the IID_ prefix followed by the interface name, which itself begins
// with an underscore.
DEFINE_QV_GUID(IID__IQvFilterEvents, "F72B8CA5-78F6-485A-A269-3386D857E2E3");
DEFINE_QV_GUID(IID_IQvFilterSave, "6A951829-A437-4091-A682-9089CC15C3FC");
DEFINE_QV_GUID(IID_IQvSaveStructure, "695B75AC-A0F5-4F4C-9C35-9F7F472CEA3E");
DEFINE_QV_GUID(IID_IQvSaveVectorData, "2B49C326-C06A-438B-A3A1-9D9BC14E6683");
DEFINE_QV_GUID(IID_IQvSaveVectorDataD, "07D26B45-EDCB-480F-8A7B-1AF16C2D8F24");
DEFINE_QV_GUID(IID_IQvSaveVectorData3D, "A97FD367-C938-42F8-B73D-99C3DECB5121");
DEFINE_QV_GUID(IID_IQvSaveTextData, "A3BEE8D5-8FD1-4273-9644-3BBE4E66C435");
DEFINE_QV_GUID(IID_IQvSaveTableData, "F8642C56-F0E0-480E-9774-D220159A1146");
DEFINE_QV_GUID(IID_IQvSaveMetaData, "CB675C4C-BE0F-46C4-9CB7-4B61156ECE3F");
DEFINE_QV_GUID(IID_IQvSaveRasterData, "6F2CA86F-BC3B-443A-A5BA-CEA039C0602C");
DEFINE_QV_GUID(IID_IQvDataObject, "1ACCB221-D83A-4D5E-BF59-E9EB0FD3D7CC");
DEFINE_QV_GUID(IID_IQvDocument, "87718CEA-6D76-11D2-9388-00A0C9442BDF");
DEFINE_QV_GUID(IID_IQvFilters, "5B9B76A7-0392-11D3-B664-F7B660AA4720");
DEFINE_QV_GUID(IID_IQvDescriptorNative, "9930FB0B-F969-4AFB-A9D0-52D7E759A667");

// Host interfaces outside the library.
DEFINE_QV_GUID(IID_IQvContentsNode, "803342C4-620C-4BBA-A940-B359532289E3");
DEFINE_QV_GUID(IID_IQvContainerNode, "08F3DE4E-F01F-4819-9210-161D988F9D1F");
DEFINE_QV_GUID(IID_IQvChildren, "F8B8FF00-F273-11D2-9388-00A0C9442BDF");
// Not interchangeable with IID_IQvDescriptorNative. This interface derives from IDispatch and has
// GetAttribute at 11; the native one derives from IUnknown and has it at 7. A pointer must come
// from a query for the matching id, or calls land on other methods.
DEFINE_QV_GUID(IID_IQvDescriptor, "BFA75646-16E5-4ACE-A615-0F01AD37E988");
DEFINE_QV_GUID(IID_IQvAttribute, "6F4AD121-89F6-11D2-B664-8CCD9EEA7763");
DEFINE_QV_GUID(IID_IQvLayers, "86DDE623-3A8F-11D3-B664-ACB2FC2BEA1C");
DEFINE_QV_GUID(IID_IQvPenTable, "5F6CB161-4FDA-11D3-9388-00A0C9442BDF");
DEFINE_QV_GUID(IID_IQvHyperLink, "9293A5BB-A042-4E59-A882-A4562F438AC4");
DEFINE_QV_GUID(IID_IQvBlockRefs, "2A403B23-5619-11D3-9388-00A0C9442BDF");

// Block interfaces of the block children (their methods are declared with the block decoders).
DEFINE_QV_GUID(IID_IQvVectorBlock, "242BEDCC-1695-4BA0-B89E-0326DE0C6895");
DEFINE_QV_GUID(IID_IQvVectorBlockD, "90069BBB-E46D-4AD5-B61E-81A43439DF60");
DEFINE_QV_GUID(IID_IQvVector3DBlock, "9D648CFF-0A4D-4B54-81F9-8B4F7ED2E947");
DEFINE_QV_GUID(IID_IQvRasterBlock, "61FC4EA4-9421-4AA2-AC00-65456F958729");
DEFINE_QV_GUID(IID_IQvTextBlock, "25C0A532-4C4D-4003-83F5-30B4243F04E9");
DEFINE_QV_GUID(IID_IQvTableBlock, "9130A6C0-79A0-11D4-B665-D2BD0BF27529");
DEFINE_QV_GUID(IID_IQvMetaBlock, "99E5B2F8-46F4-4E90-A2B5-DFFC2646C4C6");

// ProgIDs of the host's helper objects.
#define QV_PROGID_ATTRIBUTE "KemEngine.QvAttribute"
// These are narrow literals. COM functions such as CLSIDFromProgID take wide strings, so the text
// has to be widened first.
#define QV_PROGID_LAYERS "KemEngine.QvLayers"
#define QV_PROGID_PEN_TABLE "KemEngine.QvPenTable"
#define QV_PROGID_BLOCK_REFS "KemEngine.QvBlockRefs"
#define QV_PROGID_HYPERLINK "QvLinkCom.QvHyperLink"

// IQvFilter and IQvFilterSave name these types before their definitions further down. Incomplete
// types are enough, since just pointers to them appear there.
struct IQvDataObject;
struct IQvDocument;
struct IQvFilters;
struct IQvDescriptorNative;

// ---- the plug-in's own interfaces ---------------------------------------------------------
struct IQvFilter : IUnknown {
  // Position 3 follows straight after the IUnknown methods, because this interface does not derive
  // from IDispatch.
  virtual HRESULT STDMETHODCALLTYPE OpenDocument(IQvDataObject* DataObject, IQvDocument* Document,
                                                 IQvFilters* Filters) = 0;                                 // 3
  // NodeSpec is passed by value, so under COM rules the caller keeps it and clears it. An object
  // returned through NodeObject carries a reference that the caller must release.
  virtual HRESULT STDMETHODCALLTYPE GetNode(VARIANT NodeSpec, VARIANT_BOOL Load, IDispatch** NodeObject) = 0;  // 4
};

// Derivation keeps positions 3 and 4 as they are and adds 5, so code that knows just IQvFilter can
// use the same table.
struct IQvFilter2 : IQvFilter {
  // Parent arrives as a bare IUnknown. Its child and attribute methods can be reached only after a
  // query for one of the node interfaces.
  virtual HRESULT STDMETHODCALLTYPE GetNodeEx(IUnknown* Parent, VARIANT NodeSpec, VARIANT_BOOL Load,
                                              IDispatch** NodeObject) = 0;  // 5
};

// Based on IUnknown rather than IDispatch, so events are delivered by position. An implementer has
// to supply all five methods, even for events it does not care about.
struct _IQvFilterEvents : IUnknown {
  // Abort is a VARIANT_BOOL behind a pointer. The caller sets it to VARIANT_FALSE beforehand, so
  // that a receiver that leaves it alone does not appear to ask for an abort.
  virtual HRESULT STDMETHODCALLTYPE Progress(LONG Progress, VARIANT_BOOL* Abort) = 0;                      // 3
  // The string goes by BSTR*, so the receiver can replace it. By the COM rule for in-out strings,
  // whoever replaces it frees the old one with SysFreeString, and the caller frees what it finds
  // there afterwards; the variable must therefore start as null or as a real BSTR.
  virtual HRESULT STDMETHODCALLTYPE FontPath(BSTR* FontPath, LONG* Action) = 0;                            // 4
  virtual HRESULT STDMETHODCALLTYPE XrefPath(BSTR* XrefPath, LONG* Action) = 0;                            // 5
  // Has its own position instead of a further argument on XrefPath, which leaves 5 callable as
  // before. XrefOriginalPath is by value and stays the caller's.
  virtual HRESULT STDMETHODCALLTYPE XrefPathEx(BSTR* XrefPath, BSTR XrefOriginalPath, LONG* Action) = 0;   // 6
  virtual HRESULT STDMETHODCALLTYPE Password(BSTR* Password) = 0;                                          // 7
};

struct IQvFilterSave : IUnknown {
  // SaveObject comes back as IUnknown, so the caller queries it for the interface it needs and
  // releases both pointers when done.
  virtual HRESULT STDMETHODCALLTYPE CreateDocument(IQvDataObject* DataObject, IQvDescriptorNative* Descriptor,
                                                   IUnknown** SaveObject) = 0;  // 3
  // Takes no argument to say which document is meant, so the filter object itself has to remember
  // what CreateDocument started.
  virtual HRESULT STDMETHODCALLTYPE CloseDocument() = 0;                       // 4
};

// ---- host interfaces of the library -------------------------------------------------------
struct IQvDataObject : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE AttachToStorage(IUnknown* Storage) = 0;                          // 7
  virtual HRESULT STDMETHODCALLTYPE BindToStorage(BSTR DisplayName, VARIANT_BOOL AllowTempFile) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE ResetStorage() = 0;                                              // 9
  // Returns a plain IUnknown holding a reference for the caller to release. It must be queried for
  // a usable interface; get_StorageType reports whether the storage is a stream or structured.
  virtual HRESULT STDMETHODCALLTYPE get_Storage(IUnknown** Storage) = 0;                             // 10
  // A BSTR returned here or by get_TemporaryName belongs to the caller, who frees it with
  // SysFreeString.
  virtual HRESULT STDMETHODCALLTYPE get_StorageName(BSTR* Name) = 0;                                 // 11
  virtual HRESULT STDMETHODCALLTYPE get_TemporaryName(BSTR* Name) = 0;                               // 12
  virtual HRESULT STDMETHODCALLTYPE get_StorageType(QV_STORAGE_TYPE* Type) = 0;                      // 13
  virtual HRESULT STDMETHODCALLTYPE get_StorageScheme(QV_STORAGE_SCHEME* Scheme) = 0;                // 14
  // A 64-bit size read in two calls, with HighVal choosing the half. 5,000,000,000 is high 1 and
  // low 705,032,704. The low half must be made unsigned before joining: for 3,000,000,000 it reads
  // as -1,294,967,296.
  virtual HRESULT STDMETHODCALLTYPE get_FileSize(VARIANT_BOOL HighVal, LONG* Value) = 0;             // 15
  // The three times use the same two-call split as get_FileSize, which matches the two 32-bit
  // halves of a FILETIME. The same care with the sign of the low half applies.
  virtual HRESULT STDMETHODCALLTYPE get_CreationTime(VARIANT_BOOL HighVal, LONG* Value) = 0;         // 16
  virtual HRESULT STDMETHODCALLTYPE get_LastAccessTime(VARIANT_BOOL HighVal, LONG* Value) = 0;       // 17
  virtual HRESULT STDMETHODCALLTYPE get_LastWriteTime(VARIANT_BOOL HighVal, LONG* Value) = 0;        // 18
  virtual HRESULT STDMETHODCALLTYPE BindToStorageWrite(BSTR DisplayName, QV_STORAGE_TYPE eStorageType) = 0;  // 19
};

// The attribute block (positions 7-14) and the child block (positions 15-23) that the document,
// the filter collection and the host's nodes share. IQvDescriptorNative, an IUnknown, has the
// attribute block at 3-10; IQvChildren, the child list alone, has its first seven methods at 7-13.
#define QV_ATTRIBUTE_METHODS                                                                          \
  virtual HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) = 0;        /* 7 */        \
  virtual HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) = 0;               /* 8 */        \
  virtual HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) = 0;  /* 9 */        \
  virtual HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) = 0;   /* 10 */       \
  virtual HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) = 0; /* 11 */ \
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) = 0;    /* 12 */ \
  virtual HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) = 0;                    /* 13 */       \
  virtual HRESULT STDMETHODCALLTYPE RemoveAllAttributes() = 0;                         /* 14 */

// The numbers hold where the attribute block comes first on an IDispatch base; in IQvChildren they
// are eight lower, so GetChild, marked 16, is at 8. Remarks inside the macro have to be block
// comments, because a line comment before a continued line would swallow the rest of the
// definition.
#define QV_CHILD_LIST_METHODS                                                                                   \
  virtual HRESULT STDMETHODCALLTYPE get__EnumChildren(IUnknown** Enumerator) = 0; /* 15 */                      \
  virtual HRESULT STDMETHODCALLTYPE GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex,          \
                                             IDispatch** Child) = 0; /* 16 */                                   \
  virtual HRESULT STDMETHODCALLTYPE AddChild(VARIANT Index, IDispatch* Child, VARIANT_BOOL Protected,           \
                                             VARIANT* Descriptor) = 0; /* 17 */                                 \
  virtual HRESULT STDMETHODCALLTYPE CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected,            \
                                                VARIANT* Descriptor, IDispatch** Child) = 0; /* 18 */           \
  virtual HRESULT STDMETHODCALLTYPE RemoveChild(VARIANT Index) = 0;                 /* 19 */                    \
  virtual HRESULT STDMETHODCALLTYPE RemoveAllChildren() = 0;                        /* 20 */                    \
  virtual HRESULT STDMETHODCALLTYPE get_ChildCount(LONG* Count) = 0;                /* 21 */

// Keeps the two protection methods apart from the list so that IQvChildren can leave them out.
// They must follow the list, or positions 15-21 would shift.
#define QV_CHILD_METHODS                                                                                        \
  QV_CHILD_LIST_METHODS                                                                                         \
  virtual HRESULT STDMETHODCALLTYPE get_ProtectChildren(VARIANT_BOOL* Protect) = 0; /* 22 */                    \
  virtual HRESULT STDMETHODCALLTYPE put_ProtectChildren(VARIANT_BOOL Protect) = 0;  /* 23 */

struct IQvDocument : IDispatch {
  // Expands to eight methods, 7-14, and the next macro to nine, 15-23, which is why the document's
  // own methods begin at 24. A method added to either macro would move those of all interfaces
  // that use it.
  QV_ATTRIBUTE_METHODS
  QV_CHILD_METHODS
  virtual HRESULT STDMETHODCALLTYPE get_Parents(IDispatch** Parents) = 0;  // 24
  // Parents are counted and indexed, so the interface allows a document to have more than one.
  virtual HRESULT STDMETHODCALLTYPE get_ParentCount(LONG* Count) = 0;      // 25
  // Index is a LONG, while GetChild takes a VARIANT. Descriptor and ChildIndex are outputs:
  // initialise them with VariantInit before the call and clear them after it, and release Parent.
  virtual HRESULT STDMETHODCALLTYPE GetParent(LONG Index, VARIANT* Descriptor, VARIANT* ChildIndex,
                                              IDispatch** Parent) = 0;                                    // 26
  // Open, at 31 - 1 = 30, has the same argument list, so exchanging the two declarations would
  // compile without a warning and redirect both calls.
  virtual HRESULT STDMETHODCALLTYPE LoadDocument(VARIANT* Source, IDispatch* Filters) = 0;                 // 27
  // Descriptor is an IDispatch, whereas IQvFilterSave::CreateDocument wants an
  // IQvDescriptorNative. The types are unrelated in C++, so one cannot be passed for the other
  // without a query.
  virtual HRESULT STDMETHODCALLTYPE SaveDocument(VARIANT* Target, IDispatch* Filters, IDispatch* Descriptor) = 0;  // 28
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                                           // 29
  virtual HRESULT STDMETHODCALLTYPE Open(VARIANT* Source, IDispatch* Filters) = 0;                         // 30
  // Separate from IUnknown::Release at position 2, which drops one reference. A method called
  // Release with the same signature would override that one instead of taking a new position.
  virtual HRESULT STDMETHODCALLTYPE ReleaseDoc() = 0;                                                      // 31
};

// Positions 7-23 agree with IQvDocument, but from 24 on they differ: 24 is LocateFilter here and
// get_Parents there. The shared part does not make the two pointers interchangeable.
struct IQvFilters : IDispatch {
  QV_ATTRIBUTE_METHODS
  QV_CHILD_METHODS
  virtual HRESULT STDMETHODCALLTYPE LocateFilter(IQvDataObject* DataObject, IQvDocument* Document,
                                                 IUnknown** Filter) = 0;  // 24
  // The window handle travels as a 32-bit LONG. On 64-bit Windows an HWND is wider but has 32
  // significant bits, so it is truncated for the call and sign-extended when turned back.
  virtual HRESULT STDMETHODCALLTYPE ShowFilterSetup(LONG ParentWindow, LONG PosX, LONG PosY, BSTR Caption) = 0;  // 25
  virtual HRESULT STDMETHODCALLTYPE Update() = 0;                                     // 26
  virtual HRESULT STDMETHODCALLTYPE RegisterFilterExtensions(IDispatch* FilterInfo) = 0;  // 27
  virtual HRESULT STDMETHODCALLTYPE LoadFilterSettings() = 0;                         // 28
  virtual HRESULT STDMETHODCALLTYPE SaveFilterSettings() = 0;                         // 29
  virtual HRESULT STDMETHODCALLTYPE get_FilterMainKey(QV_REGISTRY_KEY* Key) = 0;      // 30
  virtual HRESULT STDMETHODCALLTYPE put_FilterMainKey(QV_REGISTRY_KEY Key) = 0;       // 31
  // The getter hands the caller a BSTR to free; the setter at 33 takes one by value, which the
  // caller still owns afterwards.
  virtual HRESULT STDMETHODCALLTYPE get_FilterBaseKey(BSTR* Key) = 0;                 // 32
  virtual HRESULT STDMETHODCALLTYPE put_FilterBaseKey(BSTR Key) = 0;                  // 33
  // peStorageType is an output of the same type that IQvDataObject::BindToStorageWrite takes by
  // value, so it must point to a full 32-bit variable.
  virtual HRESULT STDMETHODCALLTYPE LocateSaveFilter(BSTR SaveFormat, QV_STORAGE_TYPE* peStorageType,
                                                     IUnknown** Filter) = 0;  // 34
  // Differs from ShowFilterSetup3 just in the last argument, a number here and a name there. The
  // variants have distinct names and positions, so the older entry at 25 keeps its signature.
  virtual HRESULT STDMETHODCALLTYPE ShowFilterSetup2(LONG ParentWindow, LONG PosX, LONG PosY, BSTR Caption,
                                                     LONG FilterType) = 0;  // 35
  virtual HRESULT STDMETHODCALLTYPE ShowFilterSetup3(LONG ParentWindow, LONG PosX, LONG PosY, BSTR Caption,
                                                     BSTR FilterName) = 0;                          // 36
  virtual HRESULT STDMETHODCALLTYPE GetFilterSet(LONG FilterType, IDispatch** FilterSet) = 0;      // 37
  virtual HRESULT STDMETHODCALLTYPE GetSaveFilters(IDispatch* Document, LONG IgnoreBlocks, IDispatch** FilterSet) = 0;  // 38
};

struct IQvDescriptorNative : IUnknown {
  // The base is IUnknown, so the positions marked in the macro are four too high here:
  // GetAttribute, marked 11, is at 7, and PutAttribute, marked 12, is at 8.
  QV_ATTRIBUTE_METHODS  // 3-10
  virtual HRESULT STDMETHODCALLTYPE Init(IDispatch* Descriptor, LONG Target) = 0;                    // 11
  virtual HRESULT STDMETHODCALLTYPE Merge(IDispatch* pIDescriptor) = 0;                              // 12
  // Pop precedes Push in the table. Both take one LONG, so putting them in the more usual order
  // would compile and make each call do the opposite.
  virtual HRESULT STDMETHODCALLTYPE Pop(LONG Target) = 0;                                            // 13
  virtual HRESULT STDMETHODCALLTYPE Push(LONG Target) = 0;                                           // 14
  virtual HRESULT STDMETHODCALLTYPE Reset(LONG Target) = 0;                                          // 15
  virtual HRESULT STDMETHODCALLTYPE LoadIdentity() = 0;                                              // 16
  virtual HRESULT STDMETHODCALLTYPE IsIdentity(VARIANT_BOOL* Status) = 0;                            // 17
  virtual HRESULT STDMETHODCALLTYPE IsRotated(VARIANT_BOOL* Status) = 0;                             // 18
  virtual HRESULT STDMETHODCALLTYPE GetScaling(double* X, double* Y, double* Z) = 0;                 // 19
  virtual HRESULT STDMETHODCALLTYPE GetTranslation(double* X, double* Y, double* Z) = 0;             // 20
  // The array parameter is really a double*, and the 16 is not checked by the compiler. The buffer
  // must hold all sixteen doubles, 128 bytes.
  virtual HRESULT STDMETHODCALLTYPE GetMatrix(QV_MATRIX_TYPE MatrixType, double Matrix[16]) = 0;     // 21
  virtual HRESULT STDMETHODCALLTYPE SetMatrix(QV_MATRIX_TYPE MatrixType, double Matrix[16]) = 0;     // 22
  virtual HRESULT STDMETHODCALLTYPE MultMatrix(QV_MATRIX_OPERATION MatrixOperation, double Matrix[16]) = 0;  // 23
  // The vector is the axis of rotation; for a turn within the XY plane it lies along Z, as in (0,
  // 0, 1).
  virtual HRESULT STDMETHODCALLTYPE Rotate(QV_MATRIX_OPERATION MatrixOperation, double dRotation, double VectorX,
                                           double VectorY, double VectorZ) = 0;  // 24
  // A factor of 1 leaves its axis unchanged. A factor of 0 flattens the axis, and a matrix scaled
  // that way has no inverse for QV_MATRIX_INVERSE to select.
  virtual HRESULT STDMETHODCALLTYPE Scale(QV_MATRIX_OPERATION MatrixOperation, double ScaleX, double ScaleY,
                                          double ScaleZ) = 0;  // 25
  virtual HRESULT STDMETHODCALLTYPE Translate(QV_MATRIX_OPERATION MatrixOperation, double TranslateX,
                                              double TranslateY, double TranslateZ) = 0;  // 26
  // X and Y are read and overwritten. The results are whole numbers, so fractions are lost on each
  // call and repeated transforms drift; TransformPoint2D_D keeps them.
  virtual HRESULT STDMETHODCALLTYPE TransformPoint2D(QV_MATRIX_TYPE MatrixType, LONG* X, LONG* Y) = 0;  // 27
  // NoPoints counts points, not values: three points are six LONGs, changed in place.
  virtual HRESULT STDMETHODCALLTYPE TransformPoints2D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, LONG* Points) = 0;  // 28
  virtual HRESULT STDMETHODCALLTYPE TransformPoint3D(QV_MATRIX_TYPE MatrixType, double* X, double* Y, double* Z) = 0;  // 29
  // Three doubles to a point, 24 bytes. TransformPoints3F takes the same layout in floats, 12
  // bytes a point, so the buffers cannot be swapped.
  virtual HRESULT STDMETHODCALLTYPE TransformPoints3D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, double* Points) = 0;  // 30
  // A RECT can describe only sides parallel to the axes, so a rotated rectangle does not fit in it
  // exactly; IsRotated tells whether that case applies.
  virtual HRESULT STDMETHODCALLTYPE TransformRect(QV_MATRIX_TYPE MatrixType, tagRECT* Rect) = 0;       // 31
  virtual HRESULT STDMETHODCALLTYPE TransformRectD(QV_MATRIX_TYPE MatrixType, RECTD* Rect) = 0;        // 32
  virtual HRESULT STDMETHODCALLTYPE TransformCube(QV_MATRIX_TYPE MatrixType, CUBE* Cube) = 0;          // 33
  // Measures a vector after the transform, which suits radii and widths. Under a uniform scale of
  // 2, (3, 4, 0) with length 5 gives 10.
  virtual HRESULT STDMETHODCALLTYPE GetTransformedLength(QV_MATRIX_TYPE MatrixType, double VectorX, double VectorY,
                                                         double VectorZ, double* Length) = 0;  // 34
  virtual HRESULT STDMETHODCALLTYPE GetClipRect(QV_RECT_TYPE RectType, tagRECT* ClipRect) = 0;         // 35
  virtual HRESULT STDMETHODCALLTYPE SetClipRect(QV_RECT_TYPE RectType, tagRECT* ClipRect) = 0;         // 36
  // The integer and double clip rectangles have separate methods because the records differ in
  // size: GetClipRect fills 16 bytes, this one 32.
  virtual HRESULT STDMETHODCALLTYPE GetClipRectD(QV_RECT_TYPE RectType, RECTD* ClipRect) = 0;          // 37
  virtual HRESULT STDMETHODCALLTYPE SetClipRectD(QV_RECT_TYPE RectType, RECTD* ClipRect) = 0;          // 38
  virtual HRESULT STDMETHODCALLTYPE GetClipCube(QV_CUBE_TYPE CubeType, CUBE* ClipCube) = 0;            // 39
  virtual HRESULT STDMETHODCALLTYPE SetClipCube(QV_CUBE_TYPE CubeType, CUBE* ClipCube) = 0;            // 40
  virtual HRESULT STDMETHODCALLTYPE ReconcileClipRects(IDispatch* TargetObject) = 0;                   // 41
  virtual HRESULT STDMETHODCALLTYPE ReconcileClipCubes(IDispatch* TargetObject) = 0;                   // 42
  virtual HRESULT STDMETHODCALLTYPE IsProjected(VARIANT_BOOL* Status) = 0;                             // 43
  virtual HRESULT STDMETHODCALLTYPE Project(QV_MATRIX_OPERATION MatrixOperation, double EyeX, double EyeY,
                                            double EyeZ) = 0;  // 44
  virtual HRESULT STDMETHODCALLTYPE TransformPoints3F(QV_MATRIX_TYPE MatrixType, LONG NoPoints, float* Points) = 0;  // 45
  // The double forms stand at the end, not beside their integer counterparts at 27 and 28, since
  // inserting them there would move every position after them.
  virtual HRESULT STDMETHODCALLTYPE TransformPoint2D_D(QV_MATRIX_TYPE MatrixType, double* X, double* Y) = 0;  // 46
  virtual HRESULT STDMETHODCALLTYPE TransformPoints2D_D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, double* Points) = 0;  // 47
};

// ---- host interfaces outside the library ----------------------------------------------------
// Nodes answer the document's attribute and child blocks at the same positions.
struct IQvContentsNode : IDispatch {
  // The same two macros on the same base give the document's positions 7-23, so CreateChild is at
  // 18 here too. There is no C++ inheritance between the types, so changing from one to another
  // takes a query.
  QV_ATTRIBUTE_METHODS
  QV_CHILD_METHODS
};

// Its table is identical to that of IQvContentsNode; the interface id is what tells the two kinds
// of node apart.
struct IQvContainerNode : IDispatch {
  QV_ATTRIBUTE_METHODS
  QV_CHILD_METHODS
};

// The child block alone; GetChild answers S_OK with a null Child when the child is absent.
struct IQvChildren : IDispatch {
  // With no attribute block in front, the marked positions drop by eight: CreateChild, marked 18,
  // is at 10, and get_ChildCount, marked 21, is at 13.
  QV_CHILD_LIST_METHODS  // 7-13
};

// The dispatch-style descriptor whose attributes are read by name.
struct IQvDescriptor : IDispatch {
  QV_ATTRIBUTE_METHODS
};

// Declares its methods by hand because the order differs from the attribute macro: GetAttribute is
// at 8 and PutAttribute at 9, against 11 and 12 there.
struct IQvAttribute : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE EnumNames(IUnknown** Enumerator) = 0;                       // 7
  virtual HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) = 0;       // 9
  virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;                                            // 10
  virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;                                            // 11
  virtual HRESULT STDMETHODCALLTYPE AttributeCount(LONG* Count) = 0;                             // 12
};

struct IQvLayers : IDispatch {
  QV_ATTRIBUTE_METHODS
  virtual HRESULT STDMETHODCALLTYPE EnumLayers(IUnknown** Enumerator) = 0;  // 15
  // Looks a layer up by the Key given to AddLayer. Name is a BSTR the caller frees, and the last
  // output has no counterpart in AddLayer.
  virtual HRESULT STDMETHODCALLTYPE GetLayer(LONG Key, BSTR* Name, LONG* Value, VARIANT_BOOL* Visible,
                                             SHORT* Reserved) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE AddLayer(LONG Key, BSTR Name, LONG Value, VARIANT_BOOL Visible) = 0;  // 17
  // Three fillers bring LayerCount to 21; AddLayer at 17 is followed directly by 18.
  virtual HRESULT STDMETHODCALLTYPE Reserved18() = 0;                     // 18
  virtual HRESULT STDMETHODCALLTYPE Reserved19() = 0;                     // 19
  virtual HRESULT STDMETHODCALLTYPE Reserved20() = 0;                     // 20
  virtual HRESULT STDMETHODCALLTYPE LayerCount(LONG* Count) = 0;          // 21
};

// Laid out like IQvLayers, with enumeration at 15, lookup at 16 and the count at 21, except that
// adding is at 18 rather than 17, hence the filler before AddPen.
struct IQvPenTable : IDispatch {
  QV_ATTRIBUTE_METHODS
  virtual HRESULT STDMETHODCALLTYPE EnumPens(IUnknown** Enumerator) = 0;             // 15
  virtual HRESULT STDMETHODCALLTYPE GetPen(LONG Key, LONG* A, double* B, LONG* C) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;                                // 17
  virtual HRESULT STDMETHODCALLTYPE AddPen(LONG Key, LONG A, double B, LONG C) = 0;    // 18
  virtual HRESULT STDMETHODCALLTYPE Reserved19() = 0;                                // 19
  virtual HRESULT STDMETHODCALLTYPE Reserved20() = 0;                                // 20
  virtual HRESULT STDMETHODCALLTYPE PenCount(LONG* Count) = 0;                       // 21
};

// Has no attribute block, so its own methods begin at 7 and must not be reached through an
// interface that starts with that block.
struct IQvHyperLink : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE LinkCount(LONG* Count) = 0;  // 7
  // What is stored here is read back in two calls: GetLink returns the page and the four doubles,
  // GetLinkTexts the two strings, which the caller then frees.
  virtual HRESULT STDMETHODCALLTYPE AddLink(BSTR Text1, BSTR Text2, LONG Page, double V1, double V2, double V3,
                                            double V4) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE GetLink(LONG Index, LONG* Page, double* V1, double* V2, double* V3,
                                            double* V4) = 0;                       // 9
  virtual HRESULT STDMETHODCALLTYPE GetLinkKind(LONG Index, LONG* Kind) = 0;      // 10
  virtual HRESULT STDMETHODCALLTYPE GetLinkTexts(LONG Index, BSTR* Text1, BSTR* Text2) = 0;  // 11
  // Reading this back also takes two calls: GetLinkEx returns Value and the first four doubles,
  // GetLink the page and the last four.
  virtual HRESULT STDMETHODCALLTYPE AddLinkEx(LONG Value, double E1, double E2, double E3, double E4, LONG Page,
                                              double V1, double V2, double V3, double V4) = 0;  // 12
  virtual HRESULT STDMETHODCALLTYPE GetLinkEx(LONG Index, LONG* Value, double* E1, double* E2, double* E3,
                                              double* E4) = 0;  // 13
};

struct IQvBlockRefs : IDispatch {
  QV_ATTRIBUTE_METHODS
  virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;                // 15
  virtual HRESULT STDMETHODCALLTYPE Reserved16() = 0;                // 16
  virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;                // 17
  // Accepts a plain IDispatch, so a block can be passed without a query; IQvVectorBlock, for one,
  // derives from it.
  virtual HRESULT STDMETHODCALLTYPE AddBlock(IDispatch* Block) = 0;  // 18
};

// Each line must pair an interface with its own id. A wrong pair would still compile, but a query
// made through it would return a table laid out for another interface.
QV_INTERFACE_ID(IQvFilter, IID_IQvFilter);
QV_INTERFACE_ID(IQvFilter2, IID_IQvFilter2);
QV_INTERFACE_ID(_IQvFilterEvents, IID__IQvFilterEvents);
QV_INTERFACE_ID(IQvFilterSave, IID_IQvFilterSave);
QV_INTERFACE_ID(IQvDataObject, IID_IQvDataObject);
QV_INTERFACE_ID(IQvDocument, IID_IQvDocument);
QV_INTERFACE_ID(IQvFilters, IID_IQvFilters);
QV_INTERFACE_ID(IQvDescriptorNative, IID_IQvDescriptorNative);
QV_INTERFACE_ID(IQvContentsNode, IID_IQvContentsNode);
QV_INTERFACE_ID(IQvContainerNode, IID_IQvContainerNode);
QV_INTERFACE_ID(IQvChildren, IID_IQvChildren);
QV_INTERFACE_ID(IQvDescriptor, IID_IQvDescriptor);
QV_INTERFACE_ID(IQvAttribute, IID_IQvAttribute);
QV_INTERFACE_ID(IQvLayers, IID_IQvLayers);
QV_INTERFACE_ID(IQvPenTable, IID_IQvPenTable);
QV_INTERFACE_ID(IQvHyperLink, IID_IQvHyperLink);
QV_INTERFACE_ID(IQvBlockRefs, IID_IQvBlockRefs);

// The save interfaces and the block interfaces are declared in their own headers.
#include "frame/QvSaveInterfaces.h"
#include "frame/QvBlockInterfaces.h"
