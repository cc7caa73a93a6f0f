// Form-field values and queries through the exported functions: text
// values, choice options, export values and check states as qpdf, pikepdf
// and pdftk read them, the field record, the export-value queries, the tab
// order and the refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/field_support.h"
#include "document/pages_support.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// Copies exactly length bytes, so a zero inside the value is kept and no terminator is needed. A
// null pointer becomes "<null>", which turns a missing value into a readable mismatch instead of a
// crash. The length must not be negative, because it converts to a huge unsigned size.
std::string Text(const char* text, int32_t length) { return text != nullptr ? std::string(text, length) : "<null>"; }

}  // namespace

TEST(FieldValues, ValuesReadBackThroughQpdfPikepdfAndPdftk) {
  // The skip comes before the document is created, so a machine without pdftk does no work here
  // and leaves no half-checked file.
  if (!HaveTool("pdftk")) GTEST_SKIP() << "pdftk is missing";
  ExportDocument doc;
  doc.Create("field-values.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfSetNeedAppearance(pdf, 1), 1);
  OpenPageWithFont(pdf);
  // The -1 gives the field no parent. The last number before the position is the maximum length, 0
  // here and 32 for "street" in the record test, where pdfGetMaxFieldLen reads it back.
  const int32_t name = pdfCreateTextField(pdf, "name", -1, 0, 0, 50, 700, 200, 20);
  const int32_t city = pdfCreateTextField(pdf, "city", -1, 0, 0, 50, 670, 200, 20);
  // Two widgets of one field "a": the parent holds the value.
  const int32_t a1 = pdfCreateTextField(pdf, "a", -1, 0, 0, 50, 640, 100, 20);
  ASSERT_GE(pdfCreateTextField(pdf, "a", -1, 0, 0, 160, 640, 100, 20), 0);
  const int32_t colour = pdfCreateComboBox(pdf, "colour", 0, -1, 50, 600, 100, 20);
  const int32_t fruit = pdfCreateComboBox(pdf, "fruit", 0, -1, 160, 600, 100, 20);
  const int32_t items = pdfCreateListBox(pdf, "items", 0, -1, 50, 500, 100, 80);
  const int32_t agree = pdfCreateCheckBox(pdf, "agree", "Yes", 0, -1, 50, 450, 15, 15);
  const int32_t shape = pdfCreateRadioButton(pdf, "shape", "round", 1, -1, 50, 420, 15, 15);
  // A null name with shape as parent adds a button to the radio group. The handle in shape is the
  // group itself, and its first button, "round", has a handle of its own.
  const int32_t square = pdfCreateCheckBox(pdf, nullptr, "square", 0, shape, 80, 420, 15, 15);
  for (int32_t h : {name, city, a1, colour, fruit, items, agree, shape, square}) ASSERT_GE(h, 0);

  // The argument after the value is the default value and the last one is the alignment: 1 ends up
  // as /Q 1 in the file and 2 as /Q 2.
  ASSERT_EQ(pdfSetTextFieldValueA(pdf, name, "Ada", "nobody", 1), 1);
  ASSERT_EQ(pdfSetTextFieldValueW(pdf, city, U(u"Z\u00fcrich \u0141\u00f3d\u017a"), U(u"Bern"), 2), 1);
  // The Ex form sets the value alone, so the report line for "a" has neither /DV nor /Q.
  ASSERT_EQ(pdfSetTextFieldValueExA(pdf, a1, "shared"), 1);
  for (const char* option : {"red", "green", "blue"}) ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, colour, nullptr, option, 0), 1);
  // With an export value the option is written as a pair, [ (G) (green2) ], and since it is added
  // selected, /V becomes the export value G and not the display text.
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, colour, "G", "green2", 1), 1);
  // "apple" is added selected on purpose: the typed "quince" below then has a chosen option to
  // displace.
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, fruit, nullptr, "apple", 1), 1);
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, fruit, nullptr, "pear", 0), 1);
  // A typed value: no option is chosen then.
  ASSERT_EQ(pdfSetFieldExpValue(pdf, fruit, INT_MAX, "quince", nullptr, 0), 1);
  for (const char* option : {"a", "bc", "d"}) ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, items, nullptr, option, 0), 1);
  // Option 1 becomes "b2" with export value "B", selected.
  ASSERT_EQ(pdfSetFieldExpValue(pdf, items, 1, "b2", "B", 1), 1);
  // Two of five selected in a list box with multiple selection.
  const int32_t many = pdfCreateListBox(pdf, "many", 0, -1, 160, 500, 100, 80);
  // 0x200000 is the 2097152 in the report line for "many". The first-letter test below then
  // selects "a" and "bc", which gives /I [ 0 1 ].
  ASSERT_EQ(pdfSetFieldFlags(pdf, many, 0x200000, 0), 1);
  for (const char* option : {"a", "bc", "d", "e", "f"})
    ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, many, nullptr, option, option[0] == 'a' || option[0] == 'b'), 1);
  // A check box has one export value, at index 0. "Sure" replaces the "Yes" from creation and the
  // final 1 switches the box on, so /V and /AS both become /Sure. The default state is set after
  // the renaming, and /DV carries the new name too.
  ASSERT_EQ(pdfSetFieldExpValue(pdf, agree, 0, nullptr, "Sure", 1), 1);
  ASSERT_EQ(pdfSetCheckBoxDefState(pdf, agree, 1), 1);
  // The second button becomes the group's default and is switched on.
  ASSERT_EQ(pdfSetCheckBoxDefState(pdf, square, 1), 1);
  // "round" was created switched on. Turning "square" on must turn it off, which the two shape
  // lines show: the first widget's state is /Off, the second's is /square.
  ASSERT_EQ(pdfSetCheckBoxState(pdf, square, 1), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // The readers below work on the file on disk, so the page has to be ended and the document
  // closed before any of them runs.
  doc.Close();
  ExpectSound(doc.path);

  const std::string form = FieldCheck(doc.path, "values");
  // HasLine matches whole lines, so an extra or missing key fails. The columns are name, value,
  // default, options, flags, one more number and the widget's state. The options column lists only
  // options without an export value: "items" shows a,d, and its pair [ (B) (b2) ] appears in the
  // keys line. Values set through the W call are written as UTF-16 with the feff mark even when
  // they are plain ASCII, as "Bern" shows.
  for (const char* line : {
           "field name|Ada|nobody||4194304|4|",
           "field city|Z\u00fcrich \u0141\u00f3d\u017a|Bern||4194304|4|",
           "field a|shared|||4194304|4|",
           "field colour|G||red,green,blue|131072|4|",
           "field fruit|quince||apple,pear|131072|4|",
           "field items|B|B|a,d|0|4|",
           "field agree|/Sure|/Sure||0|4|/Sure",
           "field shape|/square|/Off||49152|4|/Off",
           "field shape|/square|/square||49152|4|/square",
           "keys name /V (Ada) /DV (nobody) /Q 1",
           "keys city /V <feff005a00fc00720069006300680020014100f30064017a> /DV <feff004200650072006e> /Q 2",
           "keys a /V (shared)",
           "keys colour /V (G) /Opt [ (red) (green) (blue) [ (G) (green2) ] ]",
           "keys fruit /V (quince) /Opt [ (apple) (pear) ]",
           "keys items /V (B) /DV (B) /Opt [ (a) [ (B) (b2) ] (d) ] /I [ 1 ]",
           "keys agree /V /Sure /DV /Sure /AS /Sure /H /P",
           "keys shape /V /square",
           "field many|a,bc|a,bc|a,bc,d,e,f|2097152|4|",
           "keys many /V [ (a) (bc) ] /DV [ (a) (bc) ] /Opt [ (a) (bc) (d) (e) (f) ] /I [ 0 1 ]",
       })
    EXPECT_TRUE(HasLine(form, line)) << line << "\n" << form;

  // Each expected string ends with a newline, so "FieldValue: B" cannot be satisfied by a longer
  // value that merely starts with B.
  const std::string dump = RunTool({"pdftk", doc.path.string(), "dump_data_fields_utf8"}).output;
  for (const char* value : {"FieldJustification: Center\n", "FieldValue: Ada\n", "FieldValue: shared\n",
                            "FieldValue: Z\u00fcrich \u0141\u00f3d\u017a\n", "FieldValue: quince\n", "FieldValue: B\n",
                            "FieldValue: Sure\n", "FieldValue: square\n", "FieldValueDefault: nobody\n"})
    EXPECT_NE(dump.find(value), std::string::npos) << value << "\n" << dump;

  // The choices and check states survive a fill by another program.
  const fs::path fdf = WriteScratchFile(
      "field-values-fill.fdf",
      "%FDF-1.2\n1 0 obj<</FDF<</Fields[<</T(colour)/V(red)>><</T(items)/V(d)>><</T(agree)/V/Off>>"
      "<</T(shape)/V/round>>]>>>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
  // The fill writes to a second file, so the one under test stays as the library wrote it.
  const fs::path filled = ScratchDir() / "field-values-filled.pdf";
  const ToolResult fill = RunTool({"pdftk", doc.path.string(), "fill_form", fdf.string(), "output", filled.string()});
  ASSERT_EQ(fill.status, 0) << fill.output;
  // The fill replaces values and leaves defaults alone: "items" goes from B to d while its default
  // stays B, and "agree" goes to /Off while its default stays /Sure.
  const std::string after = FieldCheck(filled, "values");
  // Without appearance streams the widgets' states stay as they were.
  for (const char* line : {"field colour|red||red,green,blue|131072|4|", "field items|d|B|a,d|0|4|",
                           "field agree|/Off|/Sure||0|4|/Off", "field shape|/round|/square||49152|4|/Off"})
    EXPECT_TRUE(HasLine(after, line)) << line << "\n" << after;
}

TEST(FieldValues, RecordAndGettersReadTheFieldBack) {
  ExportDocument doc;
  doc.Create("field-record.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  // This fill colour is current while the fields are created, yet the text field reads back
  // textColor 0 below: a field does not pick up the page's fill colour.
  ASSERT_EQ(pdfSetFillColor(pdf, 0x0000FF), 1);
  const int32_t text = pdfCreateTextField(pdf, "street", -1, 0, 32, 50, 700, 200, 20);
  const int32_t box = pdfCreateCheckBox(pdf, "box", "Yes", 0, -1, 50, 650, 15, 15);
  const int32_t combo = pdfCreateComboBox(pdf, "combo", 0, -1, 50, 600, 100, 20);
  const int32_t button = pdfCreateButtonW(pdf, "send", U(u"S\u00e9nd"), -1, 50, 550, 60, 20);
  ASSERT_EQ(pdfAddValToChoiceFieldW(pdf, combo, "E", U(u"\u20ac"), 1), 1);
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, combo, nullptr, "x", 0), 1);
  ASSERT_EQ(pdfSetTextFieldValueW(pdf, text, U(u"Hauptstra\u00dfe 1"), nullptr, 0), 1);

  // A record with a canary after it: the fill stays inside the record.
  struct {
    FieldRecord record;
    uint64_t canary;
  } block;
  // A nonzero pattern fills the record as well as the canary. Members expected to be zero or null,
  // such as deleted and toolTip, therefore pass only if the call really writes them.
  std::memset(&block, 0xA5, sizeof block);
  const uint64_t canary = block.canary;
  ASSERT_EQ(pdfGetField(pdf, text, &block.record), 1);
  EXPECT_EQ(block.canary, canary);
  // r refers to the record inside block, so each later pdfGetField into block.record changes what
  // r shows. Nothing from an earlier fill can be checked after the next one.
  const FieldRecord& r = block.record;
  EXPECT_EQ(r.fieldType, 5);
  EXPECT_EQ(r.deleted, 0);
  EXPECT_EQ(r.handle, text);
  EXPECT_EQ(Text(static_cast<const char*>(r.name), r.nameLen), "street");
  EXPECT_EQ(r.bbox[0], 50);
  // The third entry is the right edge, not the width: 50 + 200 = 250.
  EXPECT_EQ(r.bbox[2], 250);
  EXPECT_EQ(r.backColor, static_cast<uint32_t>(-15));
  EXPECT_EQ(r.textColor, 0u);
  EXPECT_EQ(r.parent, -1);
  EXPECT_STREQ(r.fontName, "Helvetica");
  EXPECT_EQ(r.fontSize, 10);
  EXPECT_EQ(r.valueIsUnicode, 1);
  // For a Unicode value the length counts 16-bit units, not bytes: this text has 13.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(r.value), r.valueLen), u"Hauptstra\u00dfe 1");
  EXPECT_EQ(r.toolTip, nullptr);

  ASSERT_EQ(pdfGetField(pdf, box, &block.record), 1);
  // A check box reports its state name as its value: "Off" while it is off, and its export value
  // "Yes" once it is switched on.
  EXPECT_EQ(Text(static_cast<const char*>(r.value), r.valueLen), "Off");
  ASSERT_EQ(pdfSetCheckBoxState(pdf, box, 1), 1);
  ASSERT_EQ(pdfGetField(pdf, box, &block.record), 1);
  EXPECT_EQ(Text(static_cast<const char*>(r.value), r.valueLen), "Yes");
  EXPECT_EQ(r.checked, 1);
  // A combo box reports its chosen display text and its option count.
  ASSERT_EQ(pdfGetField(pdf, combo, &block.record), 1);
  EXPECT_EQ(r.kidCount, 2);
  EXPECT_EQ(r.valueIsUnicode, 1);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(r.value), r.valueLen), u"\u20ac");
  ASSERT_EQ(pdfGetField(pdf, button, &block.record), 1);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(r.value), r.valueLen), u"S\u00e9nd");
  EXPECT_EQ(block.canary, canary);

  EXPECT_EQ(pdfGetFieldCount(pdf), 4);
  EXPECT_EQ(pdfGetPageFieldCount(pdf), 4);
  // The index is the position on the open page, counted from 0 in order of creation, so 2 is the
  // combo box.
  ASSERT_EQ(pdfGetPageField(pdf, 2, &block.record), 1);
  EXPECT_EQ(r.handle, combo);
  EXPECT_EQ(pdfGetFieldType(pdf, combo), 3);
  EXPECT_EQ(pdfGetFieldGroupType(pdf, box), 1);
  EXPECT_EQ(pdfGetFieldOrientation(pdf, text), 0);
  EXPECT_EQ(pdfGetFieldBorderStyle(pdf, text), 0);
  EXPECT_EQ(pdfGetFieldBorderWidth(pdf, text), 1.0);
  EXPECT_EQ(pdfGetMaxFieldLen(pdf, text), 32);
  EXPECT_EQ(pdfGetFieldTextAlign(pdf, button), 1);
  EXPECT_EQ(pdfGetFieldHighlightMode(pdf, box), 3);
  EXPECT_EQ(pdfGetFieldHighlightMode(pdf, text), 0);
  // Creation flags: do-not-spell-check; a button's no-export bit.
  EXPECT_EQ(pdfGetFieldFlags(pdf, text), 0x400000 | 0x20);
  EXPECT_EQ(pdfGetFieldFlags(pdf, button), 4);
  EXPECT_EQ(pdfGetCheckBoxCharEx(pdf, box), '4');
  EXPECT_EQ(pdfGetCheckBoxDefState(pdf, box), 0);
  int32_t space = -1;
  uint32_t color = 1;
  ASSERT_EQ(pdfGetFieldColor(pdf, text, 1, &space, &color), 1);
  EXPECT_EQ(space, 0);
  EXPECT_EQ(color, 0u);
  const char* fieldName = nullptr;
  EXPECT_EQ(pdfGetFieldName(pdf, box, &fieldName), 3);
  EXPECT_STREQ(fieldName, "box");
  // The pointer starts out non-null, so the null check below proves that the getter clears it when
  // there is no tooltip. defValue is prepared the same way further down.
  const void* tip = &tip;
  int32_t unicode = -1;
  EXPECT_EQ(pdfGetFieldToolTip(pdf, text, &tip, &unicode), 0);
  EXPECT_EQ(tip, nullptr);
  const void *value = nullptr, *defValue = &defValue;
  int32_t valueUnicode = 0, defUnicode = 1;
  ASSERT_EQ(pdfGetTextFieldValue(pdf, text, &value, &valueUnicode, &defValue, &defUnicode), 1);
  EXPECT_EQ(valueUnicode, 1);
  // This getter hands out no length, so the text is read up to its terminating zero.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"Hauptstra\u00dfe 1");
  EXPECT_EQ(defValue, nullptr);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);
}

TEST(FieldValues, ExportValuesAndCheckStates) {
  ExportDocument doc;
  doc.Create("field-export-values.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  const int32_t box = pdfCreateCheckBox(pdf, "box", "Yes", 0, -1, 50, 700, 15, 15);
  const int32_t combo = pdfCreateComboBox(pdf, "combo", 0, -1, 50, 650, 100, 20);
  const int32_t list = pdfCreateListBox(pdf, "list", 0, -1, 50, 550, 100, 80);
  // The group gets four buttons: this one, second and third share the export value "1", while
  // other has "2". That split drives the switching checks below.
  const int32_t radio = pdfCreateRadioButton(pdf, "radio", "1", 0, -1, 50, 500, 15, 15);
  const int32_t second = pdfCreateCheckBox(pdf, nullptr, "1", 0, radio, 80, 500, 15, 15);
  const int32_t third = pdfCreateCheckBox(pdf, nullptr, "1", 0, radio, 110, 500, 15, 15);
  const int32_t other = pdfCreateCheckBox(pdf, nullptr, "2", 0, radio, 140, 500, 15, 15);
  const char* value = nullptr;
  // The return value is the length of the value, 3 for "Off", and the text is compared over that
  // many bytes.
  EXPECT_EQ(pdfGetFieldExpValue(pdf, box, &value), 3);
  EXPECT_EQ(Text(value, 3), "Off");
  ASSERT_EQ(pdfSetCheckBoxState(pdf, box, 1), 1);
  EXPECT_EQ(pdfGetFieldExpValue(pdf, box, &value), 3);
  EXPECT_EQ(Text(value, 3), "Yes");

  // A combo box with x chosen: a typed z takes its place.
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, combo, nullptr, "x", 1), 1);
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, combo, "Y", "y", 0), 1);
  // "x" has no export value, so its display text is returned in its place.
  EXPECT_EQ(pdfGetFieldExpValue(pdf, combo, &value), 1);
  EXPECT_EQ(Text(value, 1), "x");
  // INT_MAX stands for typed text instead of an option index. The text does not become an option:
  // "x" loses its selection and the count stays at 2.
  ASSERT_EQ(pdfSetFieldExpValue(pdf, combo, INT_MAX, "z", nullptr, 0), 1);
  EXPECT_EQ(pdfGetFieldExpValue(pdf, combo, &value), 1);
  EXPECT_EQ(Text(value, 1), "z");
  const char *display = nullptr, *exported = nullptr;
  int32_t selected = -1;
  ASSERT_EQ(pdfGetFieldExpValueEx(pdf, combo, 0, &display, &exported, &selected), 1);
  EXPECT_STREQ(display, "x");
  EXPECT_EQ(exported, nullptr);
  EXPECT_EQ(selected, 0);
  ASSERT_EQ(pdfGetFieldExpValueEx(pdf, combo, 1, &display, &exported, &selected), 1);
  EXPECT_STREQ(exported, "Y");
  EXPECT_EQ(pdfGetFieldExpValCount(pdf, combo), 2);

  // A list box hands out its selected values one after another.
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, list, nullptr, "a", 1), 1);
  ASSERT_EQ(pdfAddValToChoiceFieldW(pdf, list, nullptr, U(u"\u20ac"), 1), 1);
  // This list box lacks the 0x200000 flag. Although both options were added selected, the call
  // returns a single byte, for the one added last; compare "many" below, which has the flag and
  // returns both.
  EXPECT_EQ(pdfGetFieldExpValue(pdf, list, &value), 1);
  EXPECT_EQ(Text(value, 1), "\x80");  // the euro sign in Windows-1252
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, list, nullptr, "c", 0), 1);
  // An empty display value deletes the option.
  ASSERT_EQ(pdfSetFieldExpValue(pdf, list, 2, "", nullptr, 0), 1);
  EXPECT_EQ(pdfGetFieldExpValCount(pdf, list), 2);

  // With multiple selection, two of five selected are handed out as one
  // buffer, each value ended by a zero but the last.
  const int32_t many = pdfCreateListBox(pdf, "many", 0, -1, 200, 550, 100, 80);
  ASSERT_EQ(pdfSetFieldFlags(pdf, many, 0x200000, 0), 1);
  for (const char* option : {"a", "bc", "d", "e", "f"})
    ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, many, nullptr, option, option[0] == 'a' || option[0] == 'b'), 1);
  // The length is 4: one byte for "a", one for the zero, two for "bc". The expected string needs
  // its explicit length too, or the literal would end at the zero.
  EXPECT_EQ(pdfGetFieldExpValue(pdf, many, &value), 4);
  EXPECT_EQ(std::string(value, 4), std::string("a\0bc", 4));

  // Three buttons with export value 1 switch together.
  ASSERT_EQ(pdfSetCheckBoxState(pdf, third, 1), 1);
  FieldRecord r;
  // The first button has no variable of its own. radio holds the group's handle and the button
  // takes the next one, hence radio + 1.
  for (int32_t h : {radio + 1, second, third}) {
    ASSERT_EQ(pdfGetField(pdf, h, &r), 1);
    EXPECT_EQ(r.checked, 1) << h;
  }
  ASSERT_EQ(pdfGetField(pdf, other, &r), 1);
  EXPECT_EQ(r.checked, 0);
  EXPECT_EQ(pdfGetFieldExpValCount(pdf, radio), 4);
  // For a button group the index picks a button, here other at 3. The display value is its current
  // state name and the exported value its on-state name, so "Off" and "2" differ until it is
  // switched on.
  ASSERT_EQ(pdfGetFieldExpValueEx(pdf, radio, 3, &display, &exported, &selected), 1);
  EXPECT_STREQ(display, "Off");
  EXPECT_STREQ(exported, "2");
  EXPECT_EQ(selected, 0);
  // Setting a button's export value and state through its group.
  ASSERT_EQ(pdfSetFieldExpValue(pdf, radio, 3, nullptr, "3", 1), 1);
  ASSERT_EQ(pdfGetFieldExpValueEx(pdf, radio, 3, &display, &exported, &selected), 1);
  EXPECT_STREQ(display, "3");
  EXPECT_EQ(selected, 1);
  // Switching on the button now named "3" turns off the three that share "1", since the group
  // holds one value at a time.
  ASSERT_EQ(pdfGetField(pdf, third, &r), 1);
  EXPECT_EQ(r.checked, 0);

  // Defaults: one button the default takes it from the others; a button
  // made off by default changes alone.
  ASSERT_EQ(pdfSetCheckBoxDefState(pdf, second, 1), 1);
  ASSERT_EQ(pdfSetCheckBoxDefState(pdf, other, 1), 1);
  EXPECT_EQ(pdfGetCheckBoxDefState(pdf, second), 0);
  EXPECT_EQ(pdfGetCheckBoxDefState(pdf, other), 1);
  ASSERT_EQ(pdfSetCheckBoxDefState(pdf, third, 0), 1);
  EXPECT_EQ(pdfGetCheckBoxDefState(pdf, other), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);
  const std::string form = FieldCheck(doc.path, "values");
  EXPECT_TRUE(HasLine(form, "keys combo /V (z) /Opt [ (x) [ (Y) (y) ] ]")) << form;
}

TEST(FieldValues, TabOrderSortsThePageWidgets) {
  ExportDocument doc;
  doc.Create("field-tab-order.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  // All four fields share one rectangle, so their order can come only from creation and the index,
  // never from position. Creation numbers them 1000 to 1003.
  for (const char* name : {"delta", "alpha", "charlie", "bravo"})
    ASSERT_GE(pdfCreateTextField(pdf, name, -1, 0, 0, 50, 700, 100, 20), 0);
  EXPECT_EQ(pdfGetFieldIndex(pdf, 0), 1000);
  EXPECT_EQ(pdfGetFieldIndex(pdf, 3), 1003);
  // The first argument is a position on the page, not a handle. "delta" moves from 1000 to 2000
  // and the others keep 1001 to 1003, so sorting yields alpha, charlie, bravo, delta, and each
  // index travels with its field.
  ASSERT_EQ(pdfSetFieldIndex(pdf, 0, 2000), 1);
  ASSERT_EQ(pdfSortFieldsByIndex(pdf), 1);
  FieldRecord r;
  ASSERT_EQ(pdfGetPageField(pdf, 3, &r), 1);
  EXPECT_EQ(Text(static_cast<const char*>(r.name), r.nameLen), "delta");
  EXPECT_EQ(pdfGetFieldIndex(pdf, 3), 2000);
  ASSERT_EQ(pdfGetPageField(pdf, 0, &r), 1);
  EXPECT_EQ(Text(static_cast<const char*>(r.name), r.nameLen), "alpha");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  OpenPageWithFont(pdf);
  const std::vector<std::string> names = {"m", "c", "x", "a", "q", "b", "z", "k", "e", "d", "y", "f"};
  for (const std::string& name : names) ASSERT_GE(pdfCreateTextField(pdf, name.c_str(), -1, 0, 0, 50, 700, 100, 20), 0);
  // The sort by name covers the open page only. Page 1 keeps its index order in the report, where
  // "charlie" still stands before "bravo".
  ASSERT_EQ(pdfSortFieldsByName(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);
  const std::string form = FieldCheck(doc.path, "values");
  EXPECT_TRUE(HasLine(form, "order 1 alpha charlie bravo delta")) << form;
  EXPECT_TRUE(HasLine(form, "order 2 a b c d e f k m q x y z")) << form;
}

TEST(FieldValues, Refusals) {
  ExportDocument doc;
  doc.Create("field-value-errors.pdf");
  PPDF pdf = *doc;
  const size_t none = doc.reports.size();
  // No page is open yet, which is why this check has to run before OpenPageWithFont.
  EXPECT_LT(pdfGetPageFieldCount(pdf), 0);
  doc.ExpectReportedSince(none, 100);
  OpenPageWithFont(pdf);
  const int32_t text = pdfCreateTextField(pdf, "text", -1, 0, 0, 50, 700, 100, 20);
  const int32_t box = pdfCreateCheckBox(pdf, "box", "Yes", 0, -1, 50, 650, 15, 15);
  const int32_t list = pdfCreateListBox(pdf, "list", 0, -1, 50, 550, 100, 80);
  const int32_t combo = pdfCreateComboBox(pdf, "combo", 0, -1, 50, 500, 100, 20);
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, list, nullptr, "red", 0), 1);
  ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, list, nullptr, "blue", 0), 1);
  // Handles count up from 0, so the field count is the first handle that names no field.
  const int32_t count = pdfGetFieldCount(pdf);
  const void* v = nullptr;
  int32_t u = 0;
  const char* s = nullptr;
  FieldRecord r;
  struct Case {
    const char* what;
    // Calls that return 1 on success have 1 subtracted, so success gives 0 and fails the "less
    // than 0" check, while a returned 0 counts as a refusal. Getters that return a length or a
    // setting are passed through unchanged and must be negative themselves, since 0 could be a
    // real result.
    std::function<int32_t()> call;  // 1 or a value on success
    int32_t message;
  };
  const std::vector<Case> cases = {
      {"a handle equal to the count", [&] { return pdfGetTextFieldValue(pdf, count, &v, &u, &v, &u) - 1; }, 140},
      {"a record by no handle", [&] { return pdfGetField(pdf, -1, &r) - 1; }, 140},
      {"a null record", [&] { return pdfGetField(pdf, text, nullptr) - 1; }, 232},
      {"a page field beyond the list", [&] { return pdfGetPageField(pdf, 4, &r) - 1; }, 140},
      {"a tab index beyond the list", [&] { return pdfSetFieldIndex(pdf, 4, 1) - 1; }, 140},
      {"a text value on a check box", [&] { return pdfSetTextFieldValueA(pdf, box, "x", nullptr, 0) - 1; }, 228},
      {"an option of a text field", [&] { return pdfAddValToChoiceFieldA(pdf, text, nullptr, "x", 0) - 1; }, 226},
      {"an empty option", [&] { return pdfAddValToChoiceFieldA(pdf, list, nullptr, "", 0) - 1; }, 150},
      {"Red beside red", [&] { return pdfAddValToChoiceFieldA(pdf, list, nullptr, "Red", 0) - 1; }, 246},
      {"renaming an option to another's text",
       [&] { return pdfSetFieldExpValue(pdf, list, 1, "RED", nullptr, 0) - 1; }, 246},
      {"an option that does not exist", [&] { return pdfSetFieldExpValue(pdf, list, 2, "x", nullptr, 0) - 1; }, 269},
      {"a typed value on a list box", [&] { return pdfSetFieldExpValue(pdf, list, INT_MAX, "x", nullptr, 0) - 1; }, 269},
      {"an empty export value", [&] { return pdfSetFieldExpValue(pdf, box, 0, nullptr, "", 1) - 1; }, 222},
      {"the off state as export value", [&] { return pdfSetFieldExpValue(pdf, box, 0, nullptr, "Off", 1) - 1; }, 115},
      {"an export value of a text field", [&] { return pdfSetFieldExpValue(pdf, text, 0, "x", "X", 1) - 1; }, 242},
      {"a default state of a list box", [&] { return pdfSetCheckBoxDefState(pdf, list, 1) - 1; }, 242},
      {"the export value of a text field", [&] { return pdfGetFieldExpValue(pdf, text, &s); }, 242},
      {"an option beyond the list", [&] { return pdfGetFieldExpValueEx(pdf, combo, 0, &s, &s, &u) - 1; }, 269},
      {"the length of a check box", [&] { return pdfGetMaxFieldLen(pdf, box); }, 228},
      {"the alignment of a list box", [&] { return pdfGetFieldTextAlign(pdf, list); }, 242},
      {"colour type 3", [&] { return pdfGetFieldColor(pdf, text, 3, &u, reinterpret_cast<uint32_t*>(&u)) - 1; }, 234},
  };
  // The cases share one document and depend on each refusal leaving it unchanged. If the empty
  // option or "Red" had been added, the list would have a third entry and index 2 would no longer
  // be missing.
  for (const Case& c : cases) {
    // The report count is taken before each call, so a message from an earlier case cannot satisfy
    // this one.
    const size_t before = doc.reports.size();
    EXPECT_LT(c.call(), 0) << c.what;
    doc.ExpectReportedSince(before, c.message);
  }
  // The UTF-16 form compares exactly: "Red" is a new option there.
  EXPECT_EQ(pdfAddValToChoiceFieldW(pdf, list, nullptr, U(u"Red"), 0), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);
}

namespace {

// What each setter stores, its getter gives back.
TEST(FieldValues, GettersGiveWhatTheSettersStored) {
  ExportDocument doc;
  doc.Create("field-getters.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  // These setters take no field handle: they hold the values for the document, and the getters
  // below read them back before any field exists. The three colours differ, so a mix-up between
  // them would show.
  ASSERT_EQ(pdfSetFieldBackColor(pdf, 0x112233), 1);
  ASSERT_EQ(pdfSetFieldBorderColor(pdf, 0x445566), 1);
  ASSERT_EQ(pdfSetFieldTextColor(pdf, 0x778899), 1);
  ASSERT_EQ(pdfSetBorderStyle(pdf, 3), 1);
  ASSERT_EQ(pdfSetCheckBoxChar(pdf, 2), 1);
  EXPECT_EQ(pdfGetFieldBackColor(pdf), 0x112233);
  EXPECT_EQ(pdfGetFieldBorderColor(pdf), 0x445566);
  EXPECT_EQ(pdfGetFieldTextColor(pdf), 0x778899);
  EXPECT_EQ(pdfGetBorderStyle(pdf), 3);
  EXPECT_EQ(pdfGetCheckBoxChar(pdf), 2);

  const int32_t text = pdfCreateTextField(pdf, "t", -1, 0, 0, 50, 700, 150, 20);
  const int32_t box = pdfCreateCheckBox(pdf, "b", "Yes", 0, -1, 50, 650, 15, 15);
  ASSERT_GE(text, 0);
  ASSERT_GE(box, 0);
  // The arguments are which colour, its colour space and the value. Colour 0 is the background, as
  // the record's backColor confirms at the end.
  ASSERT_EQ(pdfSetFieldColor(pdf, text, 0, 1, 0x10203040), 1);
  ASSERT_EQ(pdfSetFieldColor(pdf, text, 2, 2, 0x80), 1);
  ASSERT_EQ(pdfSetFieldBorderWidth(pdf, text, 2.5), 1);
  ASSERT_EQ(pdfSetFieldOrientation(pdf, text, 90), 1);
  ASSERT_EQ(pdfSetFieldFlags(pdf, text, 0x1 | 0x2 | 0x1000, 0), 1);
  ASSERT_EQ(pdfSetMaxFieldLen(pdf, text, 12), 1);
  ASSERT_EQ(pdfSetFieldTextAlign(pdf, text, 2), 1);
  ASSERT_EQ(pdfSetFieldFontSize(pdf, text, 8), 1);
  // A new check box starts with mode 3, as the record test shows, so reading back 2 proves that
  // the setter took effect.
  ASSERT_EQ(pdfSetFieldHighlightMode(pdf, box, 2), 1);

  int32_t space = -1;
  uint32_t colour = 0;
  ASSERT_EQ(pdfGetFieldColor(pdf, text, 0, &space, &colour), 1);
  EXPECT_EQ(space, 1);
  EXPECT_EQ(colour, 0x10203040u);
  ASSERT_EQ(pdfGetFieldColor(pdf, text, 2, &space, &colour), 1);
  EXPECT_EQ(space, 2);
  EXPECT_EQ(colour, 0x80u);
  EXPECT_DOUBLE_EQ(pdfGetFieldBorderWidth(pdf, text), 2.5);
  EXPECT_EQ(pdfGetFieldOrientation(pdf, text), 90);
  // The field also carries flags from its creation, such as 0x400000, so only the three bits set
  // here are compared.
  EXPECT_EQ(pdfGetFieldFlags(pdf, text) & (0x1 | 0x2 | 0x1000), 0x1 | 0x2 | 0x1000);
  EXPECT_EQ(pdfGetMaxFieldLen(pdf, text), 12);
  EXPECT_EQ(pdfGetFieldTextAlign(pdf, text), 2);
  EXPECT_EQ(pdfGetFieldHighlightMode(pdf, box), 2);
  FieldRecord r;
  ASSERT_EQ(pdfGetField(pdf, text, &r), 1);
  // The font size is read through the record. It started as the 10 chosen in OpenPageWithFont, so
  // 8 can come only from the setter.
  EXPECT_DOUBLE_EQ(r.fontSize, 8);
  EXPECT_EQ(r.backColor, 0x10203040u);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);
}

}  // namespace
