// Pages of shipped documents imported as page content and measured: the
// painted box against the ink of the rendered page, non-empty pages with
// ink, and colour pages against coloured pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

// What the engine says about one page while that page is still open. The records are kept in page
// order because the rendering they are compared with can only be made once the file is closed.
struct Measured {
  int32_t bboxResult;
  TPDFRect box;
  int32_t empty;
  int32_t color;
};

// Page numbers that draw images, from pdfimages.
std::set<int> PagesWithImages(const std::filesystem::path& pdf) {
  std::set<int> pages;
  const ToolResult list = RunTool({"pdfimages", "-list", pdf.string()});
  std::istringstream lines(list.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int page = 0;
    // The table's heading and its dashed rule do not start with a number, so the extraction fails
    // and they are skipped. A page listed with several images is entered once.
    if (fields >> page) pages.insert(page);
  }
  return pages;
}

// Pages whose measure is known to differ from the rendering, and why.
struct KnownOutlier {
  // Must equal the name handed to MeasureDocument, which for the Impress tests is the template's
  // name.
  const char* document;
  int page;
  // One entry excuses one kind of difference only, so a page that differs in both box and colour
  // needs two, as page 6 of Grey_Elegant has.
  bool color;  // else the box
  const char* reason;
};

constexpr KnownOutlier kKnownOutliers[] = {
    {"Grey_Elegant", 4, true,
     "bluish grays (0.55 0.60 0.68) painted through transparency groups at opacity 0.1: the check does not "
     "weigh opacity, the rendering stays within 16 levels of gray"},
    {"Grey_Elegant", 6, true, "as page 4, the same faint groups"},
    {"Grey_Elegant", 6, false,
     "text is boxed by its em square (the font size above the baseline), not by its outlines: the large "
     "title's glyphs end 13 pt below the top of their em"},
};

// Returns nullptr when nothing excuses the difference; MeasureDocument takes that as the sign to
// report the page as a failure.
const char* KnownReason(const std::string& document, int page, bool color) {
  for (const KnownOutlier& o : kKnownOutliers)
    if (document == o.document && o.page == page && o.color == color) return o.reason;
  return nullptr;
}

// Works in two passes: the first imports and measures each page, the second reads the closed file
// back and compares. It returns void because the ASSERT macros leave a function by a plain return.
void MeasureDocument(const std::string& name, const std::filesystem::path& source) {
  ImportOutput out("measure-" + name + ".pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  // The flag is added to those already set. It is written as an unsigned constant and cast because
  // it does not fit a positive int32_t.
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  // At most 60 pages are taken, which bounds the time spent rendering each one in a long document.
  const int32_t pages = std::min(pdfGetInPageCount(out.pdf), 60);
  ASSERT_GT(pages, 0);
  std::vector<Measured> measured;
  for (int32_t page = 1; page <= pages; ++page) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << "page " << page << ": " << out.Last();
    // Zeroed first, so that the box printed for a failed measurement holds no stray values if the
    // call left it unfilled.
    Measured m{};
    // The three measurements have to come between the import and pdfEndPage, as they ask about the
    // page that is open.
    m.bboxResult = pdfComputeBBox(out.pdf, &m.box, 15);
    m.empty = pdfIsEmptyPage(out.pdf);
    m.color = pdfIsColorPage(out.pdf, 0);
    measured.push_back(m);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
  // The external tools below read the file from disk, so it has to be finished first.
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;

  // Listed from the written file, not the source, so the page numbers are those of the pages
  // rendered below.
  const std::set<int> withImages = PagesWithImages(out.path);
  // Only pages with ink count towards the ratio checked at the end. With 11 inked pages two may
  // lie outside, since 2 * 10 is not above 11 + 9, but three may not, since 30 is.
  int within = 0, inked = 0;
  std::string outliers, colorMismatch;
  for (int32_t page = 1; page <= pages; ++page) {
    const Measured& m = measured[page - 1];
    // At 72 dpi one pixel is one point, so the ink's edges can be compared with the box without
    // scaling.
    const Ink ink = InkOf(RenderPage(out.path, page, 72, true, true));
    // A page without ink has no edges to compare. It is left out altogether, so the empty check is
    // tested in one direction only: a page with ink must not be called empty.
    if (!ink.any) continue;
    ++inked;
    EXPECT_EQ(m.empty, 0) << name << " page " << page << " has ink";
    // Each edge is judged by itself, and a failed measurement is never close. With ink starting at
    // 72, a left edge at 60 still passes and one at 59 does not.
    const bool close = m.bboxResult == 1 && std::fabs(m.box.Left - ink.l) <= 12 &&
                       std::fabs(m.box.Bottom - ink.b) <= 12 && std::fabs(m.box.Right - ink.r) <= 12 &&
                       std::fabs(m.box.Top - ink.t) <= 12;
    if (close) {
      ++within;
    } else if (const char* reason = KnownReason(name, page, false)) {
      // An excused page is printed but not added to within, so it still uses up part of the one in
      // ten allowed.
      std::printf("%s page %d box outlier: %s\n", name.c_str(), page, reason);
    } else {
      // Unexplained pages are gathered into one text, so a single run names them all with both
      // boxes.
      std::ostringstream o;
      o << " page " << page << ": box " << m.bboxResult << " (" << m.box.Left << " " << m.box.Bottom << " "
        << m.box.Right << " " << m.box.Top << ") ink (" << ink.l << " " << ink.b << " " << ink.r << " " << ink.t
        << ");";
      outliers += o.str();
    }
    // Pages with images are not compared for colour. On the others only a result of exactly 1
    // counts as coloured; any other value is taken as not coloured.
    if (withImages.count(page) == 0 && (m.color == 1) != ink.colored && KnownReason(name, page, true) == nullptr)
      colorMismatch += " page " + std::to_string(page) + " check " + std::to_string(m.color) + " pixels " +
                       std::to_string(ink.colored) + ";";
  }
  // Without this, a document rendered entirely blank would pass, as the loop would have compared
  // nothing.
  ASSERT_GT(inked, 0);
  // Nine pages in ten lie within 12 pt (one page in ten, rounded up, may
  // not); every other one is named above.
  EXPECT_LE((inked - within) * 10, inked + 9) << name << ": " << within << " of " << inked << " within 12 pt";
  // Stricter than the ratio: one page without a listed reason fails the test even when the ratio
  // holds.
  EXPECT_TRUE(outliers.empty()) << name << " outliers without a reason:" << outliers;
  EXPECT_TRUE(colorMismatch.empty()) << name << ":" << colorMismatch;
}

struct RealDocument {
  const char* name;
  const char* path;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside RealDocument;
// the failure output then shows the name.
void PrintTo(const RealDocument& d, std::ostream* os) { *os << d.name; }

class ShippedDocuments : public ::testing::TestWithParam<RealDocument> {};

TEST_P(ShippedDocuments, BoxesEmptyAndColourAgreeWithTheRendering) {
  const std::filesystem::path source = GetParam().path;
  // The documents come from system packages, so a machine without them skips the case.
  if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is not installed";
  MeasureDocument(GetParam().name, source);
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores, and it also goes into the output's file name.
INSTANTIATE_TEST_SUITE_P(
    Measure, ShippedDocuments,
    ::testing::Values(RealDocument{"reportlab", "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf"},
                      RealDocument{"libtasn1", "/usr/share/doc/libtasn1-doc/libtasn1.pdf"},
                      RealDocument{"mime", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}),
    [](const ::testing::TestParamInfo<RealDocument>& info) { return std::string(info.param.name); });

// Operator tokens of content, strings, comments and names passed over.
std::map<std::string, int> CountOperators(const std::string& c) {
  // Numbers and other bare words are counted as tokens too; callers only look up the operators
  // they care about.
  std::map<std::string, int> counts;
  size_t i = 0;
  // The zero byte is tested separately because a string built from a literal ends at the first
  // zero.
  auto delimiter = [](char ch) { return std::string("()<>[]{}/% \t\r\n\f").find(ch) != std::string::npos || ch == 0; };
  while (i < c.size()) {
    const char ch = c[i];
    if (ch == '(') {
      // Parentheses nest inside a string: (a(b)c) takes the depth through 1, 2, 1 and 0, and only
      // the last one closes it.
      int depth = 0;
      for (; i < c.size(); ++i) {
        if (c[i] == '\\') {
          // Together with the loop's own step this passes over the escaped character, so an
          // escaped parenthesis does not change the depth.
          ++i;
        } else if (c[i] == '(') {
          ++depth;
        } else if (c[i] == ')' && --depth == 0) {
          // The break skips the loop's step, so the closing parenthesis is passed here.
          ++i;
          break;
        }
      }
    } else if (ch == '%') {
      while (i < c.size() && c[i] != '\n' && c[i] != '\r') ++i;
    } else if (ch == '<' && i + 1 < c.size() && c[i + 1] != '<') {
      while (i < c.size() && c[i] != '>') ++i;
      ++i;
    } else if (ch == '/') {
      // The slash is itself a delimiter, so it has to be passed before the loop or the name would
      // be read as an operator.
      ++i;
      while (i < c.size() && !delimiter(c[i])) ++i;
    } else if (delimiter(ch)) {
      ++i;
    } else {
      const size_t start = i;
      while (i < c.size() && !delimiter(c[i])) ++i;
      ++counts[c.substr(start, i - start)];
    }
  }
  return counts;
}

// Copies the content by its length, so a snapshot taken before a conversion can be compared with
// one taken after. An error and an empty page both give an empty string.
std::string OpenContent(PPDF pdf) {
  char* buffer = nullptr;
  const int32_t n = pdfGetContent(pdf, &buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST(ConvertColorsOnShippedPages, ColouredPagesTurnGray) {
  const std::filesystem::path source = "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is not installed";
  ImportOutput out("convert-colors-reportlab.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  const int32_t pages = std::min(pdfGetInPageCount(out.pdf), 60);
  std::vector<int> converted;
  for (int32_t page = 1; page <= pages; ++page) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << out.Last();
    if (pdfIsColorPage(out.pdf, 0) == 1) {
      const std::string before = OpenContent(out.pdf);
      auto ops = CountOperators(before);
      // Saves left open by the page. The size check below expects two more bytes for each: three q
      // and one Q make four bytes. A surplus of Q adds none.
      const int unmatched = ops["q"] - ops["Q"];
      ASSERT_EQ(pdfConvertColors(out.pdf, 1), 1) << out.Last();
      const std::string after = OpenContent(out.pdf);
      auto now = CountOperators(after);
      EXPECT_EQ(now["rg"] + now["RG"] + now["k"] + now["K"], 0) << "page " << page;
      // Each colour operator turned gray becomes one g or G: the RGB and
      // CMYK ones, and those of spaces chosen by name.
      auto gone = [&](const char* op) { return ops[op] - now[op]; };
      // The rg and k operators count in full because none may remain, while cs, sc and scn count
      // only by how many went, so any that stay do not upset the sum.
      EXPECT_EQ(now["g"], ops["g"] + ops["rg"] + ops["k"] + gone("cs") + gone("sc") + gone("scn")) << "page " << page;
      EXPECT_EQ(now["G"], ops["G"] + ops["RG"] + ops["K"] + gone("CS") + gone("SC") + gone("SCN")) << "page " << page;
      EXPECT_EQ(after.size(), before.size() + 2 * static_cast<size_t>(std::max(unmatched, 0))) << "page " << page;
      converted.push_back(page);
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  // Guards against a run in which no page was coloured and nothing was converted.
  ASSERT_FALSE(converted.empty());
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const std::set<int> withImages = PagesWithImages(out.path);
  int rendered = 0;
  for (int page : converted) {
    // An image's own pixels may be coloured whatever the operators say, so such pages cannot show
    // whether the operators were converted.
    if (withImages.count(page) != 0) continue;
    ++rendered;
    EXPECT_FALSE(InkOf(RenderPage(out.path, page, 72)).colored) << "page " << page;
  }
  EXPECT_GT(rendered, 0);
}

// Colours of spaces chosen by name (a spot colour, a palette) and those of
// a form the page draws turn gray; a shading is left as it is.
TEST(ConvertColorsOnShippedPages, NamedSpacesAndFormsTurnGray) {
  const std::string form = "0 0 1 rg 120 10 30 30 re f";
  // The page refers to the form as object 5, so that must remain the number OnePage gives to the
  // first extra object.
  const std::filesystem::path source = WriteScratchFile(
      "convert-named-spaces.pdf",
      OnePage("/ColorSpace << /Sep [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
              "/C1 [0 1 1 0] /N 1 >>] /Pal [/Indexed /DeviceRGB 1 <FFFFFF FF0000>] >> /XObject << /Fm1 5 0 R >>",
              "/Sep cs 0.8 scn 10 10 40 40 re f /Pal CS 1 SC 4 w 60 10 m 100 50 l S /Sep cs 50 60 40 30 re f "
              "/Fm1 Do",
              {Stream(form, "/Type /XObject /Subtype /Form /BBox [0 0 200 100]")}));
  ImportOutput out("convert-named-spaces-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  ASSERT_EQ(pdfIsColorPage(out.pdf, 0), 1);
  const std::string before = OpenContent(out.pdf);
  ASSERT_EQ(pdfConvertColors(out.pdf, 1), 1) << out.Last();
  const std::string after = OpenContent(out.pdf);
  // Operators are replaced within their own length: "1 SC" and ".3 G" both take four bytes. The
  // page has no open q that would add any.
  EXPECT_EQ(after.size(), before.size());
  auto ops = CountOperators(after);
  EXPECT_EQ(ops["cs"] + ops["CS"] + ops["scn"] + ops["SC"], 0) << after;
  // Two "/Sep cs" and one "0.8 scn" become the three g; "/Pal CS" and "1 SC" become the two G. The
  // form's rg is in its own stream and is not counted here.
  EXPECT_EQ(ops["g"], 3) << after;
  EXPECT_EQ(ops["G"], 2) << after;
  // "1 SC" has room for one digit only: the palette's red is 0.3.
  EXPECT_NE(after.find(".3 G"), std::string::npos) << after;
  // Together with the rendering below this covers the blue form, which the counts above cannot
  // see.
  EXPECT_EQ(pdfIsColorPage(out.pdf, 0), 0);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const Ink ink = InkOf(RenderPage(out.path, 1, 72));
  // An empty rendering would have no coloured pixels either, so ink is required first.
  EXPECT_TRUE(ink.any);
  EXPECT_FALSE(ink.colored);
}

class ImpressMeasures : public ::testing::TestWithParam<const char*> {};

TEST_P(ImpressMeasures, BoxesEmptyAndColourAgreeWithTheRendering) {
  const std::string name = GetParam();
  const std::filesystem::path templ = "/usr/lib/libreoffice/share/template/common/presnt/" + name + ".otp";
  if (!HaveTool("soffice") || !std::filesystem::exists(templ)) GTEST_SKIP() << "LibreOffice Impress is not installed";
  const std::filesystem::path dir = ScratchDir() / "impress-measure";
  // A profile of its own keeps the conversion from colliding with a running LibreOffice, which
  // locks the profile it uses.
  RunTool({"soffice", "--headless", "--norestore",
           "-env:UserInstallation=file://" + (ScratchDir() / "office-profile-measure").string(), "--convert-to", "pdf",
           "--outdir", dir.string(), templ.string()});
  // LibreOffice names the export after its input, with the extension changed.
  const std::filesystem::path source = dir / (name + ".pdf");
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "LibreOffice did not export " << name;
  MeasureDocument(name, source);
}

INSTANTIATE_TEST_SUITE_P(Templates, ImpressMeasures, ::testing::Values("Vivid", "Candy", "Grey_Elegant"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace zizi_test
