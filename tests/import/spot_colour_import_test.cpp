// Spot colours of an imported page (Separation and DeviceN) under each
// function type, and ones the import cannot read or prepare (no function,
// no or a pattern alternate, outputs that do not fit the alternate): the walks of every page of the document go on, the
// readable ones convert by their tint transform, and no walk reports an
// error it cannot name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"

namespace zizi_test {
namespace {

struct Report {
  int32_t index, category;
};

int32_t Collect(void* data, int32_t index, const char*, int32_t category) {
  static_cast<std::vector<Report>*>(data)->push_back({index, category});
  return 0;
}

// Tint 0 is white, tint 1 green (C and Y full) in DeviceCMYK.
const char kRange[] = "/Range [0 1 0 1 0 1 0 1]";
const std::string kExponential = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 1 0] /N 1 >>";

struct SpotCase {
  const char* name;
  std::string space;      // the page's /CS0
  std::string function;   // object 6
  bool readable;          // the import keeps the space
  const char* tint = "1";
  bool coloured = true;   // the square converts to a colour, not a gray
};

std::vector<SpotCase> Cases() {
  const std::string sampled1 = Stream(std::string("\0\0\0\0\xFF\0\xFF\0", 8),
                                      "/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 " + std::string(kRange));
  std::string grid;
  for (int i = 0; i < 4; ++i) grid += i == 0 ? std::string(4, '\0') : std::string("\xFF\0\xFF\0", 4);
  const std::string sampled2 =
      Stream(grid, "/FunctionType 0 /Domain [0 1 0 1] /Size [2 2] /BitsPerSample 8 " + std::string(kRange));
  return {
      {"separation-sampled", "[/Separation /Spot /DeviceCMYK 6 0 R]", sampled1, true},
      {"devicen-sampled", "[/DeviceN [/SpotA /SpotB] /DeviceCMYK 6 0 R]", sampled2, true, "1 1"},
      {"separation-exponential", "[/Separation /Spot /DeviceCMYK 6 0 R]", kExponential, true},
      // Stitching transforms give the alternate's four outputs; one
      // sub-function has no bounds.
      {"separation-stitching", "[/Separation /Spot /DeviceCMYK 6 0 R]",
       "<< /FunctionType 3 /Domain [0 1] /Functions [" + kExponential + " " + kExponential +
           "] /Bounds [0.5] /Encode [0 1 0 1] >>",
       true},
      {"separation-stitching-one", "[/Separation /Spot /DeviceCMYK 6 0 R]",
       "<< /FunctionType 3 /Domain [0 1] /Functions [" + kExponential + "] /Bounds [] /Encode [0 1] >>", true},
      {"separation-calculator", "[/Separation /Spot /DeviceCMYK 6 0 R]",
       Stream("{ dup 0 exch 0 }", "/FunctionType 4 /Domain [0 1] " + std::string(kRange)), true},
      {"separation-missing-function", "[/Separation /Spot /DeviceCMYK 20 0 R]", kExponential, false},
      {"separation-missing-alternate", "[/Separation /Spot 20 0 R 6 0 R]", kExponential, false},
      {"separation-pattern-alternate", "[/Separation /Spot /Pattern 6 0 R]", kExponential, false},
      // Read, but three outputs cannot feed the four inks of its alternate.
      {"separation-outputs-unfit", "[/Separation /Spot /DeviceCMYK 6 0 R]",
       "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 1] /N 1 >>", false},
      // A gray tint transform without C0 and C1 takes their defaults.
      {"separation-gray-exponential-defaults", "[/Separation /Spot /DeviceGray 6 0 R]",
       "<< /FunctionType 2 /Domain [0 1] /N 1 >>", true, "0.5", false},
      {"devicen-missing-function", "[/DeviceN [/SpotA /SpotB] /DeviceCMYK 20 0 R]", kExponential, false, "1 1"},
  };
}

// The open page's walks: none fails. inked: the page paints something
// other than white.
void ExpectWalksOfTheOpenPage(PPDF pdf, bool inked) {
  const int32_t empty = pdfIsEmptyPage(pdf);
  EXPECT_TRUE(inked ? empty == 0 : empty == 0 || empty == 1) << empty;
  EXPECT_GE(pdfIsColorPage(pdf, 0), 0);
  TPDFRect box{};
  EXPECT_EQ(pdfComputeBBox(pdf, &box, 0), 1);
  TPDFParseInterface callbacks{};
  EXPECT_EQ(pdfParseContent(pdf, nullptr, &callbacks, 0), 1);
  TPDFStack stack{};
  EXPECT_EQ(pdfInitStack(pdf, &stack), 1);
}

TEST(SpotColourImport, EveryPageWalksAfterTheImport) {
  std::vector<SpotCase> cases = Cases();
  cases.push_back({"no-import", "", "", true});
  for (const SpotCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("spot-") + c.name;
    ImportOutput out(name + ".pdf");
    std::vector<Report> reports;
    pdfSetOnErrorProc(out.pdf, &reports, Collect);
    const bool imports = !c.space.empty();
    if (imports) {
      const std::filesystem::path source = WriteScratchFile(
          name + "-source.pdf", OnePage("/ColorSpace << /CS0 " + c.space + " >>",
                                        std::string("/CS0 cs ") + c.tint + " scn 10 10 50 50 re f",
                                        {"<< >>", c.function}));
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0);
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    // A page of the document's own.
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_EQ(pdfRectangle(out.pdf, 10, 10, 100, 100, 1), 1);
    ExpectWalksOfTheOpenPage(out.pdf, true);
    TPDFRect box{};
    ASSERT_EQ(pdfComputeBBox(out.pdf, &box, 0), 1);
    ExpectBoxNear(box, 10, 10, 110, 110, 1);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    if (imports) {
      ASSERT_EQ(pdfEditPage(out.pdf, 1), 1);
      // The square in tint 1: green when the tint transform converts it.
      const int32_t colour = pdfIsColorPage(out.pdf, 0);
      if (c.readable)
        EXPECT_EQ(colour, c.coloured ? 1 : 0);
      else
        EXPECT_GE(colour, 0);
      ExpectWalksOfTheOpenPage(out.pdf, c.readable);
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1);
    // The import warns once of a space it leaves out, naming its error; no
    // walk reports one.
    EXPECT_EQ(reports.size(), c.readable ? 0u : 1u);
    for (const Report& r : reports) {
      EXPECT_NE(r.index, -99);
      EXPECT_NE(r.category, 0);
    }
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

}  // namespace
}  // namespace zizi_test
