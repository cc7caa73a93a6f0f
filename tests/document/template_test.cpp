// Templates through the exports: placed at several scales and mirrored,
// nested in a page that goes on being drawn, placed on every new page,
// drawn as an appearance, and the wrong-state errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "foundation/pdf_matrix.h"
#include "output/page.h"
#include "support/drawn_document.h"

using namespace zizi_test;

namespace {

// A 100 x 50 template: red left half, blue right half.
int32_t HalfAndHalf(PPDF pdf) {
  // The handle is checked with EXPECT because a function that returns a value cannot use ASSERT.
  // The helper works with or without an open page and inside another open template; ending this
  // template returns to whatever was open before.
  const int32_t t = pdfBeginTemplate(pdf, 100, 50);
  EXPECT_GE(t, 0);
  pdfSetFillColor(pdf, kRed);
  pdfRectangle(pdf, 0, 0, 50, 50, 0);
  pdfSetFillColor(pdf, kBlue);
  pdfRectangle(pdf, 50, 0, 50, 50, 0);
  EXPECT_EQ(pdfEndTemplate(pdf), 1);
  return t;
}

// Per page of a file: its XObject names and how often its decoded content
// says "Do", as "names|count", read from qpdf's JSON by a small script.
std::vector<std::string> XObjectsAndDoPerPage(const std::filesystem::path& pdf) {
  // A string ending in " R" is looked up under "obj:" plus itself, and a stream stands for its
  // dictionary. Splitting the content on white space counts only "Do" as a token of its own, not
  // the letters inside a longer name. A page without XObjects yields "|0".
  static const char kScript[] = R"(
import base64, json, sys
doc = json.loads(sys.stdin.read())
objects = doc["qpdf"][1]
def value(v):
    if isinstance(v, str) and v.endswith(" R"):
        o = objects["obj:" + v]
        return o["value"] if "value" in o else o["stream"]["dict"]
    return v
for page in doc["pages"]:
    resources = value(value(page["object"]).get("/Resources", {}))
    names = sorted(value(resources.get("/XObject", {})).keys())
    data = b"".join(base64.b64decode(objects["obj:" + c]["stream"]["data"]) for c in page["contents"])
    print(",".join(names) + "|" + str(data.split().count(b"Do")))
)";
  // The streams come decoded, as far as the generalized filters go, and base64 coded within the
  // JSON, which is why the script decodes base64 but never inflates anything. The exit status of
  // qpdf is not tested here: without usable JSON the script fails, and its status is tested.
  const ToolResult json =
      RunTool({"qpdf", "--json", "--json-stream-data=inline", "--decode-level=generalized", pdf.string()});
  const ToolResult pages = RunTool({"/usr/bin/python3", "-c", kScript}, json.output);
  EXPECT_EQ(pages.status, 0) << pages.output;
  std::vector<std::string> lines;
  std::istringstream in(pages.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// The list of automatic templates acts at the moment a page is made. The test therefore makes
// pages in three ways while the list is filled (Append, EditPage and MovePage) and one page on
// either side of that time.
TEST(Template, AutoTemplatesAreOnEveryPageMadeAfterThem) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("template_auto.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);  // made before: no template
  ASSERT_EQ(pdfEndPage(pdf), 1);
  const int32_t t = HalfAndHalf(pdf);
  // The document holds a single template, so t + 1 is the first handle that does not exist.
  EXPECT_EQ(pdfAutoTemplate(pdf, t + 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(doc.LastMessage(), "AutoTemplate: Invalid handle!");
  ASSERT_EQ(pdfAutoTemplate(pdf, t, 50, 600, 100, 50), 1);
  ASSERT_EQ(pdfAutoTemplate(pdf, t, 300, 100, 200, 100), 1);  // already listed: the first position stays
  ASSERT_EQ(pdfAppend(pdf), 1);                                // page 2
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfEditPage(pdf, 4), 1);  // appends pages 3 and 4
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // With four pages there, the target 5 forces one more page, which also gets the template. The
  // order 1 2 3 4 5 then becomes 2 3 4 5 1, so the four pages with the template come first and the
  // bare one is fifth.
  ASSERT_EQ(pdfMovePage(pdf, 1, 5), 1);  // appends page 5, then page 1 goes last
  // Clearing affects later pages only: the pages already made keep their placement, as the counts
  // below show.
  ASSERT_EQ(pdfClearAutoTemplates(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);  // page 6: the list is empty again
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());

  const std::vector<std::string> pages = XObjectsAndDoPerPage(doc.path);
  ASSERT_EQ(pages.size(), 6u);
  const std::string placed = pages[0];
  // The text from the bar on must be exactly "|1": the second AutoTemplate call returned 1 but
  // must not add a second Do. Comparing the whole strings afterwards also demands the same
  // resource name on each of these pages.
  EXPECT_EQ(placed.substr(placed.find('|')), "|1") << placed;
  EXPECT_EQ(placed.rfind("/TL", 0), 0u) << placed;
  for (int i = 1; i < 4; ++i) EXPECT_EQ(pages[i], placed) << "page " << i + 1;
  EXPECT_EQ(pages[4], "|0") << "the page made before the call, moved last";
  EXPECT_EQ(pages[5], "|0") << "made after the list was cleared";

  // These are the page made by Append and the one made by MovePage. The box at 50,600 is 100 wide,
  // so red spans x 50 to 100 and blue 100 to 150, and the probes sit in the middle of each half.
  // The point 350,150 would be red if the second position had been used.
  for (int page : {1, 4}) {
    const Pixels pixels = doc.Render(page);
    EXPECT_TRUE(Near(ColorAt(pixels, 75, 625), 0xFF0000)) << page << std::hex << " " << ColorAt(pixels, 75, 625);
    EXPECT_TRUE(Near(ColorAt(pixels, 125, 625), 0x0000FF)) << page << std::hex << " " << ColorAt(pixels, 125, 625);
    EXPECT_TRUE(Near(ColorAt(pixels, 350, 150), 0xFFFFFF)) << page << ": the second position is not used";
  }
}

TEST(Template, DeleteTemplateExIsDeleteTemplate) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  // Both exports run through the same steps and must give the same message, with the name
  // DeleteTemplate in it even when the Ex form was called.
  for (auto remove : {pdfDeleteTemplate, pdfDeleteTemplateEx}) {
    DrawnDocument doc("template_delete.pdf");
    PPDF pdf = doc.pdf;
    ASSERT_EQ(pdfAppend(pdf), 1);
    // The declarators are initialised from left to right, so emptied has the higher handle and
    // emptied + 1 is unused.
    const int32_t kept = HalfAndHalf(pdf), emptied = HalfAndHalf(pdf);
    ASSERT_EQ(pdfPlaceTemplate(pdf, kept, 50, 600, 100, 50), 1);
    ASSERT_EQ(pdfPlaceTemplate(pdf, emptied, 50, 300, 100, 50), 1);
    // The template is deleted after it was placed and while the page is still open. The placement
    // stays valid but paints nothing, which the white pixel at 75,325 shows; without the deletion
    // that point would be red.
    ASSERT_EQ(remove(pdf, emptied), 1);
    EXPECT_EQ(remove(pdf, emptied + 1), 0);
    EXPECT_EQ(doc.LastMessage(), "DeleteTemplate: Invalid handle!");
    ASSERT_EQ(pdfEndPage(pdf), 1);
    ASSERT_TRUE(doc.Close());
    const Pixels page = doc.Render();
    EXPECT_TRUE(Near(ColorAt(page, 75, 625), 0xFF0000)) << std::hex << ColorAt(page, 75, 625);
    EXPECT_TRUE(Near(ColorAt(page, 75, 325), 0xFFFFFF)) << std::hex << ColorAt(page, 75, 325);
  }
}

// An appearance template paints with its owner's colours where its content
// sets none; a colour the page has already written is not repeated.
TEST(Template, DrawTemplateSetsTheOwnersColours) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("template_draw.pdf");
  PPDF pdf = doc.pdf;
  ZADADU::CPDF& d = *ZADADU::DocumentOf(pdf);
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t t = pdfBeginTemplate(pdf, 100, 50);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  ZADADU::CPage* templ = d.templates[t];
  const char kBare[] = "0 0 100 50 re B\n";  // no colour of its own
  // The content is written straight into the ended template, so no drawing call can add a colour
  // operator to it. The operator B both fills and strokes, so both owner colours matter. The
  // length leaves out the terminating zero.
  templ->content.Write(kBare, sizeof kBare - 1);

  // The page has written red as its fill colour.
  ASSERT_EQ(pdfSetFillColor(pdf, kRed), 1);
  ASSERT_EQ(pdfRectangle(pdf, 400, 700, 50, 50, 0), 1);
  // An offset and not a pointer marks where the page's own drawing ends, so it still holds if the
  // buffer moves as it grows. Only what the two DrawTemplate calls add is compared.
  const size_t before = d.openPage->content.GetBufferSize();
  ZADADU::AppearanceColors owner;
  owner.fill = kRed;
  // The owner's fill equals the red already written, so no rg appears. The stroke left at its
  // default comes out as "0 G".
  ASSERT_EQ(d.DrawTemplate(templ, owner, ZADADU::PDFMatrix(1, 0, 0, 1, 50, 600)), 0);
  owner.fill = kGreen;
  owner.stroke = kBlue;
  // The Q that ended the first drawing restored the page's colours, so this call starts from red
  // fill again and has to write both green and blue, inside its own q and Q.
  ASSERT_EQ(d.DrawTemplate(templ, owner, ZADADU::PDFMatrix(2, 0, 0, 2, 50, 300)), 0);
  const std::string name = templ->GetResourceName();
  const std::string drawn(reinterpret_cast<const char*>(d.openPage->content.GetPointerAt(0)) + before,
                          d.openPage->content.GetBufferSize() - before);
  EXPECT_EQ(drawn, "q\n0 G\n1 0 0 1 50 600 cm\n" + name + " Do\nQ\nq\n0 1 0 rg\n0 0 1 RG\n2 0 0 2 50 300 cm\n" + name +
                       " Do\nQ\n");
  EXPECT_EQ(pdfGetTemplCount(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  const Pixels page = doc.Render();
  // The first matrix puts the 100 x 50 box at 50,600, with its centre at 100,625. The second
  // doubles it to 200 x 100 at 50,300, with its centre at 150,350.
  EXPECT_TRUE(Near(ColorAt(page, 100, 625), 0xFF0000)) << std::hex << ColorAt(page, 100, 625);
  EXPECT_TRUE(Near(ColorAt(page, 150, 350), 0x00FF00)) << std::hex << ColorAt(page, 150, 350);
}

TEST(Template, PlacedThreeTimesAtDifferentScales) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("template_scales.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t t = HalfAndHalf(pdf);
  EXPECT_EQ(pdfGetTemplWidth(pdf, t), 100);
  EXPECT_EQ(pdfGetTemplHeight(pdf, t), 50);
  // The page goes on after the template: its own writer and colour.
  pdfSetFillColor(pdf, kGreen);
  pdfRectangle(pdf, 400, 100, 50, 50, 0);
  ASSERT_EQ(pdfPlaceTemplate(pdf, t, 50, 600, 100, 50), 1);
  ASSERT_EQ(pdfPlaceTemplate(pdf, t, 50, 400, 200, 100), 1);
  ASSERT_EQ(pdfPlaceTemplate(pdf, t, 50, 200, -1, -1), 1);  // own size, mirrored in the same box
  ASSERT_EQ(pdfPlaceTemplate(pdf, t, 300, 600, 200, 0), 1);  // height from the aspect ratio: 100
  EXPECT_EQ(pdfGetTemplCount(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());

  const Pixels page = doc.Render();
  struct Probe {
    int x, y;
    uint32_t want;
  };
  // The points are chosen to tell sizes and sides apart. At 75,225 blue is expected, as the
  // mirrored placement swaps the halves. For the placement with height 0, 200 * 50 / 100 gives
  // 100, so y runs from 600 to 700: 350,690 is still red and 350,710 is white. The second
  // placement ends at x 250, so 260,450 is white.
  const Probe probes[] = {
      {75, 625, 0xFF0000},  {125, 625, 0x0000FF},  {100, 480, 0xFF0000}, {200, 420, 0x0000FF},
      {75, 225, 0x0000FF},  {125, 225, 0xFF0000},  {350, 690, 0xFF0000}, {450, 610, 0x0000FF},
      {425, 125, 0x00FF00}, {30, 30, 0xFFFFFF},    {260, 450, 0xFFFFFF}, {350, 710, 0xFFFFFF},
  };
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(ColorAt(page, p.x, p.y), p.want)) << p.x << "," << p.y << ": " << std::hex << ColorAt(page, p.x, p.y);

  // One XObject however often it is placed.
  const std::string objects = QpdfObjects(doc.path);
  EXPECT_EQ(CountOf(objects, "/Subtype /Form"), 1u);
}

TEST(Template, NestedTemplatesReturnToTheirParent) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("template_nested.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t outer = pdfBeginTemplate(pdf, 200, 100);
  const int32_t inner = HalfAndHalf(pdf);
  // Ending the inner template makes the outer one current again, not the page.
  EXPECT_EQ(pdfGetTemplHandle(pdf), outer);
  ASSERT_EQ(pdfPlaceTemplate(pdf, inner, 0, 0, 200, 100), 1);
  // The outer template is still open here, so placing it would make it draw itself; the call is
  // refused and the template stays open.
  EXPECT_EQ(pdfPlaceTemplate(pdf, outer, 0, 0, 10, 10), 0);
  EXPECT_EQ(doc.LastMessage(), "PlaceTemplate: The source and destination template cannot be the same!");
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  EXPECT_EQ(pdfEndTemplate(pdf), 0);
  EXPECT_EQ(doc.LastMessage(), "EndTemplate: No open template detected!");
  // Width and height 0 take the template's own size, 200 x 100. The inner halves were doubled to
  // 100 wide each, so red covers x 100 to 200 and blue 200 to 300.
  ASSERT_EQ(pdfPlaceTemplate(pdf, outer, 100, 100, 0, 0), 1);
  EXPECT_EQ(pdfPlaceTemplate(pdf, 2, 0, 0, 0, 0), 0);
  EXPECT_EQ(doc.LastMessage(), "PlaceTemplate: Invalid handle!");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  const Pixels page = doc.Render();
  EXPECT_TRUE(Near(ColorAt(page, 150, 150), 0xFF0000)) << std::hex << ColorAt(page, 150, 150);
  EXPECT_TRUE(Near(ColorAt(page, 250, 150), 0x0000FF)) << std::hex << ColorAt(page, 250, 150);
}

// No page is ever appended. A template can be begun and ended in this state, but placing it needs
// a page to draw on.
TEST(Template, TemplatesNeedAnOpenPageToBePlaced) {
  DrawnDocument doc("template_state.pdf");
  PPDF pdf = doc.pdf;
  const int32_t t = pdfBeginTemplate(pdf, 10, 10);
  ASSERT_GE(t, 0) << doc.LastMessage();
  EXPECT_EQ(pdfGetTemplHandle(pdf), t);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  EXPECT_EQ(pdfPlaceTemplate(pdf, t, 0, 0, 0, 0), 0);
  EXPECT_EQ(doc.LastMessage(), "PlaceTemplate: No open page!");
  // The getter reports an unknown handle as a negative number, whereas the placing calls return 0,
  // so callers must test for a value below zero.
  EXPECT_EQ(pdfGetTemplWidth(pdf, 5), -(0x08000000 | 140));
}

TEST(Template, BoxMatrixPlacementAndDeletedContent) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("template_bbox.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  // A template whose box does not start at the origin keeps its own coordinates.
  const TPDFRect box = {100, 100, 200, 150};
  // The box gives a width of 200 - 100 = 100 and a height of 150 - 100 = 50. The rectangle is
  // drawn at 100,100, in the box's coordinates, and fills it entirely.
  const int32_t boxed = pdfBeginTemplateEx(pdf, &box, nullptr);
  ASSERT_GE(boxed, 0) << doc.LastMessage();
  pdfSetFillColor(pdf, kGreen);
  pdfRectangle(pdf, 100, 100, 100, 50, 0);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  EXPECT_EQ(pdfGetTemplWidth(pdf, boxed), 100);
  EXPECT_EQ(pdfGetTemplHeight(pdf, boxed), 50);
  const int32_t emptied = HalfAndHalf(pdf);
  ASSERT_EQ(pdfDeleteTemplate(pdf, emptied), 1);
  // This call takes no position. The box lands on the page at its own coordinates, so its centre
  // is found at 150,125.
  ASSERT_EQ(pdfPlaceTemplByMatrix(pdf, boxed), 1);
  // A handle stays usable after its content was deleted: the placement succeeds and leaves the box
  // blank. Otherwise 325,325 would lie in the red half.
  ASSERT_EQ(pdfPlaceTemplate(pdf, emptied, 300, 300, 100, 50), 1);
  EXPECT_EQ(pdfBeginTemplateEx(pdf, nullptr, nullptr), -(0x08000000 | 232));
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  const Pixels page = doc.Render();
  EXPECT_TRUE(Near(ColorAt(page, 150, 125), 0x00FF00)) << std::hex << ColorAt(page, 150, 125);
  EXPECT_TRUE(Near(ColorAt(page, 325, 325), 0xFFFFFF)) << std::hex << ColorAt(page, 325, 325);
}

namespace {

// The structure elements of a file, walked from /StructTreeRoot with
// pikepdf: one line per element, "type pages streams", where streams are
// the object numbers its marked-content references name with /Stm; then
// "template N full|empty" for each template the page shows.
std::string StructElements(const std::filesystem::path& pdf) {
  // The walk uses a stack, and the children are pushed in reverse so that elements come out in
  // document order. Plain numbers and marked-content references are not elements and are passed
  // over, and the set of seen objects stops a second visit. An element line holds the type and the
  // stream numbers, or "-" if there are none. Only templates of the first page are listed.
  static const char kScript[] = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root.get("/StructTreeRoot")
out, todo, seen = [], [root.get("/K")] if root is not None else [], set()
while todo:
    k = todo.pop()
    if isinstance(k, pikepdf.Array):
        todo.extend(reversed(list(k)))
        continue
    if not isinstance(k, pikepdf.Dictionary):
        continue
    if k.get("/Type") == "/MCR":
        continue
    if k.objgen in seen:
        continue
    seen.add(k.objgen)
    kids = k.get("/K")
    kids = list(kids) if isinstance(kids, pikepdf.Array) else [kids] if kids is not None else []
    stms = [str(x.Stm.objgen[0]) for x in kids if isinstance(x, pikepdf.Dictionary) and "/Stm" in x]
    out.append("%s %s" % (k.get("/S"), ",".join(stms) or "-"))
    todo.extend(reversed(kids))
print("\n".join(out))
xobjects = pdf.pages[0].Resources.get("/XObject")
for t in ([xobjects[k] for k in xobjects.keys()] if xobjects is not None else []):
    print("template %d %s" % (t.objgen[0], "full" if t.read_bytes() else "empty"))
)";
  // A failed script returns its output behind "failed: ", which matches none of the prefixes the
  // caller looks for, so the caller's size checks fail and print the reason.
  const ToolResult r = RunTool({"/usr/bin/python3", "-c", kScript, pdf.string()});
  return r.status == 0 ? r.output : "failed: " + r.output;
}

}  // namespace

// Deleting a tagged template takes away the elements whose content lived
// in it; the page's own tagging stays.
TEST(Template, DeletedTemplateTakesItsElements) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  DrawnDocument doc("template_delete_tagged.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "DejaVu Sans", 0, 12, 1, 0), 0);
  std::vector<int32_t> templates;
  for (const char* text : {"kept", "deleted"}) {
    const int32_t t = pdfBeginTemplate(pdf, 100, 50);
    ASSERT_GE(t, 0);
    ASSERT_GE(pdfOpenTagA(pdf, 25, "en", text, nullptr), 0);
    ASSERT_GE(pdfWriteTextA(pdf, 5, 20, text), 0);
    ASSERT_GE(pdfCloseTag(pdf), 0);
    ASSERT_EQ(pdfEndTemplate(pdf), 1);
    // The size is read before the handle is added, so the first template lands at y 600 and the
    // second at 500.
    ASSERT_EQ(pdfPlaceTemplate(pdf, t, 50, 600 - 100 * static_cast<double>(templates.size()), 100, 50), 1);
    templates.push_back(t);
  }
  ASSERT_GE(pdfOpenTagA(pdf, 9, "en", "page figure", nullptr), 0);
  ASSERT_EQ(pdfRectangle(pdf, 300, 300, 20, 20, 0), 1);
  ASSERT_GE(pdfCloseTag(pdf), 0);
  // The deletion comes when both templates are placed and their tags closed, but before the page
  // ends, so the structure tree already holds the elements that must go.
  ASSERT_EQ(pdfDeleteTemplate(pdf, templates[1]), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  const ToolResult check = QpdfCheck(doc.path);
  EXPECT_EQ(check.status, 0) << check.output;
  // Both templates are still resources of the page; only the kept one is
  // named by an element, and the page's figure stays.
  std::istringstream lines(StructElements(doc.path));
  std::vector<std::string> stms, placed;
  std::string kept;
  int figures = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("template ", 0) == 0) {
      placed.push_back(line);
      // For "template 12 full", 16 characters long, the number starts at 9 and has 16 - 14 = 2
      // characters, giving "12". The 14 is the length of "template " plus that of " full".
      if (line.size() > 5 && line.compare(line.size() - 5, 5, " full") == 0) kept = line.substr(9, line.size() - 14);
    }
    else if (line.rfind("/P ", 0) == 0) stms.push_back(line.substr(3));
    else if (line.rfind("/Figure ", 0) == 0) ++figures;
  }
  ASSERT_EQ(placed.size(), 2u) << StructElements(doc.path);
  ASSERT_EQ(stms.size(), 1u) << StructElements(doc.path);
  // The remaining element must name the stream of the template that still has content, and name it
  // once: a second reference would make the list "12,12" and the comparison fail.
  EXPECT_EQ(stms[0], kept) << StructElements(doc.path);
  EXPECT_EQ(figures, 1) << StructElements(doc.path);
}
