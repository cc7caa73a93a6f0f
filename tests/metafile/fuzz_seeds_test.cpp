// Writes the generated seeds of the metafile walk fuzzer. Run by hand
// (--gtest_also_run_disabled_tests --gtest_filter='*WriteWalkSeeds*') after
// changing them; the files are kept in fuzz/corpus/emf_walk.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/emf_writer.h"
#include "support/test_paths.h"

using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;

// Builds four small metafiles with EmfWriter and writes them into the fuzzer's corpus directory.
// Each writer gets its records in playback order, is closed with Eof and only then written out;
// all share one header spec. The DISABLED_ prefix keeps GoogleTest from running this in a normal
// test run, since it changes files in the source tree.
TEST(FuzzSeeds, DISABLED_WriteWalkSeeds) {
  // A trailing slash on ZIZI_FIXTURE_DIR would use up one of the two parent_path steps.
  const std::filesystem::path dir =
      std::filesystem::path(ZIZI_FIXTURE_DIR).parent_path().parent_path() / "fuzz" / "corpus" / "emf_walk";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  EmfHeaderSpec spec;
  spec.handles = 4;
  {
    EmfWriter w(spec);
    w.CreatePen(1, 2, 1, 0x0000FF).Select(1).CreateBrush(2, 2, 0x00FF00, 4).Select(2);
    w.Record(18, {2}).Rectangle(10, 10, 90, 90).Ellipse(0, 0, 50, 40).Record(44, {0, 0, 80, 60, 10, 10});
    w.Record(45, {0, 0, 100, 100, 100, 50, 0, 50}).Record(46, {0, 0, 100, 100, 0, 50, 100, 50});
    w.Record(47, {0, 0, 100, 100, 50, 0, 50, 100}).Record(55, {0, 0, 100, 100, 100, 50, 0, 50});
    w.RecordF(41, {50, 50, 20}, {30.0f, 720.0f}).Record(15, {5, 5, 0xFF});
    w.Points(3, {0, 0, 10, 0, 10, 10}).Points(86, {0, 0, 10, 0, 10, 10}, true);
    w.PolyPoints(8, {3, 3}, {0, 0, 5, 0, 5, 5, 10, 10, 15, 10, 15, 15});
    w.Points(2, {0, 0, 1, 1, 2, 2, 3, 3}).Points(88, {0, 0, 1, 1, 2, 2}, true);
    // Handle 2 is selected once more after its deletion, so the seed also covers a stale handle.
    w.Record(20, {7}).Select(0x80000003).Select(0x8000000F).Delete(2).Select(2).Eof();
    w.WriteTo(dir / "shapes-and-objects.emf");
  }
  {
    EmfWriter w(spec);
    w.Record(30, {0, 0, 100, 100}).Record(29, {10, 10, 20, 20}).Record(26, {5, 5}).Record(28, {});
    w.Record(59, {}).Ellipse(0, 0, 60, 60).Record(60, {}).Record(67, {3});
    w.Record(59, {}).Rectangle(0, 0, 30, 30).Record(61, {}).Record(60, {}).Record(67, {4});
    const auto region = EmfWriter::RegionData({{0, 0, 10, 10}, {20, 20, 30, 30}});
    // Two little-endian 32-bit values, 64 and 4, precede the region bytes. They are literals and
    // do not follow a change to the rectangles above.
    std::vector<uint8_t> body = {64, 0, 0, 0, 4, 0, 0, 0};
    body.insert(body.end(), region.begin(), region.end());
    w.Raw(75, body);
    w.SaveDC().Record(30, {1, 1, 2, 2}).RestoreDC(-1).Record(75, {0, 5}).Eof();
    w.WriteTo(dir / "clips.emf");
  }
  // Clip paths of ellipses hundreds of pages wide: each flattens into
  // thousands of vertices; the second path goes through the clipper.
  for (const int32_t mode : {1, 3}) {
    EmfWriter w(spec);
    // Mode 1 runs once, with path 0; mode 3 runs for paths 0 and 2.
    for (int path = 0; path < mode; path += 2) {
      w.Record(59, {});
      // Path 0 repeats one ellipse four times; path 2 shifts and stretches each, so i = 3 starts
      // at (524330, 18).
      for (int i = 0; i < 4; ++i) w.Ellipse(524288 + 7 * i * path, 3 * i * path, 60, 60 + 11 * i * path);
      w.Record(60, {}).Record(67, {path == 0 ? 1 : mode});
    }
    w.Eof();
    w.WriteTo(dir / (mode == 1 ? "huge-ellipses-clip.emf" : "huge-ellipses-xor.emf"));
  }
}
