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
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/BenchReport.h"
#include "bench/common/VectorDocument.h"
#include "host/QvHostBuild.h"
#include "host/QvHostStreamStub.h"

using namespace qvhost;

namespace {

// An output stream that keeps nothing: the host's file is not what is measured.
class NullStream final : public HostImpl<HostObject, StreamStub> {
 public:
  const char* KindName() const override { return "nullStream"; }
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
  uint64_t Size() const { return size_; }

 private:
  uint64_t size_ = 0;
};

HRESULT SaveDocument(int pages, IStream* out) { return qvbench::Env().document.Save(pages, out); }

// The raw bytes of every chunk a save of `pages` pages wrote.
std::vector<std::vector<uint8_t>> ChunksOf(int pages) {
  std::vector<std::vector<uint8_t>> chunks;
  qvtest::ParsedStream s;
  if (qvbench::Env().document.SaveToBytes(pages, &s).empty()) return chunks;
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
    HostRef<NullStream> sink = MakeHost<NullStream>();
    if (FAILED(SaveDocument(pages, sink.get()))) state.SkipWithError("the save failed");
    bytes = sink->Size();
    sink = nullptr;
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

int64_t StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n + 1);
  return -1;
}

// The peak resident memory that a save of `pages` pages adds, measured in a child process whose
// high-water mark is reset right before the save.
int64_t PeakSaveKb(int pages) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    int64_t result = -1;
    {
      std::ofstream reset("/proc/self/clear_refs");
      reset << "5";
    }
    const int64_t before = StatusKb("VmRSS:");
    HostRef<NullStream> out = MakeHost<NullStream>();
    if (SUCCEEDED(SaveDocument(pages, out.get()))) result = StatusKb("VmHWM:") - before;
    out = nullptr;
    if (write(fds[1], &result, sizeof result) != sizeof result) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  int64_t result = -1;
  if (read(fds[0], &result, sizeof result) != sizeof result) result = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!qvbench::Env().session.Ok()) {
    std::fprintf(stderr, "save bench: %s\n", qvbench::Env().session.Error().c_str());
    return 1;
  }
  qvbench::CounterReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double save = reporter.Counter("save_ms"), zlib = reporter.Counter("zlib_ms");
  if (save > 0 && zlib > 0)
    std::printf("save %.2f ms, bare zlib compress of the same chunks %.2f ms, ratio %.3f (target at most 1.15)\n",
                save, zlib, save / zlib);
  const int small = 50, large = 500;
  const int64_t smallKb = PeakSaveKb(small), largeKb = PeakSaveKb(large);
  std::printf("peak memory of a save: %d pages %" PRId64 " KiB, %d pages %" PRId64 " KiB (ratio %.2f)\n", small,
              smallKb, large, largeKb, smallKb > 0 ? double(largeKb) / double(smallKb) : 0.0);
  benchmark::Shutdown();
  return 0;
}
