// Spot colours over a Lab alternate, the usual form of a Lab spot: every
// tint of a Separation or DeviceN space converts like a reader draws it,
// fills and image pixels alike, whatever the tint transform's type and
// with or without its /Range; a neutral spot stays gray through the
// colour checks and the conversion to gray.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "import/spot_walk.h"
#include "kestrova.h"

namespace zizi_test {
namespace lab_spot {

const char kLab[] = "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]";
const double kTints[4] = {0.25, 0.5, 0.75, 1};
const char kSamples[] = "\x40\x80\xC0\xFF";  // the image's tints

// White to L 50, a 60, b -60 (or to L 30, neutral) as tint goes 0 to 1.
std::string Exponential(const std::string& c1, const std::string& keys = "") {
  return "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [" + c1 + "] /N 1 " + keys + " >>";
}

struct LabCase {
  const char* name;
  std::string function;  // object 5
  bool image = true;     // the page draws the 4 x 1 image too
  bool deviceN = false;  // [/DeviceN [/A] ...] instead of a Separation
};

std::vector<LabCase> ColourCases() {
  const std::string wide = "/Range [0 100 -128 127 -128 127]";
  const std::string narrow = "/Range [0 100 -100 100 -100 100]";
  // L, a, b at tints 0 and 1, 8 bits through the wide range.
  const std::string samples("\xFF\x80\x80\x7F\xBC\x44", 6);
  return {
      {"exponential", Exponential("50 60 -60")},
      {"stitching", "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" +
                        Exponential("75 30 -30") +
                        " << /FunctionType 2 /Domain [0 1] /C0 [75 30 -30] /C1 [50 60 -60] /N 1 >>] >>"},
      {"exponential-narrow-range", Exponential("50 60 -60", narrow)},
      {"exponential-devicen", Exponential("50 60 -60"), true, true},
      {"sampled", zizi_test::Stream(samples, "/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 " + wide)},
      {"calculator", zizi_test::Stream("{ dup -50 mul 100 add exch dup 60 mul exch -60 mul }",
                                       "/FunctionType 4 /Domain [0 1] " + wide)},
      {"calculator-narrow-range", zizi_test::Stream("{ dup -50 mul 100 add exch dup 60 mul exch -60 mul }",
                                                    "/FunctionType 4 /Domain [0 1] " + narrow)},
      // Control: a range as wide as the Lab space's.
      {"exponential-wide-range", Exponential("50 60 -60", wide)},
  };
}

// A 200 x 100 page: squares in tints 0.25, 0.5, 0.75 and 1 at
// (10 + 45 i, 10), 30 wide, and the 4 x 1 image of those tints at
// [20 60 180 80]. Object 6 is the space, 7 the image.
std::string LabSpotFile(const LabCase& c) {
  std::vector<std::string> tints;
  for (double t : kTints) tints.push_back(std::to_string(t));
  const std::string content = SpotSquares(tints, c.image);
  const std::string space = c.deviceN ? std::string("[/DeviceN [/A] ") + kLab + " 5 0 R]"
                                      : std::string("[/Separation /Spot ") + kLab + " 5 0 R]";
  return OnePage("/ColorSpace << /CS0 6 0 R >> /XObject << /Im 7 0 R >>", content,
                 {c.function, space,
                  zizi_test::Stream(std::string(kSamples, 4),
                                    "/Type /XObject /Subtype /Image /Width 4 /Height 1 "
                                    "/ColorSpace 6 0 R /BitsPerComponent 8")});
}

// Each fill's colour and each pixel handed out are the source's as
// pdftoppm draws it.
TEST(LabSpotColour, TintsConvertAsTheSourceIsDrawn) {
  for (const LabCase& c : ColourCases()) {
    SCOPED_TRACE(c.name);
    ImportedSpotPage page(std::string("lab-spot-") + c.name, LabSpotFile(c));
    ASSERT_FALSE(HasFatalFailure());
    const SpotWalk w = page.Walk();
    const Pixels& drawn = page.drawn;
    ImportOutput& out = page.out;
    EXPECT_EQ(w.result, 1) << out.Last();
    ExpectWalkAsDrawn(w, drawn, c.image);
    EXPECT_EQ(pdfIsColorPage(out.pdf, 0), 1);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_NO_FATAL_FAILURE(CloseWithoutReports(out));
    // The written page draws as its source.
    const Pixels written = RenderPage(out.path, 1, 72, false);
    ASSERT_EQ(written.width, 200);
    for (int i = 0; i < 4; ++i)
      ExpectRgbNear(SquareAt(written, i), SquareAt(drawn, i), 2, "written");
  }
}

// A neutral Lab spot (a = b = 0) is no colour, and the conversion to gray
// keeps its tints apart.
TEST(LabSpotColour, NeutralSpotStaysGrayThroughTheConversion) {
  for (const char* range : {"", "/Range [0 100 -128 127 -128 127]"}) {
    SCOPED_TRACE(range);
    const LabCase c{"neutral", Exponential("30 0 0", range), false};
    const std::string name = std::string("lab-spot-neutral") + (*range != 0 ? "-range" : "");
    const std::filesystem::path source = WriteScratchFile(name + "-source.pdf", LabSpotFile(c));
    ImportOutput out(name + ".pdf");
    ASSERT_NO_FATAL_FAILURE(OpenImportedPage(out, source));
    EXPECT_EQ(pdfIsColorPage(out.pdf, 0), 0) << out.Last();
    ASSERT_EQ(pdfConvertColors(out.pdf, 1), 1) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_NO_FATAL_FAILURE(CloseWithoutReports(out));
    const Pixels written = RenderPage(out.path, 1, 72, false);
    ASSERT_EQ(written.width, 200);
    int before = 256;
    for (int i = 0; i < 4; ++i) {
      const uint32_t square = SquareAt(written, i);
      const int gray = square & 0xFF;
      EXPECT_EQ(square, gray * 0x010101u) << "square " << i;
      EXPECT_LE(gray + 20, before) << "square " << i;
      before = gray;
    }
  }
}

}  // namespace lab_spot
}  // namespace zizi_test
