// The document the benchmarks work on: many pages of vector records saved through the real
// module (the publisher created by its class id, the save objects driven as a host drives
// them). Each page is one vector block of lines, two-point polygons and colour changes along a
// pseudo-random walk, as the strokes of a drawing are (nearby coordinates, varied directions).
#pragma once

#include <cstdint>
#include <vector>

#include "host/QvHostBuild.h"
#include "tests/save/ContentStreamReader.h"

namespace qvbench {

constexpr int kRecordsPerPage = 3000;

class VectorDocument {
 public:
  // Makes the drawings of the pages; pages repeat them in turn.
  VectorDocument();

  // Saves a document of `pages` pages through the module into out. The module must be loaded
  // and registered (a qvhost::HostSession).
  HRESULT Save(int pages, IStream* out) const;

  // The bytes of a save of `pages` pages, parsed into parsed when given; empty (with a message
  // on stderr) when the save fails or what it wrote does not parse.
  std::vector<uint8_t> SaveToBytes(int pages, qvtest::ParsedStream* parsed = nullptr) const;

 private:
  struct Drawing {
    std::vector<LONG> values;  // four per record
  };
  static Drawing MakeDrawing(uint32_t seed);
  static void Draw(IQvSaveVectorData* block, const Drawing& drawing);

  std::vector<Drawing> drawings_;
};

// What a benchmark process holds for its whole run: the host session with the module loaded
// and registered, and the document generator. Made on first use.
struct BenchEnvironment {
  qvhost::HostSession session{qvhost::ModulePath()};
  VectorDocument document;
};
BenchEnvironment& Env();

}  // namespace qvbench
