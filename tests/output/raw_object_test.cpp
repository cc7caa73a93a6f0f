// Objects kept as stored PDF syntax: blank compaction, each chunk kind,
// references written after their object, and a stored object in a file.
#include <gtest/gtest.h>

#include <string>

#include "file_writer_fixture.h"
#include "output/document_dictionaries.h"
#include "support/pdf_check.h"

using namespace ZADADU;
using namespace writer_test;

namespace {

// CompactTokens works in place and returns the new length, so the bytes come by value and whatever
// is left past that length is cut off.
std::string Compact(std::string bytes) {
  const int32_t n = CompactTokens(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  return bytes.substr(0, static_cast<size_t>(n));
}

// The chunk belongs to raw.chunks and is appended, so the order of calls is the order of output.
// Empty bytes skip SetData and leave the chunk without data, which is what the reference kinds
// pass; they carry a target instead.
ImportedDataChunk* AddChunk(RawObject& raw, int32_t kind, const std::string& bytes, RawObject* target = nullptr) {
  ImportedDataChunk* chunk = raw.chunks.AddNew();
  chunk->kind = kind;
  chunk->target = target;
  if (!bytes.empty()) {
    EXPECT_EQ(chunk->SetData(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  }
  return chunk;
}

// A number fixed beforehand lets the expected bytes spell out "8 0 obj" or "9 0 R".
void Number(RawObject& raw, int32_t number) { raw.id.AssignNumber(number, false, true); }

}  // namespace

TEST(RawObject, BlanksBetweenTokens) {
  // A blank goes where a delimiter already parts the tokens, and runs shrink to one elsewhere:
  // "/Rotate   90  " gives "/Rotate 90", its trailing blanks dropped. A leading blank stays, as in
  // " true".
  const std::pair<const char*, const char*> cases[] = {
      {"/Type  /Page \r\n /Rotate   90  ", "/Type/Page/Rotate 90"},
      {"[ 1 2 ]", "[1 2]"},
      {"<< /A 1 >>", "<</A 1>>"},
      {" true", " true"},
      {"1 -2 +3 .5", "1 -2 +3 .5"},  // numbers never run together
      {"/A 1 % note\r/B 2", "/A 1/B 2"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(Compact(in), out) << in;
  // The lengths are explicit because a C string would end at the NUL. NUL and space together count
  // as one run, so one blank is left.
  EXPECT_EQ(Compact(std::string("/A\0 1", 5)), "/A 1");
  EXPECT_EQ(Compact(std::string("/A\t\0\x01/B", 7)), "/A/B");
}

TEST(RawObject, ChunksOfEachKind) {
  CPDF pdf;
  StartInMemory(pdf);
  AddPages(pdf, 2);
  pdf.pages[0]->header.number = 40;
  pdf.pages[1]->header.number = 41;
  RawObject other, page1, outside, raw;
  Number(other, 9);
  // Page indexes count from 0, so index 1 is the page numbered 41 and is written as "41 0 R".
  page1.pageIndex = 1;
  // No page has index -3; the number itself is written in place of a reference, giving
  // "/Pages[-3]".
  outside.pageIndex = -3;
  Number(raw, 8);
  AddChunk(raw, ImportedDataChunk::kTokens, "<< /Type   /Annot /Rect [ 0 0 ");
  // Neither this chunk nor the next holds a blank where they meet, yet two are expected between 10
  // and 20: compaction works within a chunk, not across the join.
  AddChunk(raw, ImportedDataChunk::kTokensBlank, "10");
  AddChunk(raw, ImportedDataChunk::kTokens, "20 ] /P");
  AddChunk(raw, ImportedDataChunk::kPageReference, "", &page1);
  AddChunk(raw, ImportedDataChunk::kTokens, "/Pages[");
  AddChunk(raw, ImportedDataChunk::kPageReference, "", &outside);
  AddChunk(raw, ImportedDataChunk::kTokens, "]/Kids[");
  AddChunk(raw, ImportedDataChunk::kReference, "", &other);
  AddChunk(raw, ImportedDataChunk::kReference, "", &other);
  AddChunk(raw, ImportedDataChunk::kTokens, "");  // empty: the next reference is still spaced
  AddChunk(raw, ImportedDataChunk::kReference, "", &other);
  AddChunk(raw, ImportedDataChunk::kTokens, "]/T");
  // A string chunk holds the plain text; the writer adds the outer parentheses and escapes the
  // inner ones.
  AddChunk(raw, ImportedDataChunk::kString, "a(b)");
  AddChunk(raw, ImportedDataChunk::kVerbatim, "/V  1");
  AddChunk(raw, ImportedDataChunk::kTokens, ">>");
  AddChunk(other, ImportedDataChunk::kTokens, "<</Self ");
  AddChunk(other, ImportedDataChunk::kReference, "", &raw);
  AddChunk(other, ImportedDataChunk::kTokens, ">>");
  // Writing raw also writes other, which it references. The three references and the one leading
  // back to raw still give each object once, hence two xref entries.
  ASSERT_EQ(pdf.WriteRawObject(&raw, false), 0);
  EXPECT_EQ(MemoryBytes(pdf),
            "8 0 obj\r<</Type/Annot/Rect[0 0 10  20]/P 41 0 R/Pages[-3]/Kids[9 0 R 9 0 R 9 0 R]/T (a\\(b\\))/V  1>>"
            "\rendobj\r"
            "9 0 obj\r<</Self 8 0 R>>\rendobj\r");
  EXPECT_EQ(pdf.writer.xref.GetCount(), 2);
  EXPECT_EQ(pdf.WriteRawObject(&raw, false), 0) << "written once";
  EXPECT_EQ(pdf.writer.xref.GetCount(), 2);
}

TEST(RawObject, StreamDataEndsTheObject) {
  CPDF pdf;
  StartInMemory(pdf);
  RawObject raw;
  Number(raw, 3);
  // The dictionary is left open on purpose: the stream chunk makes the writer add "/Length 12>>",
  // 12 being the bytes of "0 0 1 1 re f".
  AddChunk(raw, ImportedDataChunk::kTokens, "<</Type/XObject/Subtype/Form/BBox[0 0 1 1]");
  ImportedDataChunk* data = AddChunk(raw, ImportedDataChunk::kStreamData, "0 0 1 1 re f");
  ASSERT_EQ(pdf.WriteRawObject(&raw, false), 0);
  EXPECT_EQ(MemoryBytes(pdf),
            "3 0 obj\r<</Type/XObject/Subtype/Form/BBox[0 0 1 1]/Length 12>>stream\r\n0 0 1 1 re f"
            "\nendstream\r\nendobj\r")
      << "the stored bytes keep their length; the end of line before endstream is the writer's";
  EXPECT_EQ(data->data, nullptr) << "the stream writer took the bytes";
}

TEST(RawObject, NumberingFollowsTheWritingOrder) {
  RawObject a, b, c, page;
  page.pageIndex = 0;
  AddChunk(a, ImportedDataChunk::kReference, "", &b);
  AddChunk(a, ImportedDataChunk::kPageReference, "", &page);
  AddChunk(a, ImportedDataChunk::kReference, "", &c);
  AddChunk(b, ImportedDataChunk::kReference, "", &a);  // a cycle ends at a
  // Numbers follow the references from 5: a, b and c take 5, 6 and 7, and the result 8 is the next
  // free number.
  EXPECT_EQ(a.AssignNumbers(5, false, true, false), 8);
  EXPECT_EQ(a.id.Number(), 5);
  EXPECT_EQ(b.id.Number(), 6);
  EXPECT_EQ(c.id.Number(), 7);
  EXPECT_FALSE(page.id.IsNumbered()) << "a page index is never numbered";
  RawObject d;
  AddChunk(d, ImportedDataChunk::kReference, "", &a);
  // The only reference of d leads to a, which has its number already, so nothing is used up and 20
  // comes back.
  EXPECT_EQ(d.AssignNumbers(20, false, true, true), 20) << "skipSelf numbers only what is new";
  EXPECT_FALSE(d.id.IsNumbered());
}

TEST(RawObject, StoredTransitionOfAPageInAFile) {
  FixedWorld world;
  CPDF pdf;
  StartInMemory(pdf);
  AddPages(pdf, 2);
  RawObject transition;
  AddChunk(transition, ImportedDataChunk::kTokens, "<< /S /Dissolve /D 2 >>");
  pdf.pages[1]->transition = &transition.id;
  ASSERT_EQ(pdf.CloseFile(), 0);
  const std::string file = MemoryBytes(pdf);
  // The transition has no number until CloseFile gives it one, so the expected text is built
  // afterwards.
  const std::string reference = "/Trans " + std::to_string(transition.id.Number()) + " 0 R";
  EXPECT_NE(file.find(reference), std::string::npos);
  EXPECT_NE(file.find(std::to_string(transition.id.Number()) + " 0 obj\r<</S/Dissolve/D 2>>\rendobj\r"),
            std::string::npos);
  const zizi_test::ToolResult check = zizi_test::QpdfCheckBytes(file);
  EXPECT_EQ(check.status, 0) << check.output;
  // transition is declared after pdf and is destroyed first; clearing the pointer keeps the page
  // from holding a dangling one while pdf is torn down.
  pdf.pages[1]->transition = nullptr;
}
