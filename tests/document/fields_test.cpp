// Form fields through the exported functions: what qpdf, pikepdf and pdftk
// read of the field tree, filling a field, deleting fields with the actions
// that name them, tagging, formatting scripts and the creators' errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/field_support.h"
#include "document/pages_support.h"
#include "document/pdf.h"
#include "kestrova.h"
#include "output/document_dictionaries.h"
#include "output/optional_content.h"
#include "support/action_check.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// Object kinds passed to pdfAddActionToObj, pdfGetObjActionCount and pdfGetActionTypeEx. A handle
// is counted within its kind, so bookmark 0 and field 0 are different objects and the kind has to
// match the handle given with it.
constexpr int32_t kObjBookmark = 2, kObjField = 4, kObjAnnotation = 6;

}  // namespace

TEST(Fields, EveryKindAndTheTreeReadBack) {
  // The skip comes before any document is created, because the second half of the test reads and
  // fills the form with pdftk.
  if (!HaveTool("pdftk")) GTEST_SKIP() << "pdftk is missing";
  ExportDocument doc;
  doc.Create("fields-tree.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfSetNeedAppearance(pdf, 1), 1);
  OpenPageWithFont(pdf);
  const int32_t text = pdfCreateTextField(pdf, "name", -1, 0, 40, 50, 700, 200, 20);
  // Handles are asserted as exact numbers throughout, because they are given out in creation order
  // and also count objects the caller did not ask for. A call inserted here shifts each number
  // below it.
  ASSERT_EQ(text, 0);
  const int32_t address = pdfCreateGroupField(pdf, "address", -1);
  ASSERT_EQ(address, 1);
  // City is a kid of the address group and passes 1 where name passes 0. In the rows expected
  // below its flags are 4198400 against 4194304 for name, a difference of 4096, which is the
  // multiline bit of a PDF text field.
  ASSERT_EQ(pdfCreateTextField(pdf, "city", address, 1, 0, 50, 650, 200, 40), 2);
  ASSERT_EQ(pdfCreateCheckBox(pdf, "agree", "Yes", 1, -1, 50, 600, 15, 15), 3);
  // A radio group returns its handle; its first button is the next one.
  ASSERT_EQ(pdfCreateRadioButton(pdf, "size", "S", 0, -1, 50, 550, 15, 15), 4);
  // Further buttons are added as check boxes without a name, with the radio group's handle 4 as
  // parent. This one is created switched on, so it is the one that reads back as /M while S and L
  // read back as /Off.
  ASSERT_EQ(pdfCreateCheckBox(pdf, nullptr, "M", 1, 4, 80, 550, 15, 15), 6);
  ASSERT_EQ(pdfCreateCheckBox(pdf, nullptr, "L", 0, 4, 110, 550, 15, 15), 7);
  ASSERT_EQ(pdfCreateComboBox(pdf, "colour", 1, -1, 50, 500, 100, 20), 8);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  OpenPageWithFont(pdf);
  // The address group was made while page 1 was open, but its second kid sits on page 2. The page
  // number in the rows below therefore belongs to the widget and not to the group.
  ASSERT_EQ(pdfCreateListBox(pdf, "items", 0, address, 50, 700, 100, 60), 9);
  ASSERT_EQ(pdfCreateButtonA(pdf, "send", "Send", -1, 50, 600, 60, 20), 10);
  // "a" and "A" meet at the root: one parent "a" with two widgets.
  ASSERT_EQ(pdfCreateTextField(pdf, "a", -1, 0, 0, 50, 550, 100, 20), 11);
  // This call makes two fields: the widget gets 12 and the new parent takes 13. That is why the
  // next creator returns 14.
  ASSERT_EQ(pdfCreateTextField(pdf, "A", -1, 0, 0, 50, 500, 100, 20), 12);
  // A group without kids still uses up a handle, but it is left out of the written file. The
  // checks on the number of roots and on pdftk's dump rely on that.
  ASSERT_EQ(pdfCreateGroupField(pdf, "empty", -1), 14);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);

  // One text dump serves the checks that follow: a row per widget, then single lines for the
  // fonts, the appearance flag and the number of roots.
  const std::string form = FieldCheck(doc.path);
  // qpdf lists the terminal fields; widgets of a parent take its name.
  for (const char* line : {
           "name|name|/Tx|4194304|-|false||1",
           "address.city|city|/Tx|4198400|address|false||1",
           "agree|agree|/Btn|0|-|false|/Yes|1",
           "size||/Btn|49152|size|true|/Off|1",
           "size||/Btn|49152|size|true|/M|1",
           "colour|colour|/Ch|655360|-|false||1",
           "address.items|items|/Ch|0|address|false||2",
           "send|send|/Btn|65540|-|false||2",
           "a||/Tx|4194304|a|false||2",
       })
    EXPECT_TRUE(HasLine(form, line)) << line << "\n" << form;
  // HasLine can't see repeats, so the total is counted too. There are 11 widget rows, since size
  // has three (S and L give the same one) and a has two equal ones, plus the dr, needappearances
  // and fields lines: 11 + 3 = 14.
  EXPECT_EQ(std::count(form.begin(), form.end(), '\n'), 14) << form;
  EXPECT_TRUE(HasLine(form, "dr /Helvetica /ZapfDingbats")) << form;
  EXPECT_TRUE(HasLine(form, "needappearances true")) << form;
  // Roots: name, address, agree, size, colour, send, a; not the empty group.
  EXPECT_TRUE(HasLine(form, "fields 7")) << form;

  // A second reader checks the names independently. It reports whole fields, so size and a are
  // looked up once by their full names and not per widget.
  const std::string dump = RunTool({"pdftk", doc.path.string(), "dump_data_fields_utf8"}).output;
  for (const char* name : {"name", "address.city", "address.items", "agree", "size", "colour", "send", "a"})
    EXPECT_NE(dump.find("FieldName: " + std::string(name) + "\n"), std::string::npos) << name << "\n" << dump;
  EXPECT_EQ(dump.find("FieldName: empty"), std::string::npos) << dump;

  // A hand-written FDF without a cross-reference table, holding one value for the root field name.
  // Filling it in shows that another program can find the field and write to it.
  const fs::path fdf = WriteScratchFile("fields-fill.fdf",
                                        "%FDF-1.2\n1 0 obj<</FDF<</Fields[<</T(name)/V(Ada Lovelace)>>]>>>>endobj\n"
                                        "trailer<</Root 1 0 R>>\n%%EOF\n");
  const fs::path filled = ScratchDir() / "fields-filled.pdf";
  const ToolResult fill = RunTool({"pdftk", doc.path.string(), "fill_form", fdf.string(), "output", filled.string()});
  ASSERT_EQ(fill.status, 0) << fill.output;
  const std::string after = RunTool({"pdftk", filled.string(), "dump_data_fields_utf8"}).output;
  EXPECT_NE(after.find("FieldValue: Ada Lovelace"), std::string::npos) << after;
}

TEST(Fields, DeletingByNameAndFinding) {
  ExportDocument doc;
  doc.Create("fields-find.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  const int32_t address = pdfCreateGroupField(pdf, "address", -1);
  // The city field has to be found by its full name, made of the group's name, a period and its
  // own name, and never by "city" alone in the lookups below.
  const int32_t city = pdfCreateTextField(pdf, "city", address, 0, 0, 50, 700, 100, 20);
  // This group gets a single kid, so that deleting the kid leaves it empty.
  const int32_t g2 = pdfCreateGroupField(pdf, "g2", -1);
  const int32_t tmp = pdfCreateTextField(pdf, "tmp", g2, 0, 0, 50, 650, 100, 20);
  const int32_t keep = pdfCreateTextField(pdf, "keep", -1, 0, 0, 50, 600, 100, 20);
  // A radio group whose buttons are all off is off.
  ASSERT_GE(pdfCreateRadioButton(pdf, "choice", "One", 0, -1, 50, 550, 15, 15), 0);
  // The wide and the narrow lookup are both exercised. Each returns the handle the creator gave,
  // or -1 when no field has that full name.
  EXPECT_EQ(pdfFindFieldW(pdf, U(u"address.city")), city);
  EXPECT_EQ(pdfFindFieldA(pdf, "g2.tmp"), tmp);
  EXPECT_EQ(pdfFindFieldA(pdf, "keep"), keep);
  // The group exists but has no kid called town. A lookup that settled for the matching first part
  // would return the group's handle here.
  EXPECT_EQ(pdfFindFieldA(pdf, "address.town"), -1);
  // The full names created so far all differ, and the name check answers -1 for such a form.
  EXPECT_EQ(pdfCheckFieldNames(pdf), -1);

  // Deleting the only kid takes the emptied group with it, so neither g2.tmp nor g2 can be found
  // afterwards.
  ASSERT_EQ(pdfDeleteFieldEx(pdf, "g2.tmp"), 1);
  EXPECT_EQ(pdfFindFieldA(pdf, "g2.tmp"), -1);
  EXPECT_EQ(pdfFindFieldA(pdf, "g2"), -1);
  // The number of reports is taken before the failing call, so that the check looks only at what
  // this call reported.
  const size_t before = doc.reports.size();
  // An unknown name is an error and not a silent success: the call returns 0 and reports 249.
  EXPECT_EQ(pdfDeleteFieldEx(pdf, "nothing.here"), 0);
  doc.ExpectReportedSince(before, 249);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);
  const std::string form = FieldCheck(doc.path);
  EXPECT_EQ(form.find("g2"), std::string::npos) << form;
  EXPECT_TRUE(HasLine(form, "address.city|city|/Tx|4194304|address|false||1")) << form;
  // The roots left are address, keep and choice. g2 would be a fourth if it had stayed behind
  // empty.
  EXPECT_TRUE(HasLine(form, "fields 3")) << form;
  // The raw objects are searched because the radio group's own value is wanted here, not the state
  // of one of its widgets.
  const std::string objects = QpdfObjects(doc.path);
  EXPECT_NE(objects.find("/V /Off"), std::string::npos);
}

TEST(Fields, DeletingUnlinksTheActionsThatNameThem) {
  ExportDocument doc;
  doc.Create("fields-actions.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  // The handles run email 0, sub 1, inner 2, kept 3 and, on the second page, other 4. Kept is the
  // one that survives and carries the actions that are counted.
  const int32_t email = pdfCreateTextField(pdf, "email", -1, 0, 0, 50, 700, 100, 20);
  const int32_t group = pdfCreateGroupField(pdf, "sub", -1);
  const int32_t inner = pdfCreateTextField(pdf, "inner", group, 0, 0, 50, 650, 100, 20);
  const int32_t kept = pdfCreateTextField(pdf, "kept", -1, 0, 0, 50, 600, 100, 20);
  // This submit action names just the email field and is later hung on both a link and a bookmark.
  // Deleting email has to clear it from both places.
  const int32_t submit = pdfCreateSubmitAction(pdf, 4, "https://example.com/submit");
  ASSERT_EQ(pdfAddFieldToFormAction(pdf, submit, email, 1), 1);
  const int32_t hide = pdfCreateHideAction(pdf, email, 1);
  ASSERT_GE(hide, 0);
  const int32_t reset = pdfCreateResetAction(pdf);
  // The reset names inner, while the deletion below is of its group sub. The unlinking therefore
  // has to follow the kids of a deleted field as well.
  ASSERT_EQ(pdfAddFieldToFormAction(pdf, reset, inner, 1), 1);
  // A reset without fields resets them all: it stays as it is.
  const int32_t resetAll = pdfCreateResetAction(pdf);
  // Hide goes on first and the reset of the whole form second, so they have index 0 and 1 in the
  // chain. After email is deleted the reset moves up to index 0.
  ASSERT_EQ(pdfAddActionToObj(pdf, kObjField, 3, hide, kept), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kObjField, 3, resetAll, kept), 1);
  // The link has a destination of its own, page 1, besides the submit action added to it. It can
  // therefore outlive the action.
  const int32_t link = pdfPageLink(pdf, 200, 700, 50, 20, 1);
  ASSERT_GE(link, 0);
  ASSERT_EQ(pdfAddActionToObj(pdf, kObjAnnotation, 3, submit, link), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // The second page exists to be deleted again: it holds the one field that submitOther names.
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t other = pdfCreateTextField(pdf, "other", -1, 0, 0, 50, 700, 100, 20);
  const int32_t submitOther = pdfCreateSubmitAction(pdf, 0, "https://example.com/other");
  ASSERT_EQ(pdfAddFieldToFormAction(pdf, submitOther, other, 1), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // Four bookmarks: three get an action that loses its only field below, and Plain gets none. The
  // asserted numbers 0 to 3 are the handles used to attach the actions.
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Submit", -1, 1, 0), 0);
  ASSERT_EQ(pdfAddActionToObj(pdf, kObjBookmark, 3, submit, 0), 1);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Reset", -1, 1, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kObjBookmark, 3, reset, 1), 1);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Other", -1, 1, 0), 2);
  ASSERT_EQ(pdfAddActionToObj(pdf, kObjBookmark, 3, submitOther, 2), 1);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Plain", -1, 1, 0), 3);
  EXPECT_EQ(pdfGetObjActionCount(pdf, kObjField, kept), 2);
  EXPECT_EQ(pdfGetActionTypeEx(pdf, kObjField, kept, 1), 9);

  // Three ways of losing a field are tried in turn: deleting it directly, with its group and with
  // its page. Each leaves one form action without any field to name.
  ASSERT_EQ(pdfDeleteField(pdf, email), 1);
  ASSERT_EQ(pdfDeleteField(pdf, group), 1);  // the reset's only field goes with its group
  ASSERT_EQ(pdfDeletePage(pdf, 2), 1);       // and the other submit's only field with its page
  // A bookmark whose action has gone is removed with it, so of the four only Plain is left.
  EXPECT_EQ(pdfGetBookmarkCount(pdf), 1);
  EXPECT_EQ(pdfGetObjActionCount(pdf, kObjField, kept), 1);
  // Type 9 stood at index 1 before the deletions. Finding it at index 0 shows that the hide action
  // was taken out of the chain and the rest closed up.
  EXPECT_EQ(pdfGetActionTypeEx(pdf, kObjField, kept, 0), 9);
  doc.Close();
  ExpectSound(doc.path);
  const std::string actions = FieldCheck(doc.path, "actions");
  // The whole text is compared, so a leftover submit or hide action would fail too. The remaining
  // action is the reset without fields, and the link is back to its plain destination.
  EXPECT_EQ(actions, "action ResetForm fields=-\noutline Plain Dest\nlink Dest\n") << actions;
  const std::string form = FieldCheck(doc.path);
  // Email and sub were deleted by hand and other went with page 2, which leaves kept as the single
  // root.
  EXPECT_TRUE(HasLine(form, "fields 1")) << form;
}

TEST(Fields, WidgetsAreTaggedUntilAFieldIsDeleted) {
  // The same form is written twice, and the only difference is one deletion. Each round has its
  // own document, so no tagging state carries over.
  for (const bool deleteOne : {false, true}) {
    ExportDocument doc;
    doc.Create(deleteOne ? "fields-untagged.pdf" : "fields-tagged.pdf");
    PPDF pdf = *doc;
    // The structure tree is made before the first page is opened, so it is there when the widgets
    // are created.
    ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
    OpenPageWithFont(pdf);
    ASSERT_EQ(pdfCreateTextField(pdf, "first", -1, 0, 0, 50, 700, 100, 20), 0);
    ASSERT_EQ(pdfCreateCheckBox(pdf, "second", "Yes", 0, -1, 50, 650, 15, 15), 1);
    ASSERT_EQ(pdfCreateTextField(pdf, "third", -1, 0, 0, 50, 600, 100, 20), 2);
    if (deleteOne) {
      // The third field is deleted while its page is still open. It is unrelated to the other two,
      // which makes the effect on them visible.
      ASSERT_EQ(pdfDeleteField(pdf, 2), 1);
    }
    ASSERT_EQ(pdfEndPage(pdf), 1);
    doc.Close();
    ExpectSound(doc.path);
    const std::string tags = FieldCheck(doc.path, "structure");
    // One deletion costs the whole form its tags: first and second lose theirs as well, and no
    // structure tree is written. The tab order /S stays in both cases.
    const char* expected = deleteOne ? "tabs /S\nwidget first none\nwidget second none\nstructtree no\n"
                                     : "tabs /S\nwidget first ok\nwidget second ok\nwidget third ok\nstructtree yes\n";
    EXPECT_EQ(tags, expected);
  }
}

TEST(Fields, NumberAndDateScripts) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is missing";
  ExportDocument doc;
  doc.Create("fields-formats.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  const int32_t amount = pdfCreateTextField(pdf, "amount", -1, 0, 0, 50, 700, 100, 20);
  const int32_t date = pdfCreateTextField(pdf, "date", -1, 0, 0, 50, 650, 100, 20);
  const int32_t box = pdfCreateCheckBox(pdf, "box", "Yes", 0, -1, 50, 600, 15, 15);
  // The call takes the separator style before the number of decimals, while the script has them
  // the other way round: 0, 2, 1 here becomes AFNumber_Format(2, 0, 1, ...). The last 0 becomes
  // the script's false, which puts the currency after the number.
  ASSERT_EQ(pdfSetNumberFormat(pdf, amount, 0, 2, 1, "EUR", 0), 1);
  // Date format 5 comes out as d-mmm-yy in the scripts below.
  ASSERT_EQ(pdfSetDateTimeFormat(pdf, date, 5), 1);
  size_t before = doc.reports.size();
  // A check box takes neither format, and the two calls report different errors for it: 228 for
  // the number and 140 for the date.
  EXPECT_EQ(pdfSetNumberFormat(pdf, box, 0, 2, 1, nullptr, 0), 0);
  doc.ExpectReportedSince(before, 228);
  before = doc.reports.size();
  EXPECT_EQ(pdfSetDateTimeFormat(pdf, box, 1), 0);
  doc.ExpectReportedSince(before, 140);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  ExpectSound(doc.path);
  const std::string js = RunTool({"pdfinfo", "-js", doc.path.string()}).output;
  // Each format gives two scripts, one for keystrokes and one for display. Both are looked for,
  // since a field with only one of them would format or filter but not both.
  for (const char* script : {"AFNumber_Keystroke(2, 0, 1, 0, \"EUR\", false);", "AFNumber_Format(2, 0, 1, 0, \"EUR\", false);",
                             "AFDate_KeystrokeEx(\"d-mmm-yy\");", "AFDate_FormatEx(\"d-mmm-yy\");"})
    EXPECT_NE(js.find(script), std::string::npos) << script << "\n" << js;
}

// The /AA scripts of every field object, by full name and event; each
// event's chain read along /Next.
std::string FieldScripts(const fs::path& pdf) {
  // The walk carries the full name down. A kid without /T, which is a bare widget, prints under
  // its parent's name, so scripts left on a widget show up as extra lines of the field. The set of
  // object numbers ends a /Next chain that loops, and /JS may be a string or a stream.
  const ToolResult read = RunTool({"/usr/bin/python3", "-c",
                                   "import sys, pikepdf\n"
                                   "pdf = pikepdf.open(sys.argv[1])\n"
                                   "def chain(a):\n"
                                   "    out, seen = [], set()\n"
                                   "    while a is not None and a.objgen not in seen:\n"
                                   "        seen.add(a.objgen)\n"
                                   "        js = a.get('/JS')\n"
                                   "        out.append(js.read_bytes().decode('latin-1')\n"
                                   "                   if isinstance(js, pikepdf.Stream) else str(js))\n"
                                   "        a = a.get('/Next')\n"
                                   "    return ' '.join(out)\n"
                                   "def walk(f, up):\n"
                                   "    t = f.get('/T')\n"
                                   "    name = up if t is None else (up + '.' if up else '') + str(t)\n"
                                   "    aa = f.get('/AA')\n"
                                   "    for key in (sorted(aa.keys()) if aa is not None else []):\n"
                                   "        print(name, key, chain(aa[key]))\n"
                                   "    for kid in f.get('/Kids', []):\n"
                                   "        walk(kid, name)\n"
                                   "for f in pdf.Root.AcroForm.Fields:\n"
                                   "    walk(f, '')\n",
                                   pdf.string()});
  // A failed run is recorded without leaving the function, because the fatal assertions of gtest
  // can't be used in a function that returns a value.
  EXPECT_EQ(read.status, 0) << read.output;
  return read.output;
}

// Text fields of one name are one field with two widgets under a parent
// the tree makes: number and date formats go to that field, whichever of
// its handles is given, at the root or under a group.
TEST(Fields, FormatsReachTextFieldsThatShareAName) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  // In both arrays the keystroke script is at index 0 and the display script at index 1. The
  // checks pair them with /K and /F in that order.
  const std::string number[] = {"AFNumber_Keystroke(2, 0, 0, 0, \"EUR\", false);",
                                "AFNumber_Format(2, 0, 0, 0, \"EUR\", false);"};
  const std::string date[] = {"AFDate_KeystrokeEx(\"m/d/yy\");", "AFDate_FormatEx(\"m/d/yy\");"};
  // The values serve as indexes into the handles array below, so the two must keep the same order.
  enum Target { kFirstTwin, kSecondTwin, kParent, kSingle };
  struct Case {
    const char* name;
    bool underGroup;
    Target target;
    bool dateFormat;
  };
  const Case cases[] = {
      {"number_first_twin", false, kFirstTwin, false}, {"number_parent", false, kParent, false},
      {"date_second_twin", false, kSecondTwin, true},  {"number_single", false, kSingle, false},
      {"date_single", false, kSingle, true},           {"number_twin_in_group", true, kFirstTwin, false},
      {"date_parent_in_group", true, kParent, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportDocument doc;
    doc.Create(std::string("fields-shared-format-") + c.name + ".pdf");
    PPDF pdf = *doc;
    OpenPageWithFont(pdf);
    const int32_t group = c.underGroup ? pdfCreateGroupField(pdf, "g", -1) : -1;
    const int32_t first = pdfCreateTextField(pdf, "amount", group, 0, 0, 50, 700, 100, 20);
    const int32_t second = pdfCreateTextField(pdf, "amount", group, 0, 0, 50, 650, 100, 20);
    const int32_t single = pdfCreateTextField(pdf, "single", -1, 0, 0, 50, 600, 100, 20);
    ASSERT_GE(first, 0);
    ASSERT_EQ(second, first + 1);
    // At the root the handles are 0 and 1 for the twins, 2 for the parent and 3 for single. Under
    // a group they are each one higher, because the group itself takes 0.
    ASSERT_EQ(single, second + 2);  // the parent comes with the second twin
    const int32_t handles[] = {first, second, second + 1, single};
    const int32_t target = handles[c.target];
    const size_t before = doc.reports.size();
    // The count is taken before the call, because a format has to add exactly two actions, one for
    // /K and one for /F, even when the field has two widgets.
    const int32_t actions = pdfGetActionCount(pdf);
    EXPECT_EQ(c.dateFormat ? pdfSetDateTimeFormat(pdf, target, 1) : pdfSetNumberFormat(pdf, target, 0, 2, 0, "EUR", 0),
              1)
        << doc.LastMessage();
    doc.ExpectReportedSince(before, 0);
    EXPECT_EQ(pdfGetActionCount(pdf), actions + 2);
    ASSERT_EQ(pdfEndPage(pdf), 1);
    doc.Close();
    ExpectSound(doc.path);
    const std::string field = c.target == kSingle ? "single" : c.underGroup ? "g.amount" : "amount";
    const std::string other = c.target == kSingle ? (c.underGroup ? "g.amount" : "amount") : "single";
    // The leading line break lets each search be tied to the start of a line. Without it the first
    // line could not match, and with it "amount" is not mistaken for the end of "g.amount".
    const std::string scripts = "\n" + FieldScripts(doc.path);
    const std::string* want = c.dateFormat ? date : number;
    EXPECT_NE(scripts.find("\n" + field + " /K " + want[0]), std::string::npos) << scripts;
    EXPECT_NE(scripts.find("\n" + field + " /F " + want[1]), std::string::npos) << scripts;
    // The field that was not the target must have no script of any event, which catches a format
    // that went to the wrong handle.
    EXPECT_EQ(scripts.find("\n" + other + " /"), std::string::npos) << scripts;
  }
}

// Keystroke, format, calculate and validate actions given to a text field
// that shares its name, through a widget's handle or the parent's, go to
// that field, as the formats do; the calculation order names the field.
TEST(Fields, FieldEventsOfTextFieldsThatShareANameReachTheirField) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  struct Event {
    int32_t code;
    const char* key;
  };
  // Event codes of the exported function with the /AA key each one has to end up under.
  const Event events[] = {{9, "/K"}, {10, "/F"}, {11, "/C"}, {12, "/V"}};
  for (const int target : {0, 2, 3}) {  // a twin, the parent, a field of its own
    SCOPED_TRACE(target);
    ExportDocument doc;
    doc.Create("fields-shared-events-" + std::to_string(target) + ".pdf");
    PPDF pdf = *doc;
    OpenPageWithFont(pdf);
    // The twins take 0 and 1, and their parent, made with the second, takes 2. Single is therefore
    // 3, and these are the numbers the loop over targets uses.
    ASSERT_EQ(pdfCreateTextField(pdf, "amount", -1, 0, 0, 50, 700, 100, 20), 0);
    ASSERT_EQ(pdfCreateTextField(pdf, "amount", -1, 0, 0, 50, 650, 100, 20), 1);
    ASSERT_EQ(pdfCreateTextField(pdf, "single", -1, 0, 0, 50, 600, 100, 20), 3);
    for (const Event& e : events) {
      // The script text carries the event code, for example "var e11;" for calculate, so an action
      // stored under the wrong key can be told from the right one.
      const int32_t action = pdfCreateJSActionA(pdf, ("var e" + std::to_string(e.code) + ";").c_str());
      EXPECT_EQ(pdfAddActionToObj(pdf, 4, e.code, action, target), 1) << e.key << " " << doc.LastMessage();
    }
    ASSERT_EQ(pdfEndPage(pdf), 1);
    doc.Close();
    ExpectSound(doc.path);
    const std::string field = target == 3 ? "single" : "amount";
    const std::string scripts = "\n" + FieldScripts(doc.path);
    // The closing line break in the search makes the script the last of its chain. A second action
    // on the same event would follow it on the line and the search would fail.
    for (const Event& e : events)
      EXPECT_NE(scripts.find("\n" + field + " " + e.key + " var e" + std::to_string(e.code) + ";\n"),
                std::string::npos)
          << scripts;
    // The calculate action has to enter its field in the form's calculation order. A bare widget
    // there would print as None because it has no /T, so the expected name shows that the parent
    // is listed, and listed once.
    const ToolResult order = RunTool({"/usr/bin/python3", "-c",
                                      "import sys, pikepdf\n"
                                      "pdf = pikepdf.open(sys.argv[1])\n"
                                      "print([str(f.get('/T')) for f in pdf.Root.AcroForm.CO])\n",
                                      doc.path.string()});
    EXPECT_EQ(order.output, "['" + field + "']\n");
  }
}

TEST(Fields, CreatorsRefuseWhatTheTreeCannotHold) {
  ExportDocument doc;
  doc.Create("fields-errors.pdf");
  PPDF pdf = *doc;
  const size_t none = doc.reports.size();
  // No page is open yet, so there is nowhere to put the widget and the creator reports 100.
  EXPECT_LT(pdfCreateTextField(pdf, "nopage", -1, 0, 0, 50, 700, 100, 20), 0);
  doc.ExpectReportedSince(none, 100);
  OpenPageWithFont(pdf);
  const int32_t box = pdfCreateCheckBox(pdf, "box", "Yes", 0, -1, 50, 500, 15, 15);
  const int32_t radio = pdfCreateRadioButton(pdf, "radio", "A", 1, -1, 50, 450, 15, 15);
  const int32_t group = pdfCreateGroupField(pdf, "group", -1);
  ASSERT_GE(box, 0);
  ASSERT_GE(radio, 0);
  ASSERT_GE(group, 0);
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t message;
  };
  // Creators return a negative number on failure, but the functions that attach things return 0.
  // Those have 1 subtracted, so 0 becomes -1, success becomes 0, and one test fits both. The case
  // of BOX differs from the existing box and is still a clash. As parents, handle 99 and the check
  // box give 217, while the radio group gives 218 because it takes buttons only.
  const std::vector<Case> cases = {
      {"empty name", [&] { return pdfCreateTextField(pdf, "", -1, 0, 0, 50, 700, 100, 20); }, 220},
      {"a root check box's name", [&] { return pdfCreateTextField(pdf, "BOX", -1, 0, 0, 50, 700, 100, 20); }, 221},
      {"a period", [&] { return pdfCreateTextField(pdf, "a.b", -1, 0, 0, 50, 700, 100, 20); }, 278},
      {"no such parent", [&] { return pdfCreateTextField(pdf, "t", 99, 0, 0, 50, 700, 100, 20); }, 217},
      {"a text field as parent", [&] { return pdfCreateTextField(pdf, "t", box, 0, 0, 50, 700, 100, 20); }, 217},
      {"a text field in a radio group", [&] { return pdfCreateTextField(pdf, "t", radio, 0, 0, 50, 700, 100, 20); }, 218},
      {"the off state as export value", [&] { return pdfCreateCheckBox(pdf, "off", "Off", 0, -1, 50, 700, 15, 15); }, 115},
      {"a narrow push button", [&] { return pdfCreateButtonA(pdf, "b", "B", -1, 50, 700, 4.5, 20); }, 227},
      {"a calculate action on a check box", [&] { return pdfAddActionToObj(pdf, kObjField, 11, pdfCreateJSActionA(pdf, "1;"), box) - 1; }, 237},
      {"an action on a radio group", [&] { return pdfAddActionToObj(pdf, kObjField, 3, pdfCreateJSActionA(pdf, "1;"), radio) - 1; }, 240},
      {"an action on no field", [&] { return pdfAddActionToObj(pdf, kObjField, 3, pdfCreateJSActionA(pdf, "1;"), 99) - 1; }, 247},
      {"a form action for no field", [&] { return pdfAddFieldToFormAction(pdf, pdfCreateResetAction(pdf), 99, 1) - 1; }, 247},
      {"a hide action for no field", [&] { return pdfCreateHideAction(pdf, 99, 1); }, 140},
  };
  for (const Case& c : cases) {
    const size_t before = doc.reports.size();
    EXPECT_LT(c.call(), 0) << c.what;
    doc.ExpectReportedSince(before, c.message);
  }
  // The UTF-16 button takes 4 units as its minimum.
  EXPECT_GE(pdfCreateButtonW(pdf, "wide", U(u"B"), -1, 50, 700, 4.5, 20), 0);
  // A Unicode font cannot serve a field.
  ASSERT_GE(pdfSetFontA(pdf, "DejaVu Sans", 0, 10, 1, 39), 0);
  const size_t before = doc.reports.size();
  EXPECT_LT(pdfCreateTextField(pdf, "uni", -1, 0, 0, 50, 700, 100, 20), 0);
  doc.ExpectReportedSince(before, 223);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  // The refused calls must leave nothing half made behind: the page still closes and the file
  // still has to be sound.
  ExpectSound(doc.path);
}

TEST(Fields, ImportedFormPartsAreWrittenWithTheirFields) {
  // The importer alone fills XFA packets, optional content, /PMD and dash
  // arrays of fields; they are set here as it would.
  ExportDocument doc;
  doc.Create("fields-imported-parts.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  // The width is set before the fields are created, and both fields take it over: each shows /W 2
  // in its border style below.
  ASSERT_EQ(pdfSetLineWidth(pdf, 2), 1);
  const int32_t dashed = pdfCreateTextField(pdf, "dashed", -1, 0, 0, 50, 700, 100, 20);
  const int32_t layered = pdfCreateCheckBox(pdf, "layered", "Yes", 1, -1, 50, 650, 15, 15);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // From here on the test works on the document's own structures instead of the exported
  // functions, after the page is closed and both fields exist.
  ZADADU::CPDF& d = Doc(pdf);
  const float dash[] = {3, 1.5f};
  ASSERT_EQ(d.acroForm.At(dashed)->SetBorderDash(dash, 2), 0);
  ZADADU::OCGroup* group = d.optionalContent.groups.AddNew();
  group->header.flags = ZADADU::kObjInUse;
  group->kind = ZADADU::kOCGroup;
  group->name.SetA("Layer", 5);
  ZADADU::CField* box = d.acroForm.At(layered);
  box->ocg = group;
  // The field keeps only the address of this local object, so it has to stay in scope until the
  // document has been closed.
  ZADADU::RawObject pmd;
  ZADADU::ImportedDataChunk* chunk = pmd.chunks.AddNew();
  chunk->kind = ZADADU::ImportedDataChunk::kTokens;
  // The length is passed separately and has to match the text, which is 13 characters long.
  ASSERT_EQ(chunk->SetData("<</Type/PMD>>", 13), 0);
  box->pmdObject = &pmd;
  AddXfaPacket(d, "template", "<template/>");
  AddXfaPacket(d, "datasets", "<datasets/>");
  doc.Close();
  ExpectSound(doc.path);
  const std::string props = FieldProps(doc.path);
  // The dash array set above comes back as [3 1.5] together with border style /D. The check box in
  // the next row has no dash and so only a width.
  EXPECT_TRUE(HasLine(props, "dashed F=4 Ff=4194304 BS=<</D [3 1.5]/S /D/W 2>> MK=<</BC [0]>>")) << props;
  // The layer and the /PMD data must be written as objects of their own, with the field holding
  // references to them.
  EXPECT_TRUE(HasLine(props, "layered F=4 H=/P BS=<</W 2>> MK=<</BC [0]/CA (4)>> OC=ref:/OCG PMD=ref:/PMD")) << props;
  EXPECT_TRUE(HasLine(props, "xfa template=<template/>")) << props;
  EXPECT_TRUE(HasLine(props, "xfa datasets=<datasets/>")) << props;
}

TEST(Fields, AFormWithXfaPacketsRefusesEditing) {
  ExportDocument doc;
  doc.Create("fields-xfa.pdf");
  PPDF pdf = *doc;
  OpenPageWithFont(pdf);
  const int32_t box = pdfCreateCheckBox(pdf, "box", "Yes", 0, -1, 50, 500, 15, 15);
  ASSERT_EQ(box, 0);
  // The packet goes in after the check box, because the creators refuse once the form has one. The
  // calls below need an existing field to work on.
  AddXfaPacket(Doc(pdf), "", "<xdp/>");
  // Functions that return 0 on failure have 1 subtracted, as above. The text value and option
  // calls are given a check box, yet 361 is expected, so the refusal for XFA has to come before
  // any complaint about the field's type.
  const std::vector<std::pair<const char*, std::function<int32_t()>>> cases = {
      {"text", [&] { return pdfCreateTextField(pdf, "t", -1, 0, 0, 50, 700, 100, 20); }},
      {"check box", [&] { return pdfCreateCheckBox(pdf, "c", "Yes", 0, -1, 50, 700, 15, 15); }},
      {"radio", [&] { return pdfCreateRadioButton(pdf, "r", "A", 0, -1, 50, 700, 15, 15); }},
      {"combo", [&] { return pdfCreateComboBox(pdf, "co", 0, -1, 50, 700, 100, 20); }},
      {"list", [&] { return pdfCreateListBox(pdf, "l", 0, -1, 50, 700, 100, 20); }},
      {"button A", [&] { return pdfCreateButtonA(pdf, "b", "B", -1, 50, 700, 40, 20); }},
      {"button W", [&] { return pdfCreateButtonW(pdf, "w", U(u"B"), -1, 50, 700, 40, 20); }},
      {"group", [&] { return pdfCreateGroupField(pdf, "g", -1); }},
      {"check state", [&] { return pdfSetCheckBoxState(pdf, box, 1) - 1; }},
      {"default state", [&] { return pdfSetCheckBoxDefState(pdf, box, 1) - 1; }},
      {"export value", [&] { return pdfSetFieldExpValue(pdf, box, 0, nullptr, "On", 1) - 1; }},
      {"text value", [&] { return pdfSetTextFieldValueExA(pdf, box, "x") - 1; }},
      {"option", [&] { return pdfAddValToChoiceFieldA(pdf, box, nullptr, "x", 0) - 1; }},
      {"tab index", [&] { return pdfSetFieldIndex(pdf, 0, 1) - 1; }},
  };
  for (const auto& [what, call] : cases) {
    const size_t before = doc.reports.size();
    EXPECT_LT(call(), 0) << what;
    doc.ExpectReportedSince(before, 361);
  }
  // The field reads back all the same.
  const char* value = nullptr;
  // The result 3 fits the length of "Yes". Had the refused call stored "On", it would be 2.
  EXPECT_EQ(pdfGetFieldExpValue(pdf, box, &value), 3);
  // The refused call asked for index 1, so reading 1000 shows that it changed nothing.
  EXPECT_EQ(pdfGetFieldIndex(pdf, 0), 1000);
  // Eight creators were tried above, and the check box is still the only field.
  EXPECT_EQ(Doc(pdf).acroForm.fields.GetCount(), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // One packet is named by itself, without its (empty) name.
  doc.Close();
  ExpectSound(doc.path);
  EXPECT_TRUE(HasLine(FieldProps(doc.path), "xfa -=<xdp/>"));
}

// A one-page file whose form lists `fields` and whose page shows the
// widgets `annots`; the caller adds those objects from 5 on.
PdfBuilder FormFile(const std::string& fields, const std::string& annots) {
  // Objects are numbered in the order they are added, and the references 2 0 R, 3 0 R and 4 0 R
  // are written out by hand. The order of these four calls is therefore fixed.
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [" + annots + "] >>");
  b.Add("<< /Length 0 >>\nstream\n\nendstream");
  return b;
}

// Imports the file whole, gives the first field `pick` takes a number
// format and returns the scripts the written file holds.
std::string NumberFormatOnImported(const fs::path& source, const std::string& written,
                                   const std::function<bool(PPDF, int32_t)>& pick) {
  ExportDocument doc;
  doc.Create(written);
  PPDF pdf = *doc;
  EXPECT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr), 0) << doc.LastMessage();
  EXPECT_EQ(pdfImportPDFFile(pdf, 1, 1.0, 1.0), 1) << doc.LastMessage();
  int32_t target = -1;
  // Handles are tried in ascending order and the search stops at the first match, so when several
  // fields fit, the lowest handle is formatted.
  for (int32_t i = 0; i < pdfGetFieldCount(pdf) && target < 0; ++i)
    if (pick(pdf, i)) target = i;
  if (target < 0) {
    // Finding no field is recorded as a failure, but the document is still closed and read back,
    // so the caller gets a result to compare.
    ADD_FAILURE() << "no field to format among " << pdfGetFieldCount(pdf);
  } else {
    EXPECT_EQ(pdfSetNumberFormat(pdf, target, 0, 2, 0, "EUR", 0), 1) << doc.LastMessage();
  }
  doc.Close();
  ExpectSound(doc.path);
  return FieldScripts(doc.path);
}

// A field of an import file whose two widgets are kids of one text field
// takes the formats on that field, whichever handle is given.
TEST(Fields, FormatsReachAnImportedFieldWithTwoWidgets) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  PdfBuilder b = FormFile("5 0 R", "6 0 R 7 0 R");
  b.Add("<< /T (amount) /FT /Tx /Kids [6 0 R 7 0 R] >>");                                            // 5
  b.Add("<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [50 200 150 220] /P 3 0 R >>");        // 6
  b.Add("<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [50 150 150 170] /P 3 0 R >>");        // 7
  const fs::path source = WriteScratchFile("fields-imported-twins.pdf", b.Build());
  for (const bool parent : {false, true}) {
    SCOPED_TRACE(parent ? "parent" : "widget");
    const std::string name = std::string("fields-imported-twins-") + (parent ? "parent" : "widget") + ".pdf";
    // Type 7 marks the field that holds the two widgets. Comparing that with the flag picks the
    // parent when it is true and the first widget when it is false, and both runs must give the
    // same scripts on amount.
    const std::string scripts = "\n" + NumberFormatOnImported(source, name, [parent](PPDF pdf, int32_t i) {
                                  return (pdfGetFieldType(pdf, i) == 7) == parent;
                                });
    EXPECT_NE(scripts.find("\namount /K AFNumber_Keystroke(2, 0, 0, 0, \"EUR\", false);"), std::string::npos)
        << scripts;
    EXPECT_NE(scripts.find("\namount /F AFNumber_Format(2, 0, 0, 0, \"EUR\", false);"), std::string::npos)
        << scripts;
  }
}

// An imported field with a name of its own holds its own formats, though
// its parent is a text field too (the type is inherited); only a bare
// widget hands them up, and only to the field it is a widget of.
TEST(Fields, ImportedNamedFieldsHoldTheirOwnFormats) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  // Two trees: a holds b, which has two bare widgets, and g holds h, which holds c. Only a and g
  // carry /FT, so b, h and c inherit the type, and c is field and widget in one.
  PdfBuilder b = FormFile("5 0 R 9 0 R", "7 0 R 8 0 R 11 0 R");
  b.Add("<< /T (a) /FT /Tx /Kids [6 0 R] >>");                                                        // 5
  b.Add("<< /T (b) /Parent 5 0 R /Kids [7 0 R 8 0 R] >>");                                            // 6
  b.Add("<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [50 250 150 270] /P 3 0 R >>");        // 7
  b.Add("<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [50 220 150 240] /P 3 0 R >>");        // 8
  b.Add("<< /T (g) /FT /Tx /Kids [10 0 R] >>");                                                       // 9
  b.Add("<< /T (h) /Parent 9 0 R /Kids [11 0 R] >>");                                                 // 10
  b.Add("<< /T (c) /Parent 10 0 R /Type /Annot /Subtype /Widget /Rect [50 150 150 170] /P 3 0 R >>");  // 11
  const fs::path source = WriteScratchFile("fields-imported-named.pdf", b.Build());
  struct Case {
    const char* target;  // the field's own name; empty: the first bare widget
    const char* holder;  // the full name that takes the scripts
  };
  // A bare widget passes the format to b, its direct field, and not on to a. Target c keeps it
  // although h above it is also a text field, and h and a keep theirs although they have kids.
  const Case cases[] = {{"", "a.b"}, {"b", "a.b"}, {"c", "g.h.c"}, {"h", "g.h"}, {"a", "a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("target '") + c.target + "'");
    const std::string written = NumberFormatOnImported(
        source, std::string("fields-imported-named-") + (*c.target ? c.target : "widget") + ".pdf",
        [&c](PPDF pdf, int32_t i) {
          const char* name = nullptr;
          pdfGetFieldName(pdf, i, &name);
          // The comparison uses the field's own name, not the full one. A null name counts as
          // empty, which is how the first case finds a widget.
          return std::string(name != nullptr ? name : "") == c.target;
        });
    // Each script on the holder, and on no other field.
    const std::string holder = c.holder;
    EXPECT_TRUE(HasLine(written, holder + " /K AFNumber_Keystroke(2, 0, 0, 0, \"EUR\", false);")) << written;
    EXPECT_TRUE(HasLine(written, holder + " /F AFNumber_Format(2, 0, 0, 0, \"EUR\", false);")) << written;
    // The two lines checked above must be the only ones. A copy on a widget, a parent or another
    // field would add a line.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
  }
}
