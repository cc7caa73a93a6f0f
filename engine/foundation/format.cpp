/*
 * Writes numbers and names as text and builds a small printf-like formatter on top of them.
 * FormatV converts each number into a local scratch buffer and then copies it through a bounded
 * cursor, so long output is cut off at the end instead of overrunning it. The number writers
 * called directly have no such bound; their callers must supply enough room. They end their text
 * with a zero and return its length without it, except FormatPaddedDecimal, which fills a fixed
 * field.
 */
#include "foundation/format.h"

#include <cmath>

#include "foundation/encoding_tables.h"

namespace ZADADU {
namespace {

// Decimal digits of v followed by a zero byte; returns the digit count.
int32_t UnsignedToDec(char* buffer, uint64_t v) {
  // The largest 64-bit value has 20 digits. They come out lowest first and are reversed below; the
  // do loop makes 0 yield one digit.
  char digits[24];
  int32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int32_t i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  buffer[n] = 0;
  return n;
}

// Writes exactly the requested number of digits, so high digits are lost when it is too small:
// 0x1234 with 2 digits gives "34". A count of zero or less gives "00" whatever the value is.
int32_t HexToText(char* buffer, uint32_t value, int32_t digits, const char* alphabet) {
  if (digits <= 0) {
    buffer[0] = buffer[1] = '0';
    buffer[2] = 0;
    return 2;
  }
  if (digits > 9) digits = 9;
  for (int32_t i = 0; i < digits; ++i) {
    int32_t shift = 4 * (digits - 1 - i);
    // With nine digits the first shift would be 32, which is undefined for a 32-bit value, so that
    // digit is written as '0' directly.
    buffer[i] = shift < 32 ? alphabet[(value >> shift) & 15] : '0';
  }
  buffer[digits] = 0;
  return digits;
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Bytes of a name that are written as '#' and two hex digits.
bool IsNameDelimiter(uint8_t b) {
  switch (b) {
    case '#': case '%': case '(': case ')': case '/':
    case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return b <= 0x20;
  }
}

// Output cursor bounded by end; bytes that do not fit are dropped.
struct Output {
  char* p;
  // Characters stay before this position, but FormatV may put the terminating zero on it, so the
  // byte at end must be writable too.
  const char* end;

  bool Full() const { return p >= end; }
  void Put(char c) {
    if (p < end) *p++ = c;
  }
  void PutText(const char* text) {
    while (*text != 0 && p < end) *p++ = *text++;
  }
  // An escape goes out only whole and with one byte to spare before end.
  void PutEscape(uint8_t b) {
    if (end - p <= 3) return;
    *p++ = '#';
    *p++ = kUpperHex[b >> 4];
    *p++ = kUpperHex[b & 15];
  }
};

// The first byte goes out as it is, which lets the leading '/' of a name through unescaped. Later
// delimiters and bytes from 0x81 up are mapped by WinAnsiToPdfDoc before they are escaped.
void PutName(Output& out, const uint8_t* name) {
  if (name[0] == 0) return;
  out.Put(static_cast<char>(name[0]));
  for (const uint8_t* s = name + 1; *s != 0 && !out.Full(); ++s) {
    uint8_t b = *s;
    if (IsNameDelimiter(b) || b >= 0x81)
      out.PutEscape(WinAnsiToPdfDoc[b]);
    else
      out.Put(static_cast<char>(b));
  }
}

// Uses the low byte of each unit only. Unlike PutName it drops spaces after the first character,
// so "/A B" becomes "/AB", and writes high bytes unescaped.
void PutWideName(Output& out, const char16_t* name) {
  if (name[0] == 0) return;
  out.Put(static_cast<char>(name[0] & 0xFF));
  for (const char16_t* s = name + 1; *s != 0 && !out.Full(); ++s) {
    uint8_t b = static_cast<uint8_t>(*s & 0xFF);
    if (b == ' ') continue;
    if (IsNameDelimiter(b))
      out.PutEscape(WinAnsiToPdfDoc[b]);
    else
      out.Put(static_cast<char>(b));
  }
}

}  // namespace

int32_t IntToDec(char* buffer, int32_t value) {
  if (value >= 0) return UnsignedToDec(buffer, static_cast<uint64_t>(value));
  buffer[0] = '-';
  return 1 + AbsIntToDec(buffer + 1, value);
}

int32_t AbsIntToDec(char* buffer, int32_t value) {
  // Negating in 64 bits keeps the smallest int32_t correct: it gives 2147483648.
  int64_t v = value;
  return UnsignedToDec(buffer, static_cast<uint64_t>(v < 0 ? -v : v));
}

int32_t HexToTextUpper(char* buffer, uint32_t value, int32_t digits) {
  return HexToText(buffer, value, digits, kUpperHex);
}

int32_t HexToTextLower(char* buffer, uint32_t value, int32_t digits) {
  return HexToText(buffer, value, digits, "0123456789abcdef");
}

// Expects the fraction digits behind a leading 1, which keeps their zeros in front and is then
// overwritten by the point: 1050 becomes ".05". Trailing zeros go, and 1000 leaves an empty text.
int32_t WriteFractionDigits(char* buffer, uint32_t scaled) {
  int32_t n = UnsignedToDec(buffer, scaled);
  buffer[0] = '.';
  while (n > 0 && buffer[n - 1] == '0') --n;
  if (n > 0 && buffer[n - 1] == '.') --n;
  buffer[n] = 0;
  return n;
}

int32_t RealToText(char* buffer, double value, int32_t decimals) {
  // A PDF number must stay finite and within what the integer part can hold.
  constexpr double kLimit = 2147483647.0;
  // Must be handled apart, since NaN compares false with both limits below; infinities are caught
  // by those limits.
  if (std::isnan(value)) value = 0.0;
  if (value > kLimit) value = kLimit;
  if (value < -kLimit) value = -kLimit;
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;

  int32_t n = 0;
  if (!(value >= 0.0)) buffer[n++] = '-';
  double whole = 0.0;
  double fraction = std::modf(value, &whole);
  uint64_t absWhole = static_cast<uint64_t>(std::fabs(whole));
  double scale = 1.0;
  for (int32_t i = 0; i < decimals; ++i) scale *= 10.0;
  // Moves the fraction to a magnitude between 1 and 2 to supply that leading 1. For 3.14159 with 2
  // decimals, 1.14159 * 100 + 0.5 is cut to 114, which gives "3.14".
  double shifted = value >= 0.0 ? fraction + 1.0 : fraction - 1.0;
  uint64_t rounded = static_cast<uint64_t>(std::fabs(scale * shifted) + 0.5);
  uint64_t twice = static_cast<uint64_t>(2.0 * scale);
  // The fraction rounded up to a whole: 2.999 with 2 decimals gives 200, which reaches 2 * 100, so
  // "3" is written without a fraction.
  if (rounded >= twice) return n + UnsignedToDec(buffer + n, absWhole + 1);
  n += UnsignedToDec(buffer + n, absWhole);
  return n + WriteFractionDigits(buffer + n, static_cast<uint32_t>(rounded));
}

// Returns the length actually written, without the zero, so cut-off output is not reported as an
// error. A null format gives an empty text. Arguments must match the conversions in order and
// type.
int32_t FormatV(char* out, const char* end, const char* format, va_list args) {
  Output o{out, end};
  if (format != nullptr) {
    const char* f = format;
    char digits[32];
    while (*f != 0 && !o.Full()) {
      char c = *f++;
      if (c != '%') {
        *o.p++ = c;
        continue;
      }
      int32_t precision = -1;
      // Takes a single digit only. For hex it means the number of digits, for 'f' the decimals;
      // the other conversions ignore it.
      if (f[0] == '.' && f[1] >= '0' && f[1] <= '9') {
        precision = f[1] - '0';
        f += 2;
      }
      // "%ld" reads a 32-bit argument just like "%d".
      if (f[0] == 'l' && f[1] == 'd') ++f;
      char conv = *f;
      if (conv == 0) break;  // a lone '%' at the end
      ++f;
      switch (conv) {
        case 'd':
          IntToDec(digits, va_arg(args, int32_t));
          o.PutText(digits);
          break;
        case 'f':
          RealToText(digits, va_arg(args, double), precision < 0 ? 5 : precision);
          o.PutText(digits);
          break;
        case 'x':
          HexToTextLower(digits, va_arg(args, uint32_t), precision < 0 ? 2 : precision);
          o.PutText(digits);
          break;
        case 'X':
          HexToTextUpper(digits, va_arg(args, uint32_t), precision < 0 ? 2 : precision);
          o.PutText(digits);
          break;
        case 's': {
          const char* text = va_arg(args, const char*);
          o.PutText(text != nullptr ? text : "NULL");
          break;
        }
        case 'n': {
          const char* name = va_arg(args, const char*);
          if (name == nullptr)
            o.PutText("/Null");
          else
            PutName(o, reinterpret_cast<const uint8_t*>(name));
          break;
        }
        case 'N': {
          const char16_t* name = va_arg(args, const char16_t*);
          if (name == nullptr)
            o.PutText("NULL");
          else
            PutWideName(o, name);
          break;
        }
        default:
          o.Put(conv);  // "%%" and unknown conversions write the character
          break;
      }
    }
  }
  *o.p = 0;
  return static_cast<int32_t>(o.p - out);
}

int32_t FormatText(char* out, const char* end, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = FormatV(out, end, format, args);
  va_end(args);
  return n;
}

// Right-aligns the digits so that the last one is at entry[9], and adds no terminating zero; entry
// needs ten bytes. 123 with width 5 fills entry[5] to entry[9] with "00123" and returns 3, the
// digits without padding, so 0 returns 0. A width below the digit count cuts nothing off.
int32_t FormatPaddedDecimal(char* entry, uint32_t value, int32_t width) noexcept {
  int32_t digits = 0;
  for (; value != 0; value /= 10, ++digits) entry[9 - digits] = static_cast<char>('0' + value % 10);
  for (int32_t i = digits; i < width && i < 10; ++i) entry[9 - i] = '0';
  return digits;
}

}  // namespace ZADADU
