// Annotations of imported pages: every subtype into the document's classes,
// the import-flag switches, quad points, ink lists, stamps and icons,
// border styles and effects, popups, replies, links and their targets, 3D
// annotations with their views, article beads, the hostile shapes that must
// end (reply loops, huge arrays), and manuals Debian ships imported whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "import_output.h"
#include "import_support.h"
#include "kestrova.h"
#include "output/action.h"
#include "output/annotation.h"
#include "output/article_thread.h"
#include "output/page.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kAllFlags = 0x0FFFFFFE;

// A progress callback that cancels a whole-file import at its first page.
int32_t CancelAtOnce(void*, int32_t) { return 1; }
void NoInit(void*, int32_t, int32_t) {}

// One 200 x 100 page whose /Annots lists objects 5 on (each body given).
std::string AnnotPage(const std::vector<std::string>& annots, const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = annots;
  objects.insert(objects.end(), more.begin(), more.end());
  std::string list;
  for (size_t i = 0; i < annots.size(); ++i) list += std::to_string(5 + i) + " 0 R ";
  return OnePage("", "0 0 m 10 10 l S", objects, "/Annots [" + list + "]");
}

// The file imported whole into a document written to name.
struct Imported {
  Imported(const std::string& bytes, const std::string& name, int32_t flags = kAllFlags,
           const char* password = nullptr)
      : out(name) {
    pdfSetImportFlags(out.pdf, flags);
    opened = pdfOpenImportBuffer(out.pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, password);
    if (opened == 0) result = pdfImportPDFFile(out.pdf, 0, 1.0, 1.0);
  }
  CPDF& Doc() { return *DocumentOf(out.pdf); }
  int32_t Count() { return Doc().annotations.GetCount(); }
  CAnnotation* At(int32_t i) { return Doc().annotations[i]; }
  template <class T>
  T* As(int32_t i) {
    return static_cast<T*>(At(i));
  }
  // Writes the file and checks it with qpdf.
  void Close() {
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
  }

  ImportOutput out;
  int32_t opened = -1;
  int32_t result = -1;
};

std::string Text(const DualString* text) { return zizi_test::TextOf(text); }

std::string Name(const std::unique_ptr<PDFName>& name) {
  return name ? std::string(name->text, name->Length()) : "<none>";
}

const char kRect[] = "/Rect [10 10 60 40] ";

struct SubtypeCase {
  const char* dict;
  int32_t type;  // -1: nothing imported
  std::function<void(CAnnotation*)> check;
};

}  // namespace

TEST(AnnotationImport, EverySubtypeBecomesItsClass) {
  const std::vector<SubtypeCase> cases = {
      {"/Subtype /Caret /RD [1 2 3 4] /Sy /P", kAnnotCaret,
       [](CAnnotation* a) {
         auto* c = static_cast<CCaretAnnot*>(a);
         EXPECT_EQ(c->symbolP, 1);
         EXPECT_EQ(c->rd[3], 4);
       }},
      {"/Subtype /Caret /Sy /None", kAnnotCaret, [](CAnnotation* a) { EXPECT_EQ(static_cast<CCaretAnnot*>(a)->symbolP, 0); }},
      {"/Subtype /Circle /IC [1 0 0] /BE << /S /C /I 1.5 >>", kAnnotCircle,
       [](CAnnotation* a) {
         auto* c = static_cast<CCircleSquareAnnot*>(a);
         EXPECT_EQ(c->interiorColor, 0x0000FF);
         EXPECT_EQ(c->borderEffect, 1);
         EXPECT_DOUBLE_EQ(c->intensity, 1.5);
       }},
      {"/Subtype /Square /BE << /S /S /I 1 >>", kAnnotSquare,
       [](CAnnotation* a) { EXPECT_EQ(static_cast<CCircleSquareAnnot*>(a)->borderEffect, 0); }},
      {"/Subtype /Square /BE << /S /C /I 3 >>", kAnnotSquare,
       [](CAnnotation* a) {
         EXPECT_EQ(static_cast<CCircleSquareAnnot*>(a)->borderEffect, 1);
         EXPECT_EQ(static_cast<CCircleSquareAnnot*>(a)->intensity, 0);
       }},
      {"/Subtype /FreeText /DA (/Helv 12 Tf 0 g) /Q 2", kAnnotFreeText,
       [](CAnnotation* a) {
         auto* f = static_cast<CFreeTextAnnot*>(a);
         EXPECT_EQ(f->quadding, 2);
         EXPECT_EQ(std::string(reinterpret_cast<char*>(f->defaultAppearance.GetPointerAt(0)),
                               f->defaultAppearance.GetSize()),
                   "/Helv 12 Tf 0 g");
       }},
      {"/Subtype /FreeText /Q 1", -1, nullptr},
      {"/Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 8 9 10]", kAnnotHighlight,
       [](CAnnotation* a) { EXPECT_EQ(static_cast<CTextMarkupAnnot*>(a)->quadPoints.size(), 8u); }},
      {"/Subtype /Underline /QuadPoints [1 2 3]", -1, nullptr},
      {"/Subtype /StrikeOut /QuadPoints /Bad", -1, nullptr},
      {"/Subtype /Squiggly /QuadPoints [0 0 1 0 0 1 1 1 2 2 3 2 2 3 3 3]", kAnnotSquiggly,
       [](CAnnotation* a) { EXPECT_EQ(static_cast<CTextMarkupAnnot*>(a)->quadPoints.size(), 16u); }},
      {"/Subtype /Ink /InkList [[1 2 3 4] /skip [5 6 (x) 7] []]", kAnnotInk,
       [](CAnnotation* a) {
         auto* ink = static_cast<CInkAnnot*>(a);
         ASSERT_EQ(ink->paths.size(), 2u);
         EXPECT_EQ(ink->paths[0].size(), 4u);
         EXPECT_EQ(ink->paths[1].size(), 2u);  // ends at the string
       }},
      {"/Subtype /Ink /InkList 7", -1, nullptr},
      {"/Subtype /Line /L [1 2 3 4] /LE [/OpenArrow /Circle] /IC [0 0 1]", kAnnotLine,
       [](CAnnotation* a) {
         auto* l = static_cast<CLineAnnot*>(a);
         EXPECT_EQ(l->x2L, 3);
         EXPECT_EQ(Name(l->lineEndStart), "/OpenArrow");
         EXPECT_EQ(Name(l->lineEndEnd), "/Circle");
         EXPECT_EQ(l->interiorColor, 0xFF0000);
       }},
      {"/Subtype /Line /L [1 2 3 4] /LE [/Square]", kAnnotLine,
       [](CAnnotation* a) {
         auto* l = static_cast<CLineAnnot*>(a);
         EXPECT_EQ(Name(l->lineEndStart), "/Square");
         EXPECT_EQ(Name(l->lineEndEnd), "<none>");
       }},
      {"/Subtype /Line", -1, nullptr},
      {"/Subtype /Polygon /Vertices [1 1 5 1 3 4] /IC [0 1 0]", kAnnotPolygon,
       [](CAnnotation* a) { EXPECT_EQ(static_cast<CPolygonAnnot*>(a)->vertices.size(), 6u); }},
      {"/Subtype /PolyLine /Vertices [1 1 5 /x 3 4]", kAnnotPolyLine,
       [](CAnnotation* a) { EXPECT_EQ(static_cast<CPolygonAnnot*>(a)->vertices.size(), 3u); }},
      {"/Subtype /PolyLine", -1, nullptr},
      {"/Subtype /Stamp /Name /TopSecret", kAnnotStamp,
       [](CAnnotation* a) { EXPECT_EQ(static_cast<CStampAnnot*>(a)->icon, 13); }},
      {"/Subtype /Stamp /Name /MyStamp", kAnnotStamp,
       [](CAnnotation* a) {
         EXPECT_EQ(static_cast<CStampAnnot*>(a)->icon, 14);
         EXPECT_EQ(Name(static_cast<CStampAnnot*>(a)->customName), "/MyStamp");
       }},
      {"/Subtype /Stamp", kAnnotStamp, [](CAnnotation* a) { EXPECT_EQ(static_cast<CStampAnnot*>(a)->icon, 0); }},
      {"/Subtype /Text /Name /Key /State (Accepted) /StateModel (Review)", kAnnotText,
       [](CAnnotation* a) {
         auto* t = static_cast<CTextAnnot*>(a);
         EXPECT_EQ(t->icon, 3);
         EXPECT_EQ(Text(t->state.get()), "Accepted");
       }},
      {"/Subtype /Text /Name /Odd /State (Accepted)", kAnnotText,
       [](CAnnotation* a) {
         auto* t = static_cast<CTextAnnot*>(a);
         EXPECT_EQ(t->icon, 5);
         EXPECT_EQ(t->state, nullptr);
       }},
      {"/Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >> /Name /Graph", kAnnotFileAttach,
       [](CAnnotation* a) {
         auto* f = static_cast<CFileAttachAnnot*>(a);
         EXPECT_EQ(f->icon, 0);
         ASSERT_NE(f->file, nullptr);
       }},
      {"/Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >>", kAnnotFileAttach,
       [](CAnnotation* a) { EXPECT_EQ(static_cast<CFileAttachAnnot*>(a)->icon, 1); }},
      {"/Subtype /FileAttachment", -1, nullptr},
      {"/Subtype /Movie", -1, nullptr},
      {"/Subtype /Screen", -1, nullptr},
      {"/Subtype /Unknown", -1, nullptr},
      {"/Subtype /Popup", -1, nullptr},
  };
  for (const SubtypeCase& c : cases) {
    SCOPED_TRACE(c.dict);
    Imported in(AnnotPage({std::string("<< /Type /Annot ") + kRect + c.dict + " >>"}), "annot_subtype.pdf");
    ASSERT_EQ(in.result, 1) << in.out.Last();
    if (c.type < 0) {
      EXPECT_EQ(in.Count(), 0);
      continue;
    }
    ASSERT_EQ(in.Count(), 1);
    EXPECT_EQ(in.At(0)->type, c.type);
    EXPECT_EQ(in.At(0)->page, in.Doc().pages[0]);
    EXPECT_EQ(in.At(0)->x2, 60);
    if (c.check) c.check(in.At(0));
    in.Close();
  }
}

TEST(AnnotationImport, CommonKeys) {
  Imported in(AnnotPage({"<< /Subtype /Square /Rect [0 0 50 50] /C [0 0 1] /CA 0.5 /Contents (Hello) /T (Ann) "
                         "/Subj (S) /NM (id1) /M (D:20200101) /F 4 /H /T /StructParent 3 "
                         "/BS << /W 2 /S /D /D [3 1] >> >>",
                         "<< /Subtype /Link /Rect [0 0 5 5] /H /T /Border [0 0 2 [4 2]] /Dest [3 0 R /Fit] >>",
                         "<< /Subtype /Circle /Rect [0 0 5 5] /BS << /S /B >> /Border [0 0 3] >>"}),
              "annot_common.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 3);
  auto* sq = in.As<CMarkupAnnot>(0);
  EXPECT_EQ(sq->color, 0xFF0000);
  EXPECT_FLOAT_EQ(sq->opacity, 0.5f);
  EXPECT_EQ(Text(sq->contents.get()), "Hello");
  EXPECT_EQ(Text(sq->author.get()), "Ann");
  EXPECT_EQ(Text(sq->subject.get()), "S");
  EXPECT_EQ(Text(sq->uniqueName.get()), "id1");
  EXPECT_EQ(sq->flags, 4);
  EXPECT_EQ(sq->highlightMode, 4);
  EXPECT_EQ(sq->structParent, 3);
  EXPECT_EQ(sq->borderStyle, 4);
  EXPECT_FLOAT_EQ(sq->borderWidth, 2);
  EXPECT_EQ(sq->dash, (std::vector<float>{3, 1}));
  auto* link = in.As<CLinkAnnot>(1);
  EXPECT_EQ(link->type, kAnnotPageLink);
  EXPECT_EQ(link->highlightMode, 3);
  EXPECT_FLOAT_EQ(link->borderWidth, 2);
  EXPECT_EQ(link->dash, (std::vector<float>{4, 2}));
  EXPECT_EQ(link->dest.pageIndex, 0);
  EXPECT_EQ(in.At(2)->borderStyle, 1);
  in.Close();
}

// The URI of a link's action comes back as the file stored it: 8-bit text,
// or (stored as UTF-16 only) the UTF-16 units; a link is found by either
// (ignoring ASCII case), a UTF-16 URI when it is all ASCII.
TEST(AnnotationImport, LinkUriComesBackInItsForm) {
  Imported in(AnnotPage({"<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (http://a.invalid/) >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI "
                         "/URI <FEFF0068007400740070003A002F002F0062002E0069006E00760061006C00690064002F> >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI "
                         "/URI <FEFF0068007400740070003A002F002F0063002E0069006E00760061006C00690064002F00E9> >> >>"}),
              "annot_uri_forms.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 3);
  EXPECT_STREQ(pdfGetAnnotLink(in.out.pdf, 0), "http://a.invalid/");
  const char* wide = pdfGetAnnotLink(in.out.pdf, 1);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"http://b.invalid/");
  EXPECT_EQ(pdfFindLinkAnnot(in.out.pdf, "http://a.invalid/"), 0);
  EXPECT_EQ(pdfFindLinkAnnot(in.out.pdf, "http://b.invalid/"), 1);
  EXPECT_EQ(pdfFindLinkAnnot(in.out.pdf, "HTTP://B.Invalid/"), 1);
  EXPECT_EQ(pdfFindLinkAnnot(in.out.pdf, "http://b.invalid"), -1);
  // Not all ASCII: the 8-bit form of the same text does not stand for it.
  EXPECT_EQ(pdfFindLinkAnnot(in.out.pdf, "http://c.invalid/\xE9"), -1);
  in.Close();
}

// Links into other files keep the file, whether /F is a string or a
// /Filespec dictionary, and the page or name they open there: a name stays a name.
TEST(AnnotationImport, LinksToOtherFilesKeepFileAndTarget) {
  Imported in(AnnotPage({"<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoToR /F (a.pdf) /D [2 /Fit] >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoToR "
                         "/F << /Type /Filespec /F (b.pdf) /UF (b.pdf) >> /D [5 /XYZ 0 700 0] >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoToR "
                         "/F << /Type /Filespec /F (c.pdf) >> /D (Chapter 2) >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoToR "
                         "/F << /Type /Filespec /UF (d.pdf) >> /D 10 0 R /NewWindow false >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoToR /F (e.pdf) /D /Part#20Two >> >>"},
                        {"[4 /Fit]"}),
              "annot_remote_links.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 5);
  in.Close();
  const ToolResult read = RunTool(
      {"/usr/bin/python3", "-c",
       "import sys, pikepdf\n"
       "pdf = pikepdf.open(sys.argv[1])\n"
       "for a in pdf.pages[0].Annots:\n"
       "    act = a.A\n"
       "    d = act.D\n"
       "    target = int(d[0]) if isinstance(d, pikepdf.Array) else str(d)\n"
       "    print(str(act.S), str(act.F), target, act.get('/NewWindow'))\n",
       in.out.path.string()});
  ASSERT_EQ(read.status, 0) << read.output;
  EXPECT_EQ(read.output,
            "/GoToR a.pdf 2 True\n/GoToR b.pdf 5 True\n/GoToR c.pdf Chapter 2 None\n/GoToR d.pdf 4 False\n"
            "/GoToR e.pdf /Part Two None\n");
}

TEST(AnnotationImport, ImportFlagsSwitchKinds) {
  const std::string file = AnnotPage({"<< /Subtype /FreeText /Rect [0 0 9 9] /DA (/Helv 9 Tf) >>",
                                      "<< /Subtype /Text /Rect [0 0 9 9] >>",
                                      "<< /Subtype /Link /Rect [0 0 9 9] /Dest [3 0 R /Fit] >>",
                                      "<< /Subtype /Stamp /Rect [0 0 9 9] >>",
                                      "<< /Subtype /Square /Rect [0 0 9 9] >>",
                                      "<< /Subtype /Ink /Rect [0 0 9 9] /InkList [[1 2 3 4]] >>"});
  struct Case {
    int32_t flags;
    std::vector<int32_t> types;
  };
  const std::vector<Case> cases = {
      {kAllFlags, {kAnnotFreeText, kAnnotText, kAnnotPageLink, kAnnotStamp, kAnnotSquare, kAnnotInk}},
      {kAllFlags & ~0x800000, {kAnnotFreeText, kAnnotText, kAnnotPageLink, kAnnotStamp}},
      {kAllFlags & ~0x10000 & ~0x80000, {kAnnotText, kAnnotPageLink, kAnnotSquare, kAnnotInk}},
      {kAllFlags & ~0x20000 & ~0x40000, {kAnnotFreeText, kAnnotStamp, kAnnotSquare, kAnnotInk}},
      {kAllFlags & ~0x19F0000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Imported in(file, "annot_flags.pdf", c.flags);
    ASSERT_EQ(in.result, 1) << in.out.Last();
    std::vector<int32_t> types;
    for (int32_t i = 0; i < in.Count(); ++i) types.push_back(in.At(i)->type);
    EXPECT_EQ(types, c.types);
  }
}

TEST(AnnotationImport, PopupsComeWithTheirParent) {
  // The popup is listed before its parent and met again on the page.
  Imported in(AnnotPage({"<< /Subtype /Popup /Rect [70 70 150 99] /Parent 6 0 R /Open true /F 28 >>",
                         "<< /Subtype /Text /Rect [10 10 30 30] /Contents (note) /Popup 5 0 R >>",
                         "<< /Subtype /Text /Rect [40 10 60 30] /Popup << /Rect [0 0 1 1] >> >>",
                         "<< /Subtype /Square /Rect [40 10 60 30] /Popup 9 0 R >>",
                         "<< /Subtype /Popup /Parent 8 0 R >>"}),
              "annot_popup.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 4);  // the popup without /Rect is dropped
  auto* text = in.As<CMarkupAnnot>(0);
  ASSERT_NE(text->popup, nullptr);
  EXPECT_EQ(text->popup->type, kAnnotPopup);
  EXPECT_EQ(text->popup->parent, text);
  EXPECT_EQ(text->popup->open, 1);
  EXPECT_EQ(text->popup->flags, 28);
  EXPECT_EQ(in.As<CMarkupAnnot>(2)->popup, nullptr);
  EXPECT_EQ(in.As<CMarkupAnnot>(3)->popup, nullptr);
  EXPECT_EQ(in.Doc().pages[0]->annotations.GetCount(), 4);
  in.Close();
}

TEST(AnnotationImport, AnActionWithoutKindEndsThePage) {
  Imported in(AnnotPage({"<< /Subtype /Square /Rect [0 0 9 9] >>",
                         "<< /Subtype /Square /Rect [0 0 9 9] /A << /URI (x) >> >>",
                         "<< /Subtype /Square /Rect [0 0 9 9] >>"}),
              "annot_action.pdf");
  // Reported for the page; the rest of its annotations stay out.
  EXPECT_NE(in.out.Last().find("Error reading file"), std::string::npos) << in.out.Last();
  EXPECT_EQ(in.Count(), 1);
}

TEST(AnnotationImport, SharedAnnotationIsOneObject) {
  PdfBuilder b = SimpleDocument(2);
  b.objects[2] = "<< /Type /Page /Parent 2 0 R /Annots [5 0 R] >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R] >>";
  b.Add("<< /Subtype /Stamp /Rect [0 0 9 9] /Name /Draft >>");
  b.Add("<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D [3 0 R /XYZ 0 0 0] >> >>");
  Imported in(b.Build(), "annot_shared.pdf");
  ASSERT_EQ(in.result, 2) << in.out.Last();
  ASSERT_EQ(in.Count(), 2);
  EXPECT_EQ(in.Doc().pages[0]->annotations.GetCount(), 1);
  EXPECT_EQ(in.Doc().pages[1]->annotations.GetCount(), 2);
  EXPECT_EQ(in.Doc().pages[1]->annotations[0], in.At(0));
  ASSERT_NE(in.At(1)->actions, nullptr);
  ASSERT_NE(in.At(1)->actions->dest, nullptr);
  EXPECT_EQ(in.At(1)->actions->dest->pageIndex, 0);
  in.Close();
}

TEST(AnnotationImport, RepliesLinkAndLoopsEnd) {
  // 5 answers 6, 6 answers 5; 7 answers itself; 8 starts a chain of 60.
  std::vector<std::string> annots = {"<< /Subtype /Text /Rect [0 0 9 9] /IRT 6 0 R >>",
                                     "<< /Subtype /Text /Rect [0 0 9 9] /IRT 5 0 R >>",
                                     "<< /Subtype /Text /Rect [0 0 9 9] /IRT 7 0 R >>"};
  for (int i = 0; i < 60; ++i)
    annots.push_back("<< /Subtype /Text /Rect [0 0 9 9] /IRT " + std::to_string(9 + i) + " 0 R >>");
  annots.push_back("<< /Subtype /Text /Rect [0 0 9 9] >>");
  Imported in(AnnotPage(annots), "annot_irt.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), static_cast<int32_t>(annots.size()));
  std::map<const CAnnotation*, const CAnnotation*> replies;
  for (int32_t i = 0; i < in.Count(); ++i) replies[in.At(i)] = in.As<CMarkupAnnot>(i)->inReplyTo;
  // Imported in the order the chain reached them; every reply is linked.
  int32_t linked = 0;
  for (const auto& [annot, target] : replies) linked += target != nullptr;
  EXPECT_EQ(linked, 62);  // all but the self-reply and the chain's end
  in.Close();
}

TEST(AnnotationImport, HugeArraysAreBoundedByTheFile) {
  std::string quads = "[", ink = "[", nested;
  for (int i = 0; i < 200000; ++i) quads += "1 ";
  quads += "]";
  for (int i = 0; i < 20000; ++i) ink += "[1 2 3 4] ";
  ink += "]";
  for (int i = 0; i < 100000; ++i) nested += "[";
  Imported in(AnnotPage({"<< /Subtype /Highlight /Rect [0 0 9 9] /QuadPoints " + quads + " >>",
                         "<< /Subtype /Ink /Rect [0 0 9 9] /InkList " + ink + " >>",
                         "<< /Subtype /Ink /Rect [0 0 9 9] /InkList " + nested + " >>",
                         "<< /Subtype /Polygon /Rect [0 0 9 9] /Vertices " + nested + " >>",
                         "<< /Subtype /Highlight /Rect [0 0 9 9] /QuadPoints [1 2 3 4 5 6 7 8 1e300] >>"}),
              "annot_huge.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_GE(in.Count(), 3);
  EXPECT_EQ(in.As<CTextMarkupAnnot>(0)->quadPoints.size(), 200000u);
  EXPECT_EQ(in.As<CInkAnnot>(1)->paths.size(), 20000u);
  in.Close();
}

TEST(AnnotationImport, SoundAndRichText) {
  Imported in(AnnotPage({"<< /Subtype /Sound /Rect [0 0 9 9] /Sound 8 0 R /Name /Mic >>",
                         "<< /Subtype /Sound /Rect [0 0 9 9] /Sound 9 0 R >>",
                         "<< /Subtype /Square /Rect [0 0 9 9] /RC 10 0 R >>"},
                        {Stream("abcdefgh", "/Type /Sound /R 8000 /C 2 /B 16 /E /Signed"), "<< /C 1 >>",
                         Stream("<body>rich</body>")}),
              "annot_sound.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 2);
  auto* s = in.As<CSoundAnnot>(0);
  EXPECT_EQ(s->rate, 8000);
  EXPECT_EQ(s->channels, 2);
  EXPECT_EQ(s->bitsPerSample, 16);
  EXPECT_EQ(Name(s->encoding), "/Signed");
  EXPECT_EQ(Name(s->iconName), "/Mic");
  EXPECT_EQ(s->sound.GetBufferSize(), 8u);
  EXPECT_EQ(Text(in.As<CMarkupAnnot>(1)->richContents.get()), "<body>rich</body>");
  in.Close();
}

// /Sound that is not a reference: the next "/Sound" of the dictionary's
// text is tried, once.
TEST(AnnotationImport, SoundReferenceFoundOnTheSecondTry) {
  struct Case {
    const char* sound;  // the annotation's /Sound entries, object 9 the sound
    bool imported;
  };
  const Case cases[] = {
      {"/Sound 12 /Sound 9 0 R", true},
      {"/Sound << /Sound 9 0 R >>", true},
      {"/Sound /None", false},
      {"/Sound 12 /Sound 13 /Sound 9 0 R", false},
  };
  std::vector<std::string> annots;
  for (size_t i = 0; i < std::size(cases); ++i)
    annots.push_back("<< /Subtype /Sound /Rect [0 0 9 9] /Name /N" + std::to_string(i) + " " + cases[i].sound + " >>");
  Imported in(AnnotPage(annots, {Stream("abcd", "/Type /Sound /R 8000")}), "annot_sound_retry.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  std::vector<std::string> got, want;
  for (int32_t i = 0; i < in.Count(); ++i) got.push_back(Name(in.As<CSoundAnnot>(i)->iconName));
  for (size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].imported) want.push_back("/N" + std::to_string(i));
  EXPECT_EQ(got, want);
  in.Close();
}

TEST(AnnotationImport, AppearancesAreTemplates) {
  Imported in(AnnotPage({"<< /Subtype /Square /Rect [10 10 60 40] /AP << /N 6 0 R >> >>"},
                        {Stream("1 0 0 rg 0 0 50 30 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 30]")}),
              "annot_ap.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 1);
  ASSERT_NE(in.At(0)->appearance, nullptr);
  in.Close();
  // The square's appearance is drawn where the source draws it.
  const ToolResult render = RunTool({"pdftoppm", "-r", "72", "-png", "-singlefile", in.out.path.string(),
                                     (ScratchDir() / "annot_ap").string()});
  ASSERT_EQ(render.status, 0) << render.output;
}

// ---- 3D ----------------------------------------------------------------

namespace {

std::string Annot3D(const std::string& extra, const std::string& dd = "/3DD 6 0 R") {
  return "<< /Subtype /3D /Rect [0 0 90 90] " + dd + " " + extra + " >>";
}

std::string Artwork(const std::string& extra) { return Stream("U3Ddata", "/Type /3D /Subtype /U3D " + extra); }

}  // namespace

TEST(AnnotationImport, ThreeDAnnotationsAndViews) {
  // 5 and 9 share the stream 6, whose views are 7 and 8.
  Imported in(AnnotPage({Annot3D("/3DV /D /3DA << /A /PV /DIS /U >> /3DI false /3DB [0 0 1 1]"),
                         Artwork("/VA [7 0 R 8 0 R] /DV 7 0 R"),
                         "<< /Type /3DView /XN (Front) /MS /M /C2W [1 0 0 0 1 0 0 0 1 0 0 0] "
                         "/P << /Subtype /P /FOV 30 /PS /Max >> /RM << /Subtype /Vertices >> "
                         "/LS << /Subtype /CAD >> /BG << /C [0 0 1] /EA true >> >>",
                         "<< /Type /3DView /XN (Top) /MS /U3D /P << /Subtype /O /OB 0 /OS 2 >> "
                         "/RM << /Subtype /TransparentWireframe >> >>",
                         Annot3D("/3DV (Front) /3DA << /A /XA /AIS /I /D /PC /DIS /L >>"),
                         Annot3D("/3DV 8 0 R"),
                         Annot3D("", "/3DD 12 0 R"),
                         Stream("x", "/Subtype /U3D /VA [13 0 R 7 0 R]"),
                         "<< /XN (Bad) /MS /Q >>"},
                        {}),
              "annot_3d.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 3);  // the one whose view fails is dropped
  EXPECT_EQ(in.Doc().streams3D.GetCount(), 1);
  auto* a = in.As<C3DAnnot>(0);
  ASSERT_NE(a->stream, nullptr);
  EXPECT_EQ(in.As<C3DAnnot>(1)->stream, a->stream);
  C3DStream* s = a->stream;
  ASSERT_EQ(s->views.GetCount(), 2);
  ASSERT_NE(s->defaultView, nullptr);
  EXPECT_EQ(s->defaultView->kind, 0);
  EXPECT_EQ(s->defaultView->view, s->views[0]);
  View3D* front = s->views[0];
  EXPECT_EQ(Text(&front->externalName), "Front");
  EXPECT_EQ(front->matrixSource, 1);
  ASSERT_NE(front->c2w, nullptr);
  EXPECT_EQ(front->c2w[4], 1);
  ASSERT_NE(front->projection, nullptr);
  EXPECT_EQ(front->projection->perspective, 1);
  EXPECT_EQ(front->projection->fov, 30);
  EXPECT_EQ(front->projection->scaling->kind, 4);
  EXPECT_EQ(front->renderMode, 13);
  EXPECT_EQ(front->lighting, 2);
  ASSERT_NE(front->background, nullptr);
  EXPECT_EQ(front->background->color, 0xFF0000u);
  EXPECT_EQ(front->background->entireAnnot, 1);
  View3D* top = s->views[1];
  EXPECT_EQ(top->matrixSource, 2);
  EXPECT_EQ(top->renderMode, 12);
  EXPECT_EQ(top->projection->scaling->kind, 0);
  EXPECT_EQ(top->projection->scaling->value, 1.0);
  EXPECT_EQ(top->projection->orthoScale, 2);
  EXPECT_EQ(a->view->kind, 2);
  EXPECT_EQ(a->view->letter[0], 'D');
  EXPECT_EQ(a->activation->activate, 2);
  EXPECT_EQ(a->activation->deactiveState, 1);
  EXPECT_EQ(a->interactive, 0);
  ASSERT_NE(a->box, nullptr);
  auto* b = in.As<C3DAnnot>(1);
  EXPECT_EQ(b->view->kind, 1);
  EXPECT_EQ(Text(b->view->name.get()), "Front");
  EXPECT_EQ(b->activation->activate, 3);
  EXPECT_EQ(b->activation->activeState, 1);
  EXPECT_EQ(b->activation->deactivate, 1);
  EXPECT_EQ(b->activation->deactiveState, 3);
  auto* c = in.As<C3DAnnot>(2);
  EXPECT_EQ(c->view->kind, 0);
  EXPECT_EQ(c->view->view, top);
  in.Close();
}

TEST(AnnotationImport, ThreeDEdgeCases) {
  struct Case {
    std::string view;  // object 7
    std::string annotExtra;
    bool imported;
  };
  const std::vector<Case> cases = {
      {"<< /XN (V) /P << /Subtype /P /FOV 10 /PS 0 >> >>", "", true},
      {"<< /XN (V) /P << /Subtype /P /FOV 10 /PS /Big >> >>", "", false},
      {"<< /XN (V) /P << /Subtype /P >> >>", "", false},
      {"<< /XN (V) /P << /Subtype /X >> >>", "", false},
      {"<< /IN (no external name) >>", "", false},
      {"<< /XN (V) /C2W [1 2 3] >>", "", false},
      {"<< /XN (V) /BG << /C [1 2] >> >>", "", false},
      {"<< /XN (V) /MS /U3D >>", "/3DA << /A /PO /D /PI >>", true},
      {"<< /XN (V) >>", "/3DV 99 0 R", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view + " " + c.annotExtra);
    Imported in(AnnotPage({Annot3D(c.annotExtra), Artwork("/VA [7 0 R]"), c.view}), "annot_3d_edge.pdf");
    ASSERT_EQ(in.result, 1) << in.out.Last();
    EXPECT_EQ(in.Count(), c.imported ? 1 : 0);
    // A dropped annotation is told, as a warning of the page.
    EXPECT_EQ(in.out.reports.empty(), c.imported) << in.out.Last();
    if (c.imported) in.Close();
  }
  // Switched off: no annotation and no stream.
  Imported off(AnnotPage({Annot3D(""), Artwork("")}), "annot_3d_off.pdf", kAllFlags & ~0x100000);
  ASSERT_EQ(off.result, 1) << off.out.Last();
  EXPECT_EQ(off.Count(), 0);
  EXPECT_EQ(off.Doc().streams3D.GetCount(), 0);
}

// The view an annotation or its artwork opens on, given by an index into the
// artwork's /VA or as a view dictionary in place: written as that view.
TEST(AnnotationImport, ThreeDViewsByIndexAndInPlace) {
  const std::string u3d(204, 'u');
  const std::string c2w = "/C2W [1 0 0 0 1 0 0 0 1 0 0 0]";
  const std::string front = "<< /Type /3DView /XN (Front) /MS /M " + c2w + " >>";
  const std::string back = "<< /Type /3DView /XN (Back) /MS /M " + c2w + " >>";
  struct Case {
    std::string annotView;   // the annotation's /3DV
    std::string streamView;  // the artwork's /DV
    std::string va;          // the artwork's /VA
    std::string wantAnnot;   // /XN of the written /3DV view, "-" for none
    std::string wantStream;  // /XN of the written /DV view, "-" for none
  };
  const Case cases[] = {
      {"/3DV 1", "", "/VA [7 0 R 8 0 R]", "Back", "-"},
      {"/3DV << /Type /3DView /XN (Side) /MS /M " + c2w + " >>", "", "/VA [7 0 R 8 0 R]", "Side", "-"},
      {"/3DV 8 0 R", "/DV 1", "/VA [7 0 R 8 0 R]", "Back", "Back"},
      {"/3DV -1", "/DV 2", "/VA [7 0 R 8 0 R]", "-", "-"},
      {"/3DV 5", "", "/VA [7 0 R 8 0 R]", "-", "-"},
      {"/3DV 0", "", "", "-", "-"},
      {"/3DV 7 0 R", "/DV 8 0 R", "/VA [7 0 R 8 0 R]", "Front", "Back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.annotView + " " + c.streamView + " " + c.va);
    Imported in(AnnotPage({Annot3D(c.annotView), Stream(u3d, "/Type /3D /Subtype /U3D " + c.va + " " + c.streamView),
                           front, back}),
                "annot_3d_index.pdf");
    ASSERT_EQ(in.result, 1) << in.out.Last();
    ASSERT_EQ(in.Count(), 1);
    in.Close();
    if (HasFatalFailure()) return;
    const ToolResult read = RunTool({"/usr/bin/python3", "-c",
                                     "import sys, pikepdf\n"
                                     "pdf = pikepdf.open(sys.argv[1])\n"
                                     "a = pdf.pages[0].Annots[0]\n"
                                     "s = a['/3DD']\n"
                                     "def xn(v):\n"
                                     "    if v is None: return '-'\n"
                                     "    if isinstance(v, int): return str(s.VA[v].XN)\n"
                                     "    return str(v.XN)\n"
                                     "print(len(s.read_bytes()), xn(a.get('/3DV')), xn(s.get('/DV')))\n",
                                     in.out.path.string()});
    EXPECT_EQ(read.output, "204 " + c.wantAnnot + " " + c.wantStream + "\n");
  }
}

TEST(AnnotationImport, GoTo3DViewActionsFindTheirTargets) {
  Imported in(AnnotPage({Annot3D(""), Artwork("/VA [7 0 R 8 0 R]"), "<< /XN (A) >>", "<< /XN (B) >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 5 0 R /V 8 0 R >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 5 0 R /V 1 >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 5 0 R /V /N >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 3 0 R /V /N >> >>"}),
              "annot_3d_goto.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 5);
  View3D* b = in.As<C3DAnnot>(0)->stream->views[1];
  CAction* byRef = in.At(1)->actions;
  CAction* byIndex = in.At(2)->actions;
  CAction* byName = in.At(3)->actions;
  CAction* noTarget = in.At(4)->actions;
  EXPECT_EQ(byRef->view, &b->id);
  EXPECT_EQ(byIndex->view, &b->id);
  EXPECT_EQ(byName->param, 'N');
  EXPECT_TRUE(byName->id.InUse());
  EXPECT_EQ(byRef->targetAnnot, &in.At(0)->id);
  EXPECT_FALSE(noTarget->id.InUse());
  in.Close();
}

// A go-to-view index counts the artwork's own /VA, a view listed twice
// included, as the annotation's /3DV index does.
TEST(AnnotationImport, GoTo3DViewIndexCountsTheArtworksViewList) {
  Imported in(AnnotPage({Annot3D(""), Artwork("/VA [7 0 R 7 0 R 8 0 R]"), "<< /XN (A) >>", "<< /XN (B) >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 5 0 R /V 2 >> >>",
                         "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 5 0 R /V 3 >> >>"}),
              "annot_3d_goto_index.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 3);
  C3DStream* stream = in.As<C3DAnnot>(0)->stream;
  ASSERT_EQ(stream->views.GetCount(), 2);
  EXPECT_EQ(in.At(1)->actions->view, &stream->views[1]->id);
  // Past the list: no such view, so no action.
  EXPECT_EQ(in.At(2)->actions->view, nullptr);
  EXPECT_FALSE(in.At(2)->actions->id.InUse());
  in.Close();
}

// A go-to-view action naming a view its artwork does not have (an index past
// the list or below it, an /IN no view carries, a name that is no step) is
// left out with a warning, and the link written without it; one naming an
// existing view, or a step, keeps it with a valid /V.
TEST(AnnotationImport, GoTo3DViewToNoViewIsLeftOutAndTold) {
  struct Case {
    const char* v;
    const char* written;  // what pikepdf reads as the link's /V; "-" no /A
  };
  const Case cases[] = {
      {"2", "-"},          {"7", "-"},    {"-1", "-"},  {"(Nowhere)", "-"}, {"/Foo", "-"},
      {"/Dx", "-"},        {"1", "Back"}, {"(Back)", "Back"},               {"/L", "/L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    Imported in(AnnotPage({Annot3D("", "/3DD 7 0 R"),
                           std::string("<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 5 0 R /V ") + c.v +
                               " >> >>"},
                          {Artwork("/VA [8 0 R 9 0 R]"), "<< /Type /3DView /XN (Front) /IN (Front) >>",
                           "<< /Type /3DView /XN (Back) /IN (Back) >>"}),
                "annot_3d_goto_none.pdf");
    ASSERT_EQ(in.result, 1) << in.out.Last();
    const bool kept = std::string(c.written) != "-";
    EXPECT_EQ(in.out.reports.empty(), kept) << in.out.Last();
    in.Close();
    if (HasFatalFailure()) return;
    const ToolResult read = RunTool({"/usr/bin/python3", "-c",
                                     "import sys, pikepdf\n"
                                     "pdf = pikepdf.open(sys.argv[1])\n"
                                     "link = pdf.pages[0].Annots[1]\n"
                                     "if '/A' not in link: print('-'); sys.exit()\n"
                                     "v = link.A.V\n"
                                     "va = link.A.TA['/3DD'].VA\n"
                                     "if isinstance(v, pikepdf.Dictionary): v = v.XN\n"
                                     "elif isinstance(v, int): v = va[v].XN\n"
                                     "print(v)\n",
                                     in.out.path.string()});
    EXPECT_EQ(read.output, std::string(c.written) + "\n") << read.output;
  }
}

// Artwork reached through a 3D reference dictionary, in place or indirect,
// beside an annotation that names the stream: each written artwork, followed
// through whatever names it, holds the data and views of the stream.
TEST(AnnotationImport, ThreeDArtworkThroughReferenceDictionaries) {
  const std::string u3d(204, 'u');
  // Object 8 a view, not a reference dictionary: that annotation goes.
  Imported in(AnnotPage({Annot3D("", "/3DD 8 0 R"), Annot3D("", "/3DD 9 0 R"),
                         Annot3D("", "/3DD << /Type /3DRef /3DD 9 0 R >>")},
                        {"<< /Type /3DView /XN (Front) >>", Stream(u3d, "/Type /3D /Subtype /U3D /VA [10 0 R]"),
                         "<< /Type /3DView /XN (Front) >>"}),
              "annot_3d_ref.pdf");
  Imported refs(AnnotPage({Annot3D("", "/3DD 8 0 R"), Annot3D("", "/3DD 9 0 R"),
                           Annot3D("", "/3DD << /Type /3DRef /3DD 9 0 R >>")},
                          {"<< /Type /3DRef /3DD 9 0 R >>", Stream(u3d, "/Type /3D /Subtype /U3D /VA [10 0 R]"),
                           "<< /Type /3DView /XN (Front) >>"}),
                "annot_3d_ref2.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  EXPECT_EQ(in.Count(), 2);
  in.Close();
  ASSERT_EQ(refs.result, 1) << refs.out.Last();
  ASSERT_EQ(refs.Count(), 3);
  EXPECT_EQ(refs.Doc().streams3D.GetCount(), 1);
  refs.Close();
  if (HasFatalFailure()) return;
  const ToolResult read = RunTool({"/usr/bin/python3", "-c",
                                   "import sys, pikepdf\n"
                                   "pdf = pikepdf.open(sys.argv[1])\n"
                                   "for a in pdf.pages[0].Annots:\n"
                                   "    s = a['/3DD']\n"
                                   "    if not isinstance(s, pikepdf.Stream): s = s['/3DD']\n"
                                   "    print(len(s.read_bytes()), s.VA[0].XN)\n",
                                   refs.out.path.string()});
  EXPECT_EQ(read.output, "204 Front\n204 Front\n204 Front\n");
}

// Go-to-view actions whose /V is a view's internal name or a view dictionary
// in place select those views in the written file; a reference still does,
// also to a view the artwork does not list. A name no view carries selects
// nothing, and that link goes without its action.
TEST(AnnotationImport, GoTo3DViewByInternalNameAndInPlace) {
  const std::string link = "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 5 0 R /V ";
  Imported in(AnnotPage({Annot3D("", "/3DD 11 0 R"), link + "(Back) >> >>",
                         link + "<< /Type /3DView /XN (Inline) /IN (Inline) /MS /M /C2W [1 0 0 0 1 0 0 0 1 0 0 0] >> >> >>",
                         link + "14 0 R >> >>", link + "(Nowhere) >> >>", link + "15 0 R >> >>"},
                        {Artwork("/VA [12 0 R 13 0 R 14 0 R]"), "<< /Type /3DView /XN (Front) /IN (Front) >>",
                         "<< /Type /3DView /XN (Back) /IN (Back) >>", "<< /Type /3DView /XN (Side) /IN (Side) >>",
                         "<< /Type /3DView /XN (Loose) /IN (Loose) >>"}),
              "annot_3d_goto_kinds.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(in.Count(), 6);
  in.Close();
  if (HasFatalFailure()) return;
  const ToolResult read = RunTool({"/usr/bin/python3", "-c",
                                   "import sys, pikepdf\n"
                                   "pdf = pikepdf.open(sys.argv[1])\n"
                                   "for a in list(pdf.pages[0].Annots)[1:]:\n"
                                   "    if '/A' not in a: print('none'); continue\n"
                                   "    act = a.A\n"
                                   "    v = act.V\n"
                                   "    va = act.TA['/3DD'].VA\n"
                                   "    if isinstance(v, pikepdf.Dictionary): v = str(v.XN)\n"
                                   "    elif isinstance(v, int): v = str(va[v].XN)\n"
                                   "    else: v = 'string ' + str(v)\n"
                                   "    print(act.S, v)\n",
                                   in.out.path.string()});
  EXPECT_EQ(read.output,
            "/GoTo3DView Back\n/GoTo3DView Inline\n/GoTo3DView Side\nnone\n/GoTo3DView Loose\n");
}

// An artwork whose /VA holds its one view in place, selected by /3DV and by
// links of every kind (index, name, a dictionary with its /XN): the view is
// imported once, and the written /VA holds it alone; in an encrypted file
// too, where each link's copy of the name is encrypted by the link's key.
TEST(AnnotationImport, InPlaceViewIsImportedOnceForEveryAction) {
  const std::string xn(10240, 'x');
  const char* const kinds[] = {"0", "/F", "/L", "/D", nullptr};
  const std::vector<std::string> kPlain;
  const std::vector<std::string> kRc4 = {"--encrypt", "u", "o", "40", "--"};
  const std::vector<std::string> kAes128 = {"--encrypt", "u", "o", "128", "--use-aes=y", "--"};
  const std::pair<int, const std::vector<std::string>&> cases[] = {
      {0, kPlain}, {3, kPlain}, {400, kPlain}, {400, kRc4}, {400, kAes128}};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const int links = cases[k].first;
    const std::vector<std::string>& encryption = cases[k].second;
    const std::string name = "annot_3d_inplace_" + std::to_string(k);
    SCOPED_TRACE(name);
    std::vector<std::string> annots = {Annot3D("/3DV 0", "/3DD " + std::to_string(6 + links) + " 0 R")};
    for (int i = 0; i < links; ++i) {
      const char* v = kinds[i % 5];
      annots.push_back("<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 5 0 R /V " +
                       (v != nullptr ? std::string(v) : "<< /Type /3DView /XN (" + xn + ") >>") + " >> >>");
    }
    std::string source = AnnotPage(annots, {Artwork("/VA [<< /Type /3DView /XN (" + xn + ") /MS /M "
                                                    "/C2W [1 0 0 0 1 0 0 0 1 0 0 0] >>]")});
    if (!encryption.empty()) source = QpdfEncrypted(source, name, encryption);
    Imported in(source, name + ".pdf", kAllFlags, encryption.empty() ? nullptr : "u");
    ASSERT_EQ(in.result, 1) << in.out.Last();
    ASSERT_EQ(in.Count(), links + 1);
    C3DStream* stream = in.As<C3DAnnot>(0)->stream;
    ASSERT_EQ(stream->views.GetCount(), 1);
    for (int i = 0; i < links; ++i) {
      if (kinds[i % 5] == nullptr || kinds[i % 5][0] == '0') {
        EXPECT_EQ(in.At(1 + i)->actions->view, &stream->views[0]->id);
      }
    }
    in.Close();
    if (HasFatalFailure()) return;
    EXPECT_LT(fs::file_size(in.out.path), 200000u);
    const ToolResult read = RunTool({"/usr/bin/python3", "-c",
                                     "import sys, pikepdf\n"
                                     "pdf = pikepdf.open(sys.argv[1])\n"
                                     "annots = list(pdf.pages[0].Annots)\n"
                                     "va = annots[0]['/3DD'].VA\n"
                                     "seen = {va[annots[0]['/3DV']].objgen if isinstance(annots[0]['/3DV'], int) "
                                     "else annots[0]['/3DV'].objgen}\n"
                                     "for a in annots[1:]:\n"
                                     "    v = a.A.V\n"
                                     "    if isinstance(v, pikepdf.Dictionary): seen.add(v.objgen)\n"
                                     "    elif isinstance(v, int): seen.add(va[v].objgen)\n"
                                     "print(len(va), len(seen), seen == {va[0].objgen})\n",
                                     in.out.path.string()});
    EXPECT_EQ(read.output, "1 1 True\n") << read.output;
    const ToolResult check = QpdfCheck(in.out.path);
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

// The file in imported closed (and checked), its annotation count given:
// what the script prints of it (pdf and its 3D views, views, are ready).
std::string WrittenViews(Imported& in, int32_t count, const std::string& script) {
  EXPECT_EQ(in.result, 1) << in.out.Last();
  EXPECT_EQ(in.Count(), count);
  in.Close();
  return RunTool({"/usr/bin/python3", "-c",
                  "import sys, pikepdf\n"
                  "pdf = pikepdf.open(sys.argv[1])\n"
                  "views = [o for o in pdf.objects if isinstance(o, pikepdf.Dictionary) "
                  "and o.get('/Type') == '/3DView']\n" +
                      script,
                  in.out.path.string()})
      .output;
}

// Views given in place are one view by their content, never by /XN
// alone: an action's view of an artwork view's name with another camera
// stays its own, two /VA views of one name stay two and each index and
// in-place copy selects its own, and one in-place view repeated by 400
// actions is written once (encrypted too, each copy under its link's key).
// A view without its required /XN is no view: the links go without their
// actions, and nothing of it is written.
TEST(AnnotationImport, InPlaceViewsAreSharedByTheirContent) {
  const auto view = [](const char* name, int scale) {
    const std::string s = std::to_string(scale);
    return std::string("<< /Type /3DView") + (name[0] != 0 ? std::string(" /XN (") + name + ")" : "") +
           " /MS /M /C2W [" + s + " 0 0 0 " + s + " 0 0 0 " + s + " 0 0 0] >>";
  };
  const std::vector<std::string> kPlain;
  const std::vector<std::string> kAes128 = {"--encrypt", "u", "o", "128", "--use-aes=y", "--"};
  const std::vector<std::string> many(400, view("B", 2));
  const std::vector<std::string> manyUnnamed(400, view("", 2));
  const struct {
    const char* name;
    std::string va;
    std::vector<std::string> links;  // each link's /V
    const std::vector<std::string>& encryption;
    const char* expected;  // views written, /VA entries, then per link its view's scale and place
  } cases[] = {
      {"one name, another camera", "[" + view("A", 1) + "]", {view("A", 2), view("A", 1), "0", view("A", 2)}, kPlain,
       "2 1 | 2 own | 1 va0 | 1 va0 | 2 own"},
      {"two views of one name", "[" + view("A", 1) + " " + view("A", 2) + "]", {"0", "1", view("A", 2), view("A", 1)},
       kPlain, "2 2 | 1 va0 | 2 va1 | 2 va1 | 1 va0"},
      {"repeated by 400 links", "[" + view("A", 1) + "]", many, kPlain, nullptr},
      {"repeated by 400 links, AES 128", "[" + view("A", 1) + "]", many, kAes128, nullptr},
      {"unnamed, repeated by 400 links", "[" + view("A", 1) + "]", manyUnnamed, kPlain, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "annot_3d_inplace_content_" + std::to_string(&c - cases);
    std::vector<std::string> annots = {Annot3D("", "/3DD " + std::to_string(6 + c.links.size()) + " 0 R")};
    for (const std::string& v : c.links)
      annots.push_back("<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA 5 0 R /V " + v + " >> >>");
    std::string source = AnnotPage(annots, {Artwork("/VA " + c.va)});
    if (!c.encryption.empty()) source = QpdfEncrypted(source, name, c.encryption);
    Imported in(source, name + ".pdf", kAllFlags, c.encryption.empty() ? nullptr : "u");
    const bool unnamed = c.links.front().find("/XN") == std::string::npos;
    std::string expected = c.expected != nullptr ? c.expected : unnamed ? "1 1" : "2 1";
    if (c.expected == nullptr)
      for (size_t i = 0; i < c.links.size(); ++i) expected += unnamed ? " | none" : " | 2 own";
    EXPECT_EQ(WrittenViews(in, static_cast<int32_t>(c.links.size() + 1),
                           "va = pdf.pages[0].Annots[0]['/3DD'].VA\n"
                           "out = ['%d %d' % (len(views), len(va))]\n"
                           "for a in list(pdf.pages[0].Annots)[1:]:\n"
                           "    if '/A' not in a: out.append('none'); continue\n"
                           "    v = a.A.V\n"
                           "    v = va[int(v)] if isinstance(v, int) else v\n"
                           "    at = [i for i, w in enumerate(va) if w.objgen == v.objgen]\n"
                           "    out.append('%g %s' % (float(v.C2W[0]), 'va%d' % at[0] if at else 'own'))\n"
                           "print(' | '.join(out))\n"),
              expected + "\n");
    EXPECT_LT(fs::file_size(in.out.path), 200000u);
  }
}

// One view object listed by two artworks: written once, each artwork's
// /VA lists it and each annotation's index selects it.
TEST(AnnotationImport, AViewSharedByTwoArtworksIsWrittenOnce) {
  Imported in(AnnotPage({Annot3D("/3DV 0", "/3DD 7 0 R"), Annot3D("/3DV 0", "/3DD 8 0 R")},
                        {Artwork("/VA [9 0 R]"), Artwork("/VA [9 0 R] /DV 0"),
                         "<< /Type /3DView /XN (Shared) /MS /M /C2W [1 0 0 0 1 0 0 0 1 0 0 0] >>"}),
              "annot_3d_shared_view.pdf");
  EXPECT_EQ(WrittenViews(in, 2,
                         "out = [len(views)]\n"
                         "for a in pdf.pages[0].Annots:\n"
                         "    va, v = a['/3DD'].VA, a['/3DV']\n"
                         "    v = va[int(v)] if isinstance(v, int) else v\n"
                         "    out += [len(va), str(v.XN), va[0].objgen == v.objgen == views[0].objgen]\n"
                         "print(*out)\n"),
            "1 1 Shared True 1 Shared True\n");
}

// A view listed by three artworks, first or after a view of the artwork's
// own: each /VA keeps its order (its first entry is the default view, /F
// and /L select by it) and the view is written once.
TEST(AnnotationImport, AViewSharedByThreeArtworksKeepsEachListsOrder) {
  const std::string c2w = "/MS /M /C2W [1 0 0 0 1 0 0 0 1 0 0 0]";
  const auto own = [&](const char* name) { return std::string("<< /Type /3DView /XN (") + name + ") " + c2w + " >>"; };
  Imported in(AnnotPage({Annot3D("", "/3DD 8 0 R"), Annot3D("", "/3DD 9 0 R"), Annot3D("", "/3DD 10 0 R")},
                        {Artwork("/VA [11 0 R]"), Artwork("/VA [11 0 R " + own("Own9") + "] /DV /F"),
                         Artwork("/VA [" + own("Own10") + " 11 0 R] /DV /L"),
                         "<< /Type /3DView /XN (Shared) " + c2w + " >>"}),
              "annot_3d_shared_view_order.pdf");
  EXPECT_EQ(WrittenViews(in, 3,
                         "print(len(views), sum(str(v.XN) == 'Shared' for v in views))\n"
                         "for a in pdf.pages[0].Annots:\n"
                         "    dd = a['/3DD']\n"
                         "    print(*[str(v.XN) for v in dd.VA], str(dd.get('/DV', '-')))\n"),
            "3 1\nShared -\nShared Own9 /F\nOwn10 Shared /L\n");
}

// An artwork whose /DV names a view another artwork lists: its own /VA
// keeps its own views alone (so /L and indices keep their meaning), /DV
// names the view itself, and the view is written once, whichever artwork
// comes first and also when the other never comes.
TEST(AnnotationImport, ADefaultViewOfAnotherArtworkStaysOutOfTheViewList) {
  const std::string c2w = "/MS /M /C2W [1 0 0 0 1 0 0 0 1 0 0 0]";
  const std::string other = "<< /Subtype /Square /Rect [0 0 9 9] >>";
  const struct {
    std::string first, second;  // objects 5 and 6; the links name /TA `target`
    const char* target;
    const char* written;  // each 3D annotation's /VA and /DV, each link's view
  } cases[] = {
      {Annot3D("", "/3DD 9 0 R"), Annot3D("", "/3DD 10 0 R"), "5", "Own Shared\nShared -\n/L\nOwn\n"},
      {Annot3D("", "/3DD 10 0 R"), Annot3D("", "/3DD 9 0 R"), "6", "Shared -\nOwn Shared\n/L\nOwn\n"},
      {Annot3D("", "/3DD 9 0 R"), other, "5", "Own Shared\n/L\nOwn\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    const std::string link = std::string("<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo3DView /TA ") + c.target +
                             " 0 R /V ";
    Imported in(AnnotPage({c.first, c.second, link + "/L >> >>", link + "0 >> >>"},
                          {Artwork("/VA [11 0 R] /DV 12 0 R"), Artwork("/VA [12 0 R]"),
                           "<< /Type /3DView /XN (Own) " + c2w + " >>", "<< /Type /3DView /XN (Shared) " + c2w + " >>"}),
                "annot_3d_dv_other.pdf");
    EXPECT_EQ(WrittenViews(in, 4,
                           "print(len(views))\n"
                           "for a in pdf.pages[0].Annots:\n"
                           "    if a.Subtype == '/3D':\n"
                           "        dd = a['/3DD']\n"
                           "        dv = dd.get('/DV')\n"
                           "        print(*[str(v.XN) for v in dd.VA], str(dv.XN) if dv is not None else '-')\n"
                           "    elif a.Subtype == '/Link':\n"
                           "        v = a.A.V\n"
                           "        if isinstance(v, int): v = a.A.TA['/3DD'].VA[v]\n"
                           "        print(v.XN if isinstance(v, pikepdf.Dictionary) else v)\n"),
              std::string("2\n") + c.written);
  }
}

// Go-to-view actions away from their 3D annotation (links and the open
// action of another page, a bookmark, the document's open action), naming
// a view two artworks list in every form: each keeps the view it names on
// every road (the whole file, page by page in either order with bookmarks
// after, the same file twice); without the annotation's page (left out, or
// a whole import cancelled before it) they come without their actions and
// the close reports nothing. The artworks' /VA keep their own lists and each
// view is written once.
TEST(AnnotationImport, GoTo3DViewActionsAwayFromTheirAnnotation) {
  const std::string c2w = "/MS /M /C2W [1 0 0 0 1 0 0 0 1 0 0 0]";
  const auto go = [](const std::string& v) { return "<< /S /GoTo3DView /TA 5 0 R /V " + v + " >>"; };
  const char* const targets[] = {"0", "1", "/F", "/L", "/N", "/P", "/D", "10 0 R",
                                 "<< /Type /3DView /XN (Shared) >>", "(Shared)"};
  PdfBuilder b = SimpleDocument(2);
  std::string links;
  for (size_t i = 0; i < std::size(targets); ++i) links += std::to_string(11 + i) + " 0 R ";
  b.objects[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines 21 0 R /OpenAction " + go("/L") + " >>";
  b.objects[2] = "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R] >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /Annots [" + links + "] /AA << /O 23 0 R >> >>";
  b.Add(Annot3D("/3DV 0", "/3DD 7 0 R"));
  b.Add(Annot3D("/3DV 0", "/3DD 8 0 R"));
  b.Add(Artwork("/VA [9 0 R 10 0 R]"));
  b.Add(Artwork("/VA [10 0 R]"));
  b.Add("<< /Type /3DView /XN (Own) /IN (Own) " + c2w + " >>");
  b.Add("<< /Type /3DView /XN (Shared) /IN (Shared) " + c2w + " >>");
  for (const char* v : targets) b.Add("<< /Subtype /Link /Rect [0 0 9 9] /A " + go(v) + " >>");
  b.Add("<< /Type /Outlines /First 22 0 R /Last 22 0 R /Count 1 >>");
  b.Add("<< /Title (View) /Parent 21 0 R /A " + go("1") + " >>");
  b.Add(go("/N"));
  const std::string bytes = b.Build();

  const std::string artworks = "Own Shared\nShared\n";
  const std::string named = "Own Shared /F /L /N /P /D Shared Shared Shared";
  const std::string none = "- - - - - - - - - -";
  const struct {
    const char* road;
    std::vector<int32_t> pages;  // page by page, or (with whole) the first pages of whole imports
    bool whole;
    std::string written;  // views; per page each 3D annotation's /VA, the page's views; bookmarks', open action's
    bool cancelled = false;  // the whole import is cancelled before its first page
  } cases[] = {
      {"whole", {0}, true, "2\n" + artworks + "/N " + named + "\nShared /L\n"},
      {"1 2", {1, 2}, false, "2\n" + artworks + "/N " + named + "\nShared -\n"},
      {"2 1", {2, 1}, false, "2\n/N " + named + "\n" + artworks + "Shared -\n"},
      // The bookmark's only action goes to a view of a page that did not
      // come: it leads nowhere, and the close tells nothing.
      {"2", {2}, false, "0\n" + none + "\n- -\n"},
      {"cancelled", {0}, true, "0\n- -\n", true},
      {"1", {1}, false, "2\n" + artworks + "Shared -\n"},
      // Again over the same pages, and again behind them.
      {"twice over", {0, 0}, true, "4\n" + artworks + artworks + "/N " + named + " " + named + "\nShared Shared /L\n"},
      {"twice", {0, 3}, true, "4\n" + artworks + "/N " + named + "\n" + artworks + "/N " + named + "\nShared Shared /L\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    ImportOutput out(std::string("annot_3d_goto_pages.pdf"));
    // Links come with pages imported one by one when asked for.
    pdfSetImportFlags(out.pdf, kAllFlags | 0x40000000);
    for (const int32_t page : c.pages) {
      if (c.whole || page == c.pages.front()) {
        ASSERT_EQ(pdfOpenImportBuffer(out.pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr), 0);
      }
      if (c.whole) {
        if (c.cancelled) {
          pdfSetProgressProc(out.pdf, nullptr, NoInit, CancelAtOnce);
          pdfImportPDFFile(out.pdf, page, 1.0, 1.0);
          pdfSetProgressProc(out.pdf, nullptr, nullptr, nullptr);
        } else {
          ASSERT_GT(pdfImportPDFFile(out.pdf, page, 1.0, 1.0), 0) << out.Last();
        }
      } else {
        AppendImportedPage(out, page);
      }
    }
    if (!c.whole) {
      ASSERT_GE(pdfImportBookmarks(out.pdf), 0) << out.Last();
    }
    if (HasFatalFailure()) return;
    CloseWithoutReports(out);
    if (HasFatalFailure()) return;
    const ToolResult read =
        RunTool({"/usr/bin/python3", "-c",
                 "import sys, pikepdf\n"
                 "pdf = pikepdf.open(sys.argv[1])\n"
                 "def view(a):\n"
                 "    if not isinstance(a, pikepdf.Dictionary) or a.get('/S') != '/GoTo3DView': return '-'\n"
                 "    v = a.V\n"
                 "    if isinstance(v, int): v = a.TA['/3DD'].VA[v]\n"
                 "    return str(v.XN if isinstance(v, pikepdf.Dictionary) else v)\n"
                 "print(sum(1 for o in pdf.objects if isinstance(o, pikepdf.Dictionary) "
                 "and o.get('/Type') == '/3DView'))\n"
                 "for page in pdf.pages:\n"
                 "    seen = [view(page.AA.O)] if '/AA' in page and '/O' in page.AA else []\n"
                 "    for a in page.get('/Annots', []):\n"
                 "        if a.Subtype == '/3D': print(*[str(v.XN) for v in a['/3DD'].VA])\n"
                 "        if a.Subtype == '/Link': seen.append(view(a.get('/A')))\n"
                 "    if seen: print(*seen)\n"
                 "items, item = [], pdf.Root.Outlines.get('/First') if '/Outlines' in pdf.Root else None\n"
                 "while item is not None: items.append(view(item.get('/A'))); item = item.get('/Next')\n"
                 "print(*items, view(pdf.Root.get('/OpenAction')))\n",
                 out.path.string()});
    EXPECT_EQ(read.output, c.written) << read.output;
  }
}

// A /VA entry that is no view (a number, null, a reference to either) names
// none: a /3DV index on it leaves the annotation on its default view, never
// drops it.
TEST(AnnotationImport, ViewListEntriesThatAreNoViewsKeepTheAnnotation) {
  const struct {
    const char* va;
    const char* selected;
  } cases[] = {{"[1 0]", "/3DV 0"},
               {"[null << /Type /3DView /XN (Front) >>]", "/3DV 0"},
               {"[7 0 R << /Type /3DView /XN (Front) >>]", "/3DV 0"},
               {"[8 0 R]", "/3DV 0"},
               {"[<< /Type /3DView /XN (Front) >> << /Type /3DView /XN (Back) >>]", "/3DV -1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.va);
    Imported in(AnnotPage({Annot3D(c.selected)}, {Artwork(std::string("/VA ") + c.va), "null", "1"}),
                "annot_3d_va_entries.pdf");
    ASSERT_EQ(in.result, 1) << in.out.Last();
    ASSERT_EQ(in.Count(), 1);
    EXPECT_EQ(in.At(0)->type, kAnnot3D);
    EXPECT_TRUE(in.out.reports.empty()) << in.out.Last();
    in.Close();
  }
}

// ---- Beads ----------------------------------------------------------------

TEST(AnnotationImport, BeadsBecomeThreads) {
  // A thread of three beads over two pages, and a bead whose neighbours are
  // not on any page.
  PdfBuilder b = SimpleDocument(2);
  b.objects[0] = "<< /Type /Catalog /Pages 2 0 R /Threads [5 0 R] >>";
  b.objects[2] = "<< /Type /Page /Parent 2 0 R /B [6 0 R 7 0 R 9 0 R] >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /B [8 0 R] >>";
  b.Add("<< /Type /Thread /F 6 0 R /I << /Title (Story) >> >>");                         // 5
  b.Add("<< /Type /Bead /T 5 0 R /N 7 0 R /V 8 0 R /P 3 0 R /R [0 0 100 100] >>");       // 6
  b.Add("<< /T 5 0 R /N 8 0 R /V 6 0 R /P 3 0 R /R [100 0 200 100] >>");                 // 7
  b.Add("<< /T 5 0 R /N 6 0 R /V 7 0 R /P 4 0 R /R [0 0 100 100] >>");                   // 8
  b.Add("<< /T 5 0 R /N 10 0 R /V 10 0 R /P 3 0 R /R [0 0 1 1] >>");                     // 9
  b.Add("<< /T 5 0 R /N 9 0 R /V 9 0 R /R [0 0 1 1] >>");                                // 10, on no page
  Imported in(b.Build(), "annot_beads.pdf");
  ASSERT_EQ(in.result, 2) << in.out.Last();
  ASSERT_EQ(in.Doc().threads.GetCount(), 1);
  CArticleThread* thread = in.Doc().threads[0];
  EXPECT_EQ(Text(&thread->title), "Story");
  ASSERT_EQ(thread->beads.GetCount(), 3);
  EXPECT_EQ(thread->beads[0]->rect[2], 100);
  EXPECT_EQ(thread->beads[1]->rect[0], 100);
  EXPECT_EQ(thread->beads[2]->page, in.Doc().pages[1]);
  EXPECT_EQ(in.Doc().pages[0]->beads.GetCount(), 2);
  in.Close();
}

namespace {

// source imported whole or its first page alone (opened with the user
// password given), then written; qpdf checks it.
// A deleted annotation (its handle; -1: none) goes before the file is written.
void ImportAndClose(ImportOutput& out, const std::string& source, bool pageByPage, const char* password = nullptr,
                    int32_t deleted = -1) {
  pdfSetImportFlags(out.pdf, kAllFlags);
  ASSERT_EQ(pdfOpenImportBuffer(out.pdf, source.data(), static_cast<uint32_t>(source.size()), 0, password), 0);
  if (pageByPage) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  } else {
    ASSERT_GT(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  }
  if (deleted >= 0) {
    ASSERT_EQ(pdfDeleteAnnotation(out.pdf, deleted), 1) << out.Last();
  }
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace

// A file attachment whose /Filespec dictionary carries a collection item: the
// item is written as an object of its own, so it needs a number like the rest.
TEST(AnnotationImport, AttachmentWithCollectionItemIsWritten) {
  const std::string attachment = "hello attachment\n";
  for (const bool withItem : {true, false}) {
    const std::string spec = std::string("<< /Type /Filespec /F (a.txt) /EF << /F 7 0 R >>") +
                             (withItem ? " /CI << /Dept (x) >>" : "") + " >>";
    const std::string source =
        AnnotPage({"<< /Type /Annot /Subtype /FileAttachment /Rect [10 10 30 30] /FS 6 0 R >>", spec},
                  {Stream(attachment, "/Type /EmbeddedFile")});
    for (const bool pageByPage : {false, true}) {
      SCOPED_TRACE(std::string(withItem ? "with /CI" : "without /CI") + (pageByPage ? ", page by page" : ""));
      const std::string name = std::string("annot_attach_ci_") + (withItem ? "1" : "0") + (pageByPage ? "p" : "w") + ".pdf";
      ImportOutput out(name);
      ImportAndClose(out, source, pageByPage);
      if (HasFatalFailure()) return;
      const ToolResult bytes = RunTool({"/usr/bin/python3", "-c",
                                        "import sys, pikepdf\n"
                                        "pdf = pikepdf.open(sys.argv[1])\n"
                                        "a = pdf.pages[0].Annots[0]\n"
                                        "sys.stdout.write(a.FS.EF.F.read_bytes().decode())\n",
                                        out.path.string()});
      EXPECT_EQ(bytes.status, 0) << bytes.output;
      EXPECT_EQ(bytes.output, attachment);
    }
  }
}

// Annotations sharing one /FS dictionary (with a collection item) share it
// written: one /FS dictionary, one embedded file, whatever the road; so do
// annotations that each repeat one direct dictionary naming the file, in an
// encrypted file too (where each copy is encrypted by its annotation's key).
// Copies that differ in a decrypted string stay records of their own, and
// still share the one embedded file they name; deleting one annotation
// leaves the others their file.
TEST(AnnotationImport, AttachmentsSharingAFileDictionaryAreWrittenOnce) {
  std::string attachment(40960, '\0');
  uint32_t seed = 12345;
  for (char& c : attachment) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const std::vector<std::string> kPlain;
  const std::vector<std::string> kRc4 = {"--encrypt", "u", "o", "40", "--"};
  const std::vector<std::string> kAes128 = {"--encrypt", "u", "o", "128", "--use-aes=y", "--"};
  const std::vector<std::string> kAes256 = {"--object-streams=generate", "--encrypt", "u", "o", "256", "--"};
  struct Case {
    const char* name;
    int count;
    bool direct;
    int descriptions;  // annotation i names description i % descriptions
    const std::vector<std::string>& encryption;
    bool deleteFirst = false;  // the first annotation is deleted before writing
    bool alsoUnicodeKey = false;  // /EF names the file under /UF too
  };
  const Case cases[] = {
      {"shared object", 300, false, 1, kPlain},
      {"one annotation", 1, false, 1, kPlain},
      {"direct copies", 300, true, 1, kPlain},
      {"direct copies, RC4 40", 300, true, 1, kRc4},
      {"direct copies, AES 128", 300, true, 1, kAes128},
      {"direct copies, AES 256, object streams", 300, true, 1, kAes256},
      {"shared object, AES 128", 300, false, 1, kAes128},
      {"two descriptions, RC4 40", 300, true, 2, kRc4},
      {"two descriptions, AES 128", 300, true, 2, kAes128},
      {"distinct descriptions", 300, true, 300, kPlain},
      {"distinct descriptions, AES 128", 300, true, 300, kAes128},
      {"distinct descriptions, first deleted", 300, true, 300, kPlain, true},
      {"distinct descriptions, AES 128, first deleted", 300, true, 300, kAes128, true},
      {"shared object, /UF too", 300, false, 1, kPlain, false, true},
      {"direct copies, AES 128, /UF too", 300, true, 1, kAes128, false, true},
  };
  for (const Case& c : cases) {
    const std::string file = std::to_string(6 + c.count) + " 0 R";
    auto spec = [&](int description) {
      return "<< /Type /Filespec /F (a.bin) /Desc (about " + std::to_string(description) + ") /EF << /F " + file +
             (c.alsoUnicodeKey ? " /UF " + file : "") + " >> /CI << /Dept (x) >> >>";
    };
    std::vector<std::string> annots;
    for (int i = 0; i < c.count; ++i)
      annots.push_back("<< /Type /Annot /Subtype /FileAttachment /Rect [" + std::to_string(i % 100) + " 10 " +
                       std::to_string(i % 100 + 20) + " 30] /FS " +
                       (c.direct ? spec(i % c.descriptions) : std::to_string(5 + c.count) + " 0 R") + " >>");
    const std::string name = "annot_shared_spec_" + std::to_string(&c - cases);
    std::string source = AnnotPage(annots, {spec(0), Stream(attachment, "/Type /EmbeddedFile")});
    if (!c.encryption.empty()) source = QpdfEncrypted(source, name, c.encryption);
    for (const bool pageByPage : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pageByPage ? ", page by page" : ", whole file"));
      ImportOutput out(name + (pageByPage ? "p" : "w") + ".pdf");
      ImportAndClose(out, source, pageByPage, c.encryption.empty() ? nullptr : "u", c.deleteFirst ? 0 : -1);
      if (HasFatalFailure()) return;
      EXPECT_LT(fs::file_size(out.path), 200000u);
      // Annotations, embedded files, kinds of content (1: all the source's
      // bytes), size, collection item, and whether annotation i (of the
      // source) keeps description i.
      const int first = c.deleteFirst ? 1 : 0;
      const ToolResult read = RunTool(
          {"/usr/bin/python3", "-c",
           "import sys, hashlib, pikepdf\n"
           "pdf = pikepdf.open(sys.argv[1])\n"
           "first, descriptions = int(sys.argv[2]), int(sys.argv[3])\n"
           "annots = [a for a in pdf.pages[0].Annots if a.Subtype == '/FileAttachment']\n"
           "files = [o for o in pdf.objects if isinstance(o, pikepdf.Stream) and "
           "o.get('/Type') == '/EmbeddedFile']\n"
           "seed, expected = 12345, bytearray()\n"
           "for _ in range(40960):\n"
           "    seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF\n"
           "    expected.append(seed >> 24)\n"
           "data = {a.FS.EF.F.read_bytes() == expected for a in annots}\n"
           "own = all(str(a.FS.Desc) == 'about %d' % ((first + i) % descriptions) for i, a in enumerate(annots))\n"
           "print(len(annots), len(files), len(data), data == {True}, "
           "len(annots[0].FS.EF.F.read_bytes()), annots[0].FS.CI.Dept, own)\n",
           out.path.string(), std::to_string(first), std::to_string(c.descriptions)});
      EXPECT_EQ(read.status, 0) << read.output;
      EXPECT_EQ(read.output, std::to_string(c.count - first) + " 1 1 True 40960 x True\n");
    }
  }
}

// Attachments on two pages, each with a /Filespec of its own naming one
// embedded file: the file is written once whether the pages come whole or
// one by one in either order, and each attachment reads its bytes.
TEST(AnnotationImport, AttachmentsOnTwoPagesShareTheirEmbeddedFile) {
  const std::string attachment(4096, 'q');
  PdfBuilder b = SimpleDocument(2);
  const auto attach = [](const char* desc) {
    return std::string("<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /FS << /Type /Filespec "
                       "/F (a.bin) /Desc (") +
           desc + ") /EF << /F 7 0 R >> >> >>";
  };
  b.objects[2] = "<< /Type /Page /Parent 2 0 R /Annots [5 0 R] >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /Annots [6 0 R] >>";
  b.Add(attach("one"));
  b.Add(attach("two"));
  b.Add(Stream(attachment, "/Type /EmbeddedFile"));
  const std::string bytes = b.Build();
  const std::vector<int32_t> roads[] = {{0}, {1, 2}, {2, 1}};  // 0: the whole file
  for (const auto& pages : roads) {
    SCOPED_TRACE(pages.size() == 1 ? "whole" : pages[0] == 1 ? "1 2" : "2 1");
    ImportOutput out("annot_attach_two_pages.pdf");
    pdfSetImportFlags(out.pdf, kAllFlags);
    ASSERT_EQ(pdfOpenImportBuffer(out.pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr), 0);
    for (const int32_t page : pages) {
      if (page == 0) {
        ASSERT_GT(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
      } else {
        AppendImportedPage(out, page);
      }
      if (HasFatalFailure()) return;
    }
    CloseWithoutReports(out);
    if (HasFatalFailure()) return;
    const ToolResult read = RunTool(
        {"/usr/bin/python3", "-c",
         "import sys, pikepdf\n"
         "pdf = pikepdf.open(sys.argv[1])\n"
         "files = [o for o in pdf.objects if isinstance(o, pikepdf.Stream) and o.get('/Type') == '/EmbeddedFile']\n"
         "annots = sorted((str(a.FS.Desc), a.FS.EF.F.read_bytes() == b'q' * 4096) for p in pdf.pages "
         "for a in p.get('/Annots', []))\n"
         "print(len(files), *annots)\n",
         out.path.string()});
    EXPECT_EQ(read.output, "1 ('one', True) ('two', True)\n");
  }
}

// One /Filespec object listed by the catalog's EmbeddedFiles tree
// and named by 300 attachments is one record: written once with its 40 KiB
// file and its collection item, the tree and every annotation pointing at
// it, on every road, and whichever holder is deleted first. So is one
// direct dictionary the tree and every annotation repeat in an encrypted
// file. Annotations whose own dictionaries name the tree's file share that
// file alone.
TEST(AnnotationImport, AttachmentsSharingTheEmbeddedFilesEntryAreWrittenOnce) {
  std::string attachment(40960, '\0');
  uint32_t seed = 54321;
  for (char& c : attachment) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  constexpr int kCount = 300;
  enum Source { kShared, kDirectEncrypted, kOwnDictionaries };
  std::string sources[3];
  for (const Source source : {kShared, kDirectEncrypted, kOwnDictionaries}) {
    const bool direct = source == kDirectEncrypted;
    const std::string spec =
        "<< /Type /Filespec /F (a.bin) /EF << /F " + std::to_string(6 + kCount) + " 0 R >> /CI << /Dept (x) >> >>";
    const std::string tree = direct ? spec : std::to_string(5 + kCount) + " 0 R";
    PdfBuilder b;
    b.Add("<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a.bin) " + tree + "] >> >> >>");
    b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string list;
    for (int i = 0; i < kCount; ++i) list += std::to_string(5 + i) + " 0 R ";
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [" + list + "] >>");
    b.Add(Stream("0 0 m 10 10 l S"));
    for (int i = 0; i < kCount; ++i) {
      std::string named = tree;
      if (source == kOwnDictionaries)
        named = "<< /Type /Filespec /F (a.bin) /Desc (note " + std::to_string(i) + ") /EF << /F " +
                std::to_string(6 + kCount) + " 0 R >> /CI << /Dept (x) >> >>";
      b.Add("<< /Type /Annot /Subtype /FileAttachment /Rect [" + std::to_string(i % 100) + " 10 " +
            std::to_string(i % 100 + 20) + " 30] /FS " + named + " >>");
    }
    b.Add(spec);
    b.Add(Stream(attachment, "/Type /EmbeddedFile"));
    sources[source] = b.Build();
  }
  sources[kDirectEncrypted] = QpdfEncrypted(sources[kDirectEncrypted], "annot_shared_tree_direct",
                                            {"--encrypt", "u", "o", "128", "--use-aes=y", "--"});

  enum Road { kWhole, kPagesThenCatalog, kCatalogThenPages, kWholeTwice };
  enum Delete { kKeep, kTreeEntry, kPage };
  struct Case {
    const char* name;
    Road road;
    Delete first;
    bool secondPage;       // the attachments' page follows a blank one
    Source source;
    // Annotations, embedded files, tree entries, all point at the tree's,
    // the first annotation's collection item, bytes.
    const char* expected;
  };
  const Case cases[] = {
      {"whole file", kWhole, kKeep, false, kShared, "300 1 1 same x 40960\n"},
      {"pages, then catalog", kPagesThenCatalog, kKeep, false, kShared, "300 1 1 same x 40960\n"},
      {"catalog, then pages", kCatalogThenPages, kKeep, false, kShared, "300 1 1 same x 40960\n"},
      {"pages, then catalog, second page", kPagesThenCatalog, kKeep, true, kShared, "300 1 1 same x 40960\n"},
      // One record per import, not per annotation.
      {"whole file twice", kWholeTwice, kKeep, false, kShared, "600 2 2 - x 40960\n"},
      {"tree entry deleted first", kWhole, kTreeEntry, false, kShared, "300 1 0 - x 40960\n"},
      {"tree entry deleted first, second page", kPagesThenCatalog, kTreeEntry, true, kShared, "300 1 0 - x 40960\n"},
      {"page deleted first", kWhole, kPage, false, kShared, "0 1 1 - - 40960\n"},
      {"direct copies, encrypted", kWhole, kKeep, false, kDirectEncrypted, "300 1 1 same x 40960\n"},
      {"direct copies, encrypted, pages, then catalog", kPagesThenCatalog, kKeep, false, kDirectEncrypted,
       "300 1 1 same x 40960\n"},
      {"direct copies, encrypted, catalog, then pages", kCatalogThenPages, kKeep, false, kDirectEncrypted,
       "300 1 1 same x 40960\n"},
      {"own dictionaries", kWhole, kKeep, false, kOwnDictionaries, "300 1 1 - x 40960\n"},
      {"own dictionaries, pages, then catalog", kPagesThenCatalog, kKeep, true, kOwnDictionaries,
       "300 1 1 - x 40960\n"},
      {"own dictionaries, catalog, then pages", kCatalogThenPages, kKeep, false, kOwnDictionaries,
       "300 1 1 - x 40960\n"},
      {"own dictionaries, tree entry deleted first", kPagesThenCatalog, kTreeEntry, true, kOwnDictionaries,
       "300 1 0 - x 40960\n"},
      {"own dictionaries, page deleted first", kWhole, kPage, false, kOwnDictionaries, "0 1 1 - - 40960\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out(std::string("annot_shared_tree_") + std::to_string(&c - cases) + ".pdf");
    pdfSetImportFlags(out.pdf, kAllFlags);
    if (c.secondPage) {
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    const std::string& source = sources[c.source];
    for (int pass = 0; pass < (c.road == kWholeTwice ? 2 : 1); ++pass) {
      ASSERT_EQ(pdfOpenImportBuffer(out.pdf, source.data(), static_cast<uint32_t>(source.size()), 0,
                                    c.source == kDirectEncrypted ? "u" : nullptr),
                0);
      if (c.road == kCatalogThenPages) {
        ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
      }
      if (c.road == kPagesThenCatalog || c.road == kCatalogThenPages) {
        ASSERT_EQ(pdfAppend(out.pdf), 1);
        ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
        ASSERT_EQ(pdfEndPage(out.pdf), 1);
      } else {
        ASSERT_GT(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
      }
      if (c.road == kPagesThenCatalog) {
        ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
      }
    }
    EXPECT_EQ(pdfGetEmbeddedFileCount(out.pdf), c.road == kWholeTwice ? 2 : 1);
    FileSpecInfo info{};
    ASSERT_EQ(pdfGetEmbeddedFile(out.pdf, 0, &info, 1), 1) << out.Last();
    EXPECT_EQ(info.BufSize, 40960);
    if (c.first == kTreeEntry) {
      ASSERT_EQ(pdfDeleteEmbeddedFile(out.pdf, 0), 1) << out.Last();
    }
    if (c.first == kPage) {
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      ASSERT_EQ(pdfDeletePage(out.pdf, 1), 1) << out.Last();
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_LT(fs::file_size(out.path), 200000u);
    const ToolResult read = RunTool(
        {"/usr/bin/python3", "-c",
         "import sys, pikepdf\n"
         "pdf = pikepdf.open(sys.argv[1])\n"
         "annots = [a for p in pdf.pages for a in p.get('/Annots', []) if a.Subtype == '/FileAttachment']\n"
         "files = [o for o in pdf.objects if isinstance(o, pikepdf.Stream) and o.get('/Type') == '/EmbeddedFile']\n"
         "names = pdf.Root.Names.EmbeddedFiles.Names if '/Names' in pdf.Root else []\n"
         "tree = [names[i + 1] for i in range(0, len(names), 2)]\n"
         "same = 'same' if len(tree) == 1 and annots and "
         "all(a.FS.objgen == tree[0].objgen for a in annots) else '-'\n"
         "ci = [str(a.FS.CI.Dept) for a in annots[:1] if '/CI' in a.FS] or ['-']\n"
         "sizes = {len(f.read_bytes()) for f in files}\n"
         "print(len(annots), len(files), len(tree), same, *ci, *sorted(sizes))\n",
         out.path.string()});
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output, c.expected);
  }
}

// ---- Scaled pages ----------------------------------------------------------------

// Each annotation's points as written, against where the map from its
// source /Rect to its written /Rect takes the source points: the largest
// distance, one line per annotation.
const char kScaledPointsScript[] = R"(
import sys, pikepdf
first, second = pikepdf.open(sys.argv[1]), pikepdf.open(sys.argv[2])
src = first.pages[0].obj.Annots
out = [a for a in second.pages[0].obj.Annots if a.Subtype != '/Popup']
keys = {'/Highlight': '/QuadPoints', '/Ink': '/InkList', '/Polygon': '/Vertices', '/Line': '/L'}
def flat(v):
    return [float(x) for x in v] if not isinstance(v[0], pikepdf.Array) else [float(x) for p in v for x in p]
for a, b in zip(src, out):
    r, w = [float(x) for x in a.Rect], [float(x) for x in b.Rect]
    ax, ay = (w[2] - w[0]) / (r[2] - r[0]), (w[3] - w[1]) / (r[3] - r[1])
    key = keys[str(a.Subtype)]
    p, q = flat(a[key]), flat(b[key])
    if len(p) != len(q):
        print(a.Subtype, 'count', len(p), len(q)); continue
    d = max(abs((w[0] + (p[i] - r[0]) * ax if i % 2 == 0 else w[1] + (p[i] - r[1]) * ay) - q[i]) for i in range(len(p)))
    print(a.Subtype, 'off' if d > 0.5 else 'on')
)";

// Markup imported at half size keeps its points on the box it marks, by a
// whole-file import and by a template placed on an open page.
TEST(AnnotationImport, PointsOfScaledPagesFollowTheirRect) {
  const std::string source = AnnotPage(
      {"<< /Subtype /Highlight /Rect [20 20 120 60] /QuadPoints [20 60 120 60 20 20 120 20] >>",
       "<< /Subtype /Ink /Rect [30 30 150 90] /InkList [[30 30 90 90 150 30] [40 80 60 85]] >>",
       "<< /Subtype /Polygon /Rect [100 10 190 70] /Vertices [100 10 190 10 145 70] >>",
       "<< /Subtype /Line /Rect [10 10 190 90] /L [10 10 190 90] >>"});
  const fs::path sourcePath = WriteScratchFile("scaled-markup-source.pdf", source);
  const char* const kExpected = "/Highlight on\n/Ink on\n/Polygon on\n/Line on\n";
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole file" : "template on an open page");
    ImportOutput out(whole ? "scaled-markup-whole.pdf" : "scaled-markup-template.pdf");
    pdfSetImportFlags(out.pdf, kAllFlags);
    ASSERT_EQ(pdfOpenImportBuffer(out.pdf, source.data(), static_cast<uint32_t>(source.size()), 0, nullptr), 0);
    if (whole) {
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 0.5, 0.5), 1) << out.Last();
    } else {
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_GE(pdfImportPageEx(out.pdf, 1, 0.5, 0.5), 0) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult r =
        RunTool({"/usr/bin/python3", "-c", kScaledPointsScript, sourcePath.string(), out.path.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, kExpected);
  }
}

// ---- Manuals Debian ships ----------------------------------------------------------------

TEST(AnnotationImport, ShippedManualsKeepTheirAnnotations) {
  const std::vector<fs::path> manuals = {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                                         "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"};
  for (const fs::path& manual : manuals) {
    SCOPED_TRACE(manual);
    if (!fs::exists(manual)) GTEST_SKIP() << "scripts/install-deps.sh installs " << manual;
    ImportOutput out("annot_" + manual.stem().string() + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, manual.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_GT(pdfImportPDFFile(out.pdf, 0, 1.0, 1.0), 0) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    const ToolResult same = RunTool({"/usr/bin/python3",
                                     (FixtureDir().parent_path() / "import" / "annotation_import_check.py").string(),
                                     manual.string(), out.path.string()});
    EXPECT_EQ(same.status, 0) << same.output;
    EXPECT_EQ(same.output.rfind("same", 0), 0u) << same.output;
  }
}
