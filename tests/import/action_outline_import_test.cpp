// Actions, destinations and outlines of import files read into a document:
// every action kind, /Next chains, additional actions, outline walks, and
// the hostile shapes (cycles, long chains, loops) that must end quickly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "foundation/token_scanner.h"
#include "import/pdf_import.h"
#include "import_support.h"
#include "kestrova.h"
#include "output/action.h"
#include "output/document_dictionaries.h"
#include "output/optional_content.h"
#include "output/outline.h"
#include "support/pdf_builder.h"

using namespace ZADADU;
using zizi_test::PdfBuilder;

namespace {

// A memory document and an importer of the file the builder makes; the
// file's objects 3 and 4 are its two pages.
struct Harness {
  // The builder's file is text in memory. bytes is declared before importer, so it is destroyed
  // after it, and the file text outlives whatever importer keeps of it. The pages map to output
  // indexes from pageOffset on: with 9, object 3 becomes page 9 and object 4 page 10.
  explicit Harness(const PdfBuilder& b, int32_t pageOffset = 0) : pdf(pdfNewPDF()), bytes(b.Build()) {
    pdfCreateNewPDFA(pdf, nullptr);
    opened = zizi_test::OpenBytes(importer, bytes);
    importer.SetDocument(DocumentOf(pdf));
    // Read as a whole file imported from page pageOffset + 1 on.
    importer.SetPageOffset(pageOffset);
    importer.SetPagesByOffset(true);
  }
  // The body of a destructor runs before the members are destroyed, so the document is deleted
  // while importer still exists. Record pointers got from importer must not be used after the
  // harness has ended.
  ~Harness() { pdfDeletePDF(pdf); }
  CPDF& Doc() { return *DocumentOf(pdf); }

  PPDF pdf;
  std::string bytes;
  zizi_test::TestImport importer;
  // Stays nonzero until OpenBytes has answered. Tests assert 0 before they read anything, because
  // the constructor cannot stop a test by itself.
  EngineResult opened = -1;
};

// Two pages, then the given objects from number 5 on.
PdfBuilder WithObjects(const std::vector<std::string>& objects, const std::string& catalogExtra = "") {
  // The simple document fills objects 1 to 4, with the catalog first, so Add numbers the given
  // objects 5, 6, 7 and so on. Tests write these numbers into their references by hand, so adding
  // an object in the middle of a list shifts those behind it.
  PdfBuilder b = zizi_test::SimpleDocument(2);
  // The catalog is object 1 at index 0 and is replaced as a whole. /Pages has to be repeated here,
  // or the file would have no page tree.
  if (!catalogExtra.empty()) b.objects[0] = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
  for (const std::string& o : objects) b.Add(o);
  return b;
}

std::string Text(const DualString* text) { return zizi_test::TextOf(text); }

// The defaults describe an action without string, number or target, so a case lists only what its
// dictionary sets. Since the fields are filled by position, a new field belongs at the end, where
// existing cases keep their meaning.
struct ActionCase {
  const char* name;
  std::string body;       // object 5
  std::vector<std::string> more;  // objects 6 on
  int32_t type;           // -1: no action
  // What the number means depends on the action: the code of a named action, the page of a GoToR
  // with a page array, or /Flags of a form action. For a GoToR with a destination name it tells
  // /NewWindow instead, so "Chapter 2" with /NewWindow true expects 1.
  int32_t param = 0;
  // For Hide, 1 hides and is the default without /H. For Launch, 1 stands for /NewWindow true. For
  // a GoToR with a page it is the reverse: /NewWindow false gives 1, because param already holds
  // the page.
  int32_t flag = 0;
  std::string text = "<none>";
  size_t pending = 0;     // targets left for the form-field import
  std::string remote = "<none>";  // destination name in the other file
};

// GoogleTest finds this overload through the namespace of the argument type, so it must stay
// beside ActionCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class ActionKinds : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionKinds, BecomeTheDocumentsActions) {
  const ActionCase& c = GetParam();
  std::vector<std::string> objects{c.body};
  objects.insert(objects.end(), c.more.begin(), c.more.end());
  // The offset 9 is there to show where it must not be applied: a GoToR page belongs to the other
  // file, so /D [4 /XYZ null null 0] has to stay 4 and not become 13.
  Harness h(WithObjects(objects), 9);
  ASSERT_EQ(h.opened, 0);
  CAction* action = h.importer.ReadActionRef(5);
  // A refused action must return null and also leave no half-filled record behind, hence the check
  // of the document's count as well.
  if (c.type < 0) {
    EXPECT_EQ(action, nullptr);
    EXPECT_EQ(h.Doc().GetActionCount(), 0);
    return;
  }
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->type, c.type);
  EXPECT_EQ(action->param, c.param);
  EXPECT_EQ(action->flag, c.flag);
  EXPECT_EQ(Text(action->text.get()), c.text);
  // Fields and annotations may not be imported yet, so their targets wait in a list. ResetForm
  // with /Fields [(a) (b)] leaves one entry, not two: the entry stands for the whole target value
  // of the action.
  EXPECT_EQ(h.importer.GetPendingActionTargets().size(), c.pending);
  EXPECT_EQ(Text(action->remoteDestName.get()), c.remote);
  EXPECT_EQ(h.Doc().GetActionCount(), 1);
}

// The lambda at the end turns each case's name into the test's name, so names must be unique and
// made of letters and digits only. Some cases come in pairs that differ in one detail, such as a
// value written directly and the same value in object 6; both must give the same record.
INSTANTIATE_TEST_SUITE_P(
    Import, ActionKinds,
    ::testing::Values(
        ActionCase{"NamedPrint", "<< /S /Named /N /Print >>", {}, kActNamed, 6},
        ActionCase{"NamedFirstPage", "<< /Type /Action /S /Named /N /FirstPage >>", {}, kActNamed, 0},
        ActionCase{"NamedDeletePages", "<< /S /Named /N /DeletePages >>", {}, kActNamed, 13},
        ActionCase{"NamedQuitIsNone", "<< /S /Named /N /Quit >>", {}, -1},
        ActionCase{"HideWithoutH", "<< /S /Hide /T (field) >>", {}, kActHide, 0, 1, "<none>", 1},
        ActionCase{"HideFalseShows", "<< /S /Hide /H false /T (field) >>", {}, kActHide, 0, 0, "<none>", 1},
        ActionCase{"UriAfterItsName", "<< /S /URI /URI (http://x.invalid/) >>", {}, kActURI, 0, 0,
                   "http://x.invalid/"},
        ActionCase{"UriWithoutString", "<< /S /URI /URI /x >>", {}, -1},
        ActionCase{"JavaScriptString", "<< /S /JavaScript /JS (app.alert\\(1\\)) >>", {}, kActJavaScript, 0, 0,
                   "app.alert(1)"},
        ActionCase{"JavaScriptStream", "<< /S /JavaScript /JS 6 0 R >>", {zizi_test::FlateStream("this.print();")},
                   kActJavaScript, 0, 0, "this.print();"},
        ActionCase{"JavaScriptNumberIsNone", "<< /S /JavaScript /JS 12 >>", {}, -1},
        ActionCase{"GoToRString", "<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>", {}, kActGoToR, 0, 0, "other.pdf"},
        ActionCase{"GoToRFileDictionary", "<< /S /GoToR /F << /Type /Filespec /F (other.pdf) >> >>", {}, kActGoToR,
                   0, 0, "other.pdf"},
        ActionCase{"GoToRFileDictionaryObject", "<< /S /GoToR /F 6 0 R /D [3 /FitH 700] >>",
                   {"<< /Type /Filespec /F (other.pdf) /UF (other.pdf) >>"}, kActGoToR, 3, 0, "other.pdf"},
        ActionCase{"GoToRPageOfTheOtherFile", "<< /S /GoToR /F (other.pdf) /D [4 /XYZ null null 0] >>", {}, kActGoToR,
                   4, 0, "other.pdf"},
        ActionCase{"GoToRPageObjectIsNoPage", "<< /S /GoToR /F (other.pdf) /D [6 0 R /Fit] >>", {"<< >>"}, kActGoToR,
                   0, 0, "other.pdf"},
        ActionCase{"GoToRStringName", "<< /S /GoToR /F (other.pdf) /D (Chapter 2) /NewWindow true >>", {},
                   kActGoToR, 1, 0, "other.pdf", 0, "Chapter 2"},
        ActionCase{"GoToRNameName", "<< /S /GoToR /F (other.pdf) /D /Intro >>", {}, kActGoToR, 0, 0, "other.pdf", 0,
                   "Intro"},
        ActionCase{"GoToRUnicodeFileName", "<< /S /GoToR /F << /Type /Filespec /UF (other.pdf) >> /D [2 /Fit] >>",
                   {}, kActGoToR, 2, 0, "other.pdf"},
        ActionCase{"GoToRUnicodeNameBeforeBytes", "<< /S /GoToR /F << /F (OTHER~1.PDF) /UF (other file.pdf) >> >>",
                   {}, kActGoToR, 0, 0, "other file.pdf"},
        ActionCase{"GoToRPageInObject", "<< /S /GoToR /F (other.pdf) /D 6 0 R >>", {"[3 /FitH 700]"}, kActGoToR, 3,
                   0, "other.pdf"},
        ActionCase{"GoToRNameInObject", "<< /S /GoToR /F (other.pdf) /D 6 0 R /NewWindow true >>", {"(Chapter 2)"},
                   kActGoToR, 1, 0, "other.pdf", 0, "Chapter 2"},
        ActionCase{"GoToRPageInSameWindow", "<< /S /GoToR /F (other.pdf) /D [1 /Fit] /NewWindow false >>", {},
                   kActGoToR, 1, 1, "other.pdf"},
        ActionCase{"GoToRWithoutFileIsNone", "<< /S /GoToR /D [0 /Fit] >>", {}, -1},
        ActionCase{"ImportDataSpec", "<< /S /ImportData /F << /Type /Filespec /F (data.fdf) >> >>", {},
                   kActImportData, 0, 0, "data.fdf"},
        ActionCase{"ImportDataEmptyIsNone", "<< /S /ImportData /F () >>", {}, -1},
        ActionCase{"LaunchFile", "<< /S /Launch /F (run.sh) /NewWindow true >>", {}, kActLaunch, 0, 1, "run.sh"},
        ActionCase{"LaunchWinWithoutFIsNone", "<< /S /Launch /Win << /O (print) >> >>", {}, -1},
        ActionCase{"ResetFormFlags", "<< /S /ResetForm /Fields [(a) (b)] /Flags 1 >>", {}, kActResetForm, 1, 0,
                   "<none>", 1},
        ActionCase{"ResetFormFlagsNeedFields", "<< /S /ResetForm /Flags 1 >>", {}, kActResetForm, 0},
        ActionCase{"SubmitForm", "<< /S /SubmitForm /F << /FS /URL /F (http://x.invalid/s) >> /Flags 4 >>", {},
                   kActSubmitForm, 4, 0, "http://x.invalid/s"},
        ActionCase{"MovieIsNone", "<< /S /Movie /T (m) >>", {}, -1},
        ActionCase{"ThreadIsNone", "<< /S /Thread /D 0 >>", {}, -1},
        ActionCase{"WithoutSIsNone", "<< /Type /Action /N /Print >>", {}, -1},
        ActionCase{"SetOCGStateBadName", "<< /S /SetOCGState /State [/Bogus 6 0 R] >>",
                   {"<< /Type /OCG /Name (G) >>"}, -1},
        ActionCase{"GoTo3DViewWaits", "<< /S /GoTo3DView /TA 6 0 R /V /F >>", {"<< >>"}, kActGoTo3DView, 0, 0,
                   "<none>", 1}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

TEST(ActionImport, DestinationArraysMapPagesByTheOffset) {
  // /A as an array, a GoTo with /D, an integer page of a remote-style array.
  Harness h(WithObjects({"[4 0 R /Fit]", "<< /S /GoTo /D [3 0 R /XYZ 100 700 2] >>", "<< /S /GoTo /D (missing) >>"}),
            9);
  ASSERT_EQ(h.opened, 0);
  // Object 5 is a bare array and not an action dictionary. It must still give a GoTo action,
  // because an /A entry may hold a destination directly. Object 4 is the second page, so its index
  // 1 plus the offset 9 gives 10.
  CAction* array = h.importer.ReadActionRef(5);
  ASSERT_NE(array, nullptr);
  ASSERT_NE(array->dest, nullptr);
  EXPECT_EQ(array->type, kActGoTo);
  EXPECT_EQ(array->dest->pageIndex, 10);
  EXPECT_EQ(array->dest->fitType, 1);
  CAction* xyz = h.importer.ReadActionRef(6);
  ASSERT_NE(xyz, nullptr);
  // Object 3 is the first page: index 0 plus 9. The three numbers behind /XYZ go to coords in the
  // order they are written: left, top, zoom.
  EXPECT_EQ(xyz->dest->pageIndex, 9);
  EXPECT_EQ(xyz->dest->coords[0], 100);
  EXPECT_EQ(xyz->dest->coords[1], 700);
  EXPECT_EQ(xyz->dest->coords[2], 2);
  // A GoTo that leads nowhere is no action (it could not be written).
  EXPECT_EQ(h.importer.ReadActionRef(7), nullptr);
}

// Destination values read with the pages placed at output index 9; raw:
// what the copier of stored objects answers (0 taken, 3 left as text).
struct DestCase {
  const char* name;
  const char* value;
  // Tells whether ReadDestination accepts the text. When it is false, page, fit and coords are not
  // looked at.
  bool read;
  int32_t page = 0, fit = 0;
  // Coordinates not listed here are expected to be 0, so {500} means 500, 0, 0, 0.
  std::vector<double> coords = {};
  EngineResult raw = 0;
};

void PrintTo(const DestCase& c, std::ostream* os) { *os << c.name; }

class DestinationValues : public ::testing::TestWithParam<DestCase> {};

// Each text goes through two readers: ReadDestination, which is lenient, and ImportRawDestination,
// which may decline. "[3 2]" shows the difference: the first reads page 3 + 9 = 12 with fit 5,
// while the second answers 3 because the array could just as well be a dash pattern. Where both
// accept a text, their records must agree.
TEST_P(DestinationValues, ReadByFitType) {
  const DestCase& c = GetParam();
  Harness h(WithObjects({}), 9);
  ASSERT_EQ(h.opened, 0);
  // The value is not part of the file; it is handed over as a range of bytes with an empty
  // ObjectText for its holder. Page references in it are still looked up in the opened file.
  const auto* p = reinterpret_cast<const uint8_t*>(c.value);
  const uint8_t* end = p + std::strlen(c.value);
  DestRecord dest;
  ASSERT_EQ(h.importer.ReadDestination(p, end, ObjectText{}, &dest), c.read);
  DestRecord raw;
  // Starts at the beginning of the value, so a reader that accepts the text without moving it is
  // noticed: an accepted value must be consumed up to its end.
  const uint8_t* behind = p;
  EXPECT_EQ(h.importer.ImportRawDestination(ObjectText{}, p, end, &behind, &raw), c.raw);
  if (c.raw == 0) {
    EXPECT_EQ(behind, end);
  }
  if (!c.read) return;
  EXPECT_EQ(dest.pageIndex, c.page);
  EXPECT_EQ(dest.fitType, c.fit);
  // The streamed index tells which coordinate failed. Null coordinates of /XYZ are covered too,
  // since they are read as 0.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(dest.coords[i], i < c.coords.size() ? c.coords[i] : 0) << i;
  // A declined value leaves nothing in raw to compare with.
  if (c.raw != 0) return;
  EXPECT_EQ(raw.pageIndex, dest.pageIndex);
  EXPECT_EQ(raw.fitType, dest.fitType);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(raw.coords[i], dest.coords[i]) << i;
}

// The fit codes run from 0 for /XYZ to 7 for /FitBV, and an unknown name becomes 5 without
// coordinates. -32766 is kept, but 32767 and 40000 are not. In /XYZ only the number out of range
// becomes 0, while /FitR drops all four, as a rectangle with one side missing is useless. "[1 0 R
// /Fit]" names the catalog, which is no page, and gives page 0 without the offset.
INSTANTIATE_TEST_SUITE_P(
    Import, DestinationValues,
    ::testing::Values(DestCase{"XYZ", "[3 0 R /XYZ 100 700 2]", true, 9, 0, {100, 700, 2}},
                      DestCase{"XYZNulls", "[4 0 R /XYZ null null null]", true, 10, 0},
                      DestCase{"Fit", "[4 0 R /Fit]", true, 10, 1},
                      DestCase{"FitH", "[3 0 R /FitH 500]", true, 9, 2, {500}},
                      DestCase{"FitV", "[3 0 R /FitV 20]", true, 9, 3, {20}},
                      DestCase{"FitR", "[3 0 R /FitR 1 2 3 4]", true, 9, 4, {1, 2, 3, 4}},
                      DestCase{"FitB", "[3 0 R /FitB]", true, 9, 5},
                      DestCase{"FitBH", "[3 0 R /FitBH 7]", true, 9, 6, {7}},
                      DestCase{"FitBV", "[3 0 R /FitBV 8]", true, 9, 7, {8}},
                      DestCase{"UnknownFitIsFitB", "[3 0 R /FitBX 8]", true, 9, 5},
                      DestCase{"LastInRange", "[3 0 R /FitH -32766]", true, 9, 2, {-32766}},
                      DestCase{"BeyondRangeIsZero", "[3 0 R /XYZ 40000 700 2]", true, 9, 0, {0, 700, 2}},
                      DestCase{"FitRBeyondRangeClearsAll", "[3 0 R /FitR 1 2 32767 4]", true, 9, 4},
                      DestCase{"PageNumberGetsTheOffset", "[1 /Fit]", true, 10, 1},
                      DestCase{"NotAPageIsPageZero", "[1 0 R /Fit]", true, 0, 1},
                      DestCase{"DashArrayIsNoneWhenCopied", "[3 2]", true, 12, 5, {}, 3},
                      DestCase{"WithoutFitNameIsNoneWhenCopied", "[3 0 R]", true, 9, 5, {}, 3},
                      DestCase{"EmptyArray", "[]", false, 0, 0, {}, 3},
                      DestCase{"AbsentName", "/Nowhere", false, 0, 0, {}, 3},
                      DestCase{"Dictionary", "<< /D [3 0 R /Fit] >>", false, 0, 0, {}, 3}),
    [](const ::testing::TestParamInfo<DestCase>& info) { return std::string(info.param.name); });

TEST(ActionImport, LaunchWinParametersAndSetOCGStates) {
  // The objects are 5 to 10 in this order, so 8 is the group, 9 the /Win dictionary used by 6, and
  // 10 the last action. The four backslashes of /D are two in the file, which a PDF string reads
  // as one; a single one there would escape the closing parenthesis.
  Harness h(WithObjects({"<< /S /Launch /Win << /F (app.exe) /D (C:\\\\) /P (-x) /O (print) >> >>",
                         "<< /S /Launch /Win 9 0 R >>",
                         "<< /S /SetOCGState /State [/OFF 8 0 R /Toggle 8 0 R] >>",
                         "<< /Type /OCG /Name (Layer) >>",
                         "<< /F (app.exe) /O (open) >>",
                         "<< /S /SetOCGState /State [/ON 8 0 R] /PreserveRB false >>"}));
  ASSERT_EQ(h.opened, 0);
  CAction* print = h.importer.ReadActionRef(5);
  ASSERT_NE(print, nullptr);
  ASSERT_NE(print->launch, nullptr);
  EXPECT_EQ(Text(&print->launch->file), "app.exe");
  EXPECT_EQ(Text(print->launch->parameters.get()), "-x");
  EXPECT_EQ(print->launch->print, 1);
  // The same kind of launch, but /Win is a reference to object 9 and /O is open, so print must be
  // 0.
  CAction* open = h.importer.ReadActionRef(6);
  ASSERT_NE(open, nullptr);
  ASSERT_NE(open->launch, nullptr);
  EXPECT_EQ(open->launch->print, 0);
  CAction* states = h.importer.ReadActionRef(7);
  ASSERT_NE(states, nullptr);
  ASSERT_NE(states->ocgStates, nullptr);
  // Object 7 has no /PreserveRB, and the missing key counts as true. Object 10 below says false
  // and must give 0.
  EXPECT_EQ(states->ocgStates->preserveRB, 1);
  ASSERT_EQ(states->ocgStates->entries.GetCount(), 2);
  // /OFF is stored as 0 and /Toggle as 2. Each state name begins a new entry, and the groups that
  // follow it belong to that entry.
  EXPECT_EQ(states->ocgStates->entries[0]->state, 0);
  EXPECT_EQ(states->ocgStates->entries[1]->state, 2);
  // One group object, one record.
  EXPECT_EQ(states->ocgStates->entries[0]->groups[0], states->ocgStates->entries[1]->groups[0]);
  CAction* keep = h.importer.ReadActionRef(10);
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(keep->ocgStates->preserveRB, 0);
}

TEST(ActionImport, ActionObjectsAreSharedAndNextCyclesEnd) {
  // 5 /Next 6 /Next 5; 7 names 5 again.
  Harness h(WithObjects({"<< /S /Named /N /NextPage /Next 6 0 R >>", "<< /S /Named /N /PrevPage /Next 5 0 R >>",
                         "<< /S /Named /N /Print /Next 5 0 R >>"}));
  ASSERT_EQ(h.opened, 0);
  CAction* a = h.importer.ReadActionRef(5);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->next, nullptr);
  // The second visit to object 5 has to find the record made by the first one. A reader that made
  // a new record each time would never come to an end here.
  EXPECT_EQ(a->next->next, a);
  CAction* c = h.importer.ReadActionRef(7);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->next, a);
  // Object 6 was so far reached only through the /Next of 5. Reading it directly must give that
  // same record, so both ways share one table of objects.
  EXPECT_EQ(h.importer.ReadActionRef(6), a->next);
  // Three action objects give three records, however many times they were read or named by a
  // /Next.
  EXPECT_EQ(h.Doc().GetActionCount(), 3);
}

TEST(ActionImport, HundredThousandActionChainIsALoop) {
  // Long enough that a reader calling itself once per /Next would be likely to run out of stack.
  constexpr int kCount = 100000;
  PdfBuilder b = zizi_test::SimpleDocument(2);
  for (int i = 0; i < kCount; ++i) {
    const int self = 5 + i;
    // Action i is object 5 + i and names object 6 + i. The last one, object 100004, leads back to
    // 5, so the chain is one closed ring.
    b.Add(i + 1 < kCount ? "<< /S /Named /N /NextPage /Next " + std::to_string(self + 1) + " 0 R >>"
                         : "<< /S /Named /N /NextPage /Next 5 0 R >>");
  }
  Harness h(b);
  ASSERT_EQ(h.opened, 0);
  CAction* head = h.importer.ReadActionRef(5);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(h.Doc().GetActionCount(), kCount);
  int32_t length = 0;
  // Following next by hand would never meet a null in this ring. ChainWalk has to notice that it
  // is back where it was and return null, after having given each of the actions exactly once.
  ChainWalk walk(head);
  while (walk.Next() != nullptr) ++length;
  EXPECT_EQ(length, kCount);
}

TEST(ActionImport, AdditionalActionsByEventCode) {
  // /O by reference, /C direct (skipped), /K and /C in field context.
  Harness h(WithObjects({"<< /O 6 0 R /C << /S /Named /N /Print >> /PV 7 0 R >>",
                         "<< /S /Named /N /FirstPage >>", "<< /S /Named /N /LastPage >>",
                         "<< /K 6 0 R /C 7 0 R /Fo 7 0 R >>", "<< /O 6 0 R /Q 7 0 R /U 7 0 R >>"}));
  ASSERT_EQ(h.opened, 0);
  ObjectText holder;
  ASSERT_TRUE(h.importer.GetObject(5, &holder));
  EventActionList page;
  EXPECT_TRUE(h.importer.ImportAdditionalActions(page, holder, holder.body, holder.end, true, nullptr));
  // Two of the three keys count: /O is event 1 and /PV is event 13. /C lies between them as a
  // direct dictionary, which is passed over without ending the walk.
  ASSERT_EQ(page.GetCount(), 2);
  EXPECT_EQ(page.pairs[0].event, 1);
  EXPECT_EQ(page.pairs[1].event, 13);

  ASSERT_TRUE(h.importer.GetObject(8, &holder));
  EventActionList field;
  bool calculate = false;
  // With false for the page context the keys mean field events, and /C is now the calculate event.
  // The flag passed at the end reports it, so that a caller learns of a calculating field without
  // searching the list.
  EXPECT_TRUE(h.importer.ImportAdditionalActions(field, holder, holder.body, holder.end, false, &calculate));
  EXPECT_TRUE(calculate);
  ASSERT_EQ(field.GetCount(), 3);
  // The pairs keep the order of the keys in the dictionary, not the order of the event codes: /K
  // is 9, /C is 11 and /Fo is 7.
  EXPECT_EQ(field.pairs[0].event, 9);
  EXPECT_EQ(field.pairs[1].event, 11);
  EXPECT_EQ(field.pairs[2].event, 7);

  // A key of no event ends the walk; the same action twice is refused.
  ASSERT_TRUE(h.importer.GetObject(9, &holder));
  EventActionList stop;
  // /O is taken, /Q is unknown and stops the walk, so /U behind it is not reached and the list
  // holds one pair. Stopping this way still counts as success.
  EXPECT_TRUE(h.importer.ImportAdditionalActions(stop, holder, holder.body, holder.end, true, nullptr));
  EXPECT_EQ(stop.GetCount(), 1);
  // The list still holds the pair from the call before, so the same event with the same action
  // comes a second time and the result is false.
  EXPECT_FALSE(h.importer.ImportAdditionalActions(stop, holder, holder.body, holder.end, true, nullptr));
}

// ---- Outlines ----

// An outline of items (objects from 6 on, root 5); each item's keys.
PdfBuilder Outline(const std::vector<std::string>& items) {
  // /First is fixed to object 6, so the first entry of items must be the first item of the top
  // level. /Count stays 1 whatever the list holds; the tests expect the number of items really
  // reached, not this number.
  std::vector<std::string> objects{"<< /Type /Outlines /First 6 0 R /Count 1 >>"};
  objects.insert(objects.end(), items.begin(), items.end());
  return WithObjects(objects, "/Outlines 5 0 R");
}

// Gives either the number of bookmarks or the negative error code. A test can thus compare with
// the expected count alone, and an error cannot pass for an empty outline.
int32_t ImportOutline(Harness& h) {
  h.importer.SetImportFlags(8, 0);
  const EngineResult r = h.importer.ImportBookmarks();
  return r < 0 ? r : h.Doc().GetBookmarkCount();
}

TEST(OutlineImport, CountAndStyleInEitherOrder) {
  // The items are objects 6 to 9: A, B, A1 and B1. A has /Count before /F and B has them the other
  // way round, because both keys end up in the same flags field and the later one must not wipe
  // out the earlier one.
  Harness h(Outline({"<< /Title (A) /Parent 5 0 R /Count 3 /F 2 /First 8 0 R /Next 7 0 R /Dest [4 0 R /Fit] >>",
                     "<< /F 1 /Count -1 /Title (B) /Parent 5 0 R /First 9 0 R /C [1 0 0] >>",
                     "<< /Title (A1) /Parent 6 0 R /A << /S /Named /N /Print >> >>",
                     "<< /Title (B1) /Parent 7 0 R >>"}),
            2);
  ASSERT_EQ(h.opened, 0);
  ASSERT_EQ(ImportOutline(h), 4);
  CObjList<Bookmark>& b = h.Doc().bookmarks;
  EXPECT_EQ(Text(&b[0]->title), "A");
  // A positive /Count marks the item as open, and /F 2 is joined to that bit. B has /Count -1, so
  // it is closed and only its /F 1 remains.
  EXPECT_EQ(b[0]->flags, kBookmarkOpen | 2);
  // Object 4 is page index 1 of the file, plus the offset 2.
  EXPECT_EQ(b[0]->dest.pageIndex, 3);
  EXPECT_EQ(b[0]->parent, -1);
  // Parents come before their children; siblings keep their order.
  EXPECT_EQ(Text(&b[1]->title), "A1");
  // parent is the index of the parent in the document's list, and -1 stands for the top level. The
  // list is A, A1, B, B1, so B1 at index 3 names 2.
  EXPECT_EQ(b[1]->parent, 0);
  ASSERT_NE(b[1]->actions, nullptr);
  EXPECT_EQ(b[1]->actions->param, 6);
  EXPECT_EQ(Text(&b[2]->title), "B");
  EXPECT_EQ(b[2]->flags, 1);
  // /C [1 0 0] is pure red, and red sits in the lowest byte of the colour value.
  EXPECT_EQ(b[2]->color, 0xFFu);
  EXPECT_EQ(b[2]->dest.pageIndex, kNoPage);  // no destination: leads nowhere
  EXPECT_EQ(b[3]->parent, 2);
}

TEST(OutlineImport, TwentyLevelsKeepTheSiblingsOfTheFirstFifteen) {
  // Level k: item 6 + 2k with child 6 + 2(k+1) and sibling 7 + 2k.
  std::vector<std::string> items;
  // Every level has an item that leads down and a sibling beside it that is a leaf. Level 0 is
  // objects 6 and 7, level 1 is 8 and 9, and level 19 is 44 and 45.
  for (int level = 0; level < 20; ++level) {
    const int self = 6 + 2 * level;
    const std::string parent = level == 0 ? "5" : std::to_string(self - 2);
    std::string item = "<< /Title (L" + std::to_string(level) + ") /Parent " + parent + " 0 R /Next " +
                       std::to_string(self + 1) + " 0 R";
    // The item of the last level has no child, so that the walk down ends there.
    if (level + 1 < 20) item += " /First " + std::to_string(self + 2) + " 0 R";
    items.push_back(item + " >>");
    items.push_back("<< /Title (S" + std::to_string(level) + ") /Parent " + parent + " 0 R >>");
  }
  Harness h(Outline(items));
  ASSERT_EQ(h.opened, 0);
  // All 20 items on the way down are expected, but only 15 of the 20 siblings: 35 bookmarks. The
  // way down has no such limit, only the way back to siblings has. The check is on the number, not
  // on which siblings were kept.
  EXPECT_EQ(ImportOutline(h), 20 + 15);
}

// The items are made in the test: a list of 100000 made at registration
// would be paid by every test of this program.
struct HostileOutline {
  const char* name;
  // A plain function pointer, which the lambdas below convert to only as long as they capture
  // nothing.
  std::vector<std::string> (*items)();
  int32_t count;
};

void PrintTo(const HostileOutline& c, std::ostream* os) { *os << c.name; }

class HostileOutlines : public ::testing::TestWithParam<HostileOutline> {};

// Each item must become one bookmark even if several links lead to it. A lost item makes the count
// too low and a repeated one too high, while a loop that is not noticed would keep the test from
// ending.
TEST_P(HostileOutlines, EndWithEachItemOnce) {
  Harness h(Outline(GetParam().items()));
  ASSERT_EQ(h.opened, 0);
  EXPECT_EQ(ImportOutline(h), GetParam().count);
}

std::vector<std::string> Siblings(int count, bool loop) {
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) {
    // Item i is object 6 + i, so its next sibling is 7 + i. The last one leads back to 6 in a loop
    // and has no /Next otherwise, for which 0 serves as the mark. Siblings(3, true) gives 6 to 7
    // to 8 to 6.
    const int next = i + 1 < count ? 7 + i : (loop ? 6 : 0);
    items.push_back("<< /Title (I) /Parent 5 0 R" + (next != 0 ? " /Next " + std::to_string(next) + " 0 R" : "") +
                    " >>");
  }
  return items;
}

// The first two cases reach an item again through /First as well as /Next, so noticing repeated
// siblings alone is not enough. In the last case /Next names an object that does not exist and is
// ignored, but the child exists without being a dictionary and still counts as an empty item,
// which makes 2.
INSTANTIATE_TEST_SUITE_P(
    Import, HostileOutlines,
    ::testing::Values(
        HostileOutline{"FirstBackToAncestor",
                       [] {
                         return std::vector<std::string>{
                             "<< /Title (A) /First 7 0 R >>",
                             "<< /Title (B) /Parent 6 0 R /First 6 0 R /Next 6 0 R >>"};
                       },
                       2},
        HostileOutline{"ItemIsItsOwnChild",
                       [] { return std::vector<std::string>{"<< /Title (A) /First 6 0 R /Next 6 0 R >>"}; }, 1},
        HostileOutline{"NextLoop", [] { return Siblings(3, true); }, 3},
        HostileOutline{"HundredThousandSiblings", [] { return Siblings(100000, false); }, 100000},
        HostileOutline{"HundredThousandInALoop", [] { return Siblings(100000, true); }, 100000},
        HostileOutline{"BrokenItemIsEmpty",
                       [] {
                         return std::vector<std::string>{"<< /Title (A) /Next 99 0 R /First 7 0 R >>",
                                                         "(not a dict)"};
                       },
                       2}),
    [](const ::testing::TestParamInfo<HostileOutline>& info) { return std::string(info.param.name); });

TEST(OutlineImport, NamedDestinationsAndDestinationLoops) {
  // (two) names a dictionary whose /D is an array; (loop) names itself.
  // The catalog names the tree.
  PdfBuilder b = Outline({"<< /Title (A) /Dest (two) /Next 7 0 R >>", "<< /Title (B) /Dest (loop) /Next 8 0 R >>",
                          "<< /Title (C) /Dest 9 0 R >>", "9 0 R", "<< /Names [(loop) 11 0 R (two) 12 0 R] >>",
                          "(loop)", "<< /D [4 0 R /FitH 500] >>"});
  // Outline wrote a catalog without /Names, so it is replaced here and has to repeat /Outlines.
  // The name tree is object 10; its names stand in ascending order, as PDF asks of name trees.
  b.objects[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /Names << /Dests 10 0 R >> >>";
  Harness named(b);
  ASSERT_EQ(named.opened, 0);
  ASSERT_EQ(ImportOutline(named), 3);
  CObjList<Bookmark>& items = named.Doc().bookmarks;
  // The name (two) leads to object 12 and its /D to object 4, the second page. The harness has no
  // offset here, so the index stays 1.
  EXPECT_EQ(items[0]->dest.pageIndex, 1);
  EXPECT_EQ(items[0]->dest.fitType, 2);
  EXPECT_EQ(items[0]->dest.coords[0], 500);
  // (loop) finds object 11, which is the string (loop) again; object 9 is a reference to itself.
  // Both searches must end. The items stay in the outline and only lose their destination.
  EXPECT_EQ(items[1]->dest.pageIndex, kNoPage);
  EXPECT_EQ(items[2]->dest.pageIndex, kNoPage);
}

// ---- Optional content ----

// A file whose /OCProperties is the given text; groups from object 5 on.
struct OCCase {
  const char* name;
  std::string properties;
  std::vector<std::string> objects;
  // 1 means that the group was already known, here because reading /OCProperties had brought it
  // in. 0 means that this call was the first to meet the object, and kObjectNotFound that the
  // properties could not be read.
  EngineResult result;  // of the first /OC value (5 0 R)
};

void PrintTo(const OCCase& c, std::ostream* os) { *os << c.name; }

class OCPropertiesCases : public ::testing::TestWithParam<OCCase> {};

// open may hold more than the bracket, but each level is closed by a single one. Nested("[/Not ",
// "6 0 R", 2) gives "[/Not [/Not 6 0 R]]".
std::string Nested(const std::string& open, const std::string& inner, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += "]";
  return text;
}

TEST_P(OCPropertiesCases, AreReadOnceWithTheFirstGroup) {
  const OCCase& c = GetParam();
  Harness h(WithObjects(c.objects, "/OCProperties " + c.properties));
  ASSERT_EQ(h.opened, 0);
  // v points into this string, so it has to live until the import call is done.
  const std::string value = "5 0 R";
  const auto* v = reinterpret_cast<const uint8_t*>(value.data());
  ObjectText holder;
  // Object 3, a page, only stands in as the object that the /OC value is said to come from.
  ASSERT_TRUE(h.importer.GetObject(3, &holder));
  OCGroup* group = nullptr;
  // The first optional content value of a file makes the importer read /OCProperties before the
  // group itself. This is why broken properties show up in the result for a group that is well
  // formed.
  EXPECT_EQ(h.importer.ImportOptionalContent(&group, holder, nullptr, 0, v, v + value.size()), c.result);
}

// /Order may be nested 64 deep, and 65 is refused. The 200000 levels of /RBGroups check that the
// depth is limited while reading and not found out by running out of stack. A properties entry of
// the wrong type fails the import as a whole, unlike a bad /VE, which costs only the expression.
INSTANTIATE_TEST_SUITE_P(
    Import, OCPropertiesCases,
    ::testing::Values(
        OCCase{"Plain", "<< /OCGs [5 0 R] /D << /Order [5 0 R] >> >>", {"<< /Type /OCG /Name (A) >>"}, 1},
        OCCase{"OrderSixtyFourDeep", "<< /D << /Order " + Nested("[", "5 0 R", 64) + " >> >>",
               {"<< /Type /OCG /Name (A) >>"}, 1},
        OCCase{"OrderTooDeep", "<< /D << /Order " + Nested("[", "5 0 R", 65) + " >> >>",
               {"<< /Type /OCG /Name (A) >>"}, kObjectNotFound},
        OCCase{"RadioButtonsTooDeep", "<< /D << /RBGroups " + Nested("[", "", 200000) + " >> >>",
               {"<< /Type /OCG /Name (A) >>"}, kObjectNotFound},
        OCCase{"OrderNotAnArray", "<< /D << /Order 5 >> >>", {"<< /Type /OCG /Name (A) >>"}, kObjectNotFound},
        OCCase{"ConfigsNotAnArray", "<< /Configs << >> >>", {"<< /Type /OCG /Name (A) >>"}, kObjectNotFound},
        OCCase{"UsageAppsNotAnArray", "<< /D << /AS 5 0 R >> >>", {"<< /Type /OCG /Name (A) >>"}, kObjectNotFound},
        // An unreadable visibility expression is left out: the membership
        // dictionary is left to its /OCGs (none here), and the import goes on.
        OCCase{"MembershipTooDeep", "<< >>",
               {"<< /Type /OCMD /VE " + Nested("[/Not ", "6 0 R", 65) + " >>", "<< /Type /OCG /Name (A) >>"},
               0},
        OCCase{"MembershipRefersToItself", "<< >>", {"<< /Type /OCMD /VE 6 0 R >>", "[/Or 7 0 R 6 0 R]",
               "<< /Type /OCG /Name (A) >>"}, 0},
        OCCase{"MembershipBadOperator", "<< >>",
               {"<< /Type /OCMD /VE [/Xor 6 0 R] >>", "<< /Type /OCG /Name (A) >>"}, 0},
        OCCase{"NotAGroup", "<< >>", {"<< /S /Named /N /Print >>"}, 0}),
    [](const ::testing::TestParamInfo<OCCase>& info) { return std::string(info.param.name); });

TEST(OCImport, GroupsMembershipsAndUsages) {
  Harness h(WithObjects(
      {"<< /Type /OCG /Name (A) /Intent /Design /Usage << /View << /ViewState /OFF >> "
       "/PageElement << /SubType /HF >> /User << /Type /Org /Name [(x) (y)] >> >> >>",
       "<< /Type /OCG /Usage << /Unknown << >> >> >>",                      // 6: no name
       "<< /Type /OCG /Name (C) /Usage << /Unknown << >> >> >>",           // 7
       "<< /Type /OCMD /OCGs [5 0 R 7 0 R] /P /AnyOff /VE [/And 5 0 R [/Not 7 0 R]] >>",
       "<< /Type /Catalog >>"},
      "/OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D << /Order [5 0 R [(Label) 7 0 R]] /OFF 5 0 R >> >>"));
  ASSERT_EQ(h.opened, 0);
  ObjectText holder;
  ASSERT_TRUE(h.importer.GetObject(3, &holder));
  // Passes a value as if it stood in object 3. name is the resource name with its slash, or null
  // with length 0 for a value that has none.
  auto importValue = [&](const std::string& value, const char* name, OCGroup** out) {
    const auto* v = reinterpret_cast<const uint8_t*>(value.data());
    return h.importer.ImportOptionalContent(out, holder, name, name ? static_cast<uint32_t>(std::strlen(name)) : 0,
                                            v, v + value.size());
  };
  OCGroup* a = nullptr;
  ASSERT_EQ(importValue("5 0 R", nullptr, &a), 1);  // the properties brought it already
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->usage, nullptr);
  EXPECT_EQ(a->usage->viewState, 0);
  // The key is written /SubType here and is accepted like /Subtype. /HF is stored as 2.
  EXPECT_EQ(a->usage->pageElement, 2);
  ASSERT_NE(a->usage->user, nullptr);
  EXPECT_EQ(a->usage->user->GetCount(), 2);
  // /Org is type 1, and /Name may be an array, which gives one entry for each string.
  EXPECT_EQ(a->usage->userType, 1);
  EXPECT_EQ(a->intent, OCGroup::kIntentSet);
  OCGroup* unnamed = nullptr;
  // A group without /Name gives no record and yet no error, so callers must look at the pointer
  // and not only at the result.
  EXPECT_EQ(importValue("6 0 R", nullptr, &unnamed), 0);
  EXPECT_EQ(unnamed, nullptr);
  OCGroup* c = nullptr;
  EXPECT_EQ(importValue("7 0 R", nullptr, &c), 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->usage, nullptr);  // only keys outside the table: discarded
  OCGroup* m = nullptr;
  // Object 8 is not listed in /OCGs, so this call is the first to read it: 0, and not 1 as for the
  // groups above.
  EXPECT_EQ(importValue("8 0 R", "/MC1", &m), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, kOCMembership);
  // /AnyOff is stored as 2. The membership has its /OCGs list besides the /VE expression, and both
  // are kept.
  EXPECT_EQ(m->membership->policy, 2);
  EXPECT_EQ(m->membership->groups.GetCount(), 2);
  ASSERT_NE(m->membership->expression, nullptr);
  const OCVisibilityExpression& ve = *m->membership->expression;
  // /And is 0 and /Not is 1. An operand holds either a group or a nested expression, and its
  // groups are the very records that were returned above, not copies.
  EXPECT_EQ(ve.op, 0);
  ASSERT_EQ(ve.operands.GetCount(), 2);
  EXPECT_EQ(ve.operands[0]->group, a);
  ASSERT_NE(ve.operands[1]->expression, nullptr);
  EXPECT_EQ(ve.operands[1]->expression->op, 1);
  ASSERT_EQ(ve.operands[1]->expression->operands.GetCount(), 1);
  EXPECT_EQ(ve.operands[1]->expression->operands[0]->group, c);
  OCGroup* again = nullptr;
  // The object decides which record is used, not the resource name: under /MC2 the same object 8
  // gives the record made for /MC1.
  EXPECT_EQ(importValue("8 0 R", "/MC2", &again), 1);
  EXPECT_EQ(again, m);
  OCGroup* other = nullptr;
  // Object 9 is neither a group nor a membership dictionary. It still gets a record, marked
  // kOCUnfilled, and the import does not fail.
  EXPECT_EQ(importValue("9 0 R", "/MC3", &other), 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->kind, kOCUnfilled);
  const OCProperties& properties = h.Doc().optionalContent;
  ASSERT_NE(properties.defaultConfig, nullptr);
  ASSERT_NE(properties.defaultConfig->order, nullptr);
  // The inner array counts as one entry, so the order has two: group A and a labelled branch with
  // C below it.
  ASSERT_EQ(properties.defaultConfig->order->GetCount(), 2);
  EXPECT_EQ(Text((*properties.defaultConfig->order)[1]->label.get()), "Label");
  ASSERT_NE(properties.defaultConfig->off, nullptr);
  // /OFF is a single reference here instead of an array and is taken as a list of one.
  EXPECT_EQ(properties.defaultConfig->off->GetCount(), 1);
}

// A group's /Usage (object 5's), told as the fields it set.
struct UsageCase {
  const char* name;
  std::string usage;
  std::string expected;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Turns the usage into one line, so that a case can state everything that was set and, by what is
// absent, everything that was not. The order is fixed by this function and not by the dictionary.
// "none" means that there is no usage record, while a record with nothing set would give an empty
// text.
std::string Describe(const OCUsage* u) {
  if (u == nullptr) return "none";
  std::string out;
  auto add = [&](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
  // No separator is added, because the slash belongs to the stored subtype. It is there even if
  // the file gave a string: (Technical) shows as "Acme/Technical".
  if (u->creatorInfo) add("creator=" + Text(&u->creatorInfo->creator) + std::string(u->creatorInfo->subtype.text));
  if (u->exportState != kOCUnset) add("export=" + std::to_string(u->exportState));
  if (u->language) add("lang=" + Text(&u->language->lang) + "/" + std::to_string(u->language->preferred));
  if (u->pageElement >= 0) add("element=" + std::to_string(u->pageElement));
  // The subtype may be missing while the state is set. "print=/0" is therefore an empty subtype,
  // the separator and the state 0, whereas "print=/Watermark/1" begins with the slash of the name
  // itself.
  if (u->print)
    add("print=" + std::string(u->print->subtype ? u->print->subtype->text : "") + "/" +
        std::to_string(u->print->printState));
  if (u->user) add("user=" + std::to_string(u->userType) + ":" + std::to_string(u->user->GetCount()));
  if (u->viewState != kOCUnset) add("view=" + std::to_string(u->viewState));
  // A missing /min shows as -1 and a missing /max as 0. The values are cut to whole numbers to
  // keep the text short, so cases should use whole zoom factors.
  if (u->zoom) add("zoom=" + std::to_string(static_cast<int>(u->zoom[0])) + "," + std::to_string(static_cast<int>(u->zoom[1])));
  return out;
}

class UsageDictionaries : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageDictionaries, KeepWhatTheyTell) {
  // Object 6 is there for the case that gives /View by reference; the other cases leave it unused.
  Harness h(WithObjects({"<< /Type /OCG /Name (A) /Usage " + GetParam().usage + " >>", "<< /ViewState /ON >>"}));
  ASSERT_EQ(h.opened, 0);
  ObjectText holder;
  ASSERT_TRUE(h.importer.GetObject(5, &holder));
  const std::string value = "5 0 R";
  const auto* v = reinterpret_cast<const uint8_t*>(value.data());
  OCGroup* group = nullptr;
  // Only errors are excluded here. Whether the group was new or already known does not matter to
  // these cases.
  ASSERT_GE(h.importer.ImportOptionalContent(&group, holder, nullptr, 0, v, v + value.size()), 0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Describe(group->usage.get()), GetParam().expected);
}

// A part without its required entry, such as /Language without /Lang or /User without /Type, is
// dropped. If nothing else remains, the group has no usage at all. A state other than /ON counts
// as off instead of being dropped, as /Maybe shows.
INSTANTIATE_TEST_SUITE_P(
    Import, UsageDictionaries,
    ::testing::Values(
        UsageCase{"ViewOn", "<< /View << /ViewState /ON >> >>", "view=1"},
        UsageCase{"ViewByReference", "<< /View 6 0 R >>", "view=1"},
        UsageCase{"ViewOtherIsOff", "<< /View << /ViewState /Maybe >> >>", "view=0"},
        UsageCase{"ViewNotADictionary", "<< /View /ON >>", "none"},
        UsageCase{"ExportOff", "<< /Export << /ExportState /OFF >> >>", "export=0"},
        UsageCase{"Language", "<< /Language << /Lang (de-CH) /Preferred /ON >> >>", "lang=de-CH/1"},
        UsageCase{"LanguageWithoutLang", "<< /Language << /Preferred /ON >> >>", "none"},
        UsageCase{"PageElementLowerCaseKey", "<< /PageElement << /SubType /L >> >>", "element=3"},
        UsageCase{"PageElementUnknown", "<< /PageElement << /Subtype /XX >> >>", "none"},
        UsageCase{"Print", "<< /Print << /Subtype /Watermark /PrintState /ON >> >>", "print=/Watermark/1"},
        UsageCase{"UserNames", "<< /User << /Type /Ttl /Name [(Editor) (Author)] >> >>", "user=2:2"},
        UsageCase{"UserWithoutType", "<< /User << /Name (x) >> >>", "none"},
        UsageCase{"ZoomMinOnly", "<< /Zoom << /min 2 >> >>", "zoom=2,0"},
        UsageCase{"ZoomMaxOnly", "<< /Zoom << /max 4 >> >>", "zoom=-1,4"},
        UsageCase{"CreatorInfo", "<< /CreatorInfo << /Creator (Acme) /Subtype /Artwork >> >>", "creator=Acme/Artwork"},
        UsageCase{"CreatorSubtypeAsString", "<< /CreatorInfo << /Creator (Acme) /Subtype (Technical) >> >>",
                  "creator=Acme/Technical"},
        UsageCase{"CreatorWithoutCreator", "<< /CreatorInfo << /Subtype /Artwork >> >>", "none"},
        UsageCase{"Several", "<< /Print << /PrintState /OFF >> /View << /ViewState /ON >> >>", "print=/0 view=1"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// ---- Destinations in copied objects ----

TEST(RawDestinations, BecomeOutputPagesOrStayText) {
  // 9 and 10 lead back to themselves.
  PdfBuilder b = WithObjects({"<< /Names [(loop) 10 0 R (two) 6 0 R] >>", "<< /D [4 0 R /FitH 500] >>",
                              "<< /A << /S /GoTo /D [3 0 R /Fit] >> >>",
                              "<< /Dest 7 0 R /D (two) /BS << /D [3 2] >> /X << /D (absent) /Dest 99 >> "
                              "/Y << /Dest 9 0 R /D (loop) >> >>",
                              "<< /D 9 0 R >>", "<< /D (loop) >>"});
  // Object 5 is the name tree, which is needed to look up (two) and (loop).
  b.objects[0] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 5 0 R >> >>";
  Harness h(b, 4);
  ASSERT_EQ(h.opened, 0);
  ObjectText object;
  // Object 8 is the dictionary to be copied. It holds seven values under /Dest or /D, two of them
  // real destinations, the others look-alikes and loops.
  ASSERT_TRUE(h.importer.GetObject(8, &object));
  RawObject raw;
  // The dictionary alone: the object text runs on to the next object.
  ASSERT_EQ(h.importer.CopyRawDictionary(object, object.body, SkipDictOrHexString(object.body, object.end), raw), 0);
  std::vector<const DestRecord*> dests;
  std::string text;
  int32_t references = 0;
  // The copy is a row of chunks, and each kind is gathered its own way. The text is joined in
  // order, so a search can find a key and a value that lie in neighbouring chunks. String chunks
  // hold only their content, so the parentheses are put back.
  for (ImportedDataChunk* chunk : raw.chunks) {
    if (chunk->kind == ImportedDataChunk::kReference && chunk->sourceNumber == 9) ++references;
    if (chunk->kind == ImportedDataChunk::kDestination) dests.push_back(chunk->dest.get());
    if (chunk->kind == ImportedDataChunk::kTokens) text.append(reinterpret_cast<char*>(chunk->data), chunk->length);
    if (chunk->kind == ImportedDataChunk::kString) text += "(" + std::string(reinterpret_cast<char*>(chunk->data), chunk->length) + ")";
  }
  ASSERT_EQ(dests.size(), 2u);
  // 7 0 R: the /D of its /A action; (two): the named destination.
  EXPECT_EQ(dests[0]->pageIndex, 4);
  // Object 3 is page index 0 and the harness was made with offset 4, so the page is 4; /Fit is
  // code 1.
  EXPECT_EQ(dests[0]->fitType, 1);
  // Object 4 is page index 1, plus 4. The destination was found through the name tree and the /D
  // of object 6.
  EXPECT_EQ(dests[1]->pageIndex, 5);
  EXPECT_EQ(dests[1]->fitType, 2);
  EXPECT_EQ(dests[1]->coords[0], 500);
  // A dash array, an absent name and a number stay as they are.
  EXPECT_NE(text.find("[3 2]"), std::string::npos) << text;
  EXPECT_NE(text.find("(absent)"), std::string::npos) << text;
  // The key is searched together with the number, which shows that the pair was copied and not
  // just that 99 turns up somewhere.
  EXPECT_NE(text.find("/Dest 99"), std::string::npos) << text;
  // Loops end and stay as they are.
  EXPECT_EQ(references, 1);
  // The name whose search went round in a circle is kept as a string, just as the reference to
  // object 9 is kept as a reference.
  EXPECT_NE(text.find("(loop)"), std::string::npos) << text;
}

}  // namespace

