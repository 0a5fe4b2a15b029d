// The host's block interfaces that the read filter's block decoders drive. A block child is
// created under a page node with CreateChild and answers the interface of its kind; the decoder
// replays the block's records as calls on it. Method order is method-table order: the positions
// the decoders call are fixed, and the host methods they never call stand as unnamed fillers
// (ReservedN, N its position) so that each called position holds.
#pragma once

#include "frame/QvFilter_Content.h"

// The vector block (32-bit integer coordinates). Arrays handed over (points, polygon counts,
// dash lists, DIB and pattern bytes) are valid only for the length of the call.
struct IQvVectorBlock : IDispatch {
  // IUnknown fills positions 0-2 and IDispatch 3-6, so the first method declared here lands at 7.
  // A filler matters only through its place: its empty argument list is not taken from the host
  // method, so it must not be called. Removing one moves all later methods up by one; without
  // Reserved9, EndBlock would be called through 15 instead of 16.
  virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;                                             // 7
  // Takes the same arguments as PutAttribute in the shared attribute block (position 12) and in
  // IQvAttribute (position 9), but stands at 8, so a block pointer cannot be cast to either of
  // those.
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) = 0;       // 8
  virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;                                             // 9
  virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;                                            // 10
  virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;                                            // 11
  virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;                                            // 12
  virtual HRESULT STDMETHODCALLTYPE Reserved13() = 0;                                            // 13
  virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;                                            // 14
  virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;                                            // 15
  virtual HRESULT STDMETHODCALLTYPE EndBlock() = 0;                                              // 16
  // The components travel as three LONGs, not as one packed COLORREF. A packed Win32 colour has to
  // be split first: 0x00FF8040 gives Red 0x40, Green 0x80, Blue 0xFF.
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColor(LONG Red, LONG Green, LONG Blue) = 0;        // 17
  virtual HRESULT STDMETHODCALLTYPE Reserved18() = 0;                                            // 18
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColorBack() = 0;                                   // 19
  virtual HRESULT STDMETHODCALLTYPE AppendFillColor(LONG Red, LONG Green, LONG Blue) = 0;        // 20
  virtual HRESULT STDMETHODCALLTYPE Reserved21() = 0;                                            // 21
  virtual HRESULT STDMETHODCALLTYPE AppendFillColorBack() = 0;                                   // 22
  virtual HRESULT STDMETHODCALLTYPE AppendLayer(LONG LayerNumber) = 0;                           // 23
  virtual HRESULT STDMETHODCALLTYPE AppendPen(LONG PenNumber) = 0;                               // 24
  // The enumeration has a fixed 32-bit underlying type, so the argument has the width of a LONG.
  // Its values are not the GDI fill mode constants; see QV_POLY_FILL_MODE.
  virtual HRESULT STDMETHODCALLTYPE AppendPolyFillMode(QV_POLY_FILL_MODE PolyFillMode) = 0;      // 25
  virtual HRESULT STDMETHODCALLTYPE Reserved26() = 0;                                            // 26
  virtual HRESULT STDMETHODCALLTYPE AppendLineStyle(LONG LineStyle) = 0;                         // 27
  virtual HRESULT STDMETHODCALLTYPE AppendLineWidth(LONG LineWidth) = 0;                         // 28
  virtual HRESULT STDMETHODCALLTYPE Reserved29() = 0;                                            // 29
  virtual HRESULT STDMETHODCALLTYPE AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) = 0;          // 30
  // Filled is a 16-bit VARIANT_BOOL whose true value is VARIANT_TRUE (-1). A C++ bool converts to
  // 1, which a callee comparing with VARIANT_TRUE does not take as true.
  virtual HRESULT STDMETHODCALLTYPE AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2,
                                                    VARIANT_BOOL Filled) = 0;                    // 31
  virtual HRESULT STDMETHODCALLTYPE Reserved32() = 0;                                            // 32
  virtual HRESULT STDMETHODCALLTYPE AppendCircle(LONG CenterX, LONG CenterY, LONG Radius,
                                                 VARIANT_BOOL Filled) = 0;                       // 33
  // Rotation is single precision here but DOUBLE in AppendTextElement. The types are part of the
  // binary call: declared as DOUBLE, this would still compile, yet the callee would read the wrong
  // bits.
  virtual HRESULT STDMETHODCALLTYPE AppendEllipse(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY,
                                                  FLOAT Rotation, VARIANT_BOOL Filled) = 0;      // 34
  virtual HRESULT STDMETHODCALLTYPE Reserved35() = 0;                                            // 35
  virtual HRESULT STDMETHODCALLTYPE Reserved36() = 0;                                            // 36
  // The arc is given by a start and a span, not by two end angles: one running from 30 to 90 is
  // passed as StartAngle 30 and SpanAngle 60.
  virtual HRESULT STDMETHODCALLTYPE AppendArc(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY,
                                              FLOAT StartAngle, FLOAT SpanAngle, FLOAT Rotation) = 0;  // 37
  // Polygon carries no length of its own. NoPoints is the bound, and it counts points, not LONGs.
  virtual HRESULT STDMETHODCALLTYPE AppendPolygon(LONG NoPoints, LONG* Polygon, VARIANT_BOOL Filled) = 0;  // 38
  // The points of all polygons lie one after another in Polygons, and PointsPerPolygon has
  // NoPolygons entries that cut the run up. TotalPoints is their sum: a triangle and a
  // quadrilateral give NoPolygons 2, PointsPerPolygon {3, 4} and TotalPoints 7.
  virtual HRESULT STDMETHODCALLTYPE AppendPolyPolygon(LONG NoPolygons, LONG* PointsPerPolygon, LONG TotalPoints,
                                                      LONG* Polygons, VARIANT_BOOL Filled) = 0;  // 39
  virtual HRESULT STDMETHODCALLTYPE Reserved40() = 0;                                            // 40
  virtual HRESULT STDMETHODCALLTYPE Reserved41() = 0;                                            // 41
  virtual HRESULT STDMETHODCALLTYPE AppendDrawMode(LONG DrawMode) = 0;                           // 42
  virtual HRESULT STDMETHODCALLTYPE Reserved43() = 0;                                            // 43
  virtual HRESULT STDMETHODCALLTYPE Reserved44() = 0;                                            // 44
  virtual HRESULT STDMETHODCALLTYPE Reserved45() = 0;                                            // 45
  // StartClipRegion and AppendClipRegion have identical signatures, so exchanging the two
  // declarations would still compile and send each call to the other method.
  virtual HRESULT STDMETHODCALLTYPE StartClipRegion(LONG NoPoints, LONG* Region) = 0;            // 46
  virtual HRESULT STDMETHODCALLTYPE AppendClipRegion(LONG NoPoints, LONG* Region) = 0;           // 47
  virtual HRESULT STDMETHODCALLTYPE EndClipRegion() = 0;                                         // 48
  virtual HRESULT STDMETHODCALLTYPE Reserved49() = 0;                                            // 49
  // Text is passed as a BSTR by value, so the caller still owns it and frees it after the call.
  virtual HRESULT STDMETHODCALLTYPE AppendTextElement(LONG X1, LONG Y1, LONG X2, LONG Y2, DOUBLE Rotation,
                                                      LONG Height, LONG Alignment, BSTR Text) = 0;  // 50
  virtual HRESULT STDMETHODCALLTYPE Reserved51() = 0;                                            // 51
  virtual HRESULT STDMETHODCALLTYPE AppendDib(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG BufferSize,
                                              BYTE* DibData, LONG Rop) = 0;                      // 52
  virtual HRESULT STDMETHODCALLTYPE Reserved53() = 0;                                            // 53
  virtual HRESULT STDMETHODCALLTYPE Reserved54() = 0;                                            // 54
  virtual HRESULT STDMETHODCALLTYPE AppendLineWeight(LONG LineWeight) = 0;                       // 55
  virtual HRESULT STDMETHODCALLTYPE AppendLineAttributes(LONG LineAttrib) = 0;                   // 56
  // NumDash is the number of LONG entries in DashList, not a byte count; the buffer methods
  // AppendDib and DefineFillPattern pass a BufferSize for BYTE data instead.
  virtual HRESULT STDMETHODCALLTYPE AppendLineDash(LONG NumDash, LONG* DashList) = 0;            // 57
  virtual HRESULT STDMETHODCALLTYPE Reserved58() = 0;                                            // 58
  virtual HRESULT STDMETHODCALLTYPE Reserved59() = 0;                                            // 59
  virtual HRESULT STDMETHODCALLTYPE Reserved60() = 0;                                            // 60
  virtual HRESULT STDMETHODCALLTYPE Reserved61() = 0;                                            // 61
  virtual HRESULT STDMETHODCALLTYPE Reserved62() = 0;                                            // 62
  virtual HRESULT STDMETHODCALLTYPE DefineFillPattern(LONG Index, LONG Width, LONG Height, LONG BufferSize,
                                                      BYTE* Pattern) = 0;                        // 63
  virtual HRESULT STDMETHODCALLTYPE AppendFillStyle(LONG Type, LONG Style) = 0;                  // 64
  // The handle is split into two 32-bit halves: 0x0000000100000002 goes as HandleLow 2 and
  // HandleHigh 1. LONG is signed, so whoever joins the halves must first make the low one
  // unsigned; a low half of 0x80000000 would otherwise sign-extend over the high half.
  virtual HRESULT STDMETHODCALLTYPE AppendEntity(LONG Type, LONG HandleLow, LONG HandleHigh) = 0;  // 65
};

QV_INTERFACE_ID(IQvVectorBlock, IID_IQvVectorBlock);
