// The legacy CJK decoders: their edge cases, and agreement with glibc's
// iconv over whole code ranges.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/alloc.h"
#include "fonts/cjk_decoders.h"

namespace ZADADU {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs the decoder for codePage and hands its output back as a string, so that tests can compare
// with ==. The count must not be negative, and a buffer that was returned must hold a zero at
// index n, one past the counted units. A null buffer reads as the empty string. The buffer belongs
// to the caller of the decoder, so it is released here with MemFree once its units are copied.
std::u16string Decoded(int32_t codePage, const Bytes& in) {
  char16_t* out = nullptr;
  int32_t n = DecoderForCodePage(codePage)(in.data(), static_cast<uint32_t>(in.size()), &out);
  EXPECT_GE(n, 0);
  std::u16string s = out ? std::u16string(out, static_cast<size_t>(n)) : std::u16string();
  if (out) {
    EXPECT_EQ(out[n], 0);
  }
  MemFree(out);
  return s;
}

// Lets a test write its bytes as a string literal. Such a std::string ends at the first zero byte
// of the literal, so input containing zeros has to go through the Bytes overload.
std::u16string Decoded(int32_t codePage, const std::string& in) {
  return Decoded(codePage, Bytes(in.begin(), in.end()));
}

// One decoding: the bytes in, and the full UTF-16 text expected. An incomplete character at the
// end of the input adds nothing to want.
struct Case {
  int32_t codePage;
  std::string in;
  std::u16string want;
};

// Several expected values show how the tables join. In code page 53, trails 0x40 to 0x7E are 63
// values and 0x7F is skipped, so F0 80 is entry 63 and gives U+E000 + 0x3F = U+E03F. In code page
// 41, rows F5 to FE hold 10 * 94 = 940 characters from U+E000 on, so the first one behind the 8F
// prefix is U+E000 + 0x3AC = U+E3AC.
TEST(CJKDecoders, EdgeCases) {
  // Literals are split where a letter or digit follows a hex escape: "\x0F" "a" is two bytes,
  // while "\x0Fa" would be read as one longer escape.
  const Case cases[] = {
      {53, "\x5C\x7E", u"\u00A5\u203E"},
      {53, "\xB1", u"\uFF71"},
      {53, "\xF0\x40", u"\uE000"},
      {53, "\xF0\x80", u"\uE03F"},
      {53, "A\x82", u"A"},  // a lone lead byte at the end
      {53, "\x82\xA0", u"\u3042"},
      {41, "\x8E\xB1", u"\uFF71"},
      {41, "\xF5\xA1", u"\uE000"},
      {41, "\x8F\xF5\xA1", u"\uE3AC"},
      {41, "\xA4\xA2", u"\u3042"},
      {41, "\xB0\xA1", u"\u4E9C"},
      {41, "a\x8F\xB0", u"a"},
      {44, "\xA1\xA4", u"\u00B7"},
      {44, "\xA1\xAA", u"\u2014"},
      {44, "\xA2\xA1", u"\u2170"},
      {44, "\xB0\xA1", u"\u554A"},
      {42, "\xB0\xA1", u"\uAC00"},
      {42, "\xCA\xA1", u"\u4F3D"},
      {56, "\x5C", u"\u20A9"},
      {56, "\x88\x61", u"\uAC00"},
      {46, "~~", u"~"},
      {46, "~{\x30\x21~}~{\x30\x21~}a", u"\u554A\u554Aa"},
      {46, "~}~{\x30\x21", u"\u554A"},
      {46, "a~\nb", u"ab"},
      {48, "\x1B(J\x5C\x7E\x1B(B\x5C", u"\u00A5\u203E\\"},
      {48, "\x1B$B\x24\x22\x1B(B!", u"\u3042!"},
      {49, "\x1B$)C\x0E\x30\x21\x0F" "a", u"\uAC00a"},
      {49, "\x0E", u""},  // SO before any designation ends the decoding
      {49, "\x1B$)CHello\x0E" "0!\x0F", u"Hello\uAC00"},  // the designation alone does not shift
      {49, "\x1B$)C\x0E" "0!\x0F" "a\x0E" "0!\x0F", u"\uAC00a\uAC00"},
      {47, "\x1B$)A\x0E\x30\x21\x0F" "b", u"\u554Ab"},
      {47, "\x1B$+M\x1BO\x21\x21", u"\U00020055"},
      {40, "\xA4\x40", u"\u4E00"},
      {40, "\x88\x40", u"\u31C0"},
      {55, "\x81\x40", u"\uEEB8"},
      {55, "\x8E\x40", u"\uE311"},
      {55, "\xF9\xD6", u"\u7881"},
      {43, "\xC4\xA1", u"\u4E00"},
      {43, "\x8E\xA3\xA1\xA1", u"\u4E28"},
      {54, "\x81\x41", u"\uAC02"},
      {45, "\x30\x21\x30", u"\u554A"},
      {50, "$~a\xC0", u"\u00A5\u203Ea "},
      {51, "\\~a", u"\u00A5\u203Ea"},
      {52, "\x30\x21x", u"\u554Ax"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Decoded(c.codePage, c.in), c.want) << c.codePage << " " << c.in;
}

// Two kinds of empty input have to give 0 and a null buffer: a null pointer with a length of 5,
// and a valid pointer with length 0. The loop holds every code page from 40 to 56 to this.
TEST(CJKDecoders, EmptyInputAndTable) {
  for (int32_t cp = 40; cp <= 56; ++cp) {
    CJKDecoder decode = DecoderForCodePage(cp);
    ASSERT_NE(decode, nullptr) << cp;
    // A start value other than null makes the check after the first call prove that the decoder
    // stores the null itself.
    char16_t* out = reinterpret_cast<char16_t*>(1);
    EXPECT_EQ(decode(nullptr, 5, &out), 0);
    EXPECT_EQ(out, nullptr);
    const uint8_t byte = 'a';
    EXPECT_EQ(decode(&byte, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
  }
  // The numbers on either side of the range have no decoder, so a caller has to test the pointer
  // before calling through it.
  EXPECT_EQ(DecoderForCodePage(39), nullptr);
  EXPECT_EQ(DecoderForCodePage(57), nullptr);
}

// With the first allocation failing, the decoder has to return kOutOfMemory and leave out null, so
// that a caller has nothing to release.
TEST(CJKDecoders, OutOfMemoryLeavesNoBuffer) {
  const uint8_t text[] = {'a', 'b'};
  alloc_seam::FailAfter(0);
  char16_t* out = nullptr;
  int32_t n = DecoderForCodePage(53)(text, 2, &out);
  // Reset stands directly behind the call and before the checks, so that nothing after it runs
  // with the failure still set.
  alloc_seam::Reset();
  EXPECT_EQ(n, kOutOfMemory);
  EXPECT_EQ(out, nullptr);
}

// The cursor is taken by reference and moves on by the units written: one for 0x41, none for the
// lone surrogate, two for U+1F600, and one for 0x110000, which lies just above the last code point
// and becomes U+FFFD. The four units fit the buffer of eight.
TEST(CJKDecoders, AppendUTF16) {
  char16_t buffer[8];
  char16_t* cursor = buffer;
  AppendUTF16(0x41, cursor);
  AppendUTF16(0xD800, cursor);  // dropped
  AppendUTF16(0x1F600, cursor);
  AppendUTF16(0x110000, cursor);
  EXPECT_EQ(std::u16string(buffer, cursor), u"A\U0001F600\uFFFD");
}

// iconv's reading of one character, or nothing when it has none.
std::u16string Iconv(const char* charset, const Bytes& in) {
  // A descriptor opened for each call starts in the initial shift state, so no designation carries
  // over from an earlier input. UTF-16LE writes no byte order mark, and its bytes are read
  // directly as char16_t, which needs a little-endian host.
  iconv_t cd = iconv_open("UTF-16LE", charset);
  // An unsupported charset gives a text that is not empty. An empty one would be taken for a
  // refused character and skipped, and the missing charset would go unnoticed.
  if (cd == reinterpret_cast<iconv_t>(-1)) return u"?unsupported";
  char16_t out[64];
  char* src = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
  size_t srcLeft = in.size();
  char* dst = reinterpret_cast<char*>(out);
  size_t dstLeft = sizeof out;
  size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // The call without input flushes a character the converter still holds back, as it may for
  // BIG5-HKSCS, where a following code can combine with it. Without the flush that character would
  // be missing from the result.
  if (rc != static_cast<size_t>(-1)) iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  iconv_close(cd);
  // An input that is refused, incomplete or not used up counts as having no reading, even if some
  // units were already written. The descriptor is closed before this return.
  if (rc == static_cast<size_t>(-1) || srcLeft != 0) return u"";
  return std::u16string(out, reinterpret_cast<char16_t*>(dst));
}

// One row of the comparison. Its inputs are prefix + lead + trail for every pairing of leads and
// trails; the prefix carries a fixed first byte or the escape sequence and shift that select a
// character set.
struct Range {
  int32_t codePage;
  const char* charset;
  std::vector<uint32_t> leads;    // first bytes (or prefixes of one byte)
  std::vector<uint32_t> trails;
  Bytes prefix;
};

// Both ends are included, so Span(0x40, 0x7E) has 63 values. A lo above hi gives an empty list.
std::vector<uint32_t> Span(uint32_t lo, uint32_t hi) {
  std::vector<uint32_t> v;
  for (uint32_t i = lo; i <= hi; ++i) v.push_back(i);
  return v;
}
// The first list is taken by value, so the append changes a copy. Nothing is sorted or merged; the
// ranges joined here don't overlap, which keeps each code from being compared twice.
std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every character iconv reads in these ranges decodes alike; characters
// iconv refuses may decode to the engine's private-use or vendor values.
TEST(CJKDecoders, AgreeWithIconv) {
  // Both trail sets leave out 0x7F. Big5 has 63 + 94 = 157 trails and Shift-JIS 63 + 125 = 188.
  const auto big5Trails = Join(Span(0x40, 0x7E), Span(0xA1, 0xFE));
  const auto sjisTrails = Join(Span(0x40, 0x7E), Span(0x80, 0xFC));
  // Lead 0x87 is left out of the SHIFT_JIS row and compared under CP932 instead. The ISO-2022 rows
  // repeat the designation in each input, because every input is decoded from the initial state.
  const Range ranges[] = {
      {41, "EUC-JP", Span(0xA1, 0xF4), Span(0xA1, 0xFE), {}},
      {41, "EUC-JP", Span(0xA1, 0xF4), Span(0xA1, 0xFE), {0x8F}},
      {41, "EUC-JP", {0x8E}, Span(0xA1, 0xDF), {}},
      {42, "EUC-KR", Span(0xA1, 0xFE), Span(0xA1, 0xFE), {}},
      {43, "EUC-TW", Span(0xA1, 0xFE), Span(0xA1, 0xFE), {}},
      {43, "EUC-TW", Span(0xA1, 0xFE), Span(0xA1, 0xFE), {0x8E, 0xA2}},
      {43, "EUC-TW", Span(0xA1, 0xFE), Span(0xA1, 0xFE), {0x8E, 0xA5}},
      {44, "GBK", Span(0x81, 0xFE), Join(Span(0x40, 0x7E), Span(0x80, 0xFE)), {}},
      {40, "BIG5", Join(Span(0xA1, 0xC5), Span(0xC9, 0xF9)), big5Trails, {}},
      {40, "BIG5-HKSCS", Join(Span(0x88, 0x8B), Span(0x8D, 0xA0)), big5Trails, {}},
      {53, "SHIFT_JIS", Join(Join(Span(0x81, 0x86), Span(0x88, 0x9F)), Span(0xE0, 0xEA)),
       sjisTrails, {}},
      {53, "CP932", {0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC}, sjisTrails, {}},
      {54, "CP949", Span(0x81, 0xFE), Span(0x41, 0xFE), {}},
      {55, "CP950", Join(Span(0xA1, 0xC5), Span(0xC9, 0xF9)), big5Trails, {}},
      {56, "JOHAB", Span(0x84, 0xD3), Join(Span(0x41, 0x7E), Span(0x81, 0xFE)), {}},
      {56, "JOHAB", Join(Span(0xD9, 0xDE), Span(0xE0, 0xF9)),
       Join(Span(0x31, 0x7E), Span(0x91, 0xFE)), {}},
      {48, "ISO-2022-JP", Span(0x21, 0x74), Span(0x21, 0x7E), {0x1B, '$', 'B'}},
      {49, "ISO-2022-KR", Span(0x21, 0x7D), Span(0x21, 0x7E), {0x1B, '$', ')', 'C', 0x0E}},
      {47, "ISO-2022-CN-EXT", Span(0x21, 0x77), Span(0x21, 0x7E), {0x1B, '$', ')', 'A', 0x0E}},
      {47, "ISO-2022-CN-EXT", Span(0x21, 0x7D), Span(0x21, 0x7E), {0x1B, '$', ')', 'G', 0x0E}},
      {47, "ISO-2022-CN-EXT", Span(0x21, 0x72), Span(0x21, 0x7E),
       {0x1B, '$', '*', 'H', 0x1B, 'N'}},
      {47, "ISO-2022-CN-EXT", Span(0x21, 0x67), Span(0x21, 0x7E),
       {0x1B, '$', '+', 'I', 0x1B, 'O'}},
  };
  // Where the engine's tables differ from iconv on purpose.
  auto deviation = [](int32_t cp, const Bytes& in) {
    // The code is made of the last two bytes, so a prefix doesn't matter to it. The test for code
    // page 56 reads the first two bytes instead, which are lead and trail because its rows have no
    // prefix.
    uint32_t code = in.size() >= 2 ? (in[in.size() - 2] << 8 | in.back()) : 0;
    if (cp == 44) return code == 0xA1A4 || code == 0xA1AA;
    if (cp == 56) return in[0] == 0xDA && in[1] >= 0xA1 && in[1] <= 0xD3;
    return false;
  };
  for (const Range& r : ranges) {
    // The counters start again for each row, so a row in which iconv reads nothing can't hide
    // behind another row of the same charset.
    int compared = 0, differ = 0;
    for (uint32_t lead : r.leads) {
      for (uint32_t trail : r.trails) {
        Bytes in = r.prefix;
        in.push_back(static_cast<uint8_t>(lead));
        in.push_back(static_cast<uint8_t>(trail));
        std::u16string want = Iconv(r.charset, in);
        // Sequences of two characters (HKSCS) have no place in the tables.
        bool sequence = want.size() == 2 && !(want[0] >= 0xD800 && want[0] <= 0xDBFF);
        // Skipped inputs don't count as compared. A surrogate pair also has two units but is one
        // character, so it is not taken for a sequence and stays in the comparison.
        if (want.empty() || sequence || deviation(r.codePage, in)) continue;
        ++compared;
        std::u16string got = Decoded(r.codePage, in);
        // Each difference is counted, but the first five of a row are printed, so a wrong table
        // doesn't flood the log. The count moves on just when the texts differ, because && stops
        // at the first false operand.
        if (got != want && ++differ <= 5)
          ADD_FAILURE() << r.charset << " " << std::hex << lead << " " << trail << ": got "
                        << (got.empty() ? 0 : static_cast<int>(got[0])) << " want "
                        << static_cast<int>(want[0]);
      }
    }
    // The smallest row, lead 0x8E with trails 0xA1 to 0xDF, has 63 inputs, so a floor of 60 suits
    // every row and still fails one that iconv hardly reads.
    EXPECT_GT(compared, 60) << r.charset;
    EXPECT_EQ(differ, 0) << r.charset << " of " << compared;
  }
}


// Texts of several shifted runs: SO and SI as often as they come, SI right
// before SO, ASCII between the designation and the first SO.
TEST(CJKDecoders, ShiftedRunsAgreeWithIconv) {
  // Each text is decoded in one call, so the decoder has to carry its designations and shift state
  // from run to run. The ranges above can't show this, since each input there holds a single
  // character.
  const struct {
    int32_t codePage;
    const char* charset;
    std::string in;
  } cases[] = {
      {49, "ISO-2022-KR", "\x1B$)CHello\x0E" "0!\x0F"},
      {49, "ISO-2022-KR", "\x1B$)C\x0E" "0!\x0F \x0E" "3*\x0F"},
      {49, "ISO-2022-KR", "\x1B$)C\x0E" "0!\x0F\x0E" "3*\x0F"},
      {49, "ISO-2022-KR", "\x1B$)C\x0E" "0!\x0F\n\x0E" "3*\x0F"},
      {49, "ISO-2022-KR", "\x1B$)C\x0E" "GQ19>n\x0F \x0E" "EX=:F.\x0F"},
      {47, "ISO-2022-CN-EXT", "\x1B$)A\x0E" "VPND\x0F abc \x0E" "::WV\x0F"},
      {47, "ISO-2022-CN-EXT", "\x1B$)AHi\x0E" "0!\x0F"},
      {47, "ISO-2022-CN-EXT", "\x1B$)A\x0E" "0!\x0F\x0E" "0!\x0F"},
      {47, "ISO-2022-CN-EXT", "\x1B$)G\x0E" "D!\x0F" "x\x0E" "D!\x0F"},
      {47, "ISO-2022-CN-EXT", "\x1B$)A\x1B$*H\x0E" "0!\x1BN!!0!\x0F"},
      {48, "ISO-2022-JP", "\x1B$B$\"\x1B(Bab\x1B$B$$\x1B(B\x1B$B$\"\x1B(B"},
  };
  for (const auto& c : cases) {
    Bytes in(c.in.begin(), c.in.end());
    std::u16string want = Iconv(c.charset, in);
    // An empty reading means that iconv refused the text and there is nothing to compare with, so
    // the test stops here. The pointer difference is the index of the case.
    ASSERT_FALSE(want.empty()) << c.charset << " refuses case " << (&c - cases);
    EXPECT_EQ(Decoded(c.codePage, in), want) << c.charset << " case " << (&c - cases);
  }
}

}  // namespace
}  // namespace ZADADU
