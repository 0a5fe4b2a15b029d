/*
 * Builds sixteen repeatable random-walk drawings, then replays them as pages through the module's
 * save objects into the caller's stream. Objects are ended from the inside out: block, page,
 * contents, document, and then the publisher closes the document. A save to bytes goes through a
 * memory stream and is parsed back before the bytes are returned.
 */
#include "bench/common/VectorDocument.h"

#include <cstdio>
#include <string>

using namespace qvhost;

namespace qvbench {

BenchEnvironment& Env() {
  static BenchEnvironment environment;
  return environment;
}

VectorDocument::VectorDocument() {
  for (uint32_t i = 0; i < 16; ++i) drawings_.push_back(MakeDrawing(i));
}

VectorDocument::Drawing VectorDocument::MakeDrawing(uint32_t seed) {
  Drawing d;
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same walk in each process; the
  // added 1 makes seed 0 start from 1.
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x]() {
    x = x * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped.
    return x >> 8;
  };
  LONG px = 15000, py = 10000;
  d.values.reserve(kRecordsPerPage * 4);
  for (int i = 0; i < kRecordsPerPage; ++i) {
    // A remainder of 0 to 400 less 200 moves each axis by -200 to 200; from x 15000 the first step
    // ends between 14800 and 15200.
    const LONG qx = px + static_cast<LONG>(next() % 401) - 200, qy = py + static_cast<LONG>(next() % 401) - 200;
    d.values.insert(d.values.end(), {px, py, qx, qy});
    px = qx;
    py = qy;
  }
  return d;
}

void VectorDocument::Draw(IQvSaveVectorData* v, const Drawing& d) {
  const LONG* p = d.values.data();
  for (int i = 0; i < kRecordsPerPage; ++i, p += 4) {
    // Of eight records one sets a colour, one is a polygon and six are lines: 375, 375 and 2250 of
    // 3000. A colour record uses up its four values, so that step of the walk is not drawn.
    switch (i % 8) {
      case 0:
        v->AppendDrawColor1(p[0] & 255, p[1] & 255, p[2] & 255);
        break;
      case 5:
        v->AppendPolygon(2, const_cast<LONG*>(p), VARIANT_FALSE);
        break;
      default:
        v->AppendLine(p[0], p[1], p[2], p[3]);
    }
  }
}

HRESULT VectorDocument::Save(int pages, IStream* out) const {
  HostRef<HostDocument> doc = HostDocument::Create();
  AddLayout(doc.get(), "Model", pages);
  HostRef<IQvFilterSave> publisher;
  HRESULT hr = CreateByClsid(CLSID_QvFilterSaveContent, publisher.put());
  if (FAILED(hr)) return hr;
  HostRef<HostDataObject> data = HostDataObject::OverStorage(out);
  HostRef<HostDescriptor> options = MakeSaveDescriptor(doc.get());
  HostRef<IUnknown> object;
  if (FAILED(hr = publisher->CreateDocument(data.get(), options.get(), object.put()))) return hr;
  HostRef<IQvSaveStructure> document = QueryAs<IQvSaveStructure>(object.get());
  VARIANT index;
  VariantInit(&index);
  HostRef<IUnknown> c;
  if (FAILED(hr = document->CreateObject(QV_CONTENTS, index, nullptr, c.put()))) return hr;
  HostRef<IQvSaveStructure> contents = QueryAs<IQvSaveStructure>(c.get());
  for (int i = 0; i < pages; ++i) {
    HostRef<IUnknown> p, b;
    contents->CreateObject(QV_CONTAINER, index, nullptr, p.put());
    HostRef<IQvSaveStructure> page = QueryAs<IQvSaveStructure>(p.get());
    page->CreateObject(QV_VECTOR_BLOCK, index, nullptr, b.put());
    HostRef<IQvSaveVectorData> block = QueryAs<IQvSaveVectorData>(b.get());
    Draw(block.get(), drawings_[static_cast<size_t>(i) % drawings_.size()]);
    block->EndObject();
    page->EndObject();
  }
  contents->EndObject();
  if (FAILED(hr = document->EndObject())) return hr;
  return publisher->CloseDocument();
}

std::vector<uint8_t> VectorDocument::SaveToBytes(int pages, qvtest::ParsedStream* parsed) const {
  HostRef<HostMemoryStream> memory = MakeHost<HostMemoryStream>();
  const HRESULT hr = Save(pages, memory.get());
  if (FAILED(hr)) {
    std::fprintf(stderr, "the save of %d pages failed: %s\n", pages, HResultText(hr).c_str());
    return {};
  }
  std::vector<uint8_t> bytes = memory->Bytes();
  qvtest::ParsedStream s;
  std::string error;
  // Parsing runs even when the caller wants no result; the local stream then takes it.
  if (!qvtest::ParseContentStream(bytes, parsed ? *parsed : s, &error)) {
    std::fprintf(stderr, "the saved stream does not parse: %s\n", error.c_str());
    return {};
  }
  return bytes;
}

}  // namespace qvbench
