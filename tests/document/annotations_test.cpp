// Annotations through the exported functions: what pikepdf, pdfinfo and
// pdftoppm read back of each kind on turned pages, markup appearances,
// links whose pages move or go, the records the queries fill, and the
// errors of bad calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "kestrova.h"
#include "support/action_check.h"
#include "support/pdf_check.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

const uint16_t* U(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

std::string AnnotCheck(const fs::path& pdf) {
  const std::string script = (fs::path(__FILE__).parent_path() / "annot_check.py").string();
  const ToolResult result = RunTool({"/usr/bin/python3", script, pdf.string()});
  EXPECT_EQ(result.status, 0) << result.output;
  return result.output;
}

// The line of the annotation at position "p1.0" and the like.
std::string Line(const std::string& text, const std::string& position) {
  const auto lines = LinesStarting(text, position + " ");
  return lines.empty() ? std::string() : lines[0];
}

bool Has(const std::string& line, const std::string& part) {
  return (" " + line + " ").find(" " + part + " ") != std::string::npos;
}

std::string Num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", std::round(v * 100) / 100);
  return buffer;
}

// The rectangle a caller's x, y, w, h becomes on an A4 page turned by
// rotation (without orientation flag): the two corners of each mode and
// turn, mapped into page space and ordered.
std::string ExpectedRect(double x, double y, double w, double h, int rotation, bool topDown) {
  double ax, ay, bx, by;
  if (topDown) {
    if (rotation == 90)
      ax = x, ay = y - w, bx = x + h, by = y;
    else
      ax = x, ay = y + h, bx = x + w, by = y;
    ay = 842 - ay, by = 842 - by;
  } else {
    if (rotation == 90)
      ax = x, ay = y + w, bx = x - h, by = y;
    else
      ax = x, ay = y, bx = x + w, by = y + h;
  }
  return "Rect=" + Num(std::min(ax, bx)) + "," + Num(std::min(ay, by)) + "," + Num(std::max(ax, bx)) + "," +
         Num(std::max(ay, by));
}

constexpr int32_t MakeNegative(int32_t number, int32_t category) { return -(category | number); }

void AddPages(PPDF pdf, int n) {
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
}

}  // namespace

struct TurnCase {
  int rotation;
  bool topDown;
};

class AnnotationKinds : public ::testing::TestWithParam<TurnCase> {};

TEST_P(AnnotationKinds, EachKindReadsBackWithItsRectangleAndKeys) {
  const TurnCase turn = GetParam();
  ExportDocument doc;
  doc.Create("annot-kinds-" + std::to_string(turn.rotation) + (turn.topDown ? "-td" : "-bu") + ".pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 2);
  ASSERT_EQ(pdfEditPage(pdf, 1), 1);
  ASSERT_EQ(pdfSetOrientation(pdf, turn.rotation), 1);
  ASSERT_EQ(pdfSetPageCoords(pdf, turn.topDown ? 1 : 0), 1);
  ASSERT_EQ(pdfSetAnnotFlags(pdf, 2), 1);  // print and hidden from here on
  ASSERT_EQ(pdfGetAnnotFlags(pdf), 6);
  ASSERT_EQ(pdfTextAnnotA(pdf, 100, 100, 200, 100, "Ann", "A note", 3, 1), 0);
  ASSERT_EQ(pdfSetAnnotFlags(pdf, 0), 1);
  ASSERT_EQ(pdfSetAnnotFlags(pdf, 4), 1);
  ASSERT_EQ(pdfStampAnnotA(pdf, 4, 300, 200, 120, 40, "Bob", "Review", "Draft stamp"), 2);
  ASSERT_EQ(pdfHighlightAnnotA(pdf, 14, 50, 400, 150, 18, 0x0000FF, "Cy", "S", "C"), 4);
  ASSERT_EQ(pdfPageLink(pdf, 60, 500, 100, 20, 2), 6);
  ASSERT_EQ(pdfPageLinkEx(pdf, 60, 540, 100, 20, 2, 2, 300, 0, 0, 0), 7);
  ASSERT_EQ(pdfWebLinkW(pdf, 60, 580, 100, 20, U(u"https://example.org/a")), 8);
  ASSERT_EQ(pdfFileLinkA(pdf, 60, 620, 100, 20, "notes.txt"), 9);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();

  const std::string text = AnnotCheck(doc.path);
  const bool td = turn.topDown;
  const int r = turn.rotation;
  const std::string note = Line(text, "p1.0"), popup = Line(text, "p1.1");
  EXPECT_TRUE(Has(note, "Subtype=/Text")) << text;
  EXPECT_TRUE(Has(note, ExpectedRect(100, 100, 24, 24, r, td))) << note;
  EXPECT_TRUE(Has(note, "F=6") && Has(note, "Name=/Key") && Has(note, "Popup=p1.1") && Has(note, "P=page1")) << note;
  EXPECT_TRUE(Has(popup, "Subtype=/Popup") && Has(popup, "Parent=p1.0") && Has(popup, "Open=True")) << popup;
  EXPECT_TRUE(Has(popup, ExpectedRect(100, 100, 200, 100, r, td))) << popup;

  const std::string stamp = Line(text, "p1.2"), stampPopup = Line(text, "p1.3");
  EXPECT_TRUE(Has(stamp, "Subtype=/Stamp") && Has(stamp, "Name=/Draft") && Has(stamp, "F=4")) << stamp;
  EXPECT_TRUE(Has(stamp, ExpectedRect(300, 200, 120, 40, r, td))) << stamp;
  EXPECT_TRUE(Has(stamp, "Subj=Review") && Has(stamp, "T=Bob")) << stamp;
  EXPECT_TRUE(Has(stampPopup, "Parent=p1.2") && Has(stampPopup, "Open=False")) << stampPopup;
  EXPECT_TRUE(Has(stampPopup, ExpectedRect(300, 200, 180, 120, r, td))) << stampPopup;

  const std::string strike = Line(text, "p1.4");
  EXPECT_TRUE(Has(strike, "Subtype=/StrikeOut") && Has(strike, "AP=stream") && Has(strike, "C=1,0,0")) << strike;
  EXPECT_TRUE(Has(strike, ExpectedRect(50, 400, 150, 18, r, td))) << strike;

  const std::string link = Line(text, "p1.6"), fitH = Line(text, "p1.7");
  EXPECT_TRUE(Has(link, "Subtype=/Link") && Has(link, ExpectedRect(60, 500, 100, 20, r, td))) << link;
  EXPECT_TRUE(Has(link, "Dest=page2,/XYZ,None,None,None")) << link;
  EXPECT_TRUE(Has(fitH, "Dest=page2,/FitH," + std::string(td ? "542" : "300"))) << fitH;
  const std::string web = Line(text, "p1.8"), file = Line(text, "p1.9");
  EXPECT_TRUE(Has(web, "A=S=/URI,URI=https://example.org/a")) << web;
  EXPECT_TRUE(Has(file, "A=S=/Launch,F=notes.txt")) << file;
  EXPECT_EQ(LinesStarting(text, "p").size(), 10u) << text;

  if (HaveTool("pdfinfo")) {
    const ToolResult urls = RunTool({"pdfinfo", "-url", doc.path.string()});
    EXPECT_NE(urls.output.find("https://example.org/a"), std::string::npos) << urls.output;
  }
  EXPECT_TRUE(DanglingReferences(doc.path).empty());
}

INSTANTIATE_TEST_SUITE_P(Turns, AnnotationKinds,
                         ::testing::Values(TurnCase{0, true}, TurnCase{0, false}, TurnCase{90, true},
                                           TurnCase{90, false}),
                         [](const auto& info) {
                           return "r" + std::to_string(info.param.rotation) + (info.param.topDown ? "TopDown" : "BottomUp");
                         });
