// How fast the formatter writes the numbers of page content.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "foundation/format.h"
#include "foundation/stream.h"

using namespace ZADADU;

static void BM_FormatPathPoints(benchmark::State& state) {
  char buffer[520];
  double x = 10.0;
  for (auto _ : state) {
    x += 0.37;
    int32_t n = FormatText(buffer, buffer + 512, "%.2f %.2f %.3f %.3f %f %f c\n", x, x * 1.5,
                           x / 3.0, -x, x * 0.01, 1.0 / x);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_FormatPathPoints);

static void BM_FormatNames(benchmark::State& state) {
  char buffer[520];
  for (auto _ : state) {
    int32_t n = FormatText(buffer, buffer + 512, "%n %d 0 R", "/Font Name (Bold)#1", 1234);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FormatNames);

// Printf into a memory stream, the way a content writer fills a page.
static void BM_StreamPrintf(benchmark::State& state) {
  for (auto _ : state) {
    CStream s(4096);
    for (int i = 0; i < 1000; ++i)
      s.Printf("%.2f %.2f m %.2f %.2f l S\n", i * 0.5, i * 0.25, i * 1.5, i * 2.0);
    benchmark::DoNotOptimize(s.GetBufferSize());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StreamPrintf);

// The content-stream writer's numbers beside the C library's: the same
// "%.4f" path points into a memory stream, counted as numbers per second.
static double PathValue(int i) { return i * 0.37 + (i & 7) * 101.0625; }

static void BM_ContentNumbers(benchmark::State& state) {
  for (auto _ : state) {
    CStream s(65536);
    for (int i = 0; i < 1000; ++i) s.Printf("%.4f %.4f l\n", PathValue(i), -PathValue(i + 1));
    benchmark::DoNotOptimize(s.GetBufferSize());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ContentNumbers);

static void BM_SnprintfNumbers(benchmark::State& state) {
  char line[64];
  for (auto _ : state) {
    CStream s(65536);
    for (int i = 0; i < 1000; ++i) {
      const int n = std::snprintf(line, sizeof line, "%.4f %.4f l\n", PathValue(i), -PathValue(i + 1));
      s.Write(line, static_cast<uint32_t>(n));
    }
    benchmark::DoNotOptimize(s.GetBufferSize());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SnprintfNumbers);
