// Shapes and path pieces whose points overflow, as given or through the
// matrix: the call is refused and leaves nothing in the page, so no piece
// is written without a current point and no painting operator without a
// path; the page's other drawing stays.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "document/pages_support.h"

using namespace zizi_test;

namespace {

constexpr double kHuge = 1e308;

// What a reader would complain of in a content stream: a path piece
// without a current point, or a painting or clipping operator without a
// path. Empty when there is nothing.
std::string PathFaults(const std::string& content) {
  std::istringstream tokens(content);
  std::string token, faults;
  bool point = false, path = false;
  int index = 0;
  auto fault = [&](const char* what) { faults += what + (" '" + token + "' at token " + std::to_string(index)) + "\n"; };
  for (; tokens >> token; ++index) {
    if (token == "m" || token == "re") {
      point = path = true;
    } else if (token == "l" || token == "c" || token == "v" || token == "y" || token == "h") {
      if (!point) fault("no current point for");
    } else if (token == "W" || token == "W*") {
      if (!path) fault("no path to clip for");
    } else if (token == "f" || token == "F" || token == "f*" || token == "S" || token == "s" || token == "b" ||
               token == "b*" || token == "B" || token == "B*") {
      if (!path) fault("no path for");
      point = path = false;
    } else if (token == "n") {
      point = path = false;
    }
  }
  return faults;
}

// The decoded content of page 1, from qpdf's QDF form of the file.
std::string PageContent(const std::filesystem::path& pdf) {
  const std::string qdf = QpdfObjects(pdf);
  const size_t marker = qdf.find("%% Contents for page 1");
  if (marker == std::string::npos) return "";
  const size_t start = qdf.find("stream\n", marker);
  const size_t end = qdf.find("endstream", start);
  if (start == std::string::npos || end == std::string::npos) return "";
  return qdf.substr(start + 7, end - start - 7);
}

struct Overflow {
  const char* name;
  std::function<int32_t(PPDF)> call;  // the refused call (after any setup)
  double scale = 1;                   // the matrix the square is drawn under
};

const std::vector<Overflow>& Overflows() {
  static const std::vector<Overflow> cases = {
      {"Rectangle", [](PPDF p) { return pdfRectangle(p, kHuge, 0, kHuge, 10, 0); }},
      {"DrawCircle", [](PPDF p) { return pdfDrawCircle(p, kHuge, 10, kHuge, 0); }},
      {"Ellipse", [](PPDF p) { return pdfEllipse(p, kHuge, 0, kHuge, 10, 0); }},
      {"RoundRect", [](PPDF p) { return pdfRoundRect(p, kHuge, 0, kHuge, 10, 5, 0); }},
      {"RoundRectEx", [](PPDF p) { return pdfRoundRectEx(p, kHuge, 0, kHuge, 10, 5, 4, 0); }},
      {"DrawChord", [](PPDF p) { return pdfDrawChord(p, 1.5 * kHuge, 0, kHuge, 10, 0, 270, 0); }},
      {"DrawPie", [](PPDF p) { return pdfDrawPie(p, 1.5 * kHuge, 0, kHuge, 10, 0, 270, 0); }},
      {"DrawArc", [](PPDF p) {
         pdfMoveTo(p, 10, 10);
         return pdfDrawArc(p, kHuge, 10, kHuge, 0, 270);
       }},
      {"DrawArcEx", [](PPDF p) { return pdfDrawArcEx(p, 1.5 * kHuge, 10, kHuge, 10, 0, 270); }},
      // Finite arguments that overflow through the matrix.
      {"Triangle scaled", [](PPDF p) {
         pdfScaleCoords(p, 4, 4);
         return pdfTriangle(p, 0, 0, kHuge, 0, 0, 10, 0);
       }, 4},
      {"Rectangle scaled", [](PPDF p) {
         pdfScaleCoords(p, 4, 4);
         return pdfRectangle(p, 0, 0, kHuge, 10, 0);
       }, 4},
      {"MoveTo scaled", [](PPDF p) {
         pdfScaleCoords(p, 4, 4);
         return pdfMoveTo(p, kHuge, 0);
       }, 4},
      {"LineTo scaled", [](PPDF p) {
         pdfScaleCoords(p, 4, 4);
         pdfMoveTo(p, 10, 10);
         return pdfLineTo(p, kHuge, 0);
       }, 4},
      {"Bezier scaled", [](PPDF p) {
         pdfScaleCoords(p, 4, 4);
         pdfMoveTo(p, 10, 10);
         return pdfBezier_1_2_3(p, 20, 20, kHuge, 0, 30, 10);
       }, 4},
  };
  return cases;
}

}  // namespace

TEST(OverflowingShapes, AreRefusedAndLeaveNoStrayOperator) {
  if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
  for (const Overflow& c : Overflows()) {
    for (int coords = 0; coords <= 1; ++coords) {
      for (int direction = 0; direction <= 1; ++direction) {
        const std::string label = std::string(c.name) + " coords " + std::to_string(coords) + " direction " +
                                  std::to_string(direction);
        SCOPED_TRACE(label);
        ExportDocument doc;
        doc.Create("overflow.pdf");
        ASSERT_EQ(pdfSetPageCoords(*doc, coords), 1);
        ASSERT_EQ(pdfAppend(*doc), 1);
        ASSERT_EQ(pdfSetDrawDirection(*doc, direction), 1);
        const size_t before = doc.reports.size();
        EXPECT_EQ(c.call(*doc), 0);
        ASSERT_EQ(doc.reports.size(), before + 1);
        EXPECT_EQ(doc.reports.back().index, 15) << doc.reports.back().message;  // 115, invalid value
        ASSERT_EQ(pdfRectangle(*doc, 10, 10, 100, 100, 0), 1);
        ASSERT_EQ(pdfEndPage(*doc), 1);
        doc.Close();

        const std::string content = PageContent(doc.path);
        // The square and nothing else painted.
        EXPECT_NE(content.find("\nf\n"), std::string::npos) << content;
        EXPECT_EQ(content.find("\nf\n"), content.rfind("\nf\n")) << content;
        EXPECT_EQ(PathFaults(content), "") << content;
        const ToolResult drawn =
            RunTool({"pdftoppm", "-r", "18", "-singlefile", doc.path.string(), (ScratchDir() / "overflow-page").string()});
        EXPECT_EQ(drawn.status, 0);
        EXPECT_EQ(drawn.output, "") << "pdftoppm complains";
        const Pixels page = RenderPage(doc.path, 1, 72);
        ASSERT_EQ(page.width, 595);
        // A point inside the square, counted from the origin of the
        // coordinates it was drawn in (a scaling leaves them bottom-up).
        const int x = static_cast<int>(30 * c.scale);
        const int y = coords == 1 && c.scale == 1 ? x : page.height - 1 - x;
        EXPECT_LT(page.At(x, y)[0], 64) << "the square is drawn";
      }
    }
  }
}

TEST(OverflowingShapes, ContentCheckSeesStrayOperators) {
  // The check itself: what the fault left, and what sound content holds.
  EXPECT_NE(PathFaults("0 g\nf\n"), "");
  EXPECT_NE(PathFaults("5 5 10 10 20 20 c\nf\n"), "");
  EXPECT_NE(PathFaults("10 10 m\n20 20 l\nS\n30 30 l\n"), "");
  EXPECT_EQ(PathFaults("10 10 m\n20 20 l\n5 5 10 10 20 20 c\nh\nf\n1 1 5 5 re\nW n\n"), "");
}
