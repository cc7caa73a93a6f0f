// PDF files of other writers (shipped by Debian packages) and qpdf's
// rewrites of them, opened through the exported functions and compared
// with what pdfinfo reads from the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "foundation/encoding_tables.h"
#include "kestrova.h"
#include "import/import_support.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// The first path also serves ImportedEntriesReachTheWrittenFile, which needs a file with a title
// and an author; keep such a file in front.
const char* const kSources[] = {
    "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
};

// n must not be negative, since an error code cast to size_t would become a huge length.
// CompareWithPdfInfo checks that before it calls this.
std::string Utf8(const uint16_t* units, int32_t n) {
  return zizi_test::Utf8(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(n));
}


// The values stay text because pdfinfo prints null for one that is left open, and that has no
// number to compare.
struct Dest {
  int page;
  std::string type;
  std::vector<std::string> values;
};

// pdfinfo -dests: page, [ type values ], "name".
std::map<std::string, Dest> PdfInfoDests(const fs::path& pdf) {
  std::map<std::string, Dest> dests;
  std::istringstream lines(RunTool({"pdfinfo", "-dests", pdf.string()}).output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t open = line.find('['), close = line.find(']'), quote = line.find('"');
    // Headings have no brackets or no quoted name and are passed over here, before stoi could
    // throw on them.
    if (open == std::string::npos || close == std::string::npos || quote == std::string::npos) continue;
    Dest d;
    d.page = std::stoi(line.substr(0, open));
    std::istringstream inner(line.substr(open + 1, close - open - 1));
    inner >> d.type;
    std::string v;
    while (inner >> v) d.values.push_back(v);
    // The name runs from the first quote to the last one in the line, so a name that contains
    // quotes itself is kept whole.
    dests[line.substr(quote + 1, line.rfind('"') - quote - 1)] = d;
  }
  return dests;
}

// Compares one opened import file with pdfinfo's view of the same file.
void CompareWithPdfInfo(PPDF pdf, const fs::path& file) {
  // The ASSERT macros below leave only this function, so after a mismatch the caller goes on with
  // its next file. The trace tells which file a failure belongs to.
  SCOPED_TRACE(file.string());
  const auto info = InfoFields(RunTool({"pdfinfo", file.string()}).output);
  ASSERT_EQ(pdfGetInPageCount(pdf), std::stoi(info.at("Pages")));
  // The engine gives only the minor version: 4 stands for 1.4.
  EXPECT_EQ("1." + std::to_string(pdfGetInPDFVersion(pdf)), info.at("PDF version"));
  const std::pair<const char*, int32_t> keys[] = {{"Title", PDF_DI_TITLE},     {"Subject", PDF_DI_SUBJECT},
                                                  {"Keywords", PDF_DI_KEYWORDS}, {"Author", 0},
                                                  {"Creator", 1},             {"Producer", PDF_DI_PRODUCER}};
  for (const auto& [name, key] : keys) {
    uint16_t* value = nullptr;
    const int32_t n = pdfGetInDocInfo(pdf, key, &value);
    ASSERT_GE(n, 0);
    const auto it = info.find(name);
    // An entry that pdfinfo does not list must come back empty, with length 0, and not as an
    // error.
    EXPECT_EQ(Utf8(value, n), it == info.end() ? "" : it->second) << name;
  }

  const int pages = pdfGetInPageCount(pdf);
  const auto boxes = InfoFields(
      RunTool({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(pages), file.string()}).output);
  for (int page = 1; page <= pages; ++page) {
    char prefix[32];
    // Rebuilds the label at the start of pdfinfo's line, where the page number is padded to four
    // places: page 12 gives "Page", three blanks and "12". If the width is wrong, at() below
    // throws.
    std::snprintf(prefix, sizeof prefix, "Page %4d ", page);
    TPDFRect r;
    ASSERT_EQ(pdfGetInBBox(pdf, page, 4, &r), 1) << page;
    std::istringstream want(boxes.at(std::string(prefix) + "MediaBox"));
    double x1, y1, x2, y2;
    want >> x1 >> y1 >> x2 >> y2;
    // The corners of a box may be stored in either order, so the smaller and the larger value of
    // each axis are compared, with room for the rounding of printed numbers.
    EXPECT_NEAR(std::min(r.Left, r.Right), x1, 0.01) << page;
    EXPECT_NEAR(std::min(r.Bottom, r.Top), y1, 0.01) << page;
    EXPECT_NEAR(std::max(r.Left, r.Right), x2, 0.01) << page;
    EXPECT_NEAR(std::max(r.Bottom, r.Top), y2, 0.01) << page;
    // Brings the angle into 0 to 359 before comparing. In C++ the remainder of a negative number
    // is negative, so -90 needs the added 360 to become 270, and 450 becomes 90.
    const int rotation = ((pdfGetInOrientation(pdf, page) % 360) + 360) % 360;
    EXPECT_EQ(std::to_string(rotation), boxes.at(std::string(prefix) + "rot")) << page;
  }

  const auto dests = PdfInfoDests(file);
  const int32_t count = pdfGetInNamedDestCount(pdf);
  // Checked before the loop, because the loop looks up only the engine's names in pdfinfo's list
  // and would not notice one that the engine leaves out.
  EXPECT_EQ(static_cast<size_t>(count), dests.size());
  // The position in this list is the value of DestType, so the order matters: 0 is XYZ and 3 is
  // FitV, as QueriesOfABuiltFile also expects.
  static const char* const kTypes[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
  for (int32_t i = 0; i < count; ++i) {
    TPDFNamedDest d{};
    ASSERT_EQ(pdfGetInNamedDest(pdf, i, &d), 1) << i;
    ASSERT_NE(d.Name, nullptr) << i;
    const std::string name(d.Name, static_cast<size_t>(d.NameLen));
    const auto it = dests.find(name);
    ASSERT_NE(it, dests.end()) << name;
    EXPECT_EQ(d.DestPage, it->second.page) << name;
    ASSERT_TRUE(d.DestType >= 0 && d.DestType < 8);
    EXPECT_EQ(kTypes[d.DestType], it->second.type) << name;
    // The values are compared in the order the file holds them, whatever they mean for the type:
    // /XYZ 10 20 puts 10 in Left and 20 in Bottom, and the single value of /FitV is in Left. Only
    // three are compared, so the fourth of a /FitR is not looked at.
    const double mine[] = {d.DestPos.Left, d.DestPos.Bottom, d.DestPos.Right};
    for (size_t k = 0; k < it->second.values.size() && k < 3; ++k) {
      // std::stod would throw on the word null.
      if (it->second.values[k] == "null") continue;
      EXPECT_NEAR(mine[k], std::stod(it->second.values[k]), 1.0) << name << " value " << k;
    }
  }
}

class OtherWriters : public ::testing::TestWithParam<const char*> {
 protected:
  // A skip here keeps the test body from running, but TearDown still runs. That is why pdf_ starts
  // as null and is tested before it is deleted.
  void SetUp() override {
    if (!fs::exists(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    if (!HaveTool("qpdf") || !HaveTool("pdfinfo")) GTEST_SKIP() << "qpdf and pdfinfo are needed";
    pdf_ = pdfNewPDF();
    ASSERT_NE(pdf_, nullptr);
  }
  void TearDown() override {
    if (pdf_ != nullptr) pdfDeletePDF(pdf_);
  }
  PPDF pdf_ = nullptr;
};

}  // namespace

TEST_P(OtherWriters, FileAndRewritesReadLikePdfInfo) {
  const fs::path source = GetParam();
  const fs::path dir = ScratchDir();
  const std::string stem = source.stem().string();
  std::vector<fs::path> files = {source};
  // The same document with its objects packed into object streams, with none of them packed, and
  // in linearized order. The content does not change, so pdfinfo's view of each must be matched.
  const std::vector<std::vector<std::string>> rewrites = {
      {"--object-streams=generate"}, {"--object-streams=disable"}, {"--linearize"}};
  for (size_t i = 0; i < rewrites.size(); ++i) {
    const fs::path out = dir / (stem + "-" + std::to_string(i) + ".pdf");
    std::vector<std::string> argv = {"qpdf"};
    argv.insert(argv.end(), rewrites[i].begin(), rewrites[i].end());
    argv.push_back(source.string());
    argv.push_back(out.string());
    ASSERT_LE(RunTool(argv).status, 3) << argv[1];
    files.push_back(out);
  }
  // A QDF edit that moves every object behind the first, fixed by fix-qdf.
  const fs::path qdf = dir / (stem + "-qdf.pdf");
  ASSERT_LE(RunTool({"qpdf", "--qdf", source.string(), qdf.string()}).status, 3);
  std::string text = ReadWholeFile(qdf);
  const size_t firstObject = text.find(" obj\n");
  ASSERT_NE(firstObject, std::string::npos);
  // The 5 is the length of " obj" and its line feed, so the comment starts on a fresh line inside
  // the first object. PDF reads comments as white space: the object means the same, but the
  // offsets in the cross-reference table no longer fit until fix-qdf has run.
  text.insert(firstObject + 5, "% an edit that shifts the offsets behind it\n");
  const fs::path edited = WriteScratchFile(stem + "-edited.pdf", text);
  // fix-qdf writes the repaired file to its standard output, so the captured output is the PDF
  // itself.
  const ToolResult fixed = RunTool({"fix-qdf", edited.string()});
  ASSERT_EQ(fixed.status, 0);
  files.push_back(WriteScratchFile(stem + "-fixed.pdf", fixed.output));

  for (const fs::path& file : files) {
    // All files go through one handle without being closed in between, so each open must replace
    // the file before it, with nothing of the old one left in the answers.
    ASSERT_EQ(pdfOpenImportFileA(pdf_, file.string().c_str(), 0, ""), 0) << file;
    CompareWithPdfInfo(pdf_, file);
  }

  // A buffer opens like the file.
  const std::string bytes = ReadWholeFile(source);
  ASSERT_EQ(pdfOpenImportBuffer(pdf_, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr), 0);
  CompareWithPdfInfo(pdf_, source);
  ASSERT_EQ(pdfCloseImportFile(pdf_), 1);
  // Without an import file the page count is a negative error code; CodesThroughTheExports checks
  // which one.
  EXPECT_LT(pdfGetInPageCount(pdf_), 0);
}

// Each path becomes a test of its own, so a package that is not installed skips only its own file.
INSTANTIATE_TEST_SUITE_P(Debian, OtherWriters, ::testing::ValuesIn(kSources));

TEST(ImportDocInfo, ImportedEntriesReachTheWrittenFile) {
  const fs::path source = kSources[0];
  if (!fs::exists(source) || !HaveTool("pdfinfo")) GTEST_SKIP();
  PPDF pdf = pdfNewPDF();
  const fs::path out = ScratchDir() / "imported-info.pdf";
  ASSERT_EQ(pdfCreateNewPDFA(pdf, out.string().c_str()), 1);
  // Set before the import on purpose: the source must not overwrite it, as the last check shows.
  ASSERT_EQ(pdfSetDocInfoA(pdf, PDF_DI_SUBJECT, "kept"), 1);
  ASSERT_EQ(pdfOpenImportFileA(pdf, source.string().c_str(), 0, ""), 0);
  ASSERT_EQ(pdfImportDocInfo(pdf), 1);
  // Only the Info entries are imported, so an empty page is added to give the file one.
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  EXPECT_EQ(QpdfCheck(out).status, 0);
  const auto written = InfoFields(RunTool({"pdfinfo", out.string()}).output);
  const auto original = InfoFields(RunTool({"pdfinfo", source.string()}).output);
  // at() throws if either file lacks the entry, so the source has to have both.
  EXPECT_EQ(written.at("Title"), original.at("Title"));
  EXPECT_EQ(written.at("Author"), original.at("Author"));
  // An entry the document has already is not replaced.
  EXPECT_EQ(written.at("Subject"), "kept");
}

TEST(ImportErrors, CodesThroughTheExports) {
  PPDF pdf = pdfNewPDF();
  struct Seen {
    int32_t calls = 0;
    int32_t lastIndex = 0;
  } seen;
  // A lambda converts to a plain function pointer only if it captures nothing, so the counters are
  // reached through the data pointer given at registration.
  pdfSetOnErrorProc(pdf, &seen, [](void* data, int32_t index, const char*, int32_t) -> int32_t {
    auto* s = static_cast<Seen*>(data);
    ++s->calls;
    s->lastIndex = index;
    return 0;
  });
  EXPECT_EQ(pdfGetInPageCount(pdf), -(PDF_ERR_FILE | 187));
  EXPECT_EQ(pdfOpenImportFileA(pdf, "/nonexistent/file.pdf", 0, ""), -(PDF_ERR_FILE | 106));
  const std::string junk(200, 'x');
  // The same bytes fail in two ways: 200 of them are refused as a file that is no PDF, while a
  // size of 99 is refused as an argument.
  EXPECT_EQ(pdfOpenImportBuffer(pdf, junk.data(), static_cast<uint32_t>(junk.size()), 0, ""),
            -(PDF_ERR_FILE | 165));
  EXPECT_EQ(pdfOpenImportBuffer(pdf, junk.data(), 99, 0, ""), -(PDF_ERR_ARGUMENT | 149));
  // Each of the four failed calls reaches the callback exactly once.
  EXPECT_EQ(seen.calls, 4);
  // The callback gets 49 where the return value carries 149: the index lies 100 below the number
  // in the code.
  EXPECT_EQ(seen.lastIndex, 49);
  // A failed open leaves no import file.
  EXPECT_EQ(pdfGetInPageCount(pdf), -(PDF_ERR_FILE | 187));
  EXPECT_EQ(pdfSetImportFlags(pdf, 0x8000), 1);
  EXPECT_EQ(pdfGetImportFlags(pdf), 0x8000);
  // Any value but zero would do to switch it on; 5 reads back as 1, so the getter gives a plain
  // yes or no and not the number set.
  EXPECT_EQ(pdfSetUseGlobalImpFiles(pdf, 5), 1);
  EXPECT_EQ(pdfGetUseGlobalImpFiles(pdf), 1);
  pdfDeletePDF(pdf);
}

TEST(ImportExports, QueriesOfABuiltFile) {
  PdfBuilder doc = SimpleDocument(2);
  // SimpleDocument(2) has four objects, with the pages at 3 and 4, so the ones added below are 5,
  // 6 and 7. The catalog names them before they exist, so their order must stay as it is.
  doc.objects[0] =
      "<< /Type /Catalog /Pages 2 0 R /Dests 6 0 R /Names << /Dests 7 0 R >> "
      "/ViewerPreferences << /PrintPageRange [1 1 2 2] /Duplex /Simplex >> /AcroForm << /SigFlags 3 >> >>";
  // PDFDocEncoding 0x8C is the low double quote, 0x84 in Windows-1252.
  doc.Add("<< /Title (\\214x) /Producer (p) >>");                                   // 5
  doc.Add("<< /Old [4 0 R /XYZ 10 20 0] >>");                                        // 6
  doc.Add("<< /Names [<FEFF00E9> [3 0 R /FitV 7]] >>");                              // 7
  doc.trailerExtra = " /Info 5 0 R";
  const std::string bytes = doc.Build();
  PPDF pdf = pdfNewPDF();
  ASSERT_EQ(pdfOpenImportBuffer(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr), 0);
  uint16_t* title = nullptr;
  ASSERT_EQ(pdfGetInDocInfo(pdf, PDF_DI_TITLE, &title), 2);
  EXPECT_EQ(title[0], 0x201E);
  EXPECT_EQ(title[1], 'x');
  int32_t key = -1, unicode = -1;
  const char* name = nullptr;
  const void* value = nullptr;
  ASSERT_EQ(pdfGetInDocInfoCount(pdf), 2);
  EXPECT_EQ(pdfGetInDocInfoEx(pdf, 1, &key, &name, &value, &unicode), 1);
  EXPECT_EQ(key, PDF_DI_PRODUCER);
  EXPECT_EQ(unicode, 0);
  // The two entries have the indexes 0 and 1, so 2 is the first one out of range and gives an
  // argument error.
  EXPECT_EQ(pdfGetInDocInfoEx(pdf, 2, &key, &name, &value, &unicode), -(PDF_ERR_ARGUMENT | 140));

  ASSERT_EQ(pdfGetInNamedDestCount(pdf), 2);
  TPDFNamedDest d{};
  // Destinations of the catalog's old /Dests dictionary come before those of the name tree.
  ASSERT_EQ(pdfGetInNamedDest(pdf, 0, &d), 1);
  EXPECT_EQ(std::string(d.Name, static_cast<size_t>(d.NameLen)), "Old");
  EXPECT_EQ(d.DestPage, 2);
  EXPECT_EQ(d.DestType, 0);
  EXPECT_EQ(d.DestPos.Left, 10);
  EXPECT_EQ(d.DestPos.Bottom, 20);
  ASSERT_EQ(pdfGetInNamedDest(pdf, 1, &d), 1);
  // A name held as UTF-16 comes through NameW, and Name is null. The length counts 16-bit units
  // without the byte order mark: FEFF00E9 gives length 1 and the unit 0xE9.
  EXPECT_EQ(d.Name, nullptr);
  ASSERT_NE(d.NameW, nullptr);
  EXPECT_EQ(d.NameLen, 1);
  EXPECT_EQ(d.NameW[0], 0xE9);
  EXPECT_EQ(d.DestPage, 1);
  EXPECT_EQ(d.DestType, 3);
  // Out of range gives 0 here, unlike pdfGetInDocInfoEx, which returns a negative code.
  EXPECT_EQ(pdfGetInNamedDest(pdf, 2, &d), 0);

  TPDFPrintSettings settings;
  ASSERT_EQ(pdfGetInPrintSettings(pdf, &settings), 1);
  EXPECT_EQ(settings.DuplexMode, 1);
  // Counts ranges and not numbers: [1 1 2 2] holds two. PrintRanges is flat, so index 2 is the
  // first page of the second range.
  ASSERT_EQ(settings.PrintRangesCount, 2);
  EXPECT_EQ(settings.PrintRanges[2], 2);
  // The file has no signature field; /SigFlags alone decides the answer.
  EXPECT_EQ(pdfGetInIsSigned(pdf), 1);
  EXPECT_EQ(pdfGetInIsCollection(pdf), 0);
  EXPECT_EQ(pdfGetInIsXFAForm(pdf), 0);
  EXPECT_EQ(pdfGetInBBox(pdf, 1, 4, nullptr), 0);
  TPDFRect r;
  EXPECT_EQ(pdfGetInBBox(pdf, 3, 4, &r), 0);
  // The orientation of a missing page is a negative error code, since 0 would be a valid angle.
  // The box query can simply answer 0.
  EXPECT_EQ(pdfGetInOrientation(pdf, 3), -(PDF_ERR_FILE | 188));
  pdfDeletePDF(pdf);
}

namespace {

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned char because a signed one from 0x80 up would give a negative
  // index. The lower-case digits match Python's hex(), with which the results are compared: 0xE9
  // gives e9.
  for (unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

// Closes the document, checks the written file with qpdf and runs a pikepdf
// script over it (the file's path is its argument); what the script printed.
std::string CloseAndRead(PPDF pdf, const fs::path& out, const char* script) {
  // Deletes the document too, so the caller must use neither the handle nor any text pointer
  // obtained from it afterwards.
  EXPECT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  const ToolResult check = QpdfCheck(out);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult read = RunTool({"/usr/bin/python3", "-c", script, out.string()});
  EXPECT_EQ(read.status, 0) << read.output;
  return read.output;
}

}  // namespace

// 8-bit Info strings read as the PDFDocEncoding text they are, also with
// the characters Windows-1252 lacks beside ones it has; UTF-16 strings
// (surrogates too) as they are; the written file keeps them all.
TEST(ImportDocInfo, TextStringsReadAsTheFileHoldsThem) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  struct Entry {
    const char* key;
    int32_t code;
    const char* value;
    std::u16string want;
  };
  // The doubled backslashes leave octal escapes for the PDF reader: \207 is the byte 0x87, which
  // is the fraction slash in PDFDocEncoding. The value of Creator is UTF-16 with a surrogate pair,
  // so it counts three units for two characters.
  const Entry entries[] = {
      {"Title", PDF_DI_TITLE, "(a\\207\\212\\223\\224\\225b)", u"a\u2044\u2212\uFB01\uFB02\u0141b"},
      {"Subject", PDF_DI_SUBJECT, "(Caf\\351)", u"Caf\u00E9"},
      {"Author", PDF_DI_AUTHOR, "(\\214\\240x\\222\\207)", u"\u201E\u20ACx\u2122\u2044"},
      // The dotless i and l with stroke have no Windows-1252 code.
      {"Keywords", PDF_DI_KEYWORDS, "(\\207\\232\\233\\214)", u"\u2044\u0131\u0142\u201E"},
      {"Creator", PDF_DI_CREATOR, "<FEFFD83DDE000041>", u"\U0001F600A"},
      {"Producer", PDF_DI_PRODUCER, "<FEFF2212FB01>", u"\u2212\uFB01"},
  };
  PdfBuilder doc = SimpleDocument(1);
  std::string info = "<<";
  for (const Entry& e : entries) info += std::string(" /") + e.key + " " + e.value;
  // Add returns the number of the new object, which the trailer needs as its reference.
  doc.trailerExtra = " /Info " + std::to_string(doc.Add(info + " >>")) + " 0 R";
  const fs::path source = WriteScratchFile("info-text-strings.pdf", doc.Build());
  const fs::path out = ScratchDir() / "info-text-strings-out.pdf";
  PPDF pdf = pdfNewPDF();
  ASSERT_EQ(pdfCreateNewPDFA(pdf, out.string().c_str()), 1);
  ASSERT_EQ(pdfOpenImportFileA(pdf, source.string().c_str(), 0, nullptr), 0);
  for (const Entry& e : entries) {
    uint16_t* value = nullptr;
    const int32_t n = pdfGetInDocInfo(pdf, e.code, &value);
    ASSERT_GT(n, 0) << e.key;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value), static_cast<size_t>(n)), e.want) << e.key;
  }
  // The import of the whole file also brings the Info entries; pdfImportDocInfo is not called
  // before the next loop reads them.
  ASSERT_EQ(pdfImportPDFFile(pdf, 1, 1.0, 1.0), 1);
  // The document's own copy reads the same.
  for (const Entry& e : entries) {
    if (e.code == PDF_DI_PRODUCER) continue;
    uint16_t* value = nullptr;
    const int32_t n = pdfGetDocInfo(pdf, e.code, &value);
    ASSERT_GT(n, 0) << e.key;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value), static_cast<size_t>(n)), e.want) << e.key;
  }
  const std::string read = CloseAndRead(pdf, out,
                                        "import sys, pikepdf\n"
                                        "pdf = pikepdf.open(sys.argv[1])\n"
                                        "for k, v in pdf.docinfo.items():\n"
                                        "    print(k[1:], str(v).encode('utf-8').hex())\n");
  ASSERT_FALSE(read.empty());
  // The engine names itself as the producer of what it writes.
  for (const Entry& e : entries) {
    if (e.code == PDF_DI_PRODUCER) continue;
    // The search includes the key in front and the line feed behind, so a value that was cut short
    // or has something added does not match.
    EXPECT_NE(read.find(std::string(e.key) + " " + HexOf(zizi_test::Utf8(e.want)) + "\n"), std::string::npos)
        << e.key << "\n" << read;
  }
}

// Every 8-bit text string of an import file reads as PDFDocEncoding, also
// where Windows-1252 has no code for a character (the accents at 0x18-0x1F,
// fraction slash, minus, fi, fl, Lslash): in the file's Info, the
// document's copy of it, a bookmark title, and the written file.
TEST(ImportDocInfo, EveryPDFDocCharacterReadsBackWherever) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  struct Case {
    const char* text;
    std::u16string want;
  };
  // The last case has only characters that Windows-1252 also knows, but under another code: the
  // byte 0x80 is a bullet in PDFDocEncoding and the euro sign in Windows-1252, so reading it with
  // the wrong table shows at once.
  const Case cases[] = {
      {"(\\030\\031\\032\\033\\034\\035\\036\\037)", u"\u02D8\u02C7\u02C6\u02D9\u02DD\u02DB\u02DA\u02DC"},
      {"(o\\207\\212\\223\\224\\225\\030)", u"o\u2044\u2212\uFB01\uFB02\u0141\u02D8"},
      {"(Caf\\351 \\200)", u"Caf\u00E9 \u2022"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PdfBuilder doc = SimpleDocument(1);
    doc.objects[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>";
    doc.Add("<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>");
    doc.Add(std::string("<< /Title ") + c.text + " /Parent 4 0 R /Dest [3 0 R /Fit] >>");
    doc.trailerExtra = " /Info " + std::to_string(doc.Add(std::string("<< /Title ") + c.text + " >>")) + " 0 R";
    const fs::path source = WriteScratchFile("info-pdfdoc.pdf", doc.Build());
    const fs::path out = ScratchDir() / "info-pdfdoc-out.pdf";
    PPDF pdf = pdfNewPDF();
    ASSERT_EQ(pdfCreateNewPDFA(pdf, out.string().c_str()), 1);
    ASSERT_EQ(pdfOpenImportFileA(pdf, source.string().c_str(), 0, nullptr), 0);
    // A negative n is an error code and must not be cast to a length; it gives an empty text,
    // which then fails the comparison.
    auto text = [](const uint16_t* units, int32_t n) {
      return n > 0 ? std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(n)) : u"";
    };
    uint16_t* value = nullptr;
    int32_t n = pdfGetInDocInfo(pdf, PDF_DI_TITLE, &value);
    EXPECT_EQ(text(value, n), c.want);
    ASSERT_EQ(pdfImportPDFFile(pdf, 1, 1.0, 1.0), 1);
    // Called after the whole file has been imported; the count of 1 below also shows that the
    // title is not entered twice.
    ASSERT_EQ(pdfImportBookmarks(pdf), 1);
    n = pdfGetDocInfo(pdf, PDF_DI_TITLE, &value);
    EXPECT_EQ(text(value, n), c.want);
    BookmarkInfo mark{};
    ASSERT_EQ(pdfGetBookmarkCount(pdf), 1);
    ASSERT_EQ(pdfGetBookmark(pdf, 0, &mark), 1);
    // An 8-bit title is Windows-1252.
    std::u16string title;
    // The flag decides how the untyped Title pointer is read: as 16-bit units, with TitleLen
    // counting units, or as single bytes that are mapped to Unicode one at a time.
    if (mark.Unicode) {
      title = text(static_cast<const uint16_t*>(mark.Title), mark.TitleLen);
    } else {
      for (int32_t i = 0; i < mark.TitleLen; ++i)
        title += ZADADU::WinAnsiToUnicode[static_cast<const uint8_t*>(mark.Title)[i]];
    }
    EXPECT_EQ(title, c.want);
    const std::string read = CloseAndRead(pdf, out,
                                          "import sys, pikepdf\n"
                                          "pdf = pikepdf.open(sys.argv[1])\n"
                                          "print(str(pdf.docinfo.Title).encode('utf-8').hex())\n"
                                          "print(str(pdf.Root.Outlines.First.Title).encode('utf-8').hex())\n");
    const std::string want = HexOf(zizi_test::Utf8(c.want));
    // The first line is the Info title and the second the bookmark's. Both were written from the
    // same source text, so they must be equal.
    EXPECT_EQ(read, want + "\n" + want + "\n");
  }
}
