// The corpus' text through the print road's settings with the page-bitmap
// fallback off: the ASCII strings of the EXTTEXTOUT records are in the
// extracted text of their page (at least 95 % of them, and 80 % on every
// page but the at most five listed in metafile_text_below.txt), and pages
// that asked for Arial, Times New Roman or Courier New carry embedded
// subsets of the Liberation faces. Sharded like the corpus print test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Two views of the same metafiles are compared: ReadEmf parses the records itself, while Convert
// sends the files through the library into one PDF, which outside tools then read back. The link
// between them is position: file i of a shard becomes page i + 1, so each file must yield exactly
// one page. Strings lose their white space on both sides before they are matched. A separate test
// at the end converts a single file and looks at the warnings the library reports.
constexpr int kShards = 8;

// Copies the bytes instead of casting the pointer, since a record may start at an unaligned
// address. There is no bounds check: the caller must know that at + 4 lies within b.
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes from 128 up have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Applied to the strings of the records and to the extracted pages alike, so a string still
// matches where the extraction puts in spaces or line breaks: "Total sum" and "Total\nsum" both
// become "Totalsum".
std::string WithoutSpace(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

// What the test reads of one metafile: the ASCII strings of its text
// records (neither glyph indexes nor symbol-charset text, nor records whose
// bounds say that nothing was drawn) and the faces that shown text used.
struct PageText {
  std::vector<std::string> strings;
  // Wider than strings: a face is entered for glyph indexes and non-ASCII text as well, so its
  // font is checked even if no string of it can be searched for.
  std::set<std::string> faces;  // lower case
};

// Walks the records in file order, as the font of a text record is whichever was selected last
// before it. A malformed record ends the walk, and what was read up to there is returned.
PageText ReadEmf(const fs::path& path) {
  const std::string b = zizi_test::ReadWholeFile(path);
  PageText page;
  struct Font {
    std::string face;
    uint8_t charset;
  };
  std::map<uint32_t, Font> fonts;
  Font current{"", 0};
  for (size_t at = 0; at + 8 <= b.size();) {
    const uint32_t type = U32(b, at), size = U32(b, at + 4);
    // A size below 8 would not get past the record's own header, and 0 would loop forever. The
    // subtraction cannot wrap, because the loop condition keeps at below b.size(). After this line
    // the whole record is known to lie in b, so the branches need only check offsets against size.
    if (size < 8 || size > b.size() - at || type == 14) break;
    if (type == 82 && size >= 104) {
      std::string face;
      // The name takes at most 32 two-byte units, from offset 40 to 104, hence the size test
      // above. It may fill them all without a terminating zero.
      for (size_t i = 0; i < 32; ++i) {
        const uint16_t u = static_cast<uint16_t>(static_cast<uint8_t>(b[at + 40 + 2 * i]) |
                                                 static_cast<uint8_t>(b[at + 41 + 2 * i]) << 8);
        if (u == 0) break;
        face.push_back(u < 128 ? static_cast<char>(u) : '?');
      }
      // Defining an index again replaces its entry but leaves current alone, which is a copy and
      // changes only when a font is selected.
      fonts[U32(b, at + 8)] = Font{Lower(face), static_cast<uint8_t>(b[at + 35])};
    } else if (type == 37 && size >= 12) {
      const uint32_t index = U32(b, at + 8);
      if (index & 0x80000000u) {
        // Indexes with the high bit set are not looked up in the map. Those in this range reset
        // the font to a nameless one, so text after them is not credited to the earlier face;
        // others leave it as it is.
        if (index >= 0x8000000Au && index <= 0x80000011u) current = Font{"", 0};
      } else if (fonts.count(index)) {
        current = fonts[index];
      }
    } else if ((type == 83 || type == 84) && size >= 76) {
      const uint32_t count = U32(b, at + 44), offset = U32(b, at + 48), options = U32(b, at + 52);
      // Computed in 64 bits so that a huge count cannot wrap and pass the bounds test below. With
      // type 84, count 10 and offset 76, the text takes 20 bytes and needs a size of at least 96.
      const uint64_t bytes = static_cast<uint64_t>(count) * (type == 84 ? 2 : 1);
      const bool drawn = !(U32(b, at + 8) == 0 && U32(b, at + 12) == 0 && U32(b, at + 16) == 0xFFFFFFFFu &&
                           U32(b, at + 20) == 0xFFFFFFFFu);
      if (drawn && count > 0 && offset + bytes <= size) {
        std::string s;
        bool ascii = true;
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t u = type == 84 ? static_cast<uint8_t>(b[at + offset + 2 * i]) |
                                              static_cast<uint8_t>(b[at + offset + 2 * i + 1]) << 8
                                        : static_cast<uint8_t>(b[at + offset + i]);
          // A single character outside ASCII drops the whole string from the search, though its
          // face still counts. Tab, line feed and carriage return are let through because
          // WithoutSpace removes them anyway.
          if (u >= 128 || (u < 32 && u != 9 && u != 10 && u != 13)) ascii = false;
          s.push_back(static_cast<char>(u));
        }
        const std::string shown = WithoutSpace(s);
        if (!shown.empty()) {
          page.faces.insert(current.face);
          if (ascii && (options & 0x10) == 0 && current.charset != 2) page.strings.push_back(shown);
        }
      }
    }
    at += size;
  }
  return page;
}

std::vector<fs::path> Corpus() {
  std::vector<fs::path> files;
  const fs::path dir = zizi_test::SharedDir() / "corpus" / "emf";
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory order is unspecified; sorting gives each shard the same files on every run.
  std::sort(files.begin(), files.end());
  return files;
}

// The pages allowed below 80 %, each listed with its reason (page, a space,
// the reason); at most five for the whole corpus.
std::set<std::string> PagesAllowedBelow() {
  std::set<std::string> pages;
  std::ifstream in(fs::path(ZIZI_FIXTURE_DIR).parent_path() / "e2e" / "metafile_text_below.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') pages.insert(line.substr(0, line.find(' ')));
  return pages;
}

// Converts the files into one document with the front end's settings and
// flag 0x2000000; false when a step fails.
bool Convert(const std::vector<fs::path>& files, const fs::path& pdf, std::string* why) {
  PPDF doc = pdfNewPDF();
  bool ok = pdfSetCompressionLevel(doc, 1) && pdfSetMetaConvFlags(doc, 0x1004 | 0x2000000) &&
            pdfSetPageCoords(doc, 1) && pdfCreateNewPDFA(doc, pdf.c_str());
  for (const fs::path& f : files) {
    if (!ok) break;
    TRectL r{};
    ok = pdfAppend(doc) == 1;
    pdfGetLogMetafileSize(doc, f.c_str(), &r);
    // A picture at least as wide as it is high turns the page; a square one does too, and so does
    // a rectangle left at zero. Width and height are asked for only afterwards, to be those of the
    // turned page.
    pdfSetOrientationEx(doc, r.right >= r.bottom ? 90 : 0);
    // A metafile that fails to insert is noted in why but does not clear ok: its page is still
    // ended, so later files keep their page numbers.
    if (ok && pdfInsertMetafile(doc, f.c_str(), 0, 0, pdfGetPageWidth(doc), pdfGetPageHeight(doc)) < 0)
      *why += f.filename().string() + " not inserted\n";
    ok = ok && pdfEndPage(doc) == 1;
  }
  ok = ok && pdfCloseFile(doc) == 1;
  pdfDeletePDF(doc);
  return ok;
}


class MetafileTextCorpus : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!zizi_test::HaveTool("pdftotext") || !zizi_test::HaveTool("pdffonts") || !zizi_test::HaveTool("qpdf"))
      GTEST_SKIP() << "poppler-utils and qpdf are needed";
  }
};

}  // namespace

TEST_P(MetafileTextCorpus, StringsAreInTheirPagesTextAndFacesAreLiberationSubsets) {
  const std::vector<fs::path> all = Corpus();
  if (all.empty()) GTEST_SKIP() << "no corpus under " << zizi_test::SharedDir();
  std::vector<fs::path> files;
  // Takes every eighth file starting at the shard's number: shard 3 gets files 3, 11, 19 and so
  // on, so the shards are disjoint and together cover the corpus.
  for (size_t i = static_cast<size_t>(GetParam()); i < all.size(); i += kShards) files.push_back(all[i]);
  const fs::path pdf = zizi_test::ScratchDir() / ("text-corpus-" + std::to_string(GetParam()) + ".pdf");
  std::string why;
  ASSERT_TRUE(Convert(files, pdf, &why)) << why;
  EXPECT_TRUE(why.empty()) << why;
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(pdf);
  ASSERT_EQ(check.status, 0) << check.output;

  // With -raw the text comes in content stream order rather than rearranged by layout, which helps
  // to keep the characters of one record together.
  const std::string raw = zizi_test::RunTool({"pdftotext", "-raw", "-enc", "UTF-8", pdf.string(), "-"}).output;
  std::vector<std::string> pages;
  size_t start = 0;
  // pdftotext ends each page with a form feed, so "a\fb\f" gives two pages, and an empty page
  // still gets its entry.
  for (size_t ff = raw.find('\f'); ff != std::string::npos; ff = raw.find('\f', start)) {
    pages.push_back(WithoutSpace(raw.substr(start, ff - start)));
    start = ff + 1;
  }
  // Must stop the test on a mismatch, since pages[i] is indexed by file below.
  ASSERT_EQ(pages.size(), files.size());

  const std::set<std::string> allowed = PagesAllowedBelow();
  EXPECT_LE(allowed.size(), 5u);
  int found = 0, total = 0;
  std::string pagesBelow80;
  const std::map<std::string, std::string> liberation = {
      {"arial", "LiberationSans"}, {"times new roman", "LiberationSerif"}, {"courier new", "LiberationMono"}};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    const PageText page = ReadEmf(files[i]);
    int pageFound = 0;
    std::string missing;
    for (const std::string& s : page.strings) {
      if (pages[i].find(s) != std::string::npos)
        ++pageFound;
      else if (missing.size() < 200)
        missing += "[" + s + "] ";
    }
    const int pageTotal = static_cast<int>(page.strings.size());
    found += pageFound;
    total += pageTotal;
    // The 80 % test in whole numbers: 4 of 5 gives 20 < 20 and passes, 3 of 4 gives 15 < 16 and is
    // below. Pages without searchable strings are left out.
    if (pageTotal > 0 && pageFound * 5 < pageTotal * 4 && !allowed.count(files[i].filename().string()))
      pagesBelow80 += files[i].filename().string() + ": " + std::to_string(pageFound) + " of " +
                      std::to_string(pageTotal) + ", missing " + missing + "\n";

    std::string wanted;
    for (const auto& [face, name] : liberation)
      if (page.faces.count(face)) wanted += name + " ";
    if (wanted.empty()) continue;
    const std::string n = std::to_string(i + 1);
    const std::string fonts = zizi_test::RunTool({"pdffonts", "-f", n, "-l", n, pdf.string()}).output;
    for (const auto& [face, name] : liberation) {
      if (!page.faces.count(face)) continue;
      bool embeddedSubset = false;
      size_t at = 0;
      // The plus sign ends a subset's prefix, as in ABCDEF+LiberationSans. Only the start of the
      // name is compared, so LiberationSans-Bold counts too. Each round goes on from the end of
      // the line, and one fitting line is enough.
      while ((at = fonts.find("+" + name, at)) != std::string::npos) {
        const size_t eol = fonts.find('\n', at);
        const std::string line = fonts.substr(at, eol - at);
        if (line.find(" yes yes ") != std::string::npos) embeddedSubset = true;
        at = eol;
      }
      EXPECT_TRUE(embeddedSubset) << face << " wants " << name << "\n" << fonts;
    }
  }
  std::printf("%d of %d strings found\n%s", found, total, pagesBelow80.c_str());
  // Counted over this shard's files alone: 19 of 20 is just enough, and a shard without strings
  // passes with 0 >= 0.
  EXPECT_GE(found * 100, total * 95);
  EXPECT_TRUE(pagesBelow80.empty()) << "below 80 % and not listed:\n" << pagesBelow80;
  // Reached only if no ASSERT above has returned early; after such a failure the PDF stays in the
  // scratch directory.
  fs::remove(pdf);
}

INSTANTIATE_TEST_SUITE_P(Shard, MetafileTextCorpus, ::testing::Range(0, kShards));

// test-185 draws glyph indexes in "David", which is not installed, and
// gives no Unicode text for them: the page is written with the indexes in
// the substitute, and the caller is warned once that the face was not
// found.
TEST(MetafileGlyphIndexCorpus, GlyphIndexesOfAMissingFaceAreWarnedOnce) {
  const fs::path emf = zizi_test::SharedDir() / "corpus" / "emf" / "test-185.emf";
  if (!fs::exists(emf)) GTEST_SKIP() << "no corpus under " << zizi_test::SharedDir();
  if (!zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf";
  struct Log {
    std::vector<std::pair<std::string, int32_t>> reports;
    // A static member, as the library takes a plain function pointer; the Log comes back through
    // data. It therefore has to outlive doc, which is deleted before the reports are read.
    static int32_t Callback(void* data, int32_t, const char* message, int32_t category) {
      static_cast<Log*>(data)->reports.emplace_back(message != nullptr ? message : "", category);
      return 0;
    }
  } log;
  const fs::path pdf = zizi_test::ScratchDir() / "glyph-index-corpus.pdf";
  PPDF doc = pdfNewPDF();
  pdfSetOnErrorProc(doc, &log, &Log::Callback);
  ASSERT_EQ(pdfSetMetaConvFlags(doc, 0x1004), 1);
  ASSERT_EQ(pdfCreateNewPDFA(doc, pdf.c_str()), 1);
  ASSERT_EQ(pdfAppend(doc), 1);
  // The missing face does not make the insertion fail: 1 is expected here, and the only trace is
  // the report.
  EXPECT_EQ(pdfInsertMetafile(doc, emf.c_str(), 0, 0, pdfGetPageWidth(doc), pdfGetPageHeight(doc)), 1);
  EXPECT_EQ(pdfEndPage(doc), 1);
  EXPECT_EQ(pdfCloseFile(doc), 1);
  pdfDeletePDF(doc);
  // Stops here on any other count, because the next lines read reports[0]; a second report of any
  // kind would fail it as well.
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_EQ(log.reports[0].first, "InsertMetafile: Font not found!");
  EXPECT_EQ(log.reports[0].second, 0x02000000);  // a warning
  EXPECT_EQ(zizi_test::QpdfCheck(pdf).status, 0);
}
