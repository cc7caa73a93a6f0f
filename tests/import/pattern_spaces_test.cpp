// What a pattern paints in, as the conformance check and the colour page
// check see it: a coloured pattern's shading or content, an uncoloured
// one's base. A colour space chosen starts at its own initial colour, so
// the colour in force before the pattern (a spot colour of two
// components, CMYK, red) says nothing of it; the same shading drawn by
// "sh" asks for the same output intent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"

namespace zizi_test {
namespace {

std::string Shading(const char* space, const char* c0, const char* c1) {
  return std::string("<< /ShadingType 2 /ColorSpace ") + space + " /Coords [0 0 100 0] /Function << /FunctionType 2 " +
         "/Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >> >>";
}

// A two-component spot colour whose alternate is CMYK; chosen, never
// painted.
const char kSpot[] = "/Spot cs 0.3 0.7 scn ";

// The first page of a file drawing content, imported as the content of a
// new open page. The page's resources: /Sh the shading, /P a shading
// pattern of it, /T an uncoloured and /G a gray coloured tiling pattern,
// /Spot and /UP ([/Pattern /DeviceCMYK]) colour spaces.
void OpenPatternPage(ImportOutput& out, const std::string& name, const std::string& content,
                     const std::string& shading) {
  const std::string resources =
      "/ColorSpace << /Spot [/DeviceN [/SpotA /SpotB] /DeviceCMYK 7 0 R] /UP [/Pattern /DeviceCMYK] >> "
      "/Shading << /Sh 5 0 R >> /Pattern << /P 6 0 R /T 8 0 R /G 9 0 R >>";
  const std::string tile = "/PatternType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >> ";
  const std::vector<std::string> objects = {
      shading, "<< /PatternType 2 /Shading 5 0 R >>",
      Stream("{ pop pop 0 0 0 }", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]"),
      Stream("0 0 10 10 re f", tile + "/PaintType 2"), Stream("0.5 g 0 0 5 5 re f", tile + "/PaintType 1")};
  const std::filesystem::path source = WriteScratchFile(name + "-source.pdf", OnePage(resources, content, objects));
  ImportAsContent(out, source);
}

int32_t CheckOfImportedPage(const std::string& name, const std::string& content, const std::string& shading) {
  ImportOutput out(name + ".pdf");
  OpenPatternPage(out, name, content, shading);
  if (::testing::Test::HasFatalFailure()) return -1;
  const int32_t r = pdfCheckConformance(out.pdf, 0, 0x10, nullptr, nullptr, nullptr);
  EXPECT_GE(r, 0) << out.Last();
  return r;
}

TEST(PatternSpaces, AShadingPatternAsksForItsOwnSpace) {
  const std::string rgb = Shading("/DeviceRGB", "1 0 0", "0 0 1");
  const std::string cmyk = Shading("/DeviceCMYK", "1 0 0 0", "0 0 1 0");
  const struct {
    const char* name;
    const char* before;  // colour operators before the pattern is chosen
    std::string shading;
    int32_t intent;  // what the check returns: 1 RGB, 2 CMYK, 3 gray
  } cases[] = {
      {"alone", "", rgb, 1},
      {"after-spot", kSpot, rgb, 1},
      {"after-cmyk", "0 0 0 1 k ", rgb, 1},
      {"after-gray", "0.5 g ", rgb, 1},
      {"cmyk-after-rgb", "1 0 0 rg ", cmyk, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("pattern-space-") + c.name;
    EXPECT_EQ(CheckOfImportedPage(name, std::string(c.before) + "/Pattern cs /P scn 0 0 100 100 re f", c.shading),
              c.intent);
    // Control: the shading itself.
    EXPECT_EQ(CheckOfImportedPage(name + "-sh", std::string(c.before) + "q 0 0 100 100 re W n /Sh sh Q", c.shading),
              c.intent);
  }
}

TEST(PatternSpaces, AnUncolouredPatternAsksForItsBase) {
  const std::string rgb = Shading("/DeviceRGB", "1 0 0", "0 0 1");
  // The base is CMYK whatever came before; the shading is not drawn.
  for (const char* before : {kSpot, "0.2 0.4 0.6 rg "}) {
    SCOPED_TRACE(before);
    EXPECT_EQ(CheckOfImportedPage("pattern-space-uncoloured", std::string(before) + "/UP cs 0 0 0 1 /T scn 0 0 100 100 re f",
                                  rgb),
              2);
  }
}

TEST(PatternSpaces, AGrayPatternAfterAColourLeavesThePageGray) {
  const std::string gray = Shading("/DeviceGray", "0", "1");
  const std::string rgb = Shading("/DeviceRGB", "1 0 0", "0 0 1");
  const struct {
    const char* name;
    std::string content, shading;
    int32_t color;  // pdfIsColorPage(0)
  } cases[] = {
      {"tile-after-red", "1 0 0 rg /Pattern cs /G scn 0 0 100 100 re f", gray, 0},
      {"tile-after-spot", std::string(kSpot) + "/Pattern cs /G scn 0 0 100 100 re f", gray, 0},
      {"shading-after-red", "1 0 0 rg /Pattern cs /P scn 0 0 100 100 re f", gray, 0},
      {"tile-alone", "/Pattern cs /G scn 0 0 100 100 re f", gray, 0},
      // Controls: a coloured shading, a red square.
      {"rgb-shading-after-gray", "0.5 g /Pattern cs /P scn 0 0 100 100 re f", rgb, 1},
      {"red-after-pattern", "/Pattern cs /G scn 0 0 100 100 re f 1 0 0 rg 0 0 5 5 re f", gray, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out(std::string("pattern-colour-") + c.name + ".pdf");
    OpenPatternPage(out, std::string("pattern-colour-") + c.name, c.content, c.shading);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(pdfIsColorPage(out.pdf, 0), c.color) << out.Last();
    EXPECT_EQ(pdfIsEmptyPage(out.pdf), 0) << out.Last();
  }
}

// An uncoloured pattern's underlying space written in place, as an array,
// comes along with it: readers of the written page paint the tile in the
// colour the source gives it. Controls: the space by reference and by name.
TEST(PatternSpaces, AnUnderlyingSpaceWrittenInPlaceComesAlong) {
  const std::string sep =
      "[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 1] /N 1 >>]";
  const struct {
    const char* name;
    std::string under;  // the space under /Pattern
    const char* colour;
  } cases[] = {
      {"separation", sep, "0.5"},
      {"devicen", "[/DeviceN [/A /B] [/DeviceRGB] 7 0 R]", "0.25 0.75"},
      {"lab", "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]", "62.5 45 -45"},
      {"calrgb", "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", "0.75 0.25 1"},
      {"control-reference", "8 0 R", "0.5"},
      {"control-name", "/DeviceCMYK", "0.25 0.25 0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("pattern-under-") + c.name;
    const std::string content = std::string("/CS0 cs ") + c.colour + " /P0 scn 10 10 180 80 re f";
    const std::filesystem::path source = WriteScratchFile(
        name + "-source.pdf",
        OnePage("/ColorSpace << /CS0 5 0 R >> /Pattern << /P0 6 0 R >>", content,
                {"[/Pattern " + c.under + "]",
                 Stream("0 0 5 5 re f", "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                                        "/YStep 10 /Resources << >>"),
                 Stream("{ pop 1 exch sub dup 1 }", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]"),
                 sep}));
    ImportOutput out(name + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_GE(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    EXPECT_TRUE(out.reports.empty()) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    const ToolResult drawn =
        RunTool({"pdftoppm", "-r", "10", "-png", out.path.string(), (out.path.parent_path() / name).string()});
    EXPECT_EQ(drawn.output.find("Error"), std::string::npos);
    const Pixels before = RenderPage(source, 1, 72, false), after = RenderPage(out.path, 1, 72, false);
    ASSERT_EQ(after.rgb.size(), before.rgb.size());
    // A painted cell of the tile, lower left.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after.At(12, 100 - 13)[k], before.At(12, 100 - 13)[k], 16) << k;
    const uint8_t* cell = before.At(12, 100 - 13);
    EXPECT_LT(std::min({cell[0], cell[1], cell[2]}), 200);  // the source paints it
  }
}

}  // namespace
}  // namespace zizi_test
