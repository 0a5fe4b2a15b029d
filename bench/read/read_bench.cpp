// The read filter against bare zlib. A generated document of many pages of vector records is
// saved through the real module, then opened through the real module's read filter (created by
// its class id, as the host creates it) and every page loaded, into a host whose vector block
// only counts the calls made on it; in the same run the very chunks of that document are
// inflated with zlib's uncompress alone. The program prints both times and their ratio, and how
// many calls the filter made on the host's stream to open the document and per page.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/BenchReport.h"
#include "bench/common/VectorDocument.h"
#include "foundation/common/LittleEndian.h"
#include "host/OpenSave.h"
#include "host/QvHostBuild.h"
#include "tests/read/CountingStream.h"

using namespace qvhost;

namespace {

// Calls made on the counting vector blocks since the last reset, and those on methods the
// read filter has no business calling.
int64_t g_blockCalls = 0;
int64_t g_unexpectedCalls = 0;

// A vector block that counts the calls made on it and keeps nothing: no recorded calls, no
// copies of arrays, no attributes. What is measured is the filter, not the host's recording.
class CountingVectorBlock : public HostImpl<HostBlock, IQvVectorBlock> {
 public:
  const char* KindName() const override { return "countingVectorBlock"; }

#define QV_COUNTED(signature)                      \
  HRESULT STDMETHODCALLTYPE signature override {   \
    ++g_blockCalls;                                \
    return S_OK;                                   \
  }
#define QV_UNEXPECTED(name)                        \
  HRESULT STDMETHODCALLTYPE name() override {      \
    ++g_unexpectedCalls;                           \
    return E_NOTIMPL;                              \
  }
  QV_UNEXPECTED(Reserved7)
  QV_COUNTED(PutAttribute(BSTR, VARIANT, LONG))
  QV_UNEXPECTED(Reserved9)
  QV_UNEXPECTED(Reserved10)
  QV_UNEXPECTED(Reserved11)
  QV_UNEXPECTED(Reserved12)
  QV_UNEXPECTED(Reserved13)
  QV_UNEXPECTED(Reserved14)
  QV_UNEXPECTED(Reserved15)
  QV_COUNTED(EndBlock())
  QV_COUNTED(AppendDrawColor(LONG, LONG, LONG))
  QV_UNEXPECTED(Reserved18)
  QV_COUNTED(AppendDrawColorBack())
  QV_COUNTED(AppendFillColor(LONG, LONG, LONG))
  QV_UNEXPECTED(Reserved21)
  QV_COUNTED(AppendFillColorBack())
  QV_COUNTED(AppendLayer(LONG))
  QV_COUNTED(AppendPen(LONG))
  QV_COUNTED(AppendPolyFillMode(QV_POLY_FILL_MODE))
  QV_UNEXPECTED(Reserved26)
  QV_COUNTED(AppendLineStyle(LONG))
  QV_COUNTED(AppendLineWidth(LONG))
  QV_UNEXPECTED(Reserved29)
  QV_COUNTED(AppendLine(LONG, LONG, LONG, LONG))
  QV_COUNTED(AppendRectangle(LONG, LONG, LONG, LONG, VARIANT_BOOL))
  QV_UNEXPECTED(Reserved32)
  QV_COUNTED(AppendCircle(LONG, LONG, LONG, VARIANT_BOOL))
  QV_COUNTED(AppendEllipse(LONG, LONG, LONG, LONG, FLOAT, VARIANT_BOOL))
  QV_UNEXPECTED(Reserved35)
  QV_UNEXPECTED(Reserved36)
  QV_COUNTED(AppendArc(LONG, LONG, LONG, LONG, FLOAT, FLOAT, FLOAT))
  QV_COUNTED(AppendPolygon(LONG, LONG*, VARIANT_BOOL))
  QV_COUNTED(AppendPolyPolygon(LONG, LONG*, LONG, LONG*, VARIANT_BOOL))
  QV_UNEXPECTED(Reserved40)
  QV_UNEXPECTED(Reserved41)
  QV_COUNTED(AppendDrawMode(LONG))
  QV_UNEXPECTED(Reserved43)
  QV_UNEXPECTED(Reserved44)
  QV_UNEXPECTED(Reserved45)
  QV_COUNTED(StartClipRegion(LONG, LONG*))
  QV_COUNTED(AppendClipRegion(LONG, LONG*))
  QV_COUNTED(EndClipRegion())
  QV_UNEXPECTED(Reserved49)
  QV_COUNTED(AppendTextElement(LONG, LONG, LONG, LONG, DOUBLE, LONG, LONG, BSTR))
  QV_UNEXPECTED(Reserved51)
  QV_COUNTED(AppendDib(LONG, LONG, LONG, LONG, LONG, BYTE*, LONG))
  QV_UNEXPECTED(Reserved53)
  QV_UNEXPECTED(Reserved54)
  QV_COUNTED(AppendLineWeight(LONG))
  QV_COUNTED(AppendLineAttributes(LONG))
  QV_COUNTED(AppendLineDash(LONG, LONG*))
  QV_UNEXPECTED(Reserved58)
  QV_UNEXPECTED(Reserved59)
  QV_UNEXPECTED(Reserved60)
  QV_UNEXPECTED(Reserved61)
  QV_UNEXPECTED(Reserved62)
  QV_COUNTED(DefineFillPattern(LONG, LONG, LONG, LONG, BYTE*))
  QV_COUNTED(AppendFillStyle(LONG, LONG))
  QV_COUNTED(AppendEntity(LONG, LONG, LONG))
#undef QV_COUNTED
#undef QV_UNEXPECTED
};

// The stored bytes of one chunk, where they lie in the document, and its inflated size.
struct StoredChunk {
  size_t at = 0;
  uint32_t stored = 0, raw = 0;
  bool compressed = false;
};

// What one run needs: the document's bytes, its chunks, and how many calls a complete load
// makes on the host's vector blocks.
struct Document {
  std::vector<uint8_t> bytes;
  std::vector<StoredChunk> chunks;
  int64_t blockCalls = 0;
};

// The calls a block gets: one per record; from its head BlockDefState, BlockName, the seven
// transform values and BlockClipping, BlockSource, BlockHandle and BlockAttributes when present;
// and EndBlock.
int64_t CallsOf(const qvtest::ParsedBlock& block) {
  int64_t calls = static_cast<int64_t>(block.records.size()) + 3;
  if (block.flags & 0x10) calls += 8;
  if (block.source && !block.source->empty()) ++calls;
  if (block.handle && !block.handle->empty()) ++calls;
  if (block.pairs) ++calls;
  return calls;
}

// Finds every chunk's stored bytes: a block's chunks follow its head one after another, each a
// {tag, stored, raw} triple and its stored bytes. Each one found is checked against the chunk
// the reader parsed, so a wrong position cannot pass for a chunk.
bool LocateChunks(Document& d, const qvtest::ParsedStream& parsed, std::string& error) {
  const size_t size = d.bytes.size();
  for (const auto& page : parsed.pages)
    for (const auto& block : page.blocks) {
      d.blockCalls += CallsOf(block);
      uint64_t at = block.offset + block.headSize;
      for (const auto& chunk : block.chunks) {
        const uint8_t* triple = at + 12 <= size ? d.bytes.data() + at : nullptr;
        if (!triple || qv::LoadI32LE(triple) != chunk.tag || qv::LoadI32LE(triple + 4) != chunk.storedSize ||
            qv::LoadI32LE(triple + 8) != chunk.rawSize || chunk.storedSize < 0 || chunk.rawSize < 0 ||
            at + 12 + static_cast<uint64_t>(chunk.storedSize) > size) {
          error = "a chunk is not where the one before it, or its block's head, ends";
          return false;
        }
        StoredChunk c;
        c.at = static_cast<size_t>(at + 12);
        c.stored = static_cast<uint32_t>(chunk.storedSize);
        c.raw = static_cast<uint32_t>(chunk.rawSize);
        c.compressed = chunk.compressed;
        d.chunks.push_back(c);
        at = c.at + c.stored;
      }
    }
  return true;
}

// The host stream calls of one open and load.
struct StreamCalls {
  int64_t reads = 0, seeks = 0, moves = 0;  // moves: seeks that moved (not position queries)
  uint64_t bytes = 0;
  void Take(const readtest::CountingStream& s) {
    reads = s.reads;
    seeks = s.seeks;
    moves = static_cast<int64_t>(s.seekTargets.size());
    bytes = s.bytesRead;
  }
};

// One open and load of every page: the times of the open and of the loads, the host stream
// calls of the open, of the first load (which runs the document pass: the directory, and the
// head of every page for the node it makes ahead) and of the other loads, and what the vector
// blocks were called.
struct LoadRun {
  double openMs = 0, loadMs = 0;
  StreamCalls open, first, rest;
  int64_t blockCalls = 0, unexpected = 0;
  std::string failure;
};

LoadRun OpenAndLoad(const std::vector<uint8_t>& bytes) {
  LoadRun run;
  HostRef<readtest::CountingStream> stream = MakeHost<readtest::CountingStream>(bytes);
  HostRef<HostDataObject> data = HostDataObject::OverStorage(stream->Identity());
  IQvFilter2* filter = nullptr;
  HRESULT hr = CreateByClsid(CLSID_QvFilterContent, &filter);
  if (FAILED(hr) || !filter) {
    run.failure = "the read filter cannot be created: " + HResultText(hr);
    return run;
  }
  g_blockCalls = g_unexpectedCalls = 0;
  OpenOptions options;
  options.loadAll = false;

  const auto t0 = std::chrono::steady_clock::now();
  OpenedDocument opened = OpenThroughFilter(filter, data.get(), options);
  const auto t1 = std::chrono::steady_clock::now();
  run.open.Take(*stream);
  stream->ResetCounts();
  HRESULT first = E_FAIL;
  if (SUCCEEDED(opened.opened)) {
    HostRef<IDispatch> page;
    first = filter->GetNode(VarEmpty(), VARIANT_TRUE, page.put());
  }
  run.first.Take(*stream);
  stream->ResetCounts();
  // The default page is loaded already: its node is passed over.
  if (SUCCEEDED(first)) LoadAllPages(filter, opened.document.get(), opened.failures);
  const auto t2 = std::chrono::steady_clock::now();
  run.rest.Take(*stream);

  run.openMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  run.loadMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
  run.blockCalls = g_blockCalls;
  run.unexpected = g_unexpectedCalls;
  if (FAILED(opened.opened))
    run.failure = "OpenDocument: " + HResultText(opened.opened);
  else if (FAILED(first))
    run.failure = "the default page: " + HResultText(first);
  else if (!opened.failures.empty())
    run.failure = "page " + opened.failures.front();
  opened.sink->Unadvise();
  filter->Release();
  return run;
}

// Inflates every chunk with bare zlib (a chunk stored as it is is copied); false when one does
// not inflate to its size.
bool InflateAll(const Document& d, std::vector<uint8_t>& out) {
  bool ok = true;
  for (const StoredChunk& c : d.chunks) {
    if (out.size() < c.raw) out.resize(c.raw);
    if (!c.compressed) {
      std::memcpy(out.data(), d.bytes.data() + c.at, c.raw);
    } else {
      uLongf length = c.raw;
      if (uncompress(out.data(), &length, d.bytes.data() + c.at, c.stored) != Z_OK || length != c.raw) ok = false;
    }
    benchmark::DoNotOptimize(out.data());
  }
  return ok;
}

// Each iteration opens the document and loads every page through the module, then inflates
// the same chunks with bare zlib, so that both see the same machine load. The iteration time
// is the open and load; the counters carry the fastest of each, their ratio, and the host
// stream calls of the open and per page.
void BM_LoadAgainstInflate(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  Document d;
  qvtest::ParsedStream parsed;
  d.bytes = qvbench::Env().document.SaveToBytes(pages, &parsed);
  std::string error = "the document was not saved";
  if (d.bytes.empty() || !LocateChunks(d, parsed, error) || d.chunks.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<uint8_t> out;
  double bestLoad = 1e300, bestInflate = 1e300, bestOpen = 1e300;
  LoadRun last;
  for (auto _ : state) {
    last = OpenAndLoad(d.bytes);
    if (!last.failure.empty()) {
      state.SkipWithError(last.failure.c_str());
      break;
    }
    if (last.blockCalls != d.blockCalls || last.unexpected != 0) {
      state.SkipWithError("the vector blocks were not called once per record");
      break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (!InflateAll(d, out)) {
      state.SkipWithError("a chunk does not inflate");
      break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double load = last.openMs + last.loadMs;
    bestLoad = std::min(bestLoad, load);
    bestOpen = std::min(bestOpen, last.openMs);
    bestInflate = std::min(bestInflate, std::chrono::duration<double, std::milli>(t1 - t0).count());
    state.SetIterationTime(load / 1000.0);
  }
  const double perPage = pages > 1 ? 1.0 / (pages - 1) : 0.0;
  state.counters["load_ms"] = bestLoad;
  state.counters["open_ms"] = bestOpen;
  state.counters["inflate_ms"] = bestInflate;
  state.counters["ratio"] = bestLoad / bestInflate;
  state.counters["chunks"] = static_cast<double>(d.chunks.size());
  state.counters["block_calls"] = static_cast<double>(last.blockCalls);
  state.counters["bytes"] = static_cast<double>(d.bytes.size());
  state.counters["open_reads"] = static_cast<double>(last.open.reads);
  state.counters["open_seeks"] = static_cast<double>(last.open.seeks);
  state.counters["open_bytes"] = static_cast<double>(last.open.bytes);
  state.counters["first_reads"] = static_cast<double>(last.first.reads);
  state.counters["first_seeks"] = static_cast<double>(last.first.seeks);
  state.counters["first_bytes"] = static_cast<double>(last.first.bytes);
  state.counters["page_reads"] = static_cast<double>(last.rest.reads) * perPage;
  state.counters["page_seeks"] = static_cast<double>(last.rest.seeks) * perPage;
  state.counters["page_moves"] = static_cast<double>(last.rest.moves) * perPage;
  state.counters["page_bytes"] = static_cast<double>(last.rest.bytes) * perPage;
  state.counters["pages"] = pages;
}

constexpr int kTimedPages = 200;
BENCHMARK(BM_LoadAgainstInflate)->Arg(kTimedPages)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!qvbench::Env().session.Ok()) {
    std::fprintf(stderr, "read bench: %s\n", qvbench::Env().session.Error().c_str());
    return 1;
  }
  // The host's vector blocks only count from here on.
  RegisterBlockKind(QV_VECTOR_BLOCK,
                    []() -> HostRef<HostBlock> { return MakeHost<CountingVectorBlock>(); });
  qvbench::CounterReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double load = reporter.Counter("load_ms"), inflate = reporter.Counter("inflate_ms");
  if (load > 0 && inflate > 0) {
    const double pages = reporter.Counter("pages"), bytes = reporter.Counter("bytes");
    std::printf("open and load of %.0f pages %.2f ms (open %.3f ms), bare zlib uncompress of the same %.0f chunks "
                "%.2f ms, ratio %.3f (target at most 1.3)\n",
                pages, load, reporter.Counter("open_ms"), reporter.Counter("chunks"), inflate, load / inflate);
    std::printf("host stream calls: open %.0f reads, %.0f seeks, %.0f of %.0f bytes read; first load (the "
                "document pass and one page) %.0f reads, %.0f seeks, %.0f bytes read\n",
                reporter.Counter("open_reads"), reporter.Counter("open_seeks"), reporter.Counter("open_bytes"), bytes,
                reporter.Counter("first_reads"), reporter.Counter("first_seeks"), reporter.Counter("first_bytes"));
    std::printf("host stream calls per further page: %.2f reads, %.2f seeks (%.2f moving), %.0f bytes read "
                "(the document has %.0f bytes per page)\n",
                reporter.Counter("page_reads"), reporter.Counter("page_seeks"), reporter.Counter("page_moves"),
                reporter.Counter("page_bytes"), pages > 0 ? bytes / pages : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
