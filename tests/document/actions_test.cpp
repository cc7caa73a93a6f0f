// Actions and document-level JavaScript through the exported functions:
// what pdfinfo and pikepdf read back, the name tree's shape, chains that
// would meet, destinations whose page is gone, and every export's answer
// to bad calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "kestrova.h"
#include "support/action_check.h"
#include "support/pdf_check.h"
#include "support/utf8_text.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// char16_t and uint16_t have the same width, so only the pointer type changes. The pointer is good
// only while the string lives; with a temporary, as in U(u"x"), that is until the end of the full
// expression, so it must be used within the same call.
const uint16_t* U(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

// Each page is closed again, so no page is open afterwards. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void AddPages(PPDF pdf, int n) {
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
}

// 200 characters of Greek and CJK text.
std::u16string LongScript() {
  // The opening text has 9 units. The loop adds one unit at a time, alpha at odd sizes and the CJK
  // character at even ones, up to 199; the closing quote makes 200.
  std::u16string script = u"var s = \"";
  while (script.size() < 199) script += script.size() % 2 != 0 ? u"\u03B1" : u"\u6F22";
  return script + u"\"";
}

// Object kinds as pdfAddActionToObj takes them. Its last argument names the object of that kind: a
// page number counted from 1, or the handle of the action that the new one is to follow.
constexpr int32_t kDocument = 3, kPage = 5, kAction = 0;

// A failing call that returns a handle or a count answers with the category bits and the message
// number, joined and negated. The type is intptr_t so that the same value fits the table of bad
// calls, which also holds pointers. The reports carry the number less 100: 243 is seen there as
// index 143.
constexpr intptr_t MakeNegative(int32_t number, int32_t category = PDF_ERR_ARGUMENT) { return -(category | number); }

}  // namespace

// Builds one document with scripts on several events and a chain of the other action kinds, then
// reads it back with two independent tools. The order of the add calls matters, because handles
// are handed out from 0 upwards and chains are written in the order they were built.
TEST(Actions, ScriptsAndEveryKindReadBack) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is missing";
  ExportDocument doc;
  doc.Create("actions-kinds.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 3);
  const std::u16string greek = u"var g = \"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1\";";
  const std::u16string longScript = LongScript();
  ASSERT_EQ(longScript.size(), 200u);
  ASSERT_EQ(pdfAddJavaScriptA(pdf, "Init", "var init = 1;"), 0);
  ASSERT_EQ(pdfAddJavaScriptW(pdf, "greek", U(greek)), 1);
  ASSERT_EQ(pdfAddJavaScriptW(pdf, "cjk", U(longScript)), 2);
  ASSERT_EQ(pdfAddJavaScriptA(pdf, "b", "var b = 2;"), 3);

  const int32_t onClose = pdfCreateJSActionA(pdf, "app.alert(\"closing\");");
  const int32_t onSave = pdfCreateJSActionA(pdf, "app.alert(\"saving\");");
  const int32_t onPrint = pdfCreateJSActionW(pdf, U(longScript));
  // The document events 17, 18 and 20 come back below as the entries WC, WS and WP.
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 17, onClose, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 18, onSave, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 20, onPrint, 0), 1);
  const std::u16string pageScript = u"var page = \"\u03C0\u6F22\";";
  const int32_t pageOpen = pdfCreateJSActionW(pdf, U(pageScript));
  ASSERT_EQ(pdfAddActionToObj(pdf, kPage, 1, pageOpen, 1), 1);

  const int32_t openScript = pdfCreateJSActionA(pdf, "this.zoom = 100;");
  // The arguments are destination type 0, page 2 and the position 100, 50. They read back as
  // [page2 /XYZ 100 50 null], the zoom of 0 being written as null.
  const int32_t openGoTo = pdfCreateGoToAction(pdf, 0, 2, 100, 50, 0, 0);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 1, openScript, 0), 1);
  // A second action for an event that already has one does not replace it but goes to the end of
  // its chain, so the script runs before the jump.
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 1, openGoTo, 0), 1);

  const std::vector<int32_t> others = {
      pdfCreateGoToRAction(pdf, "other.pdf", 4),
      pdfCreateGoToRActionExA(pdf, "other.pdf", "Chapter1", 1),
      pdfCreateImpDataActionA(pdf, "data.fdf"),
      pdfCreateLaunchAction(pdf, 0, "readme.txt", nullptr, nullptr, 0),
      pdfCreateLaunchAction(pdf, 1, "report.pdf", "/tmp", "-x", 1),
      pdfCreateNamedAction(pdf, 6),
      pdfCreateResetAction(pdf),
      pdfCreateSubmitAction(pdf, 4, "http://example.com/submit"),
      pdfCreateURIAction(pdf, "http://example.com/"),
  };
  // All of these go to event 2 of page 2 and form a single chain. The handles are tested first
  // because a failed create call gives a negative number, which would otherwise be passed on as an
  // action.
  for (int32_t handle : others) {
    ASSERT_GE(handle, 0);
    ASSERT_EQ(pdfAddActionToObj(pdf, kPage, 2, handle, 2), 1) << doc.LastMessage();
  }
  EXPECT_EQ(pdfGetObjActionCount(pdf, kPage, 2), static_cast<int32_t>(others.size()));
  // The count covers the document's events together: one action each for 17, 18 and 20, and two
  // for opening.
  EXPECT_EQ(pdfGetObjActionCount(pdf, kDocument, 0), 5);
  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());

  // pdfinfo finds the named scripts, the document's and the page's.
  const ToolResult info = RunTool({"pdfinfo", "-js", doc.path.string()});
  ASSERT_EQ(info.status, 0) << info.output;
  for (const std::string& script : {std::string("var init = 1;"), std::string("var b = 2;"), Utf8(greek),
                                    Utf8(longScript), Utf8(pageScript), std::string("app.alert(\"closing\");"),
                                    std::string("app.alert(\"saving\");")})
    EXPECT_NE(info.output.find(script), std::string::npos) << script << "\n" << info.output;
  // The print script has the text of the script named "cjk": both are listed.
  size_t longScripts = 0;
  // Finding the text once would not prove that both copies are listed, so the occurrences are
  // counted. The search goes on at at + 1 to get past the match just found.
  for (size_t at = info.output.find(Utf8(longScript)); at != std::string::npos;
       at = info.output.find(Utf8(longScript), at + 1))
    ++longScripts;
  EXPECT_EQ(longScripts, 2u) << info.output;

  const std::string out = ActionCheck(doc.path, "actions");
  const auto open = LinesStarting(out, "open\t");
  ASSERT_EQ(open.size(), 2u) << out;
  EXPECT_EQ(open[0], "open\tS=/JavaScript JS=this.zoom = 100;|inline");
  EXPECT_EQ(open[1], "open\tS=/GoTo D=[page2 /XYZ 100 50 null]");
  // UTF-16 scripts read back unchanged, inline and as a stream.
  EXPECT_EQ(LinesStarting(out, "js:greek\t"), std::vector<std::string>{"js:greek\tS=/JavaScript JS=" + Utf8(greek) + "|inline"});
  // The form depends on the script's length: the Greek script of 19 characters is written inline,
  // this one of 200 as a stream. The test does not pin down where the change happens.
  EXPECT_EQ(LinesStarting(out, "js:cjk\t"), std::vector<std::string>{"js:cjk\tS=/JavaScript JS=" + Utf8(longScript) + "|stream"});
  EXPECT_EQ(LinesStarting(out, "doc/WP\t"), std::vector<std::string>{"doc/WP\tS=/JavaScript JS=" + Utf8(longScript) + "|stream"});
  EXPECT_EQ(LinesStarting(out, "doc/WC\t").size(), 1u);
  EXPECT_EQ(LinesStarting(out, "doc/WS\t").size(), 1u);
  EXPECT_EQ(LinesStarting(out, "page1/O\t"), std::vector<std::string>{"page1/O\tS=/JavaScript JS=" + Utf8(pageScript) + "|inline"});
  // The lines stand in the order of the handles in others, since the checker follows the chain.
  // Page 4 of the remote file is written as the number given, launch operation 1 becomes /O=print,
  // named action 6 becomes Print, and the submit flags pass through as 4.
  const std::vector<std::string> expected = {
      "page2/C\tS=/GoToR D=[4 /FitH null] F=other.pdf NewWindow=True",
      "page2/C\tS=/GoToR D=Chapter1 F=other.pdf NewWindow=True",
      "page2/C\tS=/ImportData F=data.fdf",
      "page2/C\tS=/Launch F=readme.txt",
      "page2/C\tS=/Launch NewWindow=True Win=<</D=/tmp /F=report.pdf /NewWindow=True /O=print /P=-x>>",
      "page2/C\tS=/Named N=/Print",
      "page2/C\tS=/ResetForm",
      "page2/C\tS=/SubmitForm F=<</F=http://example.com/submit /FS=/URL>> Flags=4",
      "page2/C\tS=/URI URI=http://example.com/",
  };
  EXPECT_EQ(LinesStarting(out, "page2/C\t"), expected) << out;
}

// Adds enough names to need a tree of three levels, then verifies its order, its limits and its
// node counts in the written file.
TEST(Actions, ManyNamedScriptsMakeASortedTreeWithLimits) {
  ExportDocument doc;
  doc.Create("actions-tree.pdf");
  PPDF pdf = *doc;
  // Added in an order that is not the name order.
  for (int i = 0; i < 4100; ++i) {
    // 7919 and 4100 have no common factor, so i runs through every number from 0 to 4099 exactly
    // once, in a scattered order: 0, 3819, 3538 and so on. The largest product, 4099 * 7919, still
    // fits an int.
    const int n = (i * 7919) % 4100;
    char name[16];
    // The zero padding makes the order of the bytes equal to the order of the numbers, as in
    // s00099 before s00100.
    std::snprintf(name, sizeof name, "s%05d", n);
    ASSERT_EQ(pdfAddJavaScriptA(pdf, name, "var x = 0;"), i);
  }
  // Names without a Windows-1252 form stay UTF-16 keys.
  ASSERT_EQ(pdfChangeJavaScriptNameW(pdf, 0, U(u"\u4E00")), 1);
  // Handles 0 and 1 belonged to s00000 and s03819. Renaming keeps the number of scripts at 4100
  // and mixes two UTF-16 keys into the sort.
  ASSERT_EQ(pdfChangeJavaScriptNameW(pdf, 1, U(u"\u4E8C")), 1);
  EXPECT_EQ(pdfAddJavaScriptA(pdf, "S00002", "var y = 0;"), MakeNegative(243));  // "s00002" exists
  EXPECT_EQ(doc.reports.back().index, 243 - 100);

  // Both values start at -1, so the 0 expected in unicode proves that the call wrote it. With
  // unicode 0 the script is single-byte text, and length counts its bytes.
  int32_t length = -1, unicode = -1;
  const auto* found = static_cast<const char*>(pdfGetJavaScriptEx(pdf, "S04099", &length, &unicode));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found, length), "var x = 0;");
  EXPECT_EQ(unicode, 0);
  AddPages(pdf, 1);
  doc.Close();

  const std::string out = ActionCheck(doc.path, "tree:JavaScript");
  EXPECT_NE(out.find("count 4100\n"), std::string::npos) << out;
  EXPECT_NE(out.find("sorted True\n"), std::string::npos) << out;
  EXPECT_NE(out.find("unique True\n"), std::string::npos) << out;
  // In a PDF name tree the root has no /Limits, while every node below it must state its first and
  // last key.
  EXPECT_NE(out.find("root_limits False\n"), std::string::npos) << out;
  EXPECT_NE(out.find("missing_limits 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("wrong_limits 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("intermediate 2\n"), std::string::npos) << out;
  // The counts fit nodes of at most 64 entries. 64 leaves hold 4096 names, so the last 4 need a
  // 65th leaf; 65 leaves in turn are one too many for a single node, which gives 2 intermediate
  // nodes under the root.
  EXPECT_NE(out.find("leaves 65\n"), std::string::npos) << out;
  const std::string names = ActionCheck(doc.path, "actions");
  // The bytes are the UTF-8 form of U+4E00, and those on the next line of U+4E8C. A name squeezed
  // into a single-byte code page would come out as a question mark, which the last line rules out.
  EXPECT_EQ(LinesStarting(names, "js:\xE4\xB8\x80\t").size(), 1u) << names.substr(names.size() - 200);
  EXPECT_EQ(LinesStarting(names, "js:\xE4\xBA\x8C\t").size(), 1u);
  EXPECT_EQ(names.find("js:?"), std::string::npos);
}

// No file is created here: the script list belongs to the document object and works without an
// open document.
TEST(Actions, JavaScriptNamesIgnoreCase) {
  ExportDocument doc;
  PPDF pdf = *doc;
  ASSERT_EQ(pdfAddJavaScriptA(pdf, "Init", "var a;"), 0);
  EXPECT_EQ(pdfAddJavaScriptA(pdf, "INIT", "var b;"), MakeNegative(243));
  int32_t length = 0, unicode = 0;
  const auto* script = static_cast<const char*>(pdfGetJavaScriptEx(pdf, "iNiT", &length, &unicode));
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(std::string(script, length), "var a;");
  EXPECT_EQ(pdfGetJavaScriptEx(pdf, "other", &length, &unicode), nullptr);
  // The earlier lookup left 6 in length, so 0 shows that a failed lookup resets it.
  EXPECT_EQ(length, 0);
}

// An action may stand only once in a chain; otherwise a chain could run in a circle or reach the
// same action twice. The test tries this with actions linked to each other, then with document
// events and with a page event.
TEST(Actions, ChainsThatWouldMeetAreRefused) {
  ExportDocument doc;
  doc.Create("actions-meet.pdf");
  PPDF pdf = *doc;
  const int32_t a = pdfCreateNamedAction(pdf, 0);
  const int32_t b = pdfCreateNamedAction(pdf, 1);
  const int32_t c = pdfCreateNamedAction(pdf, 2);
  // The third handle argument is the action being added and the last is the one whose chain it
  // joins, so this call reads as "b after a".
  ASSERT_EQ(pdfAddActionToObj(pdf, kAction, 3, b, a), 1);  // A -> B
  EXPECT_EQ(pdfAddActionToObj(pdf, kAction, 3, a, b), 0);  // B -> A would close the chain
  EXPECT_EQ(doc.reports.back().index, 241 - 100);
  EXPECT_EQ(pdfAddActionToObj(pdf, kAction, 3, a, a), 0);
  // C -> A: C's chain now holds A and B, so neither may follow C's end.
  ASSERT_EQ(pdfAddActionToObj(pdf, kAction, 3, a, c), 1);
  // Adding C behind B would lead from C through A and B back to C. The count of 3 on the next line
  // shows that the refused call left C, A, B as it was.
  EXPECT_EQ(pdfAddActionToObj(pdf, kAction, 3, c, b), 0);
  EXPECT_EQ(pdfGetObjActionCount(pdf, kAction, c), 3);

  // Event chains and the open action: the same action twice is refused,
  // for another event it is taken.
  AddPages(pdf, 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 17, b, 0), 1);
  EXPECT_EQ(pdfAddActionToObj(pdf, kDocument, 17, b, 0), 0);
  // The event already holds B. Adding A would bring its follower B along and put B into the chain
  // a second time.
  EXPECT_EQ(pdfAddActionToObj(pdf, kDocument, 17, a, 0), 0);  // A -> B meets the chain B
  EXPECT_EQ(pdfAddActionToObj(pdf, kDocument, 18, b, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kPage, 1, c, 1), 1);
  // C was added with its followers, so page 1's open chain is C, A, B and already contains B.
  EXPECT_EQ(pdfAddActionToObj(pdf, kPage, 1, b, 1), 0);
  EXPECT_EQ(doc.reports.back().index, 241 - 100);
}

// Actions hold on to their page through a deletion, and the final page numbers are settled when
// the file is closed. An action whose page is gone is dropped from its chain, and the rest of the
// chain is kept.
TEST(Actions, DeletedPagesMoveTheirReferences) {
  ExportDocument doc;
  doc.Create("actions-deleted.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 3);
  const int32_t toPage2 = pdfCreateGoToAction(pdf, 1, 2, 0, 0, 0, 0);
  const int32_t toPage3 = pdfCreateGoToAction(pdf, 1, 3, 0, 0, 0, 0);
  // The document has three pages, yet page 9 is accepted here. A target that does not exist is
  // noticed only at the close.
  const int32_t toPage9 = pdfCreateGoToAction(pdf, 1, 9, 0, 0, 0, 0);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 1, toPage2, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 1, toPage3, 0), 1);
  // Chains of nothing but actions without page write no entry.
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 17, toPage9, 0), 1);
  // Page 1's close chain: an action to page 2 of its own (the open chain
  // above goes on from toPage2 to toPage3).
  ASSERT_EQ(pdfAddActionToObj(pdf, kPage, 2, pdfCreateGoToAction(pdf, 1, 2, 0, 0, 0, 0), 1), 1);
  // Old page 3 becomes page 2. That leaves toPage2, toPage9 and the action on page 1 without a
  // target, while toPage3 now leads to page 2.
  ASSERT_EQ(pdfDeletePage(pdf, 2), 2);
  doc.Close();
  int warnings = 0;
  for (const Report& report : doc.reports) {
    if (report.index != 188 - 100) continue;
    ++warnings;
    EXPECT_EQ(report.category, PDF_ERR_WARNING);
    EXPECT_NE(report.message.find("CloseFile"), std::string::npos);
  }
  // Three actions have lost their page, but the close gives one warning for all of them.
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(DanglingReferences(doc.path).empty());
  const std::string out = ActionCheck(doc.path, "actions");
  // The open chain began with toPage2, which is dropped, so its follower toPage3 takes the first
  // place and appears with the new page number.
  EXPECT_EQ(LinesStarting(out, "open\t"), std::vector<std::string>{"open\tS=/GoTo D=[page2 /Fit]"}) << out;
  EXPECT_TRUE(LinesStarting(out, "doc").empty()) << out;
  EXPECT_TRUE(LinesStarting(out, "page").empty()) << out;
}

TEST(Actions, MovedPagesTakeTheirReferencesAlong) {
  ExportDocument doc;
  doc.Create("actions-moved.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 3);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 1, pdfCreateGoToAction(pdf, 1, 1, 0, 0, 0, 0), 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 1, pdfCreateGoToAction(pdf, 1, 3, 0, 0, 0, 0), 0), 1);
  // The order, in old page numbers, goes from 1 2 3 to 3 2 1. Moving the third page to second
  // place then gives 3 1 2, so the action to old page 1 must show page2 and the one to old page 3
  // page1.
  ASSERT_EQ(pdfExchangePages(pdf, 1, 3), 1);
  ASSERT_EQ(pdfMovePage(pdf, 3, 2), 1);  // the old page 1 goes between
  doc.Close();
  EXPECT_EQ(LinesStarting(ActionCheck(doc.path, "actions"), "open\t"),
            (std::vector<std::string>{"open\tS=/GoTo D=[page2 /Fit]", "open\tS=/GoTo D=[page1 /Fit]"}));
}

// The one action targets page 2 of a one-page document. With PDF_ABORT_ON_WARNING the report that
// is normally only a warning stops the close: the call gives 0, no file is left at the path, and
// the document no longer counts as open.
TEST(Actions, AMissingPageReportThatAbortsEndsTheClose) {
  ExportDocument doc;
  doc.Create("actions-abort.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 1, pdfCreateGoToAction(pdf, 1, 2, 0, 0, 0, 0), 0), 1);
  ASSERT_EQ(pdfSetErrorMode(pdf, PDF_ABORT_ON_WARNING), 1);
  EXPECT_EQ(pdfCloseFile(pdf), 0);
  EXPECT_EQ(doc.reports.back().index, 188 - 100);
  EXPECT_FALSE(fs::exists(doc.path));
  EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
}

// The actions of an object can be addressed as one list across its events. Here index 0 is the
// open action, 1 and 2 are close1 and close2, and 3 is the print script.
TEST(Actions, ObjectListsAreQueriedAndUnlinked) {
  ExportDocument doc;
  doc.Create("actions-queries.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 2);
  const int32_t open = pdfCreateURIAction(pdf, "http://example.com/");
  const int32_t close1 = pdfCreateJSActionA(pdf, "var c1;");
  const int32_t close2 = pdfCreateJSActionA(pdf, "var c2;");
  const int32_t print = pdfCreateJSActionA(pdf, "var p;");
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 1, open, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 17, close1, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 17, close2, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, kDocument, 20, print, 0), 1);
  EXPECT_EQ(pdfGetObjActionCount(pdf, kDocument, 0), 4);
  // The URI action has type 15 and the script on the next line type 4.
  EXPECT_EQ(pdfGetActionTypeEx(pdf, kDocument, 0, 0), 15);
  EXPECT_EQ(pdfGetActionTypeEx(pdf, kDocument, 0, 2), 4);
  int32_t length = 0, unicode = 0, event = 0;
  const auto* script = static_cast<const char*>(pdfGetJavaScriptAction2(pdf, kDocument, 0, 2, &length, &unicode, &event));
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(std::string(script, length), "var c2;");
  // A list index alone does not tell which event an action belongs to, so the call hands the event
  // back.
  EXPECT_EQ(event, 17);
  // Index 0 holds the URI action, which has no script: the answer is null with a report instead of
  // an empty text.
  EXPECT_EQ(pdfGetJavaScriptAction2(pdf, kDocument, 0, 0, &length, &unicode, &event), nullptr);
  EXPECT_EQ(doc.reports.back().index, 238 - 100);

  // This form takes the action's handle and then the object, whereas the Ex form takes the object
  // and then an index into its list.
  ASSERT_EQ(pdfDeleteActionFromObj(pdf, kDocument, close1, 0), 1);
  EXPECT_EQ(pdfDeleteActionFromObj(pdf, kDocument, close1, 0), 0);  // no longer bound
  // With close1 gone the later entries have moved up, so the print script that stood at index 3 is
  // now at 2. After this call the list ends at index 1, and the same index is refused.
  ASSERT_EQ(pdfDeleteActionFromObjEx(pdf, kDocument, 0, 2), 1);     // the print chain's only action
  EXPECT_EQ(pdfGetObjActionCount(pdf, kDocument, 0), 2);
  EXPECT_EQ(pdfDeleteActionFromObjEx(pdf, kDocument, 0, 2), 0);
  EXPECT_EQ(doc.reports.back().index, 255 - 100);
  // The script changes while close2 is bound to event 17. The event refers to the action and not
  // to a copy of its text, so the file holds the new script.
  ASSERT_EQ(pdfChangeJavaScriptActionA(pdf, close2, "var changed;"), 1);

  const int32_t pageOpen = pdfCreateJSActionA(pdf, "var o;");
  ASSERT_EQ(pdfAddActionToObj(pdf, kPage, 1, pageOpen, 2), 1);
  ASSERT_EQ(pdfDeleteActionFromObjEx(pdf, kPage, 2, 0), 1);
  EXPECT_EQ(pdfGetObjActionCount(pdf, kPage, 2), 0);
  // The five are open, close1, close2, print and pageOpen. Unlinking takes an action off an object
  // but keeps its handle valid, and handles given out earlier do not shift.
  EXPECT_EQ(pdfGetActionCount(pdf), 5);  // unlinked actions stay in the list
  doc.Close();
  const std::string out = ActionCheck(doc.path, "actions");
  EXPECT_EQ(LinesStarting(out, "doc/WC\t"), std::vector<std::string>{"doc/WC\tS=/JavaScript JS=var changed;|inline"});
  EXPECT_TRUE(LinesStarting(out, "doc/WP").empty()) << out;
  EXPECT_TRUE(LinesStarting(out, "page").empty()) << out;
}

namespace {

// One row of the table below. The results are intptr_t because some exports return numbers and
// others pointers. The answer to a null handle has no field, as it is 0 in every row.
struct BadCall {
  const char* name;
  std::function<intptr_t(PPDF)> call;
  intptr_t withoutDocument;  // on a document object without document
  intptr_t badArguments;     // on an open document
  int32_t message;           // reported by the bad call; 0: none
};

// Turns a returned pointer into the table's number type, so that a null pointer compares equal to
// 0.
intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }

}  // namespace

TEST(Actions, BadCallsAnswerAsTheTableSays) {
  // Shared output variables for the calls that need valid places to write to. The lambdas hold
  // references to them, so they must outlive the table. Rows that pass nullptr instead test the
  // missing output argument and expect message 232.
  int32_t length = 0, unicode = 0;
  // The rows assume exactly one action, a URI action with handle 0, and no named script. Therefore
  // CreateResetAction gives 1 as the next handle, GetActionCount gives 1, changing action 0 as a
  // script reports 238 because of its type, and script handle 0 is already out of range and
  // reports 140.
  const std::vector<BadCall> calls = {
      {"CreateGoToAction", [](PPDF p) { return pdfCreateGoToAction(p, 0, 0, 0, 0, 0, 0); }, MakeNegative(188, PDF_ERR_FILE), MakeNegative(188, PDF_ERR_FILE), 188},
      {"CreateGoToRAction", [](PPDF p) { return pdfCreateGoToRAction(p, nullptr, 0); }, MakeNegative(150), MakeNegative(150), 150},
      {"CreateGoToRAction page", [](PPDF p) { return pdfCreateGoToRAction(p, "a.pdf", -1); }, MakeNegative(115), MakeNegative(115), 115},
      {"CreateGoToRActionExA", [](PPDF p) { return pdfCreateGoToRActionExA(p, "a.pdf", "", 0); }, MakeNegative(150), MakeNegative(150), 150},
      {"CreateGoToRActionExW", [](PPDF p) { return pdfCreateGoToRActionExW(p, nullptr, U(u"d"), 0); }, MakeNegative(150), MakeNegative(150), 150},
      {"CreateImpDataActionA", [](PPDF p) { return pdfCreateImpDataActionA(p, ""); }, MakeNegative(150), MakeNegative(150), 150},
      {"CreateImpDataActionW", [](PPDF p) { return pdfCreateImpDataActionW(p, nullptr); }, MakeNegative(150), MakeNegative(150), 150},
      {"CreateJSActionA", [](PPDF p) { return pdfCreateJSActionA(p, nullptr); }, MakeNegative(150), MakeNegative(150), 150},
      {"CreateJSActionW", [](PPDF p) { return pdfCreateJSActionW(p, U(u"")); }, MakeNegative(150), MakeNegative(150), 150},
      {"CreateLaunchAction", [](PPDF p) { return pdfCreateLaunchAction(p, 0, nullptr, nullptr, nullptr, 0); }, MakeNegative(150), MakeNegative(150), 150},
      {"CreateResetAction", [](PPDF p) { return pdfCreateResetAction(p); }, 1, 1, 0},
      {"CreateNamedAction", [](PPDF p) { return pdfCreateNamedAction(p, 14); }, MakeNegative(234), MakeNegative(234), 234},
      {"CreateSubmitAction", [](PPDF p) { return pdfCreateSubmitAction(p, 0, nullptr); }, MakeNegative(150), MakeNegative(150), 150},
      {"CreateURIAction", [](PPDF p) { return pdfCreateURIAction(p, ""); }, MakeNegative(150), MakeNegative(150), 150},
      {"AddActionToObj event", [](PPDF p) { return pdfAddActionToObj(p, 3, 0, 0, 0); }, 0, 0, 237},
      {"AddActionToObj action", [](PPDF p) { return pdfAddActionToObj(p, 3, 1, 99, 0); }, 0, 0, 235},
      {"AddActionToObj page", [](PPDF p) { return pdfAddActionToObj(p, 5, 1, 0, 7); }, 0, 0, 236},
      {"AddActionToObj type", [](PPDF p) { return pdfAddActionToObj(p, 1, 3, 0, 0); }, 0, 0, 240},
      {"AddActionToObj field", [](PPDF p) { return pdfAddActionToObj(p, 4, 3, 0, 0); }, 0, 0, 247},
      {"AddActionToObj bookmark", [](PPDF p) { return pdfAddActionToObj(p, 2, 3, 0, 0); }, 0, 0, 236},
      {"AddActionToObj document event", [](PPDF p) { return pdfAddActionToObj(p, 3, 5, 0, 0); }, 0, 0, 237},
      {"DeleteActionFromObj", [](PPDF p) { return pdfDeleteActionFromObj(p, 3, 99, 0); }, 0, 0, 235},
      {"DeleteActionFromObj type", [](PPDF p) { return pdfDeleteActionFromObj(p, 1, 0, 0); }, 0, 0, 0},
      {"DeleteActionFromObjEx", [](PPDF p) { return pdfDeleteActionFromObjEx(p, 3, 0, 9); }, 0, 0, 255},
      {"DeleteActionFromObjEx annotation", [](PPDF p) { return pdfDeleteActionFromObjEx(p, 6, 0, 0); }, 0, 0, 236},
      {"GetActionCount", [](PPDF p) { return pdfGetActionCount(p); }, 1, 1, 0},
      {"GetActionType", [](PPDF p) { return pdfGetActionType(p, -1); }, MakeNegative(140), MakeNegative(140), 140},
      {"GetActionTypeEx", [](PPDF p) { return pdfGetActionTypeEx(p, 0, 5, 0); }, MakeNegative(236), MakeNegative(236), 236},
      {"GetObjActionCount", [](PPDF p) { return pdfGetObjActionCount(p, 5, 0); }, MakeNegative(236), MakeNegative(236), 236},
      {"GetObjActionCount type", [](PPDF p) { return pdfGetObjActionCount(p, 1, 0); }, 0, 0, 0},
      {"ChangeJavaScriptActionA", [](PPDF p) { return pdfChangeJavaScriptActionA(p, 0, "x"); }, 0, 0, 238},
      {"ChangeJavaScriptActionW", [](PPDF p) { return pdfChangeJavaScriptActionW(p, 9, U(u"x")); }, 0, 0, 140},
      {"GetJavaScriptAction", [&](PPDF p) { return P(pdfGetJavaScriptAction(p, 0, nullptr, &unicode)); }, 0, 0, 232},
      {"GetJavaScriptAction2", [&](PPDF p) { return P(pdfGetJavaScriptAction2(p, 3, 0, 0, &length, &unicode, nullptr)); }, 0, 0, 232},
      {"AddJavaScriptA", [](PPDF p) { return pdfAddJavaScriptA(p, "", "x"); }, MakeNegative(150), MakeNegative(150), 150},
      {"AddJavaScriptW", [](PPDF p) { return pdfAddJavaScriptW(p, "n", nullptr); }, MakeNegative(150), MakeNegative(150), 150},
      {"ChangeJavaScriptA", [](PPDF p) { return pdfChangeJavaScriptA(p, 0, "x"); }, 0, 0, 140},
      {"ChangeJavaScriptW", [](PPDF p) { return pdfChangeJavaScriptW(p, -1, U(u"x")); }, 0, 0, 140},
      {"ChangeJavaScriptNameA", [](PPDF p) { return pdfChangeJavaScriptNameA(p, 0, nullptr); }, 0, 0, 150},
      {"ChangeJavaScriptNameW", [](PPDF p) { return pdfChangeJavaScriptNameW(p, 3, U(u"n")); }, 0, 0, 140},
      {"GetJavaScriptCount", [](PPDF p) { return pdfGetJavaScriptCount(p); }, 0, 0, 0},
      {"GetJavaScript", [&](PPDF p) { return P(pdfGetJavaScript(p, 0, &length, &unicode)); }, 0, 0, 140},
      {"GetJavaScriptEx", [&](PPDF p) { return P(pdfGetJavaScriptEx(p, "n", nullptr, nullptr)); }, 0, 0, 232},
      {"GetJavaScriptName", [&](PPDF p) { return P(pdfGetJavaScriptName(p, 0, nullptr, &unicode)); }, 0, 0, 140},
  };
  for (const BadCall& bad : calls) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(bad.call(nullptr), 0);
    {
      // A document object without document keeps its lists: the same
      // checks answer.
      ExportDocument doc;
      // Creates the action the table counts on. The enclosing block ends this document object
      // before the next one is made, so every row starts fresh in both states.
      ASSERT_EQ(pdfCreateURIAction(*doc, "http://example.com/"), 0);
      EXPECT_EQ(bad.call(*doc), bad.withoutDocument);
    }
    ExportDocument doc;
    doc.Create("actions-bad.pdf");
    ASSERT_EQ(pdfCreateURIAction(*doc, "http://example.com/"), 0);
    // Remembers how many reports exist before the bad call, so that only what the call itself adds
    // is compared with the row's message.
    const size_t before = doc.reports.size();
    EXPECT_EQ(bad.call(*doc), bad.badArguments);
    doc.ExpectReportedSince(before, bad.message);
  }
}

// An action added to an annotation is written for every kind: links run it
// from /A (after their own action), the other kinds on mouse-up. A popup
// has no actions of its own.
TEST(Actions, EveryAnnotationKindWritesItsActions) {
  ExportDocument doc;
  doc.Create("actions-annotations.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 2);
  // Page 1 was closed by AddPages and has to be open again to take annotations.
  ASSERT_EQ(pdfEditPage(pdf, 1), 1);
  const int32_t note = pdfTextAnnotA(pdf, 50, 50, 200, 100, "A", "note", 0, 0);
  const int32_t stamp = pdfStampAnnotA(pdf, 0, 50, 300, 100, 50, "A", "S", "C");
  const int32_t web = pdfWebLinkA(pdf, 50, 400, 100, 20, "https://example.org/");
  const int32_t file = pdfFileLinkA(pdf, 50, 450, 100, 20, "notes.txt");
  const int32_t page = pdfPageLink(pdf, 50, 500, 100, 20, 2);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // One action handle is shared by all five annotations, which the count of script objects at the
  // end depends on.
  const int32_t script = pdfCreateJSActionA(pdf, "var annotation = 1;");
  for (int32_t handle : {note, stamp, web, file, page}) {
    SCOPED_TRACE(handle);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(pdfAddActionToObj(pdf, 6, 3, script, handle), 1) << doc.LastMessage();
    // The count is 1 for the links too: the target a link was created with is not counted, only
    // the added action.
    EXPECT_EQ(pdfGetObjActionCount(pdf, 6, handle), 1);
  }
  // The note's popup (the handle after the note's).
  const size_t before = doc.reports.size();
  // The popup takes the handle right after its note, but as an owner of actions it is answered
  // like an unknown object, with message 236.
  EXPECT_EQ(pdfAddActionToObj(pdf, 6, 3, script, note + 1), 0);
  doc.ExpectReportedSince(before, 236);
  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());

  const std::string text = AnnotCheck(doc.path);
  // The note and the stamp are each followed by their popup.
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.0"), "AAU=S=/JavaScript")) << text;
  // The lines are numbered in page order: note 0, its popup 1, stamp 2, its popup 3, then the web,
  // file and page links as 4, 5 and 6. The popup must show no additional actions.
  EXPECT_EQ(AnnotLine(text, "p1.1").find("AA"), std::string::npos) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.2"), "AAU=S=/JavaScript")) << text;
  // The link's own URI action stays first and the script hangs behind it through Next, so
  // following the link still works. The file link does the same with its Launch action, while the
  // page link has the script itself in /A.
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.4"), "A=S=/URI,URI=https://example.org/,Next=/JavaScript")) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.5"), "A=S=/Launch,F=notes.txt,Next=/JavaScript")) << text;
  EXPECT_TRUE(HasWord(AnnotLine(text, "p1.6"), "A=S=/JavaScript")) << text;
  // The script is one object that every annotation refers to.
  const std::string objects = QpdfObjects(doc.path);
  size_t scripts = 0;
  for (size_t at = objects.find("var annotation = 1;"); at != std::string::npos;
       at = objects.find("var annotation = 1;", at + 1))
    ++scripts;
  // A single occurrence of the text means that the annotations refer to one object; a copy for
  // each annotation would give five.
  EXPECT_EQ(scripts, 1u);
  if (HaveTool("pdfinfo")) {
    const ToolResult info = RunTool({"pdfinfo", "-js", doc.path.string()});
    EXPECT_NE(info.output.find("var annotation = 1;"), std::string::npos) << info.output;
  }
}

// UTF-16 names of document scripts are UTF-16 keys of the tree, and
// pdfinfo lists them.
TEST(Actions, CyrillicScriptNamesReadBack) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is missing";
  ExportDocument doc;
  doc.Create("actions-cyrillic.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 1);
  ASSERT_EQ(pdfAddJavaScriptA(pdf, "first", "var first = 1;"), 0);
  ASSERT_EQ(pdfAddJavaScriptA(pdf, "second", "var second = 2;"), 1);
  const std::u16string start = u"\u041D\u0430\u0447\u0430\u043B\u043E";  // Начало
  const std::u16string check = u"\u041F\u0440\u043E\u0432\u0435\u0440\u043A\u0430";  // Проверка
  // The scripts are added under plain names and renamed afterwards, because pdfAddJavaScriptW
  // takes only the script as UTF-16 and its name as single-byte text.
  ASSERT_EQ(pdfChangeJavaScriptNameW(pdf, 0, U(start)), 1);
  ASSERT_EQ(pdfChangeJavaScriptNameW(pdf, 1, U(check)), 1);
  int32_t length = -1, unicode = -1;
  const void* name = pdfGetJavaScriptName(pdf, 0, &length, &unicode);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(unicode, 1);
  // With unicode 1 the returned pointer leads to UTF-16 text and length counts its units, 6 here,
  // not bytes.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(name), static_cast<size_t>(length)), start);
  doc.Close();
  const std::string out = ActionCheck(doc.path, "actions");
  EXPECT_EQ(LinesStarting(out, "js:" + Utf8(start) + "\t").size(), 1u) << out;
  EXPECT_EQ(LinesStarting(out, "js:" + Utf8(check) + "\t").size(), 1u) << out;
  const std::string tree = ActionCheck(doc.path, "tree:JavaScript");
  EXPECT_NE(tree.find("sorted True\n"), std::string::npos) << tree;
  // pdfinfo prints a name's bytes as they are: UTF-16BE with its mark.
  auto utf16be = [](const std::u16string& text) {
    // The mark FE FF comes first, then each unit with its high byte in front: U+041D becomes 04
    // 1D. The string may hold control bytes, so it serves only for searching the tool's output.
    std::string bytes = "\xFE\xFF";
    for (char16_t c : text) bytes += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    return bytes;
  };
  const ToolResult info = RunTool({"pdfinfo", "-js", doc.path.string()});
  for (const std::u16string& name : {start, check})
    EXPECT_NE(info.output.find("Name Dictionary \"" + utf16be(name) + "\":"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("var first = 1;"), std::string::npos) << info.output;
  // Two question marks in a row would be the trace of letters that were replaced because a code
  // page lacks them.
  EXPECT_EQ(info.output.find("??"), std::string::npos) << info.output;
}
