// The writing pass as a whole: files of several sizes checked by qpdf and
// poppler, the exact layout of a one-page file, byte equality of memory and
// file output, and failures that must not leave a file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "file_writer_fixture.h"
#include "output/file_writer.h"
#include "support/alloc_failure.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
using namespace writer_test;
using zizi_test::ScratchDir;
using zizi_test::ToolResult;

namespace {

// One parsed section. offsets[i] belongs to object first + i, and end is where the trailer begins.
struct XrefSection {
  int first = 0;
  int count = 0;
  std::vector<long long> offsets;  // -1: free entry
  size_t end = 0;                  // first byte after the entries
};

// Reads "xref\r<first> <count>\r" and the entries at pos.
XrefSection ReadXref(const std::string& file, size_t pos) {
  XrefSection section;
  EXPECT_EQ(file.compare(pos, 5, "xref\r"), 0) << "no xref at " << pos;
  size_t at = pos + 5;
  // The line with the two numbers ends with a lone CR, unlike the entries, which end with CR LF.
  size_t cr = file.find('\r', at);
  EXPECT_EQ(sscanf(file.substr(at, cr - at).c_str(), "%d %d", &section.first, &section.count), 2);
  at = cr + 1;
  // An entry is exactly 20 bytes: ten digits of offset, a space, five digits of generation, a
  // space, the letter at index 17, then CR LF.
  for (int i = 0; i < section.count; ++i, at += 20) {
    const std::string entry = file.substr(at, 20);
    EXPECT_EQ(entry.size(), 20u);
    EXPECT_EQ(entry.substr(18), "\r\n") << "entry " << i;
    section.offsets.push_back(entry[17] == 'f' ? -1 : std::stoll(entry.substr(0, 10)));
  }
  section.end = at;
  return section;
}

// Reads the number behind the first occurrence of the key, or gives -1 when the key is missing.
// Parsing stops at the first character that is not a digit, so "/Count 11/Kids" gives 11.
long long NumberAfter(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::stoll(text.substr(at + key.size()));
}

// Every entry of a section points at "N 0 obj" of its number.
void ExpectEntriesPointAtObjects(const std::string& file, const XrefSection& section) {
  for (int i = 0; i < section.count; ++i) {
    // Free entries have no object to point at.
    if (section.offsets[i] < 0) continue;
    const std::string expected = std::to_string(section.first + i) + " 0 obj\r";
    EXPECT_EQ(file.compare(static_cast<size_t>(section.offsets[i]), expected.size(), expected), 0)
        << "object " << section.first + i;
  }
}

// The object numbers of a file in the order they appear.
std::vector<int> ObjectOrder(const std::string& file) {
  std::vector<int> order;
  // The number must follow a line break or the start of the text, so that the tail of a longer
  // number is not taken for an object of its own.
  static const std::regex object("(^|\r|\n)(\\d+) 0 obj\r");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), object); it != std::sregex_iterator(); ++it)
    order.push_back(std::stoi((*it)[2]));
  return order;
}

// The text of each object between "N 0 obj" and "endobj".
std::map<int, std::string> Objects(const std::string& file) {
  std::map<int, std::string> objects;
  static const std::regex object("(^|\r|\n)(\\d+) 0 obj\r");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), object); it != std::sregex_iterator(); ++it) {
    // The match includes the line break before the number, so position plus length lands just
    // behind "obj\r". The CR before "endobj" stays in the text, which is why the expected strings
    // end with \r.
    const size_t start = static_cast<size_t>(it->position(0) + it->length(0));
    objects[std::stoi((*it)[2])] = file.substr(start, file.find("endobj", start) - start);
  }
  return objects;
}

// Collects the object numbers from the "N G R" triples between the brackets: "/Kids[5 0 R 7 0 R]"
// gives 5 and 7. The 6 is the length of "/Kids[". A dictionary without the key gives an empty
// list.
std::vector<int> Kids(const std::string& dict) {
  std::vector<int> kids;
  const size_t at = dict.find("/Kids[");
  if (at == std::string::npos) return kids;
  std::istringstream in(dict.substr(at + 6, dict.find(']', at) - at - 6));
  int number, generation;
  char r;
  while (in >> number >> generation >> r) kids.push_back(number);
  return kids;
}

// Both lists grow together, so equal indexes belong to the same call.
struct ErrorLog {
  std::vector<std::string> messages;
  std::vector<int32_t> categories;
};

// data is the pointer handed to SetOnErrorProc and has to be an ErrorLog. The message is copied
// into a string, so the log does not depend on how long the engine keeps the text.
int32_t RecordError(void* data, int32_t, const char* message, int32_t category) {
  auto* log = static_cast<ErrorLog*>(data);
  log->messages.push_back(message);
  log->categories.push_back(category);
  return 0;
}

std::filesystem::path WriteToFile(const char* name, int pages, int32_t pdfVersion = 4) {
  const std::filesystem::path path = ScratchDir() / name;
  CPDF pdf;
  EXPECT_TRUE(StartInFile(pdf, path));
  pdf.pdfVersion = pdfVersion;
  AddPages(pdf, pages);
  EXPECT_EQ(pdf.CloseFile(), 0);
  // Because of this, anything a test needs from the document, such as its fileID, must be read
  // before CloseFile.
  EXPECT_FALSE(pdf.HaveOpenDoc()) << "a file output is freed after writing";
  return path;
}

}  // namespace

TEST(FileWriter, OnePageFileHasTheLayoutOfTheWorkedExample) {
  // The clock, zone and random source are fixed, so each run writes the same bytes.
  FixedWorld world;
  CPDF pdf;
  StartInMemory(pdf);
  AddPages(pdf, 1);
  ASSERT_EQ(pdf.CloseFile(), 0);
  ASSERT_TRUE(pdf.HaveOpenDoc()) << "a memory output stays open";
  const std::string file = MemoryBytes(pdf);
  const std::string id = pdf.fileID;

  EXPECT_EQ(file.substr(0, 16), std::string("%PDF-1.4\r%\xE2\xE3\xCF\xD3\r\n", 16));
  // Front section: catalog 4, page 5 and its content 6 in 240 reserved bytes.
  const XrefSection front = ReadXref(file, 16);
  // The objects of the first page come first in the file but carry the highest numbers: 1 to 3
  // belong to the main section at the end, 4 to 6 to this one.
  EXPECT_EQ(front.first, 4);
  EXPECT_EQ(front.count, 3);
  // 16 bytes of header and 9 of "xref\r4 3\r" put the area at 25.
  const size_t areaStart = 16 + std::string("xref\r4 3\r").size();
  const std::string area = file.substr(areaStart, 240);
  EXPECT_EQ(area.back(), '\r');
  const size_t mainXref = file.find("xref\r0 4\r");
  ASSERT_NE(mainXref, std::string::npos);
  // /Size is the highest number plus one, 7 for six objects. /Prev needs the offset of the main
  // section, which is settled only after all objects are written, so the space has to be reserved
  // in advance.
  const std::string frontTrailer = "trailer\r<</Size 7/Root 4 0 R/Info 2 0 R/Prev " + std::to_string(mainXref) +
                                   "/ID[<" + id + "><" + id + ">]>>\rstartxref\r0\r%%EOF";
  // The three entries take 3 x 20 = 60 bytes, and the trailer follows directly.
  EXPECT_EQ(area.substr(60, frontTrailer.size()), frontTrailer);
  // The search finds the first byte behind the trailer that is not a space. It must be the last of
  // the 240, the CR checked above.
  EXPECT_EQ(area.find_first_not_of(' ', 60 + frontTrailer.size()), area.size() - 1) << "spaces up to the final CR";
  EXPECT_EQ(file.compare(areaStart + 240, 10, "4 0 obj\r<<"), 0) << "objects follow the reserved area";

  EXPECT_EQ(ObjectOrder(file), (std::vector<int>{4, 5, 6, 1, 2, 3}));
  ExpectEntriesPointAtObjects(file, front);

  const XrefSection main = ReadXref(file, mainXref);
  EXPECT_EQ(main.first, 0);
  EXPECT_EQ(main.count, 4);
  EXPECT_EQ(file.substr(mainXref + 9, 20), "0000000000 65535 f\r\n");
  ExpectEntriesPointAtObjects(file, main);
  // startxref names offset 16, the front section right after the header. A reader starts there and
  // reaches this section through /Prev.
  const std::string mainTrailer = "trailer\r<</Size 4/ID[<" + id + "><" + id + ">]>>\rstartxref\r16\r%%EOF\r";
  // The comparison runs to the end of the file, so extra bytes after the trailer fail too.
  EXPECT_EQ(file.substr(main.end), mainTrailer) << "the file ends with the main trailer";

  const std::map<int, std::string> objects = Objects(file);
  EXPECT_EQ(objects.at(4), "<</Type/Catalog/Pages 1 0 R/Metadata 3 0 R>>\r");
  EXPECT_EQ(objects.at(5),
            "<</Type/Page/Parent 1 0 R/Contents 6 0 R/MediaBox[0 0 595 842]/Resources<</ProcSet[/PDF]>>>>\r");
  EXPECT_EQ(objects.at(1), "<</Type/Pages/Count 1/Kids[5 0 R]>>\r");
  EXPECT_NE(objects.at(3).find("<</Type/Metadata/Subtype/XML/Length "), std::string::npos);

  const ToolResult check = zizi_test::QpdfCheckBytes(file);
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST(FileWriter, FilesOfManyPagesPassTheChecksAndHaveTheTreeShape) {
  struct Case {
    int pages;
    std::vector<int> levelSizes;   // nodes per level below the root, leaves first
    std::vector<int> rootCounts;   // /Count of the root's kids
  };
  // A node holds at most ten kids. Up to ten pages hang directly from the root. 250 pages need 25
  // leaves, and those need 3 nodes with 10, 10 and 5 leaves, hence the counts 100, 100 and 50.
  const Case cases[] = {
      {1, {}, {}},
      {10, {}, {}},
      {11, {2}, {10, 1}},
      {101, {11, 2}, {100, 1}},
      {250, {25, 3}, {100, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    const std::filesystem::path path = WriteToFile(("pages" + std::to_string(c.pages) + ".pdf").c_str(), c.pages);
    const ToolResult check = zizi_test::QpdfCheck(path);
    EXPECT_EQ(check.status, 0) << check.output;

    // qpdf's own reading of the cross-reference sections.
    const std::string file = zizi_test::ReadWholeFile(path);
    const std::string xref = zizi_test::QpdfShowXref(path);
    static const std::regex line("(\\d+)/0: uncompressed; offset = (\\d+)");
    int seen = 0;
    for (auto it = std::sregex_iterator(xref.begin(), xref.end(), line); it != std::sregex_iterator(); ++it, ++seen) {
      const std::string expected = (*it)[1].str() + " 0 obj";
      // The offsets come from qpdf's reading and are compared with the raw bytes, so this check
      // does not depend on ReadXref.
      EXPECT_EQ(file.compare(std::stoul((*it)[2]), expected.size(), expected), 0) << (*it)[0];
    }

    // The shape: walk down from the root, level by level.
    const std::map<int, std::string> objects = Objects(file);
    int root = 0;
    for (const auto& [number, dict] : objects)
      if (dict.find("/Type/Catalog") != std::string::npos) root = static_cast<int>(NumberAfter(dict, "/Pages "));
    ASSERT_GT(root, 0);
    EXPECT_EQ(NumberAfter(objects.at(root), "/Count "), c.pages);
    // "/Type/Pages" marks a tree node. A page has "/Type/Page/" and does not match.
    auto isNode = [&](int n) { return objects.at(n).find("/Type/Pages") != std::string::npos; };
    std::vector<int> counts;
    // Pages directly below the root are skipped, so counts stays empty for 1 and 10 pages.
    for (int kid : Kids(objects.at(root)))
      if (isNode(kid)) counts.push_back(static_cast<int>(NumberAfter(objects.at(kid), "/Count ")));
    EXPECT_EQ(counts, c.rootCounts);
    std::vector<int> level = {root};
    std::vector<int> sizes;
    std::vector<int> pageObjects;
    // Each round gathers all kids of one level, from left to right. The loop ends when the first
    // kid is a page, and the whole level is then taken as pages. For 250 pages the rounds find 3
    // nodes, then 25, then the 250 pages.
    while (!level.empty()) {
      std::vector<int> below;
      for (int node : level) {
        EXPECT_LE(Kids(objects.at(node)).size(), 10u);
        for (int kid : Kids(objects.at(node))) {
          EXPECT_EQ(NumberAfter(objects.at(kid), "/Parent "), node) << "kid " << kid;
          below.push_back(kid);
        }
      }
      if (below.empty() || !isNode(below[0])) {
        pageObjects = below;
        break;
      }
      // The walk goes from the root down, but levelSizes lists the leaves first, so each new level
      // goes to the front.
      sizes.insert(sizes.begin(), static_cast<int>(below.size()));
      level = below;
    }
    EXPECT_EQ(sizes, c.levelSizes);
    ASSERT_EQ(static_cast<int>(pageObjects.size()), c.pages);
    for (int page : pageObjects) EXPECT_NE(objects.at(page).find("/Type/Page/"), std::string::npos);
    int nodes = 0;
    for (int size : sizes) nodes += size;
    // Each page brings its dictionary and its content, and four objects are there once. For 250
    // pages that is 500 + 4 + 28 = 532.
    EXPECT_EQ(seen, c.pages * 2 + 4 + nodes) << "pages, contents, catalog, root, Info, metadata, nodes";
  }
}

TEST(FileWriter, EachPageShowsItsOwnContent) {
  const std::filesystem::path path = ScratchDir() / "colours.pdf";
  CPDF pdf;
  ASSERT_TRUE(StartInFile(pdf, path));
  const char* contents[] = {"1 0 0 rg 0 0 595 842 re f\n", "0 0 1 rg 0 0 595 842 re f\n",
                            "0 1 0 rg 0 0 100 100 re f\n"};
  for (const char* content : contents) ASSERT_NE(AddPage(pdf, content), nullptr);
  ASSERT_EQ(pdf.CloseFile(), 0);
  ASSERT_EQ(zizi_test::QpdfCheck(path).status, 0);

  const zizi_test::Pixels red = zizi_test::RenderPage(path, 1, 10);
  const zizi_test::Pixels blue = zizi_test::RenderPage(path, 2, 10);
  // At 72 dpi one pixel is one point, so the width is 595 and page coordinates can be used for the
  // pixels. The two full-page colours need no such detail and are rendered at 10 dpi.
  const zizi_test::Pixels green = zizi_test::RenderPage(path, 3, 72);
  ASSERT_GT(red.width, 0);
  ASSERT_GT(blue.width, 0);
  ASSERT_EQ(green.width, 595);
  EXPECT_EQ(red.At(5, 5)[0], 255);
  EXPECT_EQ(red.At(5, 5)[2], 0);
  EXPECT_EQ(blue.At(5, 5)[0], 0);
  EXPECT_EQ(blue.At(5, 5)[2], 255);
  // Green only in the lower left 100 x 100 points.
  EXPECT_EQ(green.At(50, 841 - 50)[1], 255);
  EXPECT_EQ(green.At(50, 841 - 50)[0], 0);
  EXPECT_EQ(green.At(300, 400)[0], 255) << "white elsewhere";
}

TEST(FileWriter, MemoryOutputEqualsFileOutputByteForByte) {
  const std::filesystem::path path = ScratchDir() / "same.pdf";
  std::string inMemory;
  {
    // Each half has its own FixedWorld, which sets the clock, zone and random source back to the
    // same start. Otherwise the file identifiers and dates could differ between the two outputs.
    FixedWorld world;
    CPDF pdf;
    StartInMemory(pdf);
    // Twelve pages are more than one node holds, so the comparison covers inner tree nodes as
    // well.
    AddPages(pdf, 12);
    ASSERT_EQ(pdf.CloseFile(), 0);
    inMemory = MemoryBytes(pdf);
  }
  {
    FixedWorld world;
    CPDF pdf;
    ASSERT_TRUE(StartInFile(pdf, path));
    AddPages(pdf, 12);
    ASSERT_EQ(pdf.CloseFile(), 0);
  }
  EXPECT_EQ(zizi_test::ReadWholeFile(path), inMemory);
}

TEST(FileWriter, HeaderFollowsTheVersionSetting) {
  // Small settings are the digit itself. 10 and 13 give 3, while 14 and 20 give 4.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {4, 4}, {5, 5}, {9, 9}, {10, 3}, {13, 3}, {14, 4}, {20, 4}};
  for (auto [setting, digit] : cases) EXPECT_EQ(HeaderVersionDigit(setting), digit) << setting;

  CPDF pdf;
  StartInMemory(pdf);
  pdf.pdfVersion = 7;
  ASSERT_EQ(pdf.CloseFile(), 0);
  EXPECT_EQ(MemoryBytes(pdf).substr(0, 9), "%PDF-1.7\r");
}

TEST(FileWriter, CrossReferenceEntriesAreTwentyBytes) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0000000000 00000 n\r\n"}, {16, "0000000016 00000 n\r\n"}, {1234567890, "1234567890 00000 n\r\n"}};
  for (auto [offset, text] : cases) {
    // The entry fills all 20 bytes and has no terminating zero, so the string must be made with
    // its length. The largest 32-bit offset has ten digits and just fits the field.
    char entry[20];
    FormatXrefEntry(entry, offset);
    EXPECT_EQ(std::string(entry, 20), text);
  }
}

// CloseFile succeeds on an empty document and adds a page of 595 x 842 points, since a page tree
// without pages would be of no use to a reader.
TEST(FileWriter, DocumentWithoutPagesGetsOneEmptyPage) {
  CPDF pdf;
  StartInMemory(pdf);
  ASSERT_EQ(pdf.CloseFile(), 0);
  const std::string file = MemoryBytes(pdf);
  EXPECT_NE(file.find("/Type/Pages/Count 1/"), std::string::npos);
  EXPECT_NE(file.find("/MediaBox[0 0 595 842]"), std::string::npos);
  EXPECT_EQ(zizi_test::QpdfCheckBytes(file).status, 0);
}

TEST(FileWriter, WrongStatesAreReported) {
  ErrorLog log;
  CPDF pdf;
  pdf.SetOnErrorProc(&log, RecordError);
  // No document has been started yet, so this is the fatal "no open file" error.
  EXPECT_EQ(pdf.CloseFile(), MakeError(kErrFatal, 102));
  StartInMemory(pdf);
  AddPages(pdf, 1);
  // Setting the pointer stands for a page begun but not ended. It gives a state error, a different
  // class from the fatal one above.
  pdf.openPage = pdf.pages[0];
  EXPECT_EQ(pdf.CloseFile(), MakeError(kErrState, 103));
  // Each failed call reports exactly once, and its text begins with the name of the method.
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0], "CloseFile: No open pdf file -> You must first call CreateNewPDF()!");
  EXPECT_EQ(log.messages[1], "CloseFile: Open page detected!\nCall EndPage before this method!");
}

namespace {
// The callback reads its target from here because SetProgressProc gets a null data pointer in this
// test.
int cancelAt = 0;
// Any result but 0 cancels the run. Pages are counted from 1.
int32_t CancelAtPage(void*, int32_t page) { return page == cancelAt ? 1 : 0; }
}  // namespace

TEST(FileWriter, CancelFromTheProgressCallbackEndsTheRunFatally) {
  // Page 1 lies in the front section of the file and page 3 in the main part, so the cancel is
  // tried in both.
  for (int page : {1, 3}) {
    SCOPED_TRACE(page);
    cancelAt = page;
    ErrorLog log;
    CPDF pdf;
    pdf.SetOnErrorProc(&log, RecordError);
    pdf.SetProgressProc(nullptr, nullptr, CancelAtPage);
    StartInMemory(pdf);
    AddPages(pdf, 4);
    EXPECT_EQ(pdf.CloseFile(), -(kErrFatal | kErrWarning | 216));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], "CloseFile: Operation canceled by user!");
    // Only the fatal bit is tested, since the category may carry further bits, as the result code
    // does with kErrWarning.
    EXPECT_TRUE(log.categories[0] & kErrFatal);
  }
}

TEST(FileWriter, WritingToAFullDeviceFailsWithTheWriteError) {
  // Linux offers this device, which opens normally and fails every write for lack of space. Other
  // systems may not have it.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ErrorLog log;
  CPDF pdf;
  pdf.SetOnErrorProc(&log, RecordError);
  ASSERT_TRUE(StartInFile(pdf, "/dev/full"));
  AddPages(pdf, 3);
  const EngineResult result = pdf.CloseFile();
  // FinishAbort has to run before HaveOpenDoc is asked, as the check below expects the document to
  // be gone.
  pdf.FinishAbort();
  EXPECT_EQ(result, MakeError(kErrFatal, 399));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "CloseFile: Error writing file!");
  EXPECT_TRUE(log.categories[0] & kErrFatal);
  EXPECT_FALSE(pdf.HaveOpenDoc()) << "the fatal error freed the document";
  EXPECT_EQ(access("/dev/full", F_OK), 0) << "a device is never removed";
}

TEST(FileWriter, AFileThatCannotGrowIsRemoved) {
  // A file size limit stands in for a full disk; it holds for the whole
  // process, so the document is written in a child.
  const std::filesystem::path path = ScratchDir() / "limited.pdf";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default the signal for exceeding the limit kills the process. When it is ignored, the
    // write fails with an error, which CloseFile can report.
    signal(SIGXFSZ, SIG_IGN);
    // 4000 bytes are too few for 40 pages, so the write fails partway.
    struct rlimit limit {4000, 4000};
    setrlimit(RLIMIT_FSIZE, &limit);
    CPDF pdf;
    // Exit code 2 means the file could not be opened, 1 that CloseFile gave another result, 0 that
    // the write error came back.
    if (!StartInFile(pdf, path)) _exit(2);
    AddPages(pdf, 40);
    const EngineResult result = pdf.CloseFile();
    // _exit skips destructors and exit handlers, so the child does not run the parent's test
    // cleanup. It also means that the file must be gone by the time CloseFile returns.
    _exit(result == MakeError(kErrFatal, 399) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // False when a signal ended the child, in which case there is no exit code to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "CloseFile did not report the write error";
  EXPECT_FALSE(std::filesystem::exists(path)) << "the partial file stays";
}

TEST(FileWriter, MetadataPacketIsValidXmlWithTheDocumentId) {
  if (!zizi_test::HaveTool("pdfinfo") || !zizi_test::HaveTool("xmllint")) GTEST_SKIP() << "pdfinfo or xmllint missing";
  const std::filesystem::path path = ScratchDir() / "meta.pdf";
  std::string id;
  {
    CPDF pdf;
    ASSERT_TRUE(StartInFile(pdf, path));
    // The identifier is copied now because CloseFile frees the document of a file output.
    id = pdf.fileID;
    ASSERT_EQ(pdf.docInfo.SetA(kInfoTitle, nullptr, "A & B <x>", 9), 0);
    ASSERT_EQ(pdf.docInfo.SetA(kInfoAuthor, nullptr, "Me", 2), 0);
    AddPages(pdf, 1);
    ASSERT_EQ(pdf.CloseFile(), 0);
  }
  const std::string meta = zizi_test::PdfInfoMeta(path);
  const zizi_test::ToolResult lint = zizi_test::RunTool({"xmllint", "--noout", "-"}, meta);
  EXPECT_EQ(lint.status, 0) << lint.output << meta;
  // Python computes the expected value on its own: a version 3 UUID, which is an MD5 of a
  // namespace and a name, here the DNS namespace and the file identifier. The same identifier thus
  // always gives the same DocumentID.
  const zizi_test::ToolResult uuid = zizi_test::RunTool(
      {"python3", "-c", "import sys, uuid; print(uuid.uuid3(uuid.NAMESPACE_DNS, sys.argv[1]), end='')", id});
  ASSERT_EQ(uuid.status, 0);
  EXPECT_NE(meta.find("<xmpMM:DocumentID>uuid:" + uuid.output + "</xmpMM:DocumentID>"), std::string::npos) << meta;
  EXPECT_NE(meta.find("<rdf:li xml:lang=\"x-default\">A &amp; B &lt;x&gt;</rdf:li>"), std::string::npos) << meta;
}

TEST(FileWriter, SharedTemplatesAndPatternsAreWrittenOnce) {
  const std::filesystem::path path = ScratchDir() / "shared.pdf";
  CPDF pdf;
  ASSERT_TRUE(StartInFile(pdf, path));
  // A template that fills its box with blue, and a tiling pattern of red
  // cells; every page draws the template, page 2 also the pattern.
  const double box[4] = {0, 0, 100, 100};
  CPage* templ = AddTemplate(pdf, box, "0 0 1 rg 0 0 100 100 re f\n");
  ASSERT_NE(templ, nullptr);
  CPattern* pattern = pdf.patterns.AddNew();
  ASSERT_NE(pattern, nullptr);
  ASSERT_EQ(pattern->MakeName(pdf.names, "PT"), 0);
  pattern->SetParams(nullptr, 0, 1, 10, 10);
  const char* cell = "1 0 0 rg 0 0 10 10 re f\n";
  pattern->content.Write(cell, static_cast<uint32_t>(strlen(cell)));

  // The matrix moves the 100 x 100 box to 200..300 on both axes, which is why the pixel at (250,
  // 250) is tested below.
  const std::string draw = std::string("q 1 0 0 1 200 200 cm ") + templ->GetResourceName() + " Do Q\n";
  const std::string fill = std::string("/Pattern cs ") + pattern->GetResourceName() + " scn 400 400 100 100 re f\n";
  for (int i = 0; i < 3; ++i) {
    CPage* page = AddPage(pdf, (draw + (i == 1 ? fill : "")).c_str());
    // The content stream only uses the name. AddResource ties that name to the object, so that it
    // is written and listed with the page.
    ASSERT_EQ(page->AddResource(templ), 0);
    if (i == 1) {
      ASSERT_EQ(page->AddResource(pattern), 0);
    }
  }
  ASSERT_EQ(pdf.CloseFile(), 0);
  const ToolResult check = zizi_test::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;

  const std::string file = zizi_test::ReadWholeFile(path);
  size_t forms = 0;
  // The search goes on one byte behind each hit, so every occurrence is counted.
  for (size_t at = file.find("/Subtype/Form"); at != std::string::npos; at = file.find("/Subtype/Form", at + 1)) ++forms;
  EXPECT_EQ(forms, 1u) << "the template is written once";
  size_t patterns = 0;
  for (size_t at = file.find("/PatternType 1"); at != std::string::npos; at = file.find("/PatternType 1", at + 1))
    ++patterns;
  EXPECT_EQ(patterns, 1u);
  // What page 1 uses is in the front section; what only page 2 uses is not.
  auto numberOf = [&](const std::string& dictStart) {
    const size_t at = file.find(" 0 obj\r<<" + dictStart);
    return at == std::string::npos ? -1 : std::stoi(file.substr(file.rfind('\r', at) + 1));
  };
  // The front section starts at 16, and 5 more bytes skip "xref\r", which leaves its first object
  // number.
  const int frontFirst = std::stoi(file.substr(16 + 5));
  EXPECT_GE(numberOf("/Subtype/Form"), frontFirst);
  // This check is needed beside the next one, because the -1 for a missing pattern would also be
  // less than frontFirst.
  EXPECT_GT(numberOf("/Type/Pattern"), 0);
  EXPECT_LT(numberOf("/Type/Pattern"), frontFirst);

  // Page 3 shows the template; page 2 the pattern's red cells.
  const zizi_test::Pixels third = zizi_test::RenderPage(path, 3, 72);
  const zizi_test::Pixels second = zizi_test::RenderPage(path, 2, 72);
  ASSERT_GT(third.width, 0);
  ASSERT_GT(second.width, 0);
  const uint8_t* inTemplate = third.At(250, 841 - 250);
  EXPECT_EQ(inTemplate[0], 0);
  EXPECT_EQ(inTemplate[2], 255);
  const uint8_t* inPattern = second.At(450, 841 - 450);
  EXPECT_EQ(inPattern[0], 255);
  EXPECT_EQ(inPattern[2], 0);
}

TEST(FileWriter, EncryptedDocumentOpensWithItsPassword) {
  if (!zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  for (int32_t kind : {kEncryptRC4_128, kEncryptAES256}) {
    SCOPED_TRACE(kind);
    const std::filesystem::path path = ScratchDir() / ("encrypted" + std::to_string(kind) + ".pdf");
    CPDF pdf;
    ASSERT_TRUE(StartInFile(pdf, path));
    ASSERT_EQ(pdf.docInfo.SetA(kInfoTitle, nullptr, "Secret title", 12), 0);
    AddPages(pdf, 2);
    // The file identifier goes into the encryption setup, so the document has to be started first,
    // and the setup has to precede CloseFile, which writes the encrypted strings.
    pdf.security.InitEncryption(kind, pdf.fileID, "user", "owner", 0);
    // AES-256 is written under header version 1.7 and needs the /Extensions entry checked below;
    // the RC4 file stays at 1.4 without it.
    pdf.pdfVersion = kind == kEncryptAES256 ? 7 : 4;
    ASSERT_EQ(pdf.CloseFile(), 0);
    const ToolResult check = zizi_test::RunTool({"qpdf", "--password=user", "--check", path.string()});
    EXPECT_EQ(check.status, 0) << check.output;
    const std::string file = zizi_test::ReadWholeFile(path);
    EXPECT_EQ(file.find("Secret title"), std::string::npos) << "the Info strings are encrypted";
    EXPECT_NE(file.find("/Encrypt "), std::string::npos);
    EXPECT_EQ(file.find("/Extensions") != std::string::npos, kind == kEncryptAES256);
    // Reading the title back with the user password shows that it was encrypted and not just lost.
    const ToolResult title = zizi_test::RunTool({"pdfinfo", "-upw", "user", path.string()});
    EXPECT_NE(title.output.find("Secret title"), std::string::npos) << title.output;
  }
}

TEST(FileWriter, RunningOutOfMemoryAnywhereFailsCleanly) {
  // Each run lets one more allocation succeed, so the failure moves through
  // the numbering, the packet, the objects and the sections.
  bool sawFailure = false, sawSuccess = false;
  // The loop ends at the first run that succeeds. 400 is only an upper bound, and the check of
  // sawSuccess after the loop fails if it is too low.
  for (int64_t allowed = 0; allowed < 400 && !sawSuccess; ++allowed) {
    SCOPED_TRACE(allowed);
    CPDF pdf;
    StartInMemory(pdf);
    AddPages(pdf, 12);
    ASSERT_EQ(pdf.docInfo.SetA(kInfoTitle, nullptr, "T", 1), 0);
    EngineResult result;
    {
      // The limit lives only as long as this block, so building the document and checking the
      // result allocate normally.
      zizi_test::FailAllocations fail(allowed);
      result = pdf.CloseFile();
    }
    pdf.FinishAbort();
    if (result == 0) {
      sawSuccess = true;
      EXPECT_EQ(zizi_test::QpdfCheckBytes(MemoryBytes(pdf)).status, 0);
    } else {
      sawFailure = true;
      // Wherever the failure strikes, the caller must see this one code and not a follow-up error.
      EXPECT_EQ(result, kOutOfMemory);
      EXPECT_FALSE(pdf.HaveOpenDoc()) << "out of memory is fatal";
    }
  }
  // Without a failing run the loop would have proved nothing, so both outcomes must have occurred.
  EXPECT_TRUE(sawFailure);
  EXPECT_TRUE(sawSuccess);
}
