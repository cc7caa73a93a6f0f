// Annotations through the exported functions: what pikepdf, pdfinfo and
// pdftoppm read back of each kind on turned pages, markup appearances,
// links whose pages move or go, the records the queries fill, and the
// errors of bad calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "kestrova.h"
#include "support/action_check.h"
#include "support/pdf_check.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// Borrows the string's buffer without copying it. A temporary passed as U(u"...") lives until the
// end of the full call expression, so the pointer is good for that one call and must not be kept
// after it.
const uint16_t* U(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

// A rectangle by its corners; as a call's argument: x, y, width, height.
struct Box {
  // Two opposite corners, with x1 <= x2 and y1 <= y2 expected by Covers. As input to DrawnBounds
  // the last two fields hold a width and a height instead, so the same type must not be passed on
  // from one use to the other.
  double x1, y1, x2, y2;
};

// The page-space bounds of rectangles drawn with pdfRectangle on pages set
// up as the annotations' page (turned by pdfSetOrientationEx in either
// coordinate system): one page each, black on white, as pdftoppm shows
// them, its pixels mapped back through the page's /Rotate.
std::vector<Box> DrawnBounds(int rotation, bool topDown, const std::vector<Box>& rects) {
  // Rotation and direction are part of the name, so the eight parameter cases each draw into a
  // file of their own.
  const fs::path file = ScratchDir() / ("drawn-" + std::to_string(rotation) + (topDown ? "-td" : "-bu") + ".pdf");
  PPDF pdf = pdfNewPDF();
  EXPECT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
  for (const Box& r : rects) {
    EXPECT_EQ(pdfAppend(pdf), 1);
    EXPECT_EQ(pdfSetOrientationEx(pdf, rotation), 1);
    EXPECT_EQ(pdfSetPageCoords(pdf, topDown ? 1 : 0), 1);
    EXPECT_EQ(pdfSetFillColor(pdf, 0), 1);
    EXPECT_EQ(pdfRectangle(pdf, r.x1, r.y1, r.x2, r.y2, 1), 1);
    EXPECT_EQ(pdfEndPage(pdf), 1);
  }
  EXPECT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  // The pages are all set up alike, so one MediaBox and one rotation serve for every page rendered
  // below.
  const PageInfo info = ReadPageInfo(file);
  const std::vector<double>& media = info.boxes.at("MediaBox");
  const double w = media[2] - media[0], h = media[3] - media[1];
  std::vector<Box> bounds;
  for (size_t page = 1; page <= rects.size(); ++page) {
    const Pixels pixels = RenderPage(file, static_cast<int>(page), 72, false);
    // Starts as an inside-out box that any dark pixel corrects. The upper bounds take x + 1 and y
    // + 1, which makes them pixel edges: dark columns 100 to 299 give 100 and 300. A page with no
    // dark pixel keeps the inside-out box, which the annotations' rectangles do not match in
    // Covers.
    int x0 = pixels.width, y0 = pixels.height, x1 = -1, y1 = -1;
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x)
        if (pixels.At(x, y)[0] < 128) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    // Undoes the turn the renderer applied. At 90 degrees image rows run along the page's x and
    // columns along its y: pixels x 100 to 120, y 50 to 60 become the page box 50,100 to 60,120.
    // At 0 only y is flipped: on a page 842 high, rows 100 to 124 become 718 to 742.
    switch (info.rotation) {
      case 90: bounds.push_back({media[0] + y0, media[1] + x0, media[0] + y1, media[1] + x1}); break;
      case 180: bounds.push_back({media[0] + w - x1, media[1] + y0, media[0] + w - x0, media[1] + y1}); break;
      case 270: bounds.push_back({media[0] + w - y1, media[1] + h - x1, media[0] + w - y0, media[1] + h - x0}); break;
      default: bounds.push_back({media[0] + x0, media[1] + h - y1, media[0] + x1, media[1] + h - y0}); break;
    }
  }
  return bounds;
}

// The numbers of a "Rect=a,b,c,d" word of an annot_check.py line.
Box RectOf(const std::string& line) {
  // Stays all zero when the word is missing. The failure is recorded without ending the test, and
  // the caller's comparison then runs on this zero box.
  Box b{0, 0, 0, 0};
  const size_t at = line.find("Rect=");
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) {
    EXPECT_EQ(std::sscanf(line.c_str() + at, "Rect=%lf,%lf,%lf,%lf", &b.x1, &b.y1, &b.x2, &b.y2), 4);
  }
  return b;
}

// Whether the written rectangle covers the drawn one, reaching at most
// widen past it on any side (pixel edges: one point of slack).
::testing::AssertionResult Covers(const Box& written, const Box& drawn, double widen = 0) {
  // At 72 dpi one pixel is one point, so a drawn edge can be off by a whole point; the hundredth
  // on top leaves room for rounding.
  const double slack = 1.01;
  // The first four comparisons demand that the written box is not smaller than the drawn one, the
  // last four that it is not larger than widen allows. With a drawn left edge at 50 and widen 3,
  // the written left edge may lie from 45.99 to 51.01.
  const bool ok = written.x1 <= drawn.x1 + slack && written.y1 <= drawn.y1 + slack && written.x2 >= drawn.x2 - slack &&
                  written.y2 >= drawn.y2 - slack && written.x1 >= drawn.x1 - widen - slack &&
                  written.y1 >= drawn.y1 - widen - slack && written.x2 <= drawn.x2 + widen + slack &&
                  written.y2 <= drawn.y2 + widen + slack;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "written [" << written.x1 << " " << written.y1 << " " << written.x2 << " "
                                       << written.y2 << "], drawn [" << drawn.x1 << " " << drawn.y1 << " " << drawn.x2
                                       << " " << drawn.y2 << "]";
}

// The MD5 of a file's bytes as md5sum prints it.
std::string Md5Of(const fs::path& file) {
  const ToolResult result = RunTool({"md5sum", file.string()});
  EXPECT_EQ(result.status, 0) << result.output;
  // md5sum prints the digest first, as 32 hex digits, and the file name after it.
  return result.output.substr(0, 32);
}

// Builds the negative code a failed call returns: category bits and message number joined by OR,
// then negated. This is the same value LastCode computes, so results and reports can be compared
// with one expectation.
constexpr int32_t MakeNegative(int32_t number, int32_t category) { return -(category | number); }

// The code of the last report (its index counts messages from 100).
int32_t LastCode(const ExportDocument& doc) {
  // Gives 0 when nothing was reported, which no expected error code equals. Otherwise the index is
  // moved up by 100 before the OR: index 40 stands for message 140.
  if (doc.reports.empty()) return 0;
  return -(doc.reports.back().category | (doc.reports.back().index + 100));
}

// Leaves every page closed, so a test has to open one with pdfEditPage before it adds annotations.
// A failing ASSERT ends this helper and not the test that called it.
void AddPages(PPDF pdf, int n) {
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
}

}  // namespace

// One page setup to run the whole test under: the angle for pdfSetOrientationEx and whether y
// counts from the top.
struct TurnCase {
  int rotation;
  bool topDown;
};

// Holds no state; it exists to hand each TurnCase to the test through GetParam.
class AnnotationKinds : public ::testing::TestWithParam<TurnCase> {};

// Makes the annotations in a fixed order, since the returned handles are also the positions (p1.0,
// p1.1 and so on) looked up in the written file. The expected rectangles are not computed: the
// same numbers are drawn with pdfRectangle on equally turned pages and measured, so both paths
// must agree on the coordinates.
TEST_P(AnnotationKinds, EachKindReadsBackWithItsRectangleAndKeys) {
  const TurnCase turn = GetParam();
  ExportDocument doc;
  doc.Create("annot-kinds-" + std::to_string(turn.rotation) + (turn.topDown ? "-td" : "-bu") + ".pdf");
  PPDF pdf = *doc;
  // Page 2 must exist before page 1 is edited, because it is the target of the links. The
  // orientation set below applies to page 1, and page 2 stays upright.
  AddPages(pdf, 2);
  ASSERT_EQ(pdfEditPage(pdf, 1), 1);
  ASSERT_EQ(pdfSetOrientationEx(pdf, turn.rotation), 1);
  ASSERT_EQ(pdfSetPageCoords(pdf, turn.topDown ? 1 : 0), 1);
  ASSERT_EQ(pdfSetAnnotFlags(pdf, 2), 1);  // print and hidden from here on
  ASSERT_EQ(pdfGetAnnotFlags(pdf), 6);
  // A popup takes a handle of its own right after its parent: the note is 0 and its popup 1, so
  // the stamp gets 2 and the strikeout 4. Links have no popup, so from 6 on the handles rise by
  // one. Inserting a call here shifts all later handles and positions.
  ASSERT_EQ(pdfTextAnnotA(pdf, 100, 100, 200, 100, "Ann", "A note", 3, 1), 0);
  // Takes the hidden flag off again before the stamp is made; the stamp must read back F=4, not
  // the note's F=6.
  ASSERT_EQ(pdfSetAnnotFlags(pdf, 0), 1);
  ASSERT_EQ(pdfSetAnnotFlags(pdf, 4), 1);
  ASSERT_EQ(pdfStampAnnotA(pdf, 4, 300, 200, 120, 40, "Bob", "Review", "Draft stamp"), 2);
  ASSERT_EQ(pdfHighlightAnnotA(pdf, 14, 50, 400, 150, 18, 0x0000FF, "Cy", "S", "C"), 4);
  ASSERT_EQ(pdfPageLink(pdf, 60, 500, 100, 20, 2), 6);
  // Destination type 2 is /FitH with one position, 300, given in the direction of the page's
  // coordinates. That is why the value read back further down depends on topDown.
  ASSERT_EQ(pdfPageLinkEx(pdf, 60, 540, 100, 20, 2, 2, 300, 0, 0, 0), 7);
  ASSERT_EQ(pdfWebLinkW(pdf, 60, 580, 100, 20, U(u"https://example.org/a")), 8);
  ASSERT_EQ(pdfFileLinkA(pdf, 60, 620, 100, 20, "notes.txt"), 9);
  // The handle is kept because the next two calls use it: once as it is, and once plus one, where
  // no destination exists.
  const int32_t chapter = pdfCreateNamedDestA(pdf, "Chapter", 2, 1, 0, 0, 0, 0);
  ASSERT_GE(chapter, 0);
  ASSERT_EQ(pdfPageLink2(pdf, 60, 660, 100, 20, chapter), 10);
  // The refused call must not use up a handle: the file attachment made next still gets 11.
  ASSERT_EQ(pdfPageLink2(pdf, 60, 660, 100, 20, chapter + 1), MakeNegative(140, PDF_ERR_ARGUMENT));
  // Icon 7 is no icon: a Paperclip, 13 by 22.
  const std::string attached = "attach-" + std::to_string(turn.rotation) + (turn.topDown ? "td" : "bu") + ".bin";
  // The explicit length 17 keeps the NUL byte that a plain C string would end at. With the 500
  // filler bytes the file has 517, and a copy cut at the NUL would show up in the MD5 comparison.
  const fs::path source = WriteScratchFile(attached, std::string("attached \0 bytes\n", 17) + std::string(500, 'x'));
  // The null content is part of the check: the annotation must then carry the file's name as
  // /Contents.
  ASSERT_EQ(pdfFileAttachAnnotA(pdf, 400, 520, 7, "Dee", nullptr, source.c_str(), 1), 11);
  // The other text markups, each with its popup.
  ASSERT_EQ(pdfHighlightAnnotA(pdf, 4, 50, 430, 150, 18, 0x00FFFF, "Cy", "S", "C"), 12);
  // The subtype number chooses the kind written: 4 is read back as /Highlight, 12 as /Squiggly, 14
  // as /StrikeOut and 16 as /Underline.
  ASSERT_EQ(pdfHighlightAnnotA(pdf, 12, 250, 430, 120, 16, 0x00C000, "Cy", "S", "C"), 14);
  ASSERT_EQ(pdfHighlightAnnotA(pdf, 16, 50, 460, 140, 20, 0xFF0000, "Cy", "S", "C"), 16);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();

  const std::string text = AnnotCheck(doc.path);
  const bool td = turn.topDown;
  // Each annotation covers the same call's rectangle drawn on such a page.
  const std::vector<Box> drawn = DrawnBounds(turn.rotation, td,
                                             {{100, 100, 24, 24}, {100, 100, 200, 100}, {300, 200, 120, 40},
                                              {300, 200, 180, 120}, {50, 400, 150, 18}, {60, 500, 100, 20},
                                              {400, 520, 13, 22}, {50, 430, 150, 18}, {250, 430, 120, 16},
                                              {50, 460, 140, 20}});
  // The checks below pick these boxes by index, in the order of the list above. A missing page
  // would make those accesses run past the end, so the test stops here.
  ASSERT_EQ(drawn.size(), 10u);
  const std::string note = AnnotLine(text, "p1.0"), popup = AnnotLine(text, "p1.1");
  EXPECT_TRUE(HasWord(note, "Subtype=/Text")) << text;
  // The note's icon is 24 by 24 although the call passed 200 by 100; the size passed belongs to
  // the popup, which is compared with drawn[1].
  EXPECT_TRUE(Covers(RectOf(note), drawn[0])) << note;
  EXPECT_TRUE(HasWord(note, "F=6") && HasWord(note, "Name=/Key") && HasWord(note, "Popup=p1.1") && HasWord(note, "P=page1")) << note;
  EXPECT_TRUE(HasWord(popup, "Subtype=/Popup") && HasWord(popup, "Parent=p1.0") && HasWord(popup, "Open=True")) << popup;
  EXPECT_TRUE(Covers(RectOf(popup), drawn[1])) << popup;

  const std::string stamp = AnnotLine(text, "p1.2"), stampPopup = AnnotLine(text, "p1.3");
  EXPECT_TRUE(HasWord(stamp, "Subtype=/Stamp") && HasWord(stamp, "Name=/Draft") && HasWord(stamp, "F=4")) << stamp;
  EXPECT_TRUE(Covers(RectOf(stamp), drawn[2])) << stamp;
  EXPECT_TRUE(HasWord(stamp, "Subj=Review") && HasWord(stamp, "T=Bob")) << stamp;
  EXPECT_TRUE(HasWord(stampPopup, "Parent=p1.2") && HasWord(stampPopup, "Open=False")) << stampPopup;
  // The stamp's popup starts at the stamp's own corner and measures 180 by 120, whatever the
  // stamp's size of 120 by 40.
  EXPECT_TRUE(Covers(RectOf(stampPopup), drawn[3])) << stampPopup;

  const std::string strike = AnnotLine(text, "p1.4");
  // The color 0x0000FF reads back as 1,0,0: red sits in the lowest byte.
  EXPECT_TRUE(HasWord(strike, "Subtype=/StrikeOut") && HasWord(strike, "AP=stream") && HasWord(strike, "C=1,0,0")) << strike;
  EXPECT_TRUE(Covers(RectOf(strike), drawn[4])) << strike;

  const std::string link = AnnotLine(text, "p1.6"), fitH = AnnotLine(text, "p1.7");
  EXPECT_TRUE(HasWord(link, "Subtype=/Link") && Covers(RectOf(link), drawn[5])) << link;
  EXPECT_TRUE(HasWord(link, "Dest=page2,/XYZ,None,None,None")) << link;
  // Page 2 is not turned; its height is the turned page's at 0 and 180.
  if (turn.rotation % 180 == 0) {
    // PDF destinations count y from the bottom. On a page 842 high a top-down 300 becomes 842 -
    // 300 = 542, and a bottom-up 300 stays. At 90 and 270 the edited page's height is a different
    // one, so this number would not hold.
    EXPECT_TRUE(HasWord(fitH, "Dest=page2,/FitH," + std::string(td ? "542" : "300"))) << fitH;
  }
  const std::string web = AnnotLine(text, "p1.8"), file = AnnotLine(text, "p1.9");
  EXPECT_TRUE(HasWord(web, "A=S=/URI,URI=https://example.org/a")) << web;
  EXPECT_TRUE(HasWord(file, "A=S=/Launch,F=notes.txt")) << file;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.10"), "Dest=(Chapter)")) << text;
  // The attached file: its data and /CheckSum both have the source's MD5.
  const std::string attachment = AnnotLine(text, "p1.11");
  const std::string md5 = Md5Of(source);
  EXPECT_TRUE(HasWord(attachment, "Subtype=/FileAttachment") && HasWord(attachment, "Name=/Paperclip")) << attachment;
  EXPECT_TRUE(Covers(RectOf(attachment), drawn[6])) << attachment;
  // The word joins the file's name, the MD5 of the extracted data and the stored /CheckSum, so the
  // source's digest has to appear twice.
  EXPECT_TRUE(HasWord(attachment, "FS=" + attached + "," + md5 + "," + md5)) << attachment;
  EXPECT_TRUE(HasWord(attachment, "Contents=" + attached) && HasWord(attachment, "T=Dee")) << attachment;
  // The highlight's rounded ends widen it by a sixth of its height.
  const struct {
    const char* position;
    const char* subtype;
    // Index into the drawn list above, not an annotation handle.
    size_t drawn;
    // Points the annotation may reach past the drawn box on each side. The highlight is 18 high,
    // and 18 / 6 = 3; the line markups get none.
    double widen;
  } markups[] = {{"p1.12", "Subtype=/Highlight", 7, 3},
                 {"p1.14", "Subtype=/Squiggly", 8, 0},
                 {"p1.16", "Subtype=/Underline", 9, 0}};
  for (const auto& m : markups) {
    const std::string line = AnnotLine(text, m.position);
    EXPECT_TRUE(HasWord(line, m.subtype) && HasWord(line, "AP=stream")) << line;
    EXPECT_TRUE(Covers(RectOf(line), drawn[m.drawn], m.widen)) << line;
  }
  // The last markup has handle 16 and its popup 17, so handles 0 to 17 give 18 lines. Anything
  // written twice or dropped changes the count.
  EXPECT_EQ(LinesStarting(text, "p").size(), 18u) << text;

  if (HaveTool("pdfinfo")) {
    const ToolResult urls = RunTool({"pdfinfo", "-url", doc.path.string()});
    EXPECT_NE(urls.output.find("https://example.org/a"), std::string::npos) << urls.output;
  }
  EXPECT_TRUE(DanglingReferences(doc.path).empty());
}

INSTANTIATE_TEST_SUITE_P(Turns, AnnotationKinds,
                         ::testing::Values(TurnCase{0, true}, TurnCase{0, false}, TurnCase{90, true},
                                           TurnCase{90, false}, TurnCase{180, true}, TurnCase{180, false},
                                           TurnCase{270, true}, TurnCase{270, false}),
                         [](const auto& info) {
                           // Test names may hold just letters, digits and underscores, so the
                           // direction is spelled out: 90 with topDown gives r90TopDown.
                           return "r" + std::to_string(info.param.rotation) + (info.param.topDown ? "TopDown" : "BottomUp");
                         });

namespace {

// A page rendered at 72 dpi (one pixel per point), with or without its
// annotations.
Pixels Render(const fs::path& pdf, bool hideAnnotations) {
  Pixels pixels;
  // The two renderings of one document get different names, so neither overwrites the other.
  // pdftoppm adds .ppm to this root itself.
  const fs::path root = ScratchDir() / (pdf.stem().string() + (hideAnnotations ? "-hidden" : "-shown"));
  std::vector<std::string> argv = {"pdftoppm", "-singlefile", "-r", "72"};
  if (hideAnnotations) argv.push_back("-hide-annotations");
  argv.insert(argv.end(), {pdf.string(), root.string()});
  RunTool(argv);
  const std::string bytes = ReadWholeFile(root.string() + ".ppm");
  fs::remove(root.string() + ".ppm");
  std::istringstream in(bytes);
  std::string magic;
  int maxValue = 0;
  in >> magic >> pixels.width >> pixels.height >> maxValue;
  // Exactly one whitespace byte separates the PPM header from the pixels. Left unread, it would
  // shift every color by one byte.
  in.get();
  // Three bytes per pixel. The cast on the first factor makes the whole product size_t: 595 by 842
  // pixels need 1502970 bytes.
  pixels.rgb.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
  in.read(reinterpret_cast<char*>(pixels.rgb.data()), static_cast<std::streamsize>(pixels.rgb.size()));
  return pixels;
}

// Compares the three color bytes of one pixel. Both images must have the same size and contain the
// point, which the caller has to see to.
bool Differs(const Pixels& a, const Pixels& b, int x, int y) {
  return std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
}

}  // namespace

// Renders the page with and without its annotations. A pixel that differs between the two was
// painted by an annotation, so the differences can be matched against the annotations' rectangles
// without knowing what each one looks like.
TEST(Annotations, MarkupAndDrawnAppearancesRenderOnlyInsideTheirRectangles) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is missing";
  ExportDocument doc;
  doc.Create("annot-appearances.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(pdfSetPageCoords(pdf, 0), 1);
  // A black block under the left part of the highlight.
  ASSERT_EQ(pdfSetFillColor(pdf, 0), 1);
  // Covers x 60 to 100 and y 405 to 425, inside the highlight made later at x 50 to 250 and y 400
  // to 430. So the sample at 80,415 lies on both, and the one at 200,415 on the highlight alone.
  ASSERT_EQ(pdfRectangle(pdf, 60, 405, 40, 20, 0), 1);
  ASSERT_EQ(pdfSetFillColor(pdf, 0xFFFFFF), 1);

  const int32_t stamp = pdfStampAnnotA(pdf, 0, 50, 600, 150, 80, "A", "S", "C");
  ASSERT_GE(stamp, 0);
  // Drawing goes into the stamp's appearance from here until pdfEndTemplate, with coordinates
  // counted from the stamp's corner. The rectangle at 10,10 with 130 by 60 thus lands at 60 to 190
  // by 610 to 670 on the page, around the point 120,640 sampled below.
  const int32_t ap = pdfCreateAnnotAP(pdf, stamp);
  ASSERT_GE(ap, 0);
  ASSERT_EQ(pdfSetFillColor(pdf, 0xFF0000), 1);  // blue
  ASSERT_EQ(pdfRectangle(pdf, 10, 10, 130, 60, 0), 1);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  ASSERT_EQ(pdfSetFillColor(pdf, 0xFFFFFF), 1);
  struct Markup {
    int32_t subtype;
    double y;
    uint32_t color;
  };
  const Markup markups[] = {{4, 400, 0x00FFFF}, {16, 300, 0xFF0000}, {14, 250, 0x0000FF}, {12, 200, 0x00C000}};
  // The order is relied on at the end: index 0 is the stamp, 1 to 4 follow the markups table, so
  // rects[4] is the squiggly line.
  std::vector<int32_t> handles = {stamp};
  for (const Markup& m : markups) {
    const int32_t handle = pdfHighlightAnnotA(pdf, m.subtype, 50, m.y, 200, 30, m.color, "A", "S", "C");
    ASSERT_GE(handle, 0) << m.subtype;
    handles.push_back(handle);
  }
  ASSERT_EQ(pdfEndPage(pdf), 1);
  std::vector<TPDFRect> rects(handles.size());
  // Read before Close, while the handles can still be asked about.
  for (size_t i = 0; i < handles.size(); ++i) ASSERT_EQ(pdfGetAnnotBBox(pdf, handles[i], &rects[i]), 1);
  doc.Close();

  const Pixels shown = Render(doc.path, false), hidden = Render(doc.path, true);
  // An empty image would let the loops below run over nothing and the outside count pass, so a
  // failed rendering stops the test here.
  ASSERT_GT(shown.width, 0);
  ASSERT_EQ(shown.width, hidden.width);
  // Compares the pixel's center, turned from image rows into bottom-up page coordinates. On a page
  // 842 high, pixel 120,201 is the point 120.5,640.5. The margin admits edge pixels that
  // antialiasing tints beyond the exact box.
  auto inside = [&](int x, int y, const TPDFRect& r, double margin) {
    const double px = x + 0.5, py = shown.height - (y + 0.5);
    return px >= r.Left - margin && px <= r.Right + margin && py >= r.Bottom - margin && py <= r.Top + margin;
  };
  // A differing pixel counts for each rectangle it lies in and for outside when it lies in none.
  // The first shows that every annotation paints something, the second that none paints beyond its
  // box.
  std::vector<int> changed(rects.size(), 0);
  int outside = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      if (!Differs(shown, hidden, x, y)) continue;
      bool any = false;
      for (size_t i = 0; i < rects.size(); ++i) {
        if (inside(x, y, rects[i], 1.5)) {
          ++changed[i];
          any = true;
        }
      }
      if (!any) ++outside;
    }
  }
  EXPECT_EQ(outside, 0);
  for (size_t i = 0; i < rects.size(); ++i) EXPECT_GT(changed[i], 20) << "annotation " << i;

  // Multiply keeps the black block black under the yellow highlight, and
  // the highlight is yellow beside it.
  const auto at = [&](double x, double y) { return shown.At(static_cast<int>(x), static_cast<int>(842 - y)); };
  const uint8_t* under = at(80, 415);
  // The three channels are summed, so any visible yellow tint over the block would exceed the
  // limit.
  EXPECT_LT(under[0] + under[1] + under[2], 30);
  const uint8_t* beside = at(200, 415);
  EXPECT_GT(beside[0], 200);
  EXPECT_GT(beside[1], 200);
  EXPECT_LT(beside[2], 60);
  // The stamp shows what was drawn into its appearance.
  const uint8_t* drawn = at(120, 640);
  EXPECT_TRUE(drawn[2] > 200 && drawn[0] < 60) << int(drawn[0]) << " " << int(drawn[1]) << " " << int(drawn[2]);
  // The squiggly line is green.
  int green = 0;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      if (inside(x, y, rects[4], 0)) {
        const uint8_t* p = shown.At(x, y);
        if (p[1] > 120 && p[0] < 80 && p[2] < 80) ++green;
      }
  EXPECT_GT(green, 20);
}

// Links are made first, then pages are swapped and deleted under them. A link is bound to a page
// and not to a number, so its destination has to be worked out anew when the file is closed.
TEST(Annotations, LinksFollowTheirPagesAndThoseWithoutPageAreLeftOut) {
  ExportDocument doc;
  doc.Create("annot-links-pages.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 4);
  ASSERT_EQ(pdfEditPage(pdf, 1), 1);
  ASSERT_EQ(pdfTextAnnotA(pdf, 10, 10, 100, 50, "A", "gone", 0, 0), 0);
  ASSERT_EQ(pdfPageLink(pdf, 10, 100, 50, 20, 3), 2);
  // Page 9 does not exist, yet the link is accepted and gets a handle. It is dropped at close, so
  // that a link may name a page still to be added.
  ASSERT_EQ(pdfPageLink(pdf, 10, 200, 50, 20, 9), 3);
  ASSERT_EQ(pdfPageLink(pdf, 10, 300, 50, 20, 4), 4);
  ASSERT_EQ(pdfPageLink(pdf, 10, 400, 50, 20, 2), 5);
  // Points at page 4, which is deleted below, while the link carrying the action points at page 2.
  // The link must survive with its own destination when its action cannot be written.
  const int32_t goTo = pdfCreateGoToAction(pdf, 0, 4, 0, 0, 0, 0);
  ASSERT_GE(goTo, 0);
  ASSERT_EQ(pdfAddActionToObj(pdf, 6, 3, goTo, 5), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, 6, 1, goTo, 5), 0);  // annotations take event 3 only
  ASSERT_EQ(pdfGetObjActionCount(pdf, 6, 5), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);

  // The bytes after the record catch a query that writes past its end. Filling the record itself
  // with 0xA5 as well shows up fields left unset: Icon must be written as -1 and the pointers as
  // null.
  struct {
    AnnotationInfoEx info;
    unsigned char canary[64];
  } record;
  std::memset(&record, 0xA5, sizeof record);
  ASSERT_EQ(pdfGetAnnotEx(pdf, 2, &record.info), 1);
  EXPECT_EQ(record.info.Type, 7);
  EXPECT_EQ(record.info.DestPage, 3);
  EXPECT_EQ(record.info.DestType, 0);
  EXPECT_EQ(record.info.DestPos[0], 0);
  EXPECT_EQ(record.info.DestFile, nullptr);
  EXPECT_EQ(record.info.Icon, -1);
  EXPECT_EQ(record.info.AuthorA, nullptr);
  for (unsigned char byte : record.canary) ASSERT_EQ(byte, 0xA5);

  // Deleting a note takes its popup with it: handle 1, of type 10, reads back as deleted too. Both
  // handles stay valid for queries and the content stays readable, so no other handle moves.
  ASSERT_EQ(pdfDeleteAnnotation(pdf, 0), 1);
  AnnotationInfo plain;
  ASSERT_EQ(pdfGetAnnot(pdf, 0, &plain), 1);
  EXPECT_EQ(plain.Deleted, 1);
  EXPECT_STREQ(plain.ContentA, "gone");
  ASSERT_EQ(pdfGetAnnot(pdf, 1, &plain), 1);
  EXPECT_EQ(plain.Type, 10);
  EXPECT_EQ(plain.Deleted, 1);

  // The order of the former pages is now 1, 3, 2, 4. Deleting place 4 then removes the former page
  // 4 and returns the 3 pages left.
  ASSERT_EQ(pdfExchangePages(pdf, 2, 3), 1);
  ASSERT_EQ(pdfDeletePage(pdf, 4), 3);
  ASSERT_EQ(pdfGetAnnotEx(pdf, 4, &record.info), 1);
  EXPECT_EQ(record.info.DestPage, 0);  // its page is gone
  doc.Close();
  // Pages 9 and the deleted one: one warning 188 from CloseFile.
  const auto warnings = std::count_if(doc.reports.begin(), doc.reports.end(), [](const Report& r) {
    return r.index == 188 - 100 && r.category == PDF_ERR_WARNING && r.message.find("CloseFile") != std::string::npos &&
           r.message.find("Page does not exist") != std::string::npos;
  });
  EXPECT_EQ(warnings, 1);

  const std::string text = AnnotCheck(doc.path);
  // Of the six annotations two were deleted and two have no page, which leaves handles 2 and 5.
  // Positions in the file close up, so these are p1.0 and p1.1.
  EXPECT_EQ(LinesStarting(text, "p").size(), 2u) << text;
  // The link to page 3 follows it to place 2; the other keeps its own
  // destination (page 2, now at place 3), its GoTo being left out.
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.0"), "Dest=page2,/XYZ,None,None,None")) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.1"), "Dest=page3,/XYZ,None,None,None")) << text;
  EXPECT_TRUE(DanglingReferences(doc.path).empty());
}

// A zero in a /FitR rectangle is a corner, not "keep the current value":
// it is written as a number (a null there makes readers drop the link).
TEST(Annotations, FitRectangleLinksWriteEveryCornerAsANumber) {
  ExportDocument doc;
  doc.Create("annot-fitr.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 2);
  ASSERT_EQ(pdfEditPage(pdf, 1), 1);
  ASSERT_EQ(pdfSetPageCoords(pdf, 0), 1);
  // Type 4 keeps its zeros as corners, while the same zeros with type 0 in the next call mean no
  // value and are written as null. Bottom-up coordinates leave the four numbers unchanged in the
  // file.
  ASSERT_EQ(pdfPageLinkEx(pdf, 60, 500, 100, 20, 4, 2, 0, 0, 300, 400), 0);
  ASSERT_EQ(pdfPageLinkEx(pdf, 60, 540, 100, 20, 0, 2, 0, 0, 0, 0), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  const std::string text = AnnotCheck(doc.path);
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.0"), "Dest=page2,/FitR,0,0,300,400")) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.1"), "Dest=page2,/XYZ,None,None,None")) << text;
}

// Follows attached files through to extraction: one in the document's tree, two on annotations
// that stay, one whose annotation is deleted and one whose page is. The last two must leave
// neither an entry nor their bytes behind.
TEST(Annotations, AttachedFilesDetachEqualAndGoWithTheirAnnotationOrPage) {
  if (!HaveTool("pdfdetach")) GTEST_SKIP() << "pdfdetach is missing";
  std::string text, binary;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of an attached note\n";
  // As 7919 is odd, each run of 256 bytes holds every byte value once, NUL included, starting 0,
  // 239, 222. Text handling anywhere on the way would damage it.
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 7919) % 256);
  const fs::path textPath = WriteScratchFile("annot-report.PDF", text);
  const fs::path binaryPath = WriteScratchFile("annot-data.bin", binary);
  // Stored uncompressed, so their bytes would show if they were written.
  const fs::path gonePath = WriteScratchFile("annot-gone.txt", "MARKER-OF-A-DELETED-ANNOTATION");
  const fs::path pageGonePath = WriteScratchFile("annot-page-gone.txt", "MARKER-OF-A-DELETED-PAGE");

  ExportDocument doc;
  doc.Create("annot-attachments.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfAttachFileExA(pdf, "in the tree", 11, "tree.txt", nullptr, 0), 0);
  ASSERT_EQ(pdfAppend(pdf), 1);
  // File attachments have no popup, so the handles run 0, 1, 2, 3. They are counted apart from the
  // tree's files, whose first one also got 0.
  const int32_t packed = pdfFileAttachAnnotA(pdf, 50, 700, 0, "Ann", "the report", textPath.c_str(), 1);
  ASSERT_EQ(packed, 0);
  const int32_t gone = pdfFileAttachAnnotA(pdf, 100, 700, 3, nullptr, nullptr, gonePath.c_str(), 0);
  ASSERT_EQ(gone, 1);
  // A drawn appearance is written before the file.
  ASSERT_GE(pdfCreateAnnotAP(pdf, packed), 0);
  ASSERT_EQ(pdfRectangle(pdf, 2, 2, 16, 16, 1), 1);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  const std::string wide8 = binaryPath.string();
  // Widens byte by byte, which gives correct UTF-16 as long as the scratch path is plain ASCII.
  const std::u16string wide(wide8.begin(), wide8.end());
  const int32_t plain = pdfFileAttachAnnotW(pdf, 50, 700, 2, U(u"\u00c5sa"), nullptr, U(wide), 0);
  ASSERT_EQ(plain, 2);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(pdfFileAttachAnnotA(pdf, 50, 700, 1, nullptr, nullptr, pageGonePath.c_str(), 0), 3);
  ASSERT_EQ(pdfEndPage(pdf), 1);

  AnnotationInfoEx info;
  ASSERT_EQ(pdfGetAnnotEx(pdf, packed, &info), 1);
  EXPECT_EQ(info.Type, 21);
  EXPECT_EQ(info.Icon, 0);
  EXPECT_STREQ(info.ContentA, "the report");
  EXPECT_STREQ(info.AuthorA, "Ann");
  EXPECT_EQ(info.BorderWidth, 1.0f);
  EXPECT_EQ(info.BackColor, -15);
  EXPECT_EQ(info.BBox[2] - info.BBox[0], 20);
  ASSERT_EQ(pdfGetAnnotEx(pdf, plain, &info), 1);
  EXPECT_EQ(info.Icon, 2);
  EXPECT_EQ(info.PageNum, 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.ContentW)), u"annot-data.bin");  // its name
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.AuthorW)), u"\u00c5sa");

  ASSERT_EQ(pdfDeleteAnnotation(pdf, gone), 1);
  // Returns the number of pages left, here 2. The annotation on the deleted page can still be
  // queried by its handle and reports page 0.
  ASSERT_EQ(pdfDeletePage(pdf, 3), 2);
  ASSERT_EQ(pdfGetAnnotEx(pdf, 3, &info), 1);
  EXPECT_EQ(info.PageNum, 0);
  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());
  const std::string bytes = ReadWholeFile(doc.path);
  EXPECT_EQ(bytes.find("MARKER-OF-A-DELETED"), std::string::npos);

  // pdfdetach lists the tree's file and each annotation's once.
  const std::string list = RunTool({"pdfdetach", "-list", doc.path.string()}).output;
  // The tree's file and the two attachments on remaining pages make three.
  EXPECT_NE(list.find("3 embedded files"), std::string::npos) << list;
  const fs::path out = ScratchDir() / "annot-detached";
  // Clears what an earlier run extracted, so that an old copy cannot satisfy the comparisons
  // below.
  fs::remove_all(out);
  fs::create_directories(out);
  EXPECT_EQ(RunTool({"pdfdetach", "-saveall", "-o", out.string(), doc.path.string()}).status, 0);
  EXPECT_EQ(ReadWholeFile(out / "annot-report.PDF"), text);
  EXPECT_EQ(ReadWholeFile(out / "annot-data.bin"), binary);
  EXPECT_EQ(ReadWholeFile(out / "tree.txt"), "in the tree");

  const std::string annots = AnnotCheck(doc.path);
  ASSERT_EQ(LinesStarting(annots, "p").size(), 2u) << annots;
  const std::string first = AnnotLine(annots, "p1.0"), second = AnnotLine(annots, "p2.0");
  const std::string textMd5 = Md5Of(textPath), binaryMd5 = Md5Of(binaryPath);
  EXPECT_TRUE(HasWord(first, "FS=annot-report.PDF," + textMd5 + "," + textMd5) && HasWord(first, "Name=/Graph")) << first;
  EXPECT_TRUE(HasWord(first, "AP=stream")) << first;
  EXPECT_TRUE(HasWord(second, "FS=annot-data.bin," + binaryMd5 + "," + binaryMd5) && HasWord(second, "Name=/PushPin")) << second;
  // Only the report went in compressed, and only the .PDF name says PDF.
  EXPECT_NE(bytes.find("/Subtype/application#2Fpdf"), std::string::npos);
  EXPECT_EQ(bytes.find("of an attached note"), std::string::npos);
  // The binary file was attached with the compress argument 0, so its first 64 bytes must appear
  // as they are; the text with argument 1 must not.
  EXPECT_NE(bytes.find(binary.substr(0, 64)), std::string::npos);
}

TEST(Annotations, QueriesChangesAndTheirErrors) {
  ExportDocument doc;
  doc.Create("annot-queries.pdf");
  PPDF pdf = *doc;
  EXPECT_EQ(pdfTextAnnotA(pdf, 10, 10, 10, 10, "A", "B", 0, 0), MakeNegative(100, PDF_ERR_STATE));
  // The missing page is noticed before the missing file: the code is 100, not the 106 that the
  // same path gives once a page is open.
  EXPECT_EQ(pdfFileAttachAnnotA(pdf, 10, 10, 0, "A", "B", "/nonexistent/x", 0), MakeNegative(100, PDF_ERR_STATE));
  ASSERT_EQ(pdfAppend(pdf), 1);
  // Icon 9 is kept as passed and the query returns 9; the replacement by /Note shows up in the
  // written file alone.
  const int32_t note = pdfTextAnnotW(pdf, 10, 10, 100, 50, U(u"\u00c5sa"), U(u"Note \u20ac"), 9, 0);
  ASSERT_EQ(note, 0);
  const int32_t web = pdfWebLinkA(pdf, 10, 100, 50, 20, "https://example.org/");
  ASSERT_EQ(web, 2);
  const int32_t stamp = pdfStampAnnotA(pdf, 11, 200, 200, 100, 50, nullptr, nullptr, nullptr);
  ASSERT_EQ(stamp, 3);

  // Subtype 5 is no markup: refused, nothing made.
  const int32_t count = pdfGetAnnotCount(pdf);
  EXPECT_EQ(pdfHighlightAnnotA(pdf, 5, 10, 10, 50, 10, 0, "", "", ""), MakeNegative(234, PDF_ERR_ARGUMENT));
  EXPECT_EQ(pdfGetAnnotCount(pdf), count);
  EXPECT_EQ(pdfGetPageAnnotCount(pdf), count);
  // Page 0 is refused at once, unlike a number beyond the last page, which is accepted and settled
  // at close.
  EXPECT_EQ(pdfPageLink(pdf, 0, 0, 10, 10, 0), MakeNegative(188, PDF_ERR_FILE));
  EXPECT_EQ(pdfWebLinkA(pdf, 0, 0, 10, 10, nullptr), MakeNegative(150, PDF_ERR_ARGUMENT));

  AnnotationInfoEx ex;
  ASSERT_EQ(pdfGetPageAnnotEx(pdf, 0, &ex), 1);
  EXPECT_EQ(ex.Type, 15);
  EXPECT_EQ(ex.Icon, 9);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ex.ContentW)), u"Note \u20ac");
  EXPECT_EQ(ex.PageNum, 1);
  ASSERT_EQ(pdfGetAnnotEx(pdf, web, &ex), 1);
  EXPECT_STREQ(ex.DestFile, "https://example.org/");
  EXPECT_EQ(ex.BackColor, -15);
  ASSERT_EQ(pdfGetAnnotEx(pdf, stamp, &ex), 1);
  EXPECT_EQ(ex.Icon, 11);
  EXPECT_EQ(ex.StampName, nullptr);

  EXPECT_EQ(pdfFindLinkAnnot(pdf, "https://example.org/"), web);
  // The whole address has to match; having a link's address as its beginning is not enough, and -1
  // means not found.
  EXPECT_EQ(pdfFindLinkAnnot(pdf, "https://example.org/x"), -1);
  EXPECT_EQ(pdfChangeLinkAnnot(pdf, web, "https://example.net/"), 1);
  EXPECT_STREQ(pdfGetAnnotLink(pdf, web), "https://example.net/");
  EXPECT_EQ(pdfGetAnnotLink(pdf, note), nullptr);
  // A null pointer cannot carry an error code, so the reason is taken from the last report.
  EXPECT_EQ(LastCode(doc), MakeNegative(140, PDF_ERR_ARGUMENT));

  // An empty subject is accepted on a link, but a real one is refused: the call returns 0 and the
  // reason, 345, is in the report.
  EXPECT_EQ(pdfSetAnnotSubjectA(pdf, web, ""), 1);
  EXPECT_EQ(pdfSetAnnotSubjectA(pdf, web, "x"), 0);
  EXPECT_EQ(LastCode(doc), MakeNegative(345, PDF_ERR_STATE));
  EXPECT_EQ(pdfSetAnnotSubjectA(pdf, stamp, "Subject"), 1);
  EXPECT_EQ(pdfChangeAnnotNameA(pdf, stamp, "name-1"), 1);
  EXPECT_EQ(pdfChangeAnnotPos(pdf, stamp, 20, 30, 40, 50), 1);
  TPDFRect box;
  ASSERT_EQ(pdfGetAnnotBBox(pdf, stamp, &box), 1);
  // The position call takes x, y, width and height, the box holds edges: 20 + 40 gives Right 60.
  // The height is checked as a difference, which holds in either y direction.
  EXPECT_EQ(box.Left, 20);
  EXPECT_EQ(box.Right, 60);
  EXPECT_EQ(box.Top - box.Bottom, 50);
  EXPECT_EQ(pdfCreateAnnotAP(pdf, web), MakeNegative(140, PDF_ERR_ARGUMENT));
  EXPECT_EQ(pdfCreateAnnotAP(pdf, 1), MakeNegative(140, PDF_ERR_ARGUMENT));  // a popup

  const fs::path empty = WriteScratchFile("annot-empty.txt", "");
  // A sparse file of 2 GiB: refused by its size before anything is read.
  const fs::path huge = WriteScratchFile("annot-huge.bin", "");
  // 0x80000000 is 2147483648, one more than a signed 32-bit number can hold. Being sparse, the
  // file takes hardly any disk space.
  fs::resize_file(huge, 0x80000000ull);
  struct Bad {
    const char* what;
    std::function<int32_t()> call;
    int32_t code;
  };
  const Bad bad[] = {
      {"GetAnnot handle", [&] { return pdfGetAnnot(pdf, 99, nullptr); }, MakeNegative(140, PDF_ERR_ARGUMENT)},
      {"GetAnnot record", [&] { return pdfGetAnnot(pdf, 0, nullptr); }, MakeNegative(232, PDF_ERR_ARGUMENT)},
      {"GetPageAnnotEx", [&] { return pdfGetPageAnnotEx(pdf, -1, &ex); }, MakeNegative(140, PDF_ERR_ARGUMENT)},
      {"GetAnnotType", [&] { return pdfGetAnnotType(pdf, 99); }, MakeNegative(140, PDF_ERR_ARGUMENT)},
      {"DeleteAnnotation", [&] { return pdfDeleteAnnotation(pdf, -3); }, MakeNegative(140, PDF_ERR_ARGUMENT)},
      {"ChangeLinkAnnot empty", [&] { return pdfChangeLinkAnnot(pdf, web, ""); }, MakeNegative(150, PDF_ERR_ARGUMENT)},
      {"ChangeLinkAnnot note", [&] { return pdfChangeLinkAnnot(pdf, note, "u"); }, MakeNegative(140, PDF_ERR_ARGUMENT)},
      {"GetAnnotBBox", [&] { return pdfGetAnnotBBox(pdf, web, nullptr); }, MakeNegative(232, PDF_ERR_ARGUMENT)},
      {"FileAttachAnnot missing", [&] { return pdfFileAttachAnnotA(pdf, 0, 0, 0, "", "", "/nonexistent/x", 0); },
       MakeNegative(106, PDF_ERR_FILE)},
      {"FileAttachAnnot empty", [&] { return pdfFileAttachAnnotA(pdf, 0, 0, 0, "", "", empty.c_str(), 0); },
       MakeNegative(160, PDF_ERR_FILE)},
      {"FileAttachAnnot 2 GiB", [&] { return pdfFileAttachAnnotA(pdf, 0, 0, 0, "", "", huge.c_str(), 0); },
       MakeNegative(115, PDF_ERR_ARGUMENT)},
      {"FileAttachAnnot null", [&] { return pdfFileAttachAnnotW(pdf, 0, 0, 0, nullptr, nullptr, nullptr, 0); },
       MakeNegative(106, PDF_ERR_FILE)},
  };
  // Taken right before the table runs, to show that no entry in it creates an annotation.
  const int32_t made = pdfGetAnnotCount(pdf);
  for (const Bad& b : bad) {
    const int32_t result = b.call();
    // A failing call may return 0 or the negative code, depending on the function. The last report
    // has to carry the code in both cases.
    EXPECT_TRUE(result == 0 || result == b.code) << b.what << " " << result;
    EXPECT_EQ(LastCode(doc), b.code) << b.what;
  }
  // Files that cannot be read leave no annotation.
  EXPECT_EQ(pdfGetAnnotCount(pdf), made);
  EXPECT_EQ(pdfGetPageAnnotCount(pdf), made);
  fs::remove(huge);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // With the page closed, a count by page has no page to refer to. This call returns the code
  // itself, whereas pdfChangeAnnotPos below returns 0 and reports it.
  EXPECT_EQ(pdfGetPageAnnotCount(pdf), MakeNegative(100, PDF_ERR_STATE));
  EXPECT_EQ(pdfChangeAnnotPos(pdf, stamp, 0, 0, 1, 1), 0);
  EXPECT_EQ(LastCode(doc), MakeNegative(100, PDF_ERR_STATE));
  doc.Close();
  const std::string text = AnnotCheck(doc.path);
  const std::string stampLine = AnnotLine(text, "p1.3");
  // Stamp number 11 is written as this name although the query gave a null StampName. The name and
  // subject set after creation must be in the file too.
  EXPECT_TRUE(HasWord(stampLine, "Name=/NotForPublicRelease") && HasWord(stampLine, "NM=name-1") && HasWord(stampLine, "Subj=Subject"))
      << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.0"), "Name=/Note")) << text;  // an unknown icon
}
