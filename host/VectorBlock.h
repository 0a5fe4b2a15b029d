// The host's vector block (QV_VECTOR_BLOCK): a block child that answers IQvVectorBlock and
// records every call made on it, with copies of the arrays it was handed, in call order. Replay
// pushes the recorded drawing through a vector save object, as the host's "save as" does.
#pragma once

#include "host/QvHostRecording.h"

namespace qvhost {

class HostVectorBlock : public HostImpl<HostBlock, IQvVectorBlock> {
 public:
  const char* KindName() const override { return "vectorBlock"; }

  // Pushes the recorded attributes and drawing calls through an IQvSaveVectorData, then ends
  // the object (EndObject). E_NOINTERFACE when saveObject is not a vector save object.
  HRESULT Replay(IUnknown* saveObject) override;

  HRESULT STDMETHODCALLTYPE Reserved7() override { return Unexpected("Reserved7"); }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override;
  HRESULT STDMETHODCALLTYPE Reserved9() override { return Unexpected("Reserved9"); }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return Unexpected("Reserved10"); }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return Unexpected("Reserved11"); }
  HRESULT STDMETHODCALLTYPE Reserved12() override { return Unexpected("Reserved12"); }
  HRESULT STDMETHODCALLTYPE Reserved13() override { return Unexpected("Reserved13"); }
  HRESULT STDMETHODCALLTYPE Reserved14() override { return Unexpected("Reserved14"); }
  HRESULT STDMETHODCALLTYPE Reserved15() override { return Unexpected("Reserved15"); }
  HRESULT STDMETHODCALLTYPE EndBlock() override;
  HRESULT STDMETHODCALLTYPE AppendDrawColor(LONG Red, LONG Green, LONG Blue) override;
  HRESULT STDMETHODCALLTYPE Reserved18() override { return Unexpected("Reserved18"); }
  HRESULT STDMETHODCALLTYPE AppendDrawColorBack() override;
  HRESULT STDMETHODCALLTYPE AppendFillColor(LONG Red, LONG Green, LONG Blue) override;
  HRESULT STDMETHODCALLTYPE Reserved21() override { return Unexpected("Reserved21"); }
  HRESULT STDMETHODCALLTYPE AppendFillColorBack() override;
  HRESULT STDMETHODCALLTYPE AppendLayer(LONG LayerNumber) override;
  HRESULT STDMETHODCALLTYPE AppendPen(LONG PenNumber) override;
  HRESULT STDMETHODCALLTYPE AppendPolyFillMode(QV_POLY_FILL_MODE PolyFillMode) override;
  HRESULT STDMETHODCALLTYPE Reserved26() override { return Unexpected("Reserved26"); }
  HRESULT STDMETHODCALLTYPE AppendLineStyle(LONG LineStyle) override;
  HRESULT STDMETHODCALLTYPE AppendLineWidth(LONG LineWidth) override;
  HRESULT STDMETHODCALLTYPE Reserved29() override { return Unexpected("Reserved29"); }
  HRESULT STDMETHODCALLTYPE AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) override;
  HRESULT STDMETHODCALLTYPE AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, VARIANT_BOOL Filled) override;
  HRESULT STDMETHODCALLTYPE Reserved32() override { return Unexpected("Reserved32"); }
  HRESULT STDMETHODCALLTYPE AppendCircle(LONG CenterX, LONG CenterY, LONG Radius, VARIANT_BOOL Filled) override;
  HRESULT STDMETHODCALLTYPE AppendEllipse(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, FLOAT Rotation,
                                          VARIANT_BOOL Filled) override;
  HRESULT STDMETHODCALLTYPE Reserved35() override { return Unexpected("Reserved35"); }
  HRESULT STDMETHODCALLTYPE Reserved36() override { return Unexpected("Reserved36"); }
  HRESULT STDMETHODCALLTYPE AppendArc(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, FLOAT StartAngle,
                                      FLOAT SpanAngle, FLOAT Rotation) override;
  HRESULT STDMETHODCALLTYPE AppendPolygon(LONG NoPoints, LONG* Polygon, VARIANT_BOOL Filled) override;
  HRESULT STDMETHODCALLTYPE AppendPolyPolygon(LONG NoPolygons, LONG* PointsPerPolygon, LONG TotalPoints,
                                              LONG* Polygons, VARIANT_BOOL Filled) override;
  HRESULT STDMETHODCALLTYPE Reserved40() override { return Unexpected("Reserved40"); }
  HRESULT STDMETHODCALLTYPE Reserved41() override { return Unexpected("Reserved41"); }
  HRESULT STDMETHODCALLTYPE AppendDrawMode(LONG DrawMode) override;
  HRESULT STDMETHODCALLTYPE Reserved43() override { return Unexpected("Reserved43"); }
  HRESULT STDMETHODCALLTYPE Reserved44() override { return Unexpected("Reserved44"); }
  HRESULT STDMETHODCALLTYPE Reserved45() override { return Unexpected("Reserved45"); }
  HRESULT STDMETHODCALLTYPE StartClipRegion(LONG NoPoints, LONG* Region) override;
  HRESULT STDMETHODCALLTYPE AppendClipRegion(LONG NoPoints, LONG* Region) override;
  HRESULT STDMETHODCALLTYPE EndClipRegion() override;
  HRESULT STDMETHODCALLTYPE Reserved49() override { return Unexpected("Reserved49"); }
  HRESULT STDMETHODCALLTYPE AppendTextElement(LONG X1, LONG Y1, LONG X2, LONG Y2, DOUBLE Rotation, LONG Height,
                                              LONG Alignment, BSTR Text) override;
  HRESULT STDMETHODCALLTYPE Reserved51() override { return Unexpected("Reserved51"); }
  HRESULT STDMETHODCALLTYPE AppendDib(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG BufferSize, BYTE* DibData,
                                      LONG Rop) override;
  HRESULT STDMETHODCALLTYPE Reserved53() override { return Unexpected("Reserved53"); }
  HRESULT STDMETHODCALLTYPE Reserved54() override { return Unexpected("Reserved54"); }
  HRESULT STDMETHODCALLTYPE AppendLineWeight(LONG LineWeight) override;
  HRESULT STDMETHODCALLTYPE AppendLineAttributes(LONG LineAttrib) override;
  HRESULT STDMETHODCALLTYPE AppendLineDash(LONG NumDash, LONG* DashList) override;
  HRESULT STDMETHODCALLTYPE Reserved58() override { return Unexpected("Reserved58"); }
  HRESULT STDMETHODCALLTYPE Reserved59() override { return Unexpected("Reserved59"); }
  HRESULT STDMETHODCALLTYPE Reserved60() override { return Unexpected("Reserved60"); }
  HRESULT STDMETHODCALLTYPE Reserved61() override { return Unexpected("Reserved61"); }
  HRESULT STDMETHODCALLTYPE Reserved62() override { return Unexpected("Reserved62"); }
  HRESULT STDMETHODCALLTYPE DefineFillPattern(LONG Index, LONG Width, LONG Height, LONG BufferSize,
                                              BYTE* Pattern) override;
  HRESULT STDMETHODCALLTYPE AppendFillStyle(LONG Type, LONG Style) override;
  HRESULT STDMETHODCALLTYPE AppendEntity(LONG Type, LONG HandleLow, LONG HandleHigh) override;

 private:
  // A call on a method the module has no business calling: recorded (so it shows in the dump)
  // and answered E_NOTIMPL.
  HRESULT Unexpected(const char* method);
};

// Pushes one recorded call of a vector block through a vector save object, as Replay does for
// each; answers what the save object answered, or S_FALSE for a call that has no save form
// (EndBlock, and the calls the module has no business making).
HRESULT ReplayVectorCall(IQvSaveVectorData* save, const RecordedCall& call);

}  // namespace qvhost
