// Annotations that draw their own appearance: free-text notes, push-button
// icons from image files and bitmaps, and 3D artwork with its poster and
// views; and the structure elements tagged documents give annotations.
// Drawing is checked by rendering with and without the annotations.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/field_support.h"
#include "foundation/error_codes.h"
#include "output/annotation.h"
#include "support/drawn_document.h"
#include "support/pdf_check.h"

using namespace zizi_test;

namespace {

struct Box {
  int x, y, w, h;  // PDF units, page 842 high
};

int Count(const Pixels& p, Box b, bool (*pick)(uint32_t)) {
  int n = 0;
  for (int y = b.y + 1; y < b.y + b.h - 1; ++y)
    for (int x = b.x + 1; x < b.x + b.w - 1; ++x)
      if (pick(ColorAt(p, x, y))) ++n;
  return n;
}

bool Reddish(uint32_t c) { return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100; }
bool Greenish(uint32_t c) { return ((c >> 16) & 0xFF) < 60 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) < 60; }
bool Bluish(uint32_t c) { return ((c >> 16) & 0xFF) < 60 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) > 150; }
bool Magenta(uint32_t c) { return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) > 150; }

int32_t Code(int32_t category, int32_t number) { return -(category | number); }

// A PNG of one colour ("#rrggbb"), made by ImageMagick.
std::filesystem::path SolidPng(const std::string& name, const std::string& color) {
  const std::filesystem::path file = ScratchDir() / name;
  EXPECT_EQ(RunTool({"convert", "-size", "16x12", "xc:" + color, "png24:" + file.string()}).status, 0);
  return file;
}

// A packed DIB of 8 by 6 pixels of one colour (B, G, R bytes).
std::vector<uint8_t> SolidDib(uint8_t b, uint8_t g, uint8_t r) {
  std::vector<uint8_t> dib(40 + 24 * 6, 0);
  const uint32_t header[] = {40, 8, 6};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) dib[i * 4 + k] = static_cast<uint8_t>(header[i] >> (8 * k));
  dib[12] = 1;   // planes
  dib[14] = 24;  // bits per pixel
  for (size_t at = 40; at < dib.size(); at += 3) dib[at] = b, dib[at + 1] = g, dib[at + 2] = r;
  return dib;
}

// The annot_check.py line of the annotation whose subtype is given.
std::string LineOf(const std::string& report, const std::string& subtype) {
  size_t at = report.find("Subtype=/" + subtype + " ");
  if (at == std::string::npos) return "";
  const size_t start = report.rfind('\n', at);
  return report.substr(start == std::string::npos ? 0 : start + 1, report.find('\n', at) - (start == std::string::npos ? 0 : start + 1));
}

std::string DaOf(PPDF pdf, int32_t handle) {
  auto* a = static_cast<ZADADU::CFreeTextAnnot*>(Doc(pdf).annotations[handle]);
  ZADADU::CStream& da = a->defaultAppearance;
  return std::string(reinterpret_cast<const char*>(da.GetPointerAt(0)), da.GetSize());
}

}  // namespace

// The note draws its box in the stroke colour and its text; /DA gives the
// colour as operators of the stroke colour's kind.
TEST(FreeTextAnnot, ShowsItsBoxAndTextAndWritesItsColourAsOperators) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("freetext.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  const Box note{100, 600, 220, 60};
  ASSERT_EQ(pdfSetStrokeColor(pdf, kRed), 1);
  ASSERT_EQ(pdfSetLineWidth(pdf, 2), 1);
  const int32_t rgb = pdfFreeTextAnnotA(pdf, note.x, note.y, note.w, note.h, "me", "Hello free text note", 0);
  ASSERT_GE(rgb, 0);
  // Colours of each kind: the operators a reader parses.
  struct Case {
    int32_t space;
    uint32_t color;
    const char* ops;
  };
  const Case cases[] = {{0, kRed, "DA=rg,Tf"}, {1, 0x20C04000, "DA=k,Tf"}, {2, 0x80, "DA=g,Tf"}};
  int y = 500;
  for (const Case& c : cases) {
    ASSERT_EQ(pdfSetStrokeColorSpace(pdf, c.space), 1);
    ASSERT_EQ(pdfSetStrokeColor(pdf, c.color), 1);
    const std::u16string text = u"Note";
    ASSERT_GE(pdfFreeTextAnnotW(pdf, 100, y, 150, 30, U(u"me"), U(text), 1), 0) << c.ops;
    y -= 50;
  }
  // The default font: Helvetica at 0.8 times the height, at most 12.
  ASSERT_EQ(pdfSetStrokeColorSpace(pdf, 0), 1);
  const int32_t tall = pdfFreeTextAnnotA(pdf, 350, 600, 200, 50, nullptr, "Tall", 0);
  const int32_t low = pdfFreeTextAnnotA(pdf, 350, 500, 200, 10, nullptr, "Low", 0);
  EXPECT_NE(DaOf(pdf, tall).find(" 12 Tf"), std::string::npos) << DaOf(pdf, tall);
  EXPECT_NE(DaOf(pdf, low).find(" 8 Tf"), std::string::npos) << DaOf(pdf, low);
  EXPECT_NE(DaOf(pdf, rgb).find(" rg /"), std::string::npos) << DaOf(pdf, rgb);
  // Refused: empty text, a box not above 1 unit; a CMYK fill colour.
  EXPECT_EQ(pdfFreeTextAnnotA(pdf, 10, 10, 100, 20, nullptr, "", 0), Code(PDF_ERR_ARGUMENT, 150));
  EXPECT_EQ(pdfFreeTextAnnotA(pdf, 10, 10, 100, 1, nullptr, "x", 0), Code(PDF_ERR_ARGUMENT, 227));
  ASSERT_EQ(pdfEndPage(pdf), 1);
  EXPECT_EQ(pdfFreeTextAnnotA(pdf, 10, 10, 100, 20, nullptr, "x", 0), Code(PDF_ERR_STATE, 100));
  ASSERT_TRUE(doc.Close());
  ExpectSound(doc.path);

  const Pixels with = RenderPage(doc.path, 1, 72), without = RenderPage(doc.path, 1, 72, true, true);
  ASSERT_GT(with.width, 0);
  // The red frame and the red text inside it; nothing without annotations.
  EXPECT_GT(Count(with, {note.x, note.y, note.w, 4}, Reddish), 100);
  EXPECT_GT(Count(with, {note.x + 4, note.y + 4, note.w - 8, note.h - 8}, Reddish), 30);
  EXPECT_EQ(Count(without, note, Reddish), 0);

  const std::string report = FieldScript("annot_check.py", doc.path);
  size_t found = 0;
  for (const Case& c : cases) found += report.find(std::string(c.ops) + " ") != std::string::npos;
  EXPECT_EQ(found, 3u) << report;
  EXPECT_NE(LineOf(report, "FreeText").find("AP=stream"), std::string::npos) << report;
}

// An icon from a PNG file and one from a bitmap show their colours inside
// the buttons; bad arguments are refused with their codes.
TEST(ButtonImage, IconsShowTheirImagesColours) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf") || !HaveTool("convert")) GTEST_SKIP() << "tools missing";
  const std::filesystem::path png = SolidPng("button_icon.png", "#00c000");
  const std::vector<uint8_t> dib = SolidDib(200, 0, 0);
  const TBitmap bitmap = {dib.data(), static_cast<uint32_t>(dib.size())};
  DrawnDocument doc("button_images.pdf");
  PPDF pdf = doc.pdf;
  OpenPageWithFont(pdf);
  const Box fromFile{50, 600, 120, 40}, fromBitmap{250, 600, 120, 40};
  const int32_t a = pdfCreateButtonA(pdf, "file", "File", -1, fromFile.x, fromFile.y, fromFile.w, fromFile.h);
  const int32_t b = pdfCreateButtonA(pdf, "bitmap", "", -1, fromBitmap.x, fromBitmap.y, fromBitmap.w, fromBitmap.h);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(pdfAddButtonImage(pdf, a, 0, "Go", png.c_str()), 1) << doc.LastMessage();
  EXPECT_EQ(pdfAddButtonImageEx(pdf, b, 0, nullptr, &bitmap), 1) << doc.LastMessage();
  // Refusals, each with its code; the page coordinates stay as they were.
  ASSERT_EQ(pdfSetPageCoords(pdf, 1), 1);
  auto refusal = [&](const char* what, int32_t result, int32_t code) {
    EXPECT_EQ(result, 0) << what;
    EXPECT_EQ(Doc(pdf).lastError, code) << what;
    EXPECT_EQ(Doc(pdf).gstate.pageCoords, 1) << what;
  };
  refusal("state 3", pdfAddButtonImage(pdf, a, 3, nullptr, png.c_str()), Code(PDF_ERR_ARGUMENT, 234));
  refusal("null bitmap", pdfAddButtonImageEx(pdf, b, 0, nullptr, nullptr), Code(PDF_ERR_ARGUMENT, 140));
  refusal("empty file name", pdfAddButtonImage(pdf, a, 0, nullptr, ""), Code(PDF_ERR_FILE, 106));
  refusal("no field", pdfAddButtonImage(pdf, 99, 0, nullptr, png.c_str()), Code(PDF_ERR_ARGUMENT, 140));
  ASSERT_EQ(pdfSetPageCoords(pdf, 0), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  ExpectSound(doc.path);

  const Pixels with = RenderPage(doc.path, 1, 72), without = RenderPage(doc.path, 1, 72, true, true);
  ASSERT_GT(with.width, 0);
  EXPECT_GT(Count(with, fromFile, Greenish), 300);
  EXPECT_GT(Count(with, fromBitmap, Bluish), 300);
  EXPECT_EQ(Count(without, fromFile, Greenish) + Count(without, fromBitmap, Bluish), 0);
  const std::string widgets = FieldScript("appearance_check.py", doc.path);
  EXPECT_TRUE(HasLine(widgets, "widget file ap=stream da=Tf,g shows=N")) << widgets;
  EXPECT_TRUE(HasLine(widgets, "widget bitmap ap=stream da=Tf,g shows=")) << widgets;
}

// The artwork goes into /3DD byte for byte, the default view into /3DV and
// the others into /VA; the poster shows the image; views of this document
// only are taken.
TEST(Annot3D, ArtworkViewsAndPoster) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf") || !HaveTool("convert")) GTEST_SKIP() << "tools missing";
  const std::filesystem::path poster = SolidPng("poster.png", "#d000d0");
  const std::filesystem::path u3d = ScratchDir() / "model.u3d";
  std::string artwork("U3D\0", 4);
  for (int i = 0; i < 500; ++i) artwork.push_back(static_cast<char>(i * 7));
  std::ofstream(u3d, std::ios::binary) << artwork;
  const std::string md5 = RunTool({"md5sum", u3d.string()}).output.substr(0, 32);

  DrawnDocument doc("annot3d.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  const Box area{100, 400, 240, 160};
  const int32_t a = pdfCreate3DAnnot(pdf, area.x, area.y, area.w, area.h, "me", "model", u3d.c_str(), poster.c_str());
  ASSERT_GE(a, 0) << doc.LastMessage();
  const double c2w[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -10};
  P3DVIEW front = pdfCreate3DView(pdf, a, "Front", 1, c2w, 10, 6, 4);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(pdfCreate3DBackground(pdf, front, 0x202020), 1);
  P3DVIEW side = pdfCreate3DView(pdf, a, "Side", 0, nullptr, 0, 15, 12);
  P3DVIEW top = pdfCreate3DView(pdf, a, "Top", 0, nullptr, 0, 15, 12);
  ASSERT_NE(side, nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(pdfCreate3DProjection(pdf, side, 1, 0, 1, 30), 1);
  EXPECT_EQ(pdfCreate3DProjection(pdf, top, 0, 1, 1, 200), 1);  // orthographic: any scale from 0
  // A second default view call changes the one default view.
  EXPECT_EQ(pdfCreate3DView(pdf, a, "Front", 1, c2w, 12, 6, 4), front);

  double foreign = 0;
  const auto stranger = reinterpret_cast<P3DVIEW>(&foreign);
  auto add = [&](const char* what, int32_t result, int32_t want, int32_t code) {
    EXPECT_EQ(result, want) << what;
    EXPECT_EQ(Doc(pdf).lastError, code) << what;
  };
  add("perspective at 200", pdfCreate3DProjection(pdf, side, 1, 0, 1, 200), 0, Code(PDF_ERR_STATE, 331));
  add("projection of null", pdfCreate3DProjection(pdf, nullptr, 1, 0, 1, 30), 0, Code(PDF_ERR_STATE, 332));
  add("background of null", pdfCreate3DBackground(pdf, nullptr, 0), 0, Code(PDF_ERR_STATE, 332));
  add("projection of a stranger", pdfCreate3DProjection(pdf, stranger, 1, 0, 1, 30), 0, Code(PDF_ERR_ARGUMENT, 140));
  add("background of a stranger", pdfCreate3DBackground(pdf, stranger, 0), 0, Code(PDF_ERR_ARGUMENT, 140));
  add("action to a stranger", pdfCreate3DGotoViewAction(pdf, a, stranger, 0), Code(PDF_ERR_ARGUMENT, 140),
      Code(PDF_ERR_ARGUMENT, 140));
  add("view of no 3D annotation", pdfCreate3DView(pdf, 99, "x", 0, nullptr, 0, 0, 0) == nullptr, 1,
      Code(PDF_ERR_ARGUMENT, 140));
  add("missing artwork", pdfCreate3DAnnot(pdf, 10, 10, 50, 50, nullptr, nullptr, "/nonexistent/x.u3d", poster.c_str()),
      Code(PDF_ERR_FILE, 106), Code(PDF_ERR_FILE, 106));

  // Actions to the last view by name and to a view object, run by a link.
  const int32_t last = pdfCreate3DGotoViewAction(pdf, a, nullptr, 2);
  const int32_t toSide = pdfCreate3DGotoViewAction(pdf, a, side, 0);
  ASSERT_GE(last, 0);
  ASSERT_GE(toSide, 0);
  const int32_t link = pdfWebLinkA(pdf, 400, 700, 50, 20, "https://example.invalid/");
  ASSERT_EQ(pdfAddActionToObj(pdf, 6, 3, last, link), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, 6, 3, toSide, link), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  ExpectSound(doc.path);

  const std::string file = ReadWholeFile(doc.path);
  EXPECT_NE(file.find("/S/GoTo3DView/TA "), std::string::npos);
  EXPECT_NE(file.find("/V/L"), std::string::npos);
  EXPECT_NE(file.find("%PDF-1.5"), std::string::npos);
  const std::string line = LineOf(FieldScript("annot_check.py", doc.path), "3D");
  EXPECT_NE(line.find("3DD=" + md5), std::string::npos) << line;
  EXPECT_NE(line.find("3DV=Front:C2W+BG "), std::string::npos) << line;
  EXPECT_NE(line.find("VA=Side:P,Top:P "), std::string::npos) << line;

  const Pixels with = RenderPage(doc.path, 1, 72), without = RenderPage(doc.path, 1, 72, true, true);
  ASSERT_GT(with.width, 0);
  EXPECT_GT(Count(with, area, Magenta), area.w * area.h / 3);
  EXPECT_EQ(Count(without, area, Magenta), 0);
}

// In a tagged document each kind of annotation gets a /StructParent whose
// element is an /Annot naming it by an OBJR; popups get none.
TEST(AnnotationTagging, EachAnnotationLeadsToItsAnnotElement) {
  if (!HaveTool("qpdf") || !HaveTool("convert")) GTEST_SKIP() << "tools missing";
  const std::filesystem::path poster = SolidPng("tag_poster.png", "#808080");
  const std::filesystem::path u3d = ScratchDir() / "tag_model.u3d";
  std::ofstream(u3d, std::ios::binary) << "U3D artwork";
  DrawnDocument doc("annot_tags.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
  OpenPageWithFont(pdf);
  ASSERT_GE(pdfTextAnnotA(pdf, 50, 700, 100, 50, "me", "A note", 0, 0), 0);
  ASSERT_GE(pdfStampAnnotA(pdf, 0, 200, 700, 100, 40, "me", "subject", "comment"), 0);
  ASSERT_GE(pdfWebLinkA(pdf, 50, 600, 100, 20, "https://example.invalid/"), 0);
  ASSERT_GE(pdfFreeTextAnnotA(pdf, 200, 600, 150, 40, "me", "Free text", 0), 0);
  ASSERT_GE(pdfCreate3DAnnot(pdf, 50, 400, 150, 100, "me", "model", u3d.c_str(), poster.c_str()), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  ExpectSound(doc.path);
  const std::string report = FieldScript("annot_check.py", doc.path);
  for (const char* subtype : {"Text", "Stamp", "Link", "FreeText", "3D"})
    EXPECT_NE(LineOf(report, subtype).find("Struct=Annot+OBJR"), std::string::npos) << subtype << "\n" << report;
  EXPECT_EQ(LineOf(report, "Popup").find("Struct="), std::string::npos) << report;
}
