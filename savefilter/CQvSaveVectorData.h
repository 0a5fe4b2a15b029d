// The vector save object: one vector block of 32-bit coordinates. PutAttribute keeps the block's
// head values (name, crop, transform, source, handle, attribute collection); the first record or
// state record writes the head, records collect in chunks of tag 16, EndObject ends the block
// with 769.
#pragma once

#include <string>

#include "savefilter/BlockFrame.h"
#include "savefilter/ContentRecords.h"
#include "savefilter/SaveObjectImpl.h"

// Joins two roles: the Impl base supplies the COM side that the host calls, and BlockFrame
// supplies the gate, the record collection and the end of the block. Both meet in BuildHeader,
// through which the frame obtains the head bytes this class alone can make. Make objects with
// Create, since the constructor binds neither context nor descriptor.
class CQvSaveVectorData : public IQvSaveVectorDataImpl<CQvSaveVectorData, &CLSID_QvSaveVectorData>,
                          public qv::BlockFrame {
 public:
  // The kind passed here tells the shared frame that this is a vector block.
  CQvSaveVectorData() : qv::BlockFrame(qv::kVectorKind) {}

  // QueryInterface reaches only the interfaces listed here, so BlockFrame stays invisible to the
  // host.
  BEGIN_COM_MAP(CQvSaveVectorData)
  COM_INTERFACE_ENTRY(IQvSaveVectorData)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // Creates an object bound to a save, ready to be handed to the host (reference count 1).
  static HRESULT Create(std::shared_ptr<qv::SaveContext> context, IQvDescriptorNative* descriptor, bool skip,
                        IUnknown** object);

  // IQvSaveVectorData
  STDMETHODIMP PutAttribute(BSTR Name, VARIANT Value) override;
  // Ends the block through the frame's EndBlock and adds nothing of its own.
  STDMETHODIMP EndObject() override;
  // The colour methods come in three forms, for drawing and for filling: form 1 packs three
  // components into one value, form 2 takes a value already packed, and form 3 takes none and uses
  // a state code of its own.
  STDMETHODIMP AppendDrawColor1(LONG Red, LONG Green, LONG Blue) override;
  STDMETHODIMP AppendDrawColor2(LONG Color) override;
  STDMETHODIMP AppendDrawColor3() override;
  STDMETHODIMP AppendFillColor1(LONG Red, LONG Green, LONG Blue) override;
  STDMETHODIMP AppendFillColor2(LONG Color) override;
  STDMETHODIMP AppendFillColor3() override;
  STDMETHODIMP AppendLayer(LONG LayerNumber) override;
  STDMETHODIMP AppendPen(LONG PenNumber) override;
  STDMETHODIMP AppendPolyFillMode(QV_POLY_FILL_MODE PolyFillMode) override;
  // Accepted without effect, like AppendRoundedRectangle, AppendArc1, AppendArc2, AppendBezier,
  // AppendLogFont, AppendText, AppendMarkupObject and the sub-block methods. They answer S_OK, so
  // a host cannot tell from the result that nothing was stored.
  STDMETHODIMP AppendLineStipple(LONG Factor, LONG Pattern) override;
  STDMETHODIMP AppendLineStyle(LONG LineStyle) override;
  STDMETHODIMP AppendLineWidth(LONG LineWidth) override;
  STDMETHODIMP AppendPoint(LONG X, LONG Y) override;
  STDMETHODIMP AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) override;
  STDMETHODIMP AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, VARIANT_BOOL Filled) override;
  STDMETHODIMP AppendRoundedRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG RadiusX, LONG RadiusY,
                                      VARIANT_BOOL Filled) override;
  STDMETHODIMP AppendCircle(LONG CenterX, LONG CenterY, LONG Radius, VARIANT_BOOL Filled) override;
  STDMETHODIMP AppendEllipse(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, float Rotation,
                             VARIANT_BOOL Filled) override;
  STDMETHODIMP AppendArc1(LONG CenterX, LONG CenterY, LONG X1, LONG Y1, LONG X2, LONG Y2) override;
  STDMETHODIMP AppendArc2(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG X3, LONG Y3) override;
  STDMETHODIMP AppendArc3(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, float StartAngle, float SpanAngle,
                          float Rotation) override;
  STDMETHODIMP AppendPolygon(LONG NoPoints, LONG* Polygon, VARIANT_BOOL Filled) override;
  // PointsPerPolygon holds NoPolygons counts and Polygons holds two LONGs for each of TotalPoints.
  // Negative counts, or counts that add up to more than TotalPoints, give E_INVALIDARG.
  STDMETHODIMP AppendPolyPolygon(LONG NoPolygons, LONG* PointsPerPolygon, LONG TotalPoints, LONG* Polygons,
                                 VARIANT_BOOL Filled) override;
  STDMETHODIMP AppendBezier(LONG NoPoints, LONG* Bezier) override;
  STDMETHODIMP AppendDrawMode(LONG DrawMode) override;
  STDMETHODIMP StartClipRegion(LONG NoPoints, LONG* Region) override;
  STDMETHODIMP AppendClipRegion(LONG NoPoints, LONG* Region) override;
  STDMETHODIMP EndClipRegion() override;
  // Text reaches the block through this method; AppendText stores nothing.
  STDMETHODIMP AppendTextElement(LONG X1, LONG Y1, LONG X2, LONG Y2, double Rotation, LONG height, LONG alignment,
                                 BSTR pText) override;
  STDMETHODIMP AppendDib(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG BufferSize, BYTE* DibData, LONG lRop) override;
  STDMETHODIMP AppendLogFont(LONG StructSize, BYTE* LogFont) override;
  STDMETHODIMP AppendText(LONG X, LONG Y, BSTR Text) override;
  STDMETHODIMP AppendLineWeight(LONG LineWeight) override;
  STDMETHODIMP AppendLineAttributes(LONG LineAttrib) override;
  STDMETHODIMP AppendLineDash(LONG NumDash, LONG* DashList) override;
  STDMETHODIMP AppendMarkupObject(LONG MarkupID) override;
  STDMETHODIMP AppendSubBlock(BSTR BlockName, BSTR BlockSource, LONG BlockDefStat, LONG BlockFlags) override;
  STDMETHODIMP AppendSubBlockEnd() override;
  STDMETHODIMP AppendSubBlockAttribute(BSTR Tag, BSTR Value) override;
  STDMETHODIMP AppendSubBlockExtraData(BSTR Handle, double Rotation, double InsertX, double InsertY, double InsertZ,
                                       double ScaleX, double ScaleY, double ScaleZ) override;
  STDMETHODIMP DefineFillPattern(LONG Index, LONG Width, LONG height, LONG BufferSize, BYTE* Pattern) override;
  STDMETHODIMP AppendFillStyle(LONG Type, LONG Style) override;
  STDMETHODIMP AppendEntity(LONG Type, LONG HandleLow, LONG HandleHigh) override;
  STDMETHODIMP GetInterfaceVersion(LONG* Version) override;

 protected:
  // Reads head_ and attributes_ as they stand at the call, so attributes put afterwards do not
  // change bytes already built.
  HRESULT BuildHeader(std::vector<uint8_t>& out) override;

 private:
  // Serves the methods that set one value, such as AppendPen and AppendLineWeight, which differ
  // only in the code they pass.
  HRESULT State(int32_t code, int32_t value);
  // A record of fixed fields (LONG as i32, float as f32) after its code and length.
  template <class... Fields>
  HRESULT Fixed(int32_t code, Fields... fields);
  // Shared by polygons and clip regions; points must hold two LONGs for each counted point and may
  // be null when count is 0.
  HRESULT Points(int32_t code, LONG count, const LONG* points);
  // The descriptor's "TransparentColor" when it is an integer, else -1 (no colour).
  int32_t TransparentColor();

  // Starts with valid defaults, so a block whose host puts no attributes still gets a name, scales
  // of 1 and clipping set to 1.
  qv::VectorHead head_;
  // Keeps a reference from PutAttribute until it is replaced or the object goes away. Its names
  // and values are read when the head is built, not when the collection is put.
  CComPtr<IQvAttribute> attributes_;
};
