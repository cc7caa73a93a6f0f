/*
 * Builds small placeable WMF pictures in memory that put a heavy load on one clip region or on a
 * stack of saved states. Each builder fills a WmfWriter record by record and returns the bytes
 * from Placeable. Objects go by their order of creation, counted from 0, so the order of the Pen,
 * Brush and Region calls fixes the numbers later given to Select and Record.
 */
#include "support/costly_wmfs.h"

#include "support/wmf_writer.h"

namespace zizi_test {

namespace {

// Rectangles two units wide, two apart, in the band 100 to 900.
WmfWriter::Band Band(int32_t rects, int16_t first) {
  WmfWriter::Band b{100, 900, {}};
  for (int32_t i = 0; i < rects; ++i) {
    // The modulo keeps x within int16_t: the largest left edge is first + 31996. From rectangle
    // 8000 on, the same positions come again.
    const int16_t x = static_cast<int16_t>(first + 4 * (i % 8000));
    b.xs.push_back(x);
    b.xs.push_back(static_cast<int16_t>(x + 2));
  }
  return b;
}

WmfWriter Canvas() {
  WmfWriter w(4);
  // The null pen becomes object 0 and the red brush object 1, so the first region a caller adds is
  // object 2.
  w.Window(0, 0, 1000, 1000).Pen(5, 0, 0).Select(0).Brush(0x0000FF).Select(1);
  return w;
}

}  // namespace

std::vector<uint8_t> RegionSelectedAgainWmf(int32_t rects, int32_t selects, bool byObject) {
  WmfWriter w = Canvas();
  w.Region({Band(rects, 0)});
  for (int32_t i = 0; i < selects; ++i) w.Record(byObject ? 0x012D : 0x012C, {2});
  w.Rectangle(0, 0, 1000, 1000);
  return w.Placeable(0, 0, 1000, 1000, 1000);
}

std::vector<uint8_t> RegionsInTurnWmf(int32_t rects, int32_t selects) {
  WmfWriter w = Canvas();
  w.Region({Band(rects, 0)}).Region({Band(rects, 1)});
  // The regions lie one unit apart, so going from object 2 to 3 and back changes the clip each
  // time.
  for (int32_t i = 0; i < selects; ++i) w.Record(0x012C, {2 + i % 2});
  w.Rectangle(0, 0, 1000, 1000);
  return w.Placeable(0, 0, 1000, 1000, 1000);
}

void RegionGrid::Cell(int32_t c, int32_t r, int32_t box[4]) const {
  const int32_t w = 4000 / cols, h = 2000 / rows;
  box[0] = c * w, box[1] = r * h, box[2] = c * w + w / 2, box[3] = r * h + h / 2;
}

RegionGrid GridOf(int32_t rects) {
  // Ends at cols == rects at the latest: 12 gives 4 x 3, a prime such as 7 gives 7 x 1.
  int32_t cols = 1;
  while (cols * cols < rects || rects % cols) ++cols;
  return RegionGrid{cols, rects / cols};
}

std::vector<uint8_t> ClipRegionReusedWmf(int32_t rects, int32_t selects, bool intersect) {
  WmfWriter w(4);
  w.Window(0, 0, 4000, 4000).Pen(5, 0, 0).Select(0).Brush(0xFF0000).Select(1).Brush(0x0000FF);
  const RegionGrid grid = GridOf(rects);
  std::vector<WmfWriter::Band> bands;
  for (int32_t r = 0; r < grid.rows; ++r) {
    int32_t box[4];
    grid.Cell(0, r, box);
    WmfWriter::Band b{static_cast<int16_t>(box[1]), static_cast<int16_t>(box[3]), {}};
    for (int32_t c = 0; c < grid.cols; ++c) {
      grid.Cell(c, r, box);
      b.xs.push_back(static_cast<int16_t>(box[0]));
      b.xs.push_back(static_cast<int16_t>(box[2]));
    }
    bands.push_back(std::move(b));
  }
  w.Region(bands);
  constexpr uint16_t kSaveDc = 0x001E, kRestoreDc = 0x0127, kSelectClip = 0x012C, kIntersect = 0x0416;
  if (intersect) w.Record(kSaveDc, {});
  for (int32_t i = 0; i < selects; ++i) {
    if (intersect) {
      // META_INTERSECTCLIPRECT takes bottom, right, top, left. Selecting the region replaces the
      // narrowed clip of the round before, so one save is enough.
      w.Record(kSelectClip, {3}).Record(kIntersect, {4000, 3000, 0, 0}).Rectangle(0, 0, 4000, 4000);
    } else {
      w.Record(kSaveDc, {}).Record(kSelectClip, {3}).Rectangle(0, 0, 3000, 4000).Record(kRestoreDc, {-1});
    }
  }
  if (intersect) w.Record(kRestoreDc, {-1});
  // The region ends at y 2000, so the red bar shows only if the last RESTOREDC has removed the
  // clip.
  w.Select(2).Rectangle(0, 3000, 4000, 3400);
  return w.Placeable(0, 0, 4000, 4000, 1440);
}

std::vector<uint8_t> RegionPaintedWmf(int32_t rects, int32_t paints) {
  WmfWriter w(4);
  w.Window(0, 0, 1000, 1000).Pen(5, 0, 0).Select(0).Brush(0xFF0000).Select(1);
  std::vector<WmfWriter::Band> bands;
  // One band for each hundred rectangles: 250 give bands at y 0, 10 and 20, the last with 50.
  for (int32_t i = 0; i < rects; i += 100) {
    const int16_t top = static_cast<int16_t>(10 * (i / 100));
    WmfWriter::Band b{top, static_cast<int16_t>(top + 5), {}};
    for (int32_t k = 0; k < 100 && i + k < rects; ++k) {
      b.xs.push_back(static_cast<int16_t>(10 * k));
      b.xs.push_back(static_cast<int16_t>(10 * k + 5));
    }
    bands.push_back(std::move(b));
  }
  w.Region(bands);
  constexpr uint16_t kFill = 0x0228, kPaint = 0x012B, kFrame = 0x0429;
  for (int32_t i = 0; i < paints; ++i) {
    if (i % 3 == 0) w.Record(kFill, {2, 1});
    else if (i % 3 == 1) w.Record(kPaint, {2});
    else w.Record(kFrame, {2, 1, 1, 1});
  }
  return w.Placeable(0, 0, 1000, 1000, 1000);
}

std::vector<uint8_t> SavesThenSquareWmf(int32_t saves, bool textColours) {
  WmfWriter w(1);
  w.Window(0, 0, 1000, 1000);
  for (int32_t i = 0; i < saves; ++i) {
    // The low word of the colour changes with i, so successive saves hold different states.
    if (textColours) w.Record(0x0209, {i & 0xFFFF, 0});  // SETTEXTCOLOR
    w.Record(0x001E, {});                                // SAVEDC
  }
  w.Rectangle(100, 100, 600, 600);
  return w.Placeable(0, 0, 1000, 1000, 1440);
}

}  // namespace zizi_test
