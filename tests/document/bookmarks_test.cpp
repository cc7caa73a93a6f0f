// Bookmarks, named destinations, article threads, page labels and file
// comments through the exported functions: what qpdf, pdftk, pdfinfo and
// pikepdf read back, what follows a deleted page, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "kestrova.h"
#include "support/action_check.h"
#include "support/pdf_check.h"

using namespace zizi_test;

namespace {

// The result points into s, so the string must outlive the call that uses it. A temporary built in
// the argument list, as in U(u"Same"), lives until the whole call expression ends.
const uint16_t* U(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

// Leaves no page open, so a test that draws or adds articles has to call pdfEditPage first. A
// failed ASSERT ends only this helper, not the test.
void AddPages(PPDF pdf, int n) {
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
}

// The value a failed call returns: the category bits and the error number in one integer, negated.
// Handles start at 0, so the sign alone separates a failure from a handle.
constexpr int32_t Code(int32_t number, int32_t category) { return -(category | number); }

// The lines of "pdftk FILE dump_data_utf8" that start with one of the keys,
// but the "...Begin" lines.
std::vector<std::string> PdftkLines(const std::filesystem::path& pdf, const std::vector<std::string>& keys) {
  // Keeps the order of the dump, so a test can compare the whole sequence. The utf8 variant prints
  // titles as UTF-8, which is why the Greek title can be compared byte for byte.
  const ToolResult dump = RunTool({"pdftk", pdf.string(), "dump_data_utf8"});
  EXPECT_EQ(dump.status, 0) << dump.output;
  std::vector<std::string> lines;
  std::istringstream in(dump.output);
  for (std::string line; std::getline(in, line);) {
    // "BookmarkBegin" and "PageLabelBegin" would match the keys "Bookmark" and "PageLabel" but
    // carry no value. The length is tested first, because size() - 5 is unsigned and would wrap on
    // a shorter line.
    if (line.size() >= 5 && line.compare(line.size() - 5, 5, "Begin") == 0) continue;
    // A line is added once for each key it starts with, so the keys of one call should not be
    // prefixes of each other.
    for (const std::string& key : keys)
      if (line.compare(0, key.size(), key) == 0) lines.push_back(line);
  }
  return lines;
}

bool HaveTools() { return HaveTool("pdftk") && HaveTool("pdfinfo") && HaveTool("qpdf"); }

}  // namespace

// Three top-level items, the second open with two children, styled and in
// Greek; labels r from page 1 and "A-" 100 from page 3.
TEST(Bookmarks, OutlineAndLabelsReadBack) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("bookmarks-outline.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 5);
  const std::u16string greek = u"\u039A\u03B5\u03C6\u03AC\u03BB\u03B1\u03B9\u03BF";  // Κεφάλαιο
  // The arguments after the title are the parent, -1 for the top level, the page and the open
  // state. The return value is the new handle, counting up from 0, and later calls use it as the
  // parent.
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Introduction", -1, 1, 0), 0);
  ASSERT_EQ(pdfAddBookmarkW(pdf, U(greek), -1, 2, 0), 1);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Section A", 1, 3, 0), 2);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Section B", 1, 4, 1), 3);  // open without children: written closed
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Appendix", -1, 5, 1), 4);
  // The style closes the item; it is opened afterwards.
  ASSERT_EQ(pdfSetBookmarkStyle(pdf, 1, 3, 0x0000FF), 1);
  ASSERT_EQ(pdfChangeBookmarkW(pdf, 1, U(greek), -1, 2, 1), 1);
  // Format 2 without a prefix; the -1 gives no first number, and pdftk then reports a start of 1.
  EXPECT_GE(pdfAddPageLabelA(pdf, 1, 2, nullptr, -1), 0);
  EXPECT_GE(pdfAddPageLabelA(pdf, 3, 0, "A-", 100), 0);
  EXPECT_EQ(pdfGetPageLabelCount(pdf), 2);
  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());

  const std::string greek8 = "\xCE\x9A\xCE\xB5\xCF\x86\xCE\xAC\xCE\xBB\xCE\xB1\xCE\xB9\xCE\xBF";
  // Each line reads level, title, state and target page. An item without children is a leaf
  // whatever its open argument was.
  EXPECT_EQ(ActionCheck(doc.path, "outlines"), "1|Introduction|leaf|1\n1|" + greek8 +
                                                   "|open|2\n2|Section A|leaf|3\n2|Section B|leaf|4\n"
                                                   "1|Appendix|leaf|5\n");
  const std::string counts = ActionCheck(doc.path, "counts");
  // The three top-level items plus the two children of the open one.
  EXPECT_NE(counts.find("root Count=5\n"), std::string::npos) << counts;
  // The style 3 is written as F=3. The colour 0x0000FF comes out as pure red, so red is the lowest
  // byte.
  EXPECT_NE(counts.find(greek8 + " Count=2 F=3 C=[1 0 0]\n"), std::string::npos) << counts;
  // Added as open, but without children it gets no count.
  EXPECT_NE(counts.find("Appendix Count=- F=-"), std::string::npos) << counts;

  const std::vector<std::string> expected = {
      "BookmarkTitle: Introduction", "BookmarkLevel: 1", "BookmarkPageNumber: 1",
      "BookmarkTitle: " + greek8,    "BookmarkLevel: 1", "BookmarkPageNumber: 2",
      "BookmarkTitle: Section A",    "BookmarkLevel: 2", "BookmarkPageNumber: 3",
      "BookmarkTitle: Section B",    "BookmarkLevel: 2", "BookmarkPageNumber: 4",
      "BookmarkTitle: Appendix",     "BookmarkLevel: 1", "BookmarkPageNumber: 5",
      "PageLabelNewIndex: 1",        "PageLabelStart: 1", "PageLabelNumStyle: LowercaseRomanNumerals",
      "PageLabelNewIndex: 3",        "PageLabelStart: 100", "PageLabelPrefix: A-",
      "PageLabelNumStyle: DecimalArabicNumerals"};
  EXPECT_EQ(PdftkLines(doc.path, {"Bookmark", "PageLabel"}), expected);
}

// The root counts what is shown; a closed item counts its children
// negative; an empty title is an empty string.
TEST(Bookmarks, CountsFollowTheOpenState) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  struct Case {
    int32_t open;
    const char* root;
    const char* second;
  };
  // Open, the second item shows its two children, so the root counts 3 + 2 = 5. Closed, only the
  // three top-level items show, and the item carries -2.
  for (const Case& c : {Case{1, "root Count=5\n", "Count=2 F=- C=-\n"}, Case{0, "root Count=3\n", "Count=-2 F=- C=-\n"}}) {
    ExportDocument doc;
    doc.Create("bookmarks-counts.pdf");
    PPDF pdf = *doc;
    AddPages(pdf, 1);
    ASSERT_EQ(pdfAddBookmarkA(pdf, "first", -1, 1, 0), 0);
    ASSERT_EQ(pdfAddBookmarkA(pdf, "", -1, 1, c.open), 1);
    ASSERT_EQ(pdfAddBookmarkA(pdf, "third", -1, 1, 0), 2);
    ASSERT_EQ(pdfAddBookmarkA(pdf, "child 1", 1, 1, 0), 3);
    ASSERT_EQ(pdfAddBookmarkA(pdf, "child 2", 1, 1, 0), 4);
    doc.Close();
    const std::string counts = ActionCheck(doc.path, "counts");
    // Position 0, not merely found: the root has to be the first line of the output.
    EXPECT_EQ(counts.find(c.root), 0u) << counts;
    // The second item has an empty title, so its line begins with the space in front of "Count";
    // the line break before it pins that down.
    EXPECT_NE(counts.find("\n " + std::string(c.second)), std::string::npos) << counts;
  }
}

// Making bookmark 0 the child of bookmark 2 leaves 1 and 2 at the top in
// order: the root's /First is the first top-level item, not item 0.
TEST(Bookmarks, ReparentedFirstItemAndErrors) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("bookmarks-errors.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 3);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "zero", -5, 1, 0), 0);  // any negative parent: the top level
  ASSERT_EQ(pdfAddBookmarkA(pdf, "one", -1, 2, 0), 1);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "two", -1, 3, 1), 2);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "three", 0, 3, 0), 3);
  ASSERT_EQ(pdfChangeBookmarkA(pdf, 0, "zero", 2, 1, 0), 1);

  struct Case {
    const char* what;
    int32_t result;
    int32_t expected;
  };
  // The calls run while the array is built, in the order listed, and later entries build on
  // earlier ones. Handles 0 to 3 exist, so parent 4 is the first invalid one. "Chapter" becomes
  // named destination 0 and "CHAPTER" is refused as a duplicate, so handle 1 is still unused when
  // the GoTo case asks for it. The article case opens page 1, and the next entry ends it.
  const Case cases[] = {
      {"parent equal to the count", pdfAddBookmarkA(pdf, "x", 4, 1, 0), Code(197, PDF_ERR_ARGUMENT)},
      {"page 0", pdfAddBookmarkA(pdf, "x", -1, 0, 0), Code(188, PDF_ERR_FILE)},
      {"bad handle", pdfGetBookmark(pdf, 9, nullptr), 0},
      {"destination type 8", pdfSetBookmarkDest(pdf, 0, 8, 0, 0, 0, 0), 0},
      {"named destination page 0", pdfCreateNamedDestA(pdf, "x", 0, 0, 0, 0, 0, 0), Code(104, PDF_ERR_ARGUMENT)},
      {"named destination without name", pdfCreateNamedDestA(pdf, "", 1, 0, 0, 0, 0, 0),
       Code(150, PDF_ERR_ARGUMENT)},
      {"Chapter", pdfCreateNamedDestA(pdf, "Chapter", 1, 0, 0, 0, 0, 0), 0},
      {"CHAPTER", pdfCreateNamedDestA(pdf, "CHAPTER", 2, 0, 0, 0, 0, 0), Code(348, PDF_ERR_ARGUMENT)},
      {"bookmark to a missing named destination", pdfAddBookmarkExA(pdf, "x", -1, 5, 0),
       Code(140, PDF_ERR_ARGUMENT)},
      {"GoTo to a missing named destination", pdfCreateGoToActionEx(pdf, 1), Code(140, PDF_ERR_ARGUMENT)},
      {"article without thread", (pdfEditPage(pdf, 1), pdfAddArticle(pdf, 0, 0, 10, 10)), Code(199, PDF_ERR_STATE)},
      {"page label start 0", (pdfEndPage(pdf), pdfAddPageLabelA(pdf, 0, 1, nullptr, 1)), Code(188, PDF_ERR_FILE)},
      {"page label index", pdfGetPageLabel(pdf, 0, nullptr), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what << ": " << doc.LastMessage();
  // Bookmark 2 becomes neither its own child nor the child of its
  // grandchild 3.
  for (int32_t parent : {2, 3}) {
    // Remembers the number of reports, so the check below looks only at what this call adds.
    const size_t before = doc.reports.size();
    EXPECT_EQ(pdfChangeBookmarkA(pdf, 2, "two", parent, 3, 1), 0) << parent;
    doc.ExpectReportedSince(before, 197);
    EXPECT_EQ(doc.reports.back().category, PDF_ERR_ARGUMENT);
  }
  // The refused additions and moves left no item behind.
  EXPECT_EQ(pdfGetBookmarkCount(pdf), 4);
  doc.Close();
  // "two" is open and shows "zero", which was added and changed as closed and so hides "three".
  // The child kept its place below "zero" when its parent moved.
  EXPECT_EQ(ActionCheck(doc.path, "outlines"),
            "1|one|leaf|2\n1|two|open|3\n2|zero|closed|1\n3|three|leaf|3\n");
}

// Deleting bookmark 0 of the chain 0 > 1 > 2 makes 1 top-level and 2 its
// child; an exchange moves titles and keeps the shape; the search goes on
// where it stopped.
TEST(Bookmarks, DeleteExchangeAndFind) {
  ExportDocument doc;
  PPDF pdf = *doc;
  // A null path keeps the document in memory, so the file is checked through pdfGetBuffer at the
  // end.
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  AddPages(pdf, 3);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Preface", -1, 1, 1), 0);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Introduction", 0, 3, 1), 1);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Intro, part 2", 1, 3, 0), 2);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "Index", -1, 3, 0), 3);

  // The page 0 matches any page, and the text is compared without regard to case. "Introduction"
  // is found first, then "Intro, part 2".
  EXPECT_EQ(pdfFindBookmarkA(pdf, 0, "intro"), 1);
  EXPECT_EQ(pdfFindNextBookmark(pdf), 2);
  EXPECT_EQ(pdfFindNextBookmark(pdf), -1);
  // A search that has run out stays there and does not start again from the top.
  EXPECT_EQ(pdfFindNextBookmark(pdf), -1);
  // With a null text only the page counts: bookmarks 1, 2 and 3 all lead to page 3.
  EXPECT_EQ(pdfFindBookmarkA(pdf, 3, nullptr), 1);
  EXPECT_EQ(pdfFindNextBookmark(pdf), 2);
  EXPECT_EQ(pdfFindNextBookmark(pdf), 3);
  EXPECT_EQ(pdfFindNextBookmark(pdf), -1);

  // Both lambdas fill this one struct, so after titleOf(0) its other fields also describe bookmark
  // 0. The checks below rely on that.
  BookmarkInfo info;
  auto parentOf = [&](int32_t handle) {
    EXPECT_EQ(pdfGetBookmark(pdf, handle, &info), 1);
    return info.Parent;
  };
  auto titleOf = [&](int32_t handle) {
    EXPECT_EQ(pdfGetBookmark(pdf, handle, &info), 1);
    // The length is given by TitleLen, not by a terminator. Reading it as char fits these titles,
    // which were set as 8-bit text.
    return std::string(static_cast<const char*>(info.Title), static_cast<size_t>(info.TitleLen));
  };
  // Title and destination change places, while the open state and the children stay: "Index" at
  // handle 0 is open, leads to page 3 and is still the parent of 1. The same exchange again
  // restores the start.
  ASSERT_EQ(pdfExchangeBookmarks(pdf, 0, 3), 1);
  EXPECT_EQ(titleOf(0), "Index");
  EXPECT_EQ(info.Open, 1);  // the open state stays with the place
  EXPECT_EQ(info.DestPage, 3);
  EXPECT_EQ(titleOf(3), "Preface");
  EXPECT_EQ(parentOf(1), 0);
  ASSERT_EQ(pdfExchangeBookmarks(pdf, 0, 3), 1);

  // Returns the number of bookmarks left. The handles behind the deleted one move down by one, so
  // the old 1, 2 and 3 are now 0, 1 and 2; any handle kept from before is out of date.
  ASSERT_EQ(pdfDeleteBookmark(pdf, 0), 3);
  EXPECT_EQ(titleOf(0), "Introduction");
  EXPECT_LT(parentOf(0), 0);
  EXPECT_EQ(titleOf(1), "Intro, part 2");
  EXPECT_EQ(parentOf(1), 0);
  EXPECT_LT(parentOf(2), 0);

  // A destination set on the bookmark, in top-down coordinates.
  ASSERT_EQ(pdfSetPageCoords(pdf, 1), 1);
  // The four values are left, y, right, y. The page is 842 high, so 20 and 220 from the top are
  // stored as 822 and 622 from the bottom. The second value goes to Bottom and the fourth to Top,
  // and the two are not swapped although Bottom is then the larger.
  ASSERT_EQ(pdfSetBookmarkDest(pdf, 2, 4, 10, 20, 110, 220), 1);
  ASSERT_EQ(pdfGetBookmark(pdf, 2, &info), 1);
  EXPECT_EQ(info.DestType, 4);
  EXPECT_DOUBLE_EQ(info.DestPos.Left, 10);
  EXPECT_DOUBLE_EQ(info.DestPos.Bottom, 842 - 20);
  EXPECT_DOUBLE_EQ(info.DestPos.Right, 110);
  EXPECT_DOUBLE_EQ(info.DestPos.Top, 842 - 220);
  EXPECT_EQ(pdfSetBookmarkDest(pdf, 2, 0, std::nan(""), 0, 0, 0), 0);
  EXPECT_EQ(pdfCloseFile(pdf), 1) << doc.LastMessage();
  uint32_t size = 0;
  const uint8_t* bytes = pdfGetBuffer(pdf, &size);
  ASSERT_NE(bytes, nullptr);
  const ToolResult check = QpdfCheckBytes(std::string(reinterpret_cast<const char*>(bytes), size));
  EXPECT_EQ(check.status, 0) << check.output;
  // The bookmarks can still be read after the close of a document in memory.
  EXPECT_EQ(parentOf(0), -1);
}

// An outline nested twenty thousand deep is counted and linked without
// recursion.
TEST(Bookmarks, DeepOutlineCloses) {
  ExportDocument doc;
  doc.Create("bookmarks-deep.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 1);
  constexpr int32_t kDepth = 20000;
  // Each item is the open child of the one before it; the first gets the parent -1 and lies at the
  // top level.
  for (int32_t i = 0; i < kDepth; ++i) ASSERT_EQ(pdfAddBookmarkA(pdf, "level", i - 1, 1, 1), i);
  doc.Close();
  std::ifstream in(doc.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The root counts all 20000 items, and the top one its 19999 descendants. The text is searched
  // in the raw bytes, so it depends on the exact spacing of the writer and on the outline not
  // being compressed.
  EXPECT_NE(bytes.find("/Count 20000/First"), std::string::npos);
  EXPECT_NE(bytes.find("/Count 19999/First"), std::string::npos);
}

// Bookmark actions: the bookmark branch of the action operations.
TEST(Bookmarks, ActionsOfBookmarks) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("bookmarks-actions.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 3);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "script", -1, 1, 0), 0);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "jump", -1, 1, 0), 1);
  const int32_t script = pdfCreateJSActionA(pdf, "app.alert(1);");
  const int32_t jump = pdfCreateGoToAction(pdf, 1, 3, 0, 0, 0, 0);
  // The object type 2 stands for bookmarks; then come the event, the action and the bookmark
  // handle. Event 4 is refused here, and below so is handle 7, which does not exist.
  EXPECT_EQ(pdfAddActionToObj(pdf, 2, 4, script, 0), 0);
  EXPECT_EQ(pdfAddActionToObj(pdf, 2, 3, script, 7), 0);
  EXPECT_EQ(pdfDeleteActionFromObj(pdf, 2, script, 0), 1);  // nothing bound yet
  ASSERT_EQ(pdfAddActionToObj(pdf, 2, 3, script, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, 2, 3, jump, 1), 1);
  // The same action cannot be bound twice to the same event of one bookmark.
  EXPECT_EQ(pdfAddActionToObj(pdf, 2, 3, jump, 1), 0);
  EXPECT_EQ(pdfGetObjActionCount(pdf, 2, 0), 1);
  EXPECT_EQ(pdfGetActionTypeEx(pdf, 2, 1, 0), 0);
  BookmarkInfo info;
  // The bookmark was made for page 1, but the jump bound to it leads to page 3, and that is what
  // is reported. The search by page further down finds it there too.
  ASSERT_EQ(pdfGetBookmark(pdf, 1, &info), 1);
  EXPECT_EQ(info.DestPage, 3);
  EXPECT_EQ(info.DestType, 1);
  EXPECT_EQ(pdfFindBookmarkA(pdf, 3, nullptr), 1);
  doc.Close();
  const std::string out = ActionCheck(doc.path, "outlines");
  // The script has no page, so its item reads None although it was added with page 1; the other
  // one follows its action.
  EXPECT_EQ(out, "1|script|leaf|None\n1|jump|leaf|3\n");
}

// The outline follows the first page when it is shown at once, else it
// goes behind the pages; its actions are written once either way, also
// when a page shares them.
TEST(Bookmarks, OutlineInEitherSection) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  // Everything but the page mode is the same in both passes, and so is the expected outline.
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ExportDocument doc;
    doc.Create("bookmarks-mode.pdf");
    PPDF pdf = *doc;
    AddPages(pdf, 3);
    ASSERT_EQ(pdfAddBookmarkA(pdf, "parent", -1, 2, 1), 0);
    ASSERT_EQ(pdfAddBookmarkA(pdf, "child", 0, 3, 0), 1);
    const int32_t script = pdfCreateJSActionA(pdf, std::string(200, 'x').c_str());
    const int32_t jump = pdfCreateGoToAction(pdf, 1, 3, 0, 0, 0, 0);
    ASSERT_EQ(pdfAddActionToObj(pdf, 2, 3, script, 1), 1);
    // Uses the handle of the script as the object, so the jump follows the script. The next call
    // binds the same jump a second time, which makes it shared.
    ASSERT_EQ(pdfAddActionToObj(pdf, 0, 3, jump, script), 1);
    ASSERT_EQ(pdfAddActionToObj(pdf, 5, 1, jump, 2), 1);
    ASSERT_EQ(pdfSetPageMode(pdf, mode), 1);
    doc.Close();
    EXPECT_TRUE(DanglingReferences(doc.path).empty());
    EXPECT_EQ(ActionCheck(doc.path, "outlines"), "1|parent|open|2\n2|child|leaf|None\n");
  }
}

// 100 named destinations in a sorted tree; a bookmark and a GoTo action by
// name reach their page.
TEST(NamedDests, TreeAndTargetsByName) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("named-dests.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 5);
  std::vector<std::string> names;
  // Counts down, so the order of creation is the reverse of the numbers and the sorted tree cannot
  // come from it by chance. It also makes the handle of dest i equal to 99 - i.
  for (int i = 99; i >= 0; --i) {
    const std::string name = "dest" + std::to_string(i);
    ASSERT_EQ(pdfCreateNamedDestA(pdf, name.c_str(), i % 5 + 1, 1, 0, 0, 0, 0), 99 - i);
  }
  ASSERT_EQ(pdfAddBookmarkExA(pdf, "by name", -1, 99 - 42, 0), 0);  // dest42, page 3
  const int32_t goTo = pdfCreateGoToActionEx(pdf, 99 - 14);          // dest14, page 5
  ASSERT_GE(goTo, 0);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "by action", -1, 1, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, 2, 3, goTo, 1), 1);
  BookmarkInfo info;
  ASSERT_EQ(pdfGetBookmark(pdf, 0, &info), 1);
  // The page is taken from the named destination: 42 % 5 + 1 = 3.
  EXPECT_EQ(info.DestPage, 3);
  EXPECT_EQ(info.DestType, 1);
  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());

  const ToolResult dests = RunTool({"pdfinfo", "-dests", doc.path.string()});
  ASSERT_EQ(dests.status, 0) << dests.output;
  for (int i = 0; i < 100; ++i) {
    // The quotes are part of the search, so "dest1" does not match in "dest10".
    const std::string line = "\"dest" + std::to_string(i) + "\"";
    const size_t at = dests.output.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << dests.output;
    // The page number starts the line. If there is no line break before the match, rfind gives
    // npos, and adding 1 wraps to 0, the start of the output.
    const size_t lineStart = dests.output.rfind('\n', at) + 1;
    EXPECT_EQ(std::stoi(dests.output.substr(lineStart, at - lineStart)), i % 5 + 1) << line;
  }
  const std::string tree = ActionCheck(doc.path, "tree:Dests");
  // The hundred names are spread over two leaves directly below the root. No name occurs twice.
  EXPECT_EQ(tree,
            "count 100\nsorted True\nunique True\nintermediate 0\nleaves 2\nmissing_limits 0\nroot_limits False\n"
            "wrong_limits 0\n");
  const std::vector<std::string> expected = {"BookmarkTitle: by name", "BookmarkPageNumber: 3",
                                             "BookmarkTitle: by action", "BookmarkPageNumber: 5"};
  EXPECT_EQ(PdftkLines(doc.path, {"BookmarkTitle", "BookmarkPageNumber"}), expected);
}

// 8-bit and UTF-16 names in one tree: all become UTF-16 and sort as one;
// UTF-16 names are unique as they are, 8-bit ones ignoring ASCII case.
TEST(NamedDests, MixedNamesShareOneTree) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("named-dests-mixed.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 2);
  ASSERT_EQ(pdfCreateNamedDestA(pdf, "same", 1, 1, 0, 0, 0, 0), 0);
  // Accepted next to the 8-bit "same", because a UTF-16 name is compared exactly. The UTF-16
  // "same" below is refused, and so is the 8-bit "SAME", which matches when case is ignored.
  ASSERT_EQ(pdfCreateNamedDestW(pdf, U(u"Same"), 2, 1, 0, 0, 0, 0), 1);
  ASSERT_EQ(pdfCreateNamedDestW(pdf, U(u"\u03B1\u03B2"), 2, 1, 0, 0, 0, 0), 2);
  EXPECT_EQ(pdfCreateNamedDestW(pdf, U(u"same"), 2, 1, 0, 0, 0, 0), Code(348, PDF_ERR_ARGUMENT));
  EXPECT_EQ(pdfCreateNamedDestA(pdf, "SAME", 2, 1, 0, 0, 0, 0), Code(348, PDF_ERR_ARGUMENT));
  doc.Close();
  // Three names fit into the root itself, so the tree has no leaves.
  EXPECT_EQ(ActionCheck(doc.path, "tree:Dests"),
            "count 3\nsorted True\nunique True\nintermediate 0\nleaves 0\nmissing_limits 0\nroot_limits False\n"
            "wrong_limits 0\n");
}

// A thread of three beads on two pages is a ring; a bead on a deleted page
// leaves its thread, and a thread left without beads is not written.
TEST(Articles, BeadsFormARing) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("articles.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 3);
  ASSERT_EQ(pdfCreateArticleThreadA(pdf, "Story"), 0);
  ASSERT_EQ(pdfEditPage(pdf, 1), 1);
  ASSERT_EQ(pdfSetPageCoords(pdf, 1), 1);
  // Returns 0 for every bead added here, also for the second one and for the other thread: it is
  // neither a bead number nor a thread handle, and failures are negative. The arguments are left,
  // top, width and height. On a page 842 high this gives 50 to 250 across and 842 - 400 = 442 to
  // 842 - 100 = 742 upwards.
  ASSERT_EQ(pdfAddArticle(pdf, 50, 100, 200, 300), 0);
  ASSERT_EQ(pdfAddArticle(pdf, 300, 100, 200, 300), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfEditPage(pdf, 2), 1);
  ASSERT_EQ(pdfSetPageCoords(pdf, 1), 1);
  ASSERT_EQ(pdfAddArticle(pdf, 50, 100, 200, 300), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // The new thread becomes the current one, so the bead on page 3 goes to it and not to "Story".
  ASSERT_EQ(pdfCreateArticleThreadW(pdf, U(u"Only on page 3")), 1);
  ASSERT_EQ(pdfEditPage(pdf, 3), 1);
  ASSERT_EQ(pdfAddArticle(pdf, 0, 0, 10, 10), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfDeletePage(pdf, 3), 2);
  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());
  // The second thread lost its only bead with page 3 and is gone. The B lines count the beads each
  // page refers to.
  EXPECT_EQ(ActionCheck(doc.path, "threads"),
            "thread0 Story page1 ring=True T=True R=[50 442 250 742]\n"
            "thread0 Story page1 ring=True T=True R=[300 442 500 742]\n"
            "thread0 Story page2 ring=True T=True R=[50 442 250 742]\n"
            "page1 B=2\npage2 B=1\n");
}

// Deleting page 4: what lies behind it follows, what leads to it loses its
// target.
TEST(Bookmarks, DeletedPageTakesTargets) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("bookmarks-deleted-page.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 5);
  for (int32_t page = 1; page <= 5; ++page) {
    const std::string title = "page " + std::to_string(page);
    // Bookmark and named destination of page n both get the handle n - 1, so 3 and 4 below name
    // "p4" and "p5".
    ASSERT_EQ(pdfAddBookmarkA(pdf, title.c_str(), -1, page, 0), page - 1);
    ASSERT_EQ(pdfCreateNamedDestA(pdf, ("p" + std::to_string(page)).c_str(), page, 1, 0, 0, 0, 0), page - 1);
  }
  ASSERT_EQ(pdfAddBookmarkExA(pdf, "by name to 4", -1, 3, 0), 5);
  ASSERT_EQ(pdfAddBookmarkExA(pdf, "by name to 5", -1, 4, 0), 6);
  ASSERT_EQ(pdfDeletePage(pdf, 4), 4);
  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());
  // Page 5 has become page 4, and both ways to reach it follow. The items that led to the deleted
  // page stay in the outline without a target, while its named destination is dropped altogether.
  EXPECT_EQ(ActionCheck(doc.path, "outlines"),
            "1|page 1|leaf|1\n1|page 2|leaf|2\n1|page 3|leaf|3\n1|page 4|leaf|None\n"
            "1|page 5|leaf|4\n1|by name to 4|leaf|None\n1|by name to 5|leaf|4\n");
  const ToolResult dests = RunTool({"pdfinfo", "-dests", doc.path.string()});
  EXPECT_NE(dests.output.find("\"p5\""), std::string::npos) << dests.output;
  EXPECT_EQ(dests.output.find("\"p4\""), std::string::npos) << dests.output;
  // The page that is gone is reported once, as a warning.
  size_t warnings = 0;
  for (const Report& r : doc.reports) warnings += r.category == PDF_ERR_WARNING ? 1 : 0;
  EXPECT_EQ(warnings, 1u);
}

// Comments after the last "%%EOF" stay comments, whatever they hold.
TEST(FileComments, LinesAfterTheLastEof) {
  ExportDocument doc;
  doc.Create("file-comments.pdf");
  PPDF pdf = *doc;
  EXPECT_EQ(pdfAddFileCommentA(pdf, nullptr), 0);
  ASSERT_EQ(pdfAddFileCommentA(pdf, "made by a test"), 1);
  // Each line of the text gets its own percent sign, so "xref" cannot be read as file syntax. The
  // leading line break gives an empty comment line, the trailing one adds none.
  ASSERT_EQ(pdfAddFileCommentA(pdf, "\r\nxref\r\n0 1\r\n"), 1);
  // A bare line feed also splits the text, and the accented letter is written as the single byte
  // E9.
  ASSERT_EQ(pdfAddFileCommentW(pdf, U(u"caf\u00E9\nend")), 1);
  // With this text the part from "%%EOF" on would take 52 + 1003 = 1055 bytes. Readers commonly
  // look for that marker in the last 1024 bytes of a file, the limit checked at the end.
  const std::string tooLong(1000, 'x');
  EXPECT_EQ(pdfAddFileCommentA(pdf, tooLong.c_str()), 0);
  EXPECT_EQ(doc.reports.back().index, 15);
  AddPages(pdf, 1);
  doc.Close();
  const ToolResult check = QpdfCheck(doc.path);
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  std::ifstream in(doc.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searches backwards from the first comment, which finds the end marker directly in front of the
  // comments.
  const size_t eof = bytes.rfind("%%EOF\r", bytes.find("%made by"));
  ASSERT_NE(eof, std::string::npos);
  EXPECT_EQ(bytes.substr(eof), "%%EOF\r%made by a test\r\n%\r\n%xref\r\n%0 1\r\n%caf\xE9\r\n%end\r\n");
  EXPECT_LE(bytes.size() - eof, 1024u);

  // Without an open document there is nothing to attach a comment to, so the call fails.
  ExportDocument none;
  EXPECT_EQ(pdfAddFileCommentA(*none, "x"), 0);
  EXPECT_EQ(none.reports.back().index, 2);
}

// Page label ranges: a first range is added before a later one, later
// ranges give way, a range that starts on a label changes it.
TEST(PageLabels, RangesKeepTheirOrder) {
  ExportDocument doc;
  PPDF pdf = *doc;
  PageLabelInfo info;
  // Lists the first page of each range, each followed by a space, which is why the expected texts
  // end in one.
  auto starts = [&]() {
    std::string text;
    for (int32_t i = 0; i < pdfGetPageLabelCount(pdf); ++i) {
      EXPECT_EQ(pdfGetPageLabel(pdf, i, &info), 1);
      text += std::to_string(info.StartRange) + " ";
    }
    return text;
  };
  // Labels have to begin at page 1, so a first range at page 3 puts a plain one in front of it.
  // The new range therefore gets index 1, not 0.
  EXPECT_EQ(pdfAddPageLabelA(pdf, 3, 3, "X-", 7), 1);
  EXPECT_EQ(starts(), "1 3 ");
  ASSERT_EQ(pdfGetPageLabel(pdf, 0, &info), 1);
  EXPECT_EQ(info.Format, 0);
  EXPECT_EQ(info.FirstPageNum, -1);
  EXPECT_EQ(info.Prefix, nullptr);
  EXPECT_EQ(pdfAddPageLabelA(pdf, 6, 1, nullptr, -1), 2);
  EXPECT_EQ(pdfAddPageLabelA(pdf, 10, 1, nullptr, -1), 3);
  // The ranges now start at 1, 3, 6 and 10. A new one at page 2 removes those behind it, so it
  // returns index 1 and leaves two.
  EXPECT_EQ(pdfAddPageLabelA(pdf, 2, 4, nullptr, -1), 1);
  EXPECT_EQ(starts(), "1 2 ");
  // Page 2 already starts a range, so that range is changed in place and keeps its index. The
  // prefix length counts UTF-16 units, 1 for the Greek letter, not bytes.
  EXPECT_EQ(pdfAddPageLabelW(pdf, 2, 2, U(u"\u03B1"), 5), 1);
  ASSERT_EQ(pdfGetPageLabel(pdf, 1, &info), 1);
  EXPECT_EQ(info.Format, 2);
  EXPECT_EQ(info.FirstPageNum, 5);
  EXPECT_EQ(info.PrefixUni, 1);
  EXPECT_EQ(info.PrefixLen, 1);
  EXPECT_EQ(pdfAddPageLabelA(pdf, 2, 2, "", 5), 1);
  ASSERT_EQ(pdfGetPageLabel(pdf, 1, &info), 1);
  // An empty prefix is the same as none and replaces the earlier one.
  EXPECT_EQ(info.Prefix, nullptr);
  // The start page is unsigned and this value does not fit into int32_t; it gets the error that
  // page 0 gets.
  EXPECT_EQ(pdfAddPageLabelA(pdf, 0x80000000u, 1, nullptr, 1), Code(188, PDF_ERR_FILE));
  EXPECT_EQ(pdfGetPageLabel(pdf, 2, &info), 0);
  pdfDeletePageLabels(pdf);
  EXPECT_EQ(pdfGetPageLabelCount(pdf), 0);
}

// A range behind the last page is not written; a large first number stays.
TEST(PageLabels, RangesBehindTheLastPage) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("page-labels.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 2);
  ASSERT_EQ(pdfAddPageLabelA(pdf, 1, 0, nullptr, 500), 0);
  // Accepted although the document has two pages, since pages may still be added; the range is
  // left out only when the file is written.
  ASSERT_EQ(pdfAddPageLabelA(pdf, 5, 1, nullptr, 1), 1);
  doc.Close();
  const std::vector<std::string> expected = {"PageLabelNewIndex: 1", "PageLabelStart: 500",
                                             "PageLabelNumStyle: DecimalArabicNumerals"};
  EXPECT_EQ(PdftkLines(doc.path, {"PageLabel"}), expected);
}

// A new page replaces a named destination, and leads before actions that
// stay bound.
TEST(Bookmarks, ChangedPageReplacesNamedDestinationAndLeadsBeforeActions) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("bookmarks-changed.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 4);
  const int32_t named = pdfCreateNamedDestA(pdf, "Start", 1, 1, 0, 0, 0, 0);
  ASSERT_GE(named, 0);
  ASSERT_EQ(pdfAddBookmarkExA(pdf, "named", -1, named, 0), 0);
  ASSERT_EQ(pdfAddBookmarkA(pdf, "scripted", -1, 1, 0), 1);
  const int32_t script = pdfCreateJSActionA(pdf, "var still = 1;");
  ASSERT_EQ(pdfAddActionToObj(pdf, 2, 3, script, 1), 1);
  // The new page takes the place of the named destination, which led to page 1.
  ASSERT_EQ(pdfChangeBookmarkA(pdf, 0, "named", -1, 3, 0), 1);
  ASSERT_EQ(pdfChangeBookmarkA(pdf, 1, "scripted", -1, 4, 0), 1);
  for (int32_t handle : {0, 1}) {
    BookmarkInfo info;
    ASSERT_EQ(pdfGetBookmark(pdf, handle, &info), 1);
    EXPECT_EQ(info.DestPage, handle == 0 ? 3 : 4);
  }
  // The script is still bound after the change of page, which the file must show as well.
  EXPECT_EQ(pdfGetObjActionCount(pdf, 2, 1), 1);
  doc.Close();
  // The second item reads page 4 and not None, because the jump comes before the script.
  EXPECT_EQ(ActionCheck(doc.path, "outlines"), "1|named|leaf|3\n1|scripted|leaf|4\n");
  const std::vector<std::string> expected = {"BookmarkTitle: named", "BookmarkLevel: 1", "BookmarkPageNumber: 3",
                                             "BookmarkTitle: scripted", "BookmarkLevel: 1", "BookmarkPageNumber: 4"};
  EXPECT_EQ(PdftkLines(doc.path, {"Bookmark"}), expected);
  // The script runs after the jump.
  const std::string objects = QpdfObjects(doc.path);
  EXPECT_NE(objects.find("var still = 1;"), std::string::npos);
  EXPECT_NE(objects.find("/Next"), std::string::npos) << objects;
}

// Labels number pages from 1: a first number of 0 or below -1 is refused,
// -1 shows none.
TEST(PageLabels, FirstNumbersBelowOneAreRefused) {
  if (!HaveTools()) GTEST_SKIP() << "pdftk, pdfinfo or qpdf is missing";
  ExportDocument doc;
  doc.Create("page-labels-first.pdf");
  PPDF pdf = *doc;
  AddPages(pdf, 5);
  // -1 is missing from the list because it is the one value below 1 with a meaning: no first
  // number.
  for (int32_t first : {0, -2, INT32_MIN}) {
    SCOPED_TRACE(first);
    const size_t before = doc.reports.size();
    EXPECT_EQ(pdfAddPageLabelA(pdf, 2, 0, nullptr, first), Code(115, PDF_ERR_ARGUMENT));
    doc.ExpectReportedSince(before, 115);
  }
  // A first range at page 2 would also add one at page 1. The refusal comes before that, so
  // neither exists.
  EXPECT_EQ(pdfGetPageLabelCount(pdf), 0);
  ASSERT_EQ(pdfAddPageLabelA(pdf, 2, 0, nullptr, 1), 1);
  // The -1 writes no first number, and pdftk prints the default start of 1 for it, just as it does
  // for a real 1.
  ASSERT_EQ(pdfAddPageLabelA(pdf, 4, 3, "B-", -1), 2);
  doc.Close();
  const std::vector<std::string> expected = {
      "PageLabelNewIndex: 1", "PageLabelStart: 1", "PageLabelNumStyle: DecimalArabicNumerals",
      "PageLabelNewIndex: 2", "PageLabelStart: 1", "PageLabelNumStyle: DecimalArabicNumerals",
      "PageLabelNewIndex: 4", "PageLabelStart: 1", "PageLabelPrefix: B-", "PageLabelNumStyle: UppercaseLetters"};
  EXPECT_EQ(PdftkLines(doc.path, {"PageLabel"}), expected);
  EXPECT_EQ(ReadWholeFile(doc.path).find("/St 0"), std::string::npos);
}
