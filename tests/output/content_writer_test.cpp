// The page content writer: the operators it writes for paths, clips,
// colours, text and placements, each state written once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "document/pdf.h"
#include "output/color_space.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "support/stream_text.h"

using namespace ZADADU;

namespace {

// A font of fixed metrics for the text operations.
class TestFont : public CContentFont {
 public:
  // The slash belongs to the name, which appears unchanged in the expected "/F1 10 Tf".
  const char* GetResourceName() const override { return "/F1"; }
  CResource* GetFontResource() override { return nullptr; }
  // Counts the calls, so a test can tell that two runs in one font mark it once.
  void MarkUsed() override { ++used; }
  double GetSize() const override { return size; }
  int32_t GetStyle() const override { return style; }
  // Bold emulation compares this weight with the wanted g.fontWeight.
  int32_t GetWeight() const override { return 400; }
  double GetUnderlinePosition() const override { return -1.5; }
  double GetUnderlineThickness() const override { return 0.5; }
  double GetStrikeoutPosition() const override { return 3; }
  double GetStrikeoutSize() const override { return 0.25; }

  // Size and style are open to change, so a test can alter the font after SetFont.
  double size = 10;
  int32_t style = 0;
  int used = 0;
};

// Shared set-up: a test changes g, the wanted state, calls the writer and compares the operators
// in out. The writer keeps its own record of what it has written, so the expected text depends on
// the calls made earlier in the same test.
class Writer : public ::testing::Test {
 protected:
  // Reads the stream as it stands and flushes nothing: a pending path, clip or text object does
  // not show here.
  std::string Out() {
    return zizi_test::StreamText(out);
  }
  // Empties the stream but leaves the writer's memory alone, so colours and widths written before
  // a Clear are not repeated after it. A test that wants them again calls Reset.
  void Clear() {
    out.Truncate(0);
    out.SetBufferPos(0);
  }
  // Builds an open path of two segments. With the closing side missing, the output shows whether a
  // mode closes the path.
  void Box(double x, double y, double w, double h) {
    writer.MoveTo(x, y);
    writer.LineTo(x + w, y);
    writer.LineTo(x + w, y + h);
  }

  CGraphicsState g;
  CStream out{1024};
  CPage page;
  // Declared after page, out and g, since it is built from their addresses.
  CContentWriter writer{&page, &out, &g, nullptr, 0};
  TestFont font;
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(Writer, PathsPaintByMode) {
  writer.LineTo(10, 10);  // no current point: nothing
  writer.ClosePath(kPaintFill);
  EXPECT_EQ(Out(), "");

  writer.MoveTo(0, 0);
  writer.LineTo(100, 50);
  // A single segment encloses no area, so the fill mode still ends in S, with the stroke colour
  // and width written first.
  writer.ClosePath(kPaintFill);  // one segment is always stroked
  EXPECT_EQ(Out(), "0 G\n1 w\n0 0 m\n100 50 l\nS\n");

  Clear();
  Box(0, 0, 10, 10);
  // The close is recorded but the path stays pending, so the "h" comes out with the next paint.
  writer.ClosePath(kPaintCloseOnly);  // "h", path kept
  EXPECT_EQ(Out(), "");
  writer.ClosePath(kPaintEvenOddFillStroke);
  EXPECT_EQ(Out(), "0 g\n0 0 m\n10 0 l\n10 10 l\nh\nB*\n");

  Clear();
  // Rectangle sizes are rounded to two decimals: 10.255 becomes 10.26.
  writer.Rectangle(5, 5, 10.255, 20);
  writer.ClosePathFill(kPaintCloseOnly);  // a rectangle needs no "h"
  writer.ClosePathFill(kPaintFill);
  EXPECT_EQ(Out(), "5 5 10.26 20 re\nf\n");

  Clear();
  Box(0, 0, 1, 1);
  writer.ClosePath(kPaintNone);  // dropped
  writer.ClosePath(kPaintFill);
  EXPECT_EQ(Out(), "");

  // Modes 0 and 3 share "f", and 6 and 8 share "f*", because a PDF fill closes open subpaths by
  // itself. Stroking modes need separate operators, such as S and s.
  struct Case {
    int32_t mode;
    const char* op;
  } cases[] = {{0, "f\n"}, {1, "S\n"}, {2, "B\n"}, {3, "f\n"}, {4, "s\n"}, {5, "b\n"},
               {6, "f*\n"}, {7, "b*\n"}, {8, "f*\n"}, {9, "B*\n"}};
  // The fill colour, stroke colour and line width were written above, so a case yields just its
  // path and operator.
  for (const Case& c : cases) {
    Clear();
    Box(0, 0, 1, 1);
    writer.ClosePath(c.mode);
    EXPECT_EQ(Out(), std::string("0 0 m\n1 0 l\n1 1 l\n") + c.op) << c.mode;
  }
}

TEST_F(Writer, CurvesAndPrecision) {
  // The start point keeps two decimals (1.234 becomes 1.23), while curve points keep three
  // (1.23456 becomes 1.235).
  writer.MoveTo(1.234, 5.678);
  writer.CurveTo(1.23456, 2, 3, 4, 5, 6);
  // The v operator takes the current point as first control point; y takes the end point as
  // second. Both therefore carry four numbers instead of six.
  writer.CurveToV(7, 8, 9, 10);
  writer.CurveToY(11, 12, 13, 14.5);
  writer.StrokePath();
  EXPECT_EQ(Out(), "0 G\n1 w\n1.23 5.68 m\n1.235 2 3 4 5 6 c\n7 8 9 10 v\n11 12 13 14.5 y\nS\n");
}

TEST_F(Writer, EachStateIsWrittenOnce) {
  g.fillColor.Set(0, 0x0000FF);
  for (int i = 0; i < 2; ++i) {
    writer.Rectangle(0, 0, 10, 10);
    writer.ClosePathFill(kPaintFill);
  }
  g.lineWidth = 2;
  for (int i = 0; i < 2; ++i) {
    writer.Rectangle(0, 0, 10, 10);
    // ClosePathFill closes the path when stroking and gives "s", where ClosePath with the same
    // mode gives "S".
    writer.ClosePathFill(kPaintStroke);
  }
  // The CMYK byte order differs from RGB: magenta sits in bits 16 to 23, hence "0 1 0 0 k".
  g.fillColor.Set(1, 0x00FF0000);  // CMYK magenta
  writer.Rectangle(0, 0, 1, 1);
  writer.ClosePathFill(kPaintFill);
  // 0x80 is 128, and 128 / 255 gives 0.50196.
  g.fillColor.Set(2, 0x80);
  writer.Rectangle(0, 0, 1, 1);
  writer.ClosePathFill(kPaintFill);
  EXPECT_EQ(Out(),
            "1 0 0 rg\n0 0 10 10 re\nf\n0 0 10 10 re\nf\n"
            "0 G\n2 w\n0 0 10 10 re\ns\n0 0 10 10 re\ns\n"
            "0 1 0 0 k\n0 0 1 1 re\nf\n0.50196 g\n0 0 1 1 re\nf\n");
  EXPECT_EQ(Count(Out(), " M\n"), 0);  // the default miter limit is never written
}

TEST_F(Writer, ColourSpacesAreSelectedAndRegistered) {
  CDeviceGrayColorSpace gray;
  CSampledFunction tint;
  ASSERT_EQ(tint.InitTintTransform(0, 1, false), 0);
  CSeparationColorSpace separation;
  separation.alternate = &gray;
  separation.tintTransform = &tint;
  ResourceNameSource names(1);
  // The space needs its name before the expected text can be built from it.
  ASSERT_EQ(separation.MakeName(names, "CS"), 0);
  const std::string name = separation.GetResourceName();

  g.fillColor.kind = kCsSeparation;
  g.fillColor.colorSpace = &separation;
  g.fillColor.count = 1;
  g.fillColor.components[0] = 255;
  writer.Rectangle(0, 0, 1, 1);
  writer.ClosePathFill(kPaintFill);
  // 51 / 255 gives 0.2. The space is still selected, so no second "cs" is written.
  g.fillColor.components[0] = 51;  // same space: only the tint
  writer.Rectangle(0, 0, 1, 1);
  writer.ClosePathFill(kPaintFill);
  // White has three equal components, so the writer shortens it to "1 g". Leaving the Separation
  // space also means it must be selected again later.
  g.fillColor.Set(0, 0xFFFFFF);
  writer.Rectangle(0, 0, 1, 1);
  writer.ClosePathFill(kPaintFill);
  // components[0] is not set here: the white above left 255 in it, which is why the tint comes out
  // as 1.
  g.fillColor.kind = kCsSeparation;  // back to the space: selected again
  g.fillColor.colorSpace = &separation;
  g.fillColor.count = 1;
  writer.Rectangle(0, 0, 1, 1);
  writer.ClosePathFill(kPaintFill);
  EXPECT_EQ(Out(), name + " cs\n1 scn\n0 0 1 1 re\nf\n0.2 scn\n0 0 1 1 re\nf\n1 g\n0 0 1 1 re\nf\n" + name +
                       " cs\n1 scn\n0 0 1 1 re\nf\n");
  EXPECT_TRUE(page.UsesColorSpaces());
  EXPECT_NE(page.FindResourceEntry(&separation), nullptr);
  EXPECT_TRUE(separation.header.InUse());
  // The page outlives this test's local separation, so its entry has to go before the space is
  // destroyed.
  page.ClearResources();
}

TEST_F(Writer, KeepRgbForbidsTheGrayShortcut) {
  // Flag 4 keeps RGB as RGB: white comes out as "1 1 1 rg" where the fixture's writer gives "1 g".
  CContentWriter keep(&page, &out, &g, nullptr, 4);
  g.fillColor.Set(0, 0xFFFFFF);
  keep.Rectangle(0, 0, 1, 1);
  keep.ClosePathFill(kPaintFill);
  EXPECT_EQ(Out(), "1 1 1 rg\n0 0 1 1 re\nf\n");
}

TEST_F(Writer, ClipsWaitForTheNextPaintAndEndWithTheRestore) {
  writer.Rectangle(0, 0, 50, 50);
  // The clip is held back until something is painted. It is then preceded by a q, so that the
  // restore can undo it.
  writer.ClipPath(false, kPaintNone);
  EXPECT_EQ(Out(), "");
  writer.Rectangle(10, 10, 5, 5);
  writer.ClosePathFill(kPaintFill);
  writer.RestoreState();
  EXPECT_EQ(Out(), "q\n0 0 50 50 re\nW n\n0 g\n10 10 5 5 re\nf\nQ\n");
  EXPECT_EQ(writer.QDepth(), 0);

  // After the restore the colour written inside the q is forgotten.
  Clear();
  // Q brings back the graphics state from before the q, so the writer has to write the colour
  // again even though g is unchanged.
  writer.Rectangle(0, 0, 1, 1);
  writer.ClosePathFill(kPaintFill);
  EXPECT_EQ(Out(), "0 g\n0 0 1 1 re\nf\n");

  Clear();
  g.fillColor.Set(0, 0x00FF00);
  Box(0, 0, 5, 5);
  // Clip and fill share one path. The colour has to come before the path, because PDF allows no
  // colour operator between path construction and painting.
  writer.ClipPath(true, kPaintFill);  // clip and fill
  // Finish closes the q that is still open.
  writer.Finish();
  EXPECT_EQ(Out(), "q\n0 1 0 rg\n0 0 m\n5 0 l\n5 5 l\nW* f\nQ\n");
}

TEST_F(Writer, ARotatingMatrixWritesRectanglesAsLines) {
  // This quarter turn maps (x, y) to (-y, x), so the corner (10, 20) lands on (-20, 10).
  writer.Matrix() = PDFMatrix(0, 1, -1, 0, 0, 0);
  // Matrix() hands out a reference, so the writer is told separately to refresh the scale it
  // applies to line widths.
  writer.UpdateMatrixScale();
  writer.Rectangle(0, 0, 10, 20);
  writer.ClosePathFill(kPaintFill);
  EXPECT_EQ(Out(), "0 g\n0 0 m\n-20 0 l\n-20 10 l\n0 10 l\nf\n");

  // Scaled: coordinates and line widths follow the matrix.
  Clear();
  writer.Matrix() = PDFMatrix(2, 0, 0, 2, 10, 10);
  writer.UpdateMatrixScale();
  // The points map to 2x + 10 and 2y + 10, so (5, 5) becomes (20, 20), and the width of 1 is
  // written as 2.
  writer.MoveTo(0, 0);
  writer.LineTo(5, 5);
  writer.StrokePath();
  EXPECT_EQ(Out(), "0 G\n2 w\n10 10 m\n20 20 l\nS\n");
}

TEST_F(Writer, DashPatterns) {
  g.dashPattern.Push(3);
  g.dashPattern.Push(2.5f);
  g.dashPhase = 1;
  for (int i = 0; i < 2; ++i) {
    writer.MoveTo(0, 0);
    writer.LineTo(1, 0);
    writer.StrokePath();
  }
  // An empty pattern means a solid line. It is written with phase 0 although g.dashPhase is still
  // 1.
  g.dashPattern.Clear();
  writer.MoveTo(0, 0);
  writer.LineTo(1, 0);
  writer.StrokePath();
  EXPECT_EQ(Out(), "[3 2.5]1 d\n0 G\n1 w\n0 0 m\n1 0 l\nS\n0 0 m\n1 0 l\nS\n[]0 d\n0 0 m\n1 0 l\nS\n");
}

TEST_F(Writer, ArcsArePiecesOfAQuarterTurnAtMost) {
  writer.AppendArc(0, 0, 10, 0, 360);
  writer.StrokePath();
  std::string s = Out();
  // The first quarter must follow its start point directly. Its control points lie 5.523 along the
  // tangents, 0.5523 times the radius of 10.
  EXPECT_EQ(s.find("10 0 m\n10 5.523 5.523 10 0 10 c\n"), s.find("10 0 m"));
  EXPECT_EQ(Count(s, " c\n"), 4);

  Clear();
  // The end lies below the start, so the sweep runs on through 360: 270 degrees, three pieces.
  writer.AppendArc(0, 0, 10, 90, 0);  // counter-clockwise from 90 round to 0
  writer.StrokePath();
  EXPECT_EQ(Count(Out(), " c\n"), 3);

  Clear();
  writer.AppendArc(0, 0, 10, 0, 45);  // one short piece
  writer.StrokePath();
  EXPECT_EQ(Count(Out(), " c\n"), 1);

  Clear();
  writer.AppendArc(0, 0, 10, 0, 720);  // over 360 degrees: drawn twice round
  writer.StrokePath();
  EXPECT_EQ(Count(Out(), " c\n"), 8);

  Clear();
  g.drawDirection = 1;  // clockwise
  // Going clockwise from 0 to 90 is the long way round, 270 degrees and three pieces again.
  writer.AppendArc(0, 0, 10, 0, 90);
  writer.StrokePath();
  EXPECT_EQ(Count(Out(), " c\n"), 3);
  g.drawDirection = 0;

  // Huge angles end at once, with a bounded number of pieces.
  Clear();
  writer.AppendArc(0, 0, 10, 0, 1e12);
  writer.StrokePath();
  EXPECT_EQ(Count(Out(), " c\n"), CContentWriter::kMaxArcPieces);
  Clear();
  // Here both the angles and their difference are huge; the test grants one piece more than the
  // cap.
  writer.AppendArc(0, 0, 10, -1e300, 1e300);
  writer.StrokePath();
  EXPECT_LE(Count(Out(), " c\n"), CContentWriter::kMaxArcPieces + 1);

  Clear();
  // 40 and 20 are the full width and height: the arc starts at x = 20 and its top is at y = 10.
  writer.AppendEllipseArc(0, 0, 40, 20, 0, 360);
  writer.StrokePath();
  s = Out();
  EXPECT_NE(s.find("20 0 m\n"), std::string::npos) << s;
  EXPECT_EQ(Count(s, " c\n"), 4);
  EXPECT_NE(s.find(" 0 10 c\n"), std::string::npos) << s;  // the top of the ellipse
}

TEST_F(Writer, CoordinatesThatAreNotFiniteNeverReachTheContent) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  writer.MoveTo(0, 0);
  // A call with a bad number is dropped whole and the current point stays, so the path ends up as
  // just 0 0 to 1 1.
  writer.LineTo(nan, 1);
  writer.LineTo(1, inf);
  writer.CurveTo(0, 0, nan, 0, 1, 1);
  writer.Rectangle(0, 0, inf, 1);
  writer.AppendArc(0, 0, 10, 0, nan);
  writer.AppendEllipseArc(0, 0, inf, 1, 0, 90);
  writer.LineTo(1, 1);
  writer.StrokePath();
  // The inputs here are finite, but 1e10 times 1e308 is not, so the check has to cover the
  // transformed coordinates.
  writer.Matrix() = PDFMatrix(1e308, 0, 0, 1e308, 0, 0);  // overflows to infinity
  writer.MoveTo(0, 0);
  writer.LineTo(1e10, 1e10);
  writer.StrokePath();
  // Back to the identity, so that the calls below are refused for their own bad values.
  writer.Matrix() = PDFMatrix();
  writer.PlaceXObject(PDFMatrix(nan, 0, 0, 1, 0, 0), "/TL1", false, false);
  writer.SetFont(&font);
  writer.ShowText(PDFMatrix(1, 0, 0, 1, inf, 0), "(x)", 3, 1);
  writer.Finish();
  const std::string s = Out();
  EXPECT_EQ(s, "0 G\n1 w\n0 0 m\n1 1 l\nS\n");
  EXPECT_EQ(s.find("nan"), std::string::npos);
  EXPECT_EQ(s.find("inf"), std::string::npos);
}

TEST_F(Writer, TextRunsOnOneBaselineJoinInOneArray) {
  writer.SetFont(&font);
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 100, 700), "(Hello)", 7, 20);
  // The first run ends at 100 + 20 = 120 and the next starts at 122. At size 10 the gap of 2 is
  // 200 thousandths, and TJ subtracts its numbers, hence -200.
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 122, 700), "(World)", 7, 20);  // a gap of 2 points
  EXPECT_EQ(Out(), "");  // the text object waits
  writer.Finish();
  EXPECT_EQ(Out(), "BT\n0 Tc\n0 Tw\n100 Tz\n0 g\n0 Tr\n/F1 10 Tf\n1 0 0 1 100 700 Tm\n[(Hello)-200(World)]TJ\nET\n");
  EXPECT_EQ(font.used, 1);

  // A state change closes the array; the next run moves with Td. Drawing
  // flushes the text object first.
  Clear();
  // Reset makes the writer forget what it has written, so the full set of text state operators
  // comes out again.
  writer.Reset();
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 100, 700), "(A)", 3, 5);
  g.charSpacing = 1;
  g.fillColor.Set(0, 0x0000FF);
  // Td moves relative to the start of the previous line, (100, 700), which gives "0 -20".
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 100, 680), "(B)", 3, 5);
  writer.Rectangle(0, 0, 1, 1);
  writer.ClosePathFill(kPaintFill);
  EXPECT_EQ(Out(),
            "BT\n0 Tc\n0 Tw\n100 Tz\n0 g\n0 Tr\n/F1 10 Tf\n1 0 0 1 100 700 Tm\n[(A)]TJ\n1 Tc\n1 0 0 rg\n"
            "0 -20 Td\n[(B)]TJ\nET\n0 0 1 1 re\nf\n");
  EXPECT_EQ(writer.Written().charSpacing, 1.0f);
}

TEST_F(Writer, FarJumpsAndNewSizesWriteAMatrix) {
  writer.SetFont(&font);
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 0, 0), "(a)", 3, 5);
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 20000, 0), "(b)", 3, 5);  // beyond 16384
  // The run starts exactly where the last one ended, at 20000 + 5, yet the new size still brings a
  // fresh Tf and Tm.
  font.size = 12;
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 20005, 0), "(c)", 3, 5);
  writer.Finish();
  const std::string s = Out();
  EXPECT_EQ(Count(s, " Tm\n"), 3) << s;
  EXPECT_NE(s.find("]TJ\n/F1 12 Tf\n1 0 0 1 20005 0 Tm\n[(c)]TJ\n"), std::string::npos) << s;
}

TEST_F(Writer, UnderlinesAreStrokedWithTheFontsThickness) {
  // Style 4 asks for the underline.
  font.style = 4;
  writer.SetFont(&font);
  g.fillColor.Set(0, 0x0000FF);
  g.lineWidth = 3;
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 10, 20), "(u)", 3, 30);
  writer.Finish();
  const std::string s = Out();
  // The line lies at 20 - 1.5 = 18.5 and runs from 10 to 10 + 30 = 40. It takes the text's fill
  // colour and the font's 0.5, not the width of 3 in g.
  EXPECT_NE(s.find("1 0 0 RG\n0.5 w\n10 18.5 m\n40 18.5 l\nS\n"), std::string::npos) << s;
  EXPECT_EQ(g.lineWidth, 3.0f);  // the wanted state is given back
  EXPECT_EQ(g.strokeColor.components[0], 0);
}

TEST_F(Writer, PlacementsAndMarkedContent) {
  writer.Matrix() = PDFMatrix(1, 0, 0, 1, 5, 5);
  // The placement is combined with the writer's matrix, so the offsets 10 and 20 become 15 and 25.
  // A q and Q pair keeps the cm from affecting later content.
  writer.PlaceXObject(PDFMatrix(100, 0, 0, 50, 10, 20), "/TL0", false, false);
  // Takes no matrix of its own: the writer's matrix alone is written as the cm.
  writer.PlaceXObjectInverse("/TL1");
  EXPECT_EQ(Out(), "q\n100 0 0 50 15 25 cm\n/TL0 Do\nQ\nq\n1 0 0 1 5 5 cm\n/TL1 Do\nQ\n");
  EXPECT_EQ(writer.BeginMarkedContentA(0), -1);  // untagged
  // No marked content was opened, so ending it reports a state error.
  EXPECT_EQ(writer.EndMarkedContent(), MakeError(kErrState, 375));
}

TEST_F(Writer, BoldEmulationStrokesTheGlyphOutlines) {
  writer.SetFont(&font);
  writer.flags |= CContentWriter::kEmulateBold;
  g.fontWeight = 700;  // the font's weight is 400: width 0.3
  g.fillColor.Set(0, 0x0000FF);
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 0, 0), "(b)", 3, 5);
  writer.Finish();
  // Mode 2 fills and strokes, so the stroke colour is set to the fill colour to thicken the glyphs
  // evenly.
  EXPECT_EQ(Out(), "BT\n0 Tc\n0 Tw\n100 Tz\n0.3 w\n1 0 0 rg\n1 0 0 RG\n2 Tr\n/F1 10 Tf\n1 0 0 1 0 0 Tm\n[(b)]TJ\nET\n");
  // The stroke colour and width written inside the text object stay known.
  EXPECT_EQ(writer.Written().lineWidth, 0.3f);
  EXPECT_EQ(writer.Written().stroke.components[0], 255);
}

TEST_F(Writer, ClippingTextEndsItsObjectAndStaysClippedUntilTheRestore) {
  writer.SetFont(&font);
  // Mode 7 adds the glyphs to the clip and paints nothing, so no colour is written for this run.
  g.textDrawMode = 7;
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 0, 0), "(clip)", 6, 5);
  g.textDrawMode = 0;
  // The clip takes effect at ET, so this run needs a new text object. The font carries over, but
  // BT resets the text matrix and Tm is written again.
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 0, 20), "(plain)", 7, 5);
  writer.Finish();
  EXPECT_EQ(Out(),
            "q\nBT\n0 Tc\n0 Tw\n100 Tz\n7 Tr\n/F1 10 Tf\n1 0 0 1 0 0 Tm\n[(clip)]TJ\nET\n"
            "BT\n0 g\n0 Tr\n1 0 0 1 0 20 Tm\n[(plain)]TJ\nET\nQ\n");
  EXPECT_EQ(writer.QDepth(), 0);
}

// A gap moves the next run forward along the line in both directions.
TEST_F(Writer, RotatedRunsJoinAlongTheirLine) {
  writer.SetFont(&font);
  // The baseline runs up the page: this run ends at y = 100 + 20 = 120, and the next starts 1
  // further on, which is -100 at size 10.
  writer.ShowText(PDFMatrix(0, 1, -1, 0, 50, 100), "(up)", 4, 20);
  writer.ShowText(PDFMatrix(0, 1, -1, 0, 50, 121), "(more)", 6, 20);  // 1 point further up
  // Downwards, the run ends at y = 80 and the next starts at 79. That is still forward along the
  // line, so the number is again -100.
  writer.ShowText(PDFMatrix(0, -1, 1, 0, 80, 100), "(down)", 6, 20);
  writer.ShowText(PDFMatrix(0, -1, 1, 0, 80, 79), "(more)", 6, 20);  // 1 point further down
  writer.Finish();
  const std::string s = Out();
  EXPECT_NE(s.find("0 1 -1 0 50 100 Tm\n[(up)-100(more)]TJ\n"), std::string::npos) << s;
  EXPECT_NE(s.find("0 -1 1 0 80 100 Tm\n[(down)-100(more)]TJ\n"), std::string::npos) << s;
}

// The writer folds its matrix into Tm and writes no cm, and Tm does not
// scale a line width set inside BT/ET: a stroked text's width is written
// scaled as a path's is, and so is the width of emulated bold.
TEST_F(Writer, LineWidthsInTextObjectsFollowTheMatrixScale) {
  writer.SetFont(&font);
  writer.Matrix() = PDFMatrix(2, 0, 0, 2, 0, 0);
  writer.UpdateMatrixScale();
  // 1.5 times the scale of 2 gives the 3 in the expected text.
  g.lineWidth = 1.5f;
  g.textDrawMode = 1;
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 0, 0), "(s)", 3, 5);
  writer.Finish();
  EXPECT_EQ(Out(), "BT\n0 Tc\n0 Tw\n100 Tz\n0 G\n3 w\n1 Tr\n/F1 10 Tf\n2 0 0 2 0 0 Tm\n[(s)]TJ\nET\n");
  Clear();
  writer.flags |= CContentWriter::kEmulateBold;
  g.textDrawMode = 0;
  g.fontWeight = 700;  // 0.3 unscaled
  // The width is 0.3 times 2 and the height 10 times 2. The black stroke colour is known from the
  // first run, so just "0 g" is added.
  writer.ShowText(PDFMatrix(1, 0, 0, 1, 0, 10), "(b)", 3, 5);
  writer.Finish();
  EXPECT_EQ(Out(), "BT\n0.6 w\n0 g\n2 Tr\n2 0 0 2 0 20 Tm\n[(b)]TJ\nET\n");
}
