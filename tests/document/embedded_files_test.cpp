// Embedded files and portable collections through the exported functions:
// what pdfdetach, qpdf and pikepdf read back, the EmbeddedFiles tree's
// shape, the collection dictionary, and the answers to bad calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "document/pdf.h"
#include "import/decode_filters.h"
#include "kestrova.h"
#include "security/md5.h"
#include "support/action_check.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// The pointer is good only while the string lives. A literal passed as U(u"...") becomes a
// temporary that lasts to the end of the full call expression, so use the result as an argument
// and don't store it.
const uint16_t* U(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

// Gives 32 lowercase hex digits, the same form as Python's hexdigest, so the result can be
// searched for directly in what the tools print.
std::string Md5Hex(const std::string& data) {
  ZADADU::MD5Context md5;
  md5.Init();
  md5.Update(data.data(), static_cast<uint32_t>(data.size()));
  uint8_t digest[16];
  md5.Final(digest);
  std::string hex;
  // Two hex digits and the terminating null that snprintf writes.
  char byte[3];
  for (uint8_t b : digest) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    hex += byte;
  }
  return hex;
}

// Bytes that compress well and bytes that do not.
std::string TextData(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + " of the attached text\n";
  return text;
}
std::string BinaryData() {
  std::string data;
  // The value moves by 7919 % 256 = 239 per step, an odd number, so each full run of 256 bytes
  // holds every byte value once. The first byte is zero: code that took the data for a C string
  // would lose it.
  for (int i = 0; i < 3000; ++i) data += static_cast<char>((i * 7919) % 256);
  return data;
}

// Runs the tool and returns what it printed. A nonzero exit status is recorded as a failure but
// does not stop the test, since ASSERT macros cannot be used in a function that returns a value.
std::string Pdfdetach(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"pdfdetach"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ToolResult result = RunTool(argv);
  EXPECT_EQ(result.status, 0) << result.output;
  return result.output;
}

// A failing ASSERT returns from this helper and not from the calling test, which goes on with the
// failure recorded.
void AddPage(PPDF pdf) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
}

// Calls that return a handle report failure as the negated OR of category and message number, so
// Negative(115) is -(PDF_ERR_ARGUMENT | 115). Calls that return 1 or 0 do not use this form.
constexpr int32_t Negative(int32_t number, int32_t category = PDF_ERR_ARGUMENT) { return -(category | number); }

// A one-page file attaching each raw stream under its name (the tree lists
// them in the order given), its dictionary holding entries besides /Type
// and /Length.
struct RawAttachment {
  // The texts go into the PDF unescaped: name must be valid inside a literal string in
  // parentheses, and raw must already be encoded the way entries declares.
  std::string name, entries, raw;
};
// Builds the objects in a fixed order, because the references are written as plain numbers before
// their targets exist. Each file adds two objects, its file specification and then its stream.
fs::path AttachmentSource(const std::string& fileName, const std::vector<RawAttachment>& files) {
  PdfBuilder b;
  std::string names;
  // Four fixed objects come first, so file i has its specification at 5 + 2 * i and its stream one
  // later: the second file takes 7 and 8. Adding another object before the loop below would break
  // these numbers.
  for (size_t i = 0; i < files.size(); ++i) names += "(" + files[i].name + ") " + std::to_string(5 + 2 * i) + " 0 R ";
  b.Add("<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + names + "] >> >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  b.Add("<< /Length 0 >>\nstream\n\nendstream");
  for (const RawAttachment& f : files) {
    // Read before Add, this is the number the specification is about to get: 4 objects + 1 = 5 for
    // the first file, whose stream then becomes 6.
    const int self = static_cast<int>(b.objects.size()) + 1;
    b.Add("<< /Type /Filespec /F (" + f.name + ") /EF << /F " + std::to_string(self + 1) + " 0 R >> >>");
    // /Length counts the raw bytes alone; the line break before endstream is not part of the data.
    b.Add("<< /Type /EmbeddedFile " + f.entries + " /Length " + std::to_string(f.raw.size()) + " >>\nstream\n" +
          f.raw + "\nendstream");
  }
  return WriteScratchFile(fileName, b.Build());
}

// check(index, info read as stored, entry) for each attachment of the
// document, with the entry of files its /F names.
template <class Files, class Check>
void ForEachAttachment(PPDF pdf, const Files& files, Check check) {
  // The count is read again on each pass, and check receives the index to call the library with,
  // so check must not delete attachments.
  for (int32_t i = 0; i < pdfGetEmbeddedFileCount(pdf); ++i) {
    FileSpecInfo info;
    ASSERT_EQ(pdfGetEmbeddedFile(pdf, i, &info, 0), 1);
    // Building a std::string from a null pointer is undefined, so a missing name becomes an empty
    // one and the lookup below fails cleanly.
    const std::string name = info.FileName != nullptr ? info.FileName : "";
    SCOPED_TRACE(name);
    // Looking the entry up by name keeps the checks right whatever order the document lists its
    // files in. It works on arrays and vectors whose elements have a name comparable with a
    // string.
    const auto* f = std::find_if(std::begin(files), std::end(files), [&](const auto& x) { return name == x.name; });
    ASSERT_NE(f, std::end(files));
    // info goes in by reference, so check may pass it to another read. That overwrites it:
    // whatever is still needed from the first read must be compared or copied before.
    check(i, info, *f);
  }
}

// What pikepdf reads of each attachment of a written file: a line per
// file, its name and what show(s) (Python, of its stream s) returns.
std::string WrittenAttachments(const fs::path& pdf, const std::string& show) {
  // show becomes the body of a Python function, so its lines need four spaces of indent and a
  // final line break. The /Names array alternates keys and file specifications, hence the step of
  // two. The script reads the array at the tree's root, so it suits small trees that have no
  // /Kids.
  const ToolResult r = RunTool({"/usr/bin/python3", "-c",
                                "import hashlib, sys, pikepdf\n"
                                "pdf = pikepdf.open(sys.argv[1])\n"
                                "names = pdf.Root.Names.EmbeddedFiles.Names\n"
                                "def show(s):\n" +
                                    show +
                                    "for i in range(0, len(names), 2):\n"
                                    "    print(str(names[i]), show(names[i + 1].EF.F))\n",
                                pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// source imported whole into the document, which then holds count files.
void ImportAttachments(ExportDocument& doc, const fs::path& source, int32_t count) {
  // The ASSERTs return from this helper only; callers wrap it in ASSERT_NO_FATAL_FAILURE so that a
  // failed import ends the test too.
  ASSERT_EQ(pdfOpenImportFileA(*doc, source.c_str(), 0, nullptr), 0) << doc.LastMessage();
  ASSERT_GE(pdfImportPDFFile(*doc, 0, 1.0, 1.0), 0) << doc.LastMessage();
  ASSERT_EQ(pdfGetEmbeddedFileCount(*doc), count);
}

}  // namespace

// Attaches six files through the four attach functions, from paths and from memory, compressed and
// stored, and then compares what pdfdetach and qpdf extract with the source bytes.
TEST(EmbeddedFiles, DetachedFilesEqualTheirSources) {
  if (!HaveTool("pdfdetach") || !HaveTool("qpdf")) GTEST_SKIP() << "pdfdetach or qpdf is missing";
  const fs::path dir = ScratchDir() / "attach-sources";
  // The directory must exist before the two source files are written into it.
  fs::create_directories(dir);
  const std::string report = "%PDF-1.4\n% an attached document\n" + TextData(40);
  const std::string binary = BinaryData();
  const std::string memory = TextData(200);
  const std::string omega = "omega bytes";
  const std::string sameFirst = "first of two", sameSecond = "second of two";
  const fs::path reportPath = WriteScratchFile("attach-sources/report.PDF", report);
  const fs::path binaryPath = WriteScratchFile("attach-sources/data.bin", binary);

  ExportDocument doc;
  doc.Create("attachments.pdf");
  PPDF pdf = *doc;
  AddPage(pdf);
  ASSERT_EQ(pdfAttachFileA(pdf, reportPath.c_str(), "from a path", 1), 0);
  const std::string binary8 = binaryPath.string();
  // Each byte becomes one UTF-16 unit, which is a correct conversion as long as the scratch path
  // is ASCII.
  const std::u16string binary16(binary8.begin(), binary8.end());
  ASSERT_EQ(pdfAttachFileW(pdf, U(binary16), U(u"binary, stored"), 0), 1);
  ASSERT_EQ(pdfAttachFileExA(pdf, memory.data(), static_cast<uint32_t>(memory.size()), "memory.txt", "from memory", 1),
            2);
  // A name outside Latin-1 with no description. The tools below are expected to give it back as
  // UTF-8.
  ASSERT_EQ(pdfAttachFileExW(pdf, omega.data(), static_cast<uint32_t>(omega.size()), U(u"\u03A9mega.txt"), nullptr, 0),
            3);
  ASSERT_EQ(pdfAttachFileExA(pdf, sameFirst.data(), static_cast<uint32_t>(sameFirst.size()), "same.txt", nullptr, 1),
            4);
  // Attaching under a name already in use adds a second file with a handle of its own and does not
  // replace the first.
  ASSERT_EQ(pdfAttachFileExA(pdf, sameSecond.data(), static_cast<uint32_t>(sameSecond.size()), "same.txt", nullptr, 0),
            5);
  ASSERT_EQ(pdfGetEmbeddedFileCount(pdf), 6);
  // Closing writes the file, so the tools can read it only from here on.
  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());

  const std::string list = Pdfdetach({"-list", "-enc", "UTF-8", doc.path.string()});
  EXPECT_NE(list.find("6 embedded files"), std::string::npos) << list;
  for (const char* name : {"report.PDF", "data.bin", "memory.txt", "\u03A9mega.txt", "same.txt"})
    EXPECT_NE(list.find(name), std::string::npos) << name << "\n" << list;

  // A directory apart from attach-sources, so the comparisons below cannot pick up the source
  // files by mistake.
  const fs::path out = ScratchDir() / "attach-detached";
  fs::create_directories(out);
  Pdfdetach({"-saveall", "-enc", "UTF-8", "-o", out.string(), doc.path.string()});
  EXPECT_EQ(ReadWholeFile(out / "report.PDF"), report);
  EXPECT_EQ(ReadWholeFile(out / "data.bin"), binary);
  EXPECT_EQ(ReadWholeFile(out / "memory.txt"), memory);
  EXPECT_EQ(ReadWholeFile(out / "\u03A9mega.txt"), omega);
  // -saveall writes both same-named files to one name: each is saved alone.
  std::set<std::string> same;
  // pdfdetach counts from 1. The loop does not assume which numbers the two same-named files get:
  // it saves all six and keeps the contents that match. As a set, it reaches size 2 only if both
  // contents appear, not one of them twice.
  for (int n = 1; n <= 6; ++n) {
    const fs::path one = out / ("one" + std::to_string(n));
    Pdfdetach({"-save", std::to_string(n), "-o", one.string(), doc.path.string()});
    const std::string bytes = ReadWholeFile(one);
    if (bytes == sameFirst || bytes == sameSecond) same.insert(bytes);
  }
  EXPECT_EQ(same.size(), 2u);

  // qpdf's view: each file's /CheckSum is its MD5, a ".pdf" is a PDF.
  const std::string json = ActionCheck(doc.path, "attachments");
  // same.txt is left out because two attachments have that name, and the loop expects exactly one
  // line per name.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"report.PDF", report}, {"data.bin", binary}, {"memory.txt", memory}, {"\u03A9mega.txt", omega}};
  for (const auto& [name, bytes] : expected) {
    // The tab ends the name field, so a longer name with the same beginning does not match.
    const std::vector<std::string> lines = LinesStarting(json, name + "\t");
    ASSERT_EQ(lines.size(), 1u) << name << "\n" << json;
    // With a tab on either side the checksum must fill a whole field; a sum with extra digits
    // would not match.
    EXPECT_NE(lines[0].find("\t" + Md5Hex(bytes) + "\t"), std::string::npos) << lines[0];
    const bool isPdf = name == "report.PDF";
    // Compared both ways: report.PDF must have the PDF type, despite its upper-case extension, and
    // the other three must not.
    EXPECT_EQ(lines[0].find("application/pdf") != std::string::npos, isPdf) << lines[0];
  }
}

// First a tree too large for one leaf, filled out of order, then a document whose attachments are
// all deleted again.
TEST(EmbeddedFiles, SeventyFilesMakeASortedTreeAndDeletingAllRemovesIt) {
  ExportDocument doc;
  doc.Create("attachments-70.pdf");
  PPDF pdf = *doc;
  AddPage(pdf);
  // Counting down with i % 7 in front gives file0-70, file6-69, file5-68 and so on, an order that
  // is neither ascending nor descending, so the tree has to be sorted by the writer. Odd numbers
  // are compressed, even ones stored.
  for (int i = 70; i > 0; --i) {
    const std::string name = "file" + std::to_string(i % 7) + "-" + std::to_string(i) + ".txt";
    ASSERT_GE(pdfAttachFileExA(pdf, name.data(), static_cast<uint32_t>(name.size()), name.c_str(), nullptr, i % 2), 0);
  }
  // Two more under a name already taken: keys stay unique.
  ASSERT_GE(pdfAttachFileExA(pdf, "x", 1, "file0-7.txt", nullptr, 0), 0);
  // With the one from the loop at i = 7, three files now share this name, and the count is 70 + 2
  // = 72.
  ASSERT_GE(pdfAttachFileExA(pdf, "y", 1, "file0-7.txt", nullptr, 0), 0);
  doc.Close();
  const std::string tree = ActionCheck(doc.path, "tree:EmbeddedFiles");
  // The line break after leaves 2 keeps 20 or more from matching. The root of a name tree carries
  // no /Limits, only the nodes below it do.
  for (const char* line : {"count 72", "sorted True", "unique True", "leaves 2\n", "missing_limits 0", "wrong_limits 0",
                           "root_limits False"})
    EXPECT_NE(tree.find(line), std::string::npos) << line << "\n" << tree;

  ExportDocument emptied;
  emptied.Create("attachments-deleted.pdf");
  pdf = *emptied;
  AddPage(pdf);
  ASSERT_EQ(pdfAttachFileExA(pdf, "a", 1, "a.txt", nullptr, 0), 0);
  ASSERT_EQ(pdfAttachFileExA(pdf, "b", 1, "b.txt", nullptr, 0), 1);
  // The initial document can be set only once a collection exists; without one the call is
  // refused, as the table of bad calls further down shows.
  ASSERT_EQ(pdfCreateCollection(pdf, 1), 1);
  ASSERT_EQ(pdfSetColDefFile(pdf, 1), 1);
  // The higher handle goes first, so 0 still names a.txt on the next line however handles move
  // after a deletion. File 1 is also the initial document set above.
  ASSERT_EQ(pdfDeleteEmbeddedFile(pdf, 1), 1);
  ASSERT_EQ(pdfDeleteEmbeddedFile(pdf, 0), 1);
  EXPECT_EQ(pdfGetEmbeddedFileCount(pdf), 0);
  // With no files left, handle 0 is out of range: the call answers 0 and the document can still be
  // closed and written.
  EXPECT_EQ(pdfDeleteEmbeddedFile(pdf, 0), 0);
  emptied.Close();
  // These searches look at the raw bytes. That /Collection is found this way shows that
  // dictionaries are readable in them, which gives the missing names their meaning.
  const std::string bytes = ReadWholeFile(emptied.path);
  EXPECT_EQ(bytes.find("/EmbeddedFiles"), std::string::npos);
  EXPECT_EQ(bytes.find("/Filespec"), std::string::npos);
  // The initial document went with its file.
  EXPECT_NE(bytes.find("/Collection"), std::string::npos);
  EXPECT_EQ(bytes.find("/D("), std::string::npos);
}

// Reads one attachment twice from the open document, first as stored and then decompressed, and
// then checks that the file on disk is compressed all the same.
TEST(EmbeddedFiles, ReadBackKeepsOrUndoesCompression) {
  const std::string data = TextData(300);
  const fs::path path = WriteScratchFile("readback.pdf", data);
  ExportDocument doc;
  doc.Create("attachments-readback.pdf");
  PPDF pdf = *doc;
  AddPage(pdf);
  ASSERT_EQ(pdfAttachFileA(pdf, path.c_str(), "packed", 1), 0);
  FileSpecInfo info;
  ASSERT_EQ(pdfGetEmbeddedFile(pdf, 0, &info, 0), 1);
  EXPECT_EQ(info.Compressed, 1);
  // BufSize is the length of the bytes handed out, here the compressed ones, while FileSize stays
  // the length of the attached file.
  EXPECT_LT(info.BufSize, static_cast<int32_t>(data.size()));
  EXPECT_EQ(info.FileSize, static_cast<int32_t>(data.size()));
  // The content is plain text, so this type can come only from the extension of the name.
  EXPECT_STREQ(info.MIMEType, "application/pdf");
  EXPECT_STREQ(static_cast<const char*>(info.Name), "readback.pdf");
  // Zero means that Name points to 8-bit characters, which the cast on the line above depends on.
  EXPECT_EQ(info.NameUnicode, 0);
  EXPECT_STREQ(info.FileName, "readback.pdf");
  EXPECT_STREQ(static_cast<const char*>(info.Desc), "packed");
  ASSERT_NE(info.CreationDate, nullptr);
  // rfind with position 0 tries only the start of the string, so this is a test for the prefix.
  EXPECT_EQ(std::string(info.CreationDate).rfind("D:", 0), 0u);
  ASSERT_NE(info.CheckSum, nullptr);
  std::string sum;
  char byte[3];
  // CheckSum points to 16 raw bytes that may include zeros, so it is read by count and not as a
  // string.
  for (int i = 0; i < 16; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", static_cast<const uint8_t*>(info.CheckSum)[i]);
    sum += byte;
  }
  EXPECT_EQ(sum, Md5Hex(data));

  ASSERT_EQ(pdfGetEmbeddedFile(pdf, 0, &info, 1), 1);
  EXPECT_EQ(info.Compressed, 0);
  // An ASSERT, because the next line reads data.size() bytes from the buffer and must not run if
  // it is shorter.
  ASSERT_EQ(info.BufSize, static_cast<int32_t>(data.size()));
  EXPECT_EQ(std::string(static_cast<const char*>(info.Buffer), data.size()), data);
  doc.Close();
  // Written again, the data are compressed on the way out.
  const std::string object = QpdfObjects(doc.path);
  EXPECT_NE(object.find("/Type /EmbeddedFile"), std::string::npos);
  const std::string raw = ReadWholeFile(doc.path);
  // The library writes no space between key and value, whereas the text from qpdf above has one,
  // hence the two spellings. The document has one attachment, so the first match is the right one.
  const size_t at = raw.find("/Type/EmbeddedFile");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(raw.substr(at, 200).find("/FlateDecode"), std::string::npos) << raw.substr(at, 200);
  if (HaveTool("pdfdetach")) {
    const fs::path out = ScratchDir() / "readback-detached.pdf";
    Pdfdetach({"-save", "1", "-o", out.string(), doc.path.string()});
    EXPECT_EQ(ReadWholeFile(out), data);
  }
}

TEST(EmbeddedFiles, DecompressingStopsAtTheDeclaredSizeOrTheCap) {
  // The cap is lowered for the test; the declared size still allows more.
  const std::string data = TextData(2000);
  ExportDocument doc;
  PPDF pdf = *doc;
  ASSERT_EQ(pdfAttachFileExA(pdf, data.data(), static_cast<uint32_t>(data.size()), "big.txt", nullptr, 1), 0);
  ASSERT_EQ(pdfAttachFileExA(pdf, data.data(), static_cast<uint32_t>(data.size()), "lie.txt", nullptr, 1), 1);
  // The attach functions record the true size, so the false one has to be set in the library's own
  // objects, which the handle points to.
  auto* document = reinterpret_cast<ZADADU::CPDF*>(pdf);
  ZADADU::CEmbeddedFileStream& lie = *document->embeddedFiles->files[1]->streams[0];
  // The size is held in two places, and both are changed so that neither reveals the true length.
  lie.fileSize = 100;
  lie.params->size = 100;
  // Each file has 60890 bytes of text. big.txt declares that size, so it reads in full although
  // the cap is 1024. lie.txt declares 100, and its data run past both 100 and 1024, so the read
  // fails.
  ZADADU::decode_limit_seam::Set(1024);
  FileSpecInfo info;
  EXPECT_EQ(pdfGetEmbeddedFile(pdf, 0, &info, 1), 1);
  EXPECT_EQ(info.BufSize, static_cast<int32_t>(data.size()));
  EXPECT_EQ(pdfGetEmbeddedFile(pdf, 1, &info, 1), 0);
  // Put back before the ASSERT below, which may leave the test early and would carry the low cap
  // into later tests. The reads above use EXPECT, which does not return, for the same reason.
  ZADADU::decode_limit_seam::Set(0);
  ASSERT_FALSE(doc.reports.empty());
  // The reported index is the message number less 100, so message 170 arrives as 70.
  EXPECT_EQ(doc.reports.back().index, 170 - 100);
}

// Attachments of an imported file whose Flate data are cut short or are no
// zlib data: reading them decompressed fails and keeps them as they are,
// and the written file carries the source's bytes, filter and size.
TEST(EmbeddedFiles, DamagedImportedAttachmentsFailAndStayAsRead) {
  // 3 * 3000 + 1730 = 10730 bytes, enough to cut 10240 from. The ASSERT below guards this should a
  // helper change.
  const std::string data = BinaryData() + BinaryData() + BinaryData() + TextData(60);
  const std::string whole = Deflate(data.substr(0, 10240));
  ASSERT_EQ(data.substr(0, 10240).size(), 10240u);
  const struct {
    const char* name;
    std::string raw;
    // Whether a decompressed read is expected to succeed.
    bool reads;
  } files[] = {{"good.bin", whole, true},
               {"trunc.bin", whole.substr(0, whole.size() / 2), false},
               {"garbage.bin", TextData(40), false}};
  std::vector<RawAttachment> attached;
  // All three declare a size of 10240, even the two whose data cannot yield it. The declared value
  // must come through reading and writing unchanged.
  for (const auto& f : files) attached.push_back({f.name, "/Filter /FlateDecode /Params << /Size 10240 >>", f.raw});
  const fs::path source = AttachmentSource("damaged-attachments-source.pdf", attached);
  ExportDocument doc;
  doc.Create("damaged-attachments.pdf");
  PPDF pdf = *doc;
  ASSERT_NO_FATAL_FAILURE(ImportAttachments(doc, source, 3));
  // Three steps per file: read as stored, read decompressed, and for the damaged ones read as
  // stored again. An ASSERT in here leaves the lambda only, so the next file is still checked.
  ForEachAttachment(pdf, files, [&](int32_t i, FileSpecInfo& info, const auto& f) {
    // Control: read as stored.
    EXPECT_EQ(info.Compressed, 1);
    // The string is built with an explicit length because compressed data can contain zero bytes.
    EXPECT_EQ(std::string(static_cast<const char*>(info.Buffer), static_cast<size_t>(info.BufSize)), f.raw);
    EXPECT_EQ(info.FileSize, 10240);
    const size_t before = doc.reports.size();
    EXPECT_EQ(pdfGetEmbeddedFile(pdf, i, &info, 1), f.reads ? 1 : 0);
    if (f.reads) {
      EXPECT_EQ(info.Compressed, 0);
      EXPECT_EQ(std::string(static_cast<const char*>(info.Buffer), static_cast<size_t>(info.BufSize)),
                data.substr(0, 10240));
    } else {
      // One failed read makes exactly one report.
      EXPECT_EQ(doc.reports.size(), before + 1);
      // Shows that the failed attempt did not replace or shorten the stored stream.
      ASSERT_EQ(pdfGetEmbeddedFile(pdf, i, &info, 0), 1);
      EXPECT_EQ(info.Compressed, 1);
      EXPECT_EQ(std::string(static_cast<const char*>(info.Buffer), static_cast<size_t>(info.BufSize)), f.raw);
      EXPECT_EQ(info.FileSize, 10240);
    }
  });
  doc.Close();
  // name, filter, size and the MD5 of the raw and of the decoded bytes.
  const std::string written = WrittenAttachments(
      doc.path, "    return '%s %d %s' % (s.get('/Filter'), int(s.Params.Size), "
                "hashlib.md5(s.read_raw_bytes()).hexdigest())\n");
  // The MD5 of the raw bytes is compared for the damaged files only. good.bin was decompressed in
  // memory above and is compressed again when written, so its packed bytes need not equal the
  // source's; its content is checked through pdfdetach.
  for (const auto& f : files) {
    if (f.reads) continue;
    EXPECT_NE(written.find(std::string(f.name) + " /FlateDecode 10240 " + Md5Hex(f.raw)), std::string::npos)
        << written;
  }
  EXPECT_NE(written.find("good.bin /FlateDecode 10240"), std::string::npos) << written;
  if (HaveTool("pdfdetach")) {
    const fs::path out = ScratchDir() / "damaged-attachments-good.bin";
    Pdfdetach({"-savefile", "good.bin", "-o", out.string(), doc.path.string()});
    EXPECT_EQ(ReadWholeFile(out), data.substr(0, 10240));
  }
}

// Flate data written through a predictor read back as the file, and are
// written so that readers get the file; a predictor that cannot be undone
// fails the read and leaves the stream as it came.
TEST(EmbeddedFiles, PredictedAttachmentsReadBackAsTheirFiles) {
  const std::string data = BinaryData().substr(0, 1600);  // 100 rows of 16 bytes
  std::string png, tiff;
  for (size_t row = 0; row < 100; ++row) {
    const size_t at = row * 16;
    // A PNG row begins with a tag byte naming its filter, so each row takes 17 bytes, not 16. Tag
    // 2 stores the difference from the byte above.
    png += '\x02';  // Up
    for (size_t i = 0; i < 16; ++i) {
      // The first row has nothing above it and counts from zero. Later rows subtract the same
      // column one row up: data[16] is 240 and data[0] is 0, which gives 240.
      const char above = row > 0 ? data[at + i - 16] : 0;
      png += static_cast<char>(data[at + i] - above);
      // The TIFF predictor stores the difference from the left neighbour, starts anew in each row
      // and has no tag byte. The data begin 0, 239, 222, which become 0, 239, 239 modulo 256.
      tiff += static_cast<char>(data[at + i] - (i > 0 ? data[at + i - 1] : 0));
    }
  }
  std::string pngBadTag = png;
  // Offset 850 is the tag of row 50. The rows before it are intact, so the failure comes halfway
  // and a partial result must not be kept. PNG defines tags 0 to 4.
  pngBadTag[50 * 17] = '\x07';  // no such row tag
  const struct {
    const char* name;
    std::string predicted;
    const char* parms;
    bool reads;
  } files[] = {{"png.bin", png, "/Predictor 12 /Columns 16", true},
               {"tiff.bin", tiff, "/Predictor 2 /Colors 1 /Columns 16", true},
               {"badtag.bin", pngBadTag, "/Predictor 12 /Columns 16", false}};
  std::vector<RawAttachment> attached;
  for (const auto& f : files)
    attached.push_back({f.name, "/Filter /FlateDecode /DecodeParms << " + std::string(f.parms) +
                                    " >> /Params << /Size 1600 >>",
                        Deflate(f.predicted)});
  const fs::path source = AttachmentSource("predicted-attachments-source.pdf", attached);
  ExportDocument doc;
  doc.Create("predicted-attachments.pdf");
  PPDF pdf = *doc;
  ASSERT_NO_FATAL_FAILURE(ImportAttachments(doc, source, 3));
  ForEachAttachment(pdf, files, [&](int32_t i, FileSpecInfo& info, const auto& f) {
    // Copied now, because the reads below overwrite info and the stored bytes are needed again for
    // the comparison in the failing case.
    const std::string raw(static_cast<const char*>(info.Buffer), static_cast<size_t>(info.BufSize));
    EXPECT_EQ(pdfGetEmbeddedFile(pdf, i, &info, 1), f.reads ? 1 : 0);
    if (f.reads) {
      EXPECT_EQ(info.Compressed, 0);
      EXPECT_EQ(std::string(static_cast<const char*>(info.Buffer), static_cast<size_t>(info.BufSize)), data);
      EXPECT_EQ(info.FileSize, 1600);
    } else {
      ASSERT_EQ(pdfGetEmbeddedFile(pdf, i, &info, 0), 1);
      EXPECT_EQ(info.Compressed, 1);
      EXPECT_EQ(std::string(static_cast<const char*>(info.Buffer), static_cast<size_t>(info.BufSize)), raw);
    }
  });
  doc.Close();
  // qpdf must accept the file even though one attachment's data cannot be decoded.
  const ToolResult check = QpdfCheck(doc.path);
  EXPECT_EQ(check.status, 0) << check.output;
  // What a reader decodes from each written stream, as the MD5 of its bytes
  // (the damaged one fails to decode).
  const std::string written = WrittenAttachments(doc.path,
                                                 "    try:\n"
                                                 "        return hashlib.md5(s.read_bytes()).hexdigest()\n"
                                                 "    except Exception:\n"
                                                 "        return 'unreadable'\n");
  EXPECT_NE(written.find("png.bin " + Md5Hex(data)), std::string::npos) << written;
  EXPECT_NE(written.find("tiff.bin " + Md5Hex(data)), std::string::npos) << written;
  EXPECT_NE(written.find("badtag.bin"), std::string::npos) << written;
  // The damaged file must be listed but must not decode to the full data. What a reader makes of
  // it otherwise is left open, so the word unreadable is not demanded.
  EXPECT_EQ(written.find("badtag.bin " + Md5Hex(data)), std::string::npos) << written;
}

// Builds a schema of six fields with values for two files, then reads the written collection back.
// The create calls return the field's handle, and the tests count on handles rising from 0 in
// order of creation.
TEST(Collections, SchemaSortViewAndValuesReadBack) {
  ExportDocument doc;
  doc.Create("collection.pdf");
  PPDF pdf = *doc;
  AddPage(pdf);
  ASSERT_EQ(pdfAttachFileExA(pdf, "alpha", 5, "alpha.txt", "first", 0), 0);
  ASSERT_EQ(pdfAttachFileExA(pdf, "beta", 4, "beta.txt", "second", 0), 1);
  ASSERT_EQ(pdfCreateCollection(pdf, 1), 1);
  // With a null key the name serves as the key, which is why the output shows /Name.
  ASSERT_EQ(pdfCreateCollectionFieldA(pdf, 2, 0, "Name", nullptr, 1, 0), 0);
  // A key already in the schema changes its field: keys stay unique.
  ASSERT_EQ(pdfCreateCollectionFieldA(pdf, 1, -1, "Name", nullptr, 1, 0), 0);
  // The call before turned the field into type 1 without a column; this one restores type 2 in
  // column 0, which the output checks. Both return handle 0, so no second field was added.
  ASSERT_EQ(pdfCreateCollectionFieldA(pdf, 2, 0, "Name", nullptr, 1, 0), 0);
  ASSERT_EQ(pdfCreateCollectionFieldA(pdf, 7, 1, "Owner", "owner", 1, 1), 1);
  ASSERT_EQ(pdfCreateCollectionFieldA(pdf, 6, 2, "Pages", "pages", 1, 0), 2);
  // The written schema shows which type code gives which subtype: 2 is /F, 3 is /ModDate, 5 is /D,
  // 6 is /N and 7 is /S.
  ASSERT_EQ(pdfCreateCollectionFieldW(pdf, 5, 3, U(u"Gepr\u00FCft"), "checked", 0, 0), 3);
  // A UTF-16 name becomes a key in UTF-8.
  ASSERT_EQ(pdfCreateCollectionFieldW(pdf, 3, 4, U(u"Ge\u00E4ndert"), nullptr, 1, 0), 4);
  // Another key of the same type is a column of its own.
  ASSERT_EQ(pdfCreateCollectionFieldA(pdf, 7, -1, "Holder", "other", 1, 1), 5);
  ASSERT_EQ(pdfSetColSortField(pdf, 2, 1), 1);
  // Replaces the sort field set on the line above: the file is expected to sort by handle 1,
  // owner, with the value False, not by handle 2, pages.
  ASSERT_EQ(pdfSetColSortField(pdf, 1, 0), 1);
  ASSERT_EQ(pdfCreateColItemStringA(pdf, 0, "owner", "Ann", nullptr), 1);
  ASSERT_EQ(pdfCreateColItemStringW(pdf, 1, "owner", U(u"B\u00E9a"), U(u"Ms ")), 1);
  ASSERT_EQ(pdfCreateColItemStringA(pdf, 1, "other", "Cy", nullptr), 1);
  ASSERT_EQ(pdfCreateColItemNumber(pdf, 0, "pages", 12, nullptr), 1);
  ASSERT_EQ(pdfCreateColItemNumber(pdf, 1, "pages", 3.5, "about "), 1);
  ASSERT_EQ(pdfCreateColItemDate(pdf, 0, "checked", 1700000000, nullptr), 1);
  ASSERT_EQ(pdfSetColDefFile(pdf, 1), 1);
  ASSERT_EQ(pdfCheckCollection(pdf), 1);
  doc.Close();

  const std::string c = ActionCheck(doc.path, "collection");
  // A field's last item is its column, with a dash where -1 was given. A value's prefix follows
  // the bar, so Ms is followed by two spaces, one from the prefix and one separating the values.
  // Only the year of the date is compared, which holds in any time zone.
  for (const char* line : {"field /Name /F Name 0", "field /owner /S Owner 1", "field /pages /N Pages 2",
                           "field /checked /D Gepr\u00FCft 3", "field /other /S Holder -", "sort /owner False",
                           "view /D", "initial beta.txt", "file alpha.txt /checked=D:2023",
                           "file beta.txt /other=Cy /owner=B\u00E9a|Ms  /pages=3.5|about "})
    EXPECT_NE(c.find(line), std::string::npos) << line << "\n" << c;
  // A separate search, because the time of day in the date before it depends on the settings of
  // the machine.
  EXPECT_NE(c.find("/owner=Ann /pages=12"), std::string::npos) << c;
  // A collection opens the attachments panel.
  const std::string bytes = ReadWholeFile(doc.path);
  EXPECT_NE(bytes.find("/PageMode/UseAttachments"), std::string::npos);
  EXPECT_NE(bytes.find("/Ge#C3#A4ndert<</Subtype/ModDate"), std::string::npos);
}

// Mistakes cost the call only: the document survives and is written.
TEST(Collections, ValuesOfTheWrongKindAndTakenColumnsAreRefused) {
  struct Case {
    const char* name;
    // An ASSERT inside build returns from the lambda only, so the checks after the call still run.
    std::function<void(PPDF)> build;
    int32_t message;      // what CheckCollection reports; 0: nothing
    const char* written;  // what the file's collection holds
  };
  const Case cases[] = {
      {"date under a number column",
       [](PPDF p) {
         ASSERT_EQ(pdfCreateCollectionFieldA(p, 6, 0, "Pages", "pages", 1, 0), 0);
         // Accepted at this point: the mismatch with the number column is found by
         // pdfCheckCollection and again at the close.
         ASSERT_EQ(pdfCreateColItemDate(p, 0, "pages", 1700000000, nullptr), 1);
       },
       344, "file a.txt \n"},
      {"a column another key holds",
       [](PPDF p) {
         ASSERT_EQ(pdfCreateCollectionFieldA(p, 6, 1, "Pages", "pages", 1, 0), 0);
         ASSERT_EQ(pdfCreateCollectionFieldA(p, 7, 2, "Owner", "owner", 1, 0), 1);
         // pages holds column 1 and owner column 2. Moving pages to 2 is refused and leaves it at
         // 1, as the written line shows; the new key on the next line fails in the same way
         // because pages holds column 1.
         EXPECT_EQ(pdfCreateCollectionFieldA(p, 6, 2, "Pages", "pages", 1, 0), -(PDF_ERR_ARGUMENT | 347));
         EXPECT_EQ(pdfCreateCollectionFieldW(p, 7, 1, U(u"Other"), "other", 1, 0), -(PDF_ERR_ARGUMENT | 347));
         ASSERT_EQ(pdfCreateColItemNumber(p, 0, "pages", 7, nullptr), 1);
       },
       0, "field /owner /S Owner 2\nfield /pages /N Pages 1\n"},
      {"two text columns",
       [](PPDF p) {
         ASSERT_EQ(pdfCreateCollectionFieldA(p, 7, -1, "Owner", "owner", 1, 0), 0);
         // Several fields may have column -1, since it claims no position and so cannot clash.
         ASSERT_EQ(pdfCreateCollectionFieldA(p, 7, -1, "Team", "team", 1, 0), 1);
         ASSERT_EQ(pdfCreateColItemStringA(p, 0, "owner", "Ann", nullptr), 1);
         ASSERT_EQ(pdfCreateColItemStringA(p, 0, "team", "Blue", nullptr), 1);
       },
       0, "file a.txt /owner=Ann /team=Blue\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportDocument doc;
    doc.Create("collection-check.pdf");
    PPDF pdf = *doc;
    AddPage(pdf);
    ASSERT_EQ(pdfAttachFileExA(pdf, "a", 1, "a.txt", nullptr, 0), 0);
    c.build(pdf);
    // Taken after build, so reports from calls it expects to be refused are not counted below.
    const size_t before = doc.reports.size();
    EXPECT_EQ(pdfCheckCollection(pdf), c.message == 0 ? 1 : 0);
    doc.ExpectReportedSince(before, c.message);
    if (c.message != 0) {
      EXPECT_EQ(doc.reports.back().category, PDF_ERR_STATE);
    }
    // The close leaves a value of the wrong kind out, with a warning.
    doc.Close();
    if (c.message != 0) {
      // One report from pdfCheckCollection and one from the close. The second has the same number,
      // 344, seen as index 244, but comes as a warning and does not stop the file from being
      // written.
      ASSERT_EQ(doc.reports.size(), before + 2);
      EXPECT_EQ(doc.reports.back().index, c.message - 100);
      EXPECT_EQ(doc.reports.back().category, PDF_ERR_WARNING);
    }
    EXPECT_NE(ActionCheck(doc.path, "collection").find(c.written), std::string::npos)
        << ActionCheck(doc.path, "collection");
  }
}

// Each row is one call, run first without a document and then on a fresh one, with the return
// value and the reported message it must give.
TEST(EmbeddedFiles, BadCallsAnswerAsTheTableSays) {
  const fs::path empty = WriteScratchFile("empty.txt", "");
  const std::string emptyPath = empty.string();
  // A sparse file of 2 GiB: its size is refused before anything is read.
  const fs::path huge = WriteScratchFile("huge.bin", "");
  // 0x80000000 is 2147483648, one more than the largest int32_t.
  fs::resize_file(huge, 0x80000000ull);
  const std::string hugePath = huge.string();
  // Declared outside the table because a row captures it by reference; it has to outlive the calls
  // made in the loop.
  FileSpecInfo info;
  struct BadCall {
    const char* name;
    std::function<int32_t(PPDF)> call;
    int32_t result;
    // The message is checked apart from the result, since rows that answer plain 0 tell their
    // cause through it alone. The row for pdfGetEmbeddedFileCount is a valid call and is here for
    // its answer to a null document.
    int32_t message;  // 0: none
  };
  const std::vector<BadCall> calls = {
      {"AttachFileA missing", [](PPDF p) { return pdfAttachFileA(p, "/nonexistent/x.txt", nullptr, 0); },
       Negative(106, PDF_ERR_FILE), 106},
      {"AttachFileA empty", [&](PPDF p) { return pdfAttachFileA(p, emptyPath.c_str(), nullptr, 0); },
       Negative(160, PDF_ERR_FILE), 160},
      {"AttachFileA 2 GiB", [&](PPDF p) { return pdfAttachFileA(p, hugePath.c_str(), nullptr, 0); }, Negative(115),
       115},
      {"AttachFileW null", [](PPDF p) { return pdfAttachFileW(p, nullptr, nullptr, 0); }, Negative(106, PDF_ERR_FILE),
       106},
      {"AttachFileExA no buffer", [](PPDF p) { return pdfAttachFileExA(p, nullptr, 4, "a", nullptr, 0); },
       Negative(149), 149},
      {"AttachFileExA no size", [](PPDF p) { return pdfAttachFileExA(p, "abc", 0, "a", nullptr, 0); }, Negative(149),
       149},
      {"AttachFileExA no name", [](PPDF p) { return pdfAttachFileExA(p, "abc", 3, "", nullptr, 0); }, Negative(150),
       150},
      {"AttachFileExW no name", [](PPDF p) { return pdfAttachFileExW(p, "abc", 3, nullptr, nullptr, 0); },
       Negative(150), 150},
      // 2 GiB or more: the sizes in the file are 32-bit. Refused before
      // anything is read from the buffer.
      {"AttachFileExA 2 GiB", [](PPDF p) { return pdfAttachFileExA(p, "abc", 0x80000000u, "a", nullptr, 0); },
       Negative(115), 115},
      {"GetEmbeddedFile handle", [&](PPDF p) { return pdfGetEmbeddedFile(p, 1, &info, 0); }, 0, 140},
      {"GetEmbeddedFile null", [](PPDF p) { return pdfGetEmbeddedFile(p, 0, nullptr, 0); }, 0, 232},
      {"DeleteEmbeddedFile", [](PPDF p) { return pdfDeleteEmbeddedFile(p, -1); }, 0, 140},
      {"GetEmbeddedFileCount", [](PPDF p) { return pdfGetEmbeddedFileCount(p); }, 1, 0},
      {"CreateColItemStringA handle", [](PPDF p) { return pdfCreateColItemStringA(p, 3, "k", "v", nullptr); }, 0, 140},
      {"CreateColItemStringA key", [](PPDF p) { return pdfCreateColItemStringA(p, 0, "", "v", nullptr); }, 0, 150},
      {"CreateColItemStringW text", [](PPDF p) { return pdfCreateColItemStringW(p, 0, "k", nullptr, nullptr); }, 0,
       150},
      {"CreateColItemNumber NaN", [](PPDF p) { return pdfCreateColItemNumber(p, 0, "k", std::numeric_limits<double>::quiet_NaN(), nullptr); }, 0,
       115},
      {"CreateColItemDate zero", [](PPDF p) { return pdfCreateColItemDate(p, 0, "k", 0, nullptr); }, 0, 115},
      {"CreateColItemDate range", [](PPDF p) { return pdfCreateColItemDate(p, 0, "k", INT64_MAX, nullptr); }, 0, 343},
      {"SetColDefFile", [](PPDF p) { return pdfSetColDefFile(p, 0); }, 0, 346},
      {"SetColSortField", [](PPDF p) { return pdfSetColSortField(p, 0, 1); }, 0, 346},
      {"CreateCollectionFieldA type", [](PPDF p) { return pdfCreateCollectionFieldA(p, 8, 0, "n", "k", 1, 0); },
       Negative(234), 234},
      {"CreateCollectionFieldA key", [](PPDF p) { return pdfCreateCollectionFieldA(p, 6, 0, "n", nullptr, 1, 0); },
       Negative(150), 150},
      {"CreateCollectionFieldW name", [](PPDF p) { return pdfCreateCollectionFieldW(p, 1, 0, nullptr, "k", 1, 0); },
       Negative(150), 150},
  };
  for (const BadCall& bad : calls) {
    SCOPED_TRACE(bad.name);
    // A null document gives 0 from each call, even from those that otherwise fail with a negative
    // code.
    EXPECT_EQ(bad.call(nullptr), 0);
    ExportDocument doc;
    doc.Create("attachments-bad.pdf");
    // The document holds one file, so 0 is the only valid handle and the rows using 1, 3 and -1
    // are out of range. It has no collection, which the rows expecting 346 depend on.
    ASSERT_EQ(pdfAttachFileExA(*doc, "abc", 3, "a.txt", nullptr, 0), 0);
    const size_t before = doc.reports.size();
    EXPECT_EQ(bad.call(*doc), bad.result);
    doc.ExpectReportedSince(before, bad.message);
  }
  fs::remove(huge);
}

// Encryption must apply to compressed and stored attachments alike, so one of each is written with
// every key kind and compared after extraction.
TEST(EmbeddedFiles, EncryptedDocumentsKeepTheirAttachments) {
  if (!HaveTool("pdfdetach")) GTEST_SKIP() << "pdfdetach is missing";
  const std::string packed = TextData(100), plain = BinaryData();
  for (int32_t keyKind : {1, 3, 4}) {
    SCOPED_TRACE(keyKind);
    ExportDocument doc;
    doc.Create("attachments-encrypted.pdf");
    PPDF pdf = *doc;
    AddPage(pdf);
    ASSERT_EQ(pdfAttachFileExA(pdf, packed.data(), static_cast<uint32_t>(packed.size()), "a.txt", "packed", 1), 0);
    ASSERT_EQ(pdfAttachFileExA(pdf, plain.data(), static_cast<uint32_t>(plain.size()), "b.bin", "plain", 0), 1);
    // Takes the place of doc.Close(). The first password is null and only the owner's is set, so
    // qpdf and pdfdetach can open the file below without being given one.
    ASSERT_EQ(pdfCloseFileEx(pdf, nullptr, "owner", keyKind, 0), 1) << doc.LastMessage();
    const ToolResult check = QpdfCheck(doc.path);
    EXPECT_EQ(check.status, 0) << check.output;
    const fs::path out = ScratchDir() / "encrypted-detached";
    Pdfdetach({"-save", "1", "-o", out.string(), doc.path.string()});
    EXPECT_EQ(ReadWholeFile(out), packed);
    // Saves over the first file's output. The two contents differ, so a save that wrote nothing
    // would be noticed.
    Pdfdetach({"-save", "2", "-o", out.string(), doc.path.string()});
    EXPECT_EQ(ReadWholeFile(out), plain);
  }
}
