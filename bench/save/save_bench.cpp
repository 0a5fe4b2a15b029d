// The save filter against bare zlib. A generated document of many pages of vector records is
// saved through the real module (the publisher created by its class id, the save objects driven
// as a host drives them), and the very chunk bytes it wrote are compressed with zlib's compress
// alone; the program prints both times and their ratio, and the peak memory of a save of a
// small document and of one ten times larger.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/QvHostBuild.h"
#include "host/QvHostSession.h"
#include "tests/save/ContentStreamReader.h"

using namespace qvhost;

namespace {

constexpr int kRecordsPerPage = 3000;

// An output stream that keeps nothing: the host's file is not what is measured.
class NullStream final : public IStream {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* got) override {
    if (got) *got = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG cb, ULONG* written) override {
    size_ += cb;
    if (written) *written = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER* position) override {
    if (position) position->QuadPart = size_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
  uint64_t Size() const { return size_; }

 private:
  ULONG refs_ = 1;
  uint64_t size_ = 0;
};

// The drawing of one page: lines, polygons and colour changes along a pseudo-random walk, as
// the strokes of a drawing are (nearby coordinates, varied directions).
struct PageDrawing {
  std::vector<LONG> values;
};
PageDrawing MakeDrawing(uint32_t seed) {
  PageDrawing d;
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x]() {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  LONG px = 15000, py = 10000;
  d.values.reserve(kRecordsPerPage * 4);
  for (int i = 0; i < kRecordsPerPage; ++i) {
    const LONG qx = px + static_cast<LONG>(next() % 401) - 200, qy = py + static_cast<LONG>(next() % 401) - 200;
    d.values.insert(d.values.end(), {px, py, qx, qy});
    px = qx;
    py = qy;
  }
  return d;
}

void DrawPage(IQvSaveVectorData* v, const PageDrawing& d) {
  const LONG* p = d.values.data();
  for (int i = 0; i < kRecordsPerPage; ++i, p += 4) {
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

struct Setup {
  HostSession session{ModulePath()};
  std::vector<PageDrawing> drawings;
  Setup() {
    for (uint32_t i = 0; i < 16; ++i) drawings.push_back(MakeDrawing(i));
  }
};
Setup& Env() {
  static Setup setup;
  return setup;
}

// Saves a document of `pages` pages through the module into out.
HRESULT SaveDocument(int pages, IStream* out) {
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
    DrawPage(block.get(), Env().drawings[static_cast<size_t>(i) % Env().drawings.size()]);
    block->EndObject();
    page->EndObject();
  }
  contents->EndObject();
  if (FAILED(hr = document->EndObject())) return hr;
  return publisher->CloseDocument();
}

// The raw bytes of every chunk a save of `pages` pages wrote.
std::vector<std::vector<uint8_t>> ChunksOf(int pages) {
  HostRef<HostMemoryStream> memory = MakeHost<HostMemoryStream>();
  std::vector<std::vector<uint8_t>> chunks;
  if (FAILED(SaveDocument(pages, memory.get()))) return chunks;
  qvtest::ParsedStream s;
  std::string error;
  if (!qvtest::ParseContentStream(memory->Bytes(), s, &error)) {
    std::fprintf(stderr, "the saved stream does not parse: %s\n", error.c_str());
    return chunks;
  }
  for (const auto& page : s.pages)
    for (const auto& block : page.blocks)
      for (const auto& chunk : block.chunks) chunks.push_back(chunk.raw);
  return chunks;
}

// Each iteration saves the document through the module and then compresses the chunks that
// save wrote with bare zlib, so that both see the same machine load. The iteration time is the
// save's; the counters carry the fastest save, the fastest compression and their ratio.
void BM_SaveAgainstZlib(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::vector<std::vector<uint8_t>> chunks = ChunksOf(pages);
  if (chunks.empty()) {
    state.SkipWithError("no chunks");
    return;
  }
  std::vector<uint8_t> out(compressBound(65536));
  double bestSave = 1e300, bestZlib = 1e300;
  uint64_t bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    NullStream* sink = new NullStream();
    if (FAILED(SaveDocument(pages, sink))) state.SkipWithError("the save failed");
    bytes = sink->Size();
    sink->Release();
    auto t1 = std::chrono::steady_clock::now();
    for (const auto& raw : chunks) {
      uLongf room = compressBound(static_cast<uLong>(raw.size()));
      if (out.size() < room) out.resize(room);
      compress(out.data(), &room, raw.data(), static_cast<uLong>(raw.size()));
      benchmark::DoNotOptimize(out.data());
    }
    auto t2 = std::chrono::steady_clock::now();
    const double save = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double zlib = std::chrono::duration<double, std::milli>(t2 - t1).count();
    bestSave = std::min(bestSave, save);
    bestZlib = std::min(bestZlib, zlib);
    state.SetIterationTime(save / 1000.0);
  }
  state.counters["save_ms"] = bestSave;
  state.counters["zlib_ms"] = bestZlib;
  state.counters["ratio"] = bestSave / bestZlib;
  state.counters["output_bytes"] = static_cast<double>(bytes);
  state.counters["chunks"] = static_cast<double>(chunks.size());
}

constexpr int kTimedPages = 200;
BENCHMARK(BM_SaveAgainstZlib)->Arg(kTimedPages)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps the real time of each run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
        auto at = [&](const char* name) {
          auto it = r.counters.find(name);
          return it == r.counters.end() ? 0.0 : static_cast<double>(it->second);
        };
        save = at("save_ms");
        zlib = at("zlib_ms");
      }
    ConsoleReporter::ReportRuns(runs);
  }
  double save = 0, zlib = 0;
};

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

// The peak resident memory that a save of `pages` pages adds, measured in a child process whose
// high-water mark is reset right before the save.
long PeakSaveKb(int pages) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    long result = -1;
    {
      std::ofstream reset("/proc/self/clear_refs");
      reset << "5";
    }
    const long before = StatusKb("VmRSS:");
    NullStream* out = new NullStream();
    if (SUCCEEDED(SaveDocument(pages, out))) result = StatusKb("VmHWM:") - before;
    out->Release();
    if (write(fds[1], &result, sizeof result) != sizeof result) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long result = -1;
  if (read(fds[0], &result, sizeof result) != sizeof result) result = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Env().session.Ok()) {
    std::fprintf(stderr, "save bench: %s\n", Env().session.Error().c_str());
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.save > 0 && reporter.zlib > 0)
    std::printf("save %.2f ms, bare zlib compress of the same chunks %.2f ms, ratio %.3f (target at most 1.15)\n",
                reporter.save, reporter.zlib, reporter.save / reporter.zlib);
  const int small = 50, large = 500;
  const long smallKb = PeakSaveKb(small), largeKb = PeakSaveKb(large);
  std::printf("peak memory of a save: %d pages %ld KiB, %d pages %ld KiB (ratio %.2f)\n", small, smallKb, large,
              largeKb, smallKb > 0 ? double(largeKb) / double(smallKb) : 0.0);
  benchmark::Shutdown();
  return 0;
}
