/*
 * Checks a string holder that keeps its text either as 8-bit characters or as 16-bit units, and a
 * plain byte buffer. The tests set one form, convert, move or compare it, and read the public
 * fields directly, since a change of form must clear the other pointer. Output goes through a
 * writer without encryption into a memory stream, where the exact bytes can be compared. Forced
 * allocation failures show which calls keep the old text and which leave the holder empty.
 */
#include "foundation/dual_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/alloc.h"
#include "foundation/byte_buffer.h"
#include "foundation/stream.h"
#include "foundation/string_writer.h"
#include "support/alloc_failure.h"

using namespace ZADADU;

namespace {

// The length is passed explicitly because the output may contain zero bytes.
std::string Contents(CStream& s) {
  return std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize());
}

// Writes strings unencrypted: the bytes in parentheses, or FE FF and the
// big-endian units. Escaping belongs to the security handler.
class PlainWriter : public CStringWriter {
 public:
  EngineResult WriteEncryptedString(CStream& out, const uint8_t* bytes, uint32_t n,
                                    int32_t objectNumber) override {
    // Kept so that a test can see that the object number reached the writer.
    lastObject = objectNumber;
    std::string s = "(" + std::string(reinterpret_cast<const char*>(bytes), n) + ")";
    return out.Write(s.data(), static_cast<uint32_t>(s.size()));
  }
  EngineResult WriteEncryptedStringW(CStream& out, const char16_t* units, uint32_t n,
                                     int32_t objectNumber) override {
    lastObject = objectNumber;
    std::string s = "(\xFE\xFF";
    // High byte first, as the mark FE FF announces: U+0410 goes out as 04 10.
    for (uint32_t i = 0; i < n; ++i) {
      s += static_cast<char>(units[i] >> 8);
      s += static_cast<char>(units[i] & 0xFF);
    }
    s += ")";
    return out.Write(s.data(), static_cast<uint32_t>(s.size()));
  }
  int32_t lastObject = 0;
};

TEST(DualString, SetCopiesAndReplacesOnlyAfterSuccess) {
  DualString s;
  ASSERT_EQ(s.SetW(u"wide", 4), 0);
  // Setting the 8-bit form over a wide one releases the wide text, so only one pointer is set at a
  // time.
  ASSERT_EQ(s.SetA("abc", 3), 0);
  EXPECT_STREQ(s.ansi, "abc");
  EXPECT_EQ(s.wide, nullptr);
  EXPECT_EQ(s.length, 3u);
  {
    zizi_test::FailAllocations fail;
    EXPECT_EQ(s.SetW(u"xyz!", 4), kOutOfMemory);
    EXPECT_EQ(s.ToUnicode(), kOutOfMemory);
  }
  EXPECT_STREQ(s.ansi, "abc");  // unchanged by both failures
  EXPECT_EQ(s.length, 3u);
  {
    zizi_test::FailAllocations fail;
    EXPECT_EQ(s.SetAnsiAsUnicode("q", 1), kOutOfMemory);
  }
  EXPECT_TRUE(s.IsEmpty());  // frees first, so a failure leaves it empty
}

TEST(DualString, FormConversions) {
  DualString s;
  // The literal is split because "a" is a hex digit and would otherwise join the escape. Byte 80
  // is the euro sign in Windows-1252, hence U+20AC.
  ASSERT_EQ(s.SetAnsiAsUnicode("\x80" "a", 2), 0);
  EXPECT_EQ(std::u16string(s.wide), u"\u20ACa");
  ASSERT_EQ(s.ToAnsi(), 0);
  EXPECT_STREQ(s.ansi, "\x80" "a");
  EXPECT_EQ(s.wide, nullptr);

  ASSERT_EQ(s.SetW(u"\u0141x", 2), 0);
  // Keeps the low byte of each unit without consulting the code page: U+0141 becomes 41, the
  // letter A.
  ASSERT_EQ(s.ToLowBytes(), 0);
  EXPECT_STREQ(s.ansi, "\x41x");

  // AnsiToPdfDoc runs once; PdfDocToAnsi brings the euro back.
  ASSERT_EQ(s.SetA("\x80\x85", 2), 0);
  s.AnsiToPdfDoc();
  // The pdfDocEncoded flag stops the second call. Without it the A0 made from 80 would be
  // converted again, as if it were a Windows-1252 no-break space.
  s.AnsiToPdfDoc();
  EXPECT_STREQ(s.ansi, "\xA0\x83");
  EXPECT_EQ(s.pdfDocEncoded, 1);
  s.PdfDocToAnsi();
  EXPECT_STREQ(s.ansi, "\x80\x85");
  EXPECT_EQ(s.pdfDocEncoded, 0);
}

TEST(DualString, StripSpaces) {
  DualString s;
  // The no-break space A0 is removed like an ordinary space, so six bytes shrink to three.
  ASSERT_EQ(s.SetA("a \xA0" "b\xA0" "c", 6), 0);
  s.StripSpaces();
  EXPECT_STREQ(s.ansi, "abc");
  EXPECT_EQ(s.length, 3u);
  ASSERT_EQ(s.SetW(u" a\u00A0b ", 5), 0);
  s.StripSpaces();
  EXPECT_EQ(std::u16string(s.wide), u"ab");
  EXPECT_EQ(s.length, 2u);
}

TEST(DualString, AdoptMoveDetachAndCopy) {
  DualString a, b;
  // Three characters and the terminating zero. AdoptA takes the block over and clears the caller's
  // pointer, leaving one owner; its last argument becomes the pdfDocEncoded flag.
  char* block = static_cast<char*>(MemAlloc(4));
  std::memcpy(block, "xyz", 4);
  a.AdoptA(&block, 3, 1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(a.pdfDocEncoded, 1);

  ASSERT_EQ(a.CopyTo(b), 0);
  EXPECT_TRUE(a.Equals(b));
  EXPECT_EQ(b.pdfDocEncoded, 1);
  EXPECT_EQ(a.CopyToChecked(nullptr), 0);

  DualString empty;
  EXPECT_EQ(empty.CopyTo(b), 0);
  EXPECT_STREQ(b.ansi, "xyz");  // an empty holder copies nothing

  a.MoveTo(b);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.length, 0u);
  EXPECT_STREQ(b.ansi, "xyz");

  char* ansi = nullptr;
  char16_t* wide = nullptr;
  uint32_t length = 0;
  // The block now belongs to the caller, who has to free it.
  b.Detach(&ansi, &wide, &length);
  EXPECT_STREQ(ansi, "xyz");
  EXPECT_EQ(length, 3u);
  EXPECT_TRUE(b.IsEmpty());
  std::free(ansi);
}

TEST(DualString, Comparisons) {
  DualString cafe;
  ASSERT_EQ(cafe.SetA("Caf\xE9", 4), 0);
  EXPECT_EQ(cafe.CompareA("Caf\xE9"), 0);
  EXPECT_NE(cafe.CompareA("Cafe"), 0);
  // Each byte is compared as a code value with the unit, so E9 equals U+00E9.
  EXPECT_EQ(cafe.CompareW(u"Caf\u00E9"), 0);

  DualString wide;
  ASSERT_EQ(wide.SetW(u"Caf\u00E9", 4), 0);
  EXPECT_EQ(cafe.Compare(wide), 0);  // mixed forms compare code values
  EXPECT_EQ(wide.Compare(cafe), 0);
  EXPECT_EQ(wide.CompareA("Caf\xE9"), 0);

  DualString empty, empty2;
  EXPECT_EQ(empty.Compare(empty2), 0);
  // An empty holder against a filled one gives -1 from either side, so Compare tells equal from
  // different but cannot serve as a sort order.
  EXPECT_EQ(empty.Compare(cafe), -1);
  EXPECT_EQ(cafe.Compare(empty), -1);
  EXPECT_EQ(cafe.CompareChecked(nullptr), -1);
  EXPECT_EQ(empty.CompareA("x"), -1);

  // Lengths first, whatever the content.
  EXPECT_EQ(cafe.CompareBytes("abc", 3), 1);
  DualString three;
  ASSERT_EQ(three.SetA("zzz", 3), 0);
  // The shorter text is less even though z sorts after a; content decides only when the lengths
  // match, as in the next check.
  EXPECT_EQ(three.CompareBytes("aaaa", 4), -1);
  EXPECT_EQ(three.CompareBytes("zzy", 3), 1);
  EXPECT_EQ(three.CompareBytes(nullptr, 3), -1);
  EXPECT_EQ(wide.CompareUnits(u"Caf\u00E9", 4), 0);
  EXPECT_EQ(empty.CompareUnits(u"a", 1), -1);

  EXPECT_FALSE(cafe.Equals(wide));  // different forms
}

// "AAB" holds "ab" only from index 1, so the search must start again after a partial match. An
// empty needle is found in an empty holder but not in a filled one.
TEST(DualString, ContainsNoCase) {
  struct {
    const char* haystack;
    const char16_t* wideHaystack;
    const char* needle;
    bool found;
  } const cases[] = {
      {"AAB", nullptr, "ab", true},
      {nullptr, nullptr, "", true},
      {"x", nullptr, "", false},
      {"abc", nullptr, "abcd", false},
      {"\xE9t\xE9", nullptr, "\xC9", false},  // 8-bit on both sides folds ASCII only
      {nullptr, u"x\u20ACY", "\x80y", true},  // bytes go through the code page
      {nullptr, u"HELLO", "llo", true},
  };
  for (const auto& c : cases) {
    DualString h, n;
    // A null haystack or an empty needle is never set, so these cases run on holders that are
    // really empty.
    if (c.haystack) {
      ASSERT_EQ(h.SetA(c.haystack, static_cast<uint32_t>(std::strlen(c.haystack))), 0);
    }
    if (c.wideHaystack) {
      ASSERT_EQ(h.SetW(c.wideHaystack, static_cast<uint32_t>(std::char_traits<char16_t>::length(
                                           c.wideHaystack))),
                0);
    }
    if (*c.needle) {
      ASSERT_EQ(n.SetA(c.needle, static_cast<uint32_t>(std::strlen(c.needle))), 0);
    }
    EXPECT_EQ(h.ContainsNoCase(n), c.found) << (c.haystack ? c.haystack : "(wide)") << " / "
                                           << c.needle;
  }
}

TEST(DualString, WritesThroughTheStringWriter) {
  CStream out(128);
  PlainWriter writer;
  DualString s;
  // 8-bit text is written in PDFDocEncoding, which is why byte 80 appears as A0 in the output
  // below.
  ASSERT_EQ(s.SetA("\x80" "1", 2), 0);
  EXPECT_GT(s.WriteEncrypted("/Title", 6, out, writer, 12), 0);
  EXPECT_EQ(writer.lastObject, 12);
  ASSERT_EQ(s.SetW(u"\u0410", 1), 0);
  EXPECT_GT(s.WriteEncrypted("/Subject", 8, out, writer, 13), 0);
  DualString empty;
  EXPECT_GT(empty.WriteEncrypted("/X", 2, out, writer, 14), 0);
  EXPECT_EQ(Contents(out), std::string("/Title(\xA0" "1)/Subject(\xFE\xFF\x04\x10)/X()"));

  CStream raw(128);
  DualString r;
  ASSERT_EQ(r.SetW(u"AB", 2), 0);
  // Returns bytes, not characters: two units make four. Raw output has no FE FF mark and no
  // parentheses.
  EXPECT_EQ(r.WriteRaw(raw), 4);
  ASSERT_EQ(r.SetA("\x85", 1), 0);
  EXPECT_EQ(r.WriteRaw(raw), 1);
  EXPECT_EQ(Contents(raw), std::string("A\0B\0\x83", 5));

  // Long text goes out whole, each unit low byte first.
  std::u16string units(300, u'\u0102');
  ASSERT_EQ(r.SetW(units.data(), 300), 0);
  CStream longRaw(128);
  EXPECT_EQ(r.WriteRaw(longRaw), 600);
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += "\x02\x01";
  EXPECT_EQ(Contents(longRaw), expected);
}

TEST(ByteBuffer, SetResizeMoveCopy) {
  ByteBuffer b;
  // A null source or a zero size allocates nothing and returns 0; a successful Set returns the
  // number of bytes copied.
  EXPECT_EQ(b.Set(nullptr, 3), 0);
  EXPECT_EQ(b.Set(reinterpret_cast<const uint8_t*>("abc"), 0), 0);
  EXPECT_EQ(b.data, nullptr);
  ASSERT_EQ(b.Set(reinterpret_cast<const uint8_t*>("abc"), 3), 3);
  // A zero byte follows the contents and is not counted in size.
  EXPECT_EQ(b.data[3], 0);
  {
    zizi_test::FailAllocations fail;
    EXPECT_EQ(b.Set(reinterpret_cast<const uint8_t*>("xy"), 2), kOutOfMemory);
  }
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(std::memcmp(b.data, "abc", 3), 0);  // the old block stays

  // Resize returns 0 on success, not the size, and keeps the bytes already in the block.
  ASSERT_EQ(b.Resize(5), 0);
  EXPECT_EQ(b.size, 5u);
  ByteBuffer c;
  ASSERT_EQ(b.CopyTo(c), 5);
  EXPECT_EQ(std::memcmp(c.data, "abc", 3), 0);
  ByteBuffer d;
  c.MoveTo(d);
  EXPECT_EQ(c.data, nullptr);
  EXPECT_EQ(d.size, 5u);
}

}  // namespace
