/*
 * Checks the scanner for PDF syntax: functions that step over one token, match keywords, and
 * decode literal and hex strings. They work on a begin and an end pointer and not on
 * zero-terminated text, so the inputs are held as exact byte ranges and results are compared as
 * offsets into them. The skip functions return the new place, while others move the caller's
 * pointer or report how many bytes they consumed. Damaged input is covered throughout: missing
 * closers, very deep nesting, stray bytes and failing allocations.
 */
#include "foundation/token_scanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "support/alloc_failure.h"
#include "support/exact_bytes.h"

using namespace ZADADU;

namespace {

using Exact = zizi_test::ExactBytes;

using Skipper = const uint8_t* (*)(const uint8_t*, const uint8_t*);

// The stop value is the offset of the first byte not skipped. Where a trailing x follows the
// token, it shows that skipping did not go one byte too far.
struct SkipCase {
  const char* name;
  Skipper skip;
  std::string text;
  size_t stop;
};

TEST(TokenScanner, SkipsStopWhereTheGrammarSays) {
  // Closers inside strings and comments don't count: in "<</A %>>\n1>>z" the first >> belongs to
  // the comment, so the skip ends at 12. Missing closers run to the end. At '>' SkipToken does not
  // move at all, so a loop over tokens has to deal with that byte itself or it would spin.
  const SkipCase cases[] = {
      {"name", SkipToken, "/Name/Next", 5},
      {"dict", SkipToken, "<</A<41>/B[(>)]>> x", 17},
      {"hex", SkipToken, "<41 42>x", 7},
      {"at >", SkipToken, ">>", 0},
      {"other", SkipToken, "123", 1},
      {"string", SkipToken, "(a\\)b(c))x", 9},
      {"array", SkipToken, "[1 [2] (]) <5D> %]\n]x", 20},
      {"unterminated", SkipToken, "(abc", 4},
      {"dict comment", SkipDictOrHexString, "<</A %>>\n1>>z", 12},
      {"dict not at <", SkipDictOrHexString, "x<<>>", 0},
      {"array nested dict", SkipArray, "[<</K[1]>>]x", 11},
      {"string escape digits", SkipStringToken, "(\\101\\))x", 8},
      {"string other byte", SkipStringToken, "x", 1},
      {"group", SkipGroup, "{ /a{ }[ ] }x", 12},
      {"group unterminated", SkipGroup, "{ { }", 5},
      {"name then value", SkipNameToken, "/Key  (v)x", 9},
  };
  for (const SkipCase& c : cases) {
    Exact in(c.text);
    EXPECT_EQ(in.At(c.skip(in.begin(), in.end())), c.stop) << c.name;
  }
}

TEST(TokenScanner, SkipsAtTheEndDoNotMove) {
  Exact empty("");
  for (Skipper s : {SkipToken, SkipDictOrHexString, SkipArray, SkipStringToken, SkipGroup,
                    SkipNameToken}) {
    // With begin equal to end there is no byte to look at, so returning end also shows that the
    // first byte isn't read unchecked.
    EXPECT_EQ(s(empty.begin(), empty.end()), empty.end());
  }
}

TEST(TokenScanner, DeepNestingNeitherOverflowsTheStackNorMisleads) {
  std::string ok, deep;
  for (int i = 0; i < 150; ++i) ok += "[<";
  for (int i = 0; i < 150; ++i) ok += ">]";
  Exact okIn(ok + "x");
  // 150 nested pairs are still matched exactly, up to the x behind them.
  EXPECT_EQ(okIn.At(SkipArray(okIn.begin(), okIn.end())), ok.size());
  for (int i = 0; i < 200000; ++i) deep += "[<";
  Exact deepIn(deep + ">]");
  // One call per level would use up the stack at this depth. The scan gives up by returning the
  // end, not some place in the middle that a caller would take for the next token.
  EXPECT_EQ(SkipToken(deepIn.begin(), deepIn.end()), deepIn.end());
}

TEST(TokenScanner, SkipNameAndSpacePassesCommentsAndTheValue) {
  struct {
    std::string text;
    size_t stop;
  } const cases[] = {
      {"/Key %c1\n %c2\r {a {b} c} x", 24},
      {"/Key 123", 6},
      {"/Key /V x", 7},
      {"/Key [1 2]x", 10},
      {"/Key", 4},
  };
  for (const auto& c : cases) {
    Exact in(c.text);
    const uint8_t* p = in.begin();
    // Moves the pointer in place, over the name, blanks and comments, and then over one token. In
    // "/Key 123" that token is the single byte '1', so the stop is 6 and not 8.
    SkipNameAndSpace(&p, in.end());
    EXPECT_EQ(in.At(p), c.stop) << c.text;
  }
}

TEST(TokenScanner, KeywordsMatchOnlyWholeTokens) {
  Exact objx("objx"), objDict("obj<<"), obj("obj");
  EXPECT_FALSE(IsKeywordAt("obj", objx.begin(), objx.end()));
  EXPECT_TRUE(IsKeywordAt("obj", objDict.begin(), objDict.end()));
  EXPECT_TRUE(IsKeywordAt("obj", obj.begin(), obj.end()));
  // The end is put before the j, so the match must fail although the right byte follows in memory.
  EXPECT_FALSE(IsKeywordAt("obj", obj.begin(), obj.begin() + 2));
  EXPECT_FALSE(IsKeywordAt(nullptr, obj.begin(), obj.end()));

  const char* table[] = {"true", "false"};
  Exact f("false ");
  EXPECT_EQ(FindKeywordInTable(table, 2, f.begin(), f.end()), 1);
  // The table is probed from both ends: entry 3 comes before entry 1.
  const char* dup[] = {"b", "a", "c", "a"};
  Exact a("a");
  EXPECT_EQ(FindKeywordInTable(dup, 4, a.begin(), a.end()), 3);
  Exact c("c");
  EXPECT_EQ(FindKeywordInTable(dup, 4, c.begin(), c.end()), 2);

  Exact text("false  /x y");
  const uint8_t* p = text.begin();
  EXPECT_EQ(MatchKeywordAdvance(table, 2, &p, text.end()), 1);
  // "false" takes 5 bytes and the two blanks are passed as well, so the pointer stands at the next
  // token.
  EXPECT_EQ(text.At(p), 7u);
  // The pointer moves even when no keyword matches, so a caller that wants to try another table
  // must keep the old one.
  EXPECT_EQ(MatchKeywordAdvance(table, 2, &p, text.end()), -1);
  EXPECT_EQ(text.At(p), 11u);  // past "/x", the space and one more token
}

// The consumed count includes the delimiters, so adding it to the start gives the place after the
// string.
struct StringCase {
  std::string token;
  std::string bytes;
  int32_t isHex;
  uint32_t consumed;
};

TEST(TokenScanner, ParseStringTokenDecodes) {
  // Hex strings are not decoded here: their digits are copied, with the line break and the blanks
  // after it dropped but the single blank kept. In "(\0591)" the escape takes 059, which is 5 * 8
  // + 9 = 49, the character '1', and the last 1 follows as plain text.
  const StringCase cases[] = {
      {"(a\\(b\\)c)", "a(b)c", 0, 9},
      {"(\\101)", "A", 0, 6},
      {"(a\\qb)", "aqb", 0, 6},
      {"(x(y)z)rest", "x(y)z", 0, 7},
      {"(\\n\\r\\t\\b\\f\\\\)", "\n\r\t\b\f\\", 0, 14},
      {"(a\\\r\nb\\\rc\\\nd)", "abcd", 0, 13},
      {"(\\0591)", "11", 0, 7},  // three digits at most; 9 counts in base 8
      {"(\\9)", "\x09", 0, 4},          // 8 and 9 count in base 8 too
      {"<41 42\r\n   43>", "41 4243", 1, 14},
      {"(abc", "abc", 0, 4},
  };
  for (const StringCase& c : cases) {
    Exact in(c.token);
    // Filled with 99 so that an output the call forgot to set shows up.
    uint32_t length = 99, consumed = 99;
    int32_t isHex = 99;
    uint8_t* block = ParseStringToken(in.begin(), in.end(), &length, &isHex, &consumed);
    ASSERT_NE(block, nullptr) << c.token;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), length), c.bytes) << c.token;
    EXPECT_EQ(block[length], 0) << c.token;
    EXPECT_EQ(isHex, c.isHex) << c.token;
    EXPECT_EQ(consumed, c.consumed) << c.token;
    std::free(block);
  }
}

TEST(TokenScanner, ParseStringTokenEmptyAndLong) {
  Exact empty("()");
  uint32_t length = 9, consumed = 0;
  int32_t isHex = 0;
  // Null is no sure sign of failure: an empty string gives it too, with length 0 and both
  // parentheses consumed.
  EXPECT_EQ(ParseStringToken(empty.begin(), empty.end(), &length, &isHex, &consumed), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(consumed, 2u);

  // Long enough to grow the block several times.
  std::string body(1000, 'x');
  Exact long_("(" + body + ")");
  uint8_t* block = ParseStringToken(long_.begin(), long_.end(), &length, &isHex, &consumed);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), length), body);
  std::free(block);

  zizi_test::FailAllocations fail(0);
  EXPECT_EQ(ParseStringToken(long_.begin(), long_.end(), &length, &isHex, &consumed), nullptr);
  EXPECT_EQ(length, 0u);
  // The consumed count is right even without memory, 1000 bytes and two parentheses, so a caller
  // can still go on behind the string.
  EXPECT_EQ(consumed, 1002u);
}

TEST(TokenScanner, DecodeHexString) {
  struct {
    std::string text;
    EngineResult result;
    std::string bytes;
  } const cases[] = {
      {"41 42 4", 3, "AB@"},
      {"zz", kDecompressError, ""},
      {"\xA0" "4a\t6B>junk", 2, "Jk"},
      {"41z42", 1, "A"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    // Half the digits rounded up, plus one byte for the zero. The 0xEE filling makes sure that a
    // zero found at the end was really written.
    std::vector<uint8_t> dest((c.text.size() + 1) / 2 + 1, 0xEE);
    Exact in(c.text);
    // A last single digit counts as the high half, so "4" gives 0x40, '@'. Blanks are passed over,
    // '>' ends the text, and another stray byte ends it too, but is an error only if nothing was
    // decoded before it.
    EngineResult r = DecodeHexString(in.begin(), dest.data(), static_cast<uint32_t>(c.text.size()));
    EXPECT_EQ(r, c.result) << c.text;
    if (r >= 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.data()), r), c.bytes) << c.text;
      EXPECT_EQ(dest[r], 0) << c.text;
    }
  }
}

TEST(TokenScanner, DecodeHexStringBufferFitsAnOddDigitCount) {
  // One digit decodes to one byte plus the zero: more than n / 2 + 1 bytes.
  ByteBuffer holder;
  ASSERT_EQ(holder.Set(reinterpret_cast<const uint8_t*>("4"), 1), 1);
  // The holder's text is replaced by its decoded bytes, and its size is set to match.
  EXPECT_EQ(DecodeHexStringBuffer(holder, 1, true), 1);
  ASSERT_NE(holder.data, nullptr);
  EXPECT_EQ(holder.data[0], 0x40);
  EXPECT_EQ(holder.data[1], 0);
  EXPECT_EQ(holder.size, 1u);

  ByteBuffer bad;
  ASSERT_EQ(bad.Set(reinterpret_cast<const uint8_t*>("q1"), 2), 2);
  EXPECT_EQ(DecodeHexStringBuffer(bad, 2, true), kDecompressError);
  // On failure the holder is emptied, so the undecoded text can't be mistaken for a result.
  EXPECT_EQ(bad.data, nullptr);
}

}  // namespace
