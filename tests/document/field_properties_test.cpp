// Form field properties through the exported functions: the defaults new
// fields take, every per-field setter as pikepdf and qpdf read it back, the
// list bullets' font, and the setters' refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/field_support.h"
#include "document/pages_support.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// Exercises the field property exports on small scratch documents and checks them from both sides.
// Accepted values are read from the field objects in memory through Field() and, once the document
// is closed, from the written file with Python and qpdf. Refused calls are checked by their zero
// result and by the message number reported since the call. Fields are named by handle, so the
// creation order in a test matters to what follows. The three constants are the colour space
// argument of the colour calls.
constexpr int32_t kRGB = 0, kCMYK = 1, kGray = 2;

// Gives the live field object, not a copy, so tests can both read and plant state in it. The
// pointer from At() is dereferenced unchecked, so the handle must belong to an existing field.
ZADADU::CField& Field(PPDF pdf, int32_t handle) { return *Doc(pdf).acroForm.At(handle); }

}  // namespace

// Each kind of field gets a different mix of settings, and one listing of the closed file is
// compared at the end. A later call on the same field therefore changes the expected line of that
// field.
TEST(FieldProperties, EverySetterShowsInTheFile) {
  ExportDocument doc;
  doc.Create("field-properties.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  // New fields take the current line width as their border width. The text field and combo box are
  // written with /W 2 for that reason, while the fields made after the reset to 1 carry no /W.
  ASSERT_EQ(pdfSetLineWidth(pdf, 2), 1);
  const int32_t text = pdfCreateTextField(pdf, "name", -1, 0, 0, 50, 700, 200, 20);
  const int32_t combo = pdfCreateComboBox(pdf, "combo", 0, -1, 50, 650, 100, 20);
  const int32_t list = pdfCreateListBox(pdf, "list", 0, -1, 50, 550, 100, 60);
  ASSERT_EQ(pdfSetLineWidth(pdf, 1), 1);
  const int32_t box = pdfCreateCheckBox(pdf, "box", "Yes", 0, -1, 50, 500, 15, 15);
  const int32_t button = pdfCreateButtonA(pdf, "send", "Send", -1, 50, 450, 60, 20);
  const int32_t radio = pdfCreateRadioButton(pdf, "size", "S", 0, -1, 50, 400, 15, 15);
  // The radio button call takes two handles, the group (radio) and its first button (radio + 1),
  // so the next button must get radio + 2. A null name with the group as parent adds the button to
  // that group.
  ASSERT_EQ(pdfCreateCheckBox(pdf, nullptr, "M", 0, radio, 80, 400, 15, 15), radio + 2);
  ASSERT_GE(radio, 0);

  // Colours in the three spaces, each of its own kind.
  ASSERT_EQ(pdfSetFieldColor(pdf, text, 0, kRGB, 0x0000FF), 1);
  // Byte order differs between the spaces. CMYK has cyan in the top byte, so 0xFF000000 is written
  // as [1 0 0 0], while RGB has red in the lowest, so 0x0000FF above becomes [1 0 0].
  ASSERT_EQ(pdfSetFieldColor(pdf, text, 1, kCMYK, 0xFF000000), 1);
  // One byte of gray is scaled to the range 0 to 1: 0x80 is 128 / 255, written as 0.502.
  ASSERT_EQ(pdfSetFieldColor(pdf, box, 0, kGray, 0x80), 1);
  ASSERT_EQ(pdfSetFieldColor(pdf, box, 2, kRGB, 0x00FF00), 1);
  // Borders: beveled 2, dashed 2 (a dash of three widths), underline 1.
  ASSERT_EQ(pdfSetFieldBorderStyle(pdf, text, 1), 1);
  // The dash follows the border width: the combo box was made with width 2, so three widths give
  // /D [6].
  ASSERT_EQ(pdfSetFieldBorderStyle(pdf, combo, 4), 1);
  ASSERT_EQ(pdfSetFieldBorderStyle(pdf, list, 3), 1);
  ASSERT_EQ(pdfSetFieldBorderWidth(pdf, list, 1.5), 1);
  // Flags: required and comb added to the text field's own, print and no
  // rotate added to its annotation flags; a combo box reset to hidden.
  ASSERT_EQ(pdfSetFieldFlags(pdf, text, 0x1000000 | 2 | 0x20 | 0x80, 0), 1);
  ASSERT_EQ(pdfSetMaxFieldLen(pdf, text, 10), 1);
  // With 1 as the last argument the given flags replace the old ones instead of joining them. The
  // combo box still keeps its type bit 0x20000, the 131072 in the file.
  ASSERT_EQ(pdfSetFieldFlags(pdf, combo, 0x20, 1), 1);
  // 0x8000 and 0x20000 are the radio button and combo box bits of /Ff. Were they stored, the
  // button would be read as another kind of field. Only 0x10 is kept, which becomes /F 2, and /Ff
  // stays at the push button's own 65536.
  ASSERT_EQ(pdfSetFieldFlags(pdf, button, 0x10 | 0x8000 | 0x20000, 1), 1);  // type bits are not the caller's
  // The flag word hands back what was set, the kind's own bits left out.
  EXPECT_EQ(ZADADU::CPDF::FieldFlagsOf(Field(pdf, text)), 0x14000A2u);
  EXPECT_EQ(ZADADU::CPDF::FieldFlagsOf(Field(pdf, combo)), 0x20u);
  EXPECT_EQ(ZADADU::CPDF::FieldFlagsOf(Field(pdf, button)), 0x10u);
  // The turn swaps the sides around the corner (50, 700). The width of 200 now runs upwards and
  // the height of 20 to the left, which gives the rectangle 30, 700, 50, 900 checked at the end.
  ASSERT_EQ(pdfSetFieldOrientation(pdf, text, 90), 1);
  ASSERT_EQ(pdfSetFieldToolTipA(pdf, text, "Your name"), 1);
  ASSERT_EQ(pdfSetFieldToolTipW(pdf, combo, U(u"Gr\u00f6\u00dfe \u20ac")), 1);
  // A radio button's tip goes to its group.
  ASSERT_EQ(pdfSetFieldToolTipA(pdf, radio + 1, "Pick one"), 1);
  ASSERT_EQ(pdfSetFieldMapNameA(pdf, text, "NAME"), 1);
  ASSERT_EQ(pdfSetFieldMapNameW(pdf, list, U(u"Liste \u20ac")), 1);
  ASSERT_EQ(pdfSetFieldTextAlign(pdf, text, 2), 1);
  ASSERT_EQ(pdfSetFieldHighlightMode(pdf, button, 2), 1);
  ASSERT_EQ(pdfSetFieldHighlightMode(pdf, radio, 4), 1);
  // The rectangle holds two corners, left, bottom, right and top, unlike the create calls, which
  // take a position with width and height. The list box is 110 wide and 60 high afterwards.
  const TPDFRect rect = {60, 540, 170, 600};
  ASSERT_EQ(pdfSetFieldBBox(pdf, list, &rect), 1);
  // From here on the list box is "items" in the file, which is the name the expected lines use.
  ASSERT_EQ(pdfSetFieldName(pdf, list, "items"), 1);
  // Font sizes: what the field cannot hold (12 high, border 1) is automatic.
  ASSERT_EQ(pdfSetFieldFontSize(pdf, list, 8), 1);
  EXPECT_EQ(Field(pdf, list).fontSize, 8);
  const TPDFRect small = {50, 300, 150, 312};
  ASSERT_EQ(pdfSetFieldBBox(pdf, button, &small), 1);
  ASSERT_EQ(pdfSetFieldFontSize(pdf, button, 10), 1);
  EXPECT_EQ(Field(pdf, button).fontSize, 10);
  // The box is 12 high, and a border of 1 at top and bottom leaves 10. Size 10 was therefore
  // stored as given, while 14 becomes 0, the automatic size. The call still succeeds, so only the
  // stored value tells the two apart.
  ASSERT_EQ(pdfSetFieldFontSize(pdf, button, 14), 1);
  EXPECT_EQ(Field(pdf, button).fontSize, 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);

  const std::string props = FieldProps(doc.path);
  for (const char* line : {
           // Turned by 90 degrees about its lower left corner: 20 wide, 200 high.
           "name F=20 Ff=20971522 BS=<</S /B/W 2>> MK=<</BC [1 0 0 0]/BG [1 0 0]/R 90>> TU=(Your name) TM=(NAME) MaxLen=10 Q=2",
           "combo F=4 Ff=131072 BS=<</D [6]/S /D/W 2>> MK=<</BC [0]>> TU=(Gr\u00f6\u00dfe \u20ac)",
           "items F=4 BS=<</S /U/W 1.5>> MK=<</BC [0]>> TM=(Liste \u20ac)",
           "box F=4 H=/P MK=<</BC [0]/BG [0.502]/CA (4)>>",
           "send F=2 Ff=65536 H=/O MK=<</BC [0]/CA (Send)>>",
           "size F=4 Ff=49152 TU=(Pick one)",
           "size F=4 H=/T MK=<</BC [0]/CA (4)>>",
           "qpdf name 20971522 20",
           "qpdf combo 131072 4",
           "qpdf items 0 4",
           "qpdf send 65536 2",
       })
    EXPECT_TRUE(HasLine(props, line)) << line << "\n" << props;
  // Reads the rectangles from the page's annotations, since the property lines do not show them.
  // An annotation without a /T of its own prints "-" in place of a name.
  const std::string rects = RunTool({"/usr/bin/python3", "-c",
                                     "import pikepdf,sys\n"
                                     "pdf = pikepdf.open(sys.argv[1])\n"
                                     "for a in pdf.pages[0].Annots:\n"
                                     "  print(str(a.get('/T','-')), [float(v) for v in a.Rect])",
                                     doc.path.string()})
                                .output;
  EXPECT_NE(rects.find("name [30.0, 700.0, 50.0, 900.0]"), std::string::npos) << rects;
  EXPECT_NE(rects.find("items [60.0, 540.0, 170.0, 600.0]"), std::string::npos) << rects;
}

TEST(FieldProperties, NewFieldsTakeTheDocumentDefaults) {
  ExportDocument doc;
  doc.Create("field-defaults.pdf");
  PPDF pdf = *doc;
  // The defaults before any change.
  EXPECT_EQ(pdfGetFieldBackColor(pdf), -15);
  EXPECT_EQ(pdfGetFieldBorderColor(pdf), 0);
  EXPECT_EQ(pdfGetFieldTextColor(pdf), 0);
  EXPECT_EQ(pdfGetBorderStyle(pdf), 0);
  EXPECT_EQ(pdfGetCheckBoxChar(pdf), 0);
  EXPECT_EQ(pdfGetIconColor(pdf), 0x99FFFF);
  ASSERT_EQ(pdfSetFieldBackColor(pdf, 0xFFFF00), 1);
  ASSERT_EQ(pdfSetFieldBorderColor(pdf, 0x0000FF), 1);
  ASSERT_EQ(pdfSetFieldTextColor(pdf, 0x00FF00), 1);
  ASSERT_EQ(pdfSetBorderStyle(pdf, 2), 1);
  // Character 8 is written as /CA (H), where the untouched default 0 gives (4) in the test above.
  ASSERT_EQ(pdfSetCheckBoxChar(pdf, 8), 1);
  ASSERT_EQ(pdfSetIconColor(pdf, 0x123456), 1);
  EXPECT_EQ(pdfGetFieldBackColor(pdf), 0xFFFF00);
  EXPECT_EQ(pdfGetFieldBorderColor(pdf), 0x0000FF);
  EXPECT_EQ(pdfGetFieldTextColor(pdf), 0x00FF00);
  EXPECT_EQ(pdfGetBorderStyle(pdf), 2);
  EXPECT_EQ(pdfGetCheckBoxChar(pdf), 8);
  EXPECT_EQ(pdfGetIconColor(pdf), 0x123456);
  // Text must show: a transparent text colour is refused and changes nothing.
  const size_t before = doc.reports.size();
  EXPECT_EQ(pdfSetFieldTextColor(pdf, static_cast<uint32_t>(-15)), 0);
  doc.ExpectReportedSince(before, 244);
  EXPECT_EQ(pdfGetFieldTextColor(pdf), 0x00FF00);
  OpenPageWithFont(pdf);
  ASSERT_EQ(pdfSetFillColorSpace(pdf, kRGB), 1);
  const int32_t box = pdfCreateCheckBox(pdf, "box", "Yes", 1, -1, 50, 500, 15, 15);
  ASSERT_GE(box, 0);
  // The default is copied into the field when it is created. The file listing does not show the
  // text colour, so it is checked in memory.
  EXPECT_EQ(Field(pdf, box).textColor, 0x00FF00u);
  // The field's own text colour may be transparent.
  ASSERT_EQ(pdfSetFieldColor(pdf, box, 2, kRGB, static_cast<uint32_t>(-15)), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);
  const std::string props = FieldProps(doc.path);
  // Low byte first again: the back colour 0xFFFF00 has no red and full green and blue, hence /BG
  // [0 1 1], and the border 0x0000FF is /BC [1 0 0]. Border style 2 is written as /I.
  EXPECT_TRUE(HasLine(props, "box F=4 H=/P BS=<</S /I>> MK=<</BC [1 0 0]/BG [0 1 1]/CA (H)>>")) << props;
}

// A built appearance goes stale when something it depends on changes. The test plants an
// appearance and an imported font on the field, calls one setter at a time and looks whether both
// were dropped or both kept.
TEST(FieldProperties, ChangesDropTheAppearance) {
  ExportDocument doc;
  doc.Create("field-appearance-drop.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  const int32_t text = pdfCreateTextField(pdf, "t", -1, 0, 0, 50, 700, 100, 20);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // An empty template is enough here, because the test only needs a real page object to hang on
  // the field as its appearance and compares the pointer.
  ASSERT_GE(pdfBeginTemplate(pdf, 100, 20), 0);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  ZADADU::CPage* look = Doc(pdf).templates.Last();
  ZADADU::CField& field = Field(pdf, text);
  ZADADU::CFont* font = field.font;
  ASSERT_NE(font, nullptr);
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    // Whether the call must clear the appearance and the imported font. The two go together in
    // each case.
    bool drops;
  };
  const TPDFRect rect = {10, 10, 100, 40};
  const std::vector<Case> cases = {
      {"flags", [&] { return pdfSetFieldFlags(pdf, text, 1, 0); }, false},
      {"maximum length", [&] { return pdfSetMaxFieldLen(pdf, text, 5); }, false},
      {"bbox", [&] { return pdfSetFieldBBox(pdf, text, &rect); }, true},
      {"border style", [&] { return pdfSetFieldBorderStyle(pdf, text, 2); }, true},
      {"border width", [&] { return pdfSetFieldBorderWidth(pdf, text, 3); }, true},
      {"colour", [&] { return pdfSetFieldColor(pdf, text, 0, kGray, 0); }, true},
      {"font size", [&] { return pdfSetFieldFontSize(pdf, text, 6); }, true},
      {"map name", [&] { return pdfSetFieldMapNameA(pdf, text, "m"); }, true},
      {"map name W", [&] { return pdfSetFieldMapNameW(pdf, text, U(u"m")); }, true},
      {"name", [&] { return pdfSetFieldName(pdf, text, "u"); }, true},
      {"orientation", [&] { return pdfSetFieldOrientation(pdf, text, -90); }, true},
      {"alignment", [&] { return pdfSetFieldTextAlign(pdf, text, 1); }, true},
      {"tool tip", [&] { return pdfSetFieldToolTipA(pdf, text, "tip"); }, true},
      {"tool tip W", [&] { return pdfSetFieldToolTipW(pdf, text, U(u"tip")); }, true},
  };
  // A stand-in for an imported font's record; never read here.
  auto* record = reinterpret_cast<ZADADU::ImportedFontRecord*>(&field);
  for (const Case& c : cases) {
    // A setter that drops leaves both pointers null, so they are planted anew for each case.
    // Without this a later case could pass because of an earlier one.
    field.appearance = look;
    field.font = font;
    font->SetImported(record);
    EXPECT_EQ(c.call(), 1) << c.what;
    EXPECT_EQ(field.appearance == nullptr, c.drops) << c.what;
    EXPECT_EQ(field.font == nullptr, c.drops) << c.what;
    // The planted record points at the field itself, so it has to be gone before the font is used
    // again or the file is written.
    font->SetImported(nullptr);
  }
  // A font of this document stays.
  field.font = font;
  // The same setter as in a dropping case, but the font no longer has an import record. This shows
  // that the record, not the change alone, decides whether the font goes.
  ASSERT_EQ(pdfSetFieldBorderStyle(pdf, text, 0), 1);
  EXPECT_EQ(field.font, font);
  field.appearance = nullptr;
  doc.Close();
  ExpectSound(doc.path);
}

TEST(FieldProperties, SettersRefuseWhatTheyCannotStore) {
  ExportDocument doc;
  doc.Create("field-setter-errors.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  const int32_t text = pdfCreateTextField(pdf, "t", -1, 0, 0, 50, 700, 100, 20);
  const int32_t box = pdfCreateCheckBox(pdf, "b", "Yes", 0, -1, 50, 650, 15, 15);
  const int32_t count = box + 1;  // one past the last handle
  // Bottom and top are both 10, so the height is 0. The first case pairs it with a missing field
  // and expects 140 rather than 154, which pins the order: the handle is checked before the
  // rectangle.
  const TPDFRect flat = {10, 10, 100, 10};
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t message;
  };
  // The calls capture the handles and rectangles by reference and run only in the loop below, so
  // those locals must stay in scope and unchanged until then.
  const std::vector<Case> cases = {
      {"bbox of no field", [&] { return pdfSetFieldBBox(pdf, count, &flat); }, 140},
      {"no bbox", [&] { return pdfSetFieldBBox(pdf, text, nullptr); }, 232},
      {"a flat bbox", [&] { return pdfSetFieldBBox(pdf, text, &flat); }, 154},
      {"border style of no field", [&] { return pdfSetFieldBorderStyle(pdf, -1, 0); }, 140},
      {"a negative border width", [&] { return pdfSetFieldBorderWidth(pdf, text, -1); }, 115},
      {"colour type 3", [&] { return pdfSetFieldColor(pdf, text, 3, kRGB, 0); }, 234},
      {"flags of no field", [&] { return pdfSetFieldFlags(pdf, count, 1, 0); }, 140},
      {"a negative font size", [&] { return pdfSetFieldFontSize(pdf, text, -1); }, 115},
      {"highlight of a text field", [&] { return pdfSetFieldHighlightMode(pdf, text, 1); }, 242},
      {"map name of no field", [&] { return pdfSetFieldMapNameA(pdf, count, "m"); }, 140},
      {"map name W of no field", [&] { return pdfSetFieldMapNameW(pdf, count, U(u"m")); }, 140},
      {"an empty name", [&] { return pdfSetFieldName(pdf, text, ""); }, 150},
      {"a name with a period", [&] { return pdfSetFieldName(pdf, text, "a.b"); }, 278},
      {"orientation 45", [&] { return pdfSetFieldOrientation(pdf, text, 45); }, 115},
      {"alignment of a check box", [&] { return pdfSetFieldTextAlign(pdf, box, 1); }, 242},
      {"tool tip of no field", [&] { return pdfSetFieldToolTipA(pdf, count, "x"); }, 140},
      {"tool tip W of no field", [&] { return pdfSetFieldToolTipW(pdf, count, U(u"x")); }, 140},
      {"maximum length of a check box", [&] { return pdfSetMaxFieldLen(pdf, box, 3); }, 228},
      {"maximum length of no field", [&] { return pdfSetMaxFieldLen(pdf, count, 3); }, 140},
      {"a list font beyond the fonts", [&] { return pdfSetListFont(pdf, pdfGetFontCount(pdf)); }, 140},
  };
  for (const Case& c : cases) {
    const size_t before = doc.reports.size();
    EXPECT_EQ(c.call(), 0) << c.what;
    doc.ExpectReportedSince(before, c.message);
  }
  // Nothing of a refused call was stored.
  EXPECT_EQ(std::string(Field(pdf, text).name->ansi), "t");
  EXPECT_EQ(Field(pdf, text).borderWidth, 1.0f);
  // While the form holds XFA packets, every setter but the maximum length
  // refuses.
  AddXfaPacket(Doc(pdf), "", "<xdp/>");
  const TPDFRect rect = {10, 10, 100, 40};
  // Apart from the last entry, the handles and values are ones a plain form accepts, so the
  // refusal can only come from the packets. The last entry expects 361 and not 140, the number for
  // a missing field.
  const std::vector<std::pair<const char*, std::function<int32_t()>>> xfa = {
      {"bbox", [&] { return pdfSetFieldBBox(pdf, text, &rect); }},
      {"border style", [&] { return pdfSetFieldBorderStyle(pdf, text, 1); }},
      {"border width", [&] { return pdfSetFieldBorderWidth(pdf, text, 2); }},
      {"colour", [&] { return pdfSetFieldColor(pdf, text, 0, kRGB, 0); }},
      {"flags", [&] { return pdfSetFieldFlags(pdf, text, 1, 0); }},
      {"font size", [&] { return pdfSetFieldFontSize(pdf, text, 5); }},
      {"highlight", [&] { return pdfSetFieldHighlightMode(pdf, box, 1); }},
      {"map name", [&] { return pdfSetFieldMapNameA(pdf, text, "m"); }},
      {"map name W", [&] { return pdfSetFieldMapNameW(pdf, text, U(u"m")); }},
      {"name", [&] { return pdfSetFieldName(pdf, text, "n"); }},
      {"orientation", [&] { return pdfSetFieldOrientation(pdf, text, 90); }},
      {"alignment", [&] { return pdfSetFieldTextAlign(pdf, text, 1); }},
      {"tool tip", [&] { return pdfSetFieldToolTipA(pdf, text, "x"); }},
      {"tool tip W", [&] { return pdfSetFieldToolTipW(pdf, text, U(u"x")); }},
      // Even a handle past the end: the form is refused first.
      {"flags of no field", [&] { return pdfSetFieldFlags(pdf, count, 1, 0); }},
  };
  for (const auto& [what, call] : xfa) {
    const size_t before = doc.reports.size();
    EXPECT_EQ(call(), 0) << what;
    doc.ExpectReportedSince(before, 361);
  }
  EXPECT_EQ(pdfSetMaxFieldLen(pdf, text, 7), 1);
  EXPECT_EQ(Field(pdf, text).maxLen, 7);
  // Without the packets the document is an ordinary form again when it is closed and checked.
  Doc(pdf).acroForm.xfaStreams.clear();
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);
}

TEST(FieldProperties, ListBulletsTakeTheListFont) {
  if (!HaveTool("pdffonts")) GTEST_SKIP() << "pdffonts is missing";
  ExportDocument doc;
  doc.Create("field-list-font.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t dejavu = pdfSetFontA(pdf, "DejaVu Sans", 0, 12, 1, 0);
  ASSERT_GE(dejavu, 0) << doc.LastMessage();
  ASSERT_EQ(pdfSetListFont(pdf, dejavu), 1);
  // Two list items, so the page holds bullets as well as ordinary text.
  ASSERT_EQ(pdfWriteFTextExA(pdf, 100, 700, 300, 200, 0, "\\LI[20]One\\EL#\n\\LI[20]Two\\EL#"), 1)
      << doc.LastMessage();
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  const std::string fonts = RunTool({"pdffonts", doc.path.string()}).output;
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  // This is the line that tells about the bullets. The text itself is set in DejaVu Sans too, so
  // that font would be in the file either way, while bullets in another face would bring
  // ZapfDingbats with them.
  EXPECT_EQ(fonts.find("ZapfDingbats"), std::string::npos) << fonts;
}
