// Actions, name trees, named templates and PostScript XObjects built as the
// importer builds them and written by CloseFile: the kinds only the
// importer makes, chains that close on themselves, the layout of name
// trees and the order of their keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <filesystem>
#include <string>

#include "document/pdf.h"
#include "kestrova.h"
#include "output/action.h"
#include "output/name_tree.h"
#include "output/optional_content.h"
#include "output/page.h"
#include "support/action_check.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
namespace fs = std::filesystem;
using zizi_test::ActionCheck;
using zizi_test::LinesStarting;

namespace {

// Pages and templates of kinds the importer makes.
struct NamedTemplate : CPage {
  NamedTemplate() noexcept : CPage(kPageKindNamedTemplate) {}
};
struct PostScriptXObject : CPage {
  PostScriptXObject() noexcept : CPage(kResPostScript) {}
};

// SetUp leaves an open document with two empty pages; a test adds its actions or templates through
// Doc(), then calls Close once. `bytes` stays empty until Close has run, so searches in the
// written file belong after it.
class ActionWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = pdfNewPDF();
    // The test name and the process id keep tests that run at the same time from writing to one
    // file.
    file = zizi_test::ScratchDir() / (std::string("actions-") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                      std::to_string(getpid()) + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
    // Without compression the objects stand in the file as plain text, which the searches in
    // `bytes` for literal keys rely on.
    pdfSetCompressionLevel(pdf, 0);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(pdfAppend(pdf), 1);
      ASSERT_EQ(pdfEndPage(pdf), 1);
    }
  }
  void TearDown() override { pdfDeletePDF(pdf); }
  CPDF& Doc() { return *DocumentOf(pdf); }
  // Returns a value, so it can't use ASSERT, which needs a void function; a null action is
  // reported and still handed back.
  CAction* Action(int32_t type) {
    CAction* action = Doc().NewAction(type);
    EXPECT_NE(action, nullptr);
    return action;
  }
  // The public calls name an action by its index in the document's list, so the pointer is looked
  // up there. An action that is not in the list gives -1.
  int32_t Handle(const CAction* action) {
    for (int32_t i = 0; i < Doc().actions.GetCount(); ++i)
      if (Doc().actions[i] == action) return i;
    return -1;
  }
  // A failed ASSERT here leaves Close but not the test that called it, which then searches an
  // empty `bytes`. The file has to be closed before qpdf can read it.
  void Close() {
    ASSERT_EQ(pdfCloseFile(pdf), 1) << pdfGetErrorMessage(pdf);
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_TRUE(zizi_test::DanglingReferences(file).empty());
    bytes = zizi_test::ReadWholeFile(file);
  }

  PPDF pdf = nullptr;
  fs::path file;
  std::string bytes;
};

}  // namespace

TEST_F(ActionWriter, ImporterKindsAreWrittenWithTheirKeys) {
  CAction* thread = Action(kActThread);
  ASSERT_EQ(thread->SetTextA("thread.pdf", 10), 0);
  thread->nameText = std::make_unique<DualString>();
  ASSERT_EQ(thread->nameText->SetA("T1", 2), 0);
  thread->param = 2;
  CAction* trans = Action(kActTrans);
  trans->transition = std::make_unique<TransitionParams>();
  // The numbers come out as names: style 1 as /S/Split, dimension 2 as /Dm/V, motion 1 as /M/I.
  // The scale is written as /SS 1.5 and opaque as /B true.
  trans->transition->style = 1;
  trans->transition->duration = 2;
  trans->transition->dimension = 2;
  trans->transition->motion = 1;
  trans->transition->direction = 90;
  trans->transition->scale = 1.5;
  trans->transition->opaque = 1;
  // Has no transition parameters, yet its /Trans entry must still be written, as an empty
  // dictionary.
  CAction* bareTrans = Action(kActTrans);
  CAction* movie = Action(kActMovie);
  ASSERT_EQ(movie->SetTextA("clip", 4), 0);
  // Operation 2 is written as Pause; moviePlay below leaves param at its default and comes out as
  // Play.
  movie->param = 2;
  CAction* ocg = Action(kActSetOCGState);
  ocg->ocgStates = std::make_unique<OCStateList>();
  CAction* view = Action(kActGoTo3DView);
  view->param = 'F';
  // The targets stand for the annotation and 3D view records of their
  // subsystems: only their identity words are read.
  CAction* moviePlay = Action(kActMovie);
  // The writer must turn this pointer into a reference to the object that holds the id, here the
  // thread action, whose number is looked up in the file further down.
  moviePlay->targetAnnot = &thread->id;
  CAction* viewByRef = Action(kActGoTo3DView);
  viewByRef->targetAnnot = &thread->id;
  viewByRef->view = &trans->id;
  CAction* kind8 = Action(kActNoKind8);
  CAction* kind11 = Action(kActNoKind11);
  // The order of this list is the order of the chain. The two kinds without an action type come
  // last, so they are entries 8 and 9 when the chain is read back.
  for (CAction* action : {thread, trans, bareTrans, movie, ocg, view, moviePlay, viewByRef, kind8, kind11})
    ASSERT_EQ(pdfAddActionToObj(pdf, 3, 19, Handle(action), 0), 1) << pdfGetErrorMessage(pdf);
  Close();
  for (const char* written :
       {"/S/Thread/F(thread.pdf)/D(T1)/B 2", "/S/Trans/Trans<</S/Split/D 2/Dm/V/M/I/Di 90/SS 1.5/B true>>",
        "/S/Trans/Trans<<>>", "/S/Movie/T(clip)/Operation/Pause", "/S/SetOCGState/State[]",
        "/S/GoTo3DView/V/F"})
    EXPECT_NE(bytes.find(written), std::string::npos) << written;
  // Object numbers are given out during writing, so they are captured from the file. The second
  // pattern includes /S/Split so that it can't match the bare transition.
  std::smatch thread_, trans_;
  ASSERT_TRUE(std::regex_search(bytes, thread_, std::regex("(\\d+) 0 obj\r<</S/Thread")));
  ASSERT_TRUE(std::regex_search(bytes, trans_, std::regex("(\\d+) 0 obj\r<</S/Trans/Trans<</S/Split")));
  EXPECT_NE(bytes.find("/S/Movie/Annotation " + thread_[1].str() + " 0 R/Operation/Play"), std::string::npos);
  EXPECT_NE(bytes.find("/S/GoTo3DView/TA " + thread_[1].str() + " 0 R/V " + trans_[1].str() + " 0 R"),
            std::string::npos);
  const std::string out = ActionCheck(file, "actions");
  const auto chain = LinesStarting(out, "doc/DS\t");
  // Ten actions were added to the same event, and the ones without a type keep their place in the
  // chain: they are read back without an /S value instead of cutting it short.
  ASSERT_EQ(chain.size(), 10u) << out;
  EXPECT_EQ(chain[8], "doc/DS\tS=-");
  EXPECT_EQ(chain[9], "doc/DS\tS=-");
}

TEST_F(ActionWriter, ChainsThatCloseOnThemselvesAreWalkedOnce) {
  CAction* a = Action(kActNamed);
  CAction* b = Action(kActNamed);
  CAction* c = Action(kActNamed);
  b->param = 1;
  c->param = 2;
  // As an import file can leave them: A -> B -> A.
  a->next = b;
  b->next = a;
  Doc().openAction = a;
  // The walk goes A, B and stops when it meets A again, so the count is 2 and index 1 is B.
  EXPECT_EQ(pdfGetObjActionCount(pdf, 3, 0), 2);
  EXPECT_EQ(pdfGetActionTypeEx(pdf, 0, Handle(b), 1), kActNamed);
  // C's chain never meets A's: appended behind the last action met.
  ASSERT_EQ(pdfAddActionToObj(pdf, 3, 1, Handle(c), 0), 1);
  EXPECT_EQ(b->next, c);
  c->next = b;  // and closed again, through C
  // B is already on the chain A, B, C, so adding it is refused with 0 and the chain stays as it
  // is. The file then lists three actions, A with its default param as FirstPage.
  EXPECT_EQ(pdfAddActionToObj(pdf, 3, 1, Handle(b), 0), 0);
  Close();
  const std::string out = ActionCheck(file, "actions");
  EXPECT_EQ(LinesStarting(out, "open\t"),
            (std::vector<std::string>{"open\tS=/Named N=/FirstPage", "open\tS=/Named N=/LastPage",
                                      "open\tS=/Named N=/NextPage"}))
      << out;
}

TEST_F(ActionWriter, LongScriptsGoIntoStreams) {
  // These two lengths sit on either side of the limit: 128 bytes still go inline as a string, 129
  // go into a stream.
  const std::string inlineScript(128, 'a');
  const std::string streamScript(129, 'b');
  const int32_t first = pdfCreateJSActionA(pdf, inlineScript.c_str());
  const int32_t second = pdfCreateJSActionA(pdf, streamScript.c_str());
  ASSERT_EQ(pdfAddActionToObj(pdf, 3, 1, first, 0), 1);
  ASSERT_EQ(pdfAddActionToObj(pdf, 3, 1, second, 0), 1);
  Close();
  const std::string out = ActionCheck(file, "actions");
  EXPECT_EQ(LinesStarting(out, "open\t"),
            (std::vector<std::string>{"open\tS=/JavaScript JS=" + inlineScript + "|inline",
                                      "open\tS=/JavaScript JS=" + streamScript + "|stream"}));
  // The stream is numbered right after its action.
  std::smatch match;
  // Asks for a reference after /JS, so the inline script can't match and the captured numbers are
  // those of the second action and its stream.
  ASSERT_TRUE(std::regex_search(bytes, match, std::regex("(\\d+) 0 obj\r<</S/JavaScript/JS (\\d+) 0 R")));
  EXPECT_EQ(std::stoi(match[2].str()), std::stoi(match[1].str()) + 1);
}

TEST_F(ActionWriter, NamedTemplatesAndPostScriptXObjects) {
  // 65 named templates, added out of order and with one name twice.
  for (int i = 64; i >= 0; --i) {
    auto* templ = new NamedTemplate();
    ASSERT_NE(Doc().namedTemplates.Push(templ), nullptr);
    char name[16];
    // Both i = 1 and i = 0 give "t01", and no "t00" exists. With 65 entries the tree is one past
    // the 64 that fit into the root alone, so it needs leaves with limits.
    std::snprintf(name, sizeof name, "t%02d", i == 0 ? 1 : i);
    templ->templateName.reset(new char[std::strlen(name) + 1]);
    std::memcpy(templ->templateName.get(), name, std::strlen(name) + 1);
  }
  auto* ps = new PostScriptXObject();
  ASSERT_NE(Doc().templates.Push(ps), nullptr);
  // The name gets letters after the prefix "PS", which is why the pattern for the page's resources
  // below allows them.
  ASSERT_EQ(ps->MakeName(Doc().names, "PS"), 0);
  ps->content.Write("0 0 moveto", 10);
  CPage* page = Doc().pages[1];
  ASSERT_EQ(page->AddResource(ps), 0);
  Close();
  const std::string tree = ActionCheck(file, "tree:Templates");
  EXPECT_NE(tree.find("count 65\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("sorted True\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("unique True\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("missing_limits 0\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("wrong_limits 0\n"), std::string::npos) << tree;
  // The second "t01" is renamed to "t01 (2)", whose parentheses are escaped in a PDF string. This
  // is how the tree can hold 65 unique keys.
  EXPECT_NE(bytes.find("(t01 \\(2\\))"), std::string::npos);
  EXPECT_NE(bytes.find("/Type/Template/Contents"), std::string::npos);
  // Page 2 names the PostScript XObject among its XObjects.
  std::smatch match;
  ASSERT_TRUE(std::regex_search(bytes, match, std::regex("/XObject<</PS[A-Za-z]+ (\\d+) 0 R>>")));
  // Follows the number from the page's resources to the object itself, then looks for the content
  // from there on, so an earlier match elsewhere can't satisfy the test.
  const size_t psObject = bytes.find(match[1].str() + " 0 obj\r<</Subtype/PS");
  ASSERT_NE(psObject, std::string::npos);
  EXPECT_NE(bytes.find("0 0 moveto", psObject), std::string::npos);
}

// Numbers run root, kids, leaves. For 8190 entries from 10: the root is 10, 128 leaves of up to 64
// entries need 2 kids, and 10 + 1 + 2 + 128 gives 141 as the next free number. The limit is 64 *
// 64 * 64 = 262144 entries.
TEST(NameTreeLayout, NodesFollowTheEntryCount) {
  struct Case {
    int32_t entries, kids, leaves;
    int32_t result;  // next after numbering from 10, or the code
  };
  const Case cases[] = {
      {0, 0, 0, 11},        {64, 0, 0, 11},          {65, 0, 2, 13},          {4095, 0, 64, 75},
      {4096, 1, 64, 76},    {8190, 2, 128, 141},     {262144, 64, 4096, 4171}, {262145, 0, 0, kNameTreeTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    NameTreeLayout layout;
    EXPECT_EQ(layout.Number(10, c.entries), c.result);
    EXPECT_EQ(static_cast<int32_t>(layout.kidNumbers.size()), c.kids);
    EXPECT_EQ(static_cast<int32_t>(layout.leafNumbers.size()), c.leaves);
    if (c.result > 0) {
      EXPECT_EQ(layout.rootNumber, 10);
      if (c.kids > 0) {
        EXPECT_EQ(layout.kidNumbers[0], 11);
      }
      if (c.leaves > 0) {
        // The leaves are numbered last, so the last leaf comes right before the next free number.
        EXPECT_EQ(layout.leafNumbers.back(), c.result - 1);
      }
    }
  }
}

TEST(NameTreeKeys, RepeatedKeysBecomeUniqueAndStaySorted) {
  std::vector<NameKey> keys = {{"b", false}, {"a", false}, {"a", false}, {"a (2)", false}, {"a", false}};
  std::vector<int32_t> order;
  std::vector<bool> renamed;
  // Keys are renamed in place, and `order` lists their indexes in sorted order. "a (2)" is already
  // taken by a key of its own, so the repeated "a" keys become "a (3)" and "a (4)".
  OrderNameKeys(keys, order, renamed);
  std::vector<std::string> sorted;
  for (int32_t index : order) sorted.push_back(keys[static_cast<size_t>(index)].bytes);
  EXPECT_EQ(sorted, (std::vector<std::string>{"a", "a (2)", "a (3)", "a (4)", "b"}));
  EXPECT_EQ(std::count(renamed.begin(), renamed.end(), true), 2);
  // `renamed` is indexed like `keys`, not like `order`: entry 3 is the given "a (2)", which keeps
  // its name.
  EXPECT_FALSE(renamed[3]);

  // UTF-16 keys get their number in UTF-16.
  DualString text;
  ASSERT_EQ(text.SetW(u"\u4E00", 1), 0);
  std::vector<NameKey> wide = {KeyOf(text), KeyOf(text)};
  OrderNameKeys(wide, order, renamed);
  DualString second;
  // Turns the key's bytes back into text. A wide result shows that the suffix was added as UTF-16
  // units and not as single bytes.
  ASSERT_EQ(SetKey(second, wide[static_cast<size_t>(order[1])]), 0);
  ASSERT_NE(second.wide, nullptr);
  EXPECT_EQ(std::u16string(second.wide, second.length), u"\u4E00 (2)");
}
