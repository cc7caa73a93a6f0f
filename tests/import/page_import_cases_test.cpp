// Page import cases on small files made here: page entries, content joins,
// sharing, colour spaces, functions, patterns and shadings, and hostile
// input (cycles, depth, long chains, huge streams).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "foundation/error_messages.h"
#include "import/decode_filters.h"
#include "kestrova.h"
#include "output/color_space.h"
#include "output/page.h"
#include "output/pdf_function.h"
#include "output/shading.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

using ZADADU::CPDF;
using ZADADU::CPage;
using ZADADU::DocumentOf;
using ZADADU::MakeError;

// kFile and kArgument are combined with an error number by MakeError to give the negative codes
// the calls return. kWarning is compared with the category the error callback receives.
constexpr int32_t kFile = 0x40000000, kArgument = 0x08000000, kWarning = 0x02000000;

// /Length counts the data alone. The line breaks after the stream keyword and before endstream lie
// outside it, so binary and empty data keep an exact length. The extra keys land inside the
// dictionary.
std::string Stream(const std::string& data, const std::string& extra = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

// A file of one page: the page dictionary's further keys and the objects
// from number 5 on (4 is the page's content).
std::string OnePage(const std::string& pageKeys, const std::vector<std::string>& objects = {},
                    const std::string& content = "0 0 10 10 re f") {
  PdfBuilder b;
  // Objects take their numbers from the order in which they are added, from 1. The references
  // below are written out as literals, so another object put in between would make them point at
  // the wrong ones.
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + pageKeys + " >>");
  b.Add(Stream(content));
  for (const std::string& o : objects) b.Add(o);
  return b.Build();
}

// A memory document with the bytes open as its import file.
struct Importer {
  // The bytes are copied into a member first, so the pointer handed to pdfOpenImportBuffer stays
  // valid for as long as the document exists. The callback gets this object's address, so an
  // Importer must stay where it was built and not be copied or moved.
  explicit Importer(const std::string& file) : bytes(file), pdf(pdfNewPDF()) {
    // Set before the document is created and the file opened, so that reports from those two calls
    // are collected as well.
    pdfSetOnErrorProc(pdf, this, Collect);
    pdfCreateNewPDFA(pdf, nullptr);
    opened = pdfOpenImportBuffer(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, "");
  }
  // The destructor's body runs before the members go, so the source bytes and the report lists are
  // still there while the document is deleted.
  ~Importer() { pdfDeletePDF(pdf); }
  CPDF& Doc() const { return *DocumentOf(pdf); }
  // The handle is used directly as an index. An import's negative error code must not be passed
  // here, which is why tests check the result for being at least 0 before they look at the
  // template.
  CPage* Template(int32_t handle) const { return Doc().templates[handle]; }
  std::string Content(int32_t handle) const {
    ZADADU::CStream& c = Template(handle)->content;
    // An empty buffer gives an empty string without asking for a pointer to its first byte.
    // Otherwise the size is passed along, so zero bytes in the content are kept.
    return c.GetBufferSize() > 0 ? std::string(reinterpret_cast<char*>(c.GetPointerAt(0)), c.GetBufferSize()) : "";
  }
  // The resource of a kind the template lists under name.
  ZADADU::CResource* Resource(int32_t handle, int32_t kind, const char* name) const {
    // The position is the cursor that NextResourceOfKind moves on. The loop ends at the first
    // entry that lists the name, written with its slash, and returns the entry's owner, so that
    // two lookups can be compared by address. Without a match the result is null.
    int32_t pos = 0;
    while (ZADADU::ResourceNameList* entry = Template(handle)->NextResourceOfKind(&pos, kind))
      if (entry->Contains(name)) return const_cast<ZADADU::CResource*>(static_cast<const ZADADU::CResource*>(entry->owner));
    return nullptr;
  }
  // Closes the document and checks the written file.
  std::string Close() {
    // The file has to be closed before its buffer is fetched. When closing fails, the last report
    // is shown, if there is one.
    EXPECT_EQ(pdfCloseFile(pdf), 1) << (reports.empty() ? "" : reports.back());
    uint32_t size = 0;
    const uint8_t* data = pdfGetBuffer(pdf, &size);
    // The buffer is copied into a string, so what is returned can still be used after the document
    // has been deleted.
    std::string written(reinterpret_cast<const char*>(data), size);
    const ToolResult check = QpdfCheckBytes(written);
    EXPECT_EQ(check.status, 0) << check.output;
    return written;
  }
  // Static, so it can serve as a plain callback; data is the Importer given to pdfSetOnErrorProc.
  // One call adds one element to each of the three lists, so the same position in them belongs to
  // the same report.
  static int32_t Collect(void* data, int32_t index, const char* message, int32_t category) {
    auto* self = static_cast<Importer*>(data);
    self->reports.push_back(message);
    self->indexes.push_back(index);
    self->categories.push_back(category);
    return 0;
  }
  // Declared ahead of pdf and the lists. Members are built in this order and before the
  // constructor's body, so Collect can already append during the first library call.
  std::string bytes;
  PPDF pdf;
  std::vector<std::string> reports;
  std::vector<int32_t> indexes, categories;  // of each report
  // The result of pdfOpenImportBuffer, 0 on success. The constructor doesn't stop on a failure, so
  // a test that depends on the file being open checks this itself.
  int32_t opened = -1;
};

TEST(PageImportEntries, MediaBoxRotationAndUserUnit) {
  struct Case {
    const char* keys;
    int32_t result;  // 0: a template handle
    int32_t rotation;
    float userUnit;
  };
  // A missing box and one half a unit wide are refused with error 191, while a box of height 0
  // comes in. A rotation that is no multiple of 90 falls back to 0, and -90 keeps its sign. A
  // /UserUnit of 0.5 or 80 falls back to 1, and 75 is kept.
  const Case cases[] = {
      {"", MakeError(kFile, 191), 0, 1},
      {"/MediaBox [0 0 0.5 100]", MakeError(kFile, 191), 0, 1},
      {"/MediaBox [0 0 100 0]", 0, 0, 1},
      {"/MediaBox [0 0 100 100] /Rotate 45", 0, 0, 1},
      {"/MediaBox [0 0 100 100] /Rotate -90", 0, -90, 1},
      {"/MediaBox [0 0 100 100] /UserUnit 0.5", 0, 0, 1},
      {"/MediaBox [0 0 100 100] /UserUnit 80", 0, 0, 1},
      {"/MediaBox [0 0 100 100] /UserUnit 75", 0, 0, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Importer in(OnePage(c.keys));
    ASSERT_EQ(in.opened, 0);
    ASSERT_EQ(pdfAppend(in.pdf), 1);
    const int32_t r = pdfImportPageEx(in.pdf, 1, 1.0, 1.0);
    // A refused page has no template to look at, so the case ends here with its page still open;
    // the Importer's destructor disposes of the document.
    if (c.result < 0) {
      EXPECT_EQ(r, c.result);
      continue;
    }
    ASSERT_GE(r, 0) << in.reports.back();
    // Both values are read before the page is ended, since openPage stands for the page being
    // worked on. The rotation arrives on that page, the user unit on the template.
    EXPECT_EQ(in.Doc().openPage->rotate, c.rotation);
    EXPECT_EQ(in.Template(r)->userUnit, c.userUnit);
  }
}

TEST(PageImportEntries, InheritedBoxesAndResources) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  // The boxes, the rotation and the resources stand only on the /Pages node. The page dictionary
  // below has none of them, so whatever the checks find must have been inherited.
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] /CropBox [10 10 290 390] /Rotate 180 "
        "/Resources << /ExtGState << /G 5 0 R >> >> >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  b.Add(Stream("/G gs"));
  b.Add("<< /CA 0.5 >>");
  Importer in(b.Build());
  ASSERT_EQ(pdfAppend(in.pdf), 1);
  const int32_t h = pdfImportPageEx(in.pdf, 1, 1.0, 1.0);
  ASSERT_GE(h, 0);
  // Taken while the page is still open. Index 2 of a box is its right edge, here 300, and index 0
  // its left edge, here 10.
  const CPage* page = in.Doc().openPage;
  EXPECT_EQ(page->mediaBox[2], 300);
  EXPECT_EQ(page->cropBox[0], 10);
  EXPECT_EQ(page->rotate, 180);
  EXPECT_NE(in.Resource(h, ZADADU::kResExtGState, "/G"), nullptr);
  ASSERT_EQ(pdfEndPage(in.pdf), 1);
  in.Close();
}

TEST(PageImportContent, JoinsStreamsAndAlwaysSavesTheState) {
  struct Case {
    std::vector<std::string> streams;
    const char* expected;
  };
  // The result is the joined streams between q and Q, even where the content balances its own q
  // and Q. A line break parts streams whose tokens would otherwise run together: BT and ET must
  // not become BTET. A trailing carriage return is replaced by that break instead of gaining a
  // second one. After a closing bracket none is needed, so "[(b)]", an empty stream and "0 g" give
  // "[(b)]0 g".
  const Case cases[] = {
      {{"10 10 m"}, "q\n10 10 m\nQ\n"},
      {{"BT", "ET"}, "q\nBT\nET\nQ\n"},
      {{"q 1 0 0 RG Q 0 1 0 RG"}, "q\nq 1 0 0 RG Q 0 1 0 RG\nQ\n"},
      {{"q 0 0 m\r", "Q"}, "q\nq 0 0 m\nQ\nQ\n"},
      {{"(a) Tj [(b)]", "", "0 g"}, "q\n(a) Tj [(b)]0 g\nQ\n"},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.Add("<< /Type /Catalog /Pages 2 0 R >>");
    b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string refs;
    // The content streams follow the three fixed objects, so stream i is object 4 + i. Three
    // streams give "4 0 R 5 0 R 6 0 R".
    for (size_t i = 0; i < c.streams.size(); ++i) refs += std::to_string(4 + i) + " 0 R ";
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [" + refs + "] >>");
    for (const std::string& s : c.streams) b.Add(Stream(s));
    Importer in(b.Build());
    // No page is open here. pdfImportPage makes only the template, so its content can be compared
    // without anything a page would add.
    const int32_t h = pdfImportPage(in.pdf, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(in.Content(h), c.expected);
  }
}

TEST(PageImportSharing, PagesAndFormsAreImportedOnce) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /XObject << /Fm0 7 0 R >> >> >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /XObject << /X1 7 0 R >> >> >>");
  b.Add(Stream("/Fm0 Do"));
  b.Add(Stream("/X1 Do"));
  // Both pages draw this one form, object 7, under different names: /Fm0 on the first and /X1 on
  // the second. Sharing must therefore go by the object and not by its resource name.
  b.Add(Stream("0 0 5 5 re f", "/Subtype /Form /BBox [0 0 5 5]"));
  Importer in(b.Build());
  const int32_t first = pdfImportPage(in.pdf, 1);
  EXPECT_EQ(pdfImportPage(in.pdf, 1), first);
  const int32_t second = pdfImportPage(in.pdf, 2);
  ASSERT_GE(second, 0);
  // Two page templates and one from the Form.
  EXPECT_EQ(in.Doc().templates.GetCount(), 3);
  // The addresses are compared, so two equal copies of the form would fail here.
  EXPECT_EQ(in.Resource(first, ZADADU::kResTemplate, "/Fm0"), in.Resource(second, ZADADU::kResTemplate, "/X1"));
  // The page imported twice onto a page is placed again, not copied.
  ASSERT_EQ(pdfAppend(in.pdf), 1);
  EXPECT_EQ(pdfImportPageEx(in.pdf, 1, 1.0, 1.0), first);
  ASSERT_EQ(pdfEndPage(in.pdf), 1);
  in.Close();
}

TEST(PageImportSharing, AutoTemplatePutsAnImportedPageOnNewPages) {
  // The source page is red over its whole area, and nothing else is drawn below, so red on the new
  // pages can only come from the automatic template.
  Importer in(OnePage("/MediaBox [0 0 200 200]", {}, "1 0 0 rg 0 0 200 200 re f"));
  const int32_t h = pdfImportPage(in.pdf, 1);
  ASSERT_GE(h, 0);
  ASSERT_EQ(pdfAutoTemplate(in.pdf, h, 0, 0, 200, 200), 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pdfAppend(in.pdf), 1);
    ASSERT_EQ(pdfEndPage(in.pdf), 1);
  }
  const std::filesystem::path file = WriteScratchFile("auto-template.pdf", in.Close());
  for (int page = 1; page <= 3; ++page) {
    const Pixels pixels = RenderPage(file, page, 36);
    // Makes sure the pixel one step in from the edges exists before it is read.
    ASSERT_GT(pixels.width, 2);
    const uint8_t* rgb = pixels.At(1, pixels.height - 2);
    EXPECT_EQ(rgb[0], 255) << "page " << page;
    // Red alone proves nothing, because a blank white page also has 255 there. The green value of
    // 0 tells the two apart.
    EXPECT_EQ(rgb[1], 0) << "page " << page;
  }
}

TEST(PageImportContent, ImportAsPageFillsTheOpenPage) {
  Importer in(OnePage("/MediaBox [0 0 200 300]", {}, "0 0 1 rg 5 5 50 50 re f"));
  // Bit 31 asks for the import as page content instead of a template. The value is put together
  // unsigned because that bit doesn't fit a positive int32_t.
  pdfSetImportFlags(in.pdf, static_cast<int32_t>(0x0FFFFFFEu | 0x80000000u));
  // Page content needs an open page to go to, so the call fails with 200 before pdfAppend. Once it
  // has succeeded, a second import onto the same page fails with 201.
  EXPECT_EQ(pdfImportPageEx(in.pdf, 1, 1.0, 1.0), MakeError(0x04000000, 200));
  ASSERT_EQ(pdfAppend(in.pdf), 1);
  ASSERT_EQ(pdfImportPageEx(in.pdf, 1, 1.0, 1.0), 0);
  EXPECT_EQ(pdfImportPageEx(in.pdf, 1, 1.0, 1.0), MakeError(0x04000000, 201));
  char* content = nullptr;
  const int32_t size = pdfGetContent(in.pdf, &content);
  ASSERT_GT(size, 0);
  // The string is built with the returned size, so the check doesn't rely on a terminating zero
  // after the content.
  EXPECT_NE(std::string(content, static_cast<size_t>(size)).find("0 0 1 rg 5 5 50 50 re f"), std::string::npos);
  EXPECT_EQ(in.Doc().openPage->mediaBox[3], 300);
  // Setting the content replaces what was imported instead of adding to it: the length read back
  // is 3, just that of "0 g".
  ASSERT_EQ(pdfSetContent(in.pdf, "0 g", 3), 1);
  EXPECT_EQ(pdfGetContent(in.pdf, &content), 3);
  ASSERT_EQ(pdfEndPage(in.pdf), 1);
  in.Close();
}

TEST(PageImportContent, EditTemplateRefusesTheOpenTemplateAndItsAncestors) {
  Importer in(OnePage("/MediaBox [0 0 100 100]"));
  const int32_t imported = pdfImportPage(in.pdf, 1);
  ASSERT_GE(imported, 0);
  ASSERT_EQ(pdfAppend(in.pdf), 1);
  const int32_t outer = pdfBeginTemplate(in.pdf, 50, 50);
  ASSERT_GE(outer, 0);
  // The template that is open at the moment can't be opened a second time.
  EXPECT_EQ(pdfEditTemplate2(in.pdf, outer), 0);
  // This opens the imported template inside outer, so two templates are now open, one in the
  // other. Opening outer again from here would let it contain itself. Each of the two needs its
  // own pdfEndTemplate before the page can end.
  ASSERT_EQ(pdfEditTemplate2(in.pdf, imported), 1);
  EXPECT_EQ(pdfEditTemplate2(in.pdf, outer), 0);  // an ancestor of the open template
  EXPECT_EQ(pdfRectangle(in.pdf, 0, 0, 5, 5, 1), 1);
  ASSERT_EQ(pdfEndTemplate(in.pdf), 1);
  ASSERT_EQ(pdfEndTemplate(in.pdf), 1);
  EXPECT_EQ(pdfEditTemplate(in.pdf, 0), 0);  // the page uses no template
  ASSERT_EQ(pdfEndPage(in.pdf), 1);
  in.Close();
}

// A resource dictionary entry of the page and what importing it gives.
struct ResourceCase {
  // Also becomes the test's name through the generator at the end of each suite, so it must be
  // unique within its suite and made of letters, digits and underscores only.
  const char* name;
  std::string resources;  // the page's /Resources
  std::vector<std::string> objects;  // from 5 on
  int32_t result;  // the error of the resource left out; 0 none
};

// A PDF hex string takes two digits a byte, so Hex(771) has 1542 digits.
std::string Hex(size_t bytes) { return "<" + std::string(bytes * 2, 'a') + ">"; }

std::string Names(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += "/C" + std::to_string(i) + " ";
  return out + "]";
}

// An exponential function with exponent 1, which is a straight line from 0 to 1. It has one input
// and one output, so it fits a single colorant with a gray alternate.
const char kTint[] = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

// A tint transform of `count` inputs to one gray: the last input.
std::string TintOf(int count) {
  // /Domain needs one pair of limits for each input. Every "exch pop" drops the value below the
  // top of the stack, so count - 1 of them leave the last input: with three inputs, a b c becomes
  // a c and then c.
  std::string domain, pops;
  for (int i = 0; i < count; ++i) domain += "0 1 ";
  for (int i = 1; i < count; ++i) pops += "exch pop ";
  return Stream("{ " + pops + "}", "/FunctionType 4 /Domain [" + domain + "] /Range [0 1]");
}

// Holds no state of its own. It ties the one test body below to the suites of cases that follow.
class ResourceCases : public ::testing::TestWithParam<ResourceCase> {};

// No template or pattern draws itself, however the file's resources lead
// back: the written XObject and pattern graph has no cycle.
void ExpectNoCycle(const CPDF& d) {
  // For each template or pattern an object uses, the check asks whether that one in turn draws the
  // object. A yes would close a loop. Templates and patterns are both followed, since a loop may
  // run through either kind.
  const auto check = [](const CPage* object) {
    for (int32_t kind : {ZADADU::kResTemplate, ZADADU::kResPattern})
      object->VisitResourcesOfKind<CPage>(kind, [&](CPage* used) {
        EXPECT_FALSE(CPDF::Draws(used, object));
        return 0;
      });
  };
  for (int32_t i = 0; i < d.templates.GetCount(); ++i) check(d.templates[i]);
  for (int32_t i = 0; i < d.patterns.GetCount(); ++i) check(d.patterns[i]);
}

TEST_P(ResourceCases, ImportAsTheFileSays) {
  const ResourceCase& c = GetParam();
  Importer in(OnePage("/MediaBox [0 0 10 10] /Resources " + c.resources, c.objects));
  const int32_t r = pdfImportPage(in.pdf, 1);
  // A resource that cannot be read is left out: the page comes in, and
  // the error is told as a warning.
  EXPECT_GE(r, 0) << (in.reports.empty() ? "" : in.reports.back());
  // The expected code carries the category of the original error, but the report arrives as a
  // warning. So the category is checked apart, and only the error number, turned into its message
  // index, is compared. Exactly one report is allowed, so an error that is told twice fails too.
  if (c.result < 0) {
    ASSERT_EQ(in.reports.size(), 1u);
    EXPECT_EQ(in.categories[0], kWarning);
    EXPECT_EQ(in.indexes[0], ZADADU::MessageIndex(ZADADU::ErrorNumber(c.result))) << in.reports[0];
  } else {
    // The text after the check is evaluated only when it fails, so reports[0] isn't read from an
    // empty list.
    EXPECT_TRUE(in.reports.empty()) << in.reports[0];
  }
  ExpectNoCycle(in.Doc());
  in.Close();
}

// Builds a chain of depth objects followed by last, meant to be added from number 5 on. Object 5 +
// i names 6 + i, so a depth of 70 gives the links 5 to 74 and puts last at 75. The link must
// contain NEXT, or replace throws. In a stream NEXT belongs in the dictionary, because changing
// the data would make its /Length wrong.
std::vector<std::string> Nested(int depth, const std::string& link, const std::string& last) {
  std::vector<std::string> objects;
  for (int i = 0; i < depth; ++i) {
    std::string o = link;
    const size_t at = o.find("NEXT");
    o.replace(at, 4, std::to_string(6 + i) + " 0 R");
    objects.push_back(o);
  }
  objects.push_back(last);
  return objects;
}

// An RGB lookup needs three bytes an entry. 300 bytes hold 100 entries and are accepted although
// 255 is named as the highest index, while two bytes don't hold even one. Hex(771) is exactly 257
// entries, so the index of 256 is the only reason to refuse that case. 32 colorants pass and 33
// don't; the tint transform of the passing case takes 32 inputs to match. Bases that lead back to
// themselves, or nest 70 deep, end with an error instead of endless descent.
INSTANTIATE_TEST_SUITE_P(
    ColorSpaces, ResourceCases,
    ::testing::Values(
        ResourceCase{"IndexedLookupCutsHival", "<< /ColorSpace << /C [/Indexed /DeviceRGB 255 5 0 R] >> >>",
                     {Stream(std::string(300, 'x'))}, 0},
        ResourceCase{"IndexedLookupShorterThanAnEntry", "<< /ColorSpace << /C [/Indexed /DeviceRGB 255 <0000>] >> >>",
                     {}, MakeError(kArgument, 153)},
        ResourceCase{"IndexedHival256", "<< /ColorSpace << /C [/Indexed /DeviceRGB 256 " + Hex(771) + "] >> >>", {},
                     MakeError(kArgument, 153)},
        ResourceCase{"CalGrayGamma", "<< /ColorSpace << /C [/CalGray << /WhitePoint [1 1 1] /Gamma 0.5 >>] >> >>", {},
                     0},
        // An alternate written in place is read as one by reference.
        ResourceCase{"DeviceNDirectAlternate", "<< /ColorSpace << /C [/DeviceN [/A] [/ICCBased 5 0 R] 6 0 R] >> >>",
                     {Stream(std::string(200, 'p'), "/N 1"), kTint}, 0},
        ResourceCase{"SeparationDirectAlternate", "<< /ColorSpace << /C [/Separation /A [/ICCBased 5 0 R] 6 0 R] >> >>",
                     {Stream(std::string(200, 'p'), "/N 1"), kTint}, 0},
        ResourceCase{"DeviceN33Colorants", "<< /ColorSpace << /C [/DeviceN " + Names(33) + " /DeviceGray 5 0 R] >> >>",
                     {kTint}, MakeError(kFile, 364)},
        ResourceCase{"DeviceN32Colorants", "<< /ColorSpace << /C [/DeviceN " + Names(32) + " /DeviceGray 5 0 R] >> >>",
                     {TintOf(32)}, 0},
        ResourceCase{"DeviceNWithoutColorants", "<< /ColorSpace << /C [/DeviceN [] /DeviceGray 5 0 R] >> >>", {kTint},
                     MakeError(kArgument, 153)},
        ResourceCase{"ICCBasedN2", "<< /ColorSpace << /C [/ICCBased 5 0 R] >> >>",
                     {Stream(std::string(200, 'p'), "/N 2")}, MakeError(kArgument, 153)},
        ResourceCase{"BaseLeadsBackToItself", "<< /ColorSpace << /C 5 0 R >> >>", {"[/Indexed 5 0 R 0 <00>]"},
                     MakeError(kArgument, 153)},
        ResourceCase{"AlternateLeadsBackThroughAnother", "<< /ColorSpace << /C 5 0 R >> >>",
                     {"[/Separation /A 6 0 R 7 0 R]", "[/Indexed 5 0 R 0 <00>]", kTint}, MakeError(kArgument, 153)},
        ResourceCase{"SeventyNestedBases", "<< /ColorSpace << /C 5 0 R >> >>",
                     Nested(70, "[/Indexed NEXT 0 <00>]", "/DeviceGray"), MakeError(kArgument, 153)},
        ResourceCase{"ReferenceToItself", "<< /ColorSpace << /C 5 0 R >> >>", {"5 0 R"}, MakeError(kFile, 173)},
        ResourceCase{"DeepArray", "<< /ColorSpace << /C " + std::string(100000, '[') + std::string(100000, ']') +
                                      " >> >>",
                     {}, MakeError(kArgument, 153)}),
    [](const ::testing::TestParamInfo<ResourceCase>& info) { return std::string(info.param.name); });

// Puts the function under test where a tint transform is required: one colorant in, one gray value
// out. It may be given as a reference or written in place. If it can't be read, the colour space
// is left out and the function's error is reported.
std::string Separation(const std::string& function) {
  return "<< /ColorSpace << /C [/Separation /A /DeviceGray " + function + "] >> >>";
}

// A stitching function has one bound fewer than it has functions, so two bounds go with three
// functions and not with two. /Size needs one entry for each input, which [2] lacks for a domain
// of two pairs. Missing sample data is tolerated: one byte where 200 are declared still comes in.
// A sampled function written in place has no stream for its samples and is refused.
INSTANTIATE_TEST_SUITE_P(
    Functions, ResourceCases,
    ::testing::Values(
        ResourceCase{"StitchingTwoBoundsThreeFunctions", Separation("5 0 R"),
                     {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.3 0.6] /Encode [0 1 0 1 0 1] /Functions [6 0 R 6 0 R "
                      "6 0 R] >>",
                      kTint},
                     0},
        ResourceCase{"StitchingTwoBoundsTwoFunctions", Separation("5 0 R"),
                     {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.3 0.6] /Encode [0 1 0 1] /Functions [6 0 R 6 0 R] >>",
                      kTint},
                     MakeError(kFile, 291)},
        ResourceCase{"StitchingReachesItself", Separation("5 0 R"),
                     {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [5 0 R] >>"},
                     MakeError(kFile, 291)},
        ResourceCase{"SampledSizeShort", Separation("5 0 R"),
                     {Stream("ab", "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2] /BitsPerSample 8")},
                     MakeError(kFile, 291)},
        ResourceCase{"SampledBits0", Separation("5 0 R"),
                     {Stream("ab", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0")},
                     MakeError(kFile, 291)},
        ResourceCase{"SampledBits64", Separation("5 0 R"),
                     {Stream("ab", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 64")},
                     MakeError(kFile, 291)},
        ResourceCase{"SampledFewerSamplesKept", Separation("5 0 R"),
                     {Stream("a", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [200] /BitsPerSample 8 /Order 2")},
                     0},
        // 2147483600 is 2^31 as a float: not a 32-bit size.
        ResourceCase{"SampledSizePast32Bits", Separation("5 0 R"),
                     {Stream("ab", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2147483600] /BitsPerSample 8")},
                     MakeError(kFile, 291)},
        ResourceCase{"SampledDirect",
                     Separation("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>"),
                     {}, MakeError(kFile, 291)},
        ResourceCase{"FunctionType1", Separation("<< /FunctionType 1 /Domain [0 1] >>"), {},
                     MakeError(kFile, 291)}),
    [](const ::testing::TestParamInfo<ResourceCase>& info) { return std::string(info.param.name); });

// A tiling pattern that lists itself is accepted, and ExpectNoCycle then proves that the loop was
// cut. The mesh of type 4 takes four bytes a vertex here, one each for the flag, x, y and gray, so
// its eight bytes are two vertices. Its six /Decode numbers are the limits of x, y and gray.
INSTANTIATE_TEST_SUITE_P(
    PatternsAndShadings, ResourceCases,
    ::testing::Values(
        ResourceCase{"TilingWithoutResources", "<< /Pattern << /P 5 0 R >> >>",
                     {Stream("0 0 1 1 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1")},
                     MakeError(kFile, 162)},
        ResourceCase{"TilingUsesItself", "<< /Pattern << /P 5 0 R >> >>",
                     {Stream("0 0 1 1 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 "
                                            "/YStep 1 /Resources << /Pattern << /P 5 0 R >> >>")},
                     0},
        ResourceCase{"ShadingPattern", "<< /Pattern << /P << /PatternType 2 /Shading 5 0 R >> >> >>",
                     {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 6 0 R /Extend [false "
                      "true] >>",
                      kTint},
                     0},
        ResourceCase{"ShadingType8", "<< /Shading << /S << /ShadingType 8 /ColorSpace /DeviceGray >> >> >>", {},
                     MakeError(kFile, 162)},
        ResourceCase{"MeshWithoutBitsPerFlag", "<< /Shading << /S 5 0 R >> >>",
                     {Stream("", "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                 "/Decode [0 1 0 1 0 1]")},
                     MakeError(kFile, 162)},
        ResourceCase{"MeshShading", "<< /Shading << /S 5 0 R >> >>",
                     {Stream(std::string(8, '\0'), "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                                   "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]")},
                     0}),
    [](const ::testing::TestParamInfo<ResourceCase>& info) { return std::string(info.param.name); });

// Forms that draw themselves come in without an error, with the loop cut. The two chains of 70
// forms differ only in their content: "/A Do" really nests them and is refused, while a plain
// rectangle leaves the next form merely listed. The width 4294967297 is 2^32 + 1; cut to 32 bits
// it would be 1 and pass for a valid image.
INSTANTIATE_TEST_SUITE_P(
    Hostile, ResourceCases,
    ::testing::Values(
        ResourceCase{"FormDrawsItself", "<< /XObject << /A 5 0 R >> >>",
                     {Stream("/A Do", "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A 5 0 R >> >>")}, 0},
        ResourceCase{"FormDrawsItselfThroughAnother", "<< /XObject << /A 5 0 R >> >>",
                     {Stream("/B Do", "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /B 6 0 R >> >>"),
                      Stream("/A Do", "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A 5 0 R >> >>")},
                     0},
        ResourceCase{"SeventyNestedForms", "<< /XObject << /A 5 0 R >> >>",
                     Nested(70, Stream("/A Do", "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A NEXT >> >>"),
                            Stream("", "/Subtype /Form /BBox [0 0 1 1]")),
                     MakeError(kFile, 194)},
        // Listed without being drawn, as forms sharing one resource
        // dictionary list each other: not nested.
        ResourceCase{"SeventyFormsListingTheNext", "<< /XObject << /A 5 0 R >> >>",
                     Nested(70, Stream("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A NEXT >> >>"),
                            Stream("", "/Subtype /Form /BBox [0 0 1 1]")),
                     0},
        ResourceCase{"ImageWidthNegative", "<< /XObject << /I 5 0 R >> >>",
                     {Stream("abc", "/Subtype /Image /Width -1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB")},
                     MakeError(kFile, 146)},
        ResourceCase{"ImageWidthBeyond32Bits", "<< /XObject << /I 5 0 R >> >>",
                     {Stream("abc", "/Subtype /Image /Width 4294967297 /Height 1 /BitsPerComponent 8 /ColorSpace "
                                    "/DeviceRGB")},
                     MakeError(kFile, 146)},
        ResourceCase{"ImageBitsZero", "<< /XObject << /I 5 0 R >> >>",
                     {Stream("abc", "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 0 /ColorSpace /DeviceRGB")},
                     MakeError(kFile, 146)},
        ResourceCase{"ImageInAnotherFile", "<< /XObject << /I 5 0 R >> >>",
                     {Stream("abc", "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                                    "/F (x.jpg)")},
                     MakeError(kFile, 146)},
        ResourceCase{"ImageWithMasks", "<< /XObject << /I 5 0 R >> >>",
                     {Stream("abc", "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                                    "/SMask 6 0 R /Mask [] /Filter [/ASCIIHexDecode] /Decode [1 0 1 0 1 0]"),
                      Stream("\xff", "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray")},
                     0}),
    [](const ::testing::TestParamInfo<ResourceCase>& info) { return std::string(info.param.name); });

TEST(PageImportHostile, LongResourceNamesKeepTheirEscapes) {
  // 208 characters with two escapes, one for a space and one for a byte beyond ASCII. The resource
  // key and the content use the same spelling.
  const std::string name = "/F#20" + std::string(200, 'a') + "#80";
  Importer in(OnePage("/MediaBox [0 0 10 10] /Resources << /XObject << " + name + " 5 0 R >> >>",
                      {Stream("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 1 1]")}, name + " Do"));
  ASSERT_EQ(pdfAppend(in.pdf), 1);
  const int32_t h = pdfImportPageEx(in.pdf, 1, 1.0, 1.0);
  ASSERT_GE(h, 0);
  // The lookup uses the spelling with the escapes, so the name must be held as written and not
  // decoded.
  EXPECT_NE(in.Resource(h, ZADADU::kResTemplate, name.c_str()), nullptr);
  ASSERT_EQ(pdfEndPage(in.pdf), 1);
  const std::string written = in.Close();
  EXPECT_NE(written.find(name + " "), std::string::npos);
}

TEST(PageImportHostile, HundredThousandChainedStoredObjects) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Trans 5 0 R >>");
  b.Add(Stream("0 g"));
  constexpr int kChain = 100000;
  // Object 5 + i names 6 + i as its /Next, and the last one names nothing. Code that called itself
  // once for each link would go 100000 calls deep here.
  for (int i = 0; i < kChain; ++i)
    b.Add(i + 1 < kChain ? "<< /S /R /Next " + std::to_string(6 + i) + " 0 R >>" : "<< /S /R >>");
  Importer in(b.Build());
  ASSERT_EQ(pdfAppend(in.pdf), 1);
  ASSERT_GE(pdfImportPageEx(in.pdf, 1, 1.0, 1.0), 0);
  ASSERT_EQ(pdfEndPage(in.pdf), 1);
  const std::string written = in.Close();
  size_t objects = 0;
  // Steps on by 6, the length of "endobj", so no occurrence is counted twice. The total is only a
  // lower bound because the document has objects besides the chain.
  for (size_t at = written.find("endobj"); at != std::string::npos; at = written.find("endobj", at + 6)) ++objects;
  EXPECT_GE(objects, static_cast<size_t>(kChain));
}

TEST(PageImportHostile, StoredObjectsScaleRectanglesAndPointAtPages) {
  // Destinations in stored objects: an array, a named one and one behind
  // an action; a dash array and an unknown name stay as they are.
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(two) [4 0 R /FitH 30]] >> >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Trans << /S /R /D [4 0 R /Fit] /Rect [0 0 100 50] "
        "/Dest (two) /X << /D [3 2] /Dest (absent) >> /Y 7 0 R >> >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Trans 6 0 R >>");
  b.Add(Stream("0 g"));
  b.Add("<< /S /Dissolve /T (a string) /D 8 0 R >>");
  b.Add("<< /Dest 8 0 R >>");
  b.Add("<< /A << /S /GoTo /D [3 0 R /XYZ 10 20 2] >> >>");
  Importer in(b.Build());
  // The first page's transition names the second page, which is imported only in the next round.
  // The targets are therefore checked in the written file, once both pages are there.
  for (int page = 1; page <= 2; ++page) {
    ASSERT_EQ(pdfAppend(in.pdf), 1);
    // The scale is 2 across and 0.5 up. The /Rect [0 0 100 50] thus becomes [0 0 200 25], and the
    // height 30 of /FitH becomes 15.
    ASSERT_GE(pdfImportPageEx(in.pdf, page, 2.0, 0.5), 0);
    ASSERT_EQ(pdfEndPage(in.pdf), 1);
  }
  const std::filesystem::path file = WriteScratchFile("stored.pdf", in.Close());
  ASSERT_EQ(QpdfCheck(file).status, 0) << QpdfCheck(file).output;
  const std::string objects = QpdfObjects(file);
  EXPECT_TRUE(std::regex_search(objects, std::regex(R"(/Rect \[\s*0\s+0\s+200\s+25\s*\])"))) << objects;
  EXPECT_TRUE(DanglingReferences(file).empty());
  // The written file has its own object numbers, so both pages are found by following references
  // from the trailer through /Root and /Pages to /Kids.
  const int root = ReferenceAfter(ShowObject(file, "trailer"), "/Root");
  const std::string kids = ShowObject(file, std::to_string(ReferenceAfter(ShowObject(file, std::to_string(root)), "/Pages")));
  const int first = ReferenceAfter(kids, "/Kids");
  const std::string one = std::to_string(first) + " 0 R";
  // Cuts the text off behind the first page's reference, so that the next reference found is the
  // second page's.
  const int second = ReferenceAfter(kids.substr(kids.find(one) + one.size()), "");
  ASSERT_GT(second, 0) << kids;
  const std::string two = std::to_string(second) + " 0 R";
  const std::string trans = ShowObject(file, std::to_string(ReferenceAfter(ShowObject(file, std::to_string(first)), "/Trans")));
  EXPECT_NE(trans.find("/D [ " + two + " /Fit ]"), std::string::npos) << trans;
  // The source has only the name (two) here. The written file holds the array that the name stood
  // for, with its page and height already converted.
  EXPECT_NE(trans.find("/Dest [ " + two + " /FitH 15 ]"), std::string::npos) << trans;
  EXPECT_NE(trans.find("/D [ 3 2 ]"), std::string::npos) << trans;
  EXPECT_NE(trans.find("/Dest (absent)"), std::string::npos) << trans;
  // Page 2's transition: its /D leads through a dictionary to an action's.
  const std::string other = ShowObject(file, std::to_string(ReferenceAfter(ShowObject(file, std::to_string(second)), "/Trans")));
  // The point 10 20 becomes 20 10 under the two scales, and the zoom of 2 becomes 1.
  EXPECT_NE(other.find("/D [ " + one + " /XYZ 20 10 1 ]"), std::string::npos) << other;
}

// A zlib stream that inflates to the mebibytes of zeros: one block made
// after a full flush, which does not depend on what came before, repeated.
std::string InflatesTo(uint32_t mebibytes) {
  // The output buffer is twice the input's size, so one deflate call can write all it has. The
  // helper below calls deflate only once and would lose whatever didn't fit.
  std::vector<uint8_t> zeros(1 << 20, 0), chunk(1 << 21);
  // Zeroed because deflateInit reads the allocator fields, where null selects zlib's own
  // functions.
  z_stream z{};
  deflateInit(&z, 9);
  auto run = [&](uInt n, int flush) {
    z.next_in = zeros.data();
    z.avail_in = n;
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    deflate(&z, flush);
    return std::string(reinterpret_cast<char*>(chunk.data()), chunk.size() - z.avail_out);
  };
  std::string out = run(static_cast<uInt>(zeros.size()), Z_FULL_FLUSH);  // header and the first block
  // The second block has no zlib header, and the full flush before it cleared the history and
  // ended on a whole byte. That is why copies of it can be strung together.
  const std::string block = run(static_cast<uInt>(zeros.size()), Z_FULL_FLUSH);
  // The closing block followed by the four checksum bytes. That checksum covers only the two
  // mebibytes deflate has seen, so it is replaced below.
  std::string tail = run(0, Z_FINISH);
  deflateEnd(&z);
  // The first mebibyte is already in out, so one copy fewer is added; for a size of 1 the loop
  // adds nothing.
  for (uint32_t i = 1; i < mebibytes; ++i) out += block;
  const uLong one = adler32(1, zeros.data(), static_cast<uInt>(zeros.size()));
  uLong adler = one;
  // Works out the checksum of the whole run from that of one mebibyte, without going through all
  // the zeros.
  for (uint32_t i = 1; i < mebibytes; ++i) adler = adler32_combine(adler, one, static_cast<z_off_t>(zeros.size()));
  // Adler-32 is stored with its highest byte first, so i = 0 takes bits 24 to 31.
  for (int i = 0; i < 4; ++i) tail[tail.size() - 4 + i] = static_cast<char>((adler >> (24 - 8 * i)) & 0xFF);
  return out + tail;
}

TEST(PageImportHostile, ContentInflatingToOneGibibyteIsDropped) {
  // Decoding stops at the cap whatever it is; a lower one keeps the test short.
  ZADADU::decode_limit_seam::Set(64u << 20);
  struct Restore {
    // Done in a destructor so that the lowered limit is also taken back when an ASSERT leaves the
    // test early, and later tests don't run under it.
    ~Restore() { ZADADU::decode_limit_seam::Set(0); }
  } restore;
  // A stream below the cap is kept whole; one past it adds nothing.
  for (const uint32_t mebibytes : {1u, 1024u}) {
    SCOPED_TRACE(mebibytes);
    const std::string packed = InflatesTo(mebibytes);
    PdfBuilder b;
    b.Add("<< /Type /Catalog /Pages 2 0 R >>");
    b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The large stream comes first and a small one after it, which shows whether the rest of the
    // content survives when the first is dropped.
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [4 0 R 5 0 R] >>");
    b.Add("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
          "\nendstream");
    b.Add(Stream("0 g"));
    Importer in(b.Build());
    const int32_t h = pdfImportPage(in.pdf, 1);
    ASSERT_GE(h, 0);
    const std::string content = in.Content(h);
    if (mebibytes == 1) {
      // One mebibyte is 1048576 bytes, and the text around it adds 8. No line break is put after
      // the zeros, since a zero byte already counts as white space in PDF.
      EXPECT_EQ(content.size(), (size_t{1} << 20) + std::string("q\n0 g\nQ\n").size());
    } else {
      // The large stream is gone as a whole; nothing of the part decoded before the limit stays
      // behind.
      EXPECT_EQ(content, "q\n0 g\nQ\n");
    }
    in.Close();
  }
}

TEST(PageImportEncrypted, PagesImportDecrypted) {
  const std::filesystem::path source = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is not installed";
  // RC4 of revision 2, AES-128 of revision 4 and AES-256 of revision 6 with
  // object streams; the user password empty, so the buffer opens without one.
  const std::vector<std::vector<std::string>> kinds = {
      {"--allow-weak-crypto", "--encrypt", "", "owner", "40", "--"},
      {"--encrypt", "", "owner", "128", "--use-aes=y", "--"},
      {"--object-streams=generate", "--encrypt", "", "owner", "256", "--"}};
  for (const std::vector<std::string>& kind : kinds) {
    // The last but one argument tells the rounds apart: 40, --use-aes=y and 256.
    SCOPED_TRACE(kind[kind.size() - 2]);
    const std::filesystem::path encrypted = ScratchDir() / "mime-encrypted.pdf";
    std::vector<std::string> argv = {"qpdf"};
    argv.insert(argv.end(), kind.begin(), kind.end());
    argv.insert(argv.end(), {source.string(), encrypted.string()});
    const ToolResult made = RunTool(argv);
    ASSERT_LE(made.status, 3) << made.output;
    // The whole file is read into memory, so the next round can write to the same path.
    Importer in(ReadWholeFile(encrypted));
    ASSERT_EQ(in.opened, 0);
    // Confirms that the source really was encrypted; otherwise the comparison below would say
    // nothing about decryption.
    ASSERT_EQ(pdfGetInIsEncrypted(in.pdf), 1);
    const int32_t pages = pdfGetInPageCount(in.pdf);
    for (int32_t page = 1; page <= pages; ++page) {
      ASSERT_EQ(pdfAppend(in.pdf), 1);
      ASSERT_GE(pdfImportPageEx(in.pdf, page, 1.0, 1.0), 0);
      ASSERT_EQ(pdfEndPage(in.pdf), 1);
    }
    const std::filesystem::path out = WriteScratchFile("mime-decrypted.pdf", in.Close());
    // The script is given the unencrypted source and not the encrypted copy, so the written pages
    // are held against the plain ones.
    const ToolResult compared =
        RunTool({"/usr/bin/python3", (FixtureDir().parent_path() / "import/page_import_check.py").string(),
                 source.string(), out.string(), ScratchDir().string()});
    EXPECT_EQ(compared.status, 0) << compared.output;
  }
}

}  // namespace
}  // namespace zizi_test
