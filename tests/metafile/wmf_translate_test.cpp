// Windows metafiles through the translator and the converter: drawn into
// pixels by the raster replay, plain and placeable; objects numbered by the
// lowest free slot; damaged records and bytes that are no metafile.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "metafile/drawn_wmf.h"
#include "metafile/emf_converter.h"
#include "platform/raster_sink.h"
#include "platform/wmf_translator.h"
#include "support/wmf_writer.h"

using ZADADU::CEMFConverter;
using ZADADU::CRasterSink;
using ZADADU::PDFMatrix;
using zizi_test::WmfWriter;

namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

using Drawn = zizi_test::DrawnWmf;

// Two rectangles on a 100 x 100 unit window; the blue brush is made after
// the red one was deleted and takes its slot.
WmfWriter TwoRectangles(bool window) {
  WmfWriter w(2);
  if (window) w.Window(0, 0, 100, 100);
  w.Pen(5, 0, 0).Select(0);  // a null pen in slot 0
  w.Brush(kRed).Select(1).Rectangle(10, 10, 50, 50);
  w.Delete(1).Brush(kBlue).Select(1).Rectangle(50, 50, 90, 90);
  w.Font(-12, "Arial").Select(1).TextOut(10, 80, "WMF");
  return w;
}

}  // namespace

TEST(WmfTranslate, PlainAndPlaceableMetafilesDrawWhereTheirRecordsSay) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"plain", TwoRectangles(true).Bytes()},
      {"placeable with its own window", TwoRectangles(true).Placeable(0, 0, 100, 100, 100)},
      {"placeable, the box as window", TwoRectangles(false).Placeable(0, 0, 100, 100, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawn d(c.bytes);
    ASSERT_EQ(d.loaded, 0);
    EXPECT_EQ(d.converter.GetHeader().signature, 0x464D4520u);
    EXPECT_EQ(d.At(30, 30), kRed);
    EXPECT_EQ(d.At(70, 70), kBlue);
    EXPECT_EQ(d.At(80, 20), kWhite);
    EXPECT_EQ(d.At(95, 30), kWhite);
    EXPECT_EQ(d.At(30, 95), kWhite);
  }
}

TEST(WmfTranslate, ObjectsTakeTheLowestFreeSlotAndBadIndexesAreIgnored) {
  WmfWriter w(3);
  w.Window(0, 0, 100, 100).Pen(5, 0, 0).Select(0);
  w.Brush(kRed).Brush(kGreen);  // slots 1 and 2
  w.Delete(1).Brush(kBlue);     // slot 1 again
  w.Select(1).Rectangle(0, 0, 50, 100);
  w.Select(2).Select(3).Select(0x7FFF).Delete(9);  // beyond the table: nothing
  w.Rectangle(50, 0, 100, 100);
  Drawn d(w.Bytes());
  ASSERT_EQ(d.loaded, 0);
  EXPECT_EQ(d.At(25, 50), kBlue);
  EXPECT_EQ(d.At(75, 50), kGreen);
}

TEST(WmfTranslate, DamagedRecordsEndTheWalkOrAreSkipped) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t expected;  // the pixel at (75, 50)
  };
  auto base = [] {
    WmfWriter w(4);
    w.Window(0, 0, 100, 100).Pen(5, 0, 0).Select(0).Brush(kRed).Select(1).Rectangle(0, 0, 50, 100);
    return w;
  };
  // A polygon claiming more points than its record holds, a string longer
  // than its record: skipped, the rectangle after them drawn.
  WmfWriter counts = base();
  counts.Record(0x0324, {3000, 50, 0, 100, 0, 100, 100}).Record(0x0521, {400, 0x4141});
  counts.Rectangle(50, 0, 100, 100);
  // A record of two words, one past the file's end: the walk stops there.
  WmfWriter small = base(), past = base();
  small.BadSize(2, 0x0213).Rectangle(50, 0, 100, 100);
  past.BadSize(1000, 0x041B).Rectangle(50, 0, 100, 100);
  // A region whose scans run past its record, and device bitmaps whose
  // header claims more rows than they hold (a blt and a pattern brush):
  // nothing of them is drawn over the right half.
  WmfWriter lying = base();
  lying.Region({{0, 100, {50, 100}}, {0, 100, {50, 100}}}, 40).Brush(kBlue).Record(0x0228, {2, 3});
  std::vector<uint8_t> bitmap = WmfWriter::Bitmap16(2, 2000, 24, std::vector<uint8_t>(16, 0));
  std::vector<uint8_t> blt = {0x20, 0, 0xCC, 0, 0, 0, 0, 0, 100, 0, 50, 0, 0, 0, 50, 0};
  blt.insert(blt.end(), bitmap.begin(), bitmap.end());
  bitmap.insert(bitmap.begin() + 10, 22, 0);
  WmfWriter tall = base();
  tall.Raw(0x0922, blt).Raw(0x01F9, bitmap).Select(2).Rectangle(50, 0, 100, 100);
  std::vector<uint8_t> cut = counts.Bytes();
  cut.resize(cut.size() - 10);
  const Case cases[] = {{"counts beyond their record", counts.Bytes(), kRed},
                        {"a record under three words", small.Bytes(), kWhite},
                        {"a record past the end", past.Bytes(), kWhite},
                        {"cut inside the last rectangle", cut, kWhite},
                        {"scans beyond their region", lying.Bytes(), kWhite},
                        {"bitmaps taller than their bits", tall.Bytes(), kRed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawn d(c.bytes);
    ASSERT_EQ(d.loaded, 0);
    EXPECT_EQ(d.At(25, 50), kRed);
    EXPECT_EQ(d.At(75, 50), c.expected);
  }
}

TEST(WmfTranslate, BytesThatAreNoMetafileAreRefused) {
  std::vector<uint8_t> junk(200);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 37 + 11);
  CEMFConverter c(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(c.LoadBuffer(junk.data(), 200, nullptr, 100, 100), ZADADU::kWmfNotConverted);
  // A placeable header in front of nothing of the kind.
  junk[0] = 0xD7, junk[1] = 0xCD, junk[2] = 0xC6, junk[3] = 0x9A;
  EXPECT_EQ(c.LoadBuffer(junk.data(), 200, nullptr, 100, 100), ZADADU::kWmfNotConverted);
}

// Writes the generated seeds of the translator's fuzz target. Run by hand
// (--gtest_also_run_disabled_tests --gtest_filter='*WriteWmfSeeds*') after
// changing them; the files are kept in fuzz/corpus/wmf_translate beside
// copies of the committed WMF fixtures.
TEST(WmfTranslate, DISABLED_WriteWmfSeeds) {
  const std::filesystem::path dir =
      std::filesystem::path(ZIZI_FIXTURE_DIR).parent_path().parent_path() / "fuzz" / "corpus" / "wmf_translate";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  WmfWriter::WriteTo(dir / "two-rectangles.wmf", TwoRectangles(true).Bytes());
  WmfWriter::WriteTo(dir / "two-rectangles-placeable.wmf", TwoRectangles(false).Placeable(0, 0, 100, 100, 0));
  WmfWriter shapes(4);
  shapes.Window(-50, -50, 200, 200).Pen(0, 3, 0x336699).Select(0).Brush(0x00AA00, 2, 3).Select(1);
  shapes.Ellipse(0, 0, 60, 40).Polygon({0, 0, 50, 10, 20, 60}).Record(0x061C, {10, 10, 90, 90, 20, 20});
  shapes.Record(0x0817, {0, 100, 100, 0, 100, 100, 0, 0}).Record(0x0416, {80, 80, 10, 10});
  shapes.Record(0x0538, {2, 3, 3, 0, 0, 10, 0, 10, 10, 20, 20, 30, 20, 30, 30}).Record(0x001E, {});
  shapes.Record(0x0104, {7}).Record(0x061D, {0x0049, 0x005A, 20, 20, 5, 5}).Record(0x0127, {-1});
  shapes.Record(0x0A32, {30, 5, 3, 4, 0, 0, 60, 40, 0x4241, 0x0043, 8, 8, 8}).Delete(1).Delete(0);
  WmfWriter::WriteTo(dir / "shapes-and-text.wmf", shapes.Bytes());
  // Regions, device bitmaps, pattern brushes, spacing and the viewport.
  WmfWriter more(6);
  more.Window(0, 0, 100, 100).Record(0x0103, {8}).Record(0x020E, {50, 50}).Pen(5, 0, 0).Select(0);
  more.Region({{10, 40, {10, 30, 60, 90}}, {40, 60, {20, 80}}}).Brush(kRed).Record(0x0228, {1, 2});
  more.Record(0x0429, {1, 2, 3, 3}).Record(0x012A, {1}).Record(0x012C, {1}).Select(1);
  std::vector<uint8_t> pattern = WmfWriter::Bitmap16(8, 8, 1, std::vector<uint8_t>(16, 0x5A));
  pattern.insert(pattern.begin() + 10, 22, 0);
  more.Raw(0x01F9, pattern).Select(3).Record(0x0108, {2}).Record(0x020A, {1, 6});
  more.Record(0x0A32, {70, 5, 3, 0, 0x2041, 0x0042, 8, 8, 8}).Record(0x0211, {5, 5}).Record(0x0412, {2, 1, 2, 1});
  std::vector<uint8_t> blt = {0x20, 0, 0xCC, 0, 0, 0, 0, 0, 2, 0, 2, 0, 50, 0, 50, 0};
  const std::vector<uint8_t> device = WmfWriter::Bitmap16(2, 2, 24, std::vector<uint8_t>(12, 0x80));
  blt.insert(blt.end(), device.begin(), device.end());
  more.Raw(0x0922, blt).Record(0x0B23, {0x0021, 0x00F0, 0, 0, 0, 0, 0, 20, 20, 70, 70});
  WmfWriter::WriteTo(dir / "regions-blts-patterns.wmf", more.Bytes());
}
