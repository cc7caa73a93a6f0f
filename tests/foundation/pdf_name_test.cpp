#include "foundation/pdf_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/resource_names.h"
#include "foundation/stream.h"
#include "support/alloc_failure.h"

using namespace ZADADU;

namespace {

std::string Written(const PDFName& name) {
  CStream out(128);
  EXPECT_GE(name.Write(out), 0);
  return std::string(reinterpret_cast<const char*>(out.GetPointerAt(0)), out.GetBufferSize());
}

std::string Stored(const PDFName& name) { return std::string(name.text, name.Length()); }

EngineResult ParseText(PDFName& name, const std::string& text, size_t* stop = nullptr) {
  std::vector<uint8_t> in(text.begin(), text.end());
  const uint8_t* cursor = nullptr;
  EngineResult r = name.Parse(in.data(), in.data() + in.size(), &cursor);
  if (stop) *stop = static_cast<size_t>(cursor - in.data());
  return r;
}

TEST(PDFName, SetStoresOneLeadingSlash) {
  PDFName a, b;
  ASSERT_EQ(a.Set("Font", 4, false), 0);
  ASSERT_EQ(b.Set("/Font", 5, false), 0);
  EXPECT_EQ(Stored(a), "/Font");
  EXPECT_EQ(a.lengthAndFlags, 5u);
  EXPECT_EQ(Stored(b), "/Font");
  ASSERT_EQ(a.Set("X", 1, true), 0);
  EXPECT_EQ(a.lengthAndFlags, 2u | PDFName::kToPdfDoc);
  {
    zizi_test::FailAllocations fail;
    EXPECT_EQ(a.Set("Other", 5, false), kOutOfMemory);
  }
  EXPECT_EQ(Stored(a), "/X");  // the old name stays
  ASSERT_EQ(a.Set("", 0, false), 0);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(Written(a), "/Null");
}

TEST(PDFName, WritingRulesByKind) {
  struct {
    const char* text;
    bool toPdfDoc;
    const char* written;
  } const cases[] = {
      {"A B", false, "/A#20B"},
      {"\xE9", false, "/#C3#A9"},           // plain: escaped UTF-8
      {"\xE9", true, "/#E9"},               // PDFDocEncoding
      {"\x80", true, "/#A0"},               // the euro's PDFDocEncoding code
      {"a#b%c(d)e/f<g>h[i]j{k}l", false, "/a#23b#25c#28d#29e#2Ff#3Cg#3Eh#5Bi#5Dj#7Bk#7Dl"},
      {"\x7F", false, "/#E2#80#A2"},        // 0x7F is a bullet in the code page
      {"\x01~", false, "/#01~"},
  };
  for (const auto& c : cases) {
    PDFName n;
    ASSERT_EQ(n.Set(c.text, static_cast<uint32_t>(std::strlen(c.text)), c.toPdfDoc), 0);
    EXPECT_EQ(Written(n), c.written) << c.text;
  }
}

TEST(PDFName, ParseStopsAtTokenEnds) {
  struct {
    std::string text;
    EngineResult result;
    std::string stored;
    size_t stop;
  } const cases[] = {
      {"/Type/Page", 4, "/Type", 5},
      {"/ x", 0, "/", 1},
      {"/A#20B", 3, "/A B", 6},
      {"/A#23B", 3, "/A#B", 6},
      {"Name(", 3, "Name", 4},
      {"/A#4", 3, "/A#4", 4},     // an incomplete escape stays as it is
      {"/A#", 2, "/A#", 3},       // never a zero byte
      {"/A#zz", 4, "/A#zz", 5},
      {"/#e9#C3", 2, "/\xE9\xC3", 7},
  };
  for (const auto& c : cases) {
    PDFName n;
    size_t stop = 99;
    EXPECT_EQ(ParseText(n, c.text, &stop), c.result) << c.text;
    EXPECT_EQ(Stored(n), c.stored) << c.text;
    EXPECT_EQ(stop, c.stop) << c.text;
    EXPECT_EQ(n.lengthAndFlags, c.stored.size() | PDFName::kFromFile) << c.text;
  }
  PDFName kept;
  ASSERT_EQ(kept.Set("Old", 3, false), 0);
  EXPECT_EQ(ParseText(kept, " /X"), kNullString);
  EXPECT_EQ(ParseText(kept, ""), kNullString);
  EXPECT_EQ(Stored(kept), "/Old");
}

TEST(PDFName, ReadNamesWriteBackTheSame) {
  // Names with blanks, '#', '/', controls and bytes above 127: write, parse,
  // write gives the same text, and the parsed bytes survive a second round.
  // (A read name writes the byte 0x80 raw, so characters whose UTF-8 form
  // holds it, such as U+2022, take another but equal spelling on the second
  // round; they are left out here.)
  const char* texts[] = {"A B", "a#b", "x/y", "\xE9t\xE9\xFF", "\x80\x9C", "tab\there",
                         "%()<>[]{}"};
  for (const char* text : texts) {
    for (bool pdfDoc : {false, true}) {
      PDFName set, parsed, again;
      ASSERT_EQ(set.Set(text, static_cast<uint32_t>(std::strlen(text)), pdfDoc), 0);
      std::string first = Written(set);
      ASSERT_GE(ParseText(parsed, first), 0) << first;
      std::string second = Written(parsed);
      EXPECT_EQ(second, first) << text;
      ASSERT_GE(ParseText(again, second), 0);
      EXPECT_EQ(Stored(again), Stored(parsed)) << text;
      EXPECT_EQ(second.find("#00"), std::string::npos) << second;
    }
  }
  // 0x7F and 0x80 of a read name are written raw.
  PDFName raw;
  ASSERT_GE(ParseText(raw, "/a\x7F\x80\x81"), 0);
  EXPECT_EQ(Written(raw), "/a\x7F\x80#81");
}

TEST(PDFName, WriteKeyedCopyAndLongNames) {
  PDFName empty;
  CStream out(128);
  EXPECT_EQ(empty.WriteKeyed("/Font", out), 10);
  PDFName n;
  ASSERT_EQ(n.Set("F1", 2, false), 0);
  EXPECT_EQ(n.WriteKeyed("/BaseFont", out), 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetPointerAt(0)), out.GetBufferSize()),
            "/Font/Null/BaseFont/F1");

  PDFName copy;
  ASSERT_EQ(copy.Set("old", 3, false), 0);
  ASSERT_EQ(n.CopyTo(copy), 0);
  EXPECT_EQ(Stored(copy), "/F1");
  ASSERT_EQ(empty.CopyTo(copy), 0);
  EXPECT_TRUE(copy.IsEmpty());

  // A long name is written whole, not cut at one formatted write.
  std::string longText(3000, '\xE9');
  PDFName big;
  ASSERT_EQ(big.Set(longText.data(), 3000, false), 0);
  EXPECT_EQ(Written(big).size(), 1 + 3000u * 6);
}

class Owner : public CResourceOwner {
 public:
  const char* GetResourceName() const override { return "/F0"; }
  int32_t GetObjectNumber() const override { return 7; }
};

TEST(ResourceNameList, ListsNamesOnceAndWritesEntries) {
  Owner owner;
  ResourceNameList list(&owner);
  EXPECT_EQ(list.AddName("/F1", 3), 0);
  EXPECT_EQ(list.AddName("/F2", 3), 0);
  EXPECT_EQ(list.AddName("/F1", 3), 0);
  EXPECT_FALSE(list.Contains("/F0"));  // not until the owner's name is added
  EXPECT_EQ(list.AddName("/F0", 3), 0);
  EXPECT_TRUE(list.ownerNameUsed);
  EXPECT_TRUE(list.Contains("/F0"));
  EXPECT_TRUE(list.Contains("/F2"));
  EXPECT_FALSE(list.Contains("/F"));
  const uint8_t token[] = {'/', 'F', '1', ' '};
  EXPECT_TRUE(list.ContainsToken(token, token + 3));
  EXPECT_FALSE(list.ContainsToken(token, token + 4));

  CStream out(128);
  EXPECT_GT(list.WriteEntries(out), 0);
  EXPECT_GT(list.WriteEntriesFor(out, 12), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetPointerAt(0)), out.GetBufferSize()),
            "/F1 7 0 R/F2 7 0 R/F0 7 0 R/F1 12 0 R/F2 12 0 R/F0 12 0 R");

  zizi_test::FailAllocations fail;
  EXPECT_EQ(list.AddName("/F9", 3), kOutOfMemory);
  EXPECT_FALSE(list.Contains("/F9"));
}

}  // namespace
