// What a WMF's regions cost when translated: a clip selected again over the
// same region under the same mapping writes nothing new, one changed since
// is written again and clips as before; measuring translates no record;
// past its limit the translation is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "metafile/drawn_wmf.h"
#include "metafile/emf_converter.h"
#include "platform/raster_sink.h"
#include "platform/wmf_translator.h"
#include "support/costly_wmfs.h"
#include "support/heap_watch.h"
#include "support/wmf_writer.h"

using ZADADU::CEMFConverter;
using ZADADU::CRasterSink;
using ZADADU::PDFMatrix;
using ZADADU::TranslateWmf;
using ZADADU::WmfTranslation;
using zizi_test::WmfWriter;

namespace {

constexpr uint32_t kRed = 0x0000FF, kWhite = 0xFFFFFF;
constexpr uint32_t kPlaceableBytes = 22;

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The EMF of a placeable WMF, as the converter asks for it.
std::vector<uint8_t> Translate(const std::vector<uint8_t>& wmf, bool headerOnly = false, uint64_t limit = 0,
                               uint64_t paintLimit = 0) {
  WmfTranslation t;
  t.paintLimit = paintLimit;
  t.placeable = true;
  t.box[2] = t.box[3] = 1000;
  t.xExt = t.yExt = 25400;
  t.headerOnly = headerOnly;
  t.limit = limit;
  std::vector<uint8_t> emf;
  if (!TranslateWmf(wmf.data() + kPlaceableBytes, uint32_t(wmf.size() - kPlaceableBytes), t, emf)) emf.clear();
  return emf;
}

// How many records of the type the EMF holds.
int Count(const std::vector<uint8_t>& emf, uint32_t type) {
  int n = 0;
  for (size_t at = 0; at + 8 <= emf.size() && U32(emf, at + 4) >= 8; at += U32(emf, at + 4)) n += U32(emf, at) == type;
  return n;
}

constexpr uint32_t kExtSelectClipRgn = 75;

// A picture with the region of the left half in slot 2 and a red brush.
WmfWriter HalfRegion() {
  WmfWriter w(4);
  w.Window(0, 0, 100, 100).Pen(5, 0, 0).Select(0).Brush(kRed).Select(1);
  w.Region({{0, 100, {0, 50}}});
  return w;
}

using Drawn = zizi_test::DrawnWmf;

}  // namespace

TEST(WmfRegionCost, ARegionSelectedAgainIsWrittenOnce) {
  EXPECT_EQ(Count(Translate(zizi_test::RegionSelectedAgainWmf(4000, 4000, false)), kExtSelectClipRgn), 1);
  EXPECT_EQ(Count(Translate(zizi_test::RegionSelectedAgainWmf(2000, 20000, true)), kExtSelectClipRgn), 1);
  EXPECT_EQ(Count(Translate(zizi_test::RegionsInTurnWmf(10, 6)), kExtSelectClipRgn), 6);
}

// Between two selections of the same region, anything that changed the
// clip or the mapping has the second written again; the fill then covers
// the region's left half of the picture again, and nothing of the right.
TEST(WmfRegionCost, AClipChangedSinceIsSelectedAgain) {
  struct Case {
    const char* name;
    std::function<void(WmfWriter&)> between;
    int writes;
  };
  const Case cases[] = {
      {"nothing", [](WmfWriter&) {}, 1},
      {"a rectangle drawn", [](WmfWriter& w) { w.Rectangle(0, 0, 10, 10); }, 1},
      {"intersected", [](WmfWriter& w) { w.Record(0x0416, {20, 20, 0, 0}); }, 2},
      {"excluded", [](WmfWriter& w) { w.Record(0x0415, {100, 100, 0, 0}); }, 2},
      {"offset", [](WmfWriter& w) { w.Record(0x0220, {0, 50}); }, 2},
      {"mapping changed and back", [](WmfWriter& w) { w.Record(0x020C, {200, 200}).Record(0x020C, {100, 100}); }, 2},
      {"restored to before the clip", [](WmfWriter& w) { w.Record(0x0127, {-1}); }, 2},
      {"the region made again", [](WmfWriter& w) { w.Delete(2).Region({{0, 100, {0, 50}}}); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WmfWriter w = HalfRegion();
    w.Record(0x001E, {}).Record(0x012C, {2});
    c.between(w);
    w.Record(0x012C, {2}).Rectangle(0, 0, 100, 100);
    const std::vector<uint8_t> wmf = w.Placeable(0, 0, 100, 100, 100);
    EXPECT_EQ(Count(Translate(wmf), kExtSelectClipRgn), c.writes);
    Drawn d(wmf);
    ASSERT_EQ(d.loaded, 0);
    EXPECT_EQ(d.At(25, 70), kRed);
    EXPECT_EQ(d.At(75, 70), kWhite);
  }
}

// Measuring needs the header: its frame and bounds are those of the whole
// translation, without a record drawn.
TEST(WmfRegionCost, MeasuringTranslatesNoRecord) {
  const std::vector<uint8_t> wmf = zizi_test::RegionSelectedAgainWmf(4000, 4000, false);
  const std::vector<uint8_t> whole = Translate(wmf), header = Translate(wmf, true);
  ASSERT_GT(whole.size(), 64000u);
  ASSERT_GE(header.size(), 108u);
  EXPECT_LT(header.size(), 300u);
  EXPECT_EQ(std::memcmp(whole.data() + 8, header.data() + 8, 32), 0);  // bounds and frame
  EXPECT_EQ(Count(header, kExtSelectClipRgn), 0);

  CEMFConverter measured(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
  CEMFConverter loaded(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
  int32_t a[4] = {}, b[4] = {};
  ASSERT_EQ(measured.GetBufferBounds(wmf.data(), uint32_t(wmf.size()), a), 0);
  ASSERT_EQ(loaded.LoadBuffer(wmf.data(), uint32_t(wmf.size()), nullptr, 0, 0), 0);
  loaded.GetBounds(b);
  EXPECT_EQ(std::vector<int32_t>(a, a + 4), std::vector<int32_t>(b, b + 4));
}

TEST(WmfRegionCost, ATranslationPastItsLimitIsRefused) {
  const std::vector<uint8_t> wmf = zizi_test::RegionsInTurnWmf(500, 40);
  EXPECT_GT(Translate(wmf, false, 0).size(), 320000u);
  EXPECT_TRUE(Translate(wmf, false, 100000).empty());
}

// The painters carry their region whole each time: they have a bound of
// their own, which clip selections do not count toward.
TEST(WmfRegionCost, RegionPaintersHaveABoundOfTheirOwn) {
  const std::vector<uint8_t> painted = zizi_test::RegionPaintedWmf(400, 30);
  EXPECT_GT(Translate(painted).size(), 190000u);
  EXPECT_TRUE(Translate(painted, false, 0, 100000).empty());
  EXPECT_GT(Translate(zizi_test::RegionsInTurnWmf(500, 40), false, 0, 100000).size(), 320000u);
}

// What the converter allows: files that select one region again and again
// load, 26 to 33 MB of EMF; two large regions selected in turn thousands
// of times (hundreds of MB) and a large region painted 240 times are
// refused as files the system cannot convert.
TEST(WmfRegionCost, TheConverterBoundsTranslationAndPainting) {
  struct Case {
    const char* name;
    std::vector<uint8_t> wmf;
    bool loads;
  };
  const Case cases[] = {{"a 200-rectangle region selected 10,000 times",
                         zizi_test::ClipRegionReusedWmf(200, 10000, false), true},
                        {"two 4,000-rectangle regions in turn 4,000 times", zizi_test::RegionsInTurnWmf(4000, 4000), false},
                        {"a 4,000-rectangle region painted 240 times", zizi_test::RegionPaintedWmf(4000, 240), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEMFConverter converter(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    const int32_t r = converter.LoadBuffer(c.wmf.data(), uint32_t(c.wmf.size()), nullptr, 0, 0);
    EXPECT_EQ(r, c.loads ? 0 : ZADADU::kWmfNotConverted);
  }
}

// Saves that change nothing keep the mapping once, not once a save: 200,000
// of them cost about what their records cost, and restores by a count and
// by a level still go back the right number of levels.
TEST(WmfRegionCost, SavesWithoutChangesKeepTheMappingOnce) {
  constexpr int32_t kSaves = 200000;
  constexpr uint32_t kRestoreDc = 34;
  WmfWriter w = HalfRegion();
  for (int32_t i = 0; i < kSaves; ++i) w.Record(0x001E, {});
  w.Record(0x020C, {200, 200});  // SETWINDOWEXT, saved at the top three times
  for (int32_t i = 0; i < 3; ++i) w.Record(0x001E, {});
  w.Record(0x0127, {-2}).Record(0x0127, {1}).Rectangle(0, 0, 10, 10);
  const std::vector<uint8_t> wmf = w.Placeable(0, 0, 100, 100, 100);
  std::vector<uint8_t> emf;
  zizi_test::HeapWatch heap;
  emf = Translate(wmf);
  // The EMF alone takes 8 bytes a save, a kept mapping took 72.
  if (heap.Known()) {
    EXPECT_LT(heap.PeakGrowth(), 4 * emf.size());
  }
  std::vector<int32_t> backs;
  for (size_t at = 0; at + 12 <= emf.size() && U32(emf, at + 4) >= 8; at += U32(emf, at + 4))
    if (U32(emf, at) == kRestoreDc) backs.push_back(static_cast<int32_t>(U32(emf, at + 8)));
  EXPECT_EQ(backs, (std::vector<int32_t>{-2, -(kSaves + 1)}));
}
