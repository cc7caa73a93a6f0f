// How fast a stream compresses in place, for content-like and random data,
// at the three levels of the compression settings (1 default, 2 fastest,
// 3 best), beside zlib's deflate at the same levels as a reference.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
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

// Page content with varying numbers, as a metafile page writes it.
std::vector<uint8_t> ContentLike(size_t n) {
  std::vector<uint8_t> v;
  v.reserve(n + 64);
  std::mt19937 rng(11);
  char line[64];
  while (v.size() < n) {
    const int k = std::snprintf(line, sizeof line, "%.2f %.2f m %.2f %.2f l S\n", (rng() % 60000) / 100.0,
                                (rng() % 80000) / 100.0, (rng() % 60000) / 100.0, (rng() % 80000) / 100.0);
    v.insert(v.end(), line, line + k);
  }
  v.resize(n);
  return v;
}

int ZlibLevel(int mode) { return mode == 2 ? 1 : mode == 3 ? 9 : 6; }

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

// The stream's compression of content at each level; the counter is the
// compressed size in percent of the input.
void BM_CompressContent(benchmark::State& state) {
  const int32_t mode = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t> input = ContentLike(1 << 20);
  int32_t packed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CStream s(4096);
    s.Write(input.data(), static_cast<uint32_t>(input.size()));
    state.ResumeTiming();
    packed = s.Compress(mode, false);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.counters["percent"] = 100.0 * packed / static_cast<double>(input.size());
}

void BM_ZlibContent(benchmark::State& state) {
  const int level = ZlibLevel(static_cast<int>(state.range(0)));
  const std::vector<uint8_t> input = ContentLike(1 << 20);
  std::vector<uint8_t> out(compressBound(input.size()));
  uLongf packed = 0;
  for (auto _ : state) {
    packed = out.size();
    benchmark::DoNotOptimize(compress2(out.data(), &packed, input.data(), input.size(), level));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.counters["percent"] = 100.0 * static_cast<double>(packed) / static_cast<double>(input.size());
}

}  // namespace

BENCHMARK(BM_Compress)->ArgsProduct({{4096, 65536, 1 << 20}, {0, 1}});
BENCHMARK(BM_CompressContent)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_ZlibContent)->Arg(1)->Arg(2)->Arg(3);
