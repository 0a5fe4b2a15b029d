// The save-object interfaces that the save filter implements and the host calls: the host walks
// its document and pushes structure and drawing primitives through them. Every one is
// IUnknown-based; methods are in method-table order (the number after each is its position,
// IUnknown's three methods first). I4 arguments are LONG (32-bit), R8 double, R4 float, UI1 BYTE.
#pragma once

#include "frame/QvFilter_Content.h"

// CreateObject takes slot 4 here, so EndObject sits in slot 5, while the data interfaces below
// have it in slot 4. The slot order is the binary contract between host and filter: inserting a
// method, or a virtual destructor, shifts all that follow.
struct IQvSaveStructure : IUnknown {
  // The VARIANT travels by value, but a BSTR or object inside it still belongs to the caller. By
  // COM's rules for in-arguments the implementer copies what it wants to keep (VariantCopy) and
  // does not clear what it was given.
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value) = 0;  // 3
  // The new object comes back as plain IUnknown, so the caller must use QueryInterface to reach a
  // data interface's methods. By COM's rules the implementer hands out a counted reference, which
  // the caller releases, and sets *SaveObject to null on failure.
  virtual HRESULT STDMETHODCALLTYPE CreateObject(QV_OBJECT_TYPE ObjectType, VARIANT ObjectIndex,
                                                 IQvDescriptorNative* Descriptor, IUnknown** SaveObject) = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE EndObject() = 0;  // 5
};

// Drawing with LONG coordinates. PutAttribute and EndObject fill slots 3 and 4 in each data
// interface, yet each derives straight from IUnknown, so there is no common base to cast to. A
// class that inherits several of them can serve all those slots with one body per method, because
// the signatures are identical.
struct IQvSaveVectorData : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE EndObject() = 0;  // 4
  // The three color forms take separate components, a single LONG, or nothing. Their numbered
  // names matter: MSVC places overloaded virtuals side by side in reverse order of declaration, so
  // giving them one shared name would change the slots.
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColor1(LONG Red, LONG Green, LONG Blue) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColor2(LONG Color) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColor3() = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE AppendFillColor1(LONG Red, LONG Green, LONG Blue) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE AppendFillColor2(LONG Color) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE AppendFillColor3() = 0;  // 10
  virtual HRESULT STDMETHODCALLTYPE AppendLayer(LONG LayerNumber) = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE AppendPen(LONG PenNumber) = 0;  // 12
  virtual HRESULT STDMETHODCALLTYPE AppendPolyFillMode(QV_POLY_FILL_MODE PolyFillMode) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE AppendLineStipple(LONG Factor, LONG Pattern) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE AppendLineStyle(LONG LineStyle) = 0;  // 15
  // LONG here, but double in IQvSaveVectorDataD and IQvSaveVectorData3D. On 32-bit x86 a stdcall
  // callee pops its own arguments, 8 bytes here with the this pointer against 12 for the double
  // form, so a declaration with the wrong type unbalances the stack.
  virtual HRESULT STDMETHODCALLTYPE AppendLineWidth(LONG LineWidth) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE AppendPoint(LONG X, LONG Y) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) = 0;  // 18
  // VARIANT_TRUE is -1, not 1. Test Filled against VARIANT_FALSE; a comparison with TRUE would
  // treat a filled shape as an outline.
  virtual HRESULT STDMETHODCALLTYPE AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, VARIANT_BOOL Filled) = 0;  // 19
  virtual HRESULT STDMETHODCALLTYPE AppendRoundedRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG RadiusX,
                                                           LONG RadiusY, VARIANT_BOOL Filled) = 0;  // 20
  virtual HRESULT STDMETHODCALLTYPE AppendCircle(LONG CenterX, LONG CenterY, LONG Radius, VARIANT_BOOL Filled) = 0;  // 21
  virtual HRESULT STDMETHODCALLTYPE AppendEllipse(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY,
                                                  float Rotation, VARIANT_BOOL Filled) = 0;  // 22
  // AppendArc1 and AppendArc2 both take six LONGs, so the compiler cannot notice when one is
  // called with the other's arguments: here the first pair is the center, there it is a point like
  // the other two.
  virtual HRESULT STDMETHODCALLTYPE AppendArc1(LONG CenterX, LONG CenterY, LONG X1, LONG Y1, LONG X2, LONG Y2) = 0;  // 23
  virtual HRESULT STDMETHODCALLTYPE AppendArc2(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG X3, LONG Y3) = 0;  // 24
  // Angles and rotation are float, while IQvSaveVectorDataD::AppendArc takes the same seven
  // arguments in the same order with all of them double.
  virtual HRESULT STDMETHODCALLTYPE AppendArc3(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY,
                                               float StartAngle, float SpanAngle, float Rotation) = 0;  // 25
  // The pointer carries no length, so NoPoints is the only bound the implementer gets. The array
  // stays the caller's; it has to be copied if it is needed after the call returns.
  virtual HRESULT STDMETHODCALLTYPE AppendPolygon(LONG NoPoints, LONG* Polygon, VARIANT_BOOL Filled) = 0;  // 26
  // Both the per-polygon counts and their total are passed, and nothing in the signature makes
  // them agree. Counts of 3 and 4 should come with a TotalPoints of 7; an implementer that walks
  // by the counts can compare the sum before reading Polygons.
  virtual HRESULT STDMETHODCALLTYPE AppendPolyPolygon(LONG NoPolygons, LONG* PointsPerPolygon,
                                                      LONG TotalPoints, LONG* Polygons, VARIANT_BOOL Filled) = 0;  // 27
  virtual HRESULT STDMETHODCALLTYPE AppendBezier(LONG NoPoints, LONG* Bezier) = 0;  // 28
  virtual HRESULT STDMETHODCALLTYPE AppendDrawMode(LONG DrawMode) = 0;  // 29
  virtual HRESULT STDMETHODCALLTYPE StartClipRegion(LONG NoPoints, LONG* Region) = 0;  // 30
  virtual HRESULT STDMETHODCALLTYPE AppendClipRegion(LONG NoPoints, LONG* Region) = 0;  // 31
  virtual HRESULT STDMETHODCALLTYPE EndClipRegion() = 0;  // 32
  virtual HRESULT STDMETHODCALLTYPE AppendTextElement(LONG X1, LONG Y1, LONG X2, LONG Y2, double Rotation,
                                                      LONG height, LONG alignment, BSTR pText) = 0;  // 33
  virtual HRESULT STDMETHODCALLTYPE AppendDib(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG BufferSize,
                                              BYTE* DibData, LONG lRop) = 0;  // 34
  // The font arrives as untyped bytes, so StructSize is the only clue to its layout. Windows'
  // LOGFONTA is 60 bytes and LOGFONTW is 92; check the size before casting.
  virtual HRESULT STDMETHODCALLTYPE AppendLogFont(LONG StructSize, BYTE* LogFont) = 0;  // 35
  virtual HRESULT STDMETHODCALLTYPE AppendText(LONG X, LONG Y, BSTR Text) = 0;  // 36
  virtual HRESULT STDMETHODCALLTYPE AppendLineWeight(LONG LineWeight) = 0;  // 37
  virtual HRESULT STDMETHODCALLTYPE AppendLineAttributes(LONG LineAttrib) = 0;  // 38
  virtual HRESULT STDMETHODCALLTYPE AppendLineDash(LONG NumDash, LONG* DashList) = 0;  // 39
  virtual HRESULT STDMETHODCALLTYPE AppendMarkupObject(LONG MarkupID) = 0;  // 40
  // BlockName and BlockSource are neighbors of the same type, so swapping them still compiles. By
  // convention a null BSTR means an empty string; SysStringLen accepts both.
  virtual HRESULT STDMETHODCALLTYPE AppendSubBlock(BSTR BlockName, BSTR BlockSource, LONG BlockDefStat,
                                                   LONG BlockFlags) = 0;  // 41
  virtual HRESULT STDMETHODCALLTYPE AppendSubBlockEnd() = 0;  // 42
  virtual HRESULT STDMETHODCALLTYPE AppendSubBlockAttribute(BSTR Tag, BSTR Value) = 0;  // 43
  // The handle is text here, while AppendEntity passes one as two LONG halves.
  virtual HRESULT STDMETHODCALLTYPE AppendSubBlockExtraData(BSTR Handle, double Rotation, double InsertX,
                                                            double InsertY, double InsertZ, double ScaleX,
                                                            double ScaleY, double ScaleZ) = 0;  // 44
  // BufferSize is passed apart from Width and height, so a size computed from the dimensions has
  // to be held against it before Pattern is read.
  virtual HRESULT STDMETHODCALLTYPE DefineFillPattern(LONG Index, LONG Width, LONG height, LONG BufferSize,
                                                      BYTE* Pattern) = 0;  // 45
  virtual HRESULT STDMETHODCALLTYPE AppendFillStyle(LONG Type, LONG Style) = 0;  // 46
  // Both halves are signed. Code that joins them into 64 bits must cast HandleLow to ULONG first:
  // a low half of 0x80000000 would otherwise sign-extend and overwrite the high half with ones.
  virtual HRESULT STDMETHODCALLTYPE AppendEntity(LONG Type, LONG HandleLow, LONG HandleHigh) = 0;  // 47
  // Being in the last slot, 48, this method moves whenever one is inserted above it, and a caller
  // using the old table would then run another method just when it asks for the version.
  virtual HRESULT STDMETHODCALLTYPE GetInterfaceVersion(LONG* Version) = 0;  // 48
};

// The double-coordinate counterpart of IQvSaveVectorData, not an extension of it: the order
// differs from slot 5 on, so neither pointer can stand in for the other. It has no rounded
// rectangle and a single arc form, and it adds AppendMeta.
struct IQvSaveVectorDataD : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE EndObject() = 0;  // 4
  // Same signature as in IQvSaveVectorData, though in slot 5 instead of 48. A class that inherits
  // both interfaces and writes one body answers the same version for both.
  virtual HRESULT STDMETHODCALLTYPE GetInterfaceVersion(LONG* Version) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE AppendMarkupObject(LONG MarkupID) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE AppendEntity(LONG Type, LONG HandleLow, LONG HandleHigh) = 0;  // 7
  // Only the component form exists here, with no variant taking a single LONG. The Back methods
  // take no arguments, like AppendDrawColor3 and AppendFillColor3 in IQvSaveVectorData.
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColor(LONG Red, LONG Green, LONG Blue) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColorBack() = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE AppendFillColor(LONG Red, LONG Green, LONG Blue) = 0;  // 10
  virtual HRESULT STDMETHODCALLTYPE AppendFillColorBack() = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE AppendLayer(LONG LayerNumber) = 0;  // 12
  virtual HRESULT STDMETHODCALLTYPE AppendPen(LONG PenNumber) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE AppendPolyFillMode(QV_POLY_FILL_MODE PolyFillMode) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE AppendLineStipple(LONG Factor, LONG Pattern) = 0;  // 15
  virtual HRESULT STDMETHODCALLTYPE AppendLineStyle(LONG LineStyle) = 0;  // 16
  // The width is double but the weight below stays LONG. A class inheriting both vector interfaces
  // therefore needs two AppendLineWidth bodies, yet one AppendLineWeight body fills both tables.
  virtual HRESULT STDMETHODCALLTYPE AppendLineWidth(double LineWidth) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE AppendLineWeight(LONG LineWeight) = 0;  // 18
  virtual HRESULT STDMETHODCALLTYPE AppendLineAttributes(LONG LineAttrib) = 0;  // 19
  virtual HRESULT STDMETHODCALLTYPE AppendLineDash(LONG NumDash, LONG* DashList) = 0;  // 20
  virtual HRESULT STDMETHODCALLTYPE DefineFillPattern(LONG Index, LONG Width, LONG height, LONG BufferSize,
                                                      BYTE* Pattern) = 0;  // 21
  virtual HRESULT STDMETHODCALLTYPE AppendFillStyle(LONG Type, LONG Style) = 0;  // 22
  virtual HRESULT STDMETHODCALLTYPE AppendDrawMode(LONG DrawMode) = 0;  // 23
  virtual HRESULT STDMETHODCALLTYPE AppendSubBlock(BSTR BlockName, BSTR BlockSource, LONG BlockDefStat,
                                                   LONG BlockFlags) = 0;  // 24
  virtual HRESULT STDMETHODCALLTYPE AppendSubBlockEnd() = 0;  // 25
  virtual HRESULT STDMETHODCALLTYPE AppendSubBlockAttribute(BSTR Tag, BSTR Value) = 0;  // 26
  virtual HRESULT STDMETHODCALLTYPE AppendSubBlockExtraData(BSTR Handle, double Rotation, double InsertX,
                                                            double InsertY, double InsertZ, double ScaleX,
                                                            double ScaleY, double ScaleZ) = 0;  // 27
  virtual HRESULT STDMETHODCALLTYPE AppendPoint(double X, double Y) = 0;  // 28
  virtual HRESULT STDMETHODCALLTYPE AppendLine(double X1, double Y1, double X2, double Y2) = 0;  // 29
  virtual HRESULT STDMETHODCALLTYPE AppendRectangle(double X1, double Y1, double X2, double Y2,
                                                    VARIANT_BOOL Filled) = 0;  // 30
  virtual HRESULT STDMETHODCALLTYPE AppendCircle(double CenterX, double CenterY, double Radius,
                                                 VARIANT_BOOL Filled) = 0;  // 31
  virtual HRESULT STDMETHODCALLTYPE AppendEllipse(double CenterX, double CenterY, double RadiusX,
                                                  double RadiusY, double Rotation, VARIANT_BOOL Filled) = 0;  // 32
  // An arc known by its points must first be turned into center, radii and angles. For example,
  // the arc through (1,0), (0,1) and (-1,0) has center (0,0), both radii 1 and a span of half a
  // turn.
  virtual HRESULT STDMETHODCALLTYPE AppendArc(double CenterX, double CenterY, double RadiusX, double RadiusY,
                                              double StartAngle, double SpanAngle, double Rotation) = 0;  // 33
  virtual HRESULT STDMETHODCALLTYPE AppendPolygon(LONG NoPoints, double* Polygon, VARIANT_BOOL Filled) = 0;  // 34
  virtual HRESULT STDMETHODCALLTYPE AppendPolyPolygon(LONG NoPolygons, LONG* PointsPerPolygon,
                                                      LONG TotalPoints, double* Polygons, VARIANT_BOOL Filled) = 0;  // 35
  virtual HRESULT STDMETHODCALLTYPE AppendBezier(LONG NoPoints, double* Bezier) = 0;  // 36
  virtual HRESULT STDMETHODCALLTYPE AppendDib(double X1, double Y1, double X2, double Y2, LONG BufferSize,
                                              BYTE* DibData, LONG lRop) = 0;  // 37
  virtual HRESULT STDMETHODCALLTYPE AppendLogFont(LONG StructSize, BYTE* LogFont) = 0;  // 38
  virtual HRESULT STDMETHODCALLTYPE AppendText(double X, double Y, BSTR Text) = 0;  // 39
  // Has no counterpart in IQvSaveVectorData. The bytes are untyped, so bEnhanced is what tells the
  // implementer how to read them.
  virtual HRESULT STDMETHODCALLTYPE AppendMeta(double X1, double Y1, double X2, double Y2, LONG BufferSize,
                                               BYTE* Metadata, VARIANT_BOOL bEnhanced) = 0;  // 40
  virtual HRESULT STDMETHODCALLTYPE AppendTextElement(double X1, double Y1, double X2, double Y2,
                                                      double Rotation, double height, LONG alignment,
                                                      BSTR pText) = 0;  // 41
  // The three clip calls close this table, in slots 42 to 44; IQvSaveVectorData has them in 30 to
  // 32, with LONG points.
  virtual HRESULT STDMETHODCALLTYPE StartClipRegion(LONG NoPoints, double* Region) = 0;  // 42
  virtual HRESULT STDMETHODCALLTYPE AppendClipRegion(LONG NoPoints, double* Region) = 0;  // 43
  virtual HRESULT STDMETHODCALLTYPE EndClipRegion() = 0;  // 44
};

// Drawing with three coordinates per point. There are no fill, text or clip calls here, and the
// one color form takes components. AppendDrawColor1 shares slot 5 with IQvSaveVectorData, but the
// tables part at slot 6.
struct IQvSaveVectorData3D : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE EndObject() = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColor1(LONG Red, LONG Green, LONG Blue) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE AppendLayer(LONG LayerNumber) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE AppendPen(LONG PenNumber) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE AppendLineStipple(LONG Factor, LONG Pattern) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE AppendLineStyle(LONG LineStyle) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE AppendLineWidth(double LineWidth) = 0;  // 10
  virtual HRESULT STDMETHODCALLTYPE AppendPoint(double X1, double Y1, double Z1) = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE AppendLine(double X1, double Y1, double Z1, double X2, double Y2,
                                               double Z2) = 0;  // 12
  // The F and D forms differ only in element type. Float represents whole numbers exactly only up
  // to 16777216, so 16777217 already rounds; large coordinates keep their precision only through
  // AppendPrimitiveD. NoPoints is the one count given for both Vertices and Normals.
  virtual HRESULT STDMETHODCALLTYPE AppendPrimitiveF(QV_VECTOR_3D PrimitiveType, LONG NoPoints,
                                                     float* Vertices, float* Normals) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE AppendPrimitiveD(QV_VECTOR_3D PrimitiveType, LONG NoPoints,
                                                     double* Vertices, double* Normals) = 0;  // 14
  // The three begins fill slots 15 to 17 and the three ends 18 to 20. Regrouping them as begin and
  // end pairs would look tidier but would change the binary order.
  virtual HRESULT STDMETHODCALLTYPE AppendBeginCurve() = 0;  // 15
  virtual HRESULT STDMETHODCALLTYPE AppendBeginSurface() = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE AppendBeginTrim() = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE AppendEndCurve() = 0;  // 18
  virtual HRESULT STDMETHODCALLTYPE AppendEndSurface() = 0;  // 19
  virtual HRESULT STDMETHODCALLTYPE AppendEndTrim() = 0;  // 20
  // In the usual NURBS definition the knot count equals control points plus order: a cubic (order
  // 4) with 4 control points has 8 knots. The three numbers arrive separately, so the implementer
  // can check that they fit before reading the arrays.
  virtual HRESULT STDMETHODCALLTYPE AppendNurbsCurve(LONG NoKnots, float* Knots, LONG Stride,
                                                     LONG NoControlPoints, float* ControlPoints, LONG Order,
                                                     VARIANT_BOOL Rational) = 0;  // 21
  // Only the total of control points is passed; the count per direction follows as knots minus
  // order. With 8 knots and order 4 both ways that is 4 by 4, so NoControlPoints should be 16.
  // Knots and control points are float, with no double form.
  virtual HRESULT STDMETHODCALLTYPE AppendNurbsSurface(LONG NoKnotsU, float* KnotsU, LONG NoKnotsV,
                                                       float* KnotsV, LONG StrideU, LONG StrideV,
                                                       LONG NoControlPoints, float* ControlPoints,
                                                       LONG OrderU, LONG OrderV, VARIANT_BOOL Rational) = 0;  // 22
};

// Pixels go through here in blocks of lines: one call describes the image, and the scanline calls
// each name their StartLine and NoLines.
struct IQvSaveRasterData : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE EndObject() = 0;  // 4
  // NoColors is the only bound on ColorTable, whose entries are LONGs: 256 colors occupy 1024
  // bytes.
  virtual HRESULT STDMETHODCALLTYPE CreateRasterStorage(LONG Width, LONG height, LONG BitsPerPixel, LONG DpiX,
                                                        LONG DpiY, BSTR Compression, LONG NoColors,
                                                        LONG* ColorTable) = 0;  // 5
  // No buffer size is passed, so the length can only come from NoLines times BytesPerLine. Compute
  // it in 64 bits: 65536 lines of 32768 bytes make 2147483648, one more than a LONG can hold.
  virtual HRESULT STDMETHODCALLTYPE AddScanline1(QV_RASTER_TYPE DataType, LONG StartLine, LONG NoLines,
                                                 LONG BytesPerLine, BYTE* Scanlines) = 0;  // 6
  // BytesPerLine is a pointer here, not a number as in AddScanline1, which allows lines of
  // different length. BufferSize bounds Scanlines as a whole, so a running sum of line lengths can
  // be checked against it.
  virtual HRESULT STDMETHODCALLTYPE AddScanline2(QV_RASTER_TYPE DataType, LONG StartLine, LONG NoLines,
                                                 LONG* BytesPerLine, LONG BufferSize, BYTE* Scanlines) = 0;  // 7
  // Points come first and polygons second, the reverse of AppendPolyPolygon, which starts with the
  // polygon count. Both counts are LONG and both arrays LONG*, so a mix-up compiles.
  virtual HRESULT STDMETHODCALLTYPE StartPolyClipRegion(LONG NoPoints, LONG* Region, LONG lPolys,
                                                        LONG* pPolys, LONG lEvenOdd) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE AppendPolyClipRegion(LONG NoPoints, LONG* Region, LONG lPolys,
                                                         LONG* pPolys, LONG lEvenOdd) = 0;  // 9
};

// Text output with font, color and alignment state, plus a small set of LONG drawing calls. Those
// repeat signatures of IQvSaveVectorData but sit in other slots; AppendPoint is 20 here and 17
// there.
struct IQvSaveTextData : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE EndObject() = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE AppendStandardText(LONG X, LONG Y, BSTR Text) = 0;  // 5
  // NoCharWidths bounds CharWidths on its own and need not match the length of Text, so a loop
  // over the characters has to stop at the shorter of the two.
  virtual HRESULT STDMETHODCALLTYPE AppendSpacedText(LONG X, LONG Y, BSTR Text, LONG NoCharWidths,
                                                     LONG* CharWidths) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE AppendTabbedText(LONG X, LONG Y, BSTR Text, LONG TabOrigin,
                                                     LONG NoTabStops, LONG* TabStops) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE AppendFontInfo(QV_FONT_INFO Type, VARIANT Value) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE AppendLogFont(LONG StructSize, BYTE* LogFont) = 0;  // 9
  // The numbering runs opposite to the draw and fill colors below: for text, 1 takes a single LONG
  // and 2 takes components; AppendDrawColor1 takes components and AppendDrawColor2 the single
  // LONG.
  virtual HRESULT STDMETHODCALLTYPE AppendTextColor1(LONG Color) = 0;  // 10
  virtual HRESULT STDMETHODCALLTYPE AppendTextColor2(LONG Red, LONG Green, LONG Blue) = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE AppendTextAlignment(LONG alignment) = 0;  // 12
  virtual HRESULT STDMETHODCALLTYPE AppendTextJustification(LONG BreakExtra, LONG BreakCount) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColor1(LONG Red, LONG Green, LONG Blue) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE AppendDrawColor2(LONG Color) = 0;  // 15
  virtual HRESULT STDMETHODCALLTYPE AppendFillColor1(LONG Red, LONG Green, LONG Blue) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE AppendFillColor2(LONG Color) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE AppendLineStyle(LONG LineStyle) = 0;  // 18
  virtual HRESULT STDMETHODCALLTYPE AppendLineWidth(LONG LineWidth) = 0;  // 19
  // A class that also inherits IQvSaveVectorData overrides both AppendPoint methods with one body,
  // as the signatures match. Behavior that must differ between text and vector objects needs
  // separate classes or a check inside.
  virtual HRESULT STDMETHODCALLTYPE AppendPoint(LONG X, LONG Y) = 0;  // 20
  virtual HRESULT STDMETHODCALLTYPE AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) = 0;  // 21
  virtual HRESULT STDMETHODCALLTYPE AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, VARIANT_BOOL Filled) = 0;  // 22
  virtual HRESULT STDMETHODCALLTYPE AppendRoundedRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG RadiusX,
                                                           LONG RadiusY, VARIANT_BOOL Filled) = 0;  // 23
};

// Cells are addressed column first, then row, in each method that takes both. All these numbers
// are LONG, so a swapped pair compiles and reaches the wrong cell.
struct IQvSaveTableData : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE EndObject() = 0;  // 4
  // Takes one width and one height for the whole table, where CreateTableStorage2 takes arrays
  // bounded by NoColumns and NoRows. Three columns of width 100 are ColWidth 100 here and {100,
  // 100, 100} there.
  virtual HRESULT STDMETHODCALLTYPE CreateTableStorage1(LONG NoColumns, LONG ColWidth, LONG NoRows,
                                                        LONG RowHeight) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE CreateTableStorage2(LONG NoColumns, LONG* ColWidths, LONG NoRows,
                                                        LONG* RowHeights) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE HiddenRows(LONG RowNo1, LONG RowNo2) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE HiddenColumns(LONG ColNo1, LONG ColNo2) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE MergeCells(LONG ColNo1, LONG RowNo1, LONG ColNo2, LONG RowNo2) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE SetBorder1(LONG lColNo1, LONG lRowNo1, LONG lColNo2, LONG lRowNo2,
                                               LONG lBorder, QV_BORDER_STYLE eStyle, LONG lWidth, LONG lColor) = 0;  // 10
  // Replaces the style enum of SetBorder1 with Factor and Pattern, the same pair that
  // AppendLineStipple takes; the other arguments are unchanged.
  virtual HRESULT STDMETHODCALLTYPE SetBorder2(LONG lColNo1, LONG lRowNo1, LONG lColNo2, LONG lRowNo2,
                                               LONG lBorder, LONG Factor, LONG Pattern, LONG lWidth,
                                               LONG lColor) = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE SetBackground1(LONG ColNo1, LONG RowNo1, LONG ColNo2, LONG RowNo2,
                                                   LONG BackColor, LONG PatternColor, QV_PATTERN Pattern) = 0;  // 12
  // In a parameter list Pattern[8] is just a BYTE pointer: the compiler does not check that 8
  // bytes are supplied, and sizeof(Pattern) yields the pointer's size.
  virtual HRESULT STDMETHODCALLTYPE SetBackground2(LONG ColNo1, LONG RowNo1, LONG ColNo2, LONG RowNo2,
                                                   LONG BackColor, LONG PatternColor, BYTE Pattern[8]) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE SetLogFont(LONG ColNo1, LONG RowNo1, LONG ColNo2, LONG RowNo2,
                                               LONG StructSize, BYTE* LogFont) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE SetTextAlignment(LONG ColNo1, LONG RowNo1, LONG ColNo2, LONG RowNo2,
                                                     LONG alignment) = 0;  // 15
  virtual HRESULT STDMETHODCALLTYPE SetTextColor1(LONG ColNo1, LONG RowNo1, LONG ColNo2, LONG RowNo2,
                                                  LONG Color) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE SetTextColor2(LONG ColNo1, LONG RowNo1, LONG ColNo2, LONG RowNo2,
                                                  LONG Red, LONG Green, LONG Blue) = 0;  // 17
  // From here on a method names a single cell by ColNo and RowNo, while the Set methods above take
  // two column and row pairs. Font, alignment and color exist in both groups, so choose by what is
  // addressed.
  virtual HRESULT STDMETHODCALLTYPE AppendFontInfo(LONG ColNo, LONG RowNo, QV_FONT_INFO Type, VARIANT Value) = 0;  // 18
  virtual HRESULT STDMETHODCALLTYPE AppendLogFont(LONG ColNo, LONG RowNo, LONG StructSize, BYTE* LogFont) = 0;  // 19
  virtual HRESULT STDMETHODCALLTYPE AppendTextAlignment(LONG ColNo, LONG RowNo, LONG alignment) = 0;  // 20
  virtual HRESULT STDMETHODCALLTYPE AppendTextColor1(LONG ColNo, LONG RowNo, LONG Color) = 0;  // 21
  virtual HRESULT STDMETHODCALLTYPE AppendTextColor2(LONG ColNo, LONG RowNo, LONG Red, LONG Green, LONG Blue) = 0;  // 22
  virtual HRESULT STDMETHODCALLTYPE AppendTextJustification(LONG ColNo, LONG RowNo, LONG BreakExtra,
                                                            LONG BreakCount) = 0;  // 23
  // Shares its name with IQvSaveMetaData::AppendMetaData but not its arguments: this one attaches
  // a tagged VARIANT to a cell, that one takes a byte buffer. In a class inheriting both they are
  // two overloads.
  virtual HRESULT STDMETHODCALLTYPE AppendMetaData(LONG ColNo, LONG RowNo, BSTR Tag, VARIANT Data) = 0;  // 24
  virtual HRESULT STDMETHODCALLTYPE AppendStandardText(LONG ColNo, LONG RowNo, LONG X, LONG Y, BSTR Text) = 0;  // 25
  // After the cell, the arguments match IQvSaveTextData::AppendSpacedText one for one, so both can
  // feed the same code; likewise for the standard and tabbed forms.
  virtual HRESULT STDMETHODCALLTYPE AppendSpacedText(LONG ColNo, LONG RowNo, LONG X, LONG Y, BSTR Text,
                                                     LONG NoCharWidths, LONG* CharWidths) = 0;  // 26
  virtual HRESULT STDMETHODCALLTYPE AppendTabbedText(LONG ColNo, LONG RowNo, LONG X, LONG Y, BSTR Text,
                                                     LONG TabOrigin, LONG NoTabStops, LONG* TabStops) = 0;  // 27
};

// The storage call carries the extent, mapping mode and format flag; AppendMetaData brings only
// bytes, so the implementer has to remember those settings from CreateMetaStorage.
struct IQvSaveMetaData : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE EndObject() = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE CreateMetaStorage(LONG BufferSize, tagRECT* ExtentRect, LONG MapMode,
                                                      VARIANT_BOOL Enhanced) = 0;  // 5
  // BufferSize here measures this call's buffer, while the one in CreateMetaStorage comes with no
  // data. An implementer that allocates by the first should check the second before copying.
  virtual HRESULT STDMETHODCALLTYPE AppendMetaData(LONG BufferSize, BYTE* Metadata) = 0;  // 6
};

// Type and IID on a line must name the same interface. A wrong pairing would hand out a pointer
// with a different method table: slot 5 is EndObject in IQvSaveStructure but AppendDrawColor1 in
// IQvSaveVectorData.
QV_INTERFACE_ID(IQvSaveStructure, IID_IQvSaveStructure);
QV_INTERFACE_ID(IQvSaveVectorData, IID_IQvSaveVectorData);
QV_INTERFACE_ID(IQvSaveVectorDataD, IID_IQvSaveVectorDataD);
QV_INTERFACE_ID(IQvSaveVectorData3D, IID_IQvSaveVectorData3D);
QV_INTERFACE_ID(IQvSaveRasterData, IID_IQvSaveRasterData);
QV_INTERFACE_ID(IQvSaveTextData, IID_IQvSaveTextData);
QV_INTERFACE_ID(IQvSaveTableData, IID_IQvSaveTableData);
QV_INTERFACE_ID(IQvSaveMetaData, IID_IQvSaveMetaData);
