// Flattening a whole form or all annotations: every page keeps showing
// what it showed, now as page content, and the form or the annotations
// are gone from the file. Checked by rendering the same document built
// twice, once as it is and once flattened, and by what qpdf reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/field_support.h"
#include "support/drawn_document.h"
#include "support/pdf_check.h"

using namespace zizi_test;

namespace {

struct Box {
  int x, y, w, h;  // PDF units, page 842 high
};

// Pixels of the page whose colour differs by more than a little between
// the renderings: glyph edges may move by a shade, nothing more.
int Differing(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > 48) {
        ++n;
        break;
      }
  return n;
}

int Ink(const Pixels& p, Box b) {
  int n = 0;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x)
      if (ColorAt(p, x, y) != kWhite) ++n;
  return n;
}

std::string Json(const std::filesystem::path& pdf, const char* key) {
  const ToolResult r = RunTool({"qpdf", "--json", std::string("--json-key=") + key, pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

const Box kText{50, 700, 200, 20}, kOn{50, 650, 20, 20}, kOff{100, 650, 20, 20}, kRadio{150, 650, 20, 20},
    kCombo{50, 600, 100, 20}, kList{200, 530, 100, 60}, kButton{50, 480, 80, 20}, kNested{300, 700, 150, 20};

// Two pages with a drawing and fields of every kind that draws itself.
void BuildForm(PPDF pdf) {
  for (int page = 1; page <= 2; ++page) {
    OpenPageWithFont(pdf);
    ASSERT_EQ(pdfSetFillColor(pdf, kGreen), 1);
    ASSERT_EQ(pdfRectangle(pdf, 400, 100, 100, 100, 1), 1);
    ASSERT_EQ(pdfSetFillColor(pdf, kBlack), 1);
    ASSERT_EQ(pdfWriteTextA(pdf, 400, 80, "Page text"), 1);
    const std::string p = std::to_string(page);
    const int32_t t = pdfCreateTextField(pdf, ("name" + p).c_str(), -1, 0, 0, kText.x, kText.y, kText.w, kText.h);
    ASSERT_GE(t, 0);
    ASSERT_EQ(pdfSetTextFieldValueA(pdf, t, "Flattened", nullptr, 0), 1);
    ASSERT_GE(pdfCreateCheckBox(pdf, ("yes" + p).c_str(), "Yes", 1, -1, kOn.x, kOn.y, kOn.w, kOn.h), 0);
    ASSERT_GE(pdfCreateCheckBox(pdf, ("no" + p).c_str(), "Yes", 0, -1, kOff.x, kOff.y, kOff.w, kOff.h), 0);
    ASSERT_GE(pdfCreateRadioButton(pdf, ("size" + p).c_str(), "S", 1, -1, kRadio.x, kRadio.y, kRadio.w, kRadio.h),
              0);
    const int32_t c = pdfCreateComboBox(pdf, ("fruit" + p).c_str(), 0, -1, kCombo.x, kCombo.y, kCombo.w, kCombo.h);
    ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, c, nullptr, "Apple", 1), 1);
    ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, c, nullptr, "Pear", 0), 1);
    const int32_t l = pdfCreateListBox(pdf, ("items" + p).c_str(), 0, -1, kList.x, kList.y, kList.w, kList.h);
    for (const char* item : {"One", "Two", "Three"})
      ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, l, nullptr, item, std::string(item) == "Two"), 1);
    ASSERT_EQ(pdfSetFieldBackColor(pdf, kYellow), 1);
    const int32_t b = pdfCreateButtonA(pdf, ("send" + p).c_str(), "Send", -1, kButton.x, kButton.y, kButton.w,
                                       kButton.h);
    ASSERT_GE(b, 0);
    ASSERT_EQ(pdfSetFieldFlags(pdf, b, 4 << 3, 0), 1);  // printed
    ASSERT_EQ(pdfSetFieldBackColor(pdf, 0xFFFFFFF1u), 1);  // none again
    const int32_t group = pdfCreateGroupField(pdf, ("addr" + p).c_str(), -1);
    ASSERT_GE(group, 0);
    const int32_t city = pdfCreateTextField(pdf, "city", group, 0, 0, kNested.x, kNested.y, kNested.w, kNested.h);
    ASSERT_EQ(pdfSetTextFieldValueA(pdf, city, "Paris", nullptr, 0), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
  // A reset action that names a field, a script and an open action go with the form.
  const int32_t reset = pdfCreateResetAction(pdf);
  ASSERT_GE(reset, 0);
  ASSERT_EQ(pdfAddFieldToFormAction(pdf, reset, 0, 1), 1);
  ASSERT_GE(pdfAddJavaScriptA(pdf, "init", "var a = 1;"), 0);
  const int32_t js = pdfCreateJSActionA(pdf, "app.alert('x');");
  ASSERT_EQ(pdfAddActionToObj(pdf, 3, 1, js, 0), 1);
}

}  // namespace

TEST(FlattenForm, EveryPageShowsItsFieldsAsContentAndTheFormIsGone) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument form("flatten_form_source.pdf"), flat("flatten_form_flat.pdf");
  BuildForm(form.pdf);
  BuildForm(flat.pdf);
  ASSERT_TRUE(form.Close());
  ASSERT_EQ(pdfFlattenForm(flat.pdf), 1) << flat.LastMessage();
  EXPECT_EQ(pdfGetFieldCount(flat.pdf), 0);
  EXPECT_EQ(pdfGetJavaScriptCount(flat.pdf), 0);
  ASSERT_TRUE(flat.Close());
  ExpectSound(flat.path);

  const std::string acroform = Json(flat.path, "acroform");
  EXPECT_NE(acroform.find("\"fields\": []"), std::string::npos) << acroform;
  EXPECT_NE(Json(form.path, "acroform").find("\"fullname\": \"addr1.city\""), std::string::npos);
  const std::string objects = QpdfObjects(flat.path);
  for (const char* gone : {"/Widget", "/AcroForm", "/JavaScript", "/OpenAction", "/ResetForm"})
    EXPECT_EQ(objects.find(gone), std::string::npos) << gone;

  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const Pixels before = RenderPage(form.path, page, 72), after = RenderPage(flat.path, page, 72);
    ASSERT_GT(before.width, 0);
    // The widgets showed something, and it is still there.
    const Pixels bare = RenderPage(form.path, page, 72, true, true);
    EXPECT_GT(Differing(before, bare), 500);
    EXPECT_LT(Differing(before, after), 60);
    for (const Box& b : {kText, kOn, kRadio, kCombo, kList, kButton, kNested}) EXPECT_GT(Ink(after, b), 20);
  }
}

TEST(FlattenForm, StatesAndEmptyForms) {
  DrawnDocument doc("flatten_form_states.pdf");
  // Without fields there is nothing to do, even without a page.
  EXPECT_EQ(pdfFlattenForm(doc.pdf), 1);
  OpenPageWithFont(doc.pdf);
  ASSERT_GE(pdfCreateTextField(doc.pdf, "t", -1, 0, 0, 50, 50, 100, 20), 0);
  EXPECT_EQ(pdfFlattenForm(doc.pdf), 0);
  EXPECT_NE(doc.LastMessage().find("Open page detected"), std::string::npos) << doc.LastMessage();
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  EXPECT_EQ(pdfFlattenForm(doc.pdf), 1);
  EXPECT_EQ(pdfGetFieldCount(doc.pdf), 0);
  // Fields can be made again afterwards.
  ASSERT_EQ(pdfEditPage(doc.pdf, 1), 1);
  EXPECT_EQ(pdfCreateTextField(doc.pdf, "t", -1, 0, 0, 50, 50, 100, 20), 0);
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  ASSERT_TRUE(doc.Close());
}

// The conformance check flattens keeping signature fields: the signature
// field and the group above it stay, without its action and colours; the
// other fields leave use.
TEST(FlattenForm, KeepingSignaturesLeavesThemAndTheirGroups) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  DrawnDocument doc("flatten_form_signature.pdf");
  PPDF pdf = doc.pdf;
  ZADADU::CPDF& d = Doc(pdf);
  OpenPageWithFont(pdf);
  ASSERT_GE(pdfCreateTextField(pdf, "plain", -1, 0, 0, 50, 700, 100, 20), 0);
  const int32_t group = pdfCreateGroupField(pdf, "signer", -1);
  const int32_t sig = pdfCreateTextField(pdf, "sig", group, 0, 0, 50, 600, 100, 40);
  ASSERT_GE(sig, 0);
  const int32_t js = pdfCreateJSActionA(pdf, "app.alert('sig');");
  ASSERT_EQ(pdfAddActionToObj(pdf, 4, 3, js, sig), 1);
  ASSERT_EQ(pdfSetFieldColor(pdf, sig, 0, 0, kYellow), 1);
  // No export makes signature fields yet: a text field becomes one.
  ZADADU::CField* field = d.acroForm.At(sig);
  field->type = field->groupType = ZADADU::kFieldSignature;
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(d.FlattenForm(true), 0);
  EXPECT_FALSE(d.acroForm.At(0)->InUse());
  EXPECT_TRUE(d.acroForm.At(group)->InUse());
  EXPECT_TRUE(field->InUse());
  EXPECT_EQ(field->action, nullptr);
  EXPECT_EQ(field->backColor, ZADADU::kNoAppearanceColor);
  ASSERT_TRUE(doc.Close());
  ExpectSound(doc.path);
  const std::string acroform = Json(doc.path, "acroform");
  EXPECT_NE(acroform.find("\"fullname\": \"signer.sig\""), std::string::npos) << acroform;
  EXPECT_EQ(acroform.find("\"plain\""), std::string::npos) << acroform;
  EXPECT_EQ(QpdfObjects(doc.path).find("app.alert"), std::string::npos);
}

namespace {

const Box kStamp{50, 600, 100, 80}, kNote{300, 600, 30, 30}, kLink{50, 300, 100, 20};

// Stamps and notes with appearances drawn through the exports, a link and
// a hidden stamp, on two pages.
void BuildAnnots(PPDF pdf) {
  for (int page = 1; page <= 2; ++page) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfSetFillColor(pdf, kGreen), 1);
    ASSERT_EQ(pdfRectangle(pdf, 400, 100, 100, 100, 0), 1);
    const int32_t stamp = pdfStampAnnotA(pdf, 0, kStamp.x, kStamp.y, kStamp.w, kStamp.h, "A", "", "");
    const int32_t note = pdfTextAnnotA(pdf, kNote.x, kNote.y, kNote.w, kNote.h, "A", "note", 0, 0);
    ASSERT_EQ(pdfSetAnnotFlags(pdf, 2), 1);  // hidden, printed
    const int32_t hidden = pdfStampAnnotA(pdf, 0, 50, 400, 100, 80, "A", "", "");
    ASSERT_EQ(pdfSetAnnotFlags(pdf, 0), 1);
    ASSERT_EQ(pdfSetAnnotFlags(pdf, 4), 1);
    for (auto [handle, color] : {std::pair{stamp, kRed}, {note, kBlue}, {hidden, kRed}}) {
      ASSERT_GE(pdfCreateAnnotAP(pdf, handle), 0);
      ASSERT_EQ(pdfSetFillColor(pdf, color), 1);
      ASSERT_EQ(pdfRectangle(pdf, 0, 0, 30, 30, 0), 1);
      ASSERT_EQ(pdfEndTemplate(pdf), 1);
    }
    ASSERT_EQ(pdfSetLineWidth(pdf, 0), 1);  // a link without a border shows nothing
    ASSERT_GE(pdfWebLinkA(pdf, kLink.x, kLink.y, kLink.w, kLink.h, "https://example.org"), 0);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
}

}  // namespace

TEST(FlattenAnnots, StampsAndNotesBecomeContent) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument source("flatten_annots_source.pdf"), flat("flatten_annots_flat.pdf"), kept("flatten_annots_kept.pdf");
  BuildAnnots(source.pdf);
  BuildAnnots(flat.pdf);
  BuildAnnots(kept.pdf);
  ASSERT_TRUE(source.Close());

  // Links, sounds and file attachments stay with flag 2.
  EXPECT_EQ(pdfFlattenAnnots(kept.pdf, 2), 2);
  ASSERT_TRUE(kept.Close());
  EXPECT_EQ(pdfFlattenAnnots(flat.pdf, 0), 0) << flat.LastMessage();
  ASSERT_TRUE(flat.Close());
  ExpectSound(flat.path);
  ExpectSound(kept.path);

  EXPECT_EQ(Json(flat.path, "pages").find("/Subtype"), std::string::npos);
  EXPECT_EQ(QpdfObjects(flat.path).find("/Annots"), std::string::npos);
  const std::string keptObjects = QpdfObjects(kept.path);
  EXPECT_EQ(CountOf(keptObjects, "/Subtype /Link"), 2u) << keptObjects;
  EXPECT_EQ(CountOf(keptObjects, "/Subtype /Stamp"), 0u);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const Pixels before = RenderPage(source.path, page, 72), after = RenderPage(flat.path, page, 72);
    ASSERT_GT(before.width, 0);
    EXPECT_EQ(Differing(before, after), 0);
    // ColorAt reads 0xRRGGBB.
    EXPECT_TRUE(Near(ColorAt(after, kStamp.x + 15, kStamp.y + 15), 0xFF0000));
    EXPECT_TRUE(Near(ColorAt(after, kNote.x + 15, kNote.y + 15), 0x0000FF));
    EXPECT_EQ(Ink(after, {50, 400, 100, 80}), 0);  // hidden: removed without being drawn
  }
}

TEST(FlattenAnnots, RefusedWithAnOpenPage) {
  DrawnDocument doc("flatten_annots_open.pdf");
  ASSERT_EQ(pdfAppend(doc.pdf), 1);
  EXPECT_LT(pdfFlattenAnnots(doc.pdf, 0), 0);
  EXPECT_NE(doc.LastMessage().find("Open page detected"), std::string::npos) << doc.LastMessage();
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  EXPECT_EQ(pdfFlattenAnnots(doc.pdf, 0), 0);
  ASSERT_TRUE(doc.Close());
}

// A later pass counts only what the pages still show: a link kept by one
// pass and flattened by the next leaves nothing, however often it is asked,
// and a deleted link that a pass keeps is not left either.
TEST(FlattenAnnots, LaterPassesCountOnlyWhatIsLeft) {
  if (!HaveTool("pdftotext") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  struct Case {
    const char* name;
    bool deleteLink;
    std::vector<std::pair<int32_t, int32_t>> passes;  // flags, result
  };
  const Case cases[] = {
      {"kept_then_flattened", false, {{2, 1}, {0, 0}, {0, 0}}},
      {"one_pass", false, {{0, 0}}},
      {"deleted_link_kept", true, {{2, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnDocument doc(std::string("flatten_again_") + c.name + ".pdf");
    OpenPageWithFont(doc.pdf);
    const int32_t link = pdfWebLinkA(doc.pdf, 100, 500, 100, 20, "https://example.org");
    ASSERT_GE(link, 0);
    ASSERT_GE(pdfFreeTextAnnotA(doc.pdf, 100, 300, 200, 50, "me", "Body", 0), 0);
    if (c.deleteLink) {
      ASSERT_EQ(pdfDeleteAnnotation(doc.pdf, link), 1);
    }
    ASSERT_EQ(pdfEndPage(doc.pdf), 1);
    for (auto [flags, want] : c.passes) EXPECT_EQ(pdfFlattenAnnots(doc.pdf, flags), want) << flags;
    EXPECT_EQ(pdfGetAnnotCount(doc.pdf), 0);
    ASSERT_TRUE(doc.Close());
    EXPECT_EQ(QpdfObjects(doc.path).find("/Annots"), std::string::npos);
    EXPECT_NE(PdfToText(doc.path, 1).find("Body"), std::string::npos) << PdfToText(doc.path, 1);
  }
}
