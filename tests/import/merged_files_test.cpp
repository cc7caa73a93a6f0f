// Whole files imported one after the other, as a merge does: labels and
// named destinations go where the pages went, links without a target keep
// none, damaged pages are told, and attachments of files that encrypt
// only their attachments come out whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

// The category expected first in ImportedFile::categories when page content cannot be decoded. A
// page without a usable box is told by the return value of the import instead.
constexpr int32_t kWarning = 0x02000000;

// pikepdf's answer to a few lines of Python run on a file.
std::string Pike(const std::filesystem::path& pdf, const std::string& script) {
  // The script is joined to a prelude that binds pdf, so it can start with its own statements.
  // With -c, Python puts the file's path in sys.argv[1]. print ends its output with a line feed,
  // which is why the expected strings end in one. A failed run is recorded with EXPECT, since
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  const ToolResult r =
      RunTool({"/usr/bin/python3", "-c", "import sys, pikepdf\npdf = pikepdf.open(sys.argv[1])\n" + script, pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// A file of pageCount pages, each filling a square, with more catalog keys.
std::string Pages(int pageCount, const std::string& catalogKeys, const std::vector<std::string>& pageKeys = {},
                  const std::vector<std::string>& more = {}) {
  // Objects are numbered in the order they are added: 1 is the catalog, 2 the page tree, page i
  // (from 0) is 3 + 2i and its content 4 + 2i. The objects in more therefore start at 3 + 2 *
  // pageCount. With two pages, the pages are 3 and 5, their contents 4 and 6, and the first extra
  // object is 7. The tests write these numbers by hand, so a change of this order breaks their
  // references.
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < pageCount; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  b.Add("<< /Type /Catalog /Pages 2 0 R " + catalogKeys + " >>");
  b.Add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  for (int i = 0; i < pageCount; ++i) {
    // pageKeys may be shorter than the page count; the pages beyond its end get no extra keys.
    const std::string keys = i < static_cast<int>(pageKeys.size()) ? pageKeys[i] : "";
    // A page that brings its own /Contents must not get a second one. Its square is still added as
    // an object below, though nothing refers to it, so that the numbering stays the same for all
    // pages.
    const std::string contents =
        keys.find("/Contents") == std::string::npos ? "/Contents " + std::to_string(4 + 2 * i) + " 0 R " : "";
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] " + contents + keys + " >>");
    b.Add(Stream("0 0 1 rg 10 10 50 50 re f"));
  }
  for (const std::string& o : more) b.Add(o);
  return b.Build();
}

// Appends the files in the given order to one output document, closes it and has qpdf check the
// result. After this call the document is closed, so callers work on out.path and import nothing
// more into it.
ImportOutput& Merge(ImportOutput& out, const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    EXPECT_EQ(pdfOpenImportFileA(out.pdf, file.c_str(), 0, nullptr), 0) << out.Last();
    // The import is told the first free page and answers with the last page it placed. With 2
    // pages present and 3 in the import file, first is 3 and the answer must be 2 + 3 = 5.
    const int32_t first = pdfGetPageCount(out.pdf) + 1;
    EXPECT_EQ(pdfImportPDFFile(out.pdf, first, 1.0, 1.0), first - 1 + pdfGetInPageCount(out.pdf)) << out.Last();
  }
  EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  return out;
}

// The page label lines of pdftk's report.
std::string LabelLines(const std::filesystem::path& pdf) {
  const ToolResult r = RunTool({"pdftk", pdf.string(), "dump_data"});
  EXPECT_EQ(r.status, 0) << r.output;
  std::string lines;
  size_t at = 0;
  // Takes each line from the word PageLabel to its end. If the last line has no line feed, stop is
  // npos: substr then takes the rest, and the next find starts at npos, finds nothing and ends the
  // loop.
  while ((at = r.output.find("PageLabel", at)) != std::string::npos) {
    const size_t stop = r.output.find('\n', at);
    const std::string line = r.output.substr(at, stop - at);
    // The PageLabelBegin lines only separate the records, so they are dropped. rfind with position
    // 0 tests whether the line starts with the word.
    if (line.rfind("PageLabelBegin", 0) != 0) lines += line + "\n";
    at = stop;
  }
  return lines;
}

TEST(MergedFiles, LabelsFollowThePlacedPages) {
  if (!HaveTool("pdftk")) GTEST_SKIP() << "pdftk is not installed";
  const auto roman = WriteScratchFile("labels-roman.pdf", Pages(2, "/PageLabels << /Nums [0 << /S /r >>] >>"));
  const auto prefixed =
      WriteScratchFile("labels-prefixed.pdf", Pages(2, "/PageLabels << /Nums [0 << /S /D /P (B-) /St 5 >>] >>"));
  const auto plain = WriteScratchFile("labels-none.pdf", Pages(2, ""));
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> files;
    std::string labels;
  };
  // pdftk counts pages from 1, while the keys of /Nums count from 0. The second file's range has
  // key 0 in its own file and lands on page 3, behind the two pages before it, with its start
  // value, prefix and style unchanged. Pages without labels at the front get a plain decimal
  // range, as a label tree must say something about its first page.
  const Case cases[] = {
      {"two labelled files",
       {roman, prefixed},
       "PageLabelNewIndex: 1\nPageLabelStart: 1\nPageLabelNumStyle: LowercaseRomanNumerals\n"
       "PageLabelNewIndex: 3\nPageLabelStart: 5\nPageLabelPrefix: B-\nPageLabelNumStyle: DecimalArabicNumerals\n"},
      {"after pages without labels",
       {plain, roman},
       "PageLabelNewIndex: 1\nPageLabelStart: 1\nPageLabelNumStyle: DecimalArabicNumerals\n"
       "PageLabelNewIndex: 3\nPageLabelStart: 1\nPageLabelNumStyle: LowercaseRomanNumerals\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("labels-merged.pdf");
    Merge(out, c.files);
    EXPECT_EQ(LabelLines(out.path), c.labels);
  }
}

// The label pikepdf gives every page, blank-separated.
std::string PageLabels(const std::filesystem::path& pdf) {
  return Pike(pdf, "print(' '.join(p.label for p in pdf.pages))\n");
}

TEST(MergedFiles, DecimalRangesThatRestartAreKept) {
  // Front matter numbered apart from the body: 1 2 3, then 1 2.
  const auto source =
      WriteScratchFile("labels-restart.pdf", Pages(5, "/PageLabels << /Nums [0 <</S /D>> 3 <</S /D>>] >>"));
  // The source is read first, so that a difference found below comes from the import and not from
  // the way pikepdf reads labels.
  EXPECT_EQ(PageLabels(source), "1 2 3 1 2\n");
  ImportOutput out("labels-restart-out.pdf");
  Merge(out, {source});
  // The second range has the same style as the first and differs only by starting again. Were it
  // dropped as a repetition, the pages would read 1 2 3 4 5.
  EXPECT_EQ(PageLabels(out.path), "1 2 3 1 2\n");
}

TEST(MergedFiles, EveryFileKeepsItsLabelsAndUnlabelledPagesShowTheirNumbers) {
  const auto roman = WriteScratchFile("labels-i-ii.pdf", Pages(2, "/PageLabels << /Nums [0 << /S /r >>] >>"));
  const auto appendix =
      WriteScratchFile("labels-app.pdf", Pages(2, "/PageLabels << /Nums [0 << /S /A /P (App-) >>] >>"));
  const auto none = WriteScratchFile("labels-unlabelled.pdf", Pages(3, ""));
  // Pins what the sources show on their own; the merged strings below are put together from these
  // parts.
  ASSERT_EQ(PageLabels(roman), "i ii\n");
  ASSERT_EQ(PageLabels(appendix), "App-A App-B\n");
  struct Case {
    std::vector<std::filesystem::path> files;
    std::string labels;
  };
  // Pages without labels show their position in the merged file, not in their own. In the first
  // case four pages come before them, so they read 5 6 7. They need a range of their own with that
  // start value: without one the App- range would run on to App-C, and a range starting at 1 would
  // show 1 2 3.
  const Case cases[] = {
      {{roman, appendix, none}, "i ii App-A App-B 5 6 7\n"},
      {{none, appendix, roman}, "1 2 3 App-A App-B i ii\n"},
      {{appendix, none, roman}, "App-A App-B 3 4 5 i ii\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels);
    ImportOutput out("labels-three.pdf");
    Merge(out, c.files);
    EXPECT_EQ(PageLabels(out.path), c.labels);
  }
}

// The labels of a /Kids tree, of one written by pikepdf (one range per
// page: beyond 32 ranges it has /Kids) and of trees without ranges, alone
// and merged behind a labelled file.
TEST(MergedFiles, LabelTreesWithKidsAndWithoutRanges) {
  const auto roman = WriteScratchFile("labels-i-iv.pdf", Pages(4, "/PageLabels << /Nums [0 << /S /r >>] >>"));
  // Two leaves under /Kids, one behind a reference to a /Kids array.
  const auto kids = WriteScratchFile(
      "labels-kids.pdf", Pages(3, "/PageLabels << /Kids 9 0 R >>", {},
                               {"[10 0 R 11 0 R]", "<< /Limits [0 1] /Nums [0 << /S /A >>] >>",
                                "<< /Limits [2 2] /Nums [2 << /S /D /P (p-) /St 7 >>] >>"}));
  // Both trees are present but hold no range, one with an empty /Nums and one without the key.
  // Behind four roman pages their pages must count as unlabelled and show 5 6, rather than go on
  // as v vi.
  const auto emptyNums = WriteScratchFile("labels-empty-nums.pdf", Pages(2, "/PageLabels << /Nums [] >>"));
  const auto noNums = WriteScratchFile("labels-no-nums.pdf", Pages(2, "/PageLabels << >>"));
  const auto forty = WriteScratchFile("labels-forty-plain.pdf", Pages(40, ""));
  // Every page has a range of its own that starts at 1, and its prefix holds the page index: L0-1
  // L1-1 and so on up to L39-1. A range that gets lost or is moved changes at least one label.
  std::string fortyLabels;
  for (int i = 0; i < 40; ++i) fortyLabels += (i > 0 ? " L" : "L") + std::to_string(i) + "-1";
  // Both ways of reaching the tree's leaves, as pikepdf builds and reads it.
  const std::filesystem::path pikeTree = ScratchDir() / "labels-forty.pdf";
  // The script saves the new file itself and prints nothing, so the result of Pike is not used; a
  // failure is still recorded inside it.
  Pike(forty,
       "tree = pikepdf.NumberTree.new(pdf)\n"
       "for i in range(len(pdf.pages)): tree[i] = pikepdf.Dictionary(S=pikepdf.Name.D, P=pikepdf.String('L%d-' % i))\n"
       "pdf.Root.PageLabels = tree.obj\n"
       "pdf.save('" + pikeTree.string() + "')\n");
  // Makes sure the tree really has /Kids at its root. If pikepdf wrote all forty ranges into one
  // /Nums, the cases below would no longer reach leaves through /Kids.
  ASSERT_EQ(Pike(pikeTree, "print(list(pdf.Root.PageLabels.keys()))\n"), "['/Kids']\n");
  ASSERT_EQ(PageLabels(pikeTree), fortyLabels + "\n");
  // Three pages take the objects up to 8, so 9 is the array of kids and 10 and 11 are its leaves.
  // The first leaf labels page indexes 0 and 1 as A and B. The second starts at index 2 with
  // prefix p- and number 7, which gives p-7.
  ASSERT_EQ(PageLabels(kids), "A B p-7\n");
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> files;
    std::string labels;
  };
  const Case cases[] = {
      {"kids alone", {kids}, "A B p-7\n"},
      {"forty ranges alone", {pikeTree}, fortyLabels + "\n"},
      {"kids behind i..iv", {roman, kids}, "i ii iii iv A B p-7\n"},
      {"forty ranges behind i..iv", {roman, pikeTree}, "i ii iii iv " + fortyLabels + "\n"},
      {"Nums [] behind i..iv", {roman, emptyNums}, "i ii iii iv 5 6\n"},
      {"no Nums behind i..iv", {roman, noNums}, "i ii iii iv 5 6\n"},
  };
  // Each tree is read alone and behind another file, because only the second way needs its keys
  // moved: behind the four roman pages, key 2 of the kids tree becomes 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("labels-trees.pdf");
    Merge(out, c.files);
    EXPECT_EQ(PageLabels(out.path), c.labels);
  }
}

TEST(MergedFiles, DirectDictionariesInNameTreesAreRead) {
  // The destination, the outline item that names it and the script are
  // all direct dictionaries of their name trees; a number is no value of
  // any tree and is passed over.
  const auto source = WriteScratchFile(
      "direct-names.pdf",
      Pages(2,
            "/Names << /Dests << /Names [(bad) 42 (chap) << /D [5 0 R /Fit] >>] >> "
            "/JavaScript << /Names [(init) << /S /JavaScript /JS (var x = 1;) >>] >> >> "
            "/Outlines 7 0 R",
            {}, {"<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>",
                 "<< /Title (Chapter) /Parent 7 0 R /Dest (chap) >>"}));
  {
    // A document used for queries alone. With nothing imported into it, its reports hold just what
    // opening the file told.
    ImportOutput in("direct-names-query.pdf");
    ASSERT_EQ(pdfOpenImportFileA(in.pdf, source.c_str(), 0, nullptr), 0);
    // The entry passed over is told once, as the file is opened.
    ASSERT_EQ(in.reports.size(), 1u);
    EXPECT_EQ(in.reports[0], "OpenImportFile: Object number is greater than expected!");
    // The number 42 is left out of the count too, so index 0 is already the entry chap. Its
    // destination names object 5, which is the second page.
    ASSERT_EQ(pdfGetInNamedDestCount(in.pdf), 1);
    TPDFNamedDest d{};
    ASSERT_EQ(pdfGetInNamedDest(in.pdf, 0, &d), 1) << in.Last();
    EXPECT_EQ(std::string(d.Name, static_cast<size_t>(d.NameLen)), "chap");
    EXPECT_EQ(d.DestPage, 2);
  }
  ImportOutput out("direct-names-out.pdf");
  Merge(out, {source});
  // A destination can be written in several ways, so the script follows each of them to a page: a
  // dictionary with /D, an array, or a name looked up in the /Dests name tree or else in the
  // catalog's own /Dests. The outline item may also carry a GoTo action in place of a destination.
  // The test therefore checks where the bookmark leads and not how the engine writes it.
  const std::string seen = Pike(out.path, R"(
from pikepdf import NameTree
names = pdf.Root.get("/Names", {})
pages = [p.obj.objgen for p in pdf.pages]
def page_of(d):
    if isinstance(d, pikepdf.Dictionary): d = d.D
    if not isinstance(d, pikepdf.Array):
        d = NameTree(names.Dests)[str(d)] if "/Dests" in names else pdf.Root.Dests[str(d)]
        if isinstance(d, pikepdf.Dictionary): d = d.D
    return pages.index(d[0].objgen) + 1
with pdf.open_outline() as outline:
    for item in outline.root:
        d = item.destination if item.destination is not None else item.action.D
        print("outline", item.title, page_of(d))
if "/JavaScript" in names:
    for k, v in NameTree(names.JavaScript).items(): print("script", k, str(v.JS))
)");
  // The bookmark has to reach page 2 through the name, and the script has to keep both its name
  // and its text.
  EXPECT_EQ(seen, "outline Chapter 2\nscript init var x = 1;\n");
}

// Destinations can be named by a string, looked up in the name tree, or by a name object, looked
// up in the catalog's /Dests dictionary. Both kinds are tried with a name that leads nowhere,
// beside a link whose name exists.
TEST(MergedFiles, ALinkToAMissingNameHasNoDestination) {
  const auto source = WriteScratchFile(
      "missing-name.pdf",
      Pages(1, "/Names << /Dests << /Names [(there) [3 0 R /Fit]] >> >>", {"/Annots [5 0 R 6 0 R 7 0 R]"},
            {"<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest (nowhere) >>",
             "<< /Type /Annot /Subtype /Link /Rect [50 0 99 50] /Dest /nowhere >>",
             "<< /Type /Annot /Subtype /Link /Rect [100 0 150 50] /Dest (there) >>"}));
  ImportOutput out("missing-name-out.pdf");
  Merge(out, {source});
  // The left edge of its rectangle (0, 50 or 100) tells which link a line belongs to.
  const std::string seen = Pike(out.path, R"(
for a in pdf.pages[0].obj.get("/Annots", []):
    print(int(a.Rect[0]), "/Dest" in a, "/A" in a)
)");
  // The two links without a target stay on the page but have neither /Dest nor /A. The third shows
  // that a name that does exist keeps its destination.
  EXPECT_EQ(seen, "0 False False\n50 False False\n100 True False\n");
}

TEST(MergedFiles, DamagedPagesAreToldAndTheOthersImported) {
  struct Case {
    const char* name;
    std::string secondPage;  // keys of page 2
    std::string more;        // object 9
    bool failed;             // else a warning
  };
  // Three pages use the objects 3 to 8, so the one extra object is number 9. In the first case
  // page 2 has two /MediaBox keys, the usual one and the empty one behind it, and the test needs
  // the later one to count.
  const Case cases[] = {
      {"page without a media box", "/MediaBox [0 0 0 0]", "<< >>", true},
      {"content that cannot be decoded", "/Contents 9 0 R",
       Stream("this is no deflated data", "/Filter /FlateDecode"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = WriteScratchFile("damaged.pdf", Pages(3, "", {"", c.secondPage}, {c.more}));
    // Declared before the document because the error callback writes to it through its address;
    // the document is deleted before it goes out of scope. Merge is not used here, since it
    // expects each import to succeed.
    ImportedFile seen;
    seen.path = ScratchDir() / "damaged-out.pdf";
    PPDF pdf = pdfNewPDF();
    pdfSetOnErrorProc(pdf, &seen, ImportedFile::Collect);
    pdfCreateNewPDFA(pdf, seen.path.c_str());
    ASSERT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr), 0);
    const int32_t r = pdfImportPDFFile(pdf, 1, 1.0, 1.0);
    if (c.failed) {
      // The import returns the error even though it goes on: the page count and the drawing of
      // page 3 are checked below for this case as well.
      EXPECT_EQ(r, -(PDF_ERR_FILE | 191));
    } else {
      EXPECT_EQ(r, 3);
      // Undecodable content does not change the return value, which is still the last page, 3. The
      // callback is the only way the caller learns of it.
      ASSERT_FALSE(seen.categories.empty());
      EXPECT_EQ(seen.categories[0], kWarning);
    }
    // The damaged page keeps its place in both cases, so the page behind it is not moved.
    EXPECT_EQ(pdfGetPageCount(pdf), 3);
    ASSERT_EQ(pdfCloseFile(pdf), 1);
    pdfDeletePDF(pdf);
    const ToolResult check = QpdfCheck(seen.path);
    EXPECT_EQ(check.status, 0) << check.output;
    // The sound pages draw their squares; the damaged one stays blank.
    for (int page : {1, 2, 3}) {
      // Works both ways: pages 1 and 3 must show ink, and page 2 must show none.
      const Ink ink = InkOf(RenderPage(seen.path, page, 72, false));
      EXPECT_EQ(ink.any, page != 2) << page;
    }
  }
}

TEST(MergedFiles, APageImportOfAFormThatAsksForAppearancesBuildsThem) {
  // The widget's appearance is empty: the file asks readers to build it.
  const auto source = WriteScratchFile(
      "need-appearances.pdf",
      Pages(1, "/AcroForm << /Fields [5 0 R] /NeedAppearances true >>", {"/Annots [5 0 R]"},
            {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Alice) /Rect [10 60 150 90] /P 3 0 R "
             "/DA (/Helv 12 Tf 0 g) /AP << /N 6 0 R >> >>",
             Stream("", "/Type /XObject /Subtype /Form /BBox [0 0 140 30]")}));
  ImportOutput out("need-appearances-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  // Only one page is taken, not the whole file, so the field's appearance has to be built on this
  // path too.
  AppendImportedPage(out, 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  // Once the engine has drawn the value, the output must not ask readers to build it again. A
  // missing flag and a false one both print False.
  EXPECT_EQ(Pike(out.path, "print(bool(pdf.Root.AcroForm.get('/NeedAppearances', False)))\n"), "False\n");
  // The value is drawn inside the field's rectangle (rows 10-40 from the top).
  const Pixels page = RenderPage(out.path, 1, 72, false);
  // The loop below takes one pixel for one point, which holds at 72 dpi. The field spans 60 to 90
  // from the bottom of a page 100 high, so its rows from the top are 100 - 90 = 10 to 100 - 60 =
  // 40.
  ASSERT_EQ(page.height, 100);
  int dark = 0;
  // Only pixels dark in both the first and the third channel count. The page's own square is pure
  // blue, so one of the two is at full strength there and the square is never taken for text.
  for (int y = 10; y < 40; ++y)
    for (int x = 10; x < 150; ++x)
      if (page.At(x, y)[0] < 128 && page.At(x, y)[2] < 128) ++dark;
  // A lower bound and not an exact number, because the pixels covered by the glyphs depend on the
  // font and the renderer.
  EXPECT_GT(dark, 20);
}

// A file whose attachment alone is encrypted (RC4 of 128 bits through a
// crypt filter named by /EFF; streams and strings stay as they are),
// written by a small Python writer; qpdf accepts its empty user password.
const char* const kEffWriter = R"(
import sys, hashlib, struct
PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
def rc4(key, data):
    s = list(range(256)); j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256; s[i], s[j] = s[j], s[i]
    out = bytearray(); i = j = 0
    for b in data:
        i = (i + 1) % 256; j = (j + s[i]) % 256; s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)
fid = bytes(range(16)); P = -4
okey = hashlib.md5(b"owner" + PAD[:27]).digest()
for _ in range(50): okey = hashlib.md5(okey).digest()
O = rc4(okey, PAD)
for i in range(1, 20): O = rc4(bytes(b ^ i for b in okey), O)
key = hashlib.md5(PAD + O + struct.pack("<i", P) + fid).digest()
for _ in range(50): key = hashlib.md5(key).digest()
U = rc4(key, hashlib.md5(PAD + fid).digest())
for i in range(1, 20): U = rc4(bytes(b ^ i for b in key), U)
U += bytes(16)
data = sys.argv[2].encode() * 7
okey7 = hashlib.md5(key + struct.pack("<I", 7)[:3] + b"\0\0").digest()
enc = rc4(okey7, data)
content = b"0 0 1 rg 10 10 50 50 re f"
objs = [
  b"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(note.txt) 6 0 R] >> >> >>",
  b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
  b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
  b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
  b"<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /V2 /AuthEvent /DocOpen /Length 16 >> >> "
  b"/StmF /Identity /StrF /Identity /EFF /StdCF /O <" + O.hex().encode() + b"> /U <" + U.hex().encode() +
  b"> /P -4 >>",
  b"<< /Type /Filespec /F (note.txt) /UF (note.txt) /EF << /F 7 0 R >> >>",
  b"<< /Type /EmbeddedFile /Length %d >>\nstream\n" % len(enc) + enc + b"\nendstream",
]
out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n"); offsets = []
for n, body in enumerate(objs, 1):
    offsets.append(len(out)); out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
x = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for o in offsets: out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R /Encrypt 5 0 R /ID [<%s> <%s>] >>\nstartxref\n%d\n%%%%EOF\n" % (
  len(objs) + 1, fid.hex().encode(), fid.hex().encode(), x)
open(sys.argv[1], "wb").write(out)
)";

TEST(MergedFiles, AttachmentsEncryptedAloneComeOutWhole) {
  const std::string text = "attachment bytes 0123456789 ";
  std::string original;
  // The writer repeats its second argument 7 times as well; the two numbers must stay equal. The
  // text has 28 characters, so the attachment is 196 bytes long.
  for (int i = 0; i < 7; ++i) original += text;
  const std::filesystem::path source = ScratchDir() / "eff-only.pdf";
  // The writer derives the attachment's key from object number 7, and the trailer names object 5
  // as the encryption dictionary. Objects put in front of these in its list would break the file
  // unless both numbers are changed too.
  const ToolResult made = RunTool({"/usr/bin/python3", "-c", kEffWriter, source.string(), text});
  ASSERT_EQ(made.status, 0) << made.output;
  const ToolResult shown = RunTool({"qpdf", "--show-encryption", source.string()});
  ASSERT_EQ(shown.status, 0) << shown.output;
  // Shows that qpdf sees the intended mix, with streams left plain and embedded files under RC4.
  // Without these two checks a fully encrypted file could pass the test.
  EXPECT_NE(shown.output.find("stream encryption method: none"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("file encryption method: RC4"), std::string::npos) << shown.output;
  // The text must not be readable in the source's bytes. Otherwise the last check would also pass
  // for an engine that copies attachments without decrypting them.
  EXPECT_EQ(ReadWholeFile(source).find(text), std::string::npos);
  const std::string read = "print(pdf.attachments['note.txt'].get_file().read_bytes().decode())\n";
  ImportOutput out("eff-only-out.pdf");
  Merge(out, {source});
  // pikepdf opens the output without a password. Bytes copied while still encrypted would fail to
  // decode as text or differ from the original.
  EXPECT_EQ(Pike(out.path, read), original + "\n");
}

}  // namespace
}  // namespace zizi_test
