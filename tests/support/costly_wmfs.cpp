#include "support/costly_wmfs.h"

#include "support/wmf_writer.h"

namespace zizi_test {

namespace {

// Rectangles two units wide, two apart, in the band 100 to 900.
WmfWriter::Band Band(int32_t rects, int16_t first) {
  WmfWriter::Band b{100, 900, {}};
  for (int32_t i = 0; i < rects; ++i) {
    const int16_t x = static_cast<int16_t>(first + 4 * (i % 8000));
    b.xs.push_back(x);
    b.xs.push_back(static_cast<int16_t>(x + 2));
  }
  return b;
}

WmfWriter Canvas() {
  WmfWriter w(4);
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
  for (int32_t i = 0; i < selects; ++i) w.Record(0x012C, {2 + i % 2});
  w.Rectangle(0, 0, 1000, 1000);
  return w.Placeable(0, 0, 1000, 1000, 1000);
}

}  // namespace zizi_test
