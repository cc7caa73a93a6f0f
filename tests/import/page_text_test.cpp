// Page content handed to callers through the exported functions: the
// callback table and the page-text walk compared with pdftotext, text
// replaced and removed, and images written into image files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

// Imported PDF pages are read back through the exported C functions by two routes, the callbacks
// of pdfParseContent and the steps of pdfGetPageText, and both texts are compared with pdftotext.
// ImportedPage leaves its page open, and the walks and text edits act on that open page. Rewritten
// then ends the page and closes the document, because the external tools need a finished file.
// Source PDFs are either generated here or taken from installed documentation, and a test whose
// source is missing is skipped. The later tests build small PDFs by hand to check that a damaged
// font map changes nothing else on any page.
std::filesystem::path SourceDir() { return FixtureDir().parent_path(); }

// n counts 16-bit units, not bytes, and must not be negative: the cast to size_t would turn -1
// into a huge length.
std::u16string Units(const uint16_t* text, int32_t n) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(n));
}

// What a walk through the callback table saw.
struct Walk {
  // Must be set before the walk starts, because the DrawImage callback hands it to pdfAddImage.
  PPDF pdf = nullptr;
  // Pieces are joined in callback order with nothing put between them.
  std::u16string text;
  std::vector<std::pair<int32_t, int32_t>> images;  // pixel sizes
  int32_t added = -1;                               // pdfAddImage of the first image
  // Raised by BeginForm and EndForm; the two are equal after a walk that left every form it
  // entered.
  int32_t entered = 0, left = 0;
  std::vector<int32_t> order;  // entries called, by number
};

// The lambdas capture nothing, so they convert to plain function pointers. Their state arrives
// through the first argument, which must be the Walk given to pdfParseContent as its second
// argument. Entries not assigned here stay null from the value initialisation.
TPDFParseInterface CollectingTable() {
  TPDFParseInterface t{};
  t.BeginPattern = [](void* d, int32_t, int32_t, int32_t, const double*, const double*, const double*,
                      const double*) {
    static_cast<Walk*>(d)->order.push_back(1);
    return 0;
  };
  t.BeginForm = [](void* d, int32_t, int32_t, const double*, const double*) {
    auto* w = static_cast<Walk*>(d);
    w->order.push_back(2);
    ++w->entered;
    return 0;
  };
  t.EndForm = [](void* d) {
    auto* w = static_cast<Walk*>(d);
    w->order.push_back(10);
    ++w->left;
    return 0;
  };
  t.Rectangle = [](void* d, int32_t, double, double, double, double) {
    static_cast<Walk*>(d)->order.push_back(14);
    return 0;
  };
  t.ShowTextUnicode = [](void* d, int32_t, const double*, const uint16_t* text, int32_t n, double, uint8_t) {
    static_cast<Walk*>(d)->text += Units(text, n);
    return 0;
  };
  t.DrawImage = [](void* d, TPDFImage* image) {
    auto* w = static_cast<Walk*>(d);
    // The size of each image is kept, although normally just the first one is written out; the
    // count is later held against pdfimages.
    w->images.emplace_back(image->Width, image->Height);
    // added starts at -1, so the first image is passed on and a result of 0 or 1 blocks the
    // following ones. A negative result would let the next image try.
    if (w->added < 0) w->added = pdfAddImage(w->pdf, 0, 0, image);
    return 0;
  };
  return t;
}

// A new document whose open page holds page `page` of source itself.
struct ImportedPage {
  // The page is appended but not ended here, so callers can walk or edit it at once. The checks
  // are EXPECT rather than ASSERT because a fatal assertion returns from its function, which gtest
  // does not allow in a constructor.
  ImportedPage(const std::filesystem::path& source, int32_t page, const char* name) : out(name) {
    EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    // Sets the bit that pages_that_did_not_come_test.cpp calls kAsPageContent and keeps the other
    // flags. It has to be set before pdfImportPageEx brings the page in.
    pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(pdfAppend(out.pdf), 1);
    EXPECT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << out.Last();
  }
  ImportOutput out;
};

// The text the page-text walk delivers, step by step, with every step's
// string read back through fntTranslateString.
std::u16string StepText(PPDF pdf, int32_t* steps) {
  TPDFStack stack;
  // Zeroed before pdfInitStack so that no field starts with an indeterminate value.
  std::memset(&stack, 0, sizeof stack);
  EXPECT_EQ(pdfInitStack(pdf, &stack), 1);
  std::u16string all;
  *steps = 0;
  // Any result other than 1 ends the loop, so the end of the text and a failure look alike here.
  // Callers therefore check the step count or the text itself.
  while (pdfGetPageText(pdf, &stack) == 1) {
    ++*steps;
    std::u16string step;
    // One step can deliver several runs; they are joined first because the translation below
    // covers the bytes of the whole step.
    for (int32_t i = 0; i < stack.URunCount; ++i) step += Units(stack.URuns[i].Text, stack.URuns[i].Length);
    // A step without source bytes has nothing to translate, but its runs, if any, still count
    // towards the result.
    if (stack.TextLen > 0) {
      TPDFTextRecord record{stack.Font, stack.Text, stack.TextLen, static_cast<float>(stack.CharSP),
                            static_cast<float>(stack.WordSP), static_cast<float>(stack.TextScale)};
      // Room for four UTF-16 units per source byte plus eight: a 10-byte string gets 48 units. The
      // capacity passed on is in units, not bytes.
      std::vector<uint16_t> out(static_cast<size_t>(stack.TextLen) * 4 + 8);
      const int32_t n = fntTranslateString(&record, out.data(), static_cast<uint32_t>(out.size()));
      EXPECT_EQ(Units(out.data(), n), step) << "step " << *steps;
    }
    all += step;
  }
  return all;
}

void ExpectLikePdftotext(const std::filesystem::path& source, int32_t page, const std::u16string& text,
                         const std::string& name) {
  // The scratch file is named after the caller's label, so the two texts of one page need
  // different labels, such as "-entries" and "-steps".
  const std::filesystem::path file = WriteScratchFile(name + ".txt", Utf8(text));
  // The comparison itself is done by the Python script, which gets the source PDF, the page number
  // and the text file. A non-zero exit fails the test and shows the script's output.
  const ToolResult r = RunTool({"/usr/bin/python3", (SourceDir() / "import/page_text_check.py").string(),
                                source.string(), std::to_string(page), file.string()});
  EXPECT_EQ(r.status, 0) << name << ": " << r.output;
}

// pdfimages -list rows of a page that a content walk draws (soft masks and
// explicit masks go with their image).
int32_t DrawnImageCount(const std::filesystem::path& source, int32_t page) {
  const std::string p = std::to_string(page);
  const ToolResult r = RunTool({"pdfimages", "-list", "-f", p, "-l", p, source.string()});
  std::istringstream lines(r.output);
  std::string line;
  int32_t n = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, index, type;
    // The first three columns of the listing are page, image number and type. The heading row
    // yields the word "type" and the dashed row leaves type empty, so neither is counted.
    fields >> number >> index >> type;
    if (type == "image" || type == "stencil") ++n;
  }
  return n;
}

// The first byte is widened before the shift, since a value of 0x80 or more moved up by 24 bits
// would not fit a signed int. The bytes 00 00 00 07 give 7.
uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

struct Source {
  // Goes into scratch file names and gtest parameter names, so it should hold letters and digits
  // only.
  const char* name;
  // May be empty: CheckPage then skips, while the WholePages tests put the engine's own PDF in its
  // place.
  std::filesystem::path path;
  // Counted from 1, as the command-line tools count pages.
  int32_t page;
  // The page-text walk does not enter forms: their text is not among its
  // steps.
  bool textInForms = false;
};

// GTEST_SKIP and the ASSERT macros return from this function only. A caller that loops over pages
// goes on to the next page afterwards.
void CheckPage(const Source& s) {
  if (!std::filesystem::exists(s.path)) GTEST_SKIP() << s.path << " is not available";
  // The page number keeps scratch files of two pages of one document apart, as in
  // "walk-reportlab-89".
  const std::string name = std::string("walk-") + s.name + "-" + std::to_string(s.page);
  ImportedPage imported(s.path, s.page, (name + ".pdf").c_str());
  PPDF pdf = imported.out.pdf;

  // The callback table with Unicode text and decoded images; the first
  // image goes into a PNG in memory.
  ASSERT_EQ(pdfCreateImageA(pdf, nullptr, 2), 1);
  Walk walk;
  walk.pdf = pdf;
  const TPDFParseInterface table = CollectingTable();
  ASSERT_EQ(pdfParseContent(pdf, &walk, &table, 3), 1) << imported.out.Last();
  ExpectLikePdftotext(s.path, s.page, walk.text, name + "-entries");
  EXPECT_EQ(walk.entered, walk.left);
  EXPECT_EQ(static_cast<int32_t>(walk.images.size()), DrawnImageCount(s.path, s.page));
  // A page without images has nothing to put into an image file, so both the PNG and the TIFF
  // checks are left out.
  if (!walk.images.empty()) {
    EXPECT_EQ(walk.added, 1) << imported.out.Last();
    ASSERT_EQ(pdfCloseImage(pdf), 1);
    uint32_t size = 0;
    // Fetched after the image is closed. The pointer is read and its bytes copied to a scratch
    // file before pdfFreeImageBuffer is called below.
    const uint8_t* png = pdfGetImageBuffer(pdf, &size);
    ASSERT_NE(png, nullptr);
    // A PNG starts with an 8-byte signature, then the IHDR chunk's length and type, 4 bytes each.
    // Width therefore sits at bytes 16 to 19 and height at 20 to 23, and this check makes the two
    // reads below stay inside the buffer.
    ASSERT_GT(size, 24u);
    const std::filesystem::path file =
        WriteScratchFile(name + ".png", std::string(reinterpret_cast<const char*>(png), size));
    const ToolResult check = RunTool({"pngcheck", file.string()});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(BigEndian32(png + 16), static_cast<uint32_t>(walk.images[0].first));
    EXPECT_EQ(BigEndian32(png + 20), static_cast<uint32_t>(walk.images[0].second));
    pdfFreeImageBuffer(pdf);

    // The same image as a TIFF file.
    const std::filesystem::path tiff = ScratchDir() / (name + ".tif");
    // With a path the image goes to a file, where the nullptr above kept it in memory.
    ASSERT_EQ(pdfCreateImageA(pdf, tiff.c_str(), 0), 1);
    // A fresh Walk is needed: added is already 1 in the first one, which would keep DrawImage from
    // adding the image to the TIFF.
    Walk again;
    again.pdf = pdf;
    ASSERT_EQ(pdfParseContent(pdf, &again, &table, 3), 1);
    EXPECT_EQ(again.added, 1) << imported.out.Last();
    ASSERT_EQ(pdfCloseImage(pdf), 1);
    const ToolResult info = RunTool({"tiffinfo", tiff.string()});
    // Only the first image was added, so its size is the one expected. The engine's 7 by 5 image
    // must read "Image Width: 7 Image Length: 5".
    EXPECT_NE(info.output.find("Image Width: " + std::to_string(walk.images[0].first) +
                               " Image Length: " + std::to_string(walk.images[0].second)),
              std::string::npos)
        << info.output;
  }
  pdfFreeImageBuffer(pdf);

  // The page-text walk gives the same text.
  int32_t steps = 0;
  const std::u16string stepText = StepText(pdf, &steps);
  if (!s.textInForms) {
    ExpectLikePdftotext(s.path, s.page, stepText, name + "-steps");
    EXPECT_GT(steps, 0);
  }
}

// A page of the engine's own: text in a standard and a system font and
// a raw image.
std::filesystem::path EnginePdf() {
  // The name is fixed, so each call writes the same file anew.
  const std::filesystem::path path = ScratchDir() / "walk-engine-source.pdf";
  PPDF pdf = pdfNewPDF();
  pdfCreateNewPDFA(pdf, path.c_str());
  pdfAppend(pdf);
  pdfSetFontA(pdf, "Helvetica", 0, 14, 0, 2);
  pdfWriteTextA(pdf, 50, 700, "First line of text");
  // Parentheses and the backslash need escaping in a PDF literal string, so this line checks that
  // they come back as plain characters.
  pdfWriteTextA(pdf, 50, 680, "Second (line) with \\ signs");
  pdfSetFontA(pdf, "DejaVu Sans", 0, 11, 1, 2);
  pdfWriteTextA(pdf, 50, 660, "Embedded face");
  // 7 x 5 pixels at 3 bytes take 105 bytes; the extra 35 leave 7 spare bytes per row, enough if
  // rows are read with padding.
  std::vector<uint8_t> rgb(7 * 5 * 3 + 7 * 5, 0x80);
  pdfInsertRawImage(pdf, rgb.data(), 24, 0, 7, 5, 100, 400, 70, 50);
  pdfEndPage(pdf);
  // The file has to be closed before the path is returned, because callers open it again through
  // the import functions.
  pdfCloseFile(pdf);
  pdfDeletePDF(pdf);
  return path;
}

// The libtasn1 manual re-made by cairo (pdftocairo).
std::filesystem::path CairoPdf() {
  const std::filesystem::path source = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
  const std::filesystem::path path = ScratchDir() / "walk-cairo.pdf";
  // An empty path does not exist as a file, so CheckPage turns it into a skipped test.
  if (!std::filesystem::exists(source) || !HaveTool("pdftocairo")) return {};
  // Two pages are converted, which matches the loop from 1 to 2 in the test that uses this file.
  RunTool({"pdftocairo", "-pdf", "-f", "1", "-l", "2", source.string(), path.string()});
  return path;
}

std::filesystem::path ImpressPdf(const std::string& name) {
  const std::filesystem::path templ = "/usr/lib/libreoffice/share/template/common/presnt/" + name + ".otp";
  if (!HaveTool("soffice") || !std::filesystem::exists(templ)) return {};
  const std::filesystem::path out = ScratchDir() / "impress" / (name + ".pdf");
  // An earlier conversion in the scratch directory is reused, so the office suite is started once
  // at most per template that converts.
  if (!std::filesystem::exists(out))
    RunTool({"soffice", "--headless", "--norestore",
             "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--convert-to", "pdf",
             "--outdir", (ScratchDir() / "impress").string(), templ.string()});
  return out;
}

TEST(CallerContent, EnginePageWalksLikePdftotext) { CheckPage({"engine", EnginePdf(), 1}); }

TEST(CallerContent, CairoPagesWalkLikePdftotext) {
  const std::filesystem::path cairo = CairoPdf();
  for (int32_t page = 1; page <= 2; ++page) CheckPage({"cairo", cairo, page});
}

// The last value sets textInForms: the callback text is still compared with pdftotext, but the
// step text is not.
TEST(CallerContent, ImpressExportWalksLikePdftotext) { CheckPage({"vivid", ImpressPdf("Vivid"), 1, true}); }

// ---- A font whose ToUnicode map holds a bad range ----

// Two pages of Helvetica: page 1 shows "Clean page" in F1, page 2 shows
// "Hi" in F2, whose ToUnicode map reads it "Xy" and holds the given range
// beside. F2 may be another font.
std::string TwoPagesWithRange(const std::string& range,
                              const std::string& font2 = "/Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding") {
  // References such as "7 0 R" rely on the order of the Add calls, the catalog being object 1 and
  // the ToUnicode map object 9. An object added in between would shift every number behind it.
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> "
        ">> >>");
  b.Add(Stream("BT /F1 12 Tf 10 50 Td (Clean page) Tj ET"));
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R /Resources << /Font << /F2 8 0 R >> "
        ">> >>");
  b.Add(Stream("BT /F2 12 Tf 10 50 Td (Hi) Tj ET"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // font2 is spliced in right after /Subtype, so it must begin with the subtype's name.
  b.Add("<< /Type /Font /Subtype " + font2 + " /ToUnicode 9 0 R >>");
  // "H" is byte 0x48 and "i" is 0x69; the bfchar entries map them to U+0058 and U+0079, which
  // reads "Xy". The tested range stands before them, and an empty range leaves its whole block
  // out.
  b.Add(Stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
               "1 begincodespacerange <00> <FF> endcodespacerange\n" +
               (range.empty() ? "" : "1 beginbfrange " + range + " endbfrange\n") +
               "2 beginbfchar <48> <0058> <69> <0079> endbfchar\n"
               "endcmap CMapName currentdict /CMap defineresource pop end end"));
  return b.Build();
}

// What the walks give on one page.
struct PageWalk {
  // Return values of pdfParseContent and pdfComputeBBox, kept so that failures can be compared
  // too.
  int32_t parsed = 0, boxed = 0;
  // Left, bottom, right, top.
  double box[4] = {};
  // shown comes from the callback table, stepped from StepText.
  std::u16string shown, stepped;
};

// The files imported one after the other as page content, then each page
// walked with its text as UTF-16, measured and read.
std::vector<PageWalk> WalkEveryPage(const std::vector<std::filesystem::path>& files, const std::string& name) {
  ImportOutput out(name + ".pdf");
  for (const std::filesystem::path& file : files) {
    EXPECT_EQ(pdfOpenImportFileA(out.pdf, file.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
    // One past the last page so far, so each file lands behind the previous one: 1 in an empty
    // document, 3 after a two-page file.
    const int32_t first = pdfGetPageCount(out.pdf) + 1;
    // The result is expected to be the number of the last page filled: starting at page 3 with two
    // pages to import gives 4.
    EXPECT_EQ(pdfImportPDFFile(out.pdf, first, 1.0, 1.0), first - 1 + pdfGetInPageCount(out.pdf)) << out.Last();
  }
  std::vector<PageWalk> walks;
  for (int32_t page = 1; page <= pdfGetPageCount(out.pdf); ++page) {
    // The import leaves finished pages, so each is opened again for the walks and ended below
    // before the next one is opened.
    EXPECT_EQ(pdfEditPage(out.pdf, page), 1) << out.Last();
    PageWalk w;
    Walk walk;
    walk.pdf = out.pdf;
    const TPDFParseInterface table = CollectingTable();
    w.parsed = pdfParseContent(out.pdf, &walk, &table, 1);
    w.shown = walk.text;
    TPDFRect rect{};
    w.boxed = pdfComputeBBox(out.pdf, &rect, 0);
    w.box[0] = rect.Left, w.box[1] = rect.Bottom, w.box[2] = rect.Right, w.box[3] = rect.Top;
    int32_t steps = 0;
    w.stepped = StepText(out.pdf, &steps);
    EXPECT_EQ(pdfEndPage(out.pdf), 1) << out.Last();
    walks.push_back(w);
  }
  return walks;
}

TEST(CallerContent, ABadToUnicodeRangeLeavesOtherPagesAndEntriesWhole) {
  const std::filesystem::path clean = WriteScratchFile("bad-range-clean.pdf", TwoPagesWithRange(""));
  // The file without a damaged range sets the expected results, so the later comparisons hold
  // without fixed numbers for the boxes.
  const std::vector<PageWalk> expected = WalkEveryPage({clean}, "bad-range-clean-out");
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[0].parsed, 1);
  EXPECT_EQ(expected[0].boxed, 1);
  // Makes sure the second page has a box with some width; otherwise equal boxes would prove
  // little.
  EXPECT_GT(expected[1].box[2], expected[1].box[0]);
  // Compared inside EXPECT_TRUE so that a failure prints readable UTF-8.
  EXPECT_TRUE(expected[0].stepped == u"Clean page") << Utf8(expected[0].stepped);
  EXPECT_TRUE(expected[1].stepped == u"Xy") << Utf8(expected[1].stepped);
  EXPECT_TRUE(expected[1].shown == u"Xy") << Utf8(expected[1].shown);
  // The first range runs from U+FFFD to U+FFFE, which is a noncharacter. The second has a one-byte
  // target where UTF-16 needs two. The third starts at U+FFFF, so code 0x01 would already pass the
  // 16-bit limit. The last two also cover the bytes of "Hi".
  const char* const ranges[] = {"<41> <42> <FFFD>", "<20> <7e> <20>", "<00> <FF> <FFFF>"};
  for (size_t i = 0; i < std::size(ranges); ++i) {
    SCOPED_TRACE(ranges[i]);
    const std::string stem = "bad-range-" + std::to_string(i);
    const std::filesystem::path bad = WriteScratchFile(stem + ".pdf", TwoPagesWithRange(ranges[i]));
    // The merged run puts the clean file's pages at 1 and 2 and the damaged file's at 3 and 4,
    // which shows whether one file's font disturbs the other's.
    for (const bool merged : {false, true}) {
      SCOPED_TRACE(merged ? "merged after a clean file" : "alone");
      const std::vector<PageWalk> walks = merged ? WalkEveryPage({clean, bad}, stem + "-merged-out")
                                                 : WalkEveryPage({bad}, stem + "-out");
      ASSERT_EQ(walks.size(), merged ? 4u : 2u);
      for (size_t page = 0; page < walks.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        // Both files have the same two-page layout, so indexes 0 and 2 compare with page 1, and 1
        // and 3 with page 2.
        const PageWalk& want = expected[page % 2];
        EXPECT_EQ(walks[page].parsed, want.parsed);
        EXPECT_EQ(walks[page].boxed, want.boxed);
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(walks[page].box[k], want.box[k]);
        EXPECT_TRUE(walks[page].shown == want.shown) << Utf8(walks[page].shown);
        EXPECT_TRUE(walks[page].stepped == want.stepped) << Utf8(walks[page].stepped);
      }
    }
  }
  // A font whose tables cannot be built at all (no widths, no standard
  // font) fails no walk: the pages that do not show it are as they were,
  // its own text reads as nothing.
  const std::filesystem::path noWidths =
      WriteScratchFile("bad-font-no-widths.pdf", TwoPagesWithRange("", "/TrueType /BaseFont /NoSuchFace"));
  const std::vector<PageWalk> walks = WalkEveryPage({clean, noWidths}, "bad-font-no-widths-out");
  ASSERT_EQ(walks.size(), 4u);
  for (size_t page = 0; page < walks.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    EXPECT_EQ(walks[page].parsed, expected[page % 2].parsed);
    EXPECT_EQ(walks[page].boxed, expected[page % 2].boxed);
    // Index 3 is the second page of the file without widths, the one page that shows the unusable
    // font, so its text must be empty.
    EXPECT_TRUE(walks[page].stepped == (page == 3 ? u"" : expected[page % 2].stepped)) << Utf8(walks[page].stepped);
  }
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Source;
// without it a parameter could be printed as raw bytes.
void PrintTo(const Source& s, std::ostream* os) { *os << s.name << " page " << s.page; }

class DebianPages : public ::testing::TestWithParam<Source> {};

TEST_P(DebianPages, WalkLikePdftotext) { CheckPage(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Shipped, DebianPages,
    ::testing::Values(Source{"reportlab", "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf", 1},
                      Source{"reportlab", "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf", 89},
                      Source{"libtasn1", "/usr/share/doc/libtasn1-doc/libtasn1.pdf", 2},
                      Source{"mime", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf", 1}),
    [](const ::testing::TestParamInfo<Source>& info) {
      // Parameter names must be unique within the suite, and the page number separates the two
      // reportlab entries into "reportlab1" and "reportlab89".
      return std::string(info.param.name) + std::to_string(info.param.page);
    });

// ---- replacements on whole pages ----

std::string WithoutSpace(const std::string& text) {
  // Removing text can change the line breaks and spaces pdftotext puts out, so the texts are
  // compared without them.
  std::string out;
  for (const char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out += c;
  return out;
}

// The page imported alone into a file, optionally rewritten by edit.
template <class Edit>
std::filesystem::path Rewritten(const Source& s, const std::string& name, Edit&& edit) {
  ImportedPage imported(s.path, s.page, (name + ".pdf").c_str());
  PPDF pdf = imported.out.pdf;
  // A fatal assertion inside edit leaves just the callback; the page is still ended and the file
  // closed afterwards.
  edit(pdf);
  EXPECT_EQ(pdfEndPage(pdf), 1) << imported.out.Last();
  EXPECT_EQ(pdfCloseFile(pdf), 1) << imported.out.Last();
  return imported.out.path;
}

class WholePages : public ::testing::TestWithParam<Source> {};

TEST_P(WholePages, FirstStepRemovedLeavesTheRest) {
  // Copied because the path may be filled in below.
  Source s = GetParam();
  if (s.path.empty()) s.path = EnginePdf();
  if (!std::filesystem::exists(s.path)) GTEST_SKIP() << s.path << " is not available";
  const std::string name = std::string("remove-") + s.name;
  // Made by the same import with an empty edit, so the two files should differ by nothing but the
  // edit.
  const std::filesystem::path original = Rewritten(s, name + "-original", [](PPDF) {});
  std::string removed;
  const std::filesystem::path changed = Rewritten(s, name, [&](PPDF pdf) {
    TPDFStack stack;
    std::memset(&stack, 0, sizeof stack);
    ASSERT_EQ(pdfInitStack(pdf, &stack), 1);
    ASSERT_EQ(pdfGetPageText(pdf, &stack), 1);
    for (int32_t i = 0; i < stack.URunCount; ++i)
      removed += Utf8(reinterpret_cast<const char16_t*>(stack.URuns[i].Text), stack.URuns[i].Length);
    // An empty replacement removes the text of the step just fetched, which is why its runs are
    // collected first.
    ASSERT_EQ(pdfReplacePageTextA(pdf, "", &stack), 1);
    // The flush comes after the replacement and before Rewritten ends the page, so that the change
    // reaches the page content.
    ASSERT_EQ(pdfFlushPageContent(pdf, &stack), 1);
  });
  const ToolResult check = QpdfCheck(changed);
  EXPECT_EQ(check.status, 0) << check.output;
  std::string before = WithoutSpace(PdfToText(original, 1));
  const std::string after = WithoutSpace(PdfToText(changed, 1));
  removed = WithoutSpace(removed);
  // An empty string would be found at position 0 and the comparison would no longer show that
  // anything was removed.
  ASSERT_FALSE(removed.empty());
  const size_t at = before.find(removed);
  ASSERT_NE(at, std::string::npos) << removed;
  // Cuts the first occurrence out of the original's text. On the engine's page that is
  // "Firstlineoftext", and the rest must equal the changed file's text.
  before.erase(at, removed.size());
  EXPECT_EQ(after, before);
}

TEST_P(WholePages, EachStepReplacedByItselfRendersTheSame) {
  Source s = GetParam();
  if (s.path.empty()) s.path = EnginePdf();
  if (!std::filesystem::exists(s.path)) GTEST_SKIP() << s.path << " is not available";
  const std::string name = std::string("itself-") + s.name;
  const std::filesystem::path original = Rewritten(s, name + "-original", [](PPDF) {});
  int32_t replaced = 0;
  const std::filesystem::path changed = Rewritten(s, name, [&](PPDF pdf) {
    TPDFStack stack;
    std::memset(&stack, 0, sizeof stack);
    ASSERT_EQ(pdfInitStack(pdf, &stack), 1);
    while (pdfGetPageText(pdf, &stack) == 1) {
      // Built with an explicit length, so a NUL inside stays visible to the test below instead of
      // ending the string early.
      const std::string bytes(reinterpret_cast<const char*>(stack.Text), static_cast<size_t>(stack.TextLen));
      // A TJ array keeps its spacing only as it is; a string with a NUL
      // cannot be passed.
      if (stack.URunCount != 1 || bytes.empty() || bytes.find('\0') != std::string::npos) continue;
      ASSERT_EQ(pdfReplacePageTextA(pdf, bytes.c_str(), &stack), 1);
      ++replaced;
    }
    ASSERT_EQ(pdfFlushPageContent(pdf, &stack), 1);
  });
  // If all steps were passed over, equal pictures would prove nothing.
  EXPECT_GT(replaced, 0);
  EXPECT_EQ(QpdfCheck(changed).status, 0);
  // At 72 dpi one pixel stands for one point of the page.
  const Pixels a = RenderPage(original, 1, 72), b = RenderPage(changed, 1, 72);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  // The pixels must match exactly, with no tolerance; EXPECT_TRUE keeps a failure from printing
  // both buffers.
  EXPECT_TRUE(a.rgb == b.rgb);
}

// The engine entry has no path because these values are built when the tests are registered; the
// test bodies create that file when they run. Names leave out the page number, so each entry needs
// its own name.
INSTANTIATE_TEST_SUITE_P(Pages, WholePages,
                         ::testing::Values(Source{"engine", {}, 1},
                                           Source{"mime", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
                                                  1}),
                         [](const ::testing::TestParamInfo<Source>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zizi_test
