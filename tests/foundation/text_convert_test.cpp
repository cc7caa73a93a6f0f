/*
 * Checks the conversions between code page bytes, UTF-16, UTF-32 and UTF-8, then the comparison
 * and path helpers, and last the XML escaping that builds on the same kinds of text. Converters
 * that hand out a block, as a result or through a pointer argument, leave it to the caller, who
 * releases it with free. The inputs are chosen at the edges: unpaired surrogates, characters
 * outside the code page, empty and null text, buffers that are too small and failing allocations.
 */
#include "foundation/text_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xml_escape.h"
#include "support/alloc_failure.h"

using namespace ZADADU;

namespace {

// The blocks come from the C allocator, so the default deleter of unique_ptr, which calls delete,
// would be wrong for them.
struct Freer {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Block = std::unique_ptr<T, Freer>;

TEST(TextConvert, WToAnsiMapsThroughTheCodePage) {
  // In order: plain ASCII, the euro sign at 0x80 in the code page, a no-break space that becomes a
  // space, a character without a place that becomes '?', one that keeps its value, and a soft
  // hyphen that becomes '-'.
  const char16_t in[] = {u'A', 0x20AC, 0x00A0, 0x0100, 0x00E9, 0x00AD};
  Block<char> out(WToAnsi(in, 6));
  ASSERT_TRUE(out);
  EXPECT_EQ(std::string(out.get()), std::string("A\x80 ?\xE9-"));
  Block<char> low(WToLowBytes(in, 6));
  // WToLowBytes just cuts off the high byte, so 0x20AC gives 0xAC and 0x0100 gives 0. That zero
  // inside the result is why the length is passed here.
  EXPECT_EQ(std::string(low.get(), 6), std::string("A\xAC\xA0\x00\xE9\xAD", 6));
  EXPECT_EQ(WToAnsi(in, 0), nullptr);
  EXPECT_EQ(WToAnsi(nullptr, 3), nullptr);
  zizi_test::FailAllocations fail;
  EXPECT_EQ(WToAnsi(in, 6), nullptr);
}

TEST(TextConvert, AnsiToWAndDecodeTextBytes) {
  // The literal is split because a hex escape takes as many hex digits as follow: "\x7Fa" would be
  // one escape.
  Block<char16_t> w(AnsiToW("\x80\x7F" "a", 3));
  ASSERT_TRUE(w);
  EXPECT_EQ(std::u16string(w.get()), std::u16string(u"\u20AC\u2022a"));

  char16_t* block = nullptr;
  const uint8_t be[] = {0x00, 0x41, 0x00, 0x42};
  // Four bytes make two big-endian units even without a byte order mark.
  EXPECT_EQ(DecodeTextBytes(false, be, &block, 4), 2);
  EXPECT_EQ(std::u16string(block), u"AB");
  std::free(block);
  const uint8_t bom[] = {0xFE, 0xFF, 0x04, 0x10};
  // The mark is not stripped: it comes out as the first unit, U+FEFF, and is counted.
  EXPECT_EQ(DecodeTextBytes(true, bom, &block, 4), 2);
  EXPECT_EQ(std::u16string(block), u"\uFEFF\u0410");
  std::free(block);
  // Here each byte becomes a unit of its own, so FE FF are two letters and no byte order mark.
  EXPECT_EQ(DecodeTextBytes(false, bom, &block, 3), 3);  // widened bytes
  EXPECT_EQ(std::u16string(block), u"\u00FE\u00FF\u0004");
  std::free(block);
  EXPECT_EQ(DecodeTextBytes(false, bom, &block, 0), -1);
  EXPECT_EQ(block, nullptr);
}

TEST(TextConvert, Utf16AndUtf32) {
  struct {
    std::u16string in;
    std::vector<uint32_t> out;
  } const cases[] = {
      {u"a\U0001F600b", {'a', 0x1F600, 'b'}},
      {std::u16string{u'a', 0xDC00, u'b'}, {'a', 'b'}},         // unpaired low dropped
      {std::u16string{0xD800, u'x', u'y'}, {'y'}},              // high dropped with the next
      {std::u16string{u'a', 0xD800}, {'a', 0xD800}},            // last position kept
  };
  for (const auto& c : cases) {
    uint32_t* out = nullptr;
    int32_t n = Utf16ToUtf32(c.in.data(), static_cast<uint32_t>(c.in.size()), &out);
    ASSERT_EQ(n, static_cast<int32_t>(c.out.size()));
    EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.out);
    std::free(out);
  }
  const uint32_t values[] = {0x41, 0x10437, 0xD800, 0x110000};
  char16_t* units = nullptr;
  // Four units come out: one for U+0041, the pair D801 DC37 for U+10437, and a single U+FFFD for
  // the last two values, neither of which is a valid character.
  EXPECT_EQ(Utf32ToUtf16(values, 4, &units), 4);
  EXPECT_EQ(std::u16string(units), std::u16string(u"A\U00010437\uFFFD"));
  std::free(units);
}

// Paths reach the system as UTF-8: an unpaired surrogate stands as U+FFFD
// in its place, so the path never names the folder or file before it.
TEST(TextConvert, Utf16ToUtf8KeepsThePlaceOfUnpairedSurrogates) {
  struct {
    std::u16string in;
    std::string out;
  } const cases[] = {
      {u"/f/\U0001F600.pdf", "/f/\xF0\x9F\x98\x80.pdf"},
      {std::u16string{u'/', u'F', u'/', 0xD800, u'x'}, "/F/\xEF\xBF\xBDx"},  // high before a non-surrogate
      {std::u16string{u'/', 0xDC00, u'a'}, "/\xEF\xBF\xBD" "a"},               // low alone
      {std::u16string{u'a', 0xD800}, "a\xEF\xBF\xBD"},                         // high last
      {std::u16string{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},          // pair in the wrong order
  };
  // The input has no length argument and ends at its zero. Null gives an empty path instead of a
  // crash.
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.in.c_str()), c.out);
  EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

TEST(TextConvert, Comparisons) {
  EXPECT_EQ(CompareTextW(u"abc", u"abd"), -1);
  EXPECT_EQ(CompareTextW(u"abc", u"ab"), 1);
  // Taken as a signed 16 bit number, 0xFFFF would be -1 and sort first.
  EXPECT_EQ(CompareTextW(u"\uFFFF", u"a"), 1);  // unsigned
  EXPECT_EQ(CompareTextW(nullptr, u"a"), -1);
  // Units and bytes are compared by number: U+00E9 equals byte 0xE9, with no code page in between.
  EXPECT_EQ(WStrCmpA(u"Caf\u00E9", "Caf\xE9"), 0);
  EXPECT_EQ(WStrCmpA(u"a", "\xE9"), -1);  // bytes are unsigned
  EXPECT_EQ(WStrICmp(u"HeLLo", u"hello"), 0);
  // Case is folded before ordering: by plain value 'a' (0x61) would come after 'B' (0x42).
  EXPECT_EQ(WStrICmp(u"a", u"B"), -1);
  // Null on the right gives -1, as null on the left does for CompareTextW above, so with null the
  // sign can't be used for sorting.
  EXPECT_EQ(WStrICmp(u"a", nullptr), -1);
  EXPECT_EQ(CompareTextA("\xE9", "a"), 1);
}

TEST(TextConvert, CopyHelpersStayInsideTheirBuffer) {
  char dest[8];
  // The size counts the ending zero: 8 bytes take 7 characters. The result is the length copied,
  // so the caller can't see from it alone that text was cut.
  EXPECT_EQ(CopyText("hello world", dest, sizeof dest), 7u);
  EXPECT_STREQ(dest, "hello w");
  struct {
    const char* folder;
    const char* name;
    const char* joined;
  } const cases[] = {
      {"/tmp", "a.pdf", "/tmp/a.pdf"},
      {"/tmp/", "a.pdf", "/tmp/a.pdf"},
      {"C:\\x\\", "a", "C:\\x\\a"},
      {"/tmp", "/a", "/tmp/a"},
  };
  for (const auto& c : cases) {
    char path[64];
    // One separator ends up between the parts, whether the folder, the name or neither brings it,
    // and a trailing backslash counts as one.
    EXPECT_EQ(JoinPath(c.folder, c.name, path, sizeof path), std::strlen(c.joined));
    EXPECT_STREQ(path, c.joined);
  }
  char small[6];
  // "/tmp/" and the zero fill the 6 bytes, so nothing of the name is left. The result is a valid
  // string but the wrong path.
  EXPECT_EQ(JoinPath("/tmp", "file", small, sizeof small), 5u);
  EXPECT_STREQ(small, "/tmp/");
}

TEST(TextConvert, UnicodeToCodePageSearchesFromBothEnds) {
  char16_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<char16_t>(i);
  // The same character stands at 0x80 and 0xFF, so the answer shows which end of the table is
  // looked at first: 0x80, the lower one.
  table[0x80] = 0x0410;
  table[0xFF] = 0x0410;  // found from the top end second
  table[0x90] = 0x0411;
  const char16_t in[] = {u'A', 0, 0x0410, 0x0411, 0x4E00};
  // One byte more than the input has units, for the ending zero checked last.
  uint8_t out[6];
  EXPECT_EQ(UnicodeToCodePage(in, 5, out, table), 5u);
  EXPECT_EQ(out[0], 'A');
  // A zero in the input becomes '?', so it can't end the output early, while U+4E00, which is not
  // in the table, does give 0.
  EXPECT_EQ(out[1], '?');
  EXPECT_EQ(out[2], 0x80);
  EXPECT_EQ(out[3], 0x90);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[5], 0);
}

TEST(XmlEscape, EntitiesUtf8AndBlankedControls) {
  std::string text = "a<b & \"c\"\t'd'>\xE9";
  char* out = nullptr;
  // The text is passed as writable memory on purpose: the call changes it as well as producing the
  // output. The result counts bytes without the ending zero.
  EngineResult n = AnsiToXmlUtf8(text.data(), static_cast<uint32_t>(text.size()), &out);
  std::string expected = "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;\xC3\xA9";
  ASSERT_EQ(n, static_cast<EngineResult>(expected.size()));
  EXPECT_EQ(std::string(out), expected);
  std::free(out);
  // The tab was blanked in the caller's text too, so the Info entry keeps
  // equal to the packet.
  EXPECT_EQ(text[9], ' ');

  std::u16string wide = u"x\n\U0001F600&";
  // The 5 units become 11 bytes: 1 for x, 1 for the blanked line feed, 4 for the surrogate pair
  // and 5 for the entity.
  n = WideToXmlUtf8(wide.data(), static_cast<uint32_t>(wide.size()), &out);
  expected = "x \xF0\x9F\x98\x80&amp;";
  ASSERT_EQ(n, static_cast<EngineResult>(expected.size()));
  EXPECT_EQ(std::string(out), expected);
  EXPECT_EQ(wide[1], u' ');
  std::free(out);
}

TEST(XmlEscape, OutputNeverPassesItsBlock) {
  // Only entities: each byte grows sixfold, far past the first n + 14 bytes.
  for (size_t len : {1u, 2u, 3u, 7u, 100u, 5000u}) {
    std::string quotes(len, '"');
    char* out = nullptr;
    EngineResult n = AnsiToXmlUtf8(quotes.data(), static_cast<uint32_t>(len), &out);
    ASSERT_EQ(n, static_cast<EngineResult>(6 * len));
    EXPECT_EQ(out[n], 0);
    std::free(out);
    std::u16string wide(len, u'&');
    n = WideToXmlUtf8(wide.data(), static_cast<uint32_t>(len), &out);
    ASSERT_EQ(n, static_cast<EngineResult>(5 * len));
    std::free(out);
  }
  std::string text(100, '<');
  // Starts as a non-null dummy, so the null checked below must have been written by the call.
  char* out = reinterpret_cast<char*>(1);
  {
    zizi_test::FailAllocations fail(1);  // the first block, not its growth
    // 100 times "&lt;" is 400 bytes, well past the first block, so the growth that is made to fail
    // is sure to be needed.
    EXPECT_EQ(AnsiToXmlUtf8(text.data(), 100, &out), kOutOfMemory);
  }
  EXPECT_EQ(out, nullptr);
}

}  // namespace
