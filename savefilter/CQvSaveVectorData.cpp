/*
 * Turns the attributes and drawing calls that a host makes for one vector block into the block's
 * head and its records. PutAttribute only stores values; BuildHeader lays them out later, so they
 * have to be set before the head is built. A method that writes a record passes Gate first, checks
 * its arguments, declares the whole length to a RecordBuilder, fills the fields in file order and
 * hands the result to AppendRecord. Fixed serves shapes made of 4-byte fields, Points serves point
 * lists, and State sends single values through AppendState. One group of methods answers S_OK and
 * writes nothing.
 */
#include "savefilter/CQvSaveVectorData.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <type_traits>

#include "foundation/common/TextUtil.h"
#include "savefilter/SaveHost.h"

using qv::RecordBuilder;

namespace {

// Rectangles, circles, ellipses and polygons are filled for -1 and 1; a poly-polygon only for -1.
bool IsFilled(VARIANT_BOOL filled) { return filled == -1 || filled == 1; }
// With a Filled of 1 a polygon is written filled but a poly-polygon is not, so the two tests
// cannot be merged without changing the output.
bool IsFilledStrict(VARIANT_BOOL filled) { return filled == -1; }

// Adds 3 and clears the two low bits: 5 becomes 8, while 8 and 0 stay as they are. The 64-bit type
// keeps a size near the LONG maximum from overflowing when 3 is added.
int64_t RoundUp4(int64_t n) { return (n + 3) & ~int64_t(3); }

// A double narrowed to a float without leaving the float range undefined: beyond it the value
// becomes the infinity of its sign, as IEEE rounding gives.
float NarrowToFloat(double v) {
  // A NaN fails both range comparisons below, so it is answered here with one fixed quiet NaN,
  // whatever sign or payload came in.
  if (std::isnan(v)) return std::nanf("");
  if (v > static_cast<double>(FLT_MAX)) return INFINITY;
  if (v < -static_cast<double>(FLT_MAX)) return -INFINITY;
  return static_cast<float>(v);
}

void PutField(RecordBuilder& r, LONG v) { r.I32(v); }
void PutField(RecordBuilder& r, float v) { r.F32(v); }

}  // namespace

// On failure of CreateSaveObject its error is passed on and no binding takes place. On success the
// context, descriptor and skip flag are set before the caller gets the object back, so no record
// method can run on an unbound object.
HRESULT CQvSaveVectorData::Create(std::shared_ptr<qv::SaveContext> context, IQvDescriptorNative* descriptor,
                                  bool skip, IUnknown** object) {
  CQvSaveVectorData* p = nullptr;
  HRESULT hr = qv::CreateSaveObject(object, &p);
  if (FAILED(hr)) return hr;
  p->SetContext(std::move(context));
  p->SetDescriptor(descriptor);
  p->SetSkip(skip);
  return S_OK;
}

// ---- head ------------------------------------------------------------------------------------

STDMETHODIMP CQvSaveVectorData::PutAttribute(BSTR Name, VARIANT Value) {
  // Converting the texts can run out of memory: answered E_OUTOFMEMORY, never thrown to the host.
  try {
    const std::string name = qv::ToAnsi(Name);
    // A value that holds no string leaves the old text in place, so the name keeps its default
    // until a string arrives. The nested conditional yields the head field itself, which the
    // converted text is then assigned to. An empty source or handle means that its section is left
    // out of the head.
    if (name == "BlockName" || name == "BlockSource" || name == "BlockHandle") {
      if (auto text = qv::VariantBstr(Value))
        (name == "BlockName" ? head_.name : name == "BlockSource" ? head_.source : head_.handle) =
            qv::ToAnsi(*text, qv::kMaxBlockTextBytes);
    } else if (name == "BlockAttributes") {
      // The old collection is dropped before the new value is looked at. A value without an
      // object, or an object that does not offer IQvAttribute, therefore leaves the block with no
      // attribute section.
      attributes_.Release();
      if (IUnknown* unknown = qv::VariantUnknown(Value))
        unknown->QueryInterface(IID_IQvAttribute, reinterpret_cast<void**>(&attributes_));
    } else if (name == "BlockClipping") {
      // Only a true VT_BOOL counts, and only -1 switches clipping on; a boolean holding 1 gives 0
      // here, unlike in IsFilled. A value of another type changes nothing.
      if (Value.vt == VT_BOOL) head_.blockClipping = Value.boolVal == VARIANT_TRUE ? 1 : 0;
    } else {
      struct Crop {
        const char* name;
        int32_t qv::VectorHead::*field;
      };
      // The tables pair an attribute name with the head member it sets, so a further numeric
      // attribute needs just one more row. Crops are stored as 32-bit integers, transforms as the
      // doubles they came in.
      static constexpr Crop crops[] = {{"CropMinX", &qv::VectorHead::cropMinX},
                                       {"CropMinY", &qv::VectorHead::cropMinY},
                                       {"CropMaxX", &qv::VectorHead::cropMaxX},
                                       {"CropMaxY", &qv::VectorHead::cropMaxY}};
      struct Transform {
        const char* name;
        double qv::VectorHead::*field;
      };
      static constexpr Transform transforms[] = {
          {"Rotation", &qv::VectorHead::rotation}, {"ScaleX", &qv::VectorHead::scaleX},
          {"ScaleY", &qv::VectorHead::scaleY},     {"ScaleZ", &qv::VectorHead::scaleZ},
          {"InsertX", &qv::VectorHead::insertX},   {"InsertY", &qv::VectorHead::insertY},
          {"InsertZ", &qv::VectorHead::insertZ}};
      const std::optional<double> value = qv::VariantDouble(Value);
      // A value that gives no number is ignored and still answered S_OK, and so is a name found in
      // neither table. The host thus gets no error for an attribute this block does not use.
      if (!value) return S_OK;
      for (const Crop& c : crops)
        if (name == c.name) head_.*c.field = qv::SaturatingInt32(*value);
      for (const Transform& t : transforms)
        if (name == t.name) head_.*t.field = *value;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CQvSaveVectorData::BuildHeader(std::vector<uint8_t>& out) {
  // The flag follows the presence of the collection, not of its pairs: when the names cannot be
  // enumerated or there are none, the section is still written, with a count of 0.
  head_.hasAttributes = attributes_ != nullptr;
  // Clearing first keeps the pairs from doubling should the head be built a second time.
  head_.pairs.clear();
  if (attributes_) {
    // The pairs are collected first, so that the count written is the number of pairs that
    // follow; a value that cannot be read is written empty.
    CComPtr<IUnknown> names;
    if (SUCCEEDED(attributes_->EnumNames(&names)) && names) {
      qv::ForEachEnumerated(names, [&](const VARIANT& element) {
        // A name that is not a string is left out of both the list and the count. With two string
        // names and one number among the elements, the head says 2 and two pairs follow.
        if (element.vt != VT_BSTR) return;
        CComVariant value;
        std::string text;
        if (SUCCEEDED(attributes_->GetAttribute(element.bstrVal, nullptr, &value))) text = qv::VariantText(value);
        head_.pairs.emplace_back(qv::ToAnsi(element.bstrVal), std::move(text));
      });
    }
  }
  // BuildVectorHead fails when a text cannot be written with its length; out may then hold part of
  // a head and must not be used.
  return qv::BuildVectorHead(head_, out) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CQvSaveVectorData::EndObject() { return EndBlock(); }

STDMETHODIMP CQvSaveVectorData::GetInterfaceVersion(LONG* Version) {
  // Gate is not involved, so the version can be asked for at any time without affecting the block.
  if (Version == nullptr) return E_POINTER;
  *Version = qv::kVectorInterfaceVersion;
  return S_OK;
}

// ---- state records ---------------------------------------------------------------------------

HRESULT CQvSaveVectorData::State(int32_t code, int32_t value) {
  // S_FALSE is the answer that lets a call go on. Any other result, success or error, goes back to
  // the host unchanged and nothing is appended. The other record methods use the same test.
  HRESULT hr = Gate();
  if (hr != S_FALSE) return hr;
  return AppendState(code, value);
}

STDMETHODIMP CQvSaveVectorData::AppendDrawColor1(LONG Red, LONG Green, LONG Blue) {
  return State(qv::VECTOR_STATE_DRAW_COLOR, qv::PackColor(Red, Green, Blue));
}
STDMETHODIMP CQvSaveVectorData::AppendDrawColor2(LONG Color) { return State(qv::VECTOR_STATE_DRAW_COLOR, Color); }
// The code alone carries the meaning here; the 0 just fills the value that a state record has to
// have.
STDMETHODIMP CQvSaveVectorData::AppendDrawColor3() { return State(qv::VECTOR_STATE_DRAW_COLOR_BACK, 0); }
STDMETHODIMP CQvSaveVectorData::AppendFillColor1(LONG Red, LONG Green, LONG Blue) {
  return State(qv::VECTOR_STATE_FILL_COLOR, qv::PackColor(Red, Green, Blue));
}
STDMETHODIMP CQvSaveVectorData::AppendFillColor2(LONG Color) { return State(qv::VECTOR_STATE_FILL_COLOR, Color); }
STDMETHODIMP CQvSaveVectorData::AppendFillColor3() { return State(qv::VECTOR_STATE_FILL_COLOR_BACK, 0); }
STDMETHODIMP CQvSaveVectorData::AppendLayer(LONG LayerNumber) { return State(qv::VECTOR_STATE_LAYER, LayerNumber); }
STDMETHODIMP CQvSaveVectorData::AppendPen(LONG PenNumber) { return State(qv::VECTOR_STATE_PEN, PenNumber); }
STDMETHODIMP CQvSaveVectorData::AppendPolyFillMode(QV_POLY_FILL_MODE PolyFillMode) {
  return State(qv::VECTOR_STATE_POLY_FILL_MODE, PolyFillMode);
}
STDMETHODIMP CQvSaveVectorData::AppendLineStyle(LONG LineStyle) {
  return State(qv::VECTOR_STATE_LINE_STYLE, LineStyle);
}
STDMETHODIMP CQvSaveVectorData::AppendLineWidth(LONG LineWidth) {
  return State(qv::VECTOR_STATE_LINE_WIDTH, LineWidth);
}
STDMETHODIMP CQvSaveVectorData::AppendDrawMode(LONG DrawMode) { return State(qv::VECTOR_STATE_DRAW_MODE, DrawMode); }
STDMETHODIMP CQvSaveVectorData::AppendLineWeight(LONG LineWeight) {
  return State(qv::VECTOR_STATE_LINE_WEIGHT, LineWeight);
}
STDMETHODIMP CQvSaveVectorData::AppendLineAttributes(LONG LineAttrib) {
  return State(qv::VECTOR_STATE_LINE_ATTRIBUTES, LineAttrib);
}

// ---- records ---------------------------------------------------------------------------------

template <class... Fields>
HRESULT CQvSaveVectorData::Fixed(int32_t code, Fields... fields) {
  // The length below counts 4 bytes for each field, so a double or a VARIANT_BOOL must not slip in
  // through an implicit conversion. Callers narrow or translate such values first.
  static_assert(((std::is_same_v<Fields, LONG> || std::is_same_v<Fields, float>) && ...));
  HRESULT hr = Gate();
  if (hr != S_FALSE) return hr;
  RecordBuilder r;
  // Four LONGs, as in AppendLine, make the head size plus 16. The fold that follows writes the
  // fields in argument order, so the order at the call is the order in the file.
  if (FAILED(hr = r.Start(code, int64_t(qv::kBlockRecordHeadSize + 4 * sizeof...(Fields))))) return hr;
  (PutField(r, fields), ...);
  return AppendRecord(r);
}

// The count is in points while the array holds two LONGs for each. Three points give a length of
// 12 + 24 = 36 and six values. A count of 0 is valid even with a null array and gives a record
// holding just the count.
HRESULT CQvSaveVectorData::Points(int32_t code, LONG count, const LONG* points) {
  HRESULT hr = Gate();
  if (hr != S_FALSE) return hr;
  if (count < 0) return E_INVALIDARG;
  if (count > 0 && points == nullptr) return E_POINTER;
  RecordBuilder r;
  // The count is widened before the multiplication, because 8 times a large LONG would overflow 32
  // bits and declare a length that is too small.
  if (FAILED(hr = r.Start(code, 12 + 8 * int64_t(count)))) return hr;
  r.I32(count);
  for (int64_t i = 0; i < 2 * int64_t(count); ++i) r.I32(points[i]);
  return AppendRecord(r);
}

STDMETHODIMP CQvSaveVectorData::AppendPoint(LONG X, LONG Y) { return Fixed(qv::VECTOR_POINT, X, Y); }

STDMETHODIMP CQvSaveVectorData::AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) {
  return Fixed(qv::VECTOR_LINE, X1, Y1, X2, Y2);
}

STDMETHODIMP CQvSaveVectorData::AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, VARIANT_BOOL Filled) {
  // Whether the shape is filled is told by the record code; the flag itself is not stored. Circle,
  // ellipse and polygon work the same way.
  return Fixed(IsFilled(Filled) ? qv::VECTOR_RECTANGLE_FILLED : qv::VECTOR_RECTANGLE, X1, Y1, X2, Y2);
}

STDMETHODIMP CQvSaveVectorData::AppendCircle(LONG CenterX, LONG CenterY, LONG Radius, VARIANT_BOOL Filled) {
  return Fixed(IsFilled(Filled) ? qv::VECTOR_CIRCLE_FILLED : qv::VECTOR_CIRCLE, CenterX, CenterY, Radius);
}

STDMETHODIMP CQvSaveVectorData::AppendEllipse(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, float Rotation,
                                              VARIANT_BOOL Filled) {
  return Fixed(IsFilled(Filled) ? qv::VECTOR_ELLIPSE_FILLED : qv::VECTOR_ELLIPSE, CenterX, CenterY, RadiusX, RadiusY,
               Rotation);
}

STDMETHODIMP CQvSaveVectorData::AppendArc3(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, float StartAngle,
                                           float SpanAngle, float Rotation) {
  return Fixed(qv::VECTOR_ARC, CenterX, CenterY, RadiusX, RadiusY, StartAngle, SpanAngle, Rotation);
}

STDMETHODIMP CQvSaveVectorData::AppendPolygon(LONG NoPoints, LONG* Polygon, VARIANT_BOOL Filled) {
  return Points(IsFilled(Filled) ? qv::VECTOR_POLYGON_FILLED : qv::VECTOR_POLYGON, NoPoints, Polygon);
}

STDMETHODIMP CQvSaveVectorData::AppendPolyPolygon(LONG NoPolygons, LONG* PointsPerPolygon, LONG TotalPoints,
                                                  LONG* Polygons, VARIANT_BOOL Filled) {
  HRESULT hr = Gate();
  if (hr != S_FALSE) return hr;
  if (NoPolygons < 0 || TotalPoints < 0) return E_INVALIDARG;
  if ((NoPolygons > 0 && PointsPerPolygon == nullptr) || (TotalPoints > 0 && Polygons == nullptr)) return E_POINTER;
  // The polygons may not claim more points than the record carries: a reader walking them would
  // run past it.
  int64_t claimed = 0;
  // Each count is checked for its sign before it is added, since a negative one could hide an
  // excess in another. The sum is 64 bits wide because many large counts together can pass the
  // LONG range.
  for (LONG i = 0; i < NoPolygons; ++i) {
    if (PointsPerPolygon[i] < 0) return E_INVALIDARG;
    claimed += PointsPerPolygon[i];
  }
  // Claiming fewer points than TotalPoints is accepted, and the surplus points are still written.
  if (claimed > TotalPoints) return E_INVALIDARG;
  RecordBuilder r;
  const int32_t code = IsFilledStrict(Filled) ? qv::VECTOR_POLYPOLYGON_FILLED : qv::VECTOR_POLYPOLYGON;
  // Two polygons of 3 and 4 points with a TotalPoints of 7 give 16 + 8 + 56 = 80 bytes. The point
  // total comes before the polygon count in the record, the reverse of the parameter order.
  if (FAILED(hr = r.Start(code, 16 + 4 * int64_t(NoPolygons) + 8 * int64_t(TotalPoints)))) return hr;
  r.I32(TotalPoints);
  r.I32(NoPolygons);
  for (LONG i = 0; i < NoPolygons; ++i) r.I32(PointsPerPolygon[i]);
  for (int64_t i = 0; i < 2 * int64_t(TotalPoints); ++i) r.I32(Polygons[i]);
  return AppendRecord(r);
}

STDMETHODIMP CQvSaveVectorData::StartClipRegion(LONG NoPoints, LONG* Region) {
  return Points(qv::VECTOR_CLIP_START, NoPoints, Region);
}
STDMETHODIMP CQvSaveVectorData::AppendClipRegion(LONG NoPoints, LONG* Region) {
  return Points(qv::VECTOR_CLIP_PART, NoPoints, Region);
}
// With no fields the record is just its code and length.
STDMETHODIMP CQvSaveVectorData::EndClipRegion() { return Fixed(qv::VECTOR_CLIP_END); }

STDMETHODIMP CQvSaveVectorData::AppendTextElement(LONG X1, LONG Y1, LONG X2, LONG Y2, double Rotation, LONG height,
                                                  LONG alignment, BSTR pText) {
  HRESULT hr = Gate();
  if (hr != S_FALSE) return hr;
  std::string text;
  try {
    text = qv::ToAnsi(pText);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  RecordBuilder r;
  // The 36 covers the code, the length and seven 4-byte fields. The text takes its size plus a
  // NUL, rounded up: 3 bytes take 4, but 4 bytes take 8.
  if (FAILED(hr = r.Start(qv::VECTOR_TEXT_ELEMENT, 36 + RoundUp4(int64_t(text.size()) + 1)))) return hr;
  r.I32(X1);
  r.I32(Y1);
  r.I32(X2);
  r.I32(Y2);
  // Rotation arrives as a double but has a 4-byte slot in the record.
  r.F32(NarrowToFloat(Rotation));
  r.I32(height);
  r.I32(alignment);
  r.Bytes(text.data(), text.size());  // the NUL and the pad bytes are already 0
  return AppendRecord(r);
}

int32_t CQvSaveVectorData::TransparentColor() {
  return qv::HostInt32(Descriptor(), u"TransparentColor").value_or(-1);
}

STDMETHODIMP CQvSaveVectorData::AppendDib(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG BufferSize, BYTE* DibData,
                                          LONG lRop) {
  HRESULT hr = Gate();
  if (hr != S_FALSE) return hr;
  if (BufferSize < 0) return E_INVALIDARG;
  if (BufferSize > 0 && DibData == nullptr) return E_POINTER;
  // Asked for again with each bitmap, and only after the arguments have passed, so a refused call
  // does not reach the host's descriptor.
  const int32_t transparent = TransparentColor();
  const bool withColor = transparent != -1;
  RecordBuilder r;
  const int64_t length = (withColor ? 36 : 32) + RoundUp4(BufferSize);
  if (FAILED(hr = r.Start(withColor ? qv::VECTOR_DIB_TRANSPARENT : qv::VECTOR_DIB, length))) return hr;
  r.I32(X1);
  r.I32(Y1);
  r.I32(X2);
  r.I32(Y2);
  r.I32(lRop);
  // The extra field sits between the raster operation and the bitmap data. The record code chosen
  // above tells a reader whether it is there.
  if (withColor) r.I32(transparent);
  r.Bytes(DibData, static_cast<size_t>(BufferSize));
  return AppendRecord(r);
}

STDMETHODIMP CQvSaveVectorData::AppendLineDash(LONG NumDash, LONG* DashList) {
  HRESULT hr = Gate();
  if (hr != S_FALSE) return hr;
  if (NumDash < 0) return E_INVALIDARG;
  if (NumDash > 0 && DashList == nullptr) return E_POINTER;
  RecordBuilder r;
  // Four dash entries give 12 + 16 = 28 bytes; an empty list gives 12.
  if (FAILED(hr = r.Start(qv::VECTOR_LINE_DASH, 12 + 4 * int64_t(NumDash)))) return hr;
  r.I32(NumDash);
  for (LONG i = 0; i < NumDash; ++i) r.I32(DashList[i]);
  return AppendRecord(r);
}

STDMETHODIMP CQvSaveVectorData::DefineFillPattern(LONG Index, LONG Width, LONG height, LONG BufferSize,
                                                  BYTE* Pattern) {
  HRESULT hr = Gate();
  if (hr != S_FALSE) return hr;
  if (BufferSize < 0) return E_INVALIDARG;
  if (BufferSize > 0 && Pattern == nullptr) return E_POINTER;
  RecordBuilder r;
  if (FAILED(hr = r.Start(qv::VECTOR_FILL_PATTERN, 28 + RoundUp4(BufferSize)))) return hr;
  r.I32(Index);
  r.I32(Width);
  r.I32(height);
  // The exact size is stored because the data is padded: 10 bytes of pattern occupy 12, and the
  // record length alone would not show where the pattern ends.
  r.I32(BufferSize);
  r.Bytes(Pattern, static_cast<size_t>(BufferSize));
  return AppendRecord(r);
}

STDMETHODIMP CQvSaveVectorData::AppendFillStyle(LONG Type, LONG Style) {
  return Fixed(qv::VECTOR_FILL_STYLE, Type, Style);
}

STDMETHODIMP CQvSaveVectorData::AppendEntity(LONG Type, LONG HandleLow, LONG HandleHigh) {
  // The high part of the handle only when there is one.
  return HandleHigh != 0 ? Fixed(qv::VECTOR_ENTITY_HIGH, Type, HandleLow, HandleHigh)
                         : Fixed(qv::VECTOR_ENTITY, Type, HandleLow);
}

// ---- methods without effect: no record, and they do not cause the head to be written ----------

STDMETHODIMP CQvSaveVectorData::AppendLineStipple(LONG, LONG) { return S_OK; }
// The arguments are not looked at either, so null pointers and negative counts are answered S_OK
// in this group.
STDMETHODIMP CQvSaveVectorData::AppendRoundedRectangle(LONG, LONG, LONG, LONG, LONG, LONG, VARIANT_BOOL) {
  return S_OK;
}
STDMETHODIMP CQvSaveVectorData::AppendArc1(LONG, LONG, LONG, LONG, LONG, LONG) { return S_OK; }
STDMETHODIMP CQvSaveVectorData::AppendArc2(LONG, LONG, LONG, LONG, LONG, LONG) { return S_OK; }
STDMETHODIMP CQvSaveVectorData::AppendBezier(LONG, LONG*) { return S_OK; }
STDMETHODIMP CQvSaveVectorData::AppendLogFont(LONG, BYTE*) { return S_OK; }
STDMETHODIMP CQvSaveVectorData::AppendText(LONG, LONG, BSTR) { return S_OK; }
STDMETHODIMP CQvSaveVectorData::AppendMarkupObject(LONG) { return S_OK; }
// No nested block is opened: records appended between this call and AppendSubBlockEnd go into the
// enclosing block.
STDMETHODIMP CQvSaveVectorData::AppendSubBlock(BSTR, BSTR, LONG, LONG) { return S_OK; }
STDMETHODIMP CQvSaveVectorData::AppendSubBlockEnd() { return S_OK; }
STDMETHODIMP CQvSaveVectorData::AppendSubBlockAttribute(BSTR, BSTR) { return S_OK; }
STDMETHODIMP CQvSaveVectorData::AppendSubBlockExtraData(BSTR, double, double, double, double, double, double,
                                                        double) {
  return S_OK;
}
