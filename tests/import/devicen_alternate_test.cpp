// DeviceN spaces whose alternate is written in place ([/ICCBased 7 0 R],
// [/CalRGB << ... >>], [/DeviceRGB]) are read as ones whose alternate is a
// reference: the import keeps them, the walks see their fills and images,
// and the written page draws as its source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "import/spot_walk.h"
#include "kestrova.h"
#include "support/installed_files.h"

namespace zizi_test {
namespace devicen_alternate {

const double kTints[4] = {0.25, 0.5, 0.75, 1};

struct AlternateCase {
  const char* name;
  std::string alternate;  // the space's alternate; object 8 is the sRGB profile
  bool drawnAlike;        // the engine converts like pdftoppm draws (no CIE adjustment)
};

std::vector<AlternateCase> Cases() {
  const char cal[] = "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]";
  return {
      {"icc-in-place", "[/ICCBased 8 0 R]", true},
      {"calrgb-in-place", cal, false},
      {"devicergb-in-place", "[/DeviceRGB]", true},
      // Controls: the same alternates by reference.
      {"icc-by-reference", "9 0 R", true},
      {"calrgb-by-reference", "10 0 R", false},
  };
}

// A 200 x 100 page in [/DeviceN [/A /B] alternate F], F giving RGB
// (1 - A, 1 - A, 1): squares of tints (t, 1 - t) at (10 + 45 i, 10), 30
// wide, and a 4 x 1 image of those tints at [20 60 180 80].
std::string DeviceNFile(const AlternateCase& c, const std::string& profile) {
  std::vector<std::string> tints;
  for (double t : kTints) tints.push_back(std::to_string(t) + " " + std::to_string(1 - t));
  const std::string content = SpotSquares(tints, true);
  const std::string samples("\x40\xBF\x80\x7F\xC0\x3F\xFF\x00", 8);
  return OnePage(
      "/ColorSpace << /CS0 6 0 R >> /XObject << /Im 7 0 R >>", content,
      {zizi_test::Stream("{ pop 1 exch sub dup 1 }", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]"),
       "[/DeviceN [/A /B] " + c.alternate + " 5 0 R]",
       zizi_test::Stream(samples,
                         "/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace 6 0 R "
                         "/BitsPerComponent 8"),
       zizi_test::Stream(profile, "/N 3"), "[/ICCBased 8 0 R]", "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"});
}

class DeviceNAlternate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kSRGB)) GTEST_SKIP() << "no sRGB profile at " << kSRGB;
    profile_ = ReadWholeFile(kSRGB);
  }
  std::string profile_;
};

// Imported as page content: no error, and the walks see the four fills
// in the space and the image.
TEST_F(DeviceNAlternate, AlternateInPlaceIsRead) {
  for (const AlternateCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ImportedSpotPage page(std::string("devicen-alternate-") + c.name, DeviceNFile(c, profile_));
    ASSERT_FALSE(HasFatalFailure());
    const SpotWalk w = page.Walk();
    const Pixels& drawn = page.drawn;
    ImportOutput& out = page.out;
    EXPECT_EQ(w.images, 1);
    if (c.drawnAlike) {
      ExpectWalkAsDrawn(w, drawn, true);
    } else {
      EXPECT_EQ(w.fills.size(), 4u);
      EXPECT_EQ(w.pixels.size(), 4u);
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_NO_FATAL_FAILURE(CloseWithoutReports(out));
  }
}

// Imported whole and written: pdftoppm reads the page without complaint
// and draws every square and image cell as in the source.
TEST_F(DeviceNAlternate, WrittenPageDrawsAsItsSource) {
  for (const AlternateCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("devicen-alternate-whole-") + c.name;
    const std::filesystem::path source = WriteScratchFile(name + "-source.pdf", DeviceNFile(c, profile_));
    ImportOutput out(name + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_GE(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    EXPECT_TRUE(out.reports.empty()) << out.Last();
    ASSERT_NO_FATAL_FAILURE(CloseWithoutReports(out));
    const ToolResult render =
        RunTool({"pdftoppm", "-r", "10", "-png", out.path.string(), (ScratchDir() / (name + "-render")).string()});
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.output, "");
    const Pixels drawn = RenderPage(source, 1, 72, false), written = RenderPage(out.path, 1, 72, false);
    ASSERT_EQ(written.width, 200);
    for (int i = 0; i < 4; ++i) {
      ExpectRgbNear(SquareAt(written, i), SquareAt(drawn, i), 16, "square " + std::to_string(i));
      ExpectRgbNear(CellAt(written, i), CellAt(drawn, i), 16, "cell " + std::to_string(i));
    }
  }
}

}  // namespace devicen_alternate
}  // namespace zizi_test
