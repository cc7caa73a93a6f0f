// Opening files: the header, the cross-reference chain in its forms and
// tolerances, object streams, object lookup, and damaged or hostile files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "import/import_output.h"
#include "import/import_support.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/test_paths.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

EngineResult OpenCode(const std::string& bytes) {
  TestImport importer;
  return OpenBytes(importer, bytes);
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The body of object n as the importer finds it.
std::string Body(CPDFImport& importer, uint32_t n) {
  ObjectText object;
  if (!importer.GetObject(n, &object)) return "<none>";
  const uint8_t* end = object.body;
  while (end < object.end && *end != '\n') ++end;
  return std::string(reinterpret_cast<const char*>(object.body), static_cast<size_t>(end - object.body));
}

}  // namespace

TEST(FileStructure, HeaderAndOffsets) {
  PdfBuilder doc = SimpleDocument(2);
  doc.junk = std::string(30, 'j');
  doc.header = "%PDF-1.4\n";
  TestImport fromHeader;
  ASSERT_EQ(OpenBytes(fromHeader, doc.Build()), 0);
  EXPECT_EQ(fromHeader.headerOffset, 30);
  EXPECT_EQ(fromHeader.GetPDFVersion(), 4);
  EXPECT_EQ(fromHeader.GetPageCount(), 2);

  // Offsets from the file's start: "xref" stands at the startxref offset.
  doc.offsetsFromHeader = false;
  TestImport fromStart;
  ASSERT_EQ(OpenBytes(fromStart, doc.Build()), 0);
  EXPECT_EQ(fromStart.headerOffset, 0);
  EXPECT_EQ(fromStart.GetPageCount(), 2);
}

TEST(FileStructure, RefusedFiles) {
  const std::string good = SimpleDocument(1).Build();
  struct Case {
    const char* name;
    std::string bytes;
    EngineResult code;
  };
  const size_t xrefAt = good.find("xref\n0 ");
  const Case cases[] = {
      {"99 bytes", std::string(99, ' '), kImportShortBuffer},
      {"letter after the version point", Replace(good, "%PDF-1.4", "%PDF-1.x"), kInvalidHeader},
      {"no header", Replace(good, "%PDF-1.4", "%XYZ-1.4"), kInvalidHeader},
      {"no startxref", Replace(good, "startxref", "startxrex"), kNoStartXRef},
      {"startxref beyond the file", Replace(good, "startxref\n" + std::to_string(xrefAt), "startxref\n99999999"),
       kBadTrailer},
      {"startxref into an object", Replace(good, "startxref\n" + std::to_string(xrefAt), "startxref\n17"),
       kBadTrailer},
      {"size beyond the file", Replace(good, "/Size 4", "/Size 900000"), kBadTrailer},
      {"no root", Replace(good, "/Root 1 0 R", "/Rxxx 1 0 R"), kBadTrailer},
      {"catalog without pages", Replace(good, "/Pages 2 0 R", "/Pagex 2 0 R"), kBadCatalog},
      {"encrypted without an identifier", Replace(good, "/Root 1 0 R", "/Root 1 0 R /Encrypt 1 0 R"),
       MakeError(kErrFile, 175)},
      {"truncated", good.substr(0, good.size() / 2), kNoStartXRef},
      {"xref entry beyond the file", Replace(good, "0000000015 00000 n", "0000999999 00000 n"), kBadXRef},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenCode(c.bytes), c.code) << c.name;
}

TEST(FileStructure, TrailerKeywordTolerance) {
  const std::string good = SimpleDocument(1).Build();
  const size_t trailer = good.find("trailer");
  const size_t xref = good.find("xref\n0 ");
  for (int gap : {500, 1500}) {
    // Junk (not white space, which the reader passes) between the entries
    // and the keyword.
    const std::string moved =
        good.substr(0, trailer) + std::string(static_cast<size_t>(gap), 'x') + "\n" + good.substr(trailer);
    (void)xref;
    EXPECT_EQ(OpenCode(moved), gap == 500 ? 0 : kBadTrailer) << gap;
  }
}

TEST(FileStructure, ToleratedDamage) {
  const PdfBuilder doc = SimpleDocument(1);
  const std::string good = doc.Build();
  PdfBuilder commented = doc;
  commented.junk = "%%A comment line\n%%and another\n";
  PdfBuilder prevZero = doc;
  prevZero.trailerExtra = " /Prev 0";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The catalog is the first object, at 15 bytes behind the header.
  ASSERT_NE(good.find("0000000015 00000 n"), std::string::npos);
  const Case cases[] = {
      {"comment lines before the header", commented.Build()},
      {"a garbled xref keyword", Replace(good, "xref\n0 ", "XREF\n0 ")},
      {"junk before a subsection header", Replace(good, "xref\n0 ", "xref\n-- 0 ")},
      {"an offset written with a leading '-'", Replace(good, "0000000015 00000 n", "-000000015 00000 n")},
      {"no obj keyword in a file with a cross-reference stream",
       Replace(doc.BuildWithXRefStream(), "1 0 obj\n", "1 0    \n")},
      {"a classic /Prev of 0 ending the chain", prevZero.Build()},
      {"a stream's /Prev of 0 ending the chain", prevZero.BuildWithXRefStream()},
  };
  for (const Case& c : cases) {
    TestImport importer;
    ASSERT_EQ(OpenBytes(importer, c.bytes), 0) << c.name;
    EXPECT_EQ(importer.GetPageCount(), 1) << c.name;
    EXPECT_EQ(Body(importer, 1).substr(0, 10), "<< /Type /") << c.name;
  }
  // A missing obj keyword is tolerated in cross-reference stream files only.
  EXPECT_EQ(OpenCode(Replace(good, "1 0 obj\n", "1 0    \n")), kBadCatalog);
}

TEST(FileStructure, IncrementalUpdates) {
  PdfBuilder doc = SimpleDocument(1);
  doc.Add("(five)");   // 4
  doc.Add("(six)");    // 5
  doc.Add("(seven)");  // 6
  const std::string base = doc.Build();
  // A classic update frees 4 and rewrites 6: the first section's 4 stays
  // deleted, and a reference to it is the null object.
  const std::string updated = AppendClassicUpdate(base, {{6, "(seven again)"}}, {4}, 7, 1);
  TestImport importer;
  ASSERT_EQ(OpenBytes(importer, updated), 0);
  EXPECT_EQ(Body(importer, 4), "null");
  EXPECT_EQ(Body(importer, 6), "(seven again)");
  EXPECT_EQ(Body(importer, 5), "(six)");

  // A /Prev that leads back to the newest section.
  const auto lastSection = [](const std::string& file) { return file.substr(file.rfind("startxref") + 10); };
  const std::string looped = Replace(updated, "/Prev " + std::to_string(std::stoul(lastSection(base))),
                                     "/Prev " + std::to_string(std::stoul(lastSection(updated))));
  ASSERT_NE(looped, updated);
  EXPECT_EQ(OpenCode(looped), kBadTrailer);
}

TEST(FileStructure, UpdatesWithCrossReferenceStreams) {
  PdfBuilder doc = SimpleDocument(1);
  doc.Add("(five)");  // 4
  doc.Add("(six)");   // 5
  const std::string classic = doc.Build();                  // size 6
  const std::string packed = doc.BuildWithXRefStream({4});  // object stream 6, stream 7: size 8
  struct Case {
    const char* name;
    std::string bytes;
    const char* four;
  };
  const Case cases[] = {
      // A free entry of a newer stream hides the older stream's entry.
      {"stream over stream", AppendXRefStreamUpdate(packed, {{5, "(six again)"}}, {4}, 8, 1), "null"},
      {"classic freeing over stream", AppendClassicUpdate(packed, {{5, "(six again)"}}, {4}, 8, 1), "null"},
      // A /Prev may lead to a section of the other kind: it is read as what it is.
      {"classic over stream", AppendClassicUpdate(packed, {{5, "(six again)"}}, {}, 8, 1), "(five)"},
      {"stream over classic", AppendXRefStreamUpdate(classic, {{5, "(six again)"}}, {}, 6, 1), "(five)"},
  };
  for (const Case& c : cases) {
    TestImport importer;
    ASSERT_EQ(OpenBytes(importer, c.bytes), 0) << c.name;
    EXPECT_EQ(importer.GetPageCount(), 1) << c.name;
    EXPECT_EQ(Body(importer, 4), c.four) << c.name;
    EXPECT_EQ(Body(importer, 5), "(six again)") << c.name;
  }
}

TEST(FileStructure, CrossReferenceStreams) {
  PdfBuilder doc = SimpleDocument(2);
  doc.Add("(packed one)");  // 5
  doc.Add("(plain)");       // 6
  doc.Add("9 0 R");         // 7: a body that is a reference
  doc.Add("(target)");      // 8
  doc.Add("(nine)");        // 9
  TestImport importer;
  const std::string file = doc.BuildWithXRefStream({1, 2, 5, 9});
  ASSERT_EQ(OpenBytes(importer, file), 0);
  EXPECT_EQ(importer.GetPageCount(), 2);
  EXPECT_EQ(Body(importer, 5), "(packed one)");
  EXPECT_EQ(Body(importer, 6), "(plain)");
  EXPECT_EQ(Body(importer, 7), "(nine)");
  EXPECT_EQ(Body(importer, 0), "<none>");
  EXPECT_EQ(Body(importer, 99), "<none>");

  const char* const kBad[] = {"/W [1 2 5]", "/W [1 4 2] /Index [0]"};
  for (const char* w : kBad) EXPECT_EQ(OpenCode(Replace(file, "/W [1 4 2]", w)), kBadTrailer) << w;
  // Without a type field every entry is type 1.
  PdfBuilder plain = doc;
  plain.typeField = false;
  const std::string typeless = plain.BuildWithXRefStream();
  ASSERT_NE(typeless.find("/W [0 4 2]"), std::string::npos);
  TestImport typeOne;
  ASSERT_EQ(OpenBytes(typeOne, typeless), 0);
  EXPECT_EQ(typeOne.GetPageCount(), 2);
  EXPECT_EQ(Body(typeOne, 6), "(plain)");
  EXPECT_EQ(Body(typeOne, 7), "(nine)");
  // An /Index range beyond /Size.
  EXPECT_EQ(OpenCode(Replace(file, "/W [1 4 2]", "/W [1 4 2] /Index [5 20]")), kInvalidStreamValues);
}

TEST(FileStructure, HybridFilesFindObjectsOfTheirStream) {
  PdfBuilder doc = SimpleDocument(2);
  doc.Add("(packed)");  // 5
  doc.Add("(plain)");   // 6
  // The page tree and 5 are only in the stream.
  const std::string hybrid = doc.BuildHybrid({2, 5});
  // The same with the table listing the page tree free: the stream
  // still counts before the section's own free entries.
  const std::string listedFree = Replace(hybrid, "xref\n0 2\n0000000000 65535 f \n0000000015 00000 n \n",
                                         "xref\n0 3\n0000000000 65535 f \n0000000015 00000 n \n0000000000 65535 f \n");
  ASSERT_NE(listedFree, hybrid);
  for (const std::string& file : {hybrid, listedFree}) {
    TestImport importer;
    ASSERT_EQ(OpenBytes(importer, file), 0);
    EXPECT_EQ(importer.GetPageCount(), 2);
    EXPECT_EQ(Body(importer, 5), "(packed)");
    EXPECT_EQ(Body(importer, 6), "(plain)");
  }
  // An update's free entry still hides the stream's object.
  TestImport updated;
  ASSERT_EQ(OpenBytes(updated, AppendClassicUpdate(hybrid, {{6, "(again)"}}, {5}, 9, 1)), 0);
  EXPECT_EQ(Body(updated, 5), "null");
  EXPECT_EQ(Body(updated, 6), "(again)");
  // A /XRefStm that leads nowhere leaves the table alone, which does not
  // list the page tree: null.
  const size_t key = hybrid.rfind("/XRefStm ") + 9;
  const std::string broken = hybrid.substr(0, key) + "0" + hybrid.substr(hybrid.find(' ', key));
  EXPECT_EQ(OpenCode(broken), kBadPageTree);
}

TEST(FileStructure, VersionTwoHeader) {
  PdfBuilder doc = SimpleDocument(1);
  for (const char* header : {"%PDF-2.0\n", "%PDF-1.7\n"}) {
    doc.header = header;
    TestImport importer;
    ASSERT_EQ(OpenBytes(importer, doc.Build()), 0) << header;
    EXPECT_EQ(importer.GetPDFVersion(), header[5] == '2' ? 20 : 7);
    EXPECT_EQ(importer.GetPageCount(), 1);
  }
  EXPECT_EQ(OpenCode(Replace(doc.Build(), "%PDF-1.7", "%PDF-2.x")), kInvalidHeader);
}

TEST(FileStructure, ObjectStreamPairBehindTheData) {
  PdfBuilder doc = SimpleDocument(1);
  doc.Add("(a)");  // 4
  doc.Add("(b)");  // 5
  std::string file = doc.BuildWithXRefStream({4, 5});
  // The pair of object 5 points behind the decoded data (same digit
  // count, so the stream's length stays right).
  ASSERT_NE(file.find("4 0 5 4 "), std::string::npos);
  file = Replace(file, "4 0 5 4 ", "4 0 5 9 ");
  TestImport importer;
  ASSERT_EQ(OpenBytes(importer, file), 0);
  EXPECT_EQ(Body(importer, 4), "(a)");
  EXPECT_EQ(Body(importer, 5), "<none>");
}

TEST(FileStructure, SelfReferencingObjectsEndNull) {
  PdfBuilder doc = SimpleDocument(1);
  doc.Add("5 0 R");  // 4 -> 5
  doc.Add("4 0 R");  // 5 -> 4
  doc.Add("6 0 R");  // 6 -> itself
  TestImport importer;
  ASSERT_EQ(OpenBytes(importer, doc.Build()), 0);
  EXPECT_EQ(Body(importer, 4), "<none>");
  EXPECT_EQ(Body(importer, 6), "<none>");
}

TEST(FileStructure, HostileValuesOpenWithoutHarm) {
  PdfBuilder doc = SimpleDocument(1);
  // Deeply nested arrays and dictionaries in the catalog and the Info.
  doc.objects[0] = "<< /Type /Catalog /Pages 2 0 R /Deep " + std::string(100000, '[') + " >>";
  doc.Add("<< /Title (t) /Deep " + std::string(50000, '<') + " >>");
  doc.trailerExtra = " /Info 4 0 R";
  TestImport importer;
  // Values no reader needs are passed over without descending into them.
  ASSERT_EQ(OpenBytes(importer, doc.Build()), 0);
  EXPECT_EQ(importer.GetPageCount(), 1);
}

TEST(FileStructure, FlateBombInAnObjectStream) {
  // The catalog lies in an object stream that inflates past the cap (made
  // 1 MiB here; the decoder tests show the real one).
  decode_limit_seam::Set(1 << 20);
  PdfBuilder bomb = SimpleDocument(1);
  bomb.streamPadding = size_t{2} << 20;
  bomb.deflateStream = true;
  EXPECT_EQ(OpenCode(bomb.BuildWithXRefStream({1})), kBadCatalog);
  bomb.streamPadding = 1000;
  EXPECT_EQ(OpenCode(bomb.BuildWithXRefStream({1})), 0);
  decode_limit_seam::Set(0);
}

TEST(FileStructure, FilesOfTwoGibibytesAreRefused) {
  // A sparse file: only its size is read before it is refused.
  const std::filesystem::path big = zizi_test::ScratchDir() / "two-gibibytes.pdf";
  std::ofstream(big) << "%PDF-1.4\n";
  std::filesystem::resize_file(big, uint64_t{1} << 31);
  CStream file;
  ASSERT_TRUE(file.OpenA(big.c_str(), "rb", 1));
  TestImport importer;
  EXPECT_EQ(importer.Open(file, 0, "", true), kReadError);
}

namespace {

// One page reading "Junk ok" whose last object before the table is last.
PdfBuilder JunkOkDocument(const std::string& last) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>");
  const std::string content = "BT /F1 24 Tf 20 100 Td (Junk ok) Tj ET";
  b.Add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Add(last);
  return b;
}

std::string Junk(size_t length) { return std::string(length - 1, 'X') + "\n"; }

std::string Digits() {
  std::string a = "[";
  for (int i = 0; i < 30; ++i) a += std::to_string(i % 10) + " ";
  return a + "]";
}

// The offset the file's last startxref gives.
size_t StartXRef(const std::string& file) { return std::stoul(file.substr(file.rfind("startxref") + 9)); }

// Opened from memory through the exports: the open's code and page count.
std::pair<int32_t, int32_t> OpenThroughExports(const std::string& bytes) {
  ImportOutput out("junk_open_only.pdf");
  const int32_t opened = pdfOpenImportBuffer(out.pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr);
  return {opened, opened == 0 ? pdfGetInPageCount(out.pdf) : -1};
}

}  // namespace

// Junk before the header: classic offsets may count from the header, and
// whatever byte stands at the unshifted startxref offset does not decide
// the section's kind; stream offsets count from the file's start.
TEST(FileStructure, JunkBeforeTheHeaderWhateverStandsAtTheUnshiftedOffset) {
  PdfBuilder digits = JunkOkDocument(Digits()), names = JunkOkDocument("[/a /b /c /d /e /f /g /h /i /j]");
  digits.junk = names.junk = Junk(30);
  PdfBuilder plain = JunkOkDocument(Digits());
  std::map<int, std::string> update;
  const std::string updated = "BT /F1 24 Tf 20 100 Td (Junk ok) Tj ET";
  update[4] = "<< /Length " + std::to_string(updated.size()) + " >>\nstream\n" + updated + "\nendstream";
  update[7] = Digits();
  // The word "xref" in a string, as far before the table as the junk is long.
  PdfBuilder quoted = JunkOkDocument("(xref " + std::string(16, '.') + ")");
  const std::string bareQuoted = quoted.Build();
  quoted.junk = Junk(StartXRef(bareQuoted) - (bareQuoted.find("(xref") + 1));
  // An update whose unshifted startxref falls on the "xref" of the
  // startxref before it.
  const std::string updatedPlain = AppendClassicUpdate(plain.Build(), update, {}, 8, 1);
  const size_t collision = StartXRef(updatedPlain) - (plain.Build().rfind("startxref") + 5);
  // A linearized file: its first table stands near the start, after padding.
  const std::filesystem::path plainPath = WriteScratchFile("junk_header_plain.pdf", plain.Build());
  const std::filesystem::path linearPath = ScratchDir() / "junk_header_linearized.pdf";
  ASSERT_EQ(RunTool({"qpdf", "--linearize", plainPath.string(), linearPath.string()}).status, 0);
  const std::string linearized = ReadWholeFile(linearPath);
  // The same with object streams: its streams count from the header too.
  const std::filesystem::path packedPath = ScratchDir() / "junk_header_linearized_packed.pdf";
  ASSERT_EQ(RunTool({"qpdf", "--linearize", "--object-streams=generate", plainPath.string(), packedPath.string()}).status,
            0);
  const std::string linearizedPacked = ReadWholeFile(packedPath);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"digits_after_junk", digits.Build()},
      {"names_after_junk", names.Build()},
      {"digits_without_junk", plain.Build()},
      {"stream_after_junk", digits.BuildWithXRefStream()},
      {"update_after_junk", Junk(30) + AppendClassicUpdate(plain.Build(), update, {}, 8, 1)},
      {"xref_in_a_string", quoted.Build()},
      {"update_on_startxref", Junk(collision) + updatedPlain},
      {"linearized_after_junk", Junk(30) + linearized},
      // Files written whole and then put behind junk: every offset, of
      // tables and streams alike, counts from the header.
      {"streams_from_the_header", Junk(30) + plain.BuildWithXRefStream({3, 5})},
      {"hybrid_after_junk", Junk(30) + plain.BuildHybrid({3, 5})},
      {"linearized_packed_after_junk", Junk(30) + linearizedPacked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Other readers take the files whose offsets count from the header.
    if (std::string(c.name) != "stream_after_junk") {
      const ToolResult input = QpdfCheckBytes(c.bytes);
      EXPECT_EQ(input.status, 0) << input.output;
    }
    ImportOutput out(std::string("junk_header_") + c.name + ".pdf");
    ASSERT_EQ(pdfOpenImportBuffer(out.pdf, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0, nullptr), 0)
        << out.Last();
    EXPECT_EQ(pdfGetInPageCount(out.pdf), 1);
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(PdfToText(out.path, 1).find("Junk ok"), std::string::npos) << PdfToText(out.path, 1);
  }
  // Every length of junk puts another byte at the unshifted offsets.
  for (size_t length = 1; length <= 40; ++length) {
    SCOPED_TRACE(length);
    digits.junk = Junk(length);
    EXPECT_EQ(OpenThroughExports(digits.Build()), std::make_pair(0, 1));
    EXPECT_EQ(OpenThroughExports(digits.BuildWithXRefStream()), std::make_pair(0, 1));
    EXPECT_EQ(OpenThroughExports(Junk(length) + AppendClassicUpdate(plain.Build(), update, {}, 8, 1)),
              std::make_pair(0, 1));
    // A tool that appends to the file counts its own offsets from the
    // file's start, its /Prev still from the header.
    EXPECT_EQ(OpenThroughExports(AppendClassicUpdate(digits.Build(), update, {}, 8, 1)), std::make_pair(0, 1));
    EXPECT_EQ(OpenThroughExports(AppendXRefStreamUpdate(digits.Build(), update, {}, 8, 1)), std::make_pair(0, 1));
    EXPECT_EQ(OpenThroughExports(Junk(length) + linearized), std::make_pair(0, 1));
    EXPECT_EQ(OpenThroughExports(Junk(length) + linearizedPacked), std::make_pair(0, 1));
    EXPECT_EQ(OpenThroughExports(Junk(length) + plain.BuildWithXRefStream({3, 5})), std::make_pair(0, 1));
    EXPECT_EQ(OpenThroughExports(Junk(length) + plain.BuildHybrid({3, 5})), std::make_pair(0, 1));
  }
}
