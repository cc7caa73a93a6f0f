// Field appearances: every widget the engine writes shows itself in a
// reader that does not build appearances (no /NeedAppearances), which the
// tests check by rendering with and without the annotations.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/field_support.h"
#include "output/page.h"
#include "support/drawn_document.h"
#include "support/pdf_check.h"

using namespace zizi_test;

namespace {

struct Box {
  int x, y, w, h;  // PDF units, page 842 high
};

// Pixels inside the box where the two renderings differ.
int Differing(const Pixels& with, const Pixels& without, Box b) {
  int n = 0;
  for (int y = b.y + 1; y < b.y + b.h - 1; ++y)
    for (int x = b.x + 1; x < b.x + b.w - 1; ++x)
      if (ColorAt(with, x, y) != ColorAt(without, x, y)) ++n;
  return n;
}

// Pixels inside the box of exactly colour.
int OfColor(const Pixels& p, Box b, uint32_t color) {
  int n = 0;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x)
      if (ColorAt(p, x, y) == color) ++n;
  return n;
}

// Pixels inside the box with ink on them (text or marks in black).
int Ink(const Pixels& p, Box b) {
  int n = 0;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x) {
      const uint32_t c = ColorAt(p, x, y);
      if (((c >> 16) & 0xFF) < 200 && ((c >> 8) & 0xFF) < 200 && (c & 0xFF) < 200) ++n;
    }
  return n;
}

}  // namespace

TEST(FieldAppearance, EveryWidgetShowsItselfWithoutNeedAppearances) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf") || !HaveTool("pdffonts")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("field_appearances.pdf");
  PPDF pdf = doc.pdf;
  OpenPageWithFont(pdf);
  const Box text{50, 700, 200, 20}, emptyText{300, 700, 200, 20}, on{50, 650, 20, 20}, off{100, 650, 20, 20},
      radio{50, 600, 20, 20}, combo{50, 550, 100, 20}, list{200, 480, 100, 60}, button{50, 450, 80, 20};
  const int32_t t = pdfCreateTextField(pdf, "name", -1, 0, 0, text.x, text.y, text.w, text.h);
  ASSERT_GE(t, 0);
  ASSERT_EQ(pdfSetTextFieldValueA(pdf, t, "Hello world", nullptr, 0), 1);
  ASSERT_GE(pdfCreateTextField(pdf, "empty", -1, 0, 0, emptyText.x, emptyText.y, emptyText.w, emptyText.h), 0);
  ASSERT_GE(pdfCreateCheckBox(pdf, "yes", "Yes", 1, -1, on.x, on.y, on.w, on.h), 0);
  ASSERT_GE(pdfCreateCheckBox(pdf, "no", "Yes", 0, -1, off.x, off.y, off.w, off.h), 0);
  ASSERT_EQ(pdfSetCheckBoxChar(pdf, 1), 1);  // circle
  ASSERT_GE(pdfCreateRadioButton(pdf, "size", "S", 1, -1, radio.x, radio.y, radio.w, radio.h), 0);
  const int32_t c = pdfCreateComboBox(pdf, "fruit", 0, -1, combo.x, combo.y, combo.w, combo.h);
  ASSERT_GE(c, 0);
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, c, nullptr, "Apple", 1), 1);
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, c, nullptr, "Pear", 0), 1);
  const int32_t l = pdfCreateListBox(pdf, "items", 0, -1, list.x, list.y, list.w, list.h);
  ASSERT_GE(l, 0);
  for (const char* item : {"One", "Two", "Three", "Four"})
    ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, l, nullptr, item, std::string(item) == "Two"), 1);
  ASSERT_EQ(pdfSetFieldBackColor(pdf, kYellow), 1);
  ASSERT_GE(pdfCreateButtonA(pdf, "send", "Send", -1, button.x, button.y, button.w, button.h), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  ExpectSound(doc.path);

  const Pixels with = RenderPage(doc.path, 1, 72), without = RenderPage(doc.path, 1, 72, true, true);
  ASSERT_GT(with.width, 0);
  ASSERT_GT(without.width, 0);
  for (const Box& b : {text, on, off, radio, combo, list, button}) EXPECT_GT(Differing(with, without, b), 0) << b.x << "," << b.y;
  // Text from the value; a check mark only when on; the radio button's round mark.
  const Box textInside{text.x + 2, text.y + 2, text.w - 4, text.h - 4};
  EXPECT_GT(Ink(with, textInside), 20);
  EXPECT_EQ(Ink(with, {emptyText.x + 2, emptyText.y + 2, emptyText.w - 4, emptyText.h - 4}), 0);
  // The check mark's face is not among the test fonts: its glyph is checked in the stream.
  EXPECT_EQ(Ink(with, {off.x + 3, off.y + 3, off.w - 6, off.h - 6}), 0);
  EXPECT_GT(Ink(with, {radio.x + 7, radio.y + 7, 6, 6}), 20);  // the filled centre
  EXPECT_EQ(Ink(with, {radio.x + 1, radio.y + 1, 2, 2}), 0);    // a round mark leaves the corner
  EXPECT_GT(Ink(with, {combo.x + 2, combo.y + 2, combo.w - 4, combo.h - 4}), 20);
  // The list's selection bar in RGB 9, 36, 106 and the button's face colour.
  EXPECT_GT(OfColor(with, list, 0x09246A), 100);
  EXPECT_GT(OfColor(with, button, 0xFFFF00), 100);

  const std::string widgets = FieldScript("appearance_check.py", doc.path);
  for (const char* line : {"widget name ap=stream da=Tf,g shows=N", "widget empty ap=stream da=Tf,g shows=", "widget yes ap=Off,Yes da=Tf,g shows=Yes", "widget no ap=Off,Yes da=Tf,g shows=Yes",
                           "widget fruit ap=stream da=Tf,g shows=N", "widget items ap=stream da=Tf,g shows=N",
                           "widget send ap=stream da=Tf,g shows=N"})
    EXPECT_TRUE(HasLine(widgets, line)) << line << "\n" << widgets;
  EXPECT_TRUE(HasLine(widgets, "widget size ap=Off,S da=Tf,g shows=S")) << widgets;
  EXPECT_EQ(ReadWholeFile(doc.path).find("/NeedAppearances"), std::string::npos);
  const ToolResult fonts = RunTool({"pdffonts", doc.path.string()});
  EXPECT_NE(fonts.output.find("Helvetica"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find("ZapfDingbats"), std::string::npos) << fonts.output;
}

// Combo and list boxes with the sort flag show and list their options in
// text order, whatever order they were added in; the selection stays with
// its option.
TEST(FieldAppearance, SortedChoicesShowTheirOptionsInOrder) {
  if (!HaveTool("pdftotext") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("field_sorted.pdf");
  PPDF pdf = doc.pdf;
  OpenPageWithFont(pdf);
  const int32_t c = pdfCreateComboBox(pdf, "fruit", 1, -1, 50, 700, 100, 20);
  const int32_t l = pdfCreateListBox(pdf, "items", 1, -1, 200, 600, 100, 80);
  const int32_t u = pdfCreateListBox(pdf, "plain", 0, -1, 350, 600, 100, 80);
  for (const int32_t f : {c, l, u}) {
    ASSERT_GE(f, 0);
    for (const char* item : {"Pear", "Apple", "Fig"})
      ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, f, nullptr, item, std::string(item) == "Fig"), 1);
  }
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  ExpectSound(doc.path);
  const std::string options = RunTool({"/usr/bin/python3", "-c",
                                       "import sys, pikepdf\n"
                                       "pdf = pikepdf.open(sys.argv[1])\n"
                                       "for f in pdf.Root.AcroForm.Fields:\n"
                                       "  print(str(f.T), ','.join(str(o) for o in f.Opt), str(f.get('/V', '')))",
                                       doc.path.string()})
                                  .output;
  EXPECT_EQ(options, "fruit Apple,Fig,Pear Fig\nitems Apple,Fig,Pear Fig\nplain Pear,Apple,Fig Fig\n");
  // The list's lines from the top: sorted, and as added without the flag.
  const std::string text = RunTool({"pdftotext", "-x", "200", "-y", "160", "-W", "100", "-H", "90",
                                    doc.path.string(), "-"}).output;
  EXPECT_LT(text.find("Apple"), text.find("Fig")) << text;
  EXPECT_LT(text.find("Fig"), text.find("Pear")) << text;
  const std::string plain = RunTool({"pdftotext", "-x", "350", "-y", "160", "-W", "100", "-H", "90",
                                     doc.path.string(), "-"}).output;
  EXPECT_LT(plain.find("Pear"), plain.find("Apple")) << plain;
}

namespace {

// The open page's fields flattened one by one, as the form flattener
// drives them, then taken out of use.
void FlattenPageFields(PPDF pdf) {
  ZADADU::CPDF& d = Doc(pdf);
  for (void* item : d.openPage->fields) {
    auto* field = static_cast<ZADADU::CField*>(item);
    ZADADU::EngineResult r = 0;
    switch (field->type) {
      case ZADADU::kFieldPushButton: r = d.FlattenButton(static_cast<ZADADU::CButtonField*>(field)); break;
      case ZADADU::kFieldCheckBox: r = d.FlattenCheckBox(field); break;
      case ZADADU::kFieldComboBox: r = d.FlattenComboBox(field); break;
      case ZADADU::kFieldListBox: r = d.FlattenListBox(field); break;
      case ZADADU::kFieldText: r = d.FlattenTextField(field); break;
      default: break;
    }
    ASSERT_EQ(r, 0) << field->type;
  }
  for (void* item : d.openPage->fields) static_cast<ZADADU::CField*>(item)->TakeOutOfUse();
}

}  // namespace

// Each visible field draws into the page what its widget shows; a hidden
// field draws nothing. Page 1 flattens fields drawn directly, page 2 fields
// whose appearance was built (placed as templates).
TEST(FormFlattening, FieldsDrawIntoThePageWhatTheyShow) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("field_flatten.pdf");
  PPDF pdf = doc.pdf;
  ZADADU::CPDF& d = Doc(pdf);
  const Box text{50, 700, 200, 20}, byDefault{300, 700, 200, 20}, hidden{50, 650, 200, 20}, on{50, 600, 20, 20},
      off{100, 600, 20, 20}, combo{50, 550, 100, 20}, list{200, 480, 100, 60}, button{50, 450, 80, 20};
  for (int page = 1; page <= 2; ++page) {
    OpenPageWithFont(pdf);
    const int32_t t = pdfCreateTextField(pdf, "name", -1, 0, 0, text.x, text.y, text.w, text.h);
    ASSERT_EQ(pdfSetTextFieldValueA(pdf, t, "Flattened", nullptr, 0), 1);
    const int32_t dv = pdfCreateTextField(pdf, "dv", -1, 0, 0, byDefault.x, byDefault.y, byDefault.w, byDefault.h);
    ASSERT_EQ(pdfSetTextFieldValueA(pdf, dv, nullptr, "Defaulted", 0), 1);
    const int32_t hide = pdfCreateTextField(pdf, "hid", -1, 0, 0, hidden.x, hidden.y, hidden.w, hidden.h);
    ASSERT_EQ(pdfSetTextFieldValueA(pdf, hide, "Hidden", nullptr, 0), 1);
    d.acroForm.At(hide)->annotFlags = 2 | 4;
    ASSERT_GE(pdfCreateCheckBox(pdf, "yes", "Yes", 1, -1, on.x, on.y, on.w, on.h), 0);
    ASSERT_GE(pdfCreateCheckBox(pdf, "no", "Yes", 0, -1, off.x, off.y, off.w, off.h), 0);
    const int32_t c = pdfCreateComboBox(pdf, "fruit", 0, -1, combo.x, combo.y, combo.w, combo.h);
    ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, c, nullptr, "Apple", 1), 1);
    const int32_t l = pdfCreateListBox(pdf, "items", 0, -1, list.x, list.y, list.w, list.h);
    for (const char* item : {"One", "Two", "Three"})
      ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, l, nullptr, item, std::string(item) == "Two"), 1);
    ASSERT_EQ(pdfSetFieldBackColor(pdf, kYellow), 1);
    const int32_t b = pdfCreateButtonA(pdf, "send", "Send", -1, button.x, button.y, button.w, button.h);
    ASSERT_GE(b, 0);
    d.acroForm.At(b)->annotFlags = 4;  // printed
    ASSERT_EQ(pdfSetFieldBackColor(pdf, 0xFFFFFFF1u), 1);  // none again
    if (page == 2) {
      // Appearances built as at close, then placed.
      ASSERT_EQ(pdfEndPage(pdf), 1);
      ASSERT_EQ(d.CreateFieldAppearances(), 0);
      ASSERT_EQ(pdfEditPage(pdf, 2), 1);
    }
    FlattenPageFields(pdf);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
  ASSERT_TRUE(doc.Close());
  ExpectSound(doc.path);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const Pixels p = RenderPage(doc.path, page, 72);
    ASSERT_GT(p.width, 0);
    EXPECT_GT(Ink(p, {text.x + 2, text.y + 2, text.w - 4, text.h - 4}), 20);
    // A built appearance shows the value only; drawn directly, the default value shows.
    EXPECT_EQ(Ink(p, {byDefault.x + 2, byDefault.y + 2, byDefault.w - 4, byDefault.h - 4}) > 20, page == 1);
    EXPECT_EQ(Ink(p, {hidden.x - 2, hidden.y - 2, hidden.w + 4, hidden.h + 4}), 0);
    EXPECT_EQ(Ink(p, {off.x + 3, off.y + 3, off.w - 6, off.h - 6}), 0);
    EXPECT_GT(Ink(p, off), 20);  // its border
    EXPECT_GT(Ink(p, {combo.x + 2, combo.y + 2, combo.w - 4, combo.h - 4}), 20);
    EXPECT_GT(OfColor(p, list, 0x09246A), 100);
    EXPECT_GT(OfColor(p, button, 0xFFFF00), 100);
    const std::string words = PdfToText(doc.path, page);
    for (const char* word : {"Flattened", "Apple", "Two", "Send"}) EXPECT_NE(words.find(word), std::string::npos) << word;
    EXPECT_EQ(words.find("Defaulted") != std::string::npos, page == 1);
    EXPECT_EQ(words.find("Hidden"), std::string::npos);
  }
  EXPECT_EQ(FieldScript("appearance_check.py", doc.path), "");
}

// Standard fonts switched off by the caller are on while the file is
// written: a text field and a check box close and draw as with them on
// (the check mark in ZapfDingbats, not a "4" in another face).
TEST(FieldAppearance, FieldsCloseAlikeWithStandardFontsOff) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf") || !HaveTool("pdffonts")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  Pixels renders[2];
  std::string fonts[2];
  for (const int standard : {1, 0}) {
    SCOPED_TRACE(standard ? "standard fonts on" : "standard fonts off");
    DrawnDocument doc(standard ? "fields-standard-on.pdf" : "fields-standard-off.pdf");
    ASSERT_EQ(pdfSetUseStdFonts(doc.pdf, standard), 1);
    ASSERT_EQ(pdfAppend(doc.pdf), 1);
    const int32_t t = pdfCreateTextField(doc.pdf, "name", -1, 0, 0, 50, 700, 200, 20);
    ASSERT_GE(t, 0) << doc.LastMessage();
    ASSERT_EQ(pdfSetTextFieldValueA(doc.pdf, t, "Hello world", nullptr, 0), 1) << doc.LastMessage();
    ASSERT_GE(pdfCreateCheckBox(doc.pdf, "yes", "Yes", 1, -1, 50, 650, 20, 20), 0) << doc.LastMessage();
    ASSERT_EQ(pdfEndPage(doc.pdf), 1);
    ASSERT_TRUE(doc.Close());
    renders[standard] = doc.Render();
    fonts[standard] = RunTool({"pdffonts", doc.path.string()}).output;
  }
  EXPECT_NE(fonts[0].find("ZapfDingbats"), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[0].find("Helvetica"), std::string::npos) << fonts[0];
  ASSERT_GT(renders[0].width, 0);
  EXPECT_EQ(renders[0].rgb, renders[1].rgb);
  EXPECT_GT(Ink(renders[0], {52, 702, 196, 16}), 20);
}
