/*
 * Records the drawing calls made on a vector block and later plays them into a save object. Each
 * Append method stores its own name and its arguments in order, draws nothing and answers S_OK.
 * Replay walks the stored calls, looks each name up in a table of small functions and calls the
 * matching save method. The two halves are joined only by the method name and the argument
 * positions, so a change to one needs the same change in the other.
 */
#include "host/VectorBlock.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvhost {

QV_HOST_BLOCK_KIND(QV_VECTOR_BLOCK, HostVectorBlock);

namespace {

// The element counts of the arrays a call hands over: a negative count copies nothing.
int64_t Points(LONG n) { return n > 0 ? 2 * static_cast<int64_t>(n) : 0; }
// One element per item, where Points above counts an x and a y for each: Points(5) is 10 and
// Count(5) is 5. Points widens to 64 bits before doubling, so a large count cannot overflow.
int64_t Count(LONG n) { return n > 0 ? n : 0; }
// LONG is 32 bits wide on Windows, so the elements can be read in place; a null pointer stays
// null.
const int32_t* Ints(const LONG* p) { return reinterpret_cast<const int32_t*>(p); }

}  // namespace

// Leaves a trace of the call in the record, with the failure as its result, before refusing it. On
// replay, a name the table lacks is passed over.
HRESULT HostVectorBlock::Unexpected(const char* method) {
  Record(method).result = E_NOTIMPL;
  return E_NOTIMPL;
}

// The replay reads the name from argument 0 and the value from argument 1, and does not pass Type
// on.
HRESULT HostVectorBlock::PutAttribute(BSTR Name, VARIANT Value, LONG Type) {
  return RecordPutAttribute(Name, Value, Type);
}

// The replay table has no entry for this name; Replay closes the save object itself through
// EndObject.
HRESULT HostVectorBlock::EndBlock() { return RecordEndBlock(); }

// The positions matter, not the labels: the replay reads red, green and blue as arguments 0, 1 and
// 2 and hands them to AppendDrawColor1. Values are stored unchecked, here and in the methods
// below.
HRESULT HostVectorBlock::AppendDrawColor(LONG Red, LONG Green, LONG Blue) {
  Record("AppendDrawColor", {Arg::I32("Red", Red), Arg::I32("Green", Green), Arg::I32("Blue", Blue)});
  return S_OK;
}
// Replayed as AppendDrawColor3, which takes no arguments.
HRESULT HostVectorBlock::AppendDrawColorBack() {
  Record("AppendDrawColorBack");
  return S_OK;
}
HRESULT HostVectorBlock::AppendFillColor(LONG Red, LONG Green, LONG Blue) {
  Record("AppendFillColor", {Arg::I32("Red", Red), Arg::I32("Green", Green), Arg::I32("Blue", Blue)});
  return S_OK;
}
// Replayed as AppendFillColor3, the counterpart of the draw colour call.
HRESULT HostVectorBlock::AppendFillColorBack() {
  Record("AppendFillColorBack");
  return S_OK;
}
HRESULT HostVectorBlock::AppendLayer(LONG LayerNumber) {
  Record("AppendLayer", {Arg::I32("LayerNumber", LayerNumber)});
  return S_OK;
}
HRESULT HostVectorBlock::AppendPen(LONG PenNumber) {
  Record("AppendPen", {Arg::I32("PenNumber", PenNumber)});
  return S_OK;
}
// The enum is stored as a plain integer and cast back on replay.
HRESULT HostVectorBlock::AppendPolyFillMode(QV_POLY_FILL_MODE PolyFillMode) {
  Record("AppendPolyFillMode", {Arg::I32("PolyFillMode", PolyFillMode)});
  return S_OK;
}
HRESULT HostVectorBlock::AppendLineStyle(LONG LineStyle) {
  Record("AppendLineStyle", {Arg::I32("LineStyle", LineStyle)});
  return S_OK;
}
HRESULT HostVectorBlock::AppendLineWidth(LONG LineWidth) {
  Record("AppendLineWidth", {Arg::I32("LineWidth", LineWidth)});
  return S_OK;
}
HRESULT HostVectorBlock::AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) {
  Record("AppendLine", {Arg::I32("X1", X1), Arg::I32("Y1", Y1), Arg::I32("X2", X2), Arg::I32("Y2", Y2)});
  return S_OK;
}
HRESULT HostVectorBlock::AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, VARIANT_BOOL Filled) {
  Record("AppendRectangle", {Arg::I32("X1", X1), Arg::I32("Y1", Y1), Arg::I32("X2", X2), Arg::I32("Y2", Y2),
                             Arg::Bool("Filled", Filled)});
  return S_OK;
}
HRESULT HostVectorBlock::AppendCircle(LONG CenterX, LONG CenterY, LONG Radius, VARIANT_BOOL Filled) {
  Record("AppendCircle", {Arg::I32("CenterX", CenterX), Arg::I32("CenterY", CenterY), Arg::I32("Radius", Radius),
                          Arg::Bool("Filled", Filled)});
  return S_OK;
}
// A float widens to double without loss, so the cast back to float on replay gives the same
// rotation.
HRESULT HostVectorBlock::AppendEllipse(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, FLOAT Rotation,
                                       VARIANT_BOOL Filled) {
  Record("AppendEllipse", {Arg::I32("CenterX", CenterX), Arg::I32("CenterY", CenterY), Arg::I32("RadiusX", RadiusX),
                           Arg::I32("RadiusY", RadiusY), Arg::F64("Rotation", Rotation),
                           Arg::Bool("Filled", Filled)});
  return S_OK;
}
// Replayed as AppendArc3, with the three angles cast back to float.
HRESULT HostVectorBlock::AppendArc(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, FLOAT StartAngle,
                                   FLOAT SpanAngle, FLOAT Rotation) {
  Record("AppendArc", {Arg::I32("CenterX", CenterX), Arg::I32("CenterY", CenterY), Arg::I32("RadiusX", RadiusX),
                       Arg::I32("RadiusY", RadiusY), Arg::F64("StartAngle", StartAngle),
                       Arg::F64("SpanAngle", SpanAngle), Arg::F64("Rotation", Rotation)});
  return S_OK;
}
// The count is stored as given and also sets how many numbers are taken: 3 points mean 6. A count
// of zero or less gives an empty array beside the unchanged count.
HRESULT HostVectorBlock::AppendPolygon(LONG NoPoints, LONG* Polygon, VARIANT_BOOL Filled) {
  Record("AppendPolygon", {Arg::I32("NoPoints", NoPoints), Arg::IntArray("Polygon", Ints(Polygon), Points(NoPoints)),
                           Arg::Bool("Filled", Filled)});
  return S_OK;
}
// Two arrays with separate lengths: for 2 polygons of 4 and 3 points, PointsPerPolygon gives 2
// numbers and Polygons gives 14. Nothing compares the sum of the first with TotalPoints, so the
// caller must keep them in step.
HRESULT HostVectorBlock::AppendPolyPolygon(LONG NoPolygons, LONG* PointsPerPolygon, LONG TotalPoints, LONG* Polygons,
                                           VARIANT_BOOL Filled) {
  Record("AppendPolyPolygon",
         {Arg::I32("NoPolygons", NoPolygons),
          Arg::IntArray("PointsPerPolygon", Ints(PointsPerPolygon), Count(NoPolygons)),
          Arg::I32("TotalPoints", TotalPoints), Arg::IntArray("Polygons", Ints(Polygons), Points(TotalPoints)),
          Arg::Bool("Filled", Filled)});
  return S_OK;
}
HRESULT HostVectorBlock::AppendDrawMode(LONG DrawMode) {
  Record("AppendDrawMode", {Arg::I32("DrawMode", DrawMode)});
  return S_OK;
}
// No open or closed state is kept; the clip calls are plain entries, and their order in the record
// is what holds the region together.
HRESULT HostVectorBlock::StartClipRegion(LONG NoPoints, LONG* Region) {
  Record("StartClipRegion", {Arg::I32("NoPoints", NoPoints), Arg::IntArray("Region", Ints(Region), Points(NoPoints))});
  return S_OK;
}
HRESULT HostVectorBlock::AppendClipRegion(LONG NoPoints, LONG* Region) {
  Record("AppendClipRegion", {Arg::I32("NoPoints", NoPoints), Arg::IntArray("Region", Ints(Region), Points(NoPoints))});
  return S_OK;
}
HRESULT HostVectorBlock::EndClipRegion() {
  Record("EndClipRegion");
  return S_OK;
}
// A null Text is not the same as an empty one: the replay checks the argument's null mark and
// passes null on again.
HRESULT HostVectorBlock::AppendTextElement(LONG X1, LONG Y1, LONG X2, LONG Y2, DOUBLE Rotation, LONG Height,
                                           LONG Alignment, BSTR Text) {
  Record("AppendTextElement", {Arg::I32("X1", X1), Arg::I32("Y1", Y1), Arg::I32("X2", X2), Arg::I32("Y2", Y2),
                               Arg::F64("Rotation", Rotation), Arg::I32("Height", Height),
                               Arg::I32("Alignment", Alignment), Arg::Text("Text", Text)});
  return S_OK;
}
// BufferSize alone decides how many bytes are taken; the header inside the DIB is not consulted.
HRESULT HostVectorBlock::AppendDib(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG BufferSize, BYTE* DibData, LONG Rop) {
  Record("AppendDib", {Arg::I32("X1", X1), Arg::I32("Y1", Y1), Arg::I32("X2", X2), Arg::I32("Y2", Y2),
                       Arg::I32("BufferSize", BufferSize), Arg::ByteArray("DibData", DibData, Count(BufferSize)),
                       Arg::I32("Rop", Rop)});
  return S_OK;
}
HRESULT HostVectorBlock::AppendLineWeight(LONG LineWeight) {
  Record("AppendLineWeight", {Arg::I32("LineWeight", LineWeight)});
  return S_OK;
}
HRESULT HostVectorBlock::AppendLineAttributes(LONG LineAttrib) {
  Record("AppendLineAttributes", {Arg::I32("LineAttrib", LineAttrib)});
  return S_OK;
}
// One number per dash, so the length comes from Count and not from Points: 3 dashes mean 3
// numbers.
HRESULT HostVectorBlock::AppendLineDash(LONG NumDash, LONG* DashList) {
  Record("AppendLineDash", {Arg::I32("NumDash", NumDash), Arg::IntArray("DashList", Ints(DashList), Count(NumDash))});
  return S_OK;
}
// The length is BufferSize and is not worked out from Width and Height, so the caller must pass
// the pattern's true size.
HRESULT HostVectorBlock::DefineFillPattern(LONG Index, LONG Width, LONG Height, LONG BufferSize, BYTE* Pattern) {
  Record("DefineFillPattern", {Arg::I32("Index", Index), Arg::I32("Width", Width), Arg::I32("Height", Height),
                               Arg::I32("BufferSize", BufferSize),
                               Arg::ByteArray("Pattern", Pattern, Count(BufferSize))});
  return S_OK;
}
HRESULT HostVectorBlock::AppendFillStyle(LONG Type, LONG Style) {
  Record("AppendFillStyle", {Arg::I32("Type", Type), Arg::I32("Style", Style)});
  return S_OK;
}
// The two halves of the handle stay separate arguments and reach the save object the same way.
HRESULT HostVectorBlock::AppendEntity(LONG Type, LONG HandleLow, LONG HandleHigh) {
  Record("AppendEntity", {Arg::I32("Type", Type), Arg::I32("HandleLow", HandleLow), Arg::I32("HandleHigh", HandleHigh)});
  return S_OK;
}

// ---- replay through a save object ----------------------------------------------------------------
namespace {

// A missing argument reads as 0, so a short record cannot be read past its end; D does the same
// with 0.0.
LONG L(const RecordedCall& c, size_t i) { return i < c.args.size() ? static_cast<LONG>(c.args[i].i) : 0; }
double D(const RecordedCall& c, size_t i) { return i < c.args.size() ? c.args[i].d : 0.0; }
// Narrows to 16 bits, which keeps both usual values: 0 stays 0 and VARIANT_TRUE stays -1.
VARIANT_BOOL B(const RecordedCall& c, size_t i) { return static_cast<VARIANT_BOOL>(L(c, i)); }

// Returns a copy, which gives the save methods the writable pointer they ask for. The added
// element is not part of the data: a triangle yields 7 numbers, but the count passed along is
// still 3 points.
std::vector<LONG> LongArray(const RecordedCall& c, size_t i) {
  std::vector<LONG> out;
  if (i < c.args.size())
    for (int64_t v : c.args[i].ints) out.push_back(static_cast<LONG>(v));
  out.push_back(0);  // never an empty array: the pointer stays valid
  return out;
}
// The byte counterpart of LongArray, with the same extra element at the end.
std::vector<BYTE> ByteArray(const RecordedCall& c, size_t i) {
  std::vector<BYTE> out;
  if (i < c.args.size()) out = c.args[i].bytes;
  out.push_back(0);
  return out;
}

using Replayer = std::function<HRESULT(IQvSaveVectorData*, const RecordedCall&)>;

// Keys must equal the names given to Record letter for letter; a mismatch raises no error but
// makes the replay skip that call. The table is built on first use and then shared.
const std::map<std::string, Replayer>& Replayers() {
  static const std::map<std::string, Replayer> table = {
      {"PutAttribute",
       [](IQvSaveVectorData* s, const RecordedCall& c) {
         // Unlike the drawing calls, which fall back to zeros, an attribute without both its name
         // and value is refused.
         if (c.args.size() < 2) return E_INVALIDARG;
         BSTR name = NewBstr(c.args[0].text);
         // The result is held in hr so that the name can be freed before returning, on failure
         // too.
         const HRESULT hr = s->PutAttribute(name, c.args[1].variant.get());
         SysFreeString(name);
         return hr;
       }},
      {"AppendDrawColor", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendDrawColor1(L(c, 0), L(c, 1), L(c, 2));
       }},
      {"AppendDrawColorBack", [](IQvSaveVectorData* s, const RecordedCall&) { return s->AppendDrawColor3(); }},
      {"AppendFillColor", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendFillColor1(L(c, 0), L(c, 1), L(c, 2));
       }},
      {"AppendFillColorBack", [](IQvSaveVectorData* s, const RecordedCall&) { return s->AppendFillColor3(); }},
      {"AppendLayer", [](IQvSaveVectorData* s, const RecordedCall& c) { return s->AppendLayer(L(c, 0)); }},
      {"AppendPen", [](IQvSaveVectorData* s, const RecordedCall& c) { return s->AppendPen(L(c, 0)); }},
      {"AppendPolyFillMode", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendPolyFillMode(static_cast<QV_POLY_FILL_MODE>(L(c, 0)));
       }},
      {"AppendLineStyle", [](IQvSaveVectorData* s, const RecordedCall& c) { return s->AppendLineStyle(L(c, 0)); }},
      {"AppendLineWidth", [](IQvSaveVectorData* s, const RecordedCall& c) { return s->AppendLineWidth(L(c, 0)); }},
      {"AppendLine", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendLine(L(c, 0), L(c, 1), L(c, 2), L(c, 3));
       }},
      {"AppendRectangle", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendRectangle(L(c, 0), L(c, 1), L(c, 2), L(c, 3), B(c, 4));
       }},
      {"AppendCircle", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendCircle(L(c, 0), L(c, 1), L(c, 2), B(c, 3));
       }},
      {"AppendEllipse", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendEllipse(L(c, 0), L(c, 1), L(c, 2), L(c, 3), static_cast<float>(D(c, 4)), B(c, 5));
       }},
      {"AppendArc", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendArc3(L(c, 0), L(c, 1), L(c, 2), L(c, 3), static_cast<float>(D(c, 4)),
                              static_cast<float>(D(c, 5)), static_cast<float>(D(c, 6)));
       }},
      {"AppendPolygon", [](IQvSaveVectorData* s, const RecordedCall& c) {
         // A named local keeps the buffer alive until the call has returned.
         std::vector<LONG> points = LongArray(c, 1);
         return s->AppendPolygon(L(c, 0), points.data(), B(c, 2));
       }},
      {"AppendPolyPolygon", [](IQvSaveVectorData* s, const RecordedCall& c) {
         // The arrays sit at positions 1 and 3, each after the count that describes it at 0 and 2.
         std::vector<LONG> counts = LongArray(c, 1), points = LongArray(c, 3);
         return s->AppendPolyPolygon(L(c, 0), counts.data(), L(c, 2), points.data(), B(c, 4));
       }},
      {"AppendDrawMode", [](IQvSaveVectorData* s, const RecordedCall& c) { return s->AppendDrawMode(L(c, 0)); }},
      {"StartClipRegion", [](IQvSaveVectorData* s, const RecordedCall& c) {
         std::vector<LONG> points = LongArray(c, 1);
         return s->StartClipRegion(L(c, 0), points.data());
       }},
      {"AppendClipRegion", [](IQvSaveVectorData* s, const RecordedCall& c) {
         std::vector<LONG> points = LongArray(c, 1);
         return s->AppendClipRegion(L(c, 0), points.data());
       }},
      {"EndClipRegion", [](IQvSaveVectorData* s, const RecordedCall&) { return s->EndClipRegion(); }},
      {"AppendTextElement",
       [](IQvSaveVectorData* s, const RecordedCall& c) {
         // Text is the eighth argument. A missing or null one is sent as null, which SysFreeString
         // below accepts.
         BSTR text = (c.args.size() > 7 && !c.args[7].isNull) ? NewBstr(c.args[7].text) : nullptr;
         const HRESULT hr = s->AppendTextElement(L(c, 0), L(c, 1), L(c, 2), L(c, 3), D(c, 4), L(c, 5), L(c, 6), text);
         SysFreeString(text);
         return hr;
       }},
      {"AppendDib", [](IQvSaveVectorData* s, const RecordedCall& c) {
         std::vector<BYTE> dib = ByteArray(c, 5);
         // The size is the recorded argument 4 and not dib.size(), which is one larger because of
         // the added byte.
         return s->AppendDib(L(c, 0), L(c, 1), L(c, 2), L(c, 3), L(c, 4), dib.data(), L(c, 6));
       }},
      {"AppendLineWeight", [](IQvSaveVectorData* s, const RecordedCall& c) { return s->AppendLineWeight(L(c, 0)); }},
      {"AppendLineAttributes",
       [](IQvSaveVectorData* s, const RecordedCall& c) { return s->AppendLineAttributes(L(c, 0)); }},
      {"AppendLineDash", [](IQvSaveVectorData* s, const RecordedCall& c) {
         std::vector<LONG> dashes = LongArray(c, 1);
         return s->AppendLineDash(L(c, 0), dashes.data());
       }},
      {"DefineFillPattern", [](IQvSaveVectorData* s, const RecordedCall& c) {
         std::vector<BYTE> pattern = ByteArray(c, 4);
         // Here too the recorded size, argument 3, is passed and not the vector's own length.
         return s->DefineFillPattern(L(c, 0), L(c, 1), L(c, 2), L(c, 3), pattern.data());
       }},
      {"AppendFillStyle", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendFillStyle(L(c, 0), L(c, 1));
       }},
      {"AppendEntity", [](IQvSaveVectorData* s, const RecordedCall& c) {
         return s->AppendEntity(L(c, 0), L(c, 1), L(c, 2));
       }},
  };
  return table;
}

}  // namespace

// An unknown name answers S_FALSE, a success code, so a caller that tests with FAILED carries on,
// while the value still tells that nothing was sent.
HRESULT ReplayVectorCall(IQvSaveVectorData* save, const RecordedCall& call) {
  const auto& table = Replayers();
  auto it = table.find(call.method);
  return it == table.end() ? S_FALSE : it->second(save, call);
}

HRESULT HostVectorBlock::Replay(IUnknown* saveObject) {
  HostRef<IQvSaveVectorData> save = QueryAs<IQvSaveVectorData>(saveObject);
  if (!save) return E_NOINTERFACE;
  HRESULT result = S_OK;
  // A failed call does not stop the loop; the remaining calls are still sent.
  for (const RecordedCall& call : Calls()) {
    const HRESULT hr = ReplayVectorCall(save.get(), call);
    // Keeps the first failure: results of S_OK, E_FAIL and E_INVALIDARG leave E_FAIL.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  // The object is ended once, even after a failed call. The result of ending it counts only when
  // no earlier call failed.
  const HRESULT ended = save->EndObject();
  return SUCCEEDED(result) ? ended : result;
}

}  // namespace qvhost
