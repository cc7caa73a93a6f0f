// Annotations of the kinds only the importer makes, built as it builds them
// and written by CloseFile: their keys, border entries, names through the
// name writer, 3D artwork and sound objects, references to annotations that
// are not written, and flattening an annotation into its page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/pdf.h"
#include "foundation/pdf_matrix.h"
#include "kestrova.h"
#include "output/action.h"
#include "output/annotation.h"
#include "output/optional_content.h"
#include "output/page.h"
#include "support/action_check.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
namespace fs = std::filesystem;
using zizi_test::AnnotCheck;
using zizi_test::AnnotLine;
using zizi_test::HasWord;
using zizi_test::LinesStarting;

namespace {


// SetUp leaves an open document with one empty page. Add puts annotations on it in order, and the
// check's lines "p1.0", "p1.1" and so on follow that order, counting just the annotations that
// were written. Close ends the document and returns those lines.
class AnnotationWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = pdfNewPDF();
    file = zizi_test::ScratchDir() / (std::string("annots-") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                      std::to_string(getpid()) + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
    pdfSetCompressionLevel(pdf, 0);
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
  void TearDown() override { pdfDeletePDF(pdf); }
  CPDF& Doc() { return *DocumentOf(pdf); }

  // An annotation on page 1 as the importer makes one.
  template <class T>
  T* Add(int32_t type, double x1, double y1, double x2, double y2) {
    // The cast is unchecked: T must be the class NewAnnotation makes for this type, or a base of
    // it.
    auto* annot = static_cast<T*>(Doc().annotations.Push(NewAnnotation(type)));
    EXPECT_NE(annot, nullptr);
    // The handle is the annotation's index in the document's list, so it is taken right after the
    // Push; pdfDeleteAnnotation is later called with it.
    annot->handle = Doc().annotations.GetCount() - 1;
    annot->x1 = x1, annot->y1 = y1, annot->x2 = x2, annot->y2 = y2;
    // The link goes both ways: the annotation knows its page, and the page lists the annotation.
    annot->page = Doc().pages[0];
    EXPECT_EQ(Doc().pages[0]->AddAnnotation(annot), 0);
    return annot;
  }
  std::string Close() {
    EXPECT_EQ(pdfCloseFile(pdf), 1);
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_TRUE(zizi_test::DanglingReferences(file).empty());
    return AnnotCheck(file);
  }

  PPDF pdf = nullptr;
  fs::path file;
};

// Stores the text as given. Characters that a PDF name can't hold are escaped when it is written,
// so "My/Speaker" comes out as /My#2fSpeaker.
std::unique_ptr<PDFName> Name(const char* text) {
  auto name = std::make_unique<PDFName>();
  EXPECT_EQ(name->Set(text, static_cast<uint32_t>(std::strlen(text)), false), 0);
  return name;
}

}  // namespace

TEST_F(AnnotationWriter, ImporterKindsWriteTheirKeys) {
  auto* caret = Add<CCaretAnnot>(kAnnotCaret, 10, 10, 30, 30);
  caret->symbolP = 1;
  // The two entries left alone must be written as 0, giving RD=[1,0,0,2].
  caret->rd[0] = 1, caret->rd[3] = 2;
  auto* circle = Add<CCircleSquareAnnot>(kAnnotCircle, 40, 10, 80, 50);
  circle->interiorColor = 0;  // black is a colour
  // Red is the low byte of a colour, so this is written as 1,0,0.
  circle->color = 0x0000FF;
  circle->borderEffect = 1;
  circle->intensity = 1.5;
  auto* ink = Add<CInkAnnot>(kAnnotInk, 90, 10, 130, 50);
  // Each path is a flat list of x, y pairs: the first has two points, the second three.
  ink->paths = {{90, 10, 100, 20}, {110, 30, 120, 40, 130, 50}};
  auto* line = Add<CLineAnnot>(kAnnotLine, 10, 60, 100, 80);
  line->x1L = 10, line->y1L = 70, line->x2L = 100, line->y2L = 70;
  line->lineEndStart = Name("Open Arrow");
  line->lineEndEnd = Name("Butt");
  auto* polygon = Add<CPolygonAnnot>(kAnnotPolygon, 10, 100, 60, 150);
  polygon->vertices = {10, 100, 60, 100, 35, 150};
  auto* polyline = Add<CPolygonAnnot>(kAnnotPolyLine, 70, 100, 120, 150);
  polyline->vertices = {70, 100, 120, 150};
  auto* sound = Add<CSoundAnnot>(kAnnotSound, 130, 100, 150, 120);
  sound->iconName = Name("My/Speaker");
  sound->rate = 8000;
  sound->channels = 2;
  sound->sound.Write("\x01\x02\x03\x04", 4);
  auto* stamp = Add<CStampAnnot>(kAnnotStamp, 10, 200, 60, 230);
  stamp->customName = Name("Seen (ok)");
  // Has no stream and is dropped at writing, so the annotations after it move up by one: with3D is
  // read back as p1.8 and byReference as p1.9.
  auto* empty3D = Add<C3DAnnot>(kAnnot3D, 10, 300, 60, 350);
  auto* artwork = Doc().streams3D.Push(new C3DStream);
  artwork->data.Write("U3D", 3);
  auto* view = artwork->views.AddNew();
  view->externalName.SetA("Front", 5);
  view->renderMode = 6;
  artwork->defaultView = std::make_unique<ViewSelector>();
  // The default view points at one of the artwork's own views, and with3D selects the same one
  // below.
  artwork->defaultView->view = view;
  auto* with3D = Add<C3DAnnot>(kAnnot3D, 70, 300, 170, 400);
  // The artwork belongs to the document's list and two annotations point to it; it must be written
  // once and referenced by both.
  with3D->stream = artwork;
  with3D->box.reset(new double[4]{0, 10, 100, 110});
  with3D->view = std::make_unique<ViewSelector>();
  with3D->view->view = view;
  // The same artwork through a reference dictionary.
  auto* byReference = Add<C3DAnnot>(kAnnot3D, 180, 300, 280, 400);
  byReference->stream = artwork;
  byReference->refDict = 1;
  std::string text = Close();

  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.0"), "Sy=/P") && HasWord(AnnotLine(text, "p1.0"), "RD=[1,0,0,2]")) << text;
  const std::string c = AnnotLine(text, "p1.1");
  EXPECT_TRUE(HasWord(c, "Subtype=/Circle") && HasWord(c, "IC=0,0,0") && HasWord(c, "C=1,0,0") && HasWord(c, "BE=<</I1.5/S/C>>")) << c;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.2"), "InkList=[[90,10,100,20][110,30,120,40,130,50]]")) << text;
  const std::string l = AnnotLine(text, "p1.3");
  EXPECT_TRUE(HasWord(l, "L=[10,70,100,70]") && HasWord(l, "LE=[/Open#20Arrow/Butt]")) << l;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.4"), "Vertices=[10,100,60,100,35,150]")) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.5"), "Subtype=/PolyLine")) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.6"), "Name=/My#2fSpeaker") && HasWord(AnnotLine(text, "p1.6"), "Sound=ref")) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.7"), "Name=/Seen#20#28ok#29")) << text;
  // The 3D annotation without artwork is neither written nor listed; the
  // other keeps its box as stored.
  const std::string art = AnnotLine(text, "p1.8");
  EXPECT_TRUE(HasWord(art, "Subtype=/3D") && HasWord(art, "3DB=[0,10,100,110]")) << text;
  // Followed through the reference dictionary, the same artwork.
  const std::string ref = AnnotLine(text, "p1.9");
  EXPECT_TRUE(HasWord(ref, "Subtype=/3D") && HasWord(ref, "3DRef=/3DRef")) << text;
  // Cuts the "3DD=" word out of the first line and looks for it in the second, which proves that
  // both name the same object. If no space follows, the length wraps to a huge value and substr
  // takes the rest of the line.
  const size_t data = art.find("3DD=");
  ASSERT_NE(data, std::string::npos) << art;
  EXPECT_NE(ref.find(art.substr(data, art.find(' ', data) - data)), std::string::npos) << ref;
  // Eleven annotations were added and one was dropped.
  EXPECT_EQ(LinesStarting(text, "p1.").size(), 10u) << text;
  (void)empty3D;
  const std::string qdf = zizi_test::QpdfObjects(file);
  EXPECT_NE(qdf.find("/Type /Sound"), std::string::npos);
  EXPECT_NE(qdf.find("/Subtype /U3D"), std::string::npos);
  EXPECT_NE(qdf.find("/Type /3DView"), std::string::npos);
}

// Squares get a BS dictionary and links a Border array. A solid square of width 1 needs no entry.
// Dashed style 4 without a pattern gets one from the width, here 4.5 for 1.5, and a given pattern
// makes the style dashed even where style 1 was set.
TEST_F(AnnotationWriter, BorderEntriesByStyleWidthAndDash) {
  struct Case {
    int32_t type;
    int32_t style;
    float width;
    std::vector<float> dash;
    const char* expected;  // the entry, or "" for none
  };
  const Case cases[] = {
      {kAnnotSquare, 0, 1.0f, {}, ""},
      {kAnnotSquare, 0, 2.0f, {}, "BS=<</S/S/W2>>"},
      {kAnnotSquare, 4, 1.5f, {}, "BS=<</D[4.5]/S/D/W1.5>>"},
      {kAnnotSquare, 1, 1.0f, {2, 1}, "BS=<</D[2,1]/S/D/W1>>"},
      {kAnnotPageLink, 0, 1.0f, {3, 2}, "Border=[0,0,1[3,2]]"},
      {kAnnotPageLink, 0, 0.0f, {}, "Border=[0,0,0]"},
  };
  for (const Case& k : cases) {
    CAnnotation* a = Add<CAnnotation>(k.type, 10, 10, 50, 50);
    a->color = 0xFF;
    a->borderStyle = k.style;
    a->borderWidth = k.width;
    a->dash = k.dash;
  }
  const std::string text = Close();
  // Every case is written, so case i is found on line p1.i.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string line = AnnotLine(text, "p1." + std::to_string(i));
    // The leading space ties the match to the start of a word, so a longer key ending in the same
    // letters doesn't count.
    const bool bordered = line.find(" BS=") != std::string::npos || line.find(" Border=") != std::string::npos;
    if (*cases[i].expected == 0)
      EXPECT_FALSE(bordered) << line;
    else
      EXPECT_TRUE(HasWord(line, cases[i].expected)) << line;
  }
}

// Of the five annotations, the deleted one and its popup disappear. Shown, reply and reply2 are
// left as p1.0, p1.1 and p1.2, and a reply to the deleted one stays but loses its IRT entry.
TEST_F(AnnotationWriter, ReferencesNameOnlyWrittenAnnotations) {
  OCGroup* group = Doc().optionalContent.groups.AddNew();
  group->header.flags = kObjInUse;
  group->kind = kOCGroup;
  group->name.SetA("Layer", 5);
  auto* shown = Add<CTextAnnot>(kAnnotText, 10, 10, 30, 30);
  shown->ocg = group;
  auto* gone = Add<CTextAnnot>(kAnnotText, 40, 10, 60, 30);
  auto* reply = Add<CTextAnnot>(kAnnotText, 70, 10, 90, 30);
  reply->inReplyTo = gone;
  auto* reply2 = Add<CTextAnnot>(kAnnotText, 100, 10, 120, 30);
  reply2->inReplyTo = shown;
  reply2->replyGroup = 1;
  // A popup whose annotation is not written is left out too.
  auto* popup = Add<CMarkupAnnot>(kAnnotPopup, 40, 40, 90, 90);
  popup->parent = gone;
  gone->popup = popup;
  ASSERT_EQ(pdfDeleteAnnotation(pdf, gone->handle), 1);
  // A movie action naming the deleted annotation.
  CAction* movie = Doc().NewAction(kActMovie);
  // The deleted annotation's record is still used here and at writing, so deleting must not free
  // it before the document is closed.
  movie->targetAnnot = &gone->id;
  // The new action is the last in the list, so its handle is the count less one.
  ASSERT_EQ(pdfAddActionToObj(pdf, 3, 1, Doc().actions.GetCount() - 1, 0), 1);
  const std::string text = Close();
  EXPECT_EQ(LinesStarting(text, "p1.").size(), 3u) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.0"), "OC=ref")) << text;
  EXPECT_EQ(AnnotLine(text, "p1.1").find("IRT="), std::string::npos) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.2"), "IRT=p1.0")) << text;
  // The movie action must not name an annotation that has no object in the file, so its
  // /Annotation key is left out.
  EXPECT_EQ(zizi_test::QpdfObjects(file).find("/Annotation "), std::string::npos);
}

// The box of w by h, placed by the matrix, must cover the rectangle exactly at every angle. The
// rectangle is 100 by 50, so quarter turns swap w and h; -90 and 450 check that negative angles
// and those past a full turn work too.
TEST(AnnotationPlacement, RotatedOriginCoversTheRectangle) {
  const double rect[4] = {10, 20, 110, 70};
  for (int angle : {0, 90, 180, 270, -90, 450}) {
    PDFMatrix m;
    double x, y, w, h;
    CPDF::GetRotatedOrigin(rect, angle, m, x, y, w, h);
    const bool turned = angle % 180 != 0;
    EXPECT_EQ(w, turned ? 50 : 100) << angle;
    EXPECT_EQ(h, turned ? 100 : 50) << angle;
    double lx = 1e9, ly = 1e9, hx = -1e9, hy = -1e9;
    // The corners are bound by value because TransformPoint changes its arguments in place.
    for (auto [u, v] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
      m.TransformPoint(u, v);
      lx = std::min(lx, u), ly = std::min(ly, v), hx = std::max(hx, u), hy = std::max(hy, v);
    }
    EXPECT_NEAR(lx, 10, 1e-9) << angle;
    EXPECT_NEAR(ly, 20, 1e-9) << angle;
    EXPECT_NEAR(hx, 110, 1e-9) << angle;
    EXPECT_NEAR(hy, 70, 1e-9) << angle;
  }
}

TEST(AnnotationPlacement, PlacementMatrixFitsTheTurnedBoxIntoTheDestination) {
  const double src[4] = {0, 0, 50, 100}, dest[4] = {10, 20, 210, 120};
  const PDFMatrix turn(0, 1, -1, 0, 100, 0);  // the box becomes 100 by 50
  PDFMatrix out;
  // The result includes the turn itself. It takes (0, 0) to (100, 0); the turned box of 100 by 50
  // is doubled to fill 200 by 100, giving (200, 0), and the move by (10, 20) ends at (210, 20).
  CPDF::CalcPlacementMatrix(dest, src, &turn, out);
  double x = 0, y = 0;
  out.TransformPoint(x, y);
  EXPECT_NEAR(x, 210, 1e-9);
  EXPECT_NEAR(y, 20, 1e-9);
  x = 50, y = 100;
  out.TransformPoint(x, y);
  EXPECT_NEAR(x, 10, 1e-9);
  EXPECT_NEAR(y, 120, 1e-9);
  // Without a matrix the box is scaled and moved; a box without extent keeps scale 1.
  const double flat[4] = {5, 5, 5, 15};
  // The box has no width, so dividing by it is avoided and a stays 1. Its height of 10 fills 100,
  // so d is 10, and e is 10 - 5 * 1 = 5.
  CPDF::CalcPlacementMatrix(dest, flat, nullptr, out);
  EXPECT_EQ(out.a, 1);
  EXPECT_EQ(out.d, 10);
  EXPECT_EQ(out.e, 5);
}

TEST_F(AnnotationWriter, FlattenDrawsPrintableAppearancesAndPassesOverDeletedOnes) {
  // The outcome is judged by rendered pixels, so the test can't run without the renderer.
  if (!zizi_test::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is missing";
  ASSERT_EQ(pdfEditPage(pdf, 1), 1);
  ASSERT_EQ(pdfSetPageCoords(pdf, 0), 1);
  const int32_t kept = pdfStampAnnotA(pdf, 0, 50, 600, 100, 80, "A", "", "");
  const int32_t deleted = pdfStampAnnotA(pdf, 0, 300, 600, 100, 80, "A", "", "");
  const int32_t note = pdfTextAnnotA(pdf, 50, 300, 100, 50, "A", "note", 0, 0);
  // The link gets handle 6 because the three calls before it made six annotations between them.
  // These six are what flattening removes below.
  ASSERT_EQ(pdfWebLinkA(pdf, 50, 200, 50, 20, "https://example.org"), 6);
  // With red in the low byte, the kept stamp is filled blue and the deleted one red.
  for (auto [handle, color] : {std::pair{kept, 0xFF0000u}, {deleted, 0x0000FFu}}) {
    // Opens a template for the appearance that takes the drawing until pdfEndTemplate, so the two
    // calls must stay paired.
    ASSERT_GE(pdfCreateAnnotAP(pdf, handle), 0);
    ASSERT_EQ(pdfSetFillColor(pdf, color), 1);
    ASSERT_EQ(pdfRectangle(pdf, 0, 0, 100, 80, 0), 1);
    ASSERT_EQ(pdfEndTemplate(pdf), 1);
  }
  ASSERT_GE(note, 0);
  // Deleted after its appearance was drawn, so the red fill exists and would show if flattening
  // used it.
  ASSERT_EQ(pdfDeleteAnnotation(pdf, deleted), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);

  // Flattening works on the open page, so the page is opened again first and ended before the file
  // is closed.
  ASSERT_EQ(pdfEditPage(pdf, 1), 1);
  // Both are changed by the call. Removing an annotation shortens the list and raises `flattened`,
  // while one that stays moves `index` on, so the loop ends either way.
  int32_t index = 0, flattened = 0;
  // Links stay with option 2; everything else leaves the page.
  while (index < Doc().openPage->annotations.GetCount())
    ASSERT_EQ(Doc().FlattenAnnotAppearance(index, flattened, 2), 0);
  EXPECT_EQ(index, 1);
  // The deleted stamp is counted too: it leaves the page like the others but draws nothing.
  EXPECT_EQ(flattened, 6);
  EXPECT_EQ(pdfGetPageAnnotCount(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  const std::string text = Close();
  EXPECT_EQ(LinesStarting(text, "p1.").size(), 1u) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.0"), "Subtype=/Link")) << text;

  const zizi_test::Pixels pixels = zizi_test::RenderPage(file, 1, 72);
  ASSERT_GT(pixels.width, 0);
  // At 72 dpi a pixel is one unit, and rows run from the top, so the point (100, 640) inside the
  // kept stamp is found in row 842 - 640 = 202.
  const uint8_t* drawn = pixels.At(100, 842 - 640);
  EXPECT_TRUE(drawn[2] > 200 && drawn[0] < 60) << int(drawn[0]) << " " << int(drawn[2]);
  const uint8_t* skipped = pixels.At(350, 842 - 640);
  // The same height inside the deleted stamp must be plain white, with all three channels at 255.
  EXPECT_EQ(skipped[0] + skipped[1] + skipped[2], 3 * 255);
}
