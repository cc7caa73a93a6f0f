// Stored objects of an imported font edited before the document is
// written: a key replaced, removed and added (with an escaped name), a
// stream's dictionary and data replaced, a new stream object referred to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "document/raw_object_edit.h"
#include "import/import_errors.h"
#include "import/import_output.h"
#include "kestrova.h"

namespace zizi_test {
namespace {

using ZADADU::RawObject;

// Builds a small PDF around a real TrueType font, imports its page, edits the font's stored
// objects in memory, then writes the document and has outside tools read the result back. The
// objects are reached by following references from the font dictionary to its descriptor and on to
// the font program. The edits have to fall between pdfImportPageEx, after which the objects can be
// looked up, and pdfCloseFile, after which the file is checked. A second test hands the same
// editing functions objects that hold no dictionary.
const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The dictionaries refer to each other by fixed numbers (font 5, descriptor 6, program 7), so the
// order of the list must not change. The descriptor carries a PDF comment between two keys, which
// the key edits have to cope with; its newline ends the comment, otherwise /FontBBox would be
// swallowed.
std::string TrueTypePage(const std::string& program) {
  std::string widths;
  // One width per code from /FirstChar 32 to /LastChar 126, so 126 - 32 + 1 = 95 entries.
  for (int c = 32; c <= 126; ++c) widths += "556 ";
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 24 Tf 10 40 Td (Hello) Tj ET",
                 {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 "
                  "/Widths [" + widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                  "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 % a comment\n"
                  "/FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                  "/CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
                  Stream(program, "/Length1 " + std::to_string(program.size()))});
}

TEST(RawObjectEdit, KeysAndStreamsOfAnImportedFontAreWrittenAsEdited) {
  if (!std::filesystem::exists(kSans)) GTEST_SKIP() << "no Liberation fonts";
  const std::string program = ReadWholeFile(kSans);
  const std::filesystem::path source = WriteScratchFile("raw-edit-source.pdf", TrueTypePage(program));
  // The source must pass on its own, so that a failing check of the output points to the import or
  // the edits.
  ASSERT_EQ(QpdfCheck(source).status, 0);
  ImportOutput out("raw-edit-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();

  ZADADU::CPDF& doc = *ZADADU::DocumentOf(out.pdf);
  ASSERT_EQ(doc.Imported()->fonts.GetCount(), 1);
  RawObject* font = doc.Imported()->fonts[0]->dict;
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(ZADADU::FindRawReference(*font, "/Widths"), nullptr);  // a direct array
  RawObject* descriptor = ZADADU::FindRawReference(*font, "/FontDescriptor");
  ASSERT_NE(descriptor, nullptr);
  RawObject* file = ZADADU::FindRawReference(*descriptor, "/FontFile2");
  ASSERT_NE(file, nullptr);
  // The state before the edits: without it, finding /CIDSet later would not prove that the edit
  // added it.
  EXPECT_TRUE(ZADADU::HasRawKey(*file, "/Length1"));
  EXPECT_FALSE(ZADADU::HasRawKey(*descriptor, "/CIDSet"));

  // The descriptor: a value replaced, a key removed, an escaped key added
  // and a new stream referred to.
  EXPECT_EQ(ZADADU::SetRawKey(*descriptor, "/ItalicAngle", "-12"), 0);
  EXPECT_EQ(ZADADU::RemoveRawKey(*descriptor, "/StemV"), 0);
  // Removing a key that is absent also returns 0, so callers need not look first.
  EXPECT_EQ(ZADADU::RemoveRawKey(*descriptor, "/NotThere"), 0);
  EXPECT_EQ(ZADADU::SetRawKey(*descriptor, "/Odd Key(1)", "/Value"), 0);
  // The new object gets its stream before keys are set in it, because SetRawKey refuses an object
  // without a dictionary, as the next test shows.
  RawObject* set = doc.NewRawObject();
  ASSERT_NE(set, nullptr);
  const uint8_t bits[2] = {0xF0, 0x01};
  ASSERT_EQ(ZADADU::ReplaceRawStream(*set, "", bits, 2, doc.compressionLevel), 0);
  ASSERT_EQ(ZADADU::SetRawKeyReference(*descriptor, "/CIDSet", set), 0);
  // The lookup gives back the very object that was set, not a copy, so later changes through set
  // reach what the descriptor refers to.
  EXPECT_EQ(ZADADU::FindRawReference(*descriptor, "/CIDSet"), set);
  // Set twice: one entry.
  ASSERT_EQ(ZADADU::SetRawKeyReference(*descriptor, "/CIDSet", set), 0);
  // The program stream: dictionary and data new, written compressed.
  ASSERT_EQ(ZADADU::ReplaceRawStream(*file, ("/Length1 " + std::to_string(program.size())).c_str(),
                                     reinterpret_cast<const uint8_t*>(program.data()),
                                     static_cast<uint32_t>(program.size()), 1),
            0);
  EXPECT_EQ(ZADADU::SetRawKey(*file, "/Comment", "(in a stream)"), 0);
  // The second call replaces the first value, so the script must read 3. The number need not match
  // the two data bytes, since it only shows which call won.
  EXPECT_EQ(ZADADU::SetRawKey(*set, "/Length1", "2"), 0);
  EXPECT_EQ(ZADADU::SetRawKey(*set, "/Length1", "3"), 0);

  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;

  // Takes the written file and the original font as arguments. read_bytes returns decoded data, so
  // the comparisons hold whether or not a stream was compressed. The objgen comparison shows that
  // the set was written as an object of its own.
  const char* script = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
d = [o for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and o.get("/Type") == "/FontDescriptor"][0]
f = d.FontFile2
print("angle", int(d.ItalicAngle), "stemv", "/StemV" in d, "odd", str(d["/Odd Key(1)"]))
print("set", d.CIDSet.read_bytes().hex(), int(d.CIDSet.Length1), d.CIDSet.objgen != d.objgen)
print("file", str(f.Filter), int(f.Length1), f.read_bytes() == open(sys.argv[2], "rb").read(), str(f.Comment))
)PY";
  const ToolResult read = RunTool({"/usr/bin/python3", "-c", script, out.path.string(), kSans});
  ASSERT_EQ(read.status, 0) << read.output;
  EXPECT_NE(read.output.find("angle -12 stemv False odd /Value"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("set f001 3 True"), std::string::npos) << read.output;
  // /FlateDecode comes from the level 1 given to ReplaceRawStream; the True means the decoded
  // program equals the font file byte for byte.
  EXPECT_NE(read.output.find("file /FlateDecode " + std::to_string(program.size()) + " True in a stream"),
            std::string::npos)
      << read.output;
  // The escaped key as written.
  EXPECT_NE(ReadWholeFile(out.path).find("/Odd#20Key#281#29"), std::string::npos);
  const ToolResult fonts = RunTool({"pdffonts", out.path.string()});
  EXPECT_NE(fonts.output.find(" yes "), std::string::npos) << fonts.output;
  EXPECT_NE(PdfToText(out.path, 1).find("Hello"), std::string::npos);
}

// The first object holds only a name, the second has no chunks at all. Setting a key fails with
// kBadDictionary in both cases, while a lookup in the first just returns null, the same answer as
// for a missing key.
TEST(RawObjectEdit, ObjectsThatAreNoDictionaryAreRefused) {
  RawObject name;
  ZADADU::ImportedDataChunk* chunk = name.chunks.AddNew();
  ASSERT_NE(chunk, nullptr);
  ASSERT_EQ(chunk->SetData("/Name", 5), 0);
  EXPECT_EQ(ZADADU::SetRawKey(name, "/Key", "1"), ZADADU::kBadDictionary);
  EXPECT_EQ(ZADADU::FindRawReference(name, "/Key"), nullptr);
  RawObject empty;
  EXPECT_EQ(ZADADU::SetRawKey(empty, "/Key", "1"), ZADADU::kBadDictionary);
}

}  // namespace
}  // namespace zizi_test
