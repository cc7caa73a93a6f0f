// Optional content built as the importer builds it, written by CloseFile:
// groups, a membership dictionary, configurations and usage applications.
// Every group is written once, and a group that is not written is listed
// nowhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "document/pdf.h"
#include "foundation/stream.h"
#include "kestrova.h"
#include "output/optional_content.h"
#include "output/page.h"
#include "support/pdf_check.h"
#include "support/stream_text.h"
#include "support/test_paths.h"

using namespace ZADADU;
namespace fs = std::filesystem;
using zizi_test::ReferenceAfter;
using zizi_test::ShowObject;

namespace {

// Moves on by one character after a hit, so overlapping matches count as well. Callers search for
// " 0 R" to count indirect references in an array.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The references inside the first array after key.
std::string ArrayAfter(const std::string& text, const std::string& key) {
  // The result runs from the key to the bracket that closes its first array: for "/Order [ 5 0 R [
  // 6 0 R ] ]" depth goes 1, 2, 1, 0 and the whole text comes back, nested array included. The
  // bracket search starts at the key itself, so a key may end in "[". A failure comes back as text
  // holding the key, so it counts zero references and shows up in the test's message.
  const size_t at = text.find(key);
  if (at == std::string::npos) return "missing " + key;
  int depth = 0;
  for (size_t i = text.find('[', at); i < text.size(); ++i) {
    depth += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
    if (depth == 0) return text.substr(at, i + 1 - at);
  }
  return "unclosed " + key;
}

// Fixture that gives each test a fresh document. Tests fill its optional content directly through
// Doc(), then call Close() and read the written file back as text.
class OptionalContent : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = pdfNewPDF();
    // Test name and process id keep files apart when tests run in parallel.
    file = zizi_test::ScratchDir() / (std::string("oc-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                      std::to_string(getpid()) + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
  }
  void TearDown() override { pdfDeletePDF(pdf); }
  CPDF& Doc() { return *DocumentOf(pdf); }

  // A group as the importer leaves it: filled and in use unless said.
  OCGroup* Group(const char* name, int32_t kind = kOCGroup, bool inUse = true) {
    // The group goes into the document's own list; the returned pointer is what the reference
    // lists, pages and templates of a test share.
    auto* group = Doc().optionalContent.groups.Push(new OCGroup());
    group->kind = kind;
    if (inUse) group->header.flags |= kObjInUse;
    // EXPECT is used here and in the helpers below because gtest's ASSERT macros only compile in
    // functions returning void.
    EXPECT_EQ(group->MakeName(Doc().names, "OC"), 0);
    EXPECT_EQ(group->name.SetA(name, static_cast<uint32_t>(std::strlen(name))), 0);
    return group;
  }
  static std::unique_ptr<OCGroupRefs> Refs(std::initializer_list<OCGroup*> groups) {
    auto refs = std::make_unique<OCGroupRefs>();
    for (OCGroup* g : groups) EXPECT_EQ(refs->Push(g), 0);
    return refs;
  }
  // A list at depth that opens an array there, or (opens false) goes on
  // with the array of that depth.
  static OCGroupList* List(CObjList<OCGroupList>& lists, std::initializer_list<OCGroup*> groups, const char* label,
                           int32_t depth = 0, bool opens = true) {
    auto* list = lists.Push(new OCGroupList());
    list->depth = depth;
    list->opens = opens;
    for (OCGroup* g : groups) EXPECT_EQ(list->groups.Push(g), 0);
    // A null label leaves the list without a label object, which is not the same as an empty
    // label.
    if (label != nullptr) {
      list->label = std::make_unique<DualString>();
      EXPECT_EQ(list->label->SetA(label, static_cast<uint32_t>(std::strlen(label))), 0);
    }
    return list;
  }
  void Close() {
    ASSERT_EQ(pdfCloseFile(pdf), 1) << pdfGetErrorMessage(pdf);
    // Checks the whole file's structure, then looks for references to absent objects, which is how
    // a group that was listed but not written would show up.
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_TRUE(zizi_test::DanglingReferences(file).empty());
  }
  std::string Catalog() {
    return ShowObject(file, std::to_string(ReferenceAfter(ShowObject(file, "trailer"), "/Root")));
  }

  PPDF pdf = nullptr;
  fs::path file;
};

}  // namespace

// The unused group is put into nearly every kind of list next to written ones, so each writer has
// to filter it out by itself. Three groups must reach the file: One, Two and Template.
TEST_F(OptionalContent, WrittenOnceAndListedOnlyWhenWritten) {
  OCGroup* one = Group("One");
  OCGroup* two = Group("Two");
  OCGroup* own = Group("Template");
  OCGroup* unused = Group("Unused", kOCGroup, false);
  Group("Unfilled", kOCUnfilled, false);
  one->intent = OCGroup::kIntentSet | OCGroup::kIntentDesignView;
  one->usage = std::make_unique<OCUsage>();
  one->usage->viewState = 1;
  one->usage->zoom.reset(new float[2]{0.5f, 4.0f});
  one->usage->user = std::make_unique<CObjList<DualString>>(2);
  for (const char* who : {"Ann", "Bob"}) {
    auto* name = one->usage->user->Push(new DualString());
    ASSERT_EQ(name->SetA(who, 3), 0);
  }

  // A membership is kept in the same list as the groups and told apart by its kind, yet it must
  // come out as /OCMD and not count among the catalog's /OCGs.
  OCGroup* membership = Group("", kOCMembership);
  membership->membership = std::make_unique<OCMembership>();
  membership->membership->policy = 3;
  for (OCGroup* g : {one, unused}) ASSERT_EQ(membership->membership->groups.Push(g), 0);
  // [/And one two [/Not two] [/Or one unused] one]: operands behind the
  // nested arrays stay in their place.
  auto expression = [](int32_t op) {
    // The operators used here come out as 0 for /And, 1 for /Not and 2 for /Or.
    auto e = std::make_unique<OCVisibilityExpression>();
    e->op = op;
    return e;
  };
  // An operand is either a group or a nested expression; the other member stays null.
  auto add = [](OCVisibilityExpression& e, OCGroup* group, std::unique_ptr<OCVisibilityExpression> nested) {
    OCVisibilityOperand* operand = e.operands.AddNew();
    operand->group = group;
    operand->expression = std::move(nested);
  };
  auto top = expression(0), negation = expression(1), either = expression(2);
  // The nested expressions are filled first, since moving them into top below leaves these
  // pointers null.
  add(*negation, two, nullptr);
  add(*either, one, nullptr);
  add(*either, unused, nullptr);
  add(*top, one, nullptr);
  add(*top, two, nullptr);
  add(*top, nullptr, std::move(negation));
  add(*top, nullptr, std::move(either));
  add(*top, one, nullptr);
  membership->membership->expression = std::move(top);

  OCProperties& oc = Doc().optionalContent;
  oc.defaultConfig = std::make_unique<OCConfig>();
  OCConfig& d = *oc.defaultConfig;
  d.baseState = 1;
  d.on = Refs({one, two, unused});
  d.off = Refs({});
  d.order = std::make_unique<CObjList<OCGroupList>>(4);
  // The first list opens the outer array, the second would go on in it, and the third opens a
  // nested one. With the unused group dropped, this gives [ one [ (Labelled) two ] ].
  List(*d.order, {one}, nullptr);
  List(*d.order, {unused}, nullptr, 0, false);
  List(*d.order, {two, unused}, "Labelled", 1);
  d.rbGroups = std::make_unique<CObjList<OCGroupList>>(4);
  // An empty list at depth 0 only opens the outer array; the two radio groups then open their own
  // arrays at depth 1.
  List(*d.rbGroups, {}, nullptr);
  List(*d.rbGroups, {one, two}, nullptr, 1);
  List(*d.rbGroups, {unused}, nullptr, 1);
  d.usageApps = std::make_unique<CObjList<OCUsageApp>>(1);
  OCUsageApp* app = d.usageApps->Push(new OCUsageApp());
  ASSERT_EQ(app->categories.Push(new PDFName())->Set("View", 4, false), 0);
  app->groups = Refs({one, unused});
  oc.configs = std::make_unique<CObjList<OCConfig>>(1);
  OCConfig* alternate = oc.configs->Push(new OCConfig());
  alternate->locked = Refs({two, unused});

  // Page 1 uses one and the membership; page 2 uses one and two and places
  // a template with its own group.
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(Doc().openPage->AddResource(one), 0);
  ASSERT_EQ(Doc().openPage->AddResource(membership), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  const int32_t templ = pdfBeginTemplate(pdf, 50, 50);
  ASSERT_GE(templ, 0);
  // While a template is open, openPage is the template, so this must stand between begin and end.
  // No page lists the group directly; it is tied to page 2 only by the template placed there.
  Doc().openPage->ocg = own;
  ASSERT_EQ(pdfRectangle(pdf, 0, 0, 10, 10, 1), 1);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(Doc().openPage->AddResource(one), 0);
  ASSERT_EQ(Doc().openPage->AddResource(two), 0);
  ASSERT_EQ(pdfPlaceTemplate(pdf, templ, 10, 10, 50, 50), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // Taken before Close, as everything after it works on the written file alone. These names are
  // the keys that lead from page 1 to the objects.
  const std::string oneName = one->GetResourceName(), membershipName = membership->GetResourceName();
  Close();

  const std::string all = zizi_test::QpdfObjects(file);
  // The character after the name, a line end or a space, makes sure that the whole name matches.
  EXPECT_EQ(Count(all, "/Type /OCG\n") + Count(all, "/Type /OCG "), 3u) << all;
  EXPECT_EQ(Count(all, "/Type /OCMD"), 1u);
  EXPECT_EQ(Count(all, "(Unused)"), 0u);
  EXPECT_EQ(Count(all, "(Unfilled)"), 0u);

  const std::string catalog = Catalog();
  const std::string ocgs = ArrayAfter(catalog, "/OCGs");
  EXPECT_EQ(Count(ocgs, " 0 R"), 3u) << catalog;
  EXPECT_EQ(Count(ArrayAfter(catalog, "/ON ["), " 0 R"), 2u) << catalog;
  // The unlabelled list of the unused group is left out; the labelled one
  // keeps its label.
  EXPECT_TRUE(std::regex_search(ArrayAfter(catalog, "/Order"),
                                std::regex(R"(^/Order \[ \d+ 0 R \[ \(Labelled\) \d+ 0 R \] \]$)")))
      << ArrayAfter(catalog, "/Order");
  // A radio group of groups not written is left out too.
  EXPECT_TRUE(std::regex_search(ArrayAfter(catalog, "/RBGroups"),
                                std::regex(R"(^/RBGroups \[ \[ \d+ 0 R \d+ 0 R \] \]$)")))
      << ArrayAfter(catalog, "/RBGroups");
  // Usage applications and alternate configurations are separate objects, so their references are
  // followed before their arrays are read.
  const std::string usageApp = ShowObject(file, std::to_string(ReferenceAfter(catalog, "/AS")));
  EXPECT_EQ(Count(ArrayAfter(usageApp, "/OCGs"), " 0 R"), 1u) << usageApp;
  const std::string config = ShowObject(file, std::to_string(ReferenceAfter(catalog, "/Configs")));
  EXPECT_EQ(Count(ArrayAfter(config, "/Locked"), " 0 R"), 1u) << config;

  // The membership: its unused member is left out, the expression written
  // as it was built.
  const std::string page1 = ShowObject(file, std::to_string(ReferenceAfter(
                                                  ShowObject(file, std::to_string(ReferenceAfter(catalog, "/Pages"))), "/Kids")));
  const std::string membershipText = ShowObject(file, std::to_string(ReferenceAfter(page1, membershipName)));
  EXPECT_EQ(Count(ArrayAfter(membershipText, "/OCGs"), " 0 R"), 1u) << membershipText;
  // The /Or keeps its array although only one of its two operands is left, and the last operand
  // stays behind both nested arrays.
  EXPECT_TRUE(std::regex_search(membershipText,
                                std::regex(R"(/VE \[ /And \d+ 0 R \d+ 0 R \[ /Not \d+ 0 R \] \[ /Or \d+ 0 R \] \d+ 0 R \])")))
      << membershipText;
  // Policy 3 from above.
  EXPECT_NE(membershipText.find("/P /AnyOn"), std::string::npos);
  const std::string oneText = ShowObject(file, std::to_string(ReferenceAfter(page1, oneName)));
  EXPECT_NE(oneText.find("/Name [ (Ann) (Bob) ]"), std::string::npos) << oneText;
  EXPECT_NE(oneText.find("/Intent [ /Design /View ]"), std::string::npos) << oneText;
}

// A configuration alone is not enough: with no group in use, the catalog gets no /OCProperties at
// all.
TEST_F(OptionalContent, NothingWhenNoGroupIsInUse) {
  Group("Unused", kOCGroup, false);
  Group("Unfilled", kOCUnfilled, false);
  Doc().optionalContent.configs = std::make_unique<CObjList<OCConfig>>(1);
  Doc().optionalContent.configs->Push(new OCConfig());
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  Close();
  EXPECT_EQ(Catalog().find("/OCProperties"), std::string::npos);
}

// Works without a document: flags and object numbers are set by hand, as if numbering had already
// run, so the output can be compared exactly. The third group has neither and must be skipped.
TEST(OCStateList, WritesTheStatesOfWrittenGroups) {
  OCGroup shown, hidden, unused;
  for (OCGroup* g : {&shown, &hidden}) g->kind = kOCGroup;
  shown.header.flags = kObjInUse | kObjNumbered;
  shown.header.number = 5;
  hidden.header.flags = kObjInUse | kObjNumbered;
  hidden.header.number = 6;
  unused.kind = kOCGroup;
  for (uint8_t preserve : {0, 1}) {
    OCStateList states;
    states.preserveRB = preserve;
    // States 0, 1 and 2 are written as /OFF, /ON and /Toggle, in the order of the entries. The
    // last entry loses its only group but still writes its state name.
    const struct {
      int32_t state;
      std::initializer_list<OCGroup*> groups;
    } entries[] = {{0, {&hidden, &unused}}, {2, {&shown}}, {1, {&unused}}};
    for (const auto& e : entries) {
      auto* entry = states.entries.Push(new OCStateEntry());
      entry->state = e.state;
      for (OCGroup* g : e.groups) ASSERT_EQ(entry->groups.Push(g), 0);
    }
    CStream out(64);
    ASSERT_GE(states.Write(out), 0);
    // Only false is written out, because true is the PDF default for /PreserveRB.
    EXPECT_EQ(zizi_test::StreamText(out),
              std::string(preserve ? "" : "/PreserveRB false") + "/State[/OFF 6 0 R/Toggle 5 0 R/ON]");
  }
}
