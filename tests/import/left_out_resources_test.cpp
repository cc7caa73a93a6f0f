// A page whose first item names a resource the import leaves out (an image
// it refuses, one whose mask or alternate it refuses, a form without a box,
// an Indexed space without its lookup, a shading or pattern without its
// function, a graphics state that is not there, a font that is not there,
// by Tf or by a graphics state's /Font): every road over the page goes on
// without the item, and the page written from a whole-file import names no
// resource it lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "import/every_road.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

struct LeftOut {
  const char* name;
  std::string first;       // content drawing the item at [20 60 50 90]
  std::string xobjects;    // entries of the page's /XObject
  std::string resources;   // other resource entries
  std::vector<std::string> objects;  // from 8 on
  bool control = false;    // the resource is read: nothing is left out
  int32_t images = 0;      // images the item hands out
  std::string fonts = {};  // entries of the page's /Font
};

const char kDrawX[] = "q 30 0 0 30 20 60 cm /X Do Q";
const char kShowAbc[] = "BT /F9 12 Tf 20 60 Td (abc) Tj ET";
const std::string kPixels(64, '\x80');
const char kCourier[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";

std::string Gray8(const std::string& data, const std::string& keys) {
  return Stream(data, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 " + keys);
}

// An image XObject whose data are ASCII85 that end at once.
std::string EmptyA85() { return Gray8("~>", "/Filter /ASCII85Decode"); }

LeftOut Image(const char* name, const std::string& object, std::vector<std::string> more = {}) {
  more.insert(more.begin(), object);
  return {name, kDrawX, "/X 8 0 R", "", more};
}

std::vector<LeftOut> Cases() {
  const std::string bare = "/Type /XObject /Subtype /Image /Height 8 /ColorSpace /DeviceGray ";
  return {
      Image("a85-empty", EmptyA85()),
      Image("length-0", "<< " + bare + "/Width 8 /BitsPerComponent 8 /Length 0 >>\nstream\n\nendstream"),
      Image("width-0", Stream(kPixels, bare + "/Width 0 /BitsPerComponent 8")),
      Image("no-bpc", Stream(kPixels, bare + "/Width 8")),
      Image("external-file", Gray8(kPixels, "/F (pixels.bin)")),
      Image("unknown-filter", Gray8(kPixels, "/Filter /FooDecode")),
      Image("unknown-space", Stream(kPixels, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /Foo "
                                             "/BitsPerComponent 8")),
      Image("smask-a85", Gray8(kPixels, "/SMask 9 0 R"), {EmptyA85()}),
      Image("mask-a85", Gray8(kPixels, "/Mask 9 0 R"), {EmptyA85()}),
      Image("alternate-a85", Gray8(kPixels, "/Alternates [<< /Image 9 0 R >>]"), {EmptyA85()}),
      Image("form-without-box", Stream("0 0 1 rg 0 0 1 1 re f", "/Type /XObject /Subtype /Form")),
      {"indexed-without-lookup", "q /CS0 cs /CS0 CS 1 scn 1 SCN 20 60 30 30 re B Q", "",
       "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 20 0 R] >>", {}},
      {"shading-without-function", "q 20 60 30 30 re W n /Sh sh Q", "", "/Shading << /Sh 8 0 R >>",
       {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 50 0] /Function 20 0 R >>"}},
      {"pattern-without-shading", "q /Pattern cs /P0 scn 20 60 30 30 re f Q", "", "/Pattern << /P0 8 0 R >>",
       {"<< /PatternType 2 /Shading 20 0 R >>"}},
      {"missing-graphics-state", "q /GS0 gs 0 0 1 rg 20 60 30 30 re f Q", "", "/ExtGState << /GS0 20 0 R >>", {}},
      // Text in a font that is not there shows nothing.
      {"missing-font", kShowAbc, "", "", {}, false, 0, "/F9 20 0 R"},
      {"font-that-is-a-number", kShowAbc, "", "", {"42"}, false, 0, "/F9 8 0 R"},
      {"graphics-state-font-missing", "/GS0 gs BT 20 60 Td (abc) Tj ET", "", "/ExtGState << /GS0 8 0 R >>",
       {"<< /Type /ExtGState /Font [20 0 R 12] >>"}},
      // An image the import refuses drawn behind such text, and a font of
      // its own before it: the walks and the written page go past both.
      {"missing-font-then-refused-image",
       "BT /F1 12 Tf 20 60 Td (ab) Tj /F9 12 Tf (abc) Tj [(d) -20 <65>] TJ (f) ' ET " + std::string(kDrawX),
       "/X 8 0 R",
       "", {EmptyA85()}, false, 0, "/F9 20 0 R"},
      // Quotes without a font neither move nor set spacing: "Hello" after
      // them keeps its letters' places.
      {"missing-font-quotes", "BT /F1 12 Tf 20 60 Td /F9 12 Tf 14 TL (a) ' 1 2 (b) \" [(c) 5 (d)] TJ ET", "", "", {},
       false, 0, "/F9 20 0 R"},
      // Restored, the font before is the one that shows.
      {"missing-font-in-saved-state",
       "BT /F1 12 Tf ET q BT /F9 12 Tf 20 60 Td (abc) Tj ET Q BT 20 60 Td (ab) Tj ET", "", "", {}, false, 0,
       "/F9 20 0 R"},
      // A font set and restored inside a saved state gives back the state
      // of the font left out, not the font before it.
      {"missing-font-restored-past-a-font-inside",
       "BT /F1 12 Tf ET BT /F9 12 Tf ET q BT /F2 12 Tf ET Q BT 20 60 Td (abc) Tj ET", "", "", {kCourier}, false, 0,
       "/F9 20 0 R /F2 8 0 R"},
      {"missing-font-restored-in-nested-states",
       "BT /F1 12 Tf ET q BT /F9 12 Tf ET q BT /F2 12 Tf ET Q BT 20 60 Td (abc) Tj ET Q BT 20 60 Td (ab) Tj ET", "",
       "", {kCourier}, false, 0, "/F9 20 0 R /F2 8 0 R"},
      // A form drawn under a font left out shows its text in no font, not
      // in the font before.
      {"missing-font-then-form", "BT /F1 12 Tf ET BT /F9 12 Tf ET /X Do", "/X 8 0 R", "",
       {Stream("BT 20 60 Td (abc) Tj ET", "/Type /XObject /Subtype /Form /BBox [0 0 400 500]")}, false, 0,
       "/F9 20 0 R"},
      {"missing-font-then-form-after-restore",
       "BT /F1 12 Tf ET q BT /F2 12 Tf ET Q BT /F9 12 Tf ET q /X Do Q BT 20 70 Td (ab) Tj ET", "/X 8 0 R", "",
       {Stream("BT 20 60 Td (abc) Tj ET", "/Type /XObject /Subtype /Form /BBox [0 0 400 500]"), kCourier}, false, 0,
       "/F9 20 0 R /F2 9 0 R"},
      // A graphics state whose /Font is left out leaves the font before in
      // effect, as readers take it.
      {"graphics-state-font-missing-after-a-font", "BT /F1 12 Tf ET /GS0 gs BT 20 60 Td (abc) Tj ET", "",
       "/ExtGState << /GS0 8 0 R >>", {"<< /Type /ExtGState /Font [20 0 R 12] >>"}},
      // Controls: the same items read.
      {"control-image", kDrawX, "/X 8 0 R", "", {Gray8(kPixels, "")}, true, 1},
      {"control-form", kDrawX, "/X 8 0 R", "",
       {Stream("0 0 1 rg 0 0 1 1 re f", "/Type /XObject /Subtype /Form /BBox [0 0 1 1]")}, true},
      {"control-lookup", "q /CS0 cs /CS0 CS 1 scn 1 SCN 20 60 30 30 re B Q", "",
       "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF00000000FF>] >>", {}, true},
      {"control-function", "q 20 60 30 30 re W n /Sh sh Q", "", "/Shading << /Sh 8 0 R >>",
       {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 50 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [0 0 1] /C1 [0 1 0] /N 1 >> >>"}, true},
      {"control-font", kShowAbc, "", "", {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}, true, 0,
       "/F9 8 0 R"},
  };
}

// Text shown in a font the import leaves out reads and draws on the
// written page as a reader takes the source: not at all, while the text
// around it stays.
void ExpectTextAsInTheSource(const LeftOut& c, const std::filesystem::path& source,
                             const std::filesystem::path& written) {
  // The text read, without what the reader says of the file.
  auto read = [](const std::filesystem::path& pdf) {
    std::string text, line;
    std::istringstream lines(PdfToText(pdf, 1));
    while (std::getline(lines, line))
      if (line.find(" Error") == std::string::npos) text += line + "\n";
    return text;
  };
  const std::string text = read(written);
  EXPECT_EQ(text, read(source));
  EXPECT_NE(text.find("Hello"), std::string::npos) << text;
  const Pixels before = RenderPage(source, 1, 72, false), after = RenderPage(written, 1, 72, false);
  ASSERT_EQ(after.width, 400);
  ASSERT_EQ(after.rgb.size(), before.rgb.size());
  // Where the refused image lies, the source draws what its reader makes of it.
  const bool image = !c.xobjects.empty();
  size_t differing = 0;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x)
      if (!(image && x >= 19 && x <= 51 && y >= 500 - 91 && y <= 500 - 59))
        differing += std::memcmp(after.At(x, y), before.At(x, y), 3) != 0;
  EXPECT_EQ(differing, 0u);
}

// The case's page written as a file of its own.
std::filesystem::path SourceFile(const LeftOut& c, const std::string& name) {
  return WriteScratchFile(name + "-source.pdf",
                          RefusalPageFile(c.first, "", true, c.resources, c.objects, c.xobjects, c.fonts));
}

// Runs body(case, name, source) for each case of a font left out.
template <class Body>
void ForEachFontCase(const std::string& prefix, Body body) {
  for (const LeftOut& c : Cases()) {
    if (std::string(c.name).find("font") == std::string::npos) continue;
    SCOPED_TRACE(c.name);
    const std::string name = prefix + c.name;
    body(c, name, SourceFile(c, name));
  }
}

ToolResult MissingNames(const std::filesystem::path& pdf) {
  return RunTool({"/usr/bin/python3", (FixtureDir().parent_path() / "import" / "resource_names_check.py").string(),
                  pdf.string()});
}

TEST(LeftOutResources, EveryRoadGoesOnWithoutTheItem) {
  for (const LeftOut& c : Cases()) {
    const std::string file = RefusalPageFile(c.first, "", true, c.resources, c.objects, c.xobjects, c.fonts);
    RoadCase road;
    road.refusalReported = false;
    road.firstImages = c.images;
    ExpectEveryRoadGoesOn(std::string("left-out-") + c.name, file, road);
  }
}

// Imported onto a page that holds content, the page comes as a form: the
// walks entering it go past a font left out as they do on the page.
TEST(LeftOutResources, FontsLeftOutInAPlacedForm) {
  ForEachFontCase("left-out-form-", [](const LeftOut&, const std::string& name, const std::filesystem::path& source) {
    ImportOutput out(name + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_EQ(pdfRectangle(out.pdf, 390, 0, 5, 5, 0), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    int32_t result = -9;
    EXPECT_EQ(HandedImages(out.pdf, 0, &result).size(), 2u);
    EXPECT_EQ(result, 1) << out.Last();
    TPDFRect box{};
    ASSERT_EQ(pdfComputeBBox(out.pdf, &box, 0), 1) << out.Last();
    EXPECT_NEAR(box.Top, 424, 1);
    EXPECT_EQ(pdfIsEmptyPage(out.pdf), 0) << out.Last();
    EXPECT_EQ(pdfIsColorPage(out.pdf, 0), 1) << out.Last();
    ASSERT_EQ(pdfConvertColors(out.pdf, 1), 1) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_NO_FATAL_FAILURE(CloseWithoutReports(out));
  });
}

// The strings the content walk shows, forms entered, as UTF-16 read down
// to bytes.
std::vector<std::string> ShownStrings(PPDF pdf) {
  TPDFParseInterface t{};
  t.BeginForm = [](void*, int32_t, int32_t, const double*, const double*) -> int32_t { return 0; };
  t.ShowTextUnicodeArray = [](void* d, const TPDFTextRun*, const double*, const TPDFUnicodeRun* runs, int32_t n,
                              double, uint8_t) -> int32_t {
    std::string text;
    for (int32_t k = 0; k < n; ++k)
      for (int32_t j = 0; j < runs[k].Length; ++j) text += static_cast<char>(runs[k].Text[j]);
    static_cast<std::vector<std::string>*>(d)->push_back(text);
    return 0;
  };
  std::vector<std::string> shown;
  EXPECT_EQ(pdfParseContent(pdf, &shown, &t, 0x01), 1);
  return shown;
}

// The walks read the text a reader reads in the source: a string shown in
// no font is not read, one shown in the font before is.
TEST(LeftOutResources, WalksReadTheTextAReaderReads) {
  ForEachFontCase("left-out-text-", [](const LeftOut&, const std::string& name, const std::filesystem::path& source) {
    const bool readerReads = PdfToText(source, 1).find("abc") != std::string::npos;
    for (const bool asForm : {false, true}) {
      SCOPED_TRACE(asForm ? "placed as a form" : "as content");
      ImportOutput out(name + (asForm ? "-form.pdf" : ".pdf"));
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
      pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      if (asForm) {
        ASSERT_EQ(pdfRectangle(out.pdf, 390, 0, 5, 5, 0), 1);
      }
      ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
      std::vector<std::vector<std::string>> walks = {ShownStrings(out.pdf)};
      // The page text walk does not enter forms.
      if (!asForm) walks.push_back(TextSteps(out.pdf));
      for (const std::vector<std::string>& steps : walks) {
        EXPECT_EQ(std::find(steps.begin(), steps.end(), "abc") != steps.end(), readerReads);
        EXPECT_NE(std::find(steps.begin(), steps.end(), "Hello"), steps.end());
      }
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      EXPECT_EQ(PdfToText(out.path, 1).find("abc") != std::string::npos, readerReads);
    }
  });
}

// The page imported whole and written names only resources it has, and
// draws what it has like its source.
TEST(LeftOutResources, WrittenPageNamesOnlyItsResources) {
  for (const LeftOut& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("left-out-whole-") + c.name;
    const std::filesystem::path source =
        WriteScratchFile(name + "-source.pdf",
                         RefusalPageFile(c.first, "", true, c.resources, c.objects, c.xobjects, c.fonts));
    ImportOutput out(name + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_GE(pdfImportPDFFile(out.pdf, 0, 1.0, 1.0), 0) << out.Last();
    // The import tells what it left out: one warning at most.
    EXPECT_LE(out.reports.size(), 1u) << out.Last();
    if (c.control) {
      EXPECT_TRUE(out.reports.empty()) << out.Last();
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    const ToolResult names = MissingNames(out.path);
    EXPECT_EQ(names.status, 0) << names.output;
    EXPECT_EQ(names.output, "\n");
    // The red square and the small images are drawn as in the source.
    const Pixels page = RenderPage(out.path, 1, 72, false);
    ASSERT_EQ(page.width, 400);
    const uint8_t* red = page.At(320, 500 - 404);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    const uint8_t* small = page.At(60, 500 - 60);
    EXPECT_LT(small[0], 20);  // the first sample of the 4 x 2 XObject: 1
    if (std::string(c.name).find("font") != std::string::npos) {
      SCOPED_TRACE("text");
      ExpectTextAsInTheSource(c, source, out.path);
    }
  }
}

}  // namespace
}  // namespace zizi_test
