// Imported pages keep their layers and page actions, and a merged document
// keeps the source's bookmarks with their targets: checked with qpdf,
// pikepdf, pdfinfo and rendered pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// The first argument names the script's mode, the rest are file paths. Callers compare the output
// as a whole, so any extra line the script prints fails their test.
ToolResult Check(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", (FixtureDir().parent_path() / "import/catalog_import_check.py").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

// A 200 x 100 page in four bands: red marked content of the hidden group
// (/Properties), a red image of the hidden group (/OC, with an alternate
// of the shown group), a blue form of the shown group (/OC), and green
// drawn always.
std::string LayeredPage() {
  // Objects are numbered from 1 in the order they are added, and the references below rely on it:
  // 5 and 6 are the hidden and the shown group, 7 the image, 8 the form, 9 the alternate image. An
  // Add put in between shifts them all.
  PdfBuilder b;
  // Only group 5 stands under /OFF, so group 6 is on by default.
  b.Add("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] "
        "/D << /Name (Layers) /OFF [5 0 R] /Order [5 0 R 6 0 R] >> >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << "
        "/Properties << /MC0 5 0 R >> /XObject << /Im1 7 0 R /Fm1 8 0 R >> >> >>");
  // Each band is 50 wide. The 1 x 1 image is stretched by the cm matrix over x 50 to 100, and the
  // q/Q pair keeps that matrix from the form and the green band behind it.
  b.Add(Stream("/OC /MC0 BDC 1 0 0 rg 0 0 50 100 re f EMC q 50 0 0 100 50 0 cm /Im1 Do Q /Fm1 Do "
               "0 1 0 rg 150 0 50 100 re f"));
  b.Add("<< /Type /OCG /Name (Hidden) /Intent /All >>");
  b.Add("<< /Type /OCG /Name (Shown) /Intent [/View /Design] /Usage << /View << /ViewState /ON >> >> >>");
  // The explicit length of 3 is needed: the sample holds zero bytes, at which a plain literal
  // would end.
  b.Add(Stream(std::string("\xFF\x00\x00", 3),
               "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               "/OC 5 0 R /Alternates [<< /OC 6 0 R /Image 9 0 R >>]"));
  b.Add(Stream("0 0 1 rg 100 0 50 100 re f", "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /OC 6 0 R"));
  // Reached through the /Alternates of object 7 alone, as the page's resources don't name it.
  b.Add(Stream(std::string("\x00\x00\xFF", 3),
               "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8"));
  return b.Build();
}

// A wrong width ends this helper but not the calling test, which goes on with its other checks.
void ExpectBands(const fs::path& pdf) {
  // At 36 dpi the 200 x 100 points become 100 x 50 pixels and each band is 25 wide. The columns
  // 12, 37, 62 and 87 and the row 25 lie well inside the bands, so no blended edge pixel is read
  // and colours can be compared exactly.
  const Pixels px = RenderPage(pdf, 1, 36);
  ASSERT_EQ(px.width, 100);
  struct Band {
    int x;
    uint8_t r, g, b;
  };
  // Hidden, hidden, shown, always.
  for (const Band& band : {Band{12, 255, 255, 255}, Band{37, 255, 255, 255}, Band{62, 0, 0, 255}, Band{87, 0, 255, 0}}) {
    const uint8_t* p = px.At(band.x, 25);
    EXPECT_EQ(p[0], band.r) << pdf << " x " << band.x;
    EXPECT_EQ(p[1], band.g) << pdf << " x " << band.x;
    EXPECT_EQ(p[2], band.b) << pdf << " x " << band.x;
  }
}

TEST(LayerImport, LayeredPageRendersLikeItsSourceAndKeepsItsGroups) {
  const fs::path source = WriteScratchFile("layered-source.pdf", LayeredPage());
  // The source is held to the same bands first, so a renderer that ignores layers fails here and
  // isn't mistaken for a fault of the import.
  ExpectBands(source);
  ImportOutput out("layered-import.pdf");
  ImportAll(out, source);
  EXPECT_EQ(QpdfCheck(out.path).status, 0) << QpdfCheck(out.path).output;
  ExpectBands(out.path);
  const std::string layers = Check({"layers", out.path.string()}).output;
  EXPECT_EQ(layers, Check({"layers", source.string()}).output);
  // The fixed text is needed beside the comparison with the source: if the script failed alike on
  // both files, their outputs could still be equal.
  EXPECT_EQ(layers, "{\"groups\": [\"Hidden\", \"Shown\"], \"off\": [\"Hidden\"], \"alternates\": [\"Shown\"]}\n");
  // Each group's intent as the file has it.
  const std::string written = ReadWholeFile(out.path);
  EXPECT_NE(written.find("/Name(Hidden)/Intent/All"), std::string::npos);
  // The source lists /View before /Design; the names are expected in the other order here.
  EXPECT_NE(written.find("/Name(Shown)/Intent[/Design/View]"), std::string::npos);
}

// The layer panel's order with nested arrays (with labels, and a label
// alone) and the radio-button groups, each group drawn by marked content
// of the page: read back as written in the source, but for empty arrays.
TEST(LayerImport, NestedOrderAndRadioGroupsKeepTheirShape) {
  struct Case {
    const char* order;     // G0..G5 stand for the groups' objects
    const char* expected;  // the written /Order, then /RBGroups
  };
  const Case cases[] = {
      {"[G0 [G1 G2] G3 [(Set) G4 G5]]", "[G0 [G1 G2] G3 [(Set) G4 G5]] [[G1 G2] [G4 G5]]\n"},
      {"[[(Only label)] [] G0 [G1 [(Deep) G2]]]", "[[(Only label)] G0 [G1 [(Deep) G2]]] [[G1 G2] [G4 G5]]\n"},
  };
  // Writes arrays as brackets, groups by their /Name and other entries as labels in parentheses,
  // so the result no longer depends on the object numbers of the written file.
  const char* const script = R"(
import sys, pikepdf
d = pikepdf.open(sys.argv[1]).Root.OCProperties.D
def shape(a):
    return '[' + ' '.join(shape(x) if isinstance(x, pikepdf.Array) else str(x.Name) if isinstance(x, pikepdf.Dictionary)
                          else '(' + str(x) + ')' for x in a) + ']'
print(shape(d.Order), shape(d.RBGroups))
)";
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    std::string order = c.order;
    for (int i = 0; i < 6; ++i) {
      const std::string name = "G" + std::to_string(i);
      // Every G0 to G5 becomes a reference, G2 for example "7 0 R". The search starts anew each
      // time and still ends, as the replacement holds no G.
      for (size_t at = order.find(name); at != std::string::npos; at = order.find(name))
        order.replace(at, name.size(), std::to_string(5 + i) + " 0 R");
    }
    PdfBuilder b;
    std::string groups, properties, content;
    for (int i = 0; i < 6; ++i) {
      groups += std::to_string(5 + i) + " 0 R ";
      properties += "/G" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
      // The squares start at x 10, 40 and so on to 160, so they stay apart and within the page's
      // width of 200.
      content += "/OC /G" + std::to_string(i) + " BDC " + std::to_string(10 + 30 * i) + " 10 20 20 re f EMC ";
    }
    // In both cases the radio groups are objects 6 and 7, and 9 and 10, which are G1 with G2 and
    // G4 with G5.
    b.Add("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [" + groups + "] /D << /Order " + order +
          " /RBGroups [[6 0 R 7 0 R] [9 0 R 10 0 R]] >> >> >>");
    b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Properties << " +
          properties + ">> >> >>");
    b.Add(Stream(content));
    // Must follow the four objects above, so that group i becomes object 5 + i as the references
    // assume.
    for (int i = 0; i < 6; ++i) b.Add("<< /Type /OCG /Name (G" + std::to_string(i) + ") >>");
    const std::string name = "layer-order-" + std::to_string(index++);
    const fs::path source = WriteScratchFile(name + "-source.pdf", b.Build());
    ImportOutput out(name + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0) << QpdfCheck(out.path).output;
    EXPECT_EQ(RunTool({"/usr/bin/python3", "-c", script, out.path.string()}).output, c.expected);
  }
}

// The parameter is the value given to pdfSetImportFlags2: with 0 groups of the same name stay
// apart, with 1 they become one.
class LayerMerge : public ::testing::TestWithParam<int32_t> {};

TEST_P(LayerMerge, SecondFileGivesSecondGroupsUnlessMergedByName) {
  const fs::path first = WriteScratchFile("layered-a.pdf", LayeredPage());
  const fs::path second = WriteScratchFile("layered-b.pdf", LayeredPage());
  ImportOutput out("layered-merge-" + std::to_string(GetParam()) + ".pdf");
  // Set before the first file is opened, so that it holds for both imports.
  ASSERT_EQ(pdfSetImportFlags2(out.pdf, GetParam()), 1);
  for (const fs::path& source : {first, second}) {
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0) << QpdfCheck(out.path).output;
  const std::string layers = Check({"layers", out.path.string()}).output;
  // Both sources have the same content, so any difference between the two expected texts comes
  // from the flag.
  if (GetParam() == 0)
    EXPECT_EQ(layers, "{\"groups\": [\"Hidden\", \"Hidden\", \"Shown\", \"Shown\"], \"off\": [\"Hidden\", \"Hidden\"], "
                      "\"alternates\": [\"Shown\"]}\n");
  else
    EXPECT_EQ(layers, "{\"groups\": [\"Hidden\", \"Shown\"], \"off\": [\"Hidden\"], \"alternates\": [\"Shown\"]}\n");
  // Each group's intent as the file has it.
  const std::string written = ReadWholeFile(out.path);
  EXPECT_NE(written.find("/Name(Hidden)/Intent/All"), std::string::npos);
  EXPECT_NE(written.find("/Name(Shown)/Intent[/Design/View]"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Import, LayerMerge, ::testing::Values(0, 1));

TEST(PageActionImport, OpenAndCloseActionsComeBackWithTheirEvents) {
  const fs::path plain = WriteScratchFile("aa-plain.pdf", OnePage("", "0 0 1 rg 0 0 10 10 re f"));
  const fs::path source = ScratchDir() / "aa-source.pdf";
  // The script reads the plain page and writes a copy with the actions added. They are read back
  // below before the import, which shows that the source really has them.
  const ToolResult added = Check({"addaa", plain.string(), source.string()});
  ASSERT_EQ(added.status, 0) << added.output;
  const std::string expected = "{\"/C\": [\"/Named\", \"/NextPage\"], \"/O\": [\"/JavaScript\", \"app.beep(0);\"]}\n";
  ASSERT_EQ(Check({"aa", source.string()}).output, expected);
  ImportOutput out("aa-import.pdf");
  ImportAll(out, source);
  EXPECT_EQ(QpdfCheck(out.path).status, 0) << QpdfCheck(out.path).output;
  EXPECT_EQ(Check({"aa", out.path.string()}).output, expected);
  // A second reader, independent of the script, has to find the JavaScript too.
  const ToolResult js = RunTool({"pdfinfo", "-js", out.path.string()});
  EXPECT_NE(js.output.find("app.beep(0);"), std::string::npos) << js.output;
}

struct Manual {
  const char* name;
  const char* path;
};

class ManualBookmarks : public ::testing::TestWithParam<Manual> {};

TEST_P(ManualBookmarks, OutlineTreeComesAlongWithItsTargets) {
  const fs::path source = GetParam().path;
  // The manuals come from the system's documentation, so a machine without them skips the case
  // instead of failing.
  if (!fs::exists(source)) GTEST_SKIP() << source << " is not installed";
  ImportOutput out(std::string("bookmarks-") + GetParam().name + ".pdf");
  ImportPages(out, source);
  // A fatal failure inside ImportPages returns from that helper only; without this check the test
  // would go on with a broken output.
  if (HasFatalFailure()) return;
  // Called after the pages are imported and before the file is closed. The count returned is
  // checked again below, where the script must report the same number of entries.
  const int32_t count = pdfImportBookmarks(out.pdf);
  ASSERT_GT(count, 0) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0) << QpdfCheck(out.path).output;
  const ToolResult compared = Check({"outline", source.string(), out.path.string()});
  EXPECT_EQ(compared.output, "same " + std::to_string(count) + "\n");
}

// The name serves as test suffix and as part of the output file's name, so it must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Import, ManualBookmarks,
    ::testing::Values(Manual{"reportlab", "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf"},
                      Manual{"libtasn1", "/usr/share/doc/libtasn1-doc/libtasn1.pdf"},
                      Manual{"mime", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}),
    [](const ::testing::TestParamInfo<Manual>& info) { return std::string(info.param.name); });

TEST(BookmarkImport, WithoutImportFileIsReported) {
  ImportOutput out("bookmarks-no-file.pdf");
  // With no import file open the call must return a negative value and leave a message naming the
  // function.
  EXPECT_LT(pdfImportBookmarks(out.pdf), 0);
  EXPECT_NE(out.Last().find("ImportBookmarks"), std::string::npos) << out.Last();
}

}  // namespace
