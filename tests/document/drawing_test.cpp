// The drawing, path and graphics-state operations through the exported
// functions: their answers in every state, the content they leave, and
// the checks of their arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "document/pdf.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "support/stream_text.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// The search moves on by one character after each hit, so overlapping matches count separately:
// "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A memory document with an open page.
class Drawing : public ::testing::Test {
 protected:
  // If either step fails, the fatal assertion in SetUp keeps the test body from running without a
  // page.
  void SetUp() override {
    ASSERT_EQ(pdfCreateNewPDFA(*doc, nullptr), 1);
    ASSERT_EQ(pdfAppend(*doc), 1);
  }
  CPDF& Doc() { return *DocumentOf(*doc); }
  // The page's content so far, every pending path, clip and text written.
  std::string Content() {
    // Only the first page is read, so a test that draws on another page or in another document has
    // to fetch that content itself.
    CPage* page = Doc().pages[0];
    // Reading ends the page, so a test has to finish drawing before it asks for the content. The
    // check lets a test that already ended the page still read it.
    if (Doc().openPage == page) {
      // A fatal assertion cannot be used here, since it returns void and this function returns a
      // string.
      EXPECT_EQ(pdfEndPage(*doc), 1);
    }
    // A finished page waits compressed; the tests read what was drawn.
    EXPECT_EQ(page->UnpackContent(), 0);
    return zizi_test::StreamText(page->content);
  }
  // There has to be at least one report, because back() on an empty vector is undefined.
  const Report& Last() { return doc.reports.back(); }

  ExportDocument doc;
};

// The name has to be the exported name without its "pdf" prefix, since the expected report text is
// built from it.
struct Call {
  const char* name;
  std::function<int32_t(PPDF)> call;
  int32_t withoutPage;  // the answer without an open page, without a document too
};

// The order of the entries matters. The getters at the end expect what the setters before them
// stored in the same document, so moving or removing a setter changes the getter answers.
const std::vector<Call>& Calls() {
  static const std::vector<Call> calls = {
      {"MoveTo", [](PPDF p) { return pdfMoveTo(p, 1, 1); }, 0},
      {"LineTo", [](PPDF p) { return pdfLineTo(p, 1, 1); }, 0},
      {"Bezier_1_2_3", [](PPDF p) { return pdfBezier_1_2_3(p, 1, 1, 2, 2, 3, 3); }, 0},
      {"Bezier_1_3", [](PPDF p) { return pdfBezier_1_3(p, 1, 1, 3, 3); }, 0},
      {"Bezier_2_3", [](PPDF p) { return pdfBezier_2_3(p, 2, 2, 3, 3); }, 0},
      {"ClosePath", [](PPDF p) { return pdfClosePath(p, 0); }, 0},
      {"StrokePath", [](PPDF p) { return pdfStrokePath(p); }, 0},
      {"ClipPath", [](PPDF p) { return pdfClipPath(p, 0, 10); }, 0},
      {"Rectangle", [](PPDF p) { return pdfRectangle(p, 1, 1, 5, 5, 0); }, 0},
      {"Triangle", [](PPDF p) { return pdfTriangle(p, 1, 1, 5, 1, 3, 4, 0); }, 0},
      {"DrawCircle", [](PPDF p) { return pdfDrawCircle(p, 5, 5, 2, 0); }, 0},
      {"Ellipse", [](PPDF p) { return pdfEllipse(p, 1, 1, 5, 3, 0); }, 0},
      {"DrawArc", [](PPDF p) { return pdfDrawArc(p, 5, 5, 2, 0, 90); }, 0},
      {"DrawArcEx", [](PPDF p) { return pdfDrawArcEx(p, 5, 5, 4, 2, 0, 90); }, 0},
      {"DrawChord", [](PPDF p) { return pdfDrawChord(p, 5, 5, 4, 2, 0, 90, 0); }, 0},
      {"DrawPie", [](PPDF p) { return pdfDrawPie(p, 5, 5, 4, 2, 0, 90, 0); }, 0},
      {"RoundRect", [](PPDF p) { return pdfRoundRect(p, 1, 1, 10, 10, 2, 0); }, 0},
      {"RoundRectEx", [](PPDF p) { return pdfRoundRectEx(p, 1, 1, 10, 10, 2, 3, 0); }, 0},
      {"SaveGraphicState", [](PPDF p) { return pdfSaveGraphicState(p); }, 0},
      {"RestoreGraphicState", [](PPDF p) { return pdfRestoreGraphicState(p); }, 0},
      {"SetMatrix", [](PPDF p) {
         const TPDFMatrix m{1, 0, 0, 1, 0, 0};
         return pdfSetMatrix(p, &m);
       }, 0},
      {"TranslateCoords", [](PPDF p) { return pdfTranslateCoords(p, 1, 1); }, 0},
      {"RotateCoords", [](PPDF p) { return pdfRotateCoords(p, 30, 1, 1); }, 0},
      {"ScaleCoords", [](PPDF p) { return pdfScaleCoords(p, 2, 2); }, 0},
      {"SkewCoords", [](PPDF p) { return pdfSkewCoords(p, 10, 10, 0, 0); }, 0},
      // These need no page.
      {"BeginClipPath", [](PPDF p) { return pdfBeginClipPath(p); }, 1},
      {"GetMatrix", [](PPDF p) {
         TPDFMatrix m{};
         return pdfGetMatrix(p, &m);
       }, 1},
      {"SetLineCapStyle", [](PPDF p) { return pdfSetLineCapStyle(p, 1); }, 1},
      {"SetLineJoinStyle", [](PPDF p) { return pdfSetLineJoinStyle(p, 2); }, 1},
      {"SetLineWidth", [](PPDF p) { return pdfSetLineWidth(p, 3); }, 1},
      {"SetMiterLimit", [](PPDF p) { return pdfSetMiterLimit(p, 4); }, 1},
      // The values the setters above stored.
      {"GetLineCapStyle", [](PPDF p) { return pdfGetLineCapStyle(p); }, 1},
      {"GetLineJoinStyle", [](PPDF p) { return pdfGetLineJoinStyle(p); }, 2},
      {"GetLineWidth", [](PPDF p) { return static_cast<int32_t>(pdfGetLineWidth(p)); }, 3},
      {"GetMiterLimit", [](PPDF p) { return static_cast<int32_t>(pdfGetMiterLimit(p)); }, 4},
  };
  return calls;
}

// Both rounds expect the same answers, whether there is no document at all or one without a page.
// Each round runs the entire table on one handle, so values set early are still there for the
// getters.
TEST(DrawingExports, AnswersWithoutAPage) {
  for (bool withDocument : {false, true}) {
    ExportDocument doc;
    if (withDocument) {
      ASSERT_EQ(pdfCreateNewPDFA(*doc, nullptr), 1);
    }
    for (const Call& c : Calls()) {
      // Clearing before each call ties the report count below to that call alone.
      doc.reports.clear();
      EXPECT_EQ(c.call(*doc), c.withoutPage) << c.name << (withDocument ? " without a page" : " without a document");
      if (c.withoutPage == 0) {
        ASSERT_EQ(doc.reports.size(), 1u) << c.name;
        EXPECT_EQ(doc.reports[0].message, std::string(c.name) + ": No open page!");
        EXPECT_EQ(doc.reports[0].category, PDF_ERR_STATE);
      } else {
        // Calls that work without a page must also stay silent, not just answer with the right
        // number.
        EXPECT_TRUE(doc.reports.empty()) << c.name << ": " << doc.LastMessage();
      }
    }
  }
}

// Without a handle even the calls that otherwise need no page answer 0, since there is nothing to
// hold their values.
TEST(DrawingExports, NullHandleAnswersZero) {
  for (const Call& c : Calls()) EXPECT_EQ(c.call(nullptr), 0) << c.name;
  // The table casts these results to integers, which would turn 0.5 into 0, so the floating-point
  // answers are compared again here.
  EXPECT_EQ(pdfGetLineWidth(nullptr), 0.0);
  EXPECT_EQ(pdfGetMiterLimit(nullptr), 0.0);
}

TEST_F(Drawing, PathsNeedAStart) {
  EXPECT_EQ(pdfLineTo(*doc, 10, 10), 0);
  EXPECT_EQ(Last().message, "LineTo: No start position! Set the start position with MoveTo beforehand!");
  EXPECT_EQ(pdfBezier_2_3(*doc, 1, 1, 2, 2), 0);
  EXPECT_EQ(pdfStrokePath(*doc), 0);
  EXPECT_EQ(Last().message, "StrokePath: No open path found!\nYou must create a path before calling this function.");
  EXPECT_EQ(pdfClosePath(*doc, 0), 0);
  EXPECT_EQ(Last().message, "ClosePath: No open path found!");
  // Mode 10 ends the path without painting it, and with no path open it succeeds and reports
  // nothing, unlike mode 0 just above. The count is kept to prove that silence.
  const size_t reports = doc.reports.size();
  EXPECT_EQ(pdfClosePath(*doc, 10), 1);
  EXPECT_EQ(doc.reports.size(), reports);

  ASSERT_EQ(pdfMoveTo(*doc, 10, 20), 1);
  ASSERT_EQ(pdfLineTo(*doc, 30, 20), 1);
  ASSERT_EQ(pdfBezier_1_2_3(*doc, 40, 20, 40, 30, 30, 40), 1);
  ASSERT_EQ(pdfBezier_1_3(*doc, 20, 40, 10, 30), 1);
  ASSERT_EQ(pdfBezier_2_3(*doc, 10, 25, 10, 20), 1);
  ASSERT_EQ(pdfClosePath(*doc, 4), 1);
  // The three curve calls come out as c, y and v in turn, and mode 4 closes and strokes with s.
  EXPECT_EQ(Content(), "0 G\n1 w\n10 20 m\n30 20 l\n40 20 40 30 30 40 c\n20 40 10 30 y\n10 25 10 20 v\ns\n")
      << "the stroke state comes before the path";
}

// The corner cases sit just past the limit: a radius of 6 exceeds half the width of 10, and a
// corner height of 11 exceeds half the height of 20. A skew of 90 degrees either way has no finite
// tangent.
TEST_F(Drawing, ArgumentChecks) {
  struct Case {
    const char* name;
    std::function<int32_t(PPDF)> call;
    const char* message;
    int32_t category;
  } cases[] = {
      {"circle radius 0", [](PPDF p) { return pdfDrawCircle(p, 5, 5, 0, 0); },
       "DrawCircle: Radius must be greater zero!", PDF_ERR_ARGUMENT},
      {"arc radius 0", [](PPDF p) { return pdfDrawArc(p, 5, 5, 0, 0, 90); }, "DrawArc: Invalid value!",
       PDF_ERR_ARGUMENT},
      {"arc width 0", [](PPDF p) { return pdfDrawArcEx(p, 5, 5, 0, 2, 0, 90); }, "DrawArcEx: Invalid value!",
       PDF_ERR_ARGUMENT},
      {"pie height 0", [](PPDF p) { return pdfDrawPie(p, 5, 5, 4, 0, 0, 90, 0); }, "DrawPie: Invalid value!",
       PDF_ERR_ARGUMENT},
      {"corner too big", [](PPDF p) { return pdfRoundRect(p, 0, 0, 10, 20, 6, 0); }, "RoundRect: Invalid value!",
       PDF_ERR_ARGUMENT},
      {"corner 0", [](PPDF p) { return pdfRoundRect(p, 0, 0, 10, 20, 0, 0); }, "RoundRect: Invalid value!",
       PDF_ERR_ARGUMENT},
      {"elliptic corner too high", [](PPDF p) { return pdfRoundRectEx(p, 0, 0, 10, 20, 2, 11, 0); },
       "RoundRectEx: Invalid value!", PDF_ERR_ARGUMENT},
      {"scale 0", [](PPDF p) { return pdfScaleCoords(p, 0, 1); }, "ScaleCoords: Invalid value!", PDF_ERR_ARGUMENT},
      {"skew 90", [](PPDF p) { return pdfSkewCoords(p, 10, -90, 0, 0); }, "SkewCoords: Invalid value!",
       PDF_ERR_ARGUMENT},
      // A transformation that is not finite would lose all later drawing.
      {"rotate NaN", [](PPDF p) { return pdfRotateCoords(p, std::nan(""), 0, 0); }, "RotateCoords: Invalid value!",
       PDF_ERR_ARGUMENT},
      {"translate infinity", [](PPDF p) { return pdfTranslateCoords(p, 1e308 * 10, 0); },
       "TranslateCoords: Invalid value!", PDF_ERR_ARGUMENT},
      {"matrix overflow", [](PPDF p) {
         // The first call is accepted, as 1e300 is still finite. The second multiplies the two,
         // and 1e300 times 1e300 overflows to infinity. Exactly one report is expected, so the
         // first call must not add one.
         const TPDFMatrix huge{1e300, 0, 0, 1e300, 0, 0};
         pdfSetMatrix(p, &huge);
         return pdfSetMatrix(p, &huge);
       },
       "SetMatrix: Invalid value!", PDF_ERR_ARGUMENT},
      {"null matrix", [](PPDF p) { return pdfSetMatrix(p, nullptr); }, "SetMatrix: Pointer cannot be NULL!",
       PDF_ERR_ARGUMENT},
      {"null matrix out", [](PPDF p) { return pdfGetMatrix(p, nullptr); }, "GetMatrix: Pointer cannot be NULL!",
       PDF_ERR_ARGUMENT},
      {"restore without save", [](PPDF p) { return pdfRestoreGraphicState(p); },
       "RestoreGraphicState: Graphics state was not saved!", PDF_ERR_STATE},
      // Out-of-range line styles are refused rather than written as
      // operators no viewer accepts.
      {"cap 3", [](PPDF p) { return pdfSetLineCapStyle(p, 3); }, "SetLineCapStyle: Invalid value!", PDF_ERR_ARGUMENT},
      {"cap -1", [](PPDF p) { return pdfSetLineCapStyle(p, -1); }, "SetLineCapStyle: Invalid value!",
       PDF_ERR_ARGUMENT},
      {"join 3", [](PPDF p) { return pdfSetLineJoinStyle(p, 3); }, "SetLineJoinStyle: Invalid value!",
       PDF_ERR_ARGUMENT},
      {"width -1", [](PPDF p) { return pdfSetLineWidth(p, -1); }, "SetLineWidth: Invalid value!", PDF_ERR_ARGUMENT},
      {"width NaN", [](PPDF p) { return pdfSetLineWidth(p, std::nan("")); }, "SetLineWidth: Invalid value!",
       PDF_ERR_ARGUMENT},
  };
  // All cases share one document, so a refused call must also leave it usable for the next.
  for (const Case& c : cases) {
    doc.reports.clear();
    EXPECT_EQ(c.call(*doc), 0) << c.name;
    ASSERT_EQ(doc.reports.size(), 1u) << c.name;
    EXPECT_EQ(Last().message, c.message) << c.name;
    EXPECT_EQ(Last().category, c.category) << c.name;
  }
  // The refused styles and widths must not have been stored: the defaults 0, 0 and 1 are still in
  // place.
  EXPECT_EQ(pdfGetLineCapStyle(*doc), 0);
  EXPECT_EQ(pdfGetLineJoinStyle(*doc), 0);
  EXPECT_EQ(pdfGetLineWidth(*doc), 1.0);
  EXPECT_EQ(Content(), "") << "refused shapes draw nothing";
}

TEST_F(Drawing, LineAttributes) {
  // A miter limit below 1 is raised to 1 and accepted, whereas a negative line width is refused.
  ASSERT_EQ(pdfSetMiterLimit(*doc, 0.5), 1);
  EXPECT_EQ(pdfGetMiterLimit(*doc), 1.0);
  ASSERT_EQ(pdfSetLineCapStyle(*doc, 2), 1);
  ASSERT_EQ(pdfSetLineJoinStyle(*doc, 1), 1);
  // Width 0 is valid and is written as it stands.
  ASSERT_EQ(pdfSetLineWidth(*doc, 0), 1);
  EXPECT_EQ(pdfGetLineCapStyle(*doc), 2);
  EXPECT_EQ(pdfGetLineJoinStyle(*doc), 1);
  ASSERT_EQ(pdfMoveTo(*doc, 0, 0), 1);
  ASSERT_EQ(pdfLineTo(*doc, 5, 0), 1);
  ASSERT_EQ(pdfStrokePath(*doc), 1);
  // The attributes are not written when they are set. They appear together, ahead of the path that
  // first needs them.
  EXPECT_EQ(Content(), "0 G\n2 J\n1 j\n0 w\n1 M\n0 0 m\n5 0 l\nS\n");
}

// The number of curves tells the two directions apart: the default one draws the circle in five
// pieces, direction 1 in four. The last operator follows the mode, s for 1 and f for 0.
TEST_F(Drawing, CirclePiecesFollowTheDirection) {
  ASSERT_EQ(pdfDrawCircle(*doc, 100, 100, 50, 1), 1);
  std::string content = Content();
  EXPECT_EQ(Count(content, " c\n"), 5u) << content;
  EXPECT_EQ(content.substr(content.size() - 2), "s\n");

  // Content() has already ended the fixture's page, so the second circle needs a document of its
  // own, and its content is unpacked by hand below.
  ExportDocument clockwise;
  ASSERT_EQ(pdfCreateNewPDFA(*clockwise, nullptr), 1);
  ASSERT_EQ(pdfAppend(*clockwise), 1);  // a new page resets the direction
  ASSERT_EQ(pdfSetDrawDirection(*clockwise, 1), 1);
  ASSERT_EQ(pdfDrawCircle(*clockwise, 100, 100, 50, 0), 1);
  ASSERT_EQ(pdfEndPage(*clockwise), 1);
  CPage* page = DocumentOf(*clockwise)->pages[0];
  ASSERT_EQ(page->UnpackContent(), 0);
  content = zizi_test::StreamText(page->content);
  EXPECT_EQ(Count(content, " c\n"), 4u) << content;
  EXPECT_EQ(content.substr(content.size() - 2), "f\n");
}

// On a page 842 high, the rectangle's lower edge lands at 842 - 20 - 40 = 782, and the triangle's
// y values 0 and 10 become 842 and 832. The fill colour is written once, because the second shape
// finds it unchanged.
TEST_F(Drawing, ShapesInTopDownCoordinates) {
  ASSERT_EQ(pdfSetPageCoords(*doc, 1), 1);
  ASSERT_EQ(pdfRectangle(*doc, 10, 20, 30, 40, 0), 1);
  ASSERT_EQ(pdfTriangle(*doc, 0, 0, 10, 0, 0, 10, 3), 1);
  EXPECT_EQ(Content(), "0 g\n10 782 30 40 re\nf\n0 842 m\n10 842 l\n0 832 l\nf\n");
}

TEST_F(Drawing, RoundedRectanglesAreClosedFigures) {
  ASSERT_EQ(pdfRoundRect(*doc, 0, 0, 100, 50, 10, 2), 1);
  // Mode 10 leaves the figure open, so the ClosePath call after it is what paints it.
  ASSERT_EQ(pdfRoundRectEx(*doc, 0, 0, 100, 50, 10, 5, 10), 1);
  ASSERT_EQ(pdfClosePath(*doc, 1), 1);
  const std::string content = Content();
  EXPECT_EQ(Count(content, " m\n"), 2u) << content;
  // Two figures with four corners each give eight curves.
  EXPECT_EQ(Count(content, " c\n"), 8u) << content;
  EXPECT_EQ(content.find("90 50 m\n"), std::string::npos) << "the first corner starts on the right side";
  // With a radius of 10 the first figure starts at (100, 50 - 10), just below its top right
  // corner.
  EXPECT_NE(content.find("100 40 m\n"), std::string::npos) << content;
  EXPECT_NE(content.find("b\n"), std::string::npos) << content;
}

TEST_F(Drawing, PiesChordsAndArcs) {
  // A pie starts at its centre and joins the arc with a line.
  ASSERT_EQ(pdfDrawPie(*doc, 100, 100, 80, 40, 0, 90, 0), 1);
  // A chord closes the arc on itself; an arc extends the current path.
  ASSERT_EQ(pdfDrawChord(*doc, 300, 100, 80, 40, 0, 180, 1), 1);
  ASSERT_EQ(pdfMoveTo(*doc, 0, 200), 1);
  ASSERT_EQ(pdfDrawArc(*doc, 50, 200, 10, 0, 180), 1);
  ASSERT_EQ(pdfStrokePath(*doc), 1);
  const std::string content = Content();
  // The width of 80 is a full diameter, so the arc at 0 degrees starts at 100 + 40 = 140. The
  // match has to be at position 0, which makes the centre the very first point.
  EXPECT_EQ(content.find("0 g\n100 100 m\n140 100 l\n"), 0u) << content;
  EXPECT_NE(content.find("340 100 m\n"), std::string::npos) << content;
  // The arc begins at 50 + 10 = 60 and is joined to the open path by a line, where a chord begins
  // with a move of its own.
  EXPECT_NE(content.find("s\n0 200 m\n60 200 l\n"), std::string::npos) << content;
  // At one curve per quarter turn, the pie takes one and the chord and the arc take two each.
  EXPECT_EQ(Count(content, " c\n"), 5u) << content;
}

TEST_F(Drawing, CoordinateOperations) {
  ASSERT_EQ(pdfSetPageCoords(*doc, 1), 1);
  ASSERT_EQ(pdfRotateCoords(*doc, 90, 100, 100), 1);
  EXPECT_EQ(pdfGetPageCoords(*doc), 0) << "the coordinate operations leave bottom-up coordinates";
  TPDFMatrix m{};
  ASSERT_EQ(pdfGetMatrix(*doc, &m), 1);
  // This comparison is exact. The cosine of a rounded right angle is about 6e-17 rather than 0, so
  // a plain cosine result would not pass here.
  EXPECT_EQ(m.a, 0);
  EXPECT_EQ(m.b, 1);
  EXPECT_EQ(m.c, -1);
  EXPECT_EQ(m.x, 100);
  EXPECT_EQ(m.y, 742);  // the top-down origin turned into page space
  ASSERT_EQ(pdfMoveTo(*doc, 10, 0), 1);
  ASSERT_EQ(pdfLineTo(*doc, 10, 10), 1);
  ASSERT_EQ(pdfStrokePath(*doc), 1);
  // The point (10, 0) maps to x = 100 - 0 and y = 742 + 10, and (10, 10) to x = 100 - 10 and y =
  // 752. The rotation centre has become the new origin.
  EXPECT_NE(Content().find("100 752 m\n90 752 l\n"), std::string::npos);
}

// The newest operation acts on the coordinates first. The rectangle 1 1 1 1 becomes 1 3 1 3 under
// the last scale, 2 6 2 6 under the matrix, and 102 6 2 6 after the translation.
TEST_F(Drawing, MatricesApplyFirst) {
  const TPDFMatrix scale{2, 0, 0, 2, 0, 0};
  ASSERT_EQ(pdfTranslateCoords(*doc, 100, 0), 1);
  ASSERT_EQ(pdfSetMatrix(*doc, &scale), 1);
  ASSERT_EQ(pdfScaleCoords(*doc, 1, 3), 1);
  ASSERT_EQ(pdfRectangle(*doc, 1, 1, 1, 1, 0), 1);
  EXPECT_NE(Content().find("102 6 2 6 re\n"), std::string::npos);
}

TEST_F(Drawing, CoordinateOperationsOnTheWriterOnly) {
  ASSERT_EQ(pdfSetPageCoords(*doc, 1), 1);
  // With this flag the coordinate operations bypass the document's matrix and act only on what is
  // written. The getters therefore show no change, although the output below does.
  pdfSetGStateFlags(*doc, 2, 1);
  ASSERT_EQ(pdfTranslateCoords(*doc, 10, 20), 1);
  ASSERT_EQ(pdfScaleCoords(*doc, 2, 2), 1);
  EXPECT_EQ(pdfGetPageCoords(*doc), 1) << "the page coordinates stay";
  TPDFMatrix m{};
  ASSERT_EQ(pdfGetMatrix(*doc, &m), 1);
  EXPECT_EQ(m.x, 0) << "the document matrix stays";
  EXPECT_EQ(m.a, 1);
  // The point (1, 1) lies at x = 10 + 2 = 12 and 20 + 2 = 22 below the top, so y = 842 - 22 = 820.
  // The line width of 1 is scaled too and is written as 2.
  ASSERT_EQ(pdfMoveTo(*doc, 1, 1), 1);
  ASSERT_EQ(pdfLineTo(*doc, 2, 1), 1);
  ASSERT_EQ(pdfStrokePath(*doc), 1);
  // Top-down user space, scaled by 2 after moving by (10, 20).
  EXPECT_NE(Content().find("2 w\n12 820 m\n14 820 l\nS\n"), std::string::npos);
}

TEST_F(Drawing, EndPageWithAnOpenTagClosesItWithAWarning) {
  // The depth is set directly to stand for an open tag. Ending the page has to write the missing
  // EMC and still answer 1, which Content() checks.
  Doc().contentWriter->markedDepth = 1;
  EXPECT_EQ(Content(), "EMC\n");
  EXPECT_EQ(Last().message, "EndPage: Open tag found! All tags must be closed before closing a page or template!");
  EXPECT_EQ(Last().category, PDF_ERR_WARNING);
  EXPECT_EQ(pdfHaveOpenDoc(*doc), 1) << "the document goes on";
}

// The order decides where the shift ends up. Moved first and then scaled, (10, 5) becomes (20,
// 10). Turned first and then moved, it stays (10, 5); the other way round it would become (-5,
// 10).
TEST(MultiplyMatrix, SecondAppliesFirst) {
  const TPDFMatrix scale{2, 0, 0, 2, 0, 0}, shift{1, 0, 0, 1, 10, 5}, turn{0, 1, -1, 0, 0, 0};
  TPDFMatrix out{};
  ASSERT_EQ(pdfMultiplyMatrix(&scale, &shift, &out), 1);
  EXPECT_EQ(out.a, 2);
  EXPECT_EQ(out.x, 20);
  EXPECT_EQ(out.y, 10);
  ASSERT_EQ(pdfMultiplyMatrix(&shift, &turn, &out), 1);  // turned, then moved
  EXPECT_EQ(out.b, 1);
  EXPECT_EQ(out.c, -1);
  EXPECT_EQ(out.x, 10);
  EXPECT_EQ(out.y, 5);
  // Each pointer is null in turn, so all three need a check of their own.
  EXPECT_EQ(pdfMultiplyMatrix(nullptr, &shift, &out), 0);
  EXPECT_EQ(pdfMultiplyMatrix(&shift, nullptr, &out), 0);
  EXPECT_EQ(pdfMultiplyMatrix(&shift, &turn, nullptr), 0);
}

TEST_F(Drawing, RestoreBringsBackTheSavedState) {
  ASSERT_EQ(pdfSetLineWidth(*doc, 4), 1);
  ASSERT_EQ(pdfSetFillColor(*doc, 0x0000FF), 1);
  ASSERT_EQ(pdfSetPageCoords(*doc, 1), 1);
  ASSERT_EQ(pdfSaveGraphicState(*doc), 1);
  ASSERT_EQ(pdfSetLineWidth(*doc, 9), 1);
  ASSERT_EQ(pdfSetFillColor(*doc, 0xFF0000), 1);
  // Besides moving the matrix, this call switches to bottom-up coordinates, which is the mode
  // found after the restore.
  ASSERT_EQ(pdfTranslateCoords(*doc, 10, 10), 1);
  // The flags are not part of the saved state, so clearing them after the save still decides what
  // the restore brings back.
  pdfSetGStateFlags(*doc, 0, 1);
  ASSERT_EQ(pdfRestoreGraphicState(*doc), 1);
  EXPECT_EQ(pdfGetLineWidth(*doc), 4);
  EXPECT_EQ(pdfGetFillColor(*doc), 0x0000FFu);
  EXPECT_EQ(pdfGetPageCoords(*doc), 0) << "without flag bit 0 the coordinate mode stays";
  TPDFMatrix m{};
  ASSERT_EQ(pdfGetMatrix(*doc, &m), 1);
  EXPECT_EQ(m.x, 0);
  // One save allows one restore, so the second finds nothing left.
  EXPECT_EQ(pdfRestoreGraphicState(*doc), 0);

  // With flag bit 0 the mode comes back too.
  ASSERT_EQ(pdfSetPageCoords(*doc, 1), 1);
  pdfSetGStateFlags(*doc, 1, 1);
  ASSERT_EQ(pdfSaveGraphicState(*doc), 1);
  ASSERT_EQ(pdfRotateCoords(*doc, 90, 0, 0), 1);
  ASSERT_EQ(pdfRestoreGraphicState(*doc), 1);
  EXPECT_EQ(pdfGetPageCoords(*doc), 1);
}

TEST_F(Drawing, RestoreUndoesTheClipsSinceTheSave) {
  ASSERT_EQ(pdfSaveGraphicState(*doc), 1);
  // Mode 10 adds the rectangle without painting it, leaving a path for ClipPath to use.
  ASSERT_EQ(pdfRectangle(*doc, 0, 0, 50, 50, 10), 1);
  ASSERT_EQ(pdfClipPath(*doc, 1, 10), 1);
  ASSERT_EQ(pdfRectangle(*doc, 10, 10, 100, 100, 0), 1);
  ASSERT_EQ(pdfRectangle(*doc, 0, 0, 60, 60, 10), 1);
  ASSERT_EQ(pdfClipPath(*doc, 0, 10), 1);
  ASSERT_EQ(pdfRectangle(*doc, 20, 20, 100, 100, 0), 1);
  ASSERT_EQ(pdfRestoreGraphicState(*doc), 1);
  ASSERT_EQ(pdfRectangle(*doc, 30, 30, 5, 5, 0), 1);
  // The save itself writes nothing; each clip opens its own q. The single restore therefore has to
  // write two Q operators. The colour set inside the first level is still known inside the second,
  // so it is written again only after the restore.
  EXPECT_EQ(Content(),
            "q\n0 0 50 50 re\nW n\n0 g\n10 10 100 100 re\nf\n"
            "q\n0 0 60 60 re\nW* n\n20 20 100 100 re\nf\nQ\nQ\n0 g\n30 30 5 5 re\nf\n")
      << "after the restore the colour written inside is unknown again";
}

// Clips wait until something is drawn. Neither has been written when the restore runs, so the 50
// by 50 clip vanishes without a trace while the 80 by 80 one is written with the next shape. Its q
// is closed when the page ends.
TEST_F(Drawing, RestoreDropsAClipNotYetWritten) {
  ASSERT_EQ(pdfRectangle(*doc, 0, 0, 80, 80, 10), 1);
  ASSERT_EQ(pdfClipPath(*doc, 1, 10), 1);  // before the save: it stays
  ASSERT_EQ(pdfSaveGraphicState(*doc), 1);
  ASSERT_EQ(pdfRectangle(*doc, 0, 0, 50, 50, 10), 1);
  ASSERT_EQ(pdfClipPath(*doc, 1, 10), 1);
  ASSERT_EQ(pdfRestoreGraphicState(*doc), 1);
  ASSERT_EQ(pdfRectangle(*doc, 1, 1, 5, 5, 0), 1);
  EXPECT_EQ(Content(), "q\n0 0 80 80 re\nW n\n0 g\n1 1 5 5 re\nf\nQ\n");
}

TEST_F(Drawing, EndPageWithAnOpenPathReportsAndCloses) {
  ASSERT_EQ(pdfMoveTo(*doc, 0, 0), 1);
  ASSERT_EQ(pdfLineTo(*doc, 5, 5), 1);
  // An unfinished path is reported, yet the call still answers 1 and closes the page, so the
  // document can take another page afterwards.
  EXPECT_EQ(pdfEndPage(*doc), 1);
  ASSERT_FALSE(doc.reports.empty());
  EXPECT_EQ(Last().category, PDF_ERR_STATE);
  EXPECT_EQ(Last().index, 23);
  EXPECT_EQ(Doc().openPage, nullptr);
  EXPECT_EQ(pdfAppend(*doc), 1);
}

// Both saves are undone when the page ends, taking the width from 7 back to the 2 set before the
// first save. If they stayed on the stack, a restore on the next page would bring back a state of
// the page before it.
TEST_F(Drawing, EndPageRestoresTheOpenSaves) {
  ASSERT_EQ(pdfSetLineWidth(*doc, 2), 1);
  ASSERT_EQ(pdfSaveGraphicState(*doc), 1);
  ASSERT_EQ(pdfSaveGraphicState(*doc), 1);
  ASSERT_EQ(pdfSetLineWidth(*doc, 7), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  EXPECT_EQ(pdfGetLineWidth(*doc), 2);
  ASSERT_EQ(pdfAppend(*doc), 1);
  EXPECT_EQ(pdfRestoreGraphicState(*doc), 0) << "the saves belonged to the first page";
}

}  // namespace
