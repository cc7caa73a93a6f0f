/*
 * Pins down the text that the project's own printf-like formatter produces, since its conversions
 * differ from the C library's. Most tests go through Format, which gives FormatV a window of a
 * chosen size and checks the returned count and the terminating zero. Tables cover numbers, texts
 * and names; later tests cover malformed formats, windows that are too small and the digit writers
 * called directly. The last test overwrites a padded number inside a fixed-width record.
 */
#include "foundation/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ZADADU;

namespace {

// Formats into a window of exactly `window` bytes plus the terminating zero;
// the heap block is that size, so AddressSanitizer sees any overrun.
std::string Format(size_t window, const char* format, ...) {
  std::vector<char> block(window + 1, 'Z');
  va_list args;
  va_start(args, format);
  // The end pointer is the last byte of the block, not one past it: text may fill the window and
  // the zero still has a place.
  int32_t n = FormatV(block.data(), block.data() + window, format, args);
  va_end(args);
  EXPECT_GE(n, 0);
  EXPECT_LE(static_cast<size_t>(n), window);
  EXPECT_EQ(block[n], 0) << "terminating zero where output stopped";
  return std::string(block.data(), n);
}

struct RealCase {
  const char* format;
  double value;
  const char* expected;
};

TEST(FormatV, RealNumbersAreShortestFixedPoint) {
  const double inf = std::numeric_limits<double>::infinity();
  // Five decimals are the default, and trailing zeros go: 12.345678 gives 12.34568. Halves round
  // away from zero, and a carry reaches the integer part, so -10.999 with two decimals gives -11.
  // A negative value that rounds to nothing keeps its sign as "-0", but negative zero itself
  // prints "0".
  const RealCase cases[] = {
      {"%f", 5.0, "5"},
      {"%f", 0.5, "0.5"},
      {"%f", -2.25, "-2.25"},
      {"%f", 12.345678, "12.34568"},
      {"%f", 2.9999999, "3"},
      {"%f", -0.9999999, "-1"},
      {"%f", -0.000001, "-0"},
      {"%f", -0.0, "0"},
      {"%f", 0.0, "0"},
      {"%f", 100.0, "100"},
      {"%f", 0.000004, "0"},
      {"%f", 1234567.891, "1234567.891"},
      {"%.2f", 1.25, "1.25"},
      {"%.2f", 3.0, "3"},
      {"%.2f", -10.999, "-11"},
      {"%.3f", 0.0625, "0.063"},
      {"%.0f", 2.5, "3"},
      {"%.0f", 2.4, "2"},
      {"%.0f", -2.5, "-3"},
      {"%.9f", 0.123456789, "0.123456789"},
      {"%f", 2147483647.0, "2147483647"},
      {"%f", -2147483647.0, "-2147483647"},
      // Never "nan", "inf" or a wrapped integer part in a PDF.
      {"%f", std::nan(""), "0"},
      {"%f", inf, "2147483647"},
      {"%f", -inf, "-2147483647"},
      {"%f", 1e12, "2147483647"},
      {"%f", -1e300, "-2147483647"},
      {"%f", 4294967296.5, "2147483647"},
      {"%.2f", 2147483647.999, "2147483647"},
  };
  for (const RealCase& c : cases)
    EXPECT_EQ(Format(64, c.format, c.value), c.expected) << c.format << " of " << c.value;
}

struct IntCase {
  const char* format;
  int64_t value;  // passed as int32_t or uint32_t by the row's conversion
  const char* expected;
};

TEST(FormatV, IntegersAndHexadecimal) {
  // For hexadecimal the precision is the exact number of digits, cut from the left or padded with
  // zeros: 0x1AB gives "ab" with the default of two and "01AB" with four. A precision of zero
  // counts as two.
  const IntCase cases[] = {
      {"%d", 0, "0"},
      {"%d", -5, "-5"},
      {"%d", INT32_MIN, "-2147483648"},
      {"%d", INT32_MAX, "2147483647"},
      {"%ld", -42, "-42"},
      {"%%RestoreStack: %d", 7, "%RestoreStack: 7"},
      {"%x", 0x1AB, "ab"},
      {"%.4X", 0x1AB, "01AB"},
      {"%.8x", 255, "000000ff"},
      {"%.1x", 0x1F, "f"},
      {"%.0x", 0x1234, "00"},
      {"%.0X", 0, "00"},
      {"%X", 0xFF, "FF"},
      {"%.9X", 0xFFFFFFFFu, "0FFFFFFFF"},
      {"<%.2X>", 0x0A, "<0A>"},
  };
  for (const IntCase& c : cases) {
    // The argument must have the type the conversion reads from the variable arguments, so the
    // 64-bit table value is narrowed first. An x anywhere in the format selects the unsigned form.
    std::string out = std::strpbrk(c.format, "xX") != nullptr
                          ? Format(64, c.format, static_cast<uint32_t>(c.value))
                          : Format(64, c.format, static_cast<int32_t>(c.value));
    EXPECT_EQ(out, c.expected) << c.format << " of " << c.value;
  }
}

struct TextCase {
  const char* format;
  const char* text;
  const char* expected;
};

TEST(FormatV, TextsAndNames) {
  // The first character of a name is not escaped, but a slash further on is: the last one in
  // "/#%<>[]{}/" becomes #2F. Null gives a valid name, whereas an empty text gives nothing at all.
  const TextCase cases[] = {
      {"%s", "abc", "abc"},
      {"[%s]", nullptr, "[NULL]"},
      {"%n", "/A B(1)", "/A#20B#281#29"},
      {"%n", nullptr, "/Null"},
      {"%n", "", ""},
      {"%n", "/#%<>[]{}/", "/#23#25#3C#3E#5B#5D#7B#7D#2F"},
      {"%n", "/a\tb", "/a#09b"},
      // High bytes go out by their PDFDocEncoding code; 0x7F and 0x80 raw.
      {"%n", "/x\x85\xE9", "/x#83#E9"},
      {"%n", "/\x7F\x80", "/\x7F\x80"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(Format(64, c.format, c.text), c.expected) << c.format << " of "
                                                        << (c.text ? c.text : "null");
}

TEST(FormatV, Utf16NamesDropSpacesAndEscapeDelimiters) {
  // Unlike %n, the wide form drops the space instead of writing #20, and writes U+00E9 as the raw
  // byte E9 rather than as an escape.
  EXPECT_EQ(Format(64, "%N", u"/A B"), "/AB");
  EXPECT_EQ(Format(64, "%N", u"/A(\u00E9#"), "/A#28\xE9#23");
  EXPECT_EQ(Format(64, "%N", static_cast<const char16_t*>(nullptr)), "NULL");
  EXPECT_EQ(Format(64, "%N", u""), "");
}

TEST(FormatV, OddFormatsReadNothingPastTheirEnd) {
  EXPECT_EQ(Format(64, ""), "");
  EXPECT_EQ(Format(64, "100%%"), "100%");
  // An unknown conversion prints its own character without the percent sign and takes no argument;
  // none is passed here.
  EXPECT_EQ(Format(64, "%q"), "q");
  EXPECT_EQ(Format(64, "50%"), "50");
  EXPECT_EQ(Format(64, "a%."), "a.");
  EXPECT_EQ(Format(64, "%l"), "l");
}

TEST(FormatV, NeverWritesPastTheWindow) {
  std::string long_text(600, 'x');
  std::string out = Format(512, "%s", long_text.c_str());
  EXPECT_EQ(out.size(), 512u);
  EXPECT_EQ(Format(0, "abc"), "") << "out already at end";
  EXPECT_EQ(Format(5, "abcdefgh"), "abcde");
  EXPECT_EQ(Format(3, "%d", 123456).size(), 3u);
  // Only the upper bound is checked for these cut outputs; how much of the number or the null text
  // survives is left open.
  EXPECT_LE(Format(4, "%f", 1.5e9).size(), 4u);
  EXPECT_LE(Format(2, "%s", static_cast<const char*>(nullptr)).size(), 2u);
  EXPECT_LE(Format(3, "%n", static_cast<const char*>(nullptr)).size(), 3u);
  // An escape goes out only whole, with a byte to spare; later bytes still go.
  EXPECT_EQ(Format(5, "%n", "/ab c"), "/abc");
  // After "/ab" three bytes are left, just the size of #20 with none to spare, so the escape is
  // dropped and c follows. A window of 7 leaves four, and it goes out.
  EXPECT_EQ(Format(6, "%n", "/ab c"), "/abc");
  EXPECT_EQ(Format(7, "%n", "/ab c"), "/ab#20c");
}

TEST(FormatV, DigitWritersStandAlone) {
  char buffer[24];
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would not have type int.
  EXPECT_EQ(IntToDec(buffer, -2147483647 - 1), 11);
  EXPECT_STREQ(buffer, "-2147483648");
  EXPECT_EQ(AbsIntToDec(buffer, -2147483647 - 1), 10);
  EXPECT_STREQ(buffer, "2147483648");
  EXPECT_EQ(HexToTextUpper(buffer, 0xE9, 2), 2);
  EXPECT_STREQ(buffer, "E9");
  EXPECT_EQ(HexToTextLower(buffer, 0xABCDEF, 4), 4);
  EXPECT_STREQ(buffer, "cdef");
  // The argument is the fraction in hundred-thousandths plus a leading 100000 that keeps its zeros
  // in place: 125000 stands for 0.25, and 100000 for no fraction, which writes not even the point.
  EXPECT_EQ(WriteFractionDigits(buffer, 125000), 3);
  EXPECT_STREQ(buffer, ".25");
  EXPECT_EQ(WriteFractionDigits(buffer, 100000), 0);
  EXPECT_STREQ(buffer, "");
  char small[4];
  EXPECT_EQ(FormatText(small, small + 3, "%d", 42), 2);
  EXPECT_STREQ(small, "42");
}

}  // namespace

namespace {

TEST(PaddedDecimal, OverwritesTheDigitsOfALongerValue) {
  struct Case {
    const char* before;
    uint32_t value;
    int32_t width;
    const char* after;
    int32_t digits;
  };
  // Digits are written right-aligned in the ten-byte field, and the width says how many places are
  // padded with zeros. With width 3, 123 replaces only the last three digits and leaves the older
  // 99 before them. The result counts the digits of the value itself, so zero counts as none.
  const Case cases[] = {
      {"0000099999", 123, 5, "0000000123", 3},
      {"0000099999", 123, 3, "0000099123", 3},
      {"1234567890", 0, 10, "0000000000", 0},
      {"0000000000", 4294967295u, 0, "4294967295", 10},
  };
  for (const Case& c : cases) {
    char entry[20];
    std::memcpy(entry, c.before, 10);
    // The ten bytes after the field must stay as they are, so the call may not add a terminating
    // zero.
    std::memcpy(entry + 10, " 00000 n\r\n", 10);
    EXPECT_EQ(FormatPaddedDecimal(entry, c.value, c.width), c.digits);
    EXPECT_EQ(std::string(entry, 20), std::string(c.after) + " 00000 n\r\n");
  }
}

}  // namespace
