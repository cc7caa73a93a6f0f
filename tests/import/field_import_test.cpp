// Widgets of import files read as form fields: the kinds /FT and /Ff give,
// parents and radio groups, choice values, border styles, the default
// appearance parse, the form's default fonts and calculation order, and
// parent chains that loop or run too deep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "import/pdf_import.h"
#include "import_support.h"
#include "kestrova.h"
#include "output/action.h"
#include "output/field.h"
#include "support/pdf_builder.h"

using namespace ZADADU;
using zizi_test::PdfBuilder;

namespace {

// A memory document and an importer of a file with two pages (objects 3
// and 4), the AcroForm as catalog entry and more objects from 5 on.
struct Harness {
  // Objects 1 to 4 come from SimpleDocument(2), so objects[0] becomes object 5, objects[1] object
  // 6 and so on. The tests rely on this numbering both in their references and in the numbers they
  // pass to Widget.
  explicit Harness(const std::vector<std::string>& objects, const std::string& catalogExtra = "")
      : pdf(pdfNewPDF()) {
    PdfBuilder b = zizi_test::SimpleDocument(2);
    // objects[0] is object 1, the catalog. It is replaced as a whole, so /Pages must be written
    // again, and this has to happen before Build puts the file together.
    if (!catalogExtra.empty()) b.objects[0] = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
    for (const std::string& o : objects) b.Add(o);
    bytes = b.Build();
    pdfCreateNewPDFA(pdf, nullptr);
    // The importer gets a pointer into bytes, not a string of its own. bytes is a member so that
    // this memory lasts as long as the harness.
    opened = pdfOpenImportBuffer(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr);
    importer = Doc().importParser.Get();
    if (importer != nullptr) importer->SetDocument(&Doc());
  }
  ~Harness() { pdfDeletePDF(pdf); }
  CPDF& Doc() { return *DocumentOf(pdf); }
  CAcroForm& Form() { return Doc().acroForm; }

  // The widget object n imported as a field.
  EngineResult Widget(uint32_t n) {
    ObjectText object;
    // A missing object gives -1 here, before any field code runs. Any other result is that of
    // ImportFieldByType, where 0 stands for success, also for a widget that was read but left out.
    if (!importer->GetObject(n, &object)) return -1;
    return importer->ImportFieldByType(n, 0, object.body, object.end);
  }
  // The fields in use, in list order.
  std::vector<CField*> Fields() {
    // Entries not in use are skipped, so an index into this list is not always an index into
    // Form().fields. A widget comes before the parent made for it: after one import with a new
    // parent, [0] is the widget and [1] the parent.
    std::vector<CField*> in;
    for (CField* f : Form().fields)
      if (f->InUse()) in.push_back(f);
    return in;
  }

  PPDF pdf;
  std::string bytes;
  EngineResult opened = -1;
  CPDFImport* importer = nullptr;
};

std::string Text(const DualString* text) {
  if (text == nullptr) return "<none>";
  if (text->ansi != nullptr) return std::string(text->ansi, text->length);
  std::string out;
  for (uint32_t i = 0; i < text->length; ++i) out.push_back(static_cast<char>(text->wide[i]));
  return out;
}

// The export value is stored as a PDF name with its slash. The first character is skipped and the
// length reduced by one: "/Yes" gives "Yes".
std::string OnState(const CField* f) {
  return f->exportValue ? std::string(f->exportValue->text + 1, f->exportValue->Length() - 1) : "<none>";
}

// The trailing blank matters: the tests append the next key directly to this text.
const char* const kRect = "/Type /Annot /Subtype /Widget /Rect [10 10 110 30] ";
// Both states point at object 1, the catalog. For these tests a state only has to be a reference,
// and what it points at is not drawn.
const char* const kOnOff = "/AP << /N << /Off 1 0 R /Yes 1 0 R >> >> ";

// The defaults suit a widget that is left out: with fields at 0 the test stops after the count and
// the other expectations are not looked at.
struct KindCase {
  const char* name;
  std::vector<std::string> objects;  // 5 is the widget
  int32_t fields;                    // fields in use afterwards
  int32_t type = -1;                 // the widget's field
  int32_t parentType = -1;           // its parent's, -1 none
  // -1 means the same as type, which the test fills in.
  int32_t groupType = -1;            // the widget's kid type
  // Expected state of the field's isWidget flag.
  bool fromParent = false;
};

// googletest finds this overload by the argument's type and prints the case name in its messages
// instead of the bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class FieldKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FieldKinds, FromFTAndFf) {
  const KindCase& c = GetParam();
  Harness h(c.objects);
  ASSERT_EQ(h.opened, 0);
  ASSERT_NE(h.importer, nullptr);
  // The result is 0 even for widgets that are left out, so only the field count below tells the
  // two outcomes apart.
  ASSERT_EQ(h.Widget(5), 0);
  const std::vector<CField*> fields = h.Fields();
  ASSERT_EQ(static_cast<int32_t>(fields.size()), c.fields);
  if (c.fields == 0) return;
  CField* widget = fields[0]->parent == nullptr && fields.size() > 1 ? fields[1] : fields[0];
  // The widget is the field without kids. A parent made during the import already has the widget
  // as its kid, so it is passed over wherever it stands in the list.
  for (CField* f : fields)
    if (f->kids.GetCount() == 0) widget = f;
  EXPECT_EQ(widget->type, c.type);
  EXPECT_EQ(widget->groupType, c.groupType < 0 ? c.type : c.groupType);
  EXPECT_EQ(widget->isWidget != 0, c.fromParent);
  EXPECT_EQ(widget->parent != nullptr ? widget->parent->type : -1, c.parentType);
  // The right edge of kRect, which shows that the rectangle was read from the widget even when its
  // type came from the parent.
  EXPECT_DOUBLE_EQ(widget->rect[2], 110);
}

// /Ff chooses within a type. For /Btn, 65536 gives a push button, 32768 a radio button and no flag
// a check box; for /Ch, 131072 gives a combo box and no flag a list box. A second string in a case
// is object 6, the parent or the signature value. A lone radio button gives two fields, because a
// group is made for it.
INSTANTIATE_TEST_SUITE_P(
    Import, FieldKinds,
    ::testing::Values(
        KindCase{"PushButton", {std::string("<<") + kRect + "/FT /Btn /Ff 65536 /T (b) >>"}, 1, kFieldPushButton},
        KindCase{"CheckBox", {std::string("<<") + kRect + "/FT /Btn /T (c) /AS /Yes " + kOnOff + ">>"}, 1,
                 kFieldCheckBox},
        KindCase{"CheckBoxWithoutASIsLeftOut", {std::string("<<") + kRect + "/FT /Btn /T (c) " + kOnOff + ">>"}, 0},
        KindCase{"RadioMakesItsGroup",
                 {std::string("<<") + kRect + "/FT /Btn /Ff 32768 /T (r) /AS /Off " + kOnOff + ">>"}, 2,
                 kFieldCheckBox, kFieldRadioGroup, -1, true},
        KindCase{"Text", {std::string("<<") + kRect + "/FT /Tx /T (t) >>"}, 1, kFieldText},
        KindCase{"Combo", {std::string("<<") + kRect + "/FT /Ch /Ff 131072 /T (c) >>"}, 1, kFieldComboBox},
        KindCase{"List", {std::string("<<") + kRect + "/FT /Ch /T (l) >>"}, 1, kFieldListBox},
        KindCase{"Signature", {std::string("<<") + kRect + "/FT /Sig /T (s) >>"}, 1, kFieldSignature},
        KindCase{"SignedSignatureIsLeftOut", {std::string("<<") + kRect + "/FT /Sig /T (s) /V 6 0 R >>", "<< >>"},
                 0},
        KindCase{"UnknownTypeIsLeftOut", {std::string("<<") + kRect + "/FT /Zz /T (z) >>"}, 0},
        KindCase{"NoTypeNoParentIsLeftOut", {std::string("<<") + kRect + "/T (z) >>"}, 0},
        KindCase{"KidOfText",
                 {std::string("<<") + kRect + "/Parent 6 0 R >>", "<< /FT /Tx /T (p) /Kids [5 0 R] >>"}, 2,
                 kFieldText, kFieldGroup, -1, true},
        KindCase{"KidOfPushButtonParent",
                 {std::string("<<") + kRect + "/Parent 6 0 R >>", "<< /FT /Btn /Ff 65536 /T (p) /Kids [5 0 R] >>"},
                 2, kFieldPushButton, kFieldGroup, kFieldCheckBox, true},
        KindCase{"KidOfRadioParent",
                 {std::string("<<") + kRect + "/Parent 6 0 R /AS /Yes " + kOnOff + ">>",
                  "<< /FT /Btn /Ff 32768 /T (p) /Kids [5 0 R] /V /Yes >>"},
                 // A button of the group stays a check box, as the ones met later are.
                 2, kFieldCheckBox, kFieldRadioGroup, kFieldCheckBox, false},
        KindCase{"KidOfListParent",
                 {std::string("<<") + kRect + "/Parent 6 0 R >>", "<< /FT /Ch /Ff 0 /TI 3 /T (p) /Kids [5 0 R] >>"},
                 2, kFieldListBox, kFieldGroup, kFieldListBox, true},
        KindCase{"KidOfComboParent",
                 {std::string("<<") + kRect + "/Parent 6 0 R >>",
                  "<< /FT /Ch /Ff 131072 /T (p) /Kids [5 0 R] >>"},
                 2, kFieldComboBox, kFieldGroup, kFieldComboBox, true}));

TEST(FieldImport, ParentValuesAndInheritance) {
  // The group holds /V, /DV, /MaxLen and /Q; the kid takes the alignment.
  Harness h({std::string("<<") + kRect + "/Parent 6 0 R >>",
             "<< /FT /Tx /T (p) /V (val) /DV (def) /MaxLen 8 /Q 2 /Kids [5 0 R 7 0 R] >>",
             std::string("<<") + kRect + "/Parent 6 0 R /Q 3 /MaxLen 4 >>"});
  // The order of these calls fixes the list: importing 5 adds the kid and then its parent,
  // importing 7 adds one more kid at the end. Hence f[0] and f[2] are the kids and f[1] is the
  // group.
  ASSERT_EQ(h.Widget(5), 0);
  ASSERT_EQ(h.Widget(7), 0);
  const std::vector<CField*> f = h.Fields();
  ASSERT_EQ(f.size(), 3u);  // one parent for both kids
  CField* group = f[1];
  EXPECT_EQ(group->type, kFieldGroup);
  EXPECT_EQ(Text(group->value.get()), "val");
  EXPECT_EQ(Text(group->defaultValue.get()), "def");
  EXPECT_EQ(group->maxLen, 8);
  EXPECT_EQ(group->textAlign, 2);
  EXPECT_EQ(group->kids.GetCount(), 2);
  // Widget 5 has neither /Q nor /MaxLen, so it takes 2 and 8 from its parent.
  EXPECT_EQ(f[0]->textAlign, 2);
  EXPECT_EQ(f[0]->maxLen, 8);
  EXPECT_EQ(f[2]->textAlign, 0);  // /Q 3 is no alignment, and /Q was given
  // The widget's own /MaxLen wins over the parent's 8.
  EXPECT_EQ(f[2]->maxLen, 4);
  EXPECT_EQ(f[2]->parent, group);
  // A widget met again is not imported twice.
  ASSERT_EQ(h.Widget(5), 0);
  EXPECT_EQ(h.Fields().size(), 3u);
}

TEST(FieldImport, CheckBoxStates) {
  // Five check boxes, objects 5 to 9, each with another way of naming its on state. The name is
  // the state that is not /Off, looked for in /N and, if /N has none, in /D.
  Harness h({std::string("<<") + kRect + "/FT /Btn /T (a) /AS /Off /DV /Off " + kOnOff + ">>",
             std::string("<<") + kRect + "/FT /Btn /T (b) /AS /on /DV /on /MK << /CA (8) >> " +
                 "/AP << /N << /on 1 0 R /Off 1 0 R >> >> >>",
             std::string("<<") + kRect + "/FT /Btn /T (c) /AS /Off /AP << /N << /Off 1 0 R >> /D << /Off 1 0 R "
                                         "/Down 1 0 R >> >> >>",
             std::string("<<") + kRect + "/FT /Btn /T (d) /AS /Off /AP << /N << /Off << >> /Yes 1 0 R >> >> >>",
             std::string("<<") + kRect + "/FT /Btn /T (e) /AS /Off /AP << /N << /Off 1 0 R >> >> >>"});
  for (uint32_t n = 5; n <= 9; ++n) ASSERT_EQ(h.Widget(n), 0) << n;
  const std::vector<CField*> f = h.Fields();
  ASSERT_EQ(f.size(), 3u);  // d: /Off not a reference; e: no on state
  EXPECT_EQ(OnState(f[0]), "Yes");
  EXPECT_EQ(f[0]->checked, 0);
  // A default state of 2 stands for a /DV of /Off, and 1 for a /DV that names the on state, as in
  // the next box.
  EXPECT_EQ(f[0]->defaultState, 2);
  // Without /MK /CA the mark is '4'. The second box gives its own, '8'.
  EXPECT_EQ(f[0]->checkChar[0], '4');
  EXPECT_EQ(OnState(f[1]), "on");
  EXPECT_EQ(f[1]->checked, 1);
  EXPECT_EQ(f[1]->defaultState, 1);
  EXPECT_EQ(f[1]->checkChar[0], '8');
  // /N holds just /Off here, so the on state comes from the pressed appearances in /D.
  EXPECT_EQ(OnState(f[2]), "Down");
}

TEST(FieldImport, RadioGroupTakesNameAndFlags) {
  // 49152 is 32768 + 16384: the radio flag together with a second one. The group must keep the
  // whole value, not just the bit that made it a radio group.
  Harness h({std::string("<<") + kRect + "/FT /Btn /Ff 49152 /T (r) /AS /Yes " + kOnOff + ">>"});
  ASSERT_EQ(h.Widget(5), 0);
  const std::vector<CField*> f = h.Fields();
  ASSERT_EQ(f.size(), 2u);
  CField* group = f[1];
  EXPECT_EQ(group->type, kFieldRadioGroup);
  EXPECT_EQ(group->fieldFlags, 49152u);
  EXPECT_EQ(Text(group->name.get()), "r");
  // Name and flags move to the group, and the button is left without them. Otherwise both would
  // carry the same name.
  EXPECT_EQ(f[0]->name, nullptr);
  EXPECT_EQ(f[0]->fieldFlags, 0u);
  EXPECT_EQ(f[0]->parent, group);
  // /AS /Yes makes this button the checked one, and the group points at it.
  EXPECT_EQ(group->checkedKid, f[0]);
  // The style is chosen before the group is made: a check mark.
  EXPECT_EQ(f[0]->checkChar[0], '4');
}

TEST(FieldImport, ChoiceOptionsAndValues) {
  // An option pair holds the export value first and the shown text second. The three lists test a
  // /V that matches an option, one that matches none, and an array mixing both.
  Harness h({std::string("<<") + kRect + "/FT /Ch /T (a) /Opt [[(a)(Apple)][(b)(Banana)]] /V (Banana) >>",
             std::string("<<") + kRect + "/FT /Ch /T (b) /Opt [[(a)(Apple)][(b)(Banana)]] /V (Cherry) /DV (a) >>",
             std::string("<<") + kRect + "/FT /Ch /T (c) /Opt 8 0 R /V [(x) (b) (y)] /TI 1 >>",
             "[(a) [(b) (Bee)] 12 (d)]"});
  for (uint32_t n = 5; n <= 7; ++n) ASSERT_EQ(h.Widget(n), 0) << n;
  const std::vector<CField*> f = h.Fields();
  ASSERT_EQ(f.size(), 3u);
  ASSERT_EQ(f[0]->options.GetCount(), 2);
  EXPECT_EQ(f[0]->options[0]->selected, 0);
  // "Banana" matches the shown text of the second option. The match is kept as a selection, so no
  // separate value is stored.
  EXPECT_EQ(f[0]->options[1]->selected, 1);
  EXPECT_EQ(f[0]->value, nullptr);
  // "Cherry" matches neither part of an option, so it is kept as the field's value.
  EXPECT_EQ(Text(f[1]->value.get()), "Cherry");
  EXPECT_EQ(Text(f[1]->defaultValue.get()), "a");
  // An element that is no string ends the list.
  ASSERT_EQ(f[2]->options.GetCount(), 2);
  EXPECT_EQ(Text(&f[2]->options[1]->text), "Bee");
  // Of /V [(x) (b) (y)], "b" matches the export value of [(b) (Bee)] and selects it. "x" and "y"
  // match nothing, and the later one is what remains as the value.
  EXPECT_EQ(f[2]->options[1]->selected, 1);
  EXPECT_EQ(Text(f[2]->value.get()), "y");
  EXPECT_EQ(f[2]->topIndex, 1);
}

TEST(FieldImport, BorderStylesAndAppearanceCharacteristics) {
  struct Case {
    const char* bs;
    int32_t style;
    float width;
    std::vector<float> dash;
  };
  // Without /W the width is 1, and an unknown style such as /Q falls back to 0. A dash is expected
  // only in the row with /S /D. In the first row, 6 is three times the width of 2, and no dash is
  // kept.
  const Case cases[] = {
      {"<< /W 2 /D [6] >>", 0, 2, {}},       // within 0.1 of three times the width
      {"<< /W 2 /D [4] /S /D >>", 4, 2, {4}},
      {"<< /W 2 /D [3 2] /S /B >>", 1, 2, {}},
      {"<< /S /I >>", 2, 1, {}},
      {"<< /S /U >>", 3, 1, {}},
      {"<< /S /Q >>", 0, 1, {}},
  };
  for (const Case& c : cases) {
    Harness h({std::string("<<") + kRect + "/FT /Tx /T (t) /BS " + c.bs +
               " /MK << /BC [1 0 0] /BG [0.5] /R 90 >> /H /P /F 6 /Rect [110 30 10 10] >>"});
    ASSERT_EQ(h.Widget(5), 0) << c.bs;
    ASSERT_EQ(h.Fields().size(), 1u);
    CField* f = h.Fields()[0];
    EXPECT_EQ(f->borderStyle, c.style) << c.bs;
    EXPECT_FLOAT_EQ(f->borderWidth, c.width) << c.bs;
    EXPECT_EQ(f->borderDash, c.dash) << c.bs;
    // Red sits in the low byte, so [1 0 0] gives 0xFF.
    EXPECT_EQ(f->borderColor, 0xFFu);
    EXPECT_EQ(f->borderColorSpace, 0);
    // 0.5 * 255 is 127.5, cut to 127. One number makes the colour gray (space 2), while the three
    // numbers of /BC make it RGB (space 0).
    EXPECT_EQ(f->backColor, 127u);
    EXPECT_EQ(f->backColorSpace, 2);
    EXPECT_EQ(f->orientation, 90);
    EXPECT_EQ(f->highlightMode, 3);
    EXPECT_EQ(f->annotFlags, 6u);
    EXPECT_DOUBLE_EQ(f->rect[0], 10);  // the last /Rect, normalised
    EXPECT_DOUBLE_EQ(f->rect[3], 30);
  }
}

// The form's default fonts: Helv, and a name with a blank written "#20".
const char* const kAcroForm = "/AcroForm << /DR << /Font << /Helv 10 0 R /F#20one 11 0 R >> >> /DA (/Helv 0 Tf 0 g) >>";
// The widget becomes object 5. The four empty dictionaries fill 6 to 9, so that the fonts land on
// 10 and 11, the numbers kAcroForm refers to. Adding or removing one would break those references.
std::vector<std::string> FormObjects(const std::string& widget) {
  return {widget, "<< >>", "<< >>", "<< >>", "<< >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
}

// One default appearance text with the state it must leave in the field. Where the text sets no
// valid colour, color and kind are the values the test put in beforehand.
struct DACase {
  const char* name;
  const char* da;
  bool pushButton;
  const char* font;  // resource name of the field's font, "" none
  double size;
  uint32_t color;
  int32_t kind;
  std::string rebuilt = "";  // a push button's text afterwards
};

void PrintTo(const DACase& c, std::ostream* os) { *os << c.name; }

class DAParse : public ::testing::TestWithParam<DACase> {};

TEST_P(DAParse, SetsFontSizeAndColor) {
  const DACase& c = GetParam();
  Harness h(FormObjects("<< >>"), kAcroForm);
  ASSERT_EQ(h.opened, 0);
  // This has to run before the parse: it loads the /DR fonts that a name in the text is matched
  // against.
  ASSERT_EQ(h.importer->ImportAcroFormDict(), 0);
  CField* field = c.pushButton ? new CButtonField(0) : new CField(kFieldText, 0);
  // From here on the field belongs to the form's list, and the test does not delete it.
  ASSERT_NE(h.Form().fields.Push(field), nullptr);
  // A colour that none of the texts produces, so an untouched colour can be told from one set to
  // black.
  field->textColor = 0x123456;
  field->textColorSpace = 0;
  // A push button also keeps the text itself. It is written first, so that the check at the end
  // sees what the parse made of it.
  if (c.pushButton) field->defaultAppearance.Write(c.da, static_cast<uint32_t>(std::strlen(c.da)));
  const auto* p = reinterpret_cast<const uint8_t*>(c.da);
  // The end pointer is one past the last character, so the closing zero is not part of the text.
  h.importer->ConvertDAString(field, false, p, p + std::strlen(c.da));
  EXPECT_EQ(field->font != nullptr ? std::string(field->font->GetResourceName()) : "", c.font);
  EXPECT_DOUBLE_EQ(field->fontSize, c.size);
  EXPECT_EQ(field->textColor, c.color);
  EXPECT_EQ(field->textColorSpace, c.kind);
  if (c.pushButton) {
    CStream& da = field->defaultAppearance;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(da.GetPointerAt(0)), da.GetBufferSize()), c.rebuilt);
  }
  if (field->font != nullptr) {
    // The font must be one of those loaded for the form, not a new one made by the parse.
    EXPECT_TRUE(field->font->IsFormFont());
    EXPECT_GE(h.Form().fonts.IndexOf(field->font), 0);
  }
}

// One operand too many is treated differently by the operators: "0.5 0.5 g" sets black, while "9
// 10 Tf" changes nothing. Another operator clears the operands collected so far, so after "0 0 10
// 10 re" the gray is read from 0.5 alone and gives 127. For "0 0 0 1 k" black is the low byte,
// 0xFF. Names are compared decoded, "/F#20one" as "/F one", and escaped again in a push button's
// text.
INSTANTIATE_TEST_SUITE_P(
    Import, DAParse,
    ::testing::Values(
        DACase{"FontSizeGray", "/Helv 0 Tf 0 g", false, "/Helv", 0, 0, 2},
        DACase{"HalfGray", "0.5 g", false, "", 0, 127, 2},
        DACase{"Red", "1 0 0 rg", false, "", 0, 0xFF, 0},
        DACase{"CMYKBlack", "0 0 0 1 k", false, "", 0, 0xFF, 1},
        DACase{"TwoNumbersGiveBlack", "0.5 0.5 g", false, "", 0, 0, 2},
        DACase{"EscapedNameMatchesDecoded", "/F#20one 9 Tf", false, "/F one", 9, 0x123456, 0},
        DACase{"UnknownFontKeepsSize", "/Nope 7 Tf", false, "", 7, 0x123456, 0},
        DACase{"DictionaryForgetsName", "/Helv <</A 1>> 7 Tf", false, "", 7, 0x123456, 0},
        DACase{"CommentsAndStringsSkipped", "% 9 Tf\n(/Helv 5 Tf) /Helv 6 Tf", false, "/Helv", 6, 0x123456, 0},
        DACase{"TooManyOperandsIgnored", "/Helv 1 2 3 4 5 6 7 8 Tf 1 2 3 4 5 6 7 rg", false, "", 0, 0x123456, 0},
        DACase{"TwoForTfIgnored", "/Helv 9 10 Tf", false, "", 0, 0x123456, 0},
        DACase{"ReOperatorResets", "0 0 10 10 re 0.5 g", false, "", 0, 127, 2},
        DACase{"PushButtonRebuilt", "/Helv 12 Tf 0 g 2 Tc", true, "/Helv", 12, 0, 2, "/Helv 12 Tf 0 g 2 Tc"},
        DACase{"PushButtonNameEscaped", "/F#20one 8 Tf 1 0 0 rg", true, "/F one", 8, 0xFF, 0,
               "/F#20one 8 Tf 1 0 0 rg"}));

TEST(FieldImport, FormFontsAndAcroFormOnce) {
  Harness h(FormObjects("<< >>"),
            "/AcroForm << /DR << /Font << /Helv 10 0 R /F#20one 11 0 R /Bad 9 0 R >> >> /NeedAppearances true "
            "/SigFlags 3 >>");
  ASSERT_EQ(h.importer->ImportAcroFormDict(), 0);
  // /Bad points at object 9, an empty dictionary. It is skipped without failing the call, which
  // leaves the other two fonts.
  ASSERT_EQ(h.Doc().formFonts.GetCount(), 2);
  EXPECT_EQ(h.Doc().fonts.GetCount(), 0);  // no page shows them
  for (CFont* font : h.Doc().formFonts) EXPECT_TRUE(font->IsFormFont());
  EXPECT_EQ(h.importer->GetSigFlags(), 1);
  // Once per file: no second copy.
  ASSERT_EQ(h.importer->ImportAcroFormDict(), 0);
  EXPECT_EQ(h.Doc().formFonts.GetCount(), 2);
}

TEST(FieldImport, SignatureFieldIndexAndCalcOrder) {
  // 5 and 6 calculate, 7 does not; /CO names 6 twice, 7, a non-field and 5.
  const std::string calc = "/AA << /C 9 0 R >> ";
  // Objects 5 to 8 are the widgets and 9 is the script action that the two calculating fields
  // share.
  Harness h({std::string("<<") + kRect + "/FT /Tx /T (a) " + calc + ">>",
             std::string("<<") + kRect + "/FT /Tx /T (b) " + calc + ">>",
             std::string("<<") + kRect + "/FT /Tx /T (c) >>",
             std::string("<<") + kRect + "/FT /Sig /T (s) >>", "<< /S /JavaScript /JS (1) >>"},
            "/AcroForm << /CO [6 0 R 6 0 R 7 0 R 3 0 R 5 0 R] >>");
  for (uint32_t n = 5; n <= 8; ++n) ASSERT_EQ(h.Widget(n), 0) << n;
  // A position in the field list counted from 0: a, b and c come first, and none of the widgets
  // has a parent that would take up a place.
  EXPECT_EQ(h.importer->GetFirstSigField(), 3);
  // The order is read after the widgets, since its entries refer to widget objects while the
  // result holds the fields made from them.
  ASSERT_EQ(h.importer->ImportCalcOrder(h.Form()), 0);
  // Walking /CO: 6 gives b, the second 6 is a duplicate, 7 has no calculation, 3 is a page, and 5
  // gives a. The result follows /CO, not the order of import.
  ASSERT_EQ(h.Form().calcOrder.GetCount(), 2);
  EXPECT_EQ(Text(static_cast<CField*>(h.Form().calcOrder[0])->name.get()), "b");
  EXPECT_EQ(Text(static_cast<CField*>(h.Form().calcOrder[1])->name.get()), "a");
}

TEST(FieldImport, HostileParentChainsEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> objects;
    EngineResult result;
    int depth = 0;  // parents above the widget when kept
  };
  // The widget has /FT unless the top parent holds it.
  auto chain = [](int length, bool loop, bool typeOnTop = false) {
    // The widget is object 5, and parent k is object 6 + k.
    std::vector<std::string> objects{std::string("<<") + kRect + (typeOnTop ? "" : "/FT /Tx ") + "/Parent 6 0 R >>"};
    for (int k = 0; k < length; ++k) {
      // Each parent points at the next object, and the last one of a loop back at 6. chain(2,
      // true) gives 5 to 6 to 7 and back to 6.
      const int next = loop && k + 1 == length ? 6 : 7 + k;
      // Without a loop the last object has no /Parent and may hold the type. In a loop typeOnTop
      // just takes /FT from the widget, so the search for a type finds none and still has to end.
      objects.push_back(k + 1 == length && !loop ? std::string("<< /T (top) ") + (typeOnTop ? "/FT /Tx " : "") + ">>"
                                                 : "<< /T (g) /Parent " + std::to_string(next) + " 0 R >>");
    }
    return objects;
  };
  // A chain may have 32 parents and no more: 32 succeeds and 33 is a read error. The limit is the
  // same whether the type is on the widget or has to be fetched from the top.
  const Case cases[] = {
      {"SelfParent", {std::string("<<") + kRect + "/FT /Tx /Parent 5 0 R >>"}, kReadError},
      {"TwoLoop", chain(2, true), kReadError},
      {"LongLoop", chain(20, true), kReadError},
      {"ThirtyDeep", chain(30, false), 0, 30},
      {"FortyDeep", chain(40, false), kReadError},
      {"ThousandDeep", chain(1000, false), kReadError},
      // The type read from the top of the chain, as deep as a chain may run
      // and one level past it.
      {"TypeThirtyTwoUp", chain(32, false, true), 0, 32},
      {"TypeThirtyThreeUp", chain(33, false, true), kReadError},
      {"TypeFortyUp", chain(40, false, true), kReadError},
      {"TypelessLoop", chain(2, true, true), kReadError},
  };
  for (const Case& c : cases) {
    // A new document for each case, so the field count below is not mixed with that of an earlier
    // one.
    Harness h(c.objects);
    ASSERT_EQ(h.opened, 0) << c.name;
    EXPECT_EQ(h.Widget(5), c.result) << c.name;
    const std::vector<CField*> fields = h.Fields();
    if (c.result == 0) {
      // One field for each parent, plus the widget itself.
      ASSERT_EQ(fields.size(), static_cast<size_t>(c.depth + 1)) << c.name;
      CField* widget = nullptr;
      for (CField* f : fields)
        if (f->kids.GetCount() == 0) widget = f;
      ASSERT_NE(widget, nullptr) << c.name;
      // Holds for a type on the widget as well as for one found at the top of the chain.
      EXPECT_EQ(widget->groupType, kFieldText) << c.name;
      int depth = 0;
      // Counting the links upwards shows that the fields form one line, which their number alone
      // would not prove.
      for (CField* f = widget; f->parent != nullptr; f = f->parent) ++depth;
      EXPECT_EQ(depth, c.depth) << c.name;
    } else {
      // Nothing half-made stays in the form.
      EXPECT_EQ(fields.size(), 0u) << c.name;
    }
  }
}

}  // namespace
