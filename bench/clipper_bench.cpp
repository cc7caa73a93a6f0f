// The polygon clipper on hostile shapes, and clip paths of huge ellipses
// through the metafile converter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "foundation/arena.h"
#include "foundation/stream.h"
#include "metafile/emf_converter.h"
#include "metafile/gpc_polygon.h"
#include "support/costly_metafiles.h"
#include "support/emf_writer.h"

namespace {

using namespace ZADADU;

using Contour = std::vector<GpcVertex>;

// Vertices scattered over a 1000 x 1000 square: the edges cross each other
// tens of thousands of times.
Contour Scattered(int n, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coord(0, 1000);
  Contour c(n);
  for (GpcVertex& v : c) v = {coord(random), coord(random)};
  return c;
}

GpcPolygon Make(CArena& arena, const std::vector<Contour>& contours) {
  GpcPolygon p{0, nullptr};
  for (const Contour& c : contours)
    GpcAddContour(arena, p, GpcContour{static_cast<int32_t>(c.size()), const_cast<GpcVertex*>(c.data())});
  return p;
}

void Clip(benchmark::State& state, const std::vector<Contour>& subject, const std::vector<Contour>& clip) {
  const int32_t op = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    CArena arena;
    const GpcPolygon s = Make(arena, subject), c = Make(arena, clip);
    GpcPolygon result{0, nullptr};
    GpcClipPolygons(arena, op, s, c, result);
    benchmark::DoNotOptimize(result.count);
  }
}

const std::vector<Contour> kBox = {{{100, 100}, {900, 100}, {900, 900}, {100, 900}}};

void BM_SelfIntersecting1200(benchmark::State& state) {
  static const std::vector<Contour> subject = {Scattered(1200, 1200)};
  Clip(state, subject, kBox);
}
BENCHMARK(BM_SelfIntersecting1200)->Arg(kGpcIntersection)->Arg(kGpcUnion)->Unit(benchmark::kMillisecond);

// 300 small contours, each within a 60-unit cell of the square.
void BM_SmallContours300(benchmark::State& state) {
  static const std::vector<Contour> subject = [] {
    std::vector<Contour> list;
    std::mt19937 random(300);
    std::uniform_real_distribution<double> coord(0, 60);
    for (int i = 0; i < 300; ++i) {
      const double x = (i % 20) * 45.0, y = (i / 20) * 60.0;
      Contour c(7);
      for (GpcVertex& v : c) v = {x + coord(random), y + coord(random)};
      list.push_back(c);
    }
    return list;
  }();
  Clip(state, subject, kBox);
}
BENCHMARK(BM_SmallContours300)->Arg(kGpcIntersection)->Arg(kGpcUnion)->Unit(benchmark::kMillisecond);

// The union of a comb of k teeth (2k + 3 vertices, thousands of
// scanbeams each crossing thousands of edges) with nothing.
void BM_CombUnion(benchmark::State& state) {
  const std::vector<double> xy = zizi_test::CombVertices(static_cast<int32_t>(state.range(1)));
  Contour comb;
  for (size_t i = 0; i < xy.size(); i += 2) comb.push_back({xy[i], xy[i + 1]});
  Clip(state, {comb}, {});
}
BENCHMARK(BM_CombUnion)->Args({kGpcUnion, 500})->Args({kGpcUnion, 4000})->Unit(benchmark::kMillisecond);

// BEGINPATH, k x ELLIPSE {524288, 0, 60, 60}, ENDPATH, SELECTCLIPPATH
// (1 = AND, 3 = XOR with the picture's bounds), EOF.
void BM_HugeEllipseClipPath(benchmark::State& state) {
  zizi_test::EmfWriter w;
  w.Record(59, {});
  for (int64_t i = 0; i < state.range(0); ++i) w.Ellipse(524288, 0, 60, 60);
  w.Record(60, {}).Record(67, {static_cast<int32_t>(state.range(1))}).Eof();
  const std::vector<uint8_t> emf = w.Bytes();
  for (auto _ : state) {
    CStream content(4096);
    CEMFConverter converter(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, &content);
    if (converter.LoadBuffer(emf.data(), static_cast<uint32_t>(emf.size()), nullptr, 595, 0) == 0)
      converter.Convert(0, 4.0);
    benchmark::DoNotOptimize(content.GetSize());
  }
}
BENCHMARK(BM_HugeEllipseClipPath)
    ->ArgsProduct({{4, 16}, {1, 3}})
    ->ArgNames({"k", "mode"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
