// How fast a stream compresses in place, for content-like and random data.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "foundation/stream.h"

using namespace ZADADU;

namespace {

std::vector<uint8_t> Input(size_t n, bool random) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(7);
  static const char kLine[] = "0.5 0.25 0 rg 10.5 20 m 30 40 l S\n";
  for (size_t i = 0; i < n; ++i)
    v[i] = random ? static_cast<uint8_t>(rng())
                  : static_cast<uint8_t>(kLine[i % (sizeof kLine - 1)]);
  return v;
}

void BM_Compress(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  bool random = state.range(1) != 0;
  std::vector<uint8_t> input = Input(n, random);
  for (auto _ : state) {
    state.PauseTiming();
    CStream s(4096);
    s.Write(input.data(), static_cast<uint32_t>(n));
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.Compress(1, false));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

}  // namespace

BENCHMARK(BM_Compress)->ArgsProduct({{4096, 65536, 1 << 20}, {0, 1}});
