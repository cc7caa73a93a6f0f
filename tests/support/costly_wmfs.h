// Small Windows metafiles that use one region many times, shared by the
// tests of the translator's cost and the benchmark that measures it.
#pragma once

#include <cstdint>
#include <vector>

namespace zizi_test {

// A region of `rects` rectangles in one band, selected as the clip
// `selects` times (SELECTCLIPREGION, or SELECTOBJECT with byObject), then
// a red rectangle over the picture; placeable, 1000 x 1000 units.
std::vector<uint8_t> RegionSelectedAgainWmf(int32_t rects, int32_t selects, bool byObject);
// Two such regions selected in turn `selects` times: each selection is a
// new clip.
std::vector<uint8_t> RegionsInTurnWmf(int32_t rects, int32_t selects);

// The grid of a reused clip region: `cols` x `rows` cells over x 0 to 4000
// and y 0 to 2000 of a 4000 x 4000-unit picture; the region holds the top
// left quarter of each cell.
struct RegionGrid {
  int32_t cols, rows;
  // The region's rectangle of cell (c, r): left, top, right, bottom.
  void Cell(int32_t c, int32_t r, int32_t box[4]) const;
};
// The grid of a region of that many rectangles: as many columns as the
// smallest divisor not under its square root.
RegionGrid GridOf(int32_t rects);
// A placeable 4000 x 4000-unit picture (1440 units per inch, null pen)
// whose region of `rects` rectangles clips a blue fill `selects` times,
// then a red bar over y 3000 to 3400 after the last RESTOREDC. Without
// `intersect`: SAVEDC, the region selected, a blue rectangle over x 0 to
// 3000, RESTOREDC, each time. With it: one SAVEDC, then each time the
// region selected, INTERSECTCLIPRECT to x 0 to 3000 and the whole picture
// filled blue; RESTOREDC once.
std::vector<uint8_t> ClipRegionReusedWmf(int32_t rects, int32_t selects, bool intersect);
// A placeable 1000 x 1000-unit picture whose region of `rects` rectangles
// (bands of 100, five units square, ten apart, from the top left) is
// filled, painted and framed in turn, `paints` records in all, in blue.
std::vector<uint8_t> RegionPaintedWmf(int32_t rects, int32_t paints);

// A placeable 1000 x 1000-unit picture (1440 units per inch): `saves`
// META_SAVEDC records (each after a META_SETTEXTCOLOR with textColours),
// then META_RECTANGLE (100, 100)-(600, 600) in the default pen and brush.
std::vector<uint8_t> SavesThenSquareWmf(int32_t saves, bool textColours);

}  // namespace zizi_test
