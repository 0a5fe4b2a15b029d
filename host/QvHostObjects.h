// The host's service objects: typed attribute lists, the descriptor with its transformation
// matrix, the data object over a file or memory stream, and the helper objects that filters
// create by ProgID (attribute collection, layers, pen table, block references, hyperlinks).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/QvHostCom.h"

namespace qvhost {

// ---- typed attributes ------------------------------------------------------------------------
// One attribute: its name, its value and the Type long given to PutAttribute.
struct HostAttribute {
  std::u16string name;
  HostVariant value;
  LONG type = 0;
};

// Attributes kept in the order of their first put; a put of an existing name (compared exactly)
// replaces value and type in place.
class HostAttributes {
 public:
  // The interface forms. Get answers E_INVALIDARG for an absent name (callers take any failure
  // as "absent"); Type, when given, receives VT_I4 with the stored Type. Put counts towards the
  // fault plan and answers E_ACCESSDENIED while the list is protected.
  HRESULT Get(BSTR name, VARIANT* type, VARIANT* value) const;
  HRESULT Put(BSTR name, const VARIANT& value, LONG type);
  HRESULT Remove(BSTR name);
  void Clear() { items_.clear(); }

  // The building forms (no fault plan, no protection).
  void Set(std::string_view name, const VARIANT& value, LONG type = 2);
  const HostAttribute* Find(std::string_view name) const;
  const HostAttribute* Find(std::u16string_view name) const;
  const std::vector<HostAttribute>& Items() const { return items_; }
  size_t Count() const { return items_.size(); }
  // The names (VT_BSTR) in put order.
  std::vector<HostVariant> Names() const;

  // The getters of the attribute block: no attribute object (E_NOTIMPL), the count, the
  // protection.
  static HRESULT NoObject(IDispatch** attributes) {
    if (attributes) *attributes = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetCount(LONG* count) const { return PutCount(count, items_.size()); }
  HRESULT GetProtect(VARIANT_BOOL* value) const { return PutFlag(value, protect); }
  void PutProtect(VARIANT_BOOL value) { protect = value != VARIANT_FALSE; }

  bool protect = false;

 private:
  void Store(std::u16string name, const VARIANT& value, LONG type);
  std::vector<HostAttribute> items_;
};

// ---- enumerator --------------------------------------------------------------------------------
// IEnumVARIANT over a snapshot of values.
class HostVariantEnum : public HostImpl<HostObject, IEnumVARIANT> {
 public:
  explicit HostVariantEnum(std::vector<HostVariant> items) : items_(std::move(items)) {}
  const char* KindName() const override { return "enum"; }
  // A new enumerator over items, handed out as *out with a reference of the caller's.
  static HRESULT HandOut(std::vector<HostVariant> items, IUnknown** out);

  HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) override;

 private:
  std::vector<HostVariant> items_;
  size_t next_ = 0;
};

// ---- transformation matrix -----------------------------------------------------------------------
// A 4x4 matrix acting on column vectors: a point p maps to M * (x, y, z, 1). m[r][c] is row r,
// column c; the translation is the last column. An operation X applied with QV_PRE_MULTIPLY
// gives X * M, so X acts after what the matrix already does; with QV_POST_MULTIPLY M * X, so X
// acts first. Thus Rotate, Scale, Translate, each pre-multiplied, rotate a point, then scale it,
// then move it.
struct HostMatrix {
  double m[4][4];

  static HostMatrix Identity();
  static HostMatrix Rotation(double degrees, double ax, double ay, double az);  // about an axis
  static HostMatrix Scaling(double sx, double sy, double sz);
  static HostMatrix Translation(double tx, double ty, double tz);
  // From / to 16 doubles in row order: a[4 * r + c] = m[r][c].
  static HostMatrix FromArray(const double a[16]);
  void ToArray(double a[16]) const;

  HostMatrix operator*(const HostMatrix& o) const;
  bool IsIdentity() const;
  // False when the matrix cannot be inverted.
  bool Inverse(HostMatrix& out) const;
  void Apply(double& x, double& y, double& z) const;    // a point (translation included)
  void ApplyVector(double& x, double& y, double& z) const;  // a direction (no translation)
};

// ---- descriptor --------------------------------------------------------------------------------
// The descriptor of a node or block, and the save options handed to a save filter: typed
// attributes and a transformation matrix. It answers IQvDescriptorNative and the dispatch-style
// IQvDescriptor (and IDispatch); both read the same attributes.
//
// The matrix methods work as HostMatrix says. TransformPoint2D and TransformPoints2D round to the
// nearest integer (halves away from zero) and clamp to the 32-bit range; the INVERSE matrix type
// uses the inverse matrix and fails with E_FAIL when there is none. TransformRect, TransformRectD
// and TransformCube give the bounding box of the transformed corners. Clip rectangles and cubes
// are stored per kind (dest, source). Push and Pop keep a stack of matrices; Reset loads the
// identity and empties the stack. Init copies attributes and matrix from another host
// descriptor. Merge, ReconcileClipRects, ReconcileClipCubes, Project and get_Attributes answer
// E_NOTIMPL; IsProjected answers VARIANT_FALSE.
//
// Every call that changes the descriptor (PutAttribute, RemoveAttribute, matrix operations,
// clip setters) is also kept in Calls() in call order, so tests can pin what a filter did.
class HostDescriptor : public HostImpl<HostObject, IQvDescriptorNative, IQvDescriptor> {
 public:
  struct Call {
    std::string method;
    std::vector<double> numbers;  // the numeric arguments in order (enums as numbers)
    std::string text;             // the attribute name, for the attribute calls
  };

  HostDescriptor();
  const char* KindName() const override { return "descriptor"; }

  HostAttributes& Attributes() { return attributes_; }
  const HostAttributes& Attributes() const { return attributes_; }
  const HostMatrix& Matrix() const { return matrix_; }
  void SetMatrixValue(const HostMatrix& m) { matrix_ = m; }
  const std::vector<Call>& Calls() const { return calls_; }
  // True when nothing was ever put or done: no attribute, identity matrix, no call.
  bool IsPristine() const;

  // IQvDescriptorNative (and the attribute block of IQvDescriptor)
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override;
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override;
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override;
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override;
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override;
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override;
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override;
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override;
  HRESULT STDMETHODCALLTYPE Init(IDispatch* Descriptor, LONG Target) override;
  HRESULT STDMETHODCALLTYPE Merge(IDispatch* pIDescriptor) override;
  HRESULT STDMETHODCALLTYPE Pop(LONG Target) override;
  HRESULT STDMETHODCALLTYPE Push(LONG Target) override;
  HRESULT STDMETHODCALLTYPE Reset(LONG Target) override;
  HRESULT STDMETHODCALLTYPE LoadIdentity() override;
  HRESULT STDMETHODCALLTYPE IsIdentity(VARIANT_BOOL* Status) override;
  HRESULT STDMETHODCALLTYPE IsRotated(VARIANT_BOOL* Status) override;
  HRESULT STDMETHODCALLTYPE GetScaling(double* X, double* Y, double* Z) override;
  HRESULT STDMETHODCALLTYPE GetTranslation(double* X, double* Y, double* Z) override;
  HRESULT STDMETHODCALLTYPE GetMatrix(QV_MATRIX_TYPE MatrixType, double Matrix[16]) override;
  HRESULT STDMETHODCALLTYPE SetMatrix(QV_MATRIX_TYPE MatrixType, double Matrix[16]) override;
  HRESULT STDMETHODCALLTYPE MultMatrix(QV_MATRIX_OPERATION MatrixOperation, double Matrix[16]) override;
  HRESULT STDMETHODCALLTYPE Rotate(QV_MATRIX_OPERATION MatrixOperation, double dRotation, double VectorX,
                                   double VectorY, double VectorZ) override;
  HRESULT STDMETHODCALLTYPE Scale(QV_MATRIX_OPERATION MatrixOperation, double ScaleX, double ScaleY,
                                  double ScaleZ) override;
  HRESULT STDMETHODCALLTYPE Translate(QV_MATRIX_OPERATION MatrixOperation, double TranslateX, double TranslateY,
                                      double TranslateZ) override;
  HRESULT STDMETHODCALLTYPE TransformPoint2D(QV_MATRIX_TYPE MatrixType, LONG* X, LONG* Y) override;
  HRESULT STDMETHODCALLTYPE TransformPoints2D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, LONG* Points) override;
  HRESULT STDMETHODCALLTYPE TransformPoint3D(QV_MATRIX_TYPE MatrixType, double* X, double* Y, double* Z) override;
  HRESULT STDMETHODCALLTYPE TransformPoints3D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, double* Points) override;
  HRESULT STDMETHODCALLTYPE TransformRect(QV_MATRIX_TYPE MatrixType, tagRECT* Rect) override;
  HRESULT STDMETHODCALLTYPE TransformRectD(QV_MATRIX_TYPE MatrixType, RECTD* Rect) override;
  HRESULT STDMETHODCALLTYPE TransformCube(QV_MATRIX_TYPE MatrixType, CUBE* Cube) override;
  HRESULT STDMETHODCALLTYPE GetTransformedLength(QV_MATRIX_TYPE MatrixType, double VectorX, double VectorY,
                                                 double VectorZ, double* Length) override;
  HRESULT STDMETHODCALLTYPE GetClipRect(QV_RECT_TYPE RectType, tagRECT* ClipRect) override;
  HRESULT STDMETHODCALLTYPE SetClipRect(QV_RECT_TYPE RectType, tagRECT* ClipRect) override;
  HRESULT STDMETHODCALLTYPE GetClipRectD(QV_RECT_TYPE RectType, RECTD* ClipRect) override;
  HRESULT STDMETHODCALLTYPE SetClipRectD(QV_RECT_TYPE RectType, RECTD* ClipRect) override;
  HRESULT STDMETHODCALLTYPE GetClipCube(QV_CUBE_TYPE CubeType, CUBE* ClipCube) override;
  HRESULT STDMETHODCALLTYPE SetClipCube(QV_CUBE_TYPE CubeType, CUBE* ClipCube) override;
  HRESULT STDMETHODCALLTYPE ReconcileClipRects(IDispatch* TargetObject) override;
  HRESULT STDMETHODCALLTYPE ReconcileClipCubes(IDispatch* TargetObject) override;
  HRESULT STDMETHODCALLTYPE IsProjected(VARIANT_BOOL* Status) override;
  HRESULT STDMETHODCALLTYPE Project(QV_MATRIX_OPERATION MatrixOperation, double EyeX, double EyeY,
                                    double EyeZ) override;
  HRESULT STDMETHODCALLTYPE TransformPoints3F(QV_MATRIX_TYPE MatrixType, LONG NoPoints, float* Points) override;
  HRESULT STDMETHODCALLTYPE TransformPoint2D_D(QV_MATRIX_TYPE MatrixType, double* X, double* Y) override;
  HRESULT STDMETHODCALLTYPE TransformPoints2D_D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, double* Points) override;

 private:
  HRESULT Combine(QV_MATRIX_OPERATION op, const HostMatrix& x);
  bool Chosen(QV_MATRIX_TYPE type, HostMatrix& out) const;
  void Log(const char* method, std::vector<double> numbers, std::string text = {});

  HostAttributes attributes_;
  HostMatrix matrix_;
  std::vector<HostMatrix> stack_;
  tagRECT clipRect_[2] = {};
  RECTD clipRectD_[2] = {};
  CUBE clipCube_[2] = {};
  std::vector<Call> calls_;
};

// ---- data object -------------------------------------------------------------------------------
// IQvDataObject over a stream. get_Storage answers the stream itself (an IUnknown that gives
// IStream). StorageName is the file path (empty for memory); TemporaryName is empty;
// StorageType QV_STORAGE_STREAM; StorageScheme FILE for files, UNKNOWN for memory; FileSize and
// the three times come from IStream::Stat, HighVal choosing the high or the low 32 bits.
class HostDataObject : public HostImpl<HostObject, IQvDataObject> {
 public:
  // A data object over an existing file opened for reading; null (and *result) on failure.
  static HostRef<HostDataObject> OpenRead(const std::string& path, HRESULT* result = nullptr);
  // A data object over a file created or truncated for writing.
  static HostRef<HostDataObject> CreateWrite(const std::string& path, HRESULT* result = nullptr);
  // A data object over a memory stream holding the bytes (read and write).
  static HostRef<HostDataObject> OverMemory(std::vector<uint8_t> bytes = {});
  // A data object whose storage is the given object (which may lack IStream, for tests).
  static HostRef<HostDataObject> OverStorage(IUnknown* storage);

  const char* KindName() const override { return "dataObject"; }
  // The bytes of a memory stream (empty for a file).
  std::vector<uint8_t> MemoryBytes() const;
  const std::string& Path() const { return path_; }

  HRESULT STDMETHODCALLTYPE AttachToStorage(IUnknown* Storage) override;
  HRESULT STDMETHODCALLTYPE BindToStorage(BSTR DisplayName, VARIANT_BOOL AllowTempFile) override;
  HRESULT STDMETHODCALLTYPE ResetStorage() override;
  HRESULT STDMETHODCALLTYPE get_Storage(IUnknown** Storage) override;
  HRESULT STDMETHODCALLTYPE get_StorageName(BSTR* Name) override;
  HRESULT STDMETHODCALLTYPE get_TemporaryName(BSTR* Name) override;
  HRESULT STDMETHODCALLTYPE get_StorageType(QV_STORAGE_TYPE* Type) override;
  HRESULT STDMETHODCALLTYPE get_StorageScheme(QV_STORAGE_SCHEME* Scheme) override;
  HRESULT STDMETHODCALLTYPE get_FileSize(VARIANT_BOOL HighVal, LONG* Value) override;
  HRESULT STDMETHODCALLTYPE get_CreationTime(VARIANT_BOOL HighVal, LONG* Value) override;
  HRESULT STDMETHODCALLTYPE get_LastAccessTime(VARIANT_BOOL HighVal, LONG* Value) override;
  HRESULT STDMETHODCALLTYPE get_LastWriteTime(VARIANT_BOOL HighVal, LONG* Value) override;
  HRESULT STDMETHODCALLTYPE BindToStorageWrite(BSTR DisplayName, QV_STORAGE_TYPE eStorageType) override;

 private:
  HRESULT Open(const std::string& path, bool write);
  HRESULT StatValue(int which, VARIANT_BOOL high, LONG* value);

  HostRef<IUnknown> storage_;
  std::string path_;
  bool memory_ = false;
};

// An IStream over a growable byte buffer (also answers ISequentialStream).
class HostMemoryStream : public HostImpl<HostObject, IStream> {
 public:
  explicit HostMemoryStream(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
  const char* KindName() const override { return "memoryStream"; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override;

 protected:
  void* FindInterface(REFIID riid) override;

 private:
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
};

// ---- helper objects created by ProgID ------------------------------------------------------------
// Their class ids (the host's own) and ProgIDs; RegisterHostHelpers (QvHostSession.h) offers
// them through CoRegisterClassObject and writes HKCR\<ProgID>\CLSID and HKCR\CLSID\{id}\ProgID.
DEFINE_QV_GUID(CLSID_HostQvAttribute, "A45BFFC6-C15B-427D-B3D5-200C1A4A1026");
DEFINE_QV_GUID(CLSID_HostQvLayers, "96B9387F-5695-45D6-98E2-5AD604CCCD25");
DEFINE_QV_GUID(CLSID_HostQvPenTable, "5A59FA55-E1E6-4AAB-8779-9D1CC65A41D6");
DEFINE_QV_GUID(CLSID_HostQvBlockRefs, "9FD1BA42-5FF1-4CF0-94B1-0990CA5E2E9B");
DEFINE_QV_GUID(CLSID_HostQvHyperLink, "74018073-2761-4434-91F3-51794FA32114");

// "KemEngine.QvAttribute": a named attribute collection. EnumNames gives an IEnumVARIANT of the
// names (VT_BSTR) in put order; AttributeCount their number.
class HostAttributeSet : public HostImpl<HostObject, IQvAttribute> {
 public:
  const char* KindName() const override { return "QvAttribute"; }
  HostAttributes& Attributes() { return attributes_; }
  const HostAttributes& Attributes() const { return attributes_; }

  HRESULT STDMETHODCALLTYPE EnumNames(IUnknown** Enumerator) override;
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override;
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override;
  HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AttributeCount(LONG* Count) override;

 private:
  HostAttributes attributes_;
};

// The attribute block (positions 7-14) that the layers, pen table and block references share.
#define QV_HOST_ATTRIBUTE_BLOCK_DECL                                                               \
  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override;                       \
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override;                              \
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override;                 \
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override;                  \
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override;       \
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override;            \
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override;                                   \
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override;

// "KemEngine.QvLayers": layers by key, in the order first added (AddLayer of an existing key
// replaces it in place). Visible is kept as the 16-bit value given. GetLayer of an unknown key
// answers E_INVALIDARG; its fifth out-value is set to 0.
class HostLayers : public HostImpl<HostObject, IQvLayers> {
 public:
  struct Layer {
    LONG key;
    std::u16string name;
    bool nullName;
    LONG value;
    VARIANT_BOOL visible;
  };
  const char* KindName() const override { return "QvLayers"; }
  void Add(LONG key, std::string_view name, LONG value, VARIANT_BOOL visible);
  const std::vector<Layer>& Layers() const { return layers_; }
  HostAttributes& Attributes() { return attributes_; }

  QV_HOST_ATTRIBUTE_BLOCK_DECL
  HRESULT STDMETHODCALLTYPE EnumLayers(IUnknown** Enumerator) override;
  HRESULT STDMETHODCALLTYPE GetLayer(LONG Key, BSTR* Name, LONG* Value, VARIANT_BOOL* Visible,
                                     SHORT* Reserved) override;
  HRESULT STDMETHODCALLTYPE AddLayer(LONG Key, BSTR Name, LONG Value, VARIANT_BOOL Visible) override;
  HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LayerCount(LONG* Count) override;

 private:
  void Store(Layer layer);
  HostAttributes attributes_;
  std::vector<Layer> layers_;
};

// "KemEngine.QvPenTable": pens by key {A, B, C} in the order first added; GetPen of an unknown
// key answers E_INVALIDARG.
class HostPenTable : public HostImpl<HostObject, IQvPenTable> {
 public:
  struct Pen {
    LONG key;
    LONG a;
    double b;
    LONG c;
  };
  const char* KindName() const override { return "QvPenTable"; }
  void Add(LONG key, LONG a, double b, LONG c);
  const std::vector<Pen>& Pens() const { return pens_; }
  HostAttributes& Attributes() { return attributes_; }

  QV_HOST_ATTRIBUTE_BLOCK_DECL
  HRESULT STDMETHODCALLTYPE EnumPens(IUnknown** Enumerator) override;
  HRESULT STDMETHODCALLTYPE GetPen(LONG Key, LONG* A, double* B, LONG* C) override;
  HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddPen(LONG Key, LONG A, double B, LONG C) override;
  HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PenCount(LONG* Count) override;

 private:
  HostAttributes attributes_;
  std::vector<Pen> pens_;
};

// "KemEngine.QvBlockRefs": the blocks handed to AddBlock, in order (each held by a reference).
class HostBlockRefs : public HostImpl<HostObject, IQvBlockRefs> {
 public:
  const char* KindName() const override { return "QvBlockRefs"; }
  const std::vector<HostRef<IDispatch>>& Blocks() const { return blocks_; }
  HostAttributes& Attributes() { return attributes_; }

  QV_HOST_ATTRIBUTE_BLOCK_DECL
  HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddBlock(IDispatch* Block) override;

 private:
  HostAttributes attributes_;
  std::vector<HostRef<IDispatch>> blocks_;
};

// "QvLinkCom.QvHyperLink": links indexed from 0 in the order added. AddLink makes a kind-0 link
// (two texts, a page, four values); AddLinkEx a kind-1 link (the Ex value and four Ex doubles,
// a page, four values). The building form Add takes any kind, so tests can make kind 2 and
// others. Indexes outside 0..count-1 answer E_INVALIDARG.
class HostHyperLink : public HostImpl<HostObject, IQvHyperLink> {
 public:
  struct Link {
    LONG kind = 0;
    std::u16string text1, text2;
    LONG page = 0;
    std::array<double, 4> values{};
    LONG exValue = 0;
    std::array<double, 4> exValues{};
  };
  const char* KindName() const override { return "QvHyperLink"; }
  void Add(Link link) { links_.push_back(std::move(link)); }
  // A kind-0 link: a text (the second text empty), a page, four values.
  void AddText(std::string_view text, LONG page, std::array<double, 4> values);
  // A link of kind 1, 2 or any other, with the Ex value and the four Ex doubles.
  void AddEx(LONG kind, LONG exValue, std::array<double, 4> exValues, LONG page, std::array<double, 4> values);
  // A kind-0 link with both texts.
  void AddTexts(std::u16string text1, std::u16string text2, LONG page, std::array<double, 4> values);
  const std::vector<Link>& Links() const { return links_; }

  HRESULT STDMETHODCALLTYPE LinkCount(LONG* Count) override;
  HRESULT STDMETHODCALLTYPE AddLink(BSTR Text1, BSTR Text2, LONG Page, double V1, double V2, double V3,
                                    double V4) override;
  HRESULT STDMETHODCALLTYPE GetLink(LONG Index, LONG* Page, double* V1, double* V2, double* V3,
                                    double* V4) override;
  HRESULT STDMETHODCALLTYPE GetLinkKind(LONG Index, LONG* Kind) override;
  HRESULT STDMETHODCALLTYPE GetLinkTexts(LONG Index, BSTR* Text1, BSTR* Text2) override;
  HRESULT STDMETHODCALLTYPE AddLinkEx(LONG Value, double E1, double E2, double E3, double E4, LONG Page, double V1,
                                      double V2, double V3, double V4) override;
  HRESULT STDMETHODCALLTYPE GetLinkEx(LONG Index, LONG* Value, double* E1, double* E2, double* E3,
                                      double* E4) override;

 private:
  const Link* At(LONG index) const;
  std::vector<Link> links_;
};

}  // namespace qvhost
