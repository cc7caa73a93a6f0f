// The PDF/A-1b conformance check through pdfCheckConformance: what it
// refuses, what the options let it delete with a warning, the content
// limits per stream, the output intent it asks for, and a checked document
// read back by independent tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/imported_font.h"
#include "import/import_output.h"
#include "output/annotation.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
namespace fs = std::filesystem;
using lifecycle_test::ErrorLog;
using zizi_test::RunTool;

namespace {

// Builds small documents through the exported functions, runs the PDF/A check on them and compares
// its return code, the reported messages and the engine's state with what is expected. The fixture
// opens a fresh document and error log, a test adds pages that must be ended before the check, and
// several tests then close the file and read it back with outside tools. A negative code carries
// an error number, 0 is a plain pass, and 1, 2 and 3 mean the document passes but still needs an
// RGB, CMYK or gray output intent. Tests that need a system profile, font or program skip
// themselves when it is absent.
const fs::path kSRGB = "/usr/share/color/icc/sRGB.icc";  // version 2
const fs::path kGray = "/usr/share/color/icc/Gray.icc";

constexpr int32_t kDeleteAnnots = 4, kDeleteActions = 8, kFlattenForm = 0x20;

// Puts depth q operators before inner and the same number of Q after it, so the stream stays
// balanced and the deepest level is exactly depth. Depth 0 gives inner back unchanged.
std::string Nested(int depth, const std::string& inner) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "q\n";
  s += inner;
  for (int i = 0; i < depth; ++i) s += "Q\n";
  return s;
}

// pdffonts' rows: the font's name and its emb column.
std::vector<std::pair<std::string, std::string>> FontRows(const fs::path& file, std::string* listing) {
  *listing = RunTool({"pdffonts", file.string()}).output;
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream lines(*listing);
  std::string line;
  // The first two lines of the listing are the column titles and a row of dashes, so rows start at
  // n = 2.
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2 || line.empty()) continue;
    std::vector<std::string> columns;
    std::istringstream words(line);
    // The type column can hold a space, as in "Type 1", so words can't be counted from the left.
    // From the right the order is fixed: emb, sub, uni, object number, generation. A row such as
    // "X Type 1 WinAnsi yes yes no 5 0" has 9 words, and 9 - 5 = 4 picks the first "yes". The size
    // test on the next statement also keeps the subtraction from wrapping.
    for (std::string w; words >> w;) columns.push_back(w);
    // name, type, encoding, then emb, sub, uni and the object number.
    if (columns.size() >= 6) rows.emplace_back(columns[0], columns[columns.size() - 5]);
  }
  return rows;
}

// Holds one open document, the log of its reports and the path it is written to. Parameterised
// suites derive from it together with WithParamInterface, so they share the same setup and
// helpers.
class Conformance : public ::testing::Test {
 protected:
  // Attaches the log before the file is created, so a failure to create it is already recorded.
  // Some tests call TearDown and SetUp themselves to get a fresh document for the next case of a
  // loop; SetUp overwrites the handle, so TearDown has to come first.
  void SetUp() override {
    pdf = pdfNewPDF();
    log.Attach(pdf);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Names of parameterised tests contain slashes, which would turn into directories in the path.
    // "Conformance/ContentLimits" with "EachStreamIsCheckedOnItsOwn/Depth28" becomes one flat name
    // joined by dashes, and tests with different names write different files.
    for (char& c : name)
      if (c == '/') c = '-';
    file = zizi_test::ScratchDir() / ("conformance-" + name + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
  }
  // Frees the document whether or not the test got as far as closing the file. After it the handle
  // is dangling until SetUp runs again.
  void TearDown() override { pdfDeletePDF(pdf); }

  // A page whose content is exactly content.
  void Page(const std::string& content) {
    // The page has to be opened before its content is set and ended before the check. A failed
    // ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfSetContent(pdf, content.data(), static_cast<uint32_t>(content.size())), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
  // Runs the check for type 0 without user data or callbacks. Tests that need another type or a
  // font callback call pdfCheckConformance directly.
  int32_t Check(int32_t options) { return pdfCheckConformance(pdf, 0, options, nullptr, nullptr, nullptr); }
  // The messages reported so far, one per line.
  std::string Messages() const {
    std::string all;
    for (const auto& r : log.reports) all += r.message + "\n";
    return all;
  }
  // Looks for text anywhere in the joined messages, so a match can come from any report still in
  // the log, not just from the latest call.
  bool Reported(const std::string& text) const { return Messages().find(text) != std::string::npos; }
  // Reaches the engine's object behind the handle, for state such as the fonts or annotations. The
  // reference is good until pdfDeletePDF, so it must not be kept across TearDown.
  CPDF& Doc() { return *DocumentOf(pdf); }

  PPDF pdf = nullptr;
  ErrorLog log;
  fs::path file;
};

// ---- Content limits, counted per content stream ----

struct ContentCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique within its suite.
  const char* name;
  // One content stream for each page, in page order.
  std::vector<std::string> pages;
  int32_t error;  // 0: passes
};
// googletest finds this overload by argument lookup and prints the case's name in its output
// instead of the raw bytes of the struct.
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class ContentLimits : public Conformance, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ContentLimits, EachStreamIsCheckedOnItsOwn) {
  for (const std::string& content : GetParam().pages) Page(content);
  const int32_t r = Check(0);
  if (GetParam().error == 0) {
    // Black strokes need a gray intent, nothing more.
    EXPECT_EQ(r, 3) << Messages();
  } else {
    ASSERT_LT(r, 0);
    EXPECT_EQ(ErrorNumber(r), GetParam().error) << Messages();
  }
}

// Sets no colour, so it strokes in the initial black of DeviceGray. That is why documents made of
// it end with result 3 when no output intent is present.
const std::string kStroke = "0 0 m 100 100 l S\n";

// The cases sit on both sides of each limit. 28 nested q pass and 29 give 384; two pages of 28
// would reach 56 if the depth were summed over the document, so they show that it is not. One q
// followed by two Q gives 383. The number 32767 passes as a rectangle's width, while 32768 in a
// matrix, 40000 and -40000 give 382.
INSTANTIATE_TEST_SUITE_P(
    Conformance, ContentLimits,
    ::testing::Values(ContentCase{"Depth28", {Nested(28, kStroke)}, 0},
                      ContentCase{"Depth28OnTwoPages", {Nested(28, kStroke), Nested(28, kStroke)}, 0},
                      ContentCase{"Depth28AfterDepth27", {Nested(27, kStroke), Nested(28, kStroke)}, 0},
                      ContentCase{"Depth29", {Nested(29, kStroke)}, 384},
                      ContentCase{"Depth29OnSecondPage", {kStroke, Nested(29, kStroke)}, 384},
                      ContentCase{"StrayRestore", {"q\n" + kStroke + "Q\nQ\n"}, 383},
                      ContentCase{"Coordinate40000", {"0 0 m 40000 10 l S\n"}, 382},
                      ContentCase{"NegativeCoordinate", {"10 -40000 m 10 10 l S\n"}, 382},
                      ContentCase{"RectangleAtLimit", {"0 0 32767 10 re f\n"}, 0},
                      ContentCase{"MatrixBeyondLimit", {"1 0 0 1 32768 0 cm\n" + kStroke}, 382}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What options delete: annotations, JavaScript, form fields ----

struct OptionCase {
  const char* name;
  int32_t options;
  int32_t error;          // 0: the check passes
  // Null in the refused cases, where the test returns before reading it.
  const char* warning;    // reported when it passes
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class FileAttachment : public Conformance, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(FileAttachment, IsRefusedOrDeleted) {
  // The attachment is a real file in the scratch directory, because the annotation is made from a
  // path.
  const fs::path attached = zizi_test::WriteScratchFile("conformance-attached.txt", "attached text\n");
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t handle = pdfFileAttachAnnotA(pdf, 100, 700, 1, "me", "a file", attached.c_str(), 0);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  const int32_t r = Check(GetParam().options);
  if (GetParam().error != 0) {
    ASSERT_LT(r, 0);
    EXPECT_EQ(ErrorNumber(r), GetParam().error) << Messages();
    return;
  }
  EXPECT_GE(r, 0) << Messages();
  EXPECT_TRUE(Reported(GetParam().warning)) << Messages();
  // The handle still indexes the annotation array after the deletion. What shows the deletion is
  // that the annotation's object id is no longer in use, and the search of the written bytes below
  // confirms it from the outside.
  EXPECT_FALSE(Doc().annotations[handle]->id.InUse());
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  EXPECT_EQ(zizi_test::ReadWholeFile(file).find("/FileAttachment"), std::string::npos);
}

// The middle case shows that the option bits are independent: permission to delete actions doesn't
// extend to annotations, so the attachment is still refused with 313.
INSTANTIATE_TEST_SUITE_P(Conformance, FileAttachment,
                         ::testing::Values(OptionCase{"Refused", 0, 313, nullptr},
                                           OptionCase{"RefusedWithActionOption", kDeleteActions, 313, nullptr},
                                           OptionCase{"Deleted", kDeleteAnnots,
                                                      0, "CheckConformance: 1 Prohibited annotations deleted!"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Document JavaScript, made through the exports or imported with a file.
struct ScriptCase {
  const char* name;
  bool imported;
  int32_t options;
  int32_t error;
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class DocumentJavaScript : public Conformance, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(DocumentJavaScript, IsRefusedOrDeleted) {
  Page(kStroke);
  if (GetParam().imported) {
    // Adds the script, a name tree that lists it and a names dictionary that points to the tree.
    // Add returns an object's number, which the next object uses as its reference, so they are
    // built from the inside out.
    zizi_test::PdfBuilder b = zizi_test::SimpleDocument(1);
    const int js = b.Add("<< /S /JavaScript /JS (app.alert\\(1\\);) >>");
    const int tree = b.Add("<< /Names [(init) " + std::to_string(js) + " 0 R] >>");
    const int names = b.Add("<< /JavaScript " + std::to_string(tree) + " 0 R >>");
    // Object 1 is at index 0, so this replaces the catalog with one that also has /Names. The page
    // tree stays reachable as object 2.
    b.objects[0] = "<< /Type /Catalog /Pages 2 0 R /Names " + std::to_string(names) + " 0 R >>";
    const std::string bytes = b.Build();
    ASSERT_GE(pdfOpenImportBuffer(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr), 0);
    // Brings over the catalog's objects without importing a page, so the script is all this test
    // takes from the file.
    ASSERT_EQ(pdfImportCatalogObjects(pdf), 1) << Messages();
  } else {
    ASSERT_GE(pdfAddJavaScriptA(pdf, "init", "app.alert(1);"), 0);
  }
  // Both ways of adding the script must arrive at the same state. Without this, a script that was
  // never imported would look like one that the check deleted.
  ASSERT_EQ(Doc().GetJavaScriptCount(), 1);
  const int32_t r = Check(GetParam().options);
  if (GetParam().error != 0) {
    ASSERT_LT(r, 0);
    EXPECT_EQ(ErrorNumber(r), GetParam().error) << Messages();
    return;
  }
  // The script is gone, but the page's black stroke still asks for a gray intent, hence 3 and not
  // 0.
  EXPECT_EQ(r, 3) << Messages();
  EXPECT_TRUE(Reported("CheckConformance: 1 JavaScripts deleted!")) << Messages();
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  EXPECT_EQ(zizi_test::ReadWholeFile(file).find("/JavaScript"), std::string::npos);
}

// The imported script is refused with the annotation option set, which shows that this bit leaves
// scripts alone. With the action option, made and imported scripts are both deleted.
INSTANTIATE_TEST_SUITE_P(Conformance, DocumentJavaScript,
                         ::testing::Values(ScriptCase{"MadeRefused", false, 0, 317},
                                           ScriptCase{"MadeDeleted", false, kDeleteActions, 0},
                                           ScriptCase{"ImportedRefused", true, kDeleteAnnots, 317},
                                           ScriptCase{"ImportedDeleted", true, kDeleteActions, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The page has no content besides the field, so the refusal with 320 comes from the field.
TEST_F(Conformance, FormFieldIsRefused) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfCreateTextField(pdf, "name", -1, 0, 0, 100, 700, 200, 20), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  const int32_t r = Check(0);
  ASSERT_LT(r, 0);
  EXPECT_EQ(ErrorNumber(r), 320) << Messages();
}

// Option 0x20 flattens the form into the page instead; the field's black
// border is then gray page content, which asks for a gray intent.
TEST_F(Conformance, FormFieldIsFlattenedWithItsOption) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfCreateTextField(pdf, "name", -1, 0, 0, 100, 700, 200, 20), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  EXPECT_EQ(Check(0x20), 3) << Messages();
  // Flattening draws the field on the page and takes it out of the form, so none is left to count.
  EXPECT_EQ(pdfGetFieldCount(pdf), 0);
}

// Actions: the kinds PDF/A-1 allows stay, Hide and Trans go with the rest.
struct ActionCase {
  const char* name;
  int32_t kind;  // action type
  bool allowed;
};
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class ActionKinds : public ::testing::TestWithParam<ActionCase> {};

// Calls the engine's type test directly on actions built on the stack, so no document is needed.
// The answer is 0 for an allowed kind and -1 for a prohibited one.
TEST_P(ActionKinds, OnlyAllowedKindsPass) {
  CAction action;
  action.type = GetParam().kind;
  EXPECT_EQ(CPDF::CheckActionTypes(&action), GetParam().allowed ? 0 : -1);
  // A chain is as good as its worst action.
  CAction head;
  // The head is of an allowed kind, so a -1 for the chain can only come from the action reached
  // through next.
  head.type = kActGoTo;
  head.next = &action;
  EXPECT_EQ(CPDF::CheckActionTypes(&head), GetParam().allowed ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(Conformance, ActionKinds,
                         ::testing::Values(ActionCase{"GoTo", kActGoTo, true}, ActionCase{"GoToR", kActGoToR, true},
                                           ActionCase{"SubmitForm", kActSubmitForm, true},
                                           ActionCase{"Thread", kActThread, true}, ActionCase{"URI", kActURI, true},
                                           ActionCase{"Hide", kActHide, false}, ActionCase{"Trans", kActTrans, false},
                                           ActionCase{"JavaScript", kActJavaScript, false},
                                           ActionCase{"Launch", kActLaunch, false},
                                           ActionCase{"ResetForm", kActResetForm, false},
                                           ActionCase{"ImportData", kActImportData, false},
                                           ActionCase{"Named", kActNamed, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Conformance, ProhibitedOpenActionIsRefusedOrDeleted) {
  Page(kStroke);
  const int32_t js = pdfCreateJSActionA(pdf, "app.alert(2);");
  ASSERT_GE(js, 0);
  // Attaching the action to the document makes it run on opening. The assertion on openAction
  // below makes sure it landed there before the check is judged.
  ASSERT_EQ(pdfAddActionToObj(pdf, 3, 1, js, 0), 1) << Messages();  // the open action
  ASSERT_NE(Doc().openAction, nullptr);
  // A prohibited open action has its own number, 315, while a script in the document's name tree
  // gives 317.
  EXPECT_EQ(ErrorNumber(Check(0)), 315) << Messages();
}

// ---- Output intents and the colour the document uses ----

struct IntentCase {
  const char* name;
  std::vector<fs::path> intents;
  const char* content;
  // 0 when an intent fits the colours used, otherwise the colour space that still lacks one: 1 for
  // RGB, 2 for CMYK.
  int32_t result;
  // How many intents remain after the check, which removes those it can't accept.
  int32_t intentsLeft;
};
void PrintTo(const IntentCase& c, std::ostream* os) { *os << c.name; }

class OutputIntents : public Conformance, public ::testing::WithParamInterface<IntentCase> {};

TEST_P(OutputIntents, FitOrAreDeleted) {
  if (!fs::exists(kSRGB) || !fs::exists(kGray)) GTEST_SKIP() << "icc-profiles-free is needed";
  Page(GetParam().content);
  for (const fs::path& profile : GetParam().intents) ASSERT_GE(pdfAddRenderingIntentA(pdf, profile.c_str()), 0);
  EXPECT_EQ(Check(0), GetParam().result) << Messages();
  EXPECT_EQ(Doc().outputIntents.GetCount(), GetParam().intentsLeft);
  // The check sets the version to 14 even where it still asks for an intent. A new document reads
  // 4, as OtherTypesChangeNothing shows.
  EXPECT_EQ(pdfGetPDFVersion(pdf), 14);
}

// The operators rg and k select DeviceRGB and DeviceCMYK, so each of these strings makes the
// document use exactly one device colour space.
const char* const kRed = "1 0 0 rg 10 10 100 100 re f\n";
const char* const kCyan = "1 0 0 0 k 10 10 100 100 re f\n";

// With two intents both go, although sRGB alone would fit the red square, and the result is 1 as
// if none had been added. A single intent is deleted when its space can't stand for the colours:
// CMYK under sRGB leaves 0 intents and returns 2, RGB under gray leaves 0 and returns 1.
INSTANTIATE_TEST_SUITE_P(
    Conformance, OutputIntents,
    ::testing::Values(IntentCase{"RGBWithoutIntent", {}, kRed, 1, 0},
                      IntentCase{"RGBWithSRGB", {kSRGB}, kRed, 0, 1},
                      IntentCase{"TwoIntentsBothDeleted", {kSRGB, kGray}, kRed, 1, 0},
                      IntentCase{"CMYKUnderSRGB", {kSRGB}, kCyan, 2, 0},
                      IntentCase{"RGBUnderGray", {kGray}, kRed, 1, 0},
                      IntentCase{"GrayUnderGray", {kGray}, "0.5 g 10 10 100 100 re f\n", 0, 1},
                      IntentCase{"CMYKWithoutIntent", {}, kCyan, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Conformance, KeepVersionOptionRestoresTheVersion) {
  Page(kRed);
  ASSERT_EQ(pdfSetPDFVersion(pdf, 3), 1);
  // Bit 28 keeps the version at 3, where a check without it leaves 14. The rest of the check still
  // runs, as the request for an RGB intent shows.
  EXPECT_EQ(Check(0x10000000), 1) << Messages();
  EXPECT_EQ(pdfGetPDFVersion(pdf), 3);
}

TEST_F(Conformance, OtherTypesChangeNothing) {
  // Depth 29 and a script would each be refused under type 0, with 384 and 317. With type 1 the
  // result is 0, the script stays, the version keeps its initial 4 and nothing is reported.
  Page(Nested(29, kStroke));
  ASSERT_GE(pdfAddJavaScriptA(pdf, "init", "app.alert(1);"), 0);
  EXPECT_EQ(pdfCheckConformance(pdf, 1, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(pdfGetPDFVersion(pdf), 4);
  EXPECT_EQ(Doc().GetJavaScriptCount(), 1);
  EXPECT_TRUE(log.reports.empty()) << Messages();
}

// Metadata an import left out is told once and the code comes back when
// the report aborts.
TEST_F(Conformance, RemovedMetadataReports395) {
  Page(kStroke);
  // Either flag alone must bring the warning, so they are tried one after the other on the same
  // document.
  for (bool* flag : {&Doc().flags.metadataDropped, &Doc().flags.metadataRemoved}) {
    *flag = true;
    // Without clearing, the message from the first flag would satisfy the test for the second.
    log.reports.clear();
    EXPECT_EQ(Check(0), 3) << Messages();
    EXPECT_TRUE(Reported("CheckConformance: One or more Metadata streams were deleted!")) << Messages();
  }
  // Set anew so that the last run doesn't depend on what the earlier checks did with the flag.
  Doc().flags.metadataRemoved = true;
  ASSERT_EQ(pdfSetErrorMode(pdf, 4), 1);  // warnings abort
  // The same warning that let the check go on to 3 now ends it, and its number 395 is the result.
  const int32_t r = Check(0);
  EXPECT_EQ(ErrorNumber(r), 395);
}

// ---- Standard fonts without an installed face, and kept ones ----

struct FontAsked {
  // Style and type start at -1, so values passed by the callback can be told from those of a
  // callback that never ran. The field answer is set by the test and returned to the check.
  int32_t calls = 0, style = -1, type = -1, answer = 0;
  std::string name;
  // Static, so it can be passed as a plain function pointer; the recording object comes back
  // through data.
  static int32_t OnFont(void* data, ZiziFont*, const char* name, int32_t style, int32_t type, uint32_t) {
    auto* asked = static_cast<FontAsked*>(data);
    ++asked->calls;
    asked->name = name;
    asked->style = style;
    asked->type = type;
    return asked->answer;
  }
};

TEST_F(Conformance, AStandardFontWithoutAFaceAsksTheFontCallback) {
  struct Case {
    const char* name;
    bool callback;
    int32_t answer;
    int32_t error;
  };
  // A negative answer ends the check with 216. An answer of 0 supplies nothing and ends like
  // having no callback at all, with 308.
  const Case cases[] = {
      {"no callback", false, 0, 308},
      {"callback gives up", true, -1, 216},
      {"callback gives no program", true, 0, 308},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfSetFontA(pdf, "ZapfDingbats", 0, 12, 0, 2), 0) << Messages();
    ASSERT_EQ(pdfWriteTextA(pdf, 72, 700, "abc"), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
    FontAsked asked;
    asked.answer = c.answer;
    const int32_t r =
        pdfCheckConformance(pdf, 0, 0, &asked, c.callback ? &FontAsked::OnFont : nullptr, nullptr);
    EXPECT_EQ(ErrorNumber(r), c.error) << Messages();
    // One call for the font, although three characters were written with it.
    EXPECT_EQ(asked.calls, c.callback ? 1 : 0);
    if (c.callback) {
      EXPECT_EQ(asked.name, "ZapfDingbats");
      EXPECT_EQ(asked.style, 0);
    }
  }
}

TEST_F(Conformance, Option28LeavesStandardFontsAlone) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0) << Messages();
  ASSERT_EQ(pdfWriteTextA(pdf, 72, 700, "abc"), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(Doc().fonts[0]->IsStandardFont());
  // Without a program for Helvetica the check still gets to the colours, and the black text asks
  // for a gray intent. The font must remain the same unembedded standard font afterwards.
  EXPECT_EQ(Check(0x10000000), 3) << Messages();
  EXPECT_TRUE(Doc().fonts[0]->IsStandardFont());
  EXPECT_FALSE(Doc().fonts[0]->IsEmbedded());
}

// ---- A checked document read back ----

struct TextCase {
  const char* name;
  const char* font;  // set on a new page; nullptr: a page imported from a file using Helvetica
  // Passed to pdfSetUseStdFonts and also the expected kind of the document's one font before the
  // check.
  bool standardFonts;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class CheckedDocument : public Conformance, public ::testing::WithParamInterface<TextCase> {
 protected:
  // A page importing "Conformance check" in Helvetica without a program.
  void ImportHelveticaPage() {
    // The extra object becomes number 5, which the page's resources name as F1. It has no
    // descriptor and so no font program; the check has to find one.
    const fs::path source = zizi_test::WriteScratchFile(
        "conformance-helvetica-source.pdf",
        zizi_test::OnePage("/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 40 Td (Conformance check) Tj ET",
                           {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}));
    ASSERT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr), 0) << Messages();
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfImportPageEx(pdf, 1, 1.0, 1.0), 0) << Messages();
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
};

TEST_P(CheckedDocument, PassesTheSelfCheck) {
  if (!fs::exists(kSRGB)) GTEST_SKIP() << "icc-profiles-free is needed";
  // Has to be set before the font is chosen, since it decides whether "Helvetica" stays a standard
  // font.
  ASSERT_EQ(pdfSetUseStdFonts(pdf, GetParam().standardFonts ? 1 : 0), 1);
  if (GetParam().font != nullptr) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfSetFontA(pdf, GetParam().font, 0, 24, 1, 2), 0) << Messages();
    ASSERT_EQ(pdfWriteTextA(pdf, 72, 700, "Conformance check"), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  } else {
    // A failed ASSERT inside the helper would only leave the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(ImportHelveticaPage());
  }
  ASSERT_EQ(Doc().GetFontCount(), 1);
  // An imported font keeps this property in its import record, a font made by the engine answers
  // for itself.
  const bool standard = Doc().fonts[0]->GetImported() != nullptr ? Doc().fonts[0]->GetImported()->standard
                                                                  : Doc().fonts[0]->IsStandardFont();
  ASSERT_EQ(standard, GetParam().standardFonts);
  ASSERT_GE(pdfAddRenderingIntentA(pdf, kSRGB.c_str()), 0);
  // The sRGB intent also covers the black text, so the result is a plain 0 and not the 3 seen
  // without an intent.
  ASSERT_EQ(Check(0), 0) << Messages();
  ASSERT_EQ(pdfCloseFile(pdf), 1) << Messages();

  std::string qpdf;
  EXPECT_TRUE(lifecycle_test::QpdfChecks(file, &qpdf)) << qpdf;
  const std::string script = (fs::path(__FILE__).parent_path() / "pdfa_check.py").string();
  const zizi_test::ToolResult self = RunTool({"/usr/bin/python3", script, file.string()});
  EXPECT_EQ(self.status, 0) << self.output;
  std::string fonts;
  const auto rows = FontRows(file, &fonts);
  ASSERT_EQ(rows.size(), 1u) << fonts;
  EXPECT_EQ(rows[0].second, "yes") << fonts;
  // A standard font takes the installed face of its family.
  if (GetParam().standardFonts) {
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
  }
  EXPECT_NE(RunTool({"pdftotext", file.string(), "-"}).output.find("Conformance check"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Conformance, CheckedDocument,
                         ::testing::Values(TextCase{"LiberationSans", "Liberation Sans", false},
                                           TextCase{"Helvetica", "Helvetica", true},
                                           TextCase{"ImportedHelvetica", nullptr, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refusals keep the document; fonts of the engine are embedded ----

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The pixels of page 1 with ink: a channel well below white.
int InkedPixels(const fs::path& file) {
  // At 72 dpi one pixel is one point, so counts can be compared with sizes on the page.
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 72);
  int inked = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const uint8_t* p = page.At(x, y);
      // A pixel counts once, however many channels are dark. Light antialiasing above 200 is
      // ignored, while half blue over white, about (127, 127, 255), counts through its red
      // channel.
      inked += p[0] < 200 || p[1] < 200 || p[2] < 200 ? 1 : 0;
    }
  return inked;
}

// DejaVu Sans with OS/2 fsType 2: its licence forbids embedding.
std::string RestrictedDejaVu() {
  std::string font = zizi_test::ReadWholeFile(kDejaVu);
  // Reads a big-endian 16-bit number. The casts matter where char is signed: a byte of 0x80 or
  // more would otherwise extend its sign into the upper bits.
  const auto u16 = [&](size_t at) { return (static_cast<uint8_t>(font[at]) << 8) | static_cast<uint8_t>(font[at + 1]); };
  const size_t tables = u16(4);
  for (size_t i = 0; i < tables; ++i) {
    // The table directory starts after the 12-byte header with 16 bytes per entry, so entry 2 is
    // at 12 + 32 = 44. The tag comes first and the table's offset 8 bytes in.
    const size_t entry = 12 + i * 16;
    if (font.compare(entry, 4, "OS/2") != 0) continue;
    // Joins the two halves of the 32-bit offset and adds 8, the position of fsType in the OS/2
    // table. The two writes below store 0x0002 there in big-endian order.
    const size_t at = (static_cast<size_t>(u16(entry + 8)) << 16 | u16(entry + 10)) + 8;
    font[at] = 0;
    font[at + 1] = 2;
  }
  return font;
}

// What the file shows once the check has run: fonts, text, a drawing, and
// whether it claims PDF/A.
struct WrittenFile {
  std::string qpdf, fonts, text;
  std::vector<std::pair<std::string, std::string>> rows;
  int inked = 0;
  bool claimsPdfA = false;
};

// Reads from disk, so the document must be closed first. It uses EXPECT because ASSERT can't be
// used in a function that returns a value, and so it gathers the remaining results even when qpdf
// complains.
WrittenFile ReadBack(const fs::path& file) {
  WrittenFile w;
  EXPECT_TRUE(lifecycle_test::QpdfChecks(file, &w.qpdf)) << w.qpdf;
  w.rows = FontRows(file, &w.fonts);
  w.text = RunTool({"pdftotext", file.string(), "-"}).output;
  w.inked = InkedPixels(file);
  // A plain search of the file's bytes for the XMP property that declares PDF/A, so it relies on
  // the metadata being stored unfiltered.
  w.claimsPdfA = zizi_test::ReadWholeFile(file).find("pdfaid:part") != std::string::npos;
  return w;
}

TEST_F(Conformance, AnEngineFontIsEmbeddedUnlessItsLicenceForbids) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is needed";
  struct Case {
    const char* name;
    bool restricted;
    int32_t embed;  // asked at loading
  };
  for (const Case& c : {Case{"installed face loaded without embedding", false, 0},
                        Case{"licence forbids", true, 0},
                        Case{"licence forbids what loading asked", true, 1}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(pdfAppend(pdf), 1);
    if (c.restricted) {
      const std::string font = RestrictedDejaVu();
      ASSERT_GE(pdfLoadFont(pdf, font.data(), static_cast<uint32_t>(font.size()), 0, 24, c.embed, 2), 0)
          << Messages();
      // Loading told of the licence and left the font unembedded.
      EXPECT_EQ(Reported("LoadFont: DejaVuSans cannot be embedded due to licensing restrictions!"), c.embed != 0)
          << Messages();
    } else {
      ASSERT_GE(pdfSetFontA(pdf, "DejaVu Sans", 0, 24, 0, 2), 0) << Messages();
    }
    // In every case the font is unembedded before the check, so a "yes" read back later is the
    // check's work.
    ASSERT_FALSE(Doc().fonts[0]->IsEmbedded());
    ASSERT_EQ(pdfWriteTextA(pdf, 72, 700, "Embedded words"), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
    const int32_t r = Check(0);
    if (c.restricted) {
      // The refusal must leave the document open and its version at 4, so that it can still be
      // closed and written below as an ordinary PDF.
      EXPECT_EQ(ErrorNumber(r), 340) << Messages();
      EXPECT_TRUE(Reported("CheckConformance: DejaVuSans cannot be embedded due to licensing restrictions!"))
          << Messages();
      EXPECT_EQ(pdfHaveOpenDoc(pdf), 1);
      EXPECT_EQ(pdfGetPDFVersion(pdf), 4);
    } else {
      EXPECT_EQ(r, 3) << Messages();
    }
    ASSERT_EQ(pdfCloseFile(pdf), 1) << Messages();
    const WrittenFile w = ReadBack(file);
    ASSERT_EQ(w.rows.size(), 1u) << w.fonts;
    EXPECT_NE(w.rows[0].first.find("DejaVuSans"), std::string::npos) << w.fonts;
    EXPECT_EQ(w.rows[0].second, c.restricted ? "no" : "yes") << w.fonts;
    EXPECT_NE(w.text.find("Embedded words"), std::string::npos) << w.text;
    EXPECT_GT(w.inked, 50);
    // The claim is written for the embedded font although the check returned 3; a request for an
    // intent is not a refusal.
    EXPECT_EQ(w.claimsPdfA, !c.restricted);
  }
}

// Imported pages the check refuses: the error is the check's, and the
// document is written as it was, without the PDF/A claim.
TEST_F(Conformance, ARefusedDocumentStaysAndIsWritten) {
  struct Case {
    const char* name;
    std::string source;
    int32_t error;  // -1: the import leaves the fault out and the check passes
  };
  const std::string square = "0 0 1 rg 20 20 80 60 re f\n";
  // The square in an ICCBased space of `profile` (three components).
  const auto iccPage = [](const std::string& profile) {
    return zizi_test::OnePage("/ColorSpace << /CS0 [/ICCBased 5 0 R] >>", "/CS0 cs 0 0 1 scn 20 20 80 60 re f\n",
                              {zizi_test::Stream(profile, "/N 3 /Alternate /DeviceRGB")});
  };
  // A bare RGB display profile header of the given version word.
  const auto profileHeader = [](uint8_t major) {
    // The 128-byte ICC header plus a tag count of zero. Byte 3 is the low byte of the big-endian
    // size, 132; byte 8 is the major version; the class, colour space and connection space follow
    // at 12, 16 and 20, and the "acsp" signature at 36. With all of these in place, the version is
    // what the check objects to.
    std::string h(132, '\0');
    h[3] = static_cast<char>(132);
    h[8] = static_cast<char>(major);
    h.replace(12, 4, "mntr");
    h.replace(16, 4, "RGB ");
    h.replace(20, 4, "XYZ ");
    h.replace(36, 4, "acsp");
    return h;
  };
  // The two broken profiles fail in different ways: 200 bytes are longer than a header but lack
  // its signature, and "notaprofile" is shorter than a header. Both give 286, while a well-formed
  // header of version 4 gives 327.
  const Case cases[] = {
      {"transparency", zizi_test::OnePage("/ExtGState << /G 5 0 R >>", "/G gs " + square, {"<< /ca 0.5 >>"}), 319},
      // The import leaves the form's draw of itself out, so nothing is
      // refused and the file is written as PDF/A.
      {"form drawing itself",
       zizi_test::OnePage("/XObject << /X 5 0 R >>", square + "/X Do",
                          {zizi_test::Stream("/X Do", "/Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                                                      "/Resources << /XObject << /X 5 0 R >> >>")}),
       -1},
      // Data that are no profile are refused as such, not as too new.
      {"no profile", iccPage(std::string(200, 'p')), 286},
      {"short profile", iccPage("notaprofile"), 286},
      {"profile version 4", iccPage(profileHeader(4)), 327},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_GE(pdfOpenImportBuffer(pdf, c.source.data(), static_cast<uint32_t>(c.source.size()), 0, nullptr), 0)
        << Messages();
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfImportPageEx(pdf, 1, 1.0, 1.0), 0) << Messages();
    ASSERT_EQ(pdfEndPage(pdf), 1);
    const int32_t r = Check(0);
    if (c.error < 0) {
      ASSERT_GE(r, 0) << Messages();
    } else {
      ASSERT_LT(r, 0) << Messages();
      EXPECT_EQ(ErrorNumber(r), c.error) << Messages();
      // The error must not carry the fatal bit, in line with the document still being open and
      // closing normally afterwards.
      EXPECT_EQ(ErrorCategory(r) & kErrFatal, 0) << Messages();
    }
    ASSERT_EQ(pdfHaveOpenDoc(pdf), 1) << Messages();
    ASSERT_EQ(pdfCloseFile(pdf), 1) << Messages();
    const WrittenFile w = ReadBack(file);
    EXPECT_EQ(w.claimsPdfA, c.error < 0);
    EXPECT_GT(w.inked, 0);  // the blue square
  }
}

// A slide with a half-transparent rectangle, exported by LibreOffice
// Impress: the check refuses the transparency, and the document is still
// written.
TEST_F(Conformance, AnImpressExportWithTransparencyIsRefusedAndWritten) {
  if (!zizi_test::HaveTool("soffice")) GTEST_SKIP() << "libreoffice-impress is needed";
  const fs::path dir = zizi_test::ScratchDir() / "conformance-impress";
  // Removes the results of earlier runs; an old slide.pdf would otherwise hide a failed export
  // from the test for its existence.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path slide = dir / "slide.fodp";
  {
    // The enclosing block closes the stream, so the slide is completely on disk before soffice
    // reads it.
    std::ofstream out(slide);
    out << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles><style:style style:name="gr1" style:family="graphic"><style:graphic-properties
  draw:fill="solid" draw:fill-color="#0000ff" draw:opacity="50%" draw:stroke="none"/></style:style>
 </office:automatic-styles>
 <office:body><office:presentation><draw:page draw:name="p1">
  <draw:rect draw:style-name="gr1" svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="6cm"/>
 </draw:page></office:presentation></office:body>
</office:document>
)";
  }
  // A profile directory of its own keeps the export apart from the user's settings and from an
  // office instance that is already running.
  const zizi_test::ToolResult export_ =
      RunTool({"soffice", "--headless", "-env:UserInstallation=file://" + (dir / "profile").string(), "--convert-to",
               "pdf", "--outdir", dir.string(), slide.string()});
  const fs::path exported = dir / "slide.pdf";
  ASSERT_TRUE(fs::exists(exported)) << export_.output;
  ASSERT_EQ(pdfOpenImportFileA(pdf, exported.c_str(), 0, nullptr), 0) << Messages();
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfImportPageEx(pdf, 1, 1.0, 1.0), 0) << Messages();
  ASSERT_EQ(pdfEndPage(pdf), 1);
  const int32_t r = Check(0);
  // The same number as for the hand-made page with /ca 0.5, here reached by a real program's
  // output.
  EXPECT_EQ(ErrorNumber(r), 319) << Messages();
  EXPECT_TRUE(Reported("CheckConformance: File contains transparent objects!")) << Messages();
  ASSERT_EQ(pdfHaveOpenDoc(pdf), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1) << Messages();
  const WrittenFile w = ReadBack(file);
  EXPECT_FALSE(w.claimsPdfA);
  EXPECT_GT(w.inked, 0);  // the rectangle, half blue over white
}

}  // namespace
