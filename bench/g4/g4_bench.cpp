// Group 4 codec against libtiff, in one run: encoding and decoding an A4 page at 300 dpi of
// text-like content and one of random noise. Prints the times and, at the end, libtiff's time
// over ours for every pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/g4/g4_test_support.h"
#include "tests/g4/tiff_oracle.h"

using namespace g4test;

namespace {

constexpr int32_t kWidth = 2480;   // A4 at 300 dpi
constexpr int32_t kHeight = 3508;

struct Page {
    Bitmap bitmap;
    std::vector<uint8_t> strip;     // our strip (the same bytes as libtiff's)
    std::vector<uint8_t> tiffFile;  // a TIFF file holding the strip, for libtiff's decoder
};

const Page& GetPage(int which) {
    // Both pages are built on the first call and kept for the process. main makes that call before
    // the benchmarks run, so generating bitmaps and strips stays out of the timings. The index is
    // not range-checked: which must be 0 or 1.
    static const std::vector<Page> pages = [] {
        std::vector<Page> p(2);
        p[0].bitmap = MakeBitmap(Pattern::TextLike, kWidth, kHeight, 4);
        p[1].bitmap = MakeBitmap(Pattern::Noise, kWidth, kHeight, 5);
        for (auto& page : p) {
            page.strip = EncodeOurs(page.bitmap, 1 << 16);
            page.tiffFile = TiffFileWithStrip(page.strip, kWidth, kHeight);
        }
        return p;
    }();
    return pages[which];
}

const char* PageName(int which) { return which ? "noise" : "text"; }

void SetCounters(benchmark::State& state, const Page& page) {
    // Throughput counts raw bitmap bytes for encoding and decoding alike, not coded bytes, so the
    // rates of the benchmarks on one page are comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(page.bitmap.bits.size()));
    state.counters["coded_bytes"] = static_cast<double>(page.strip.size());
}

void EncodeOursBench(benchmark::State& state, int which) {
    const Page& page = GetPage(which);
    // The work buffer is allocated once, outside the timed loop, while a new compressor is made in
    // each iteration and its construction is timed.
    std::vector<uint8_t> work(1 << 16);
    for (auto _ : state) {
        BitmapCompressor c(page.bitmap);
        c.out.reserve(page.strip.size());
        c.Compress(work.data(), static_cast<int32_t>(work.size()), kWidth, kHeight);
        benchmark::DoNotOptimize(c.out.data());
    }
    SetCounters(state, page);
}

void EncodeLibtiffBench(benchmark::State& state, int which) {
    const Page& page = GetPage(which);
    for (auto _ : state) benchmark::DoNotOptimize(TiffEncodeG4FileSize(page.bitmap.bits, kWidth, kHeight));
    SetCounters(state, page);
}

// Our decoder painting lines, as libtiff does (Changes 0), or handing out change lists, as the
// read filter runs it (Changes 1).
template <uint32_t Changes>
void DecodeOursBench(benchmark::State& state, int which) {
    const Page& page = GetPage(which);
    for (auto _ : state) {
        MemoryDecoder d(page.strip);
        d.keepLines = false;
        d.Decode(kWidth, kHeight, Changes);
        benchmark::DoNotOptimize(d.lines);
    }
    SetCounters(state, page);
}

void DecodeLibtiffBench(benchmark::State& state, int which) {
    const Page& page = GetPage(which);
    // Declared outside the loop so that the vector's storage can be kept from one iteration to the
    // next.
    std::vector<uint8_t> rows;
    for (auto _ : state) {
        TiffDecodeFile(page.tiffFile, kWidth, kHeight, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    SetCounters(state, page);
}

// Keeps each benchmark's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Errored runs and aggregates such as means are left out, so the map holds plain timings; with
    // repetitions the last one under a name wins. Times come in the unit of the benchmark, which
    // main sets to milliseconds.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so anything left over is an unknown
    // argument and ends the program.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int which = 0; which < 2; ++which) {
        const Page& page = GetPage(which);
        std::printf("%s page: %dx%d, %zu raw bytes, %zu coded bytes\n", PageName(which), kWidth, kHeight,
                    page.bitmap.bits.size(), page.strip.size());
    }
    // These names, with a slash and the page name added, are the keys the ratio table looks up at
    // the end; a name changed here but not there makes its row disappear.
    const struct {
        const char* name;
        void (*fn)(benchmark::State&, int);
    } benches[] = {
        {"encode/ours", EncodeOursBench},          {"encode/libtiff", EncodeLibtiffBench},
        {"decode/ours", DecodeOursBench<0>},       {"decode/ours_changes", DecodeOursBench<1>},
        {"decode/libtiff", DecodeLibtiffBench},
    };
    for (int which = 0; which < 2; ++which)
        for (const auto& b : benches)
            benchmark::RegisterBenchmark((std::string(b.name) + "/" + PageName(which)).c_str(), b.fn, which)
                ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nlibtiff time / our time (above 1: ours is faster)\n");
    for (const char* page : {"text", "noise"}) {
        // A row is skipped when either time is absent, for instance because a filter flag excluded
        // that benchmark, and when our time is not above zero, which would spoil the division.
        // With 10 ms for ours and 25 ms for libtiff the ratio is 2.50x.
        auto ratio = [&](const std::string& ours, const std::string& theirs) {
            const auto a = reporter.times.find(ours + "/" + page);
            const auto b = reporter.times.find(theirs + "/" + page);
            if (a == reporter.times.end() || b == reporter.times.end() || a->second <= 0) return;
            std::printf("  %-5s %-20s %8.3f ms  libtiff %8.3f ms  ratio %5.2fx\n", page, ours.c_str(),
                        a->second, b->second, b->second / a->second);
        };
        ratio("encode/ours", "encode/libtiff");
        ratio("decode/ours", "decode/libtiff");
        // Both of our decoders are set against the same libtiff time, since libtiff's decoder is
        // timed in one form only.
        ratio("decode/ours_changes", "decode/libtiff");
    }
    benchmark::Shutdown();
    return 0;
}
