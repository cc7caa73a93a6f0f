// CType1Parser: the program's shapes, its clear-text font dictionary, the
// private part with its Subrs and CharStrings, and the segments written for
// embedding.
#include "fonts/type1_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "foundation/encoding_tables.h"
#include "foundation/pdf_matrix.h"
#include "foundation/stream.h"
#include "foundation/token_scanner.h"
#include "fonts/font_base.h"
#include "fonts/font_errors.h"

namespace ZADADU {

namespace {

// The first two are the starting values of r for the two layers of encryption, the other two drive
// its step. The Type 1 format fixes all four, so other values would make every font unreadable.
constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharStringKey = 4330;
constexpr uint16_t kC1 = 52845;
constexpr uint16_t kC2 = 22719;

// The key steps in unsigned arithmetic: (c + r) * kC1 passes INT_MAX,
// which is undefined in the int the operands would promote to.
uint16_t NextCipherKey(uint8_t c, uint16_t r) noexcept {
  // The cast keeps the key modulo 65536: c = 0 and r = 1 give 52845 + 22719 = 75564, cut to 10028.
  return static_cast<uint16_t>((uint32_t{c} + r) * kC1 + kC2);
}

// The key advances on the encrypted byte, so c is saved before p[i] is overwritten.
void Decrypt(uint8_t* p, size_t n, uint16_t r) noexcept {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    p[i] = static_cast<uint8_t>(c ^ (r >> 8));
    r = NextCipherKey(c, r);
  }
}

// Here the encrypted byte is the result, and the key steps on that one. With the same start key
// and length this exactly undoes Decrypt, which GetSegments relies on to restore the program's
// bytes.
void Encrypt(uint8_t* p, size_t n, uint16_t r) noexcept {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(p[i] ^ (r >> 8));
    p[i] = c;
    r = NextCipherKey(c, r);
  }
}

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// White space and % comments.
const uint8_t* SkipBlank(const uint8_t* p, const uint8_t* end) {
  while (p < end) {
    if (*p <= 0x20) {
      ++p;
    } else if (*p == '%') {
      while (p < end && *p != '\r' && *p != '\n') ++p;
    } else {
      break;
    }
  }
  return p;
}

// A procedure or dictionary group with its nesting, bounded by end.
const uint8_t* SkipNested(const uint8_t* p, const uint8_t* end, uint8_t open, uint8_t close) {
  // Expects p on the opening byte and returns the position behind its match, or end when there is
  // none. Strings and comments are passed over whole, so a bracket inside them does not change the
  // depth.
  int64_t depth = 0;
  while (p < end) {
    const uint8_t c = *p++;
    if (c == open) {
      ++depth;
    } else if (c == close) {
      if (--depth <= 0) break;
    } else if (c == '(') {
      p = SkipStringToken(p - 1, end);
    } else if (c == '%') {
      while (p < end && *p != '\r' && *p != '\n') ++p;
    }
  }
  return p;
}

// Does not move when p already stands on a delimiter; a scanning loop has to step over that byte
// itself or it would never end.
const uint8_t* SkipWord(const uint8_t* p, const uint8_t* end) {
  while (p < end && !IsTokenEnd(*p)) ++p;
  return p;
}

// An integer token, optionally "base#digits"; false without digits.
bool ReadInteger(const uint8_t** cursor, const uint8_t* end, int64_t* value) {
  const uint8_t* p = SkipBlank(*cursor, end);
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  // The cursor is written only on success, so a caller can try for a number and then read
  // something else from the same place.
  if (p >= end || *p < '0' || *p > '9') return false;
  int64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    // Capping at each digit keeps v * 10 far from the 64-bit limit however long the number is.
    v = std::min<int64_t>(v * 10 + (*p - '0'), INT32_MAX);
    ++p;
  }
  // The value read so far is the base: "8#101" reads 8, then 101 in base 8, which gives 65.
  if (p < end && *p == '#') {
    ++p;
    v = ParseRadixNumber(&p, end, static_cast<int32_t>(v));
  } else if (p < end && *p == '.') {
    // A real where an integer is wanted: its integer part.
    ++p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
  }
  *value = negative ? -v : v;
  *cursor = p;
  return true;
}

// A real number token; false when none stands there.
bool ReadReal(const uint8_t** cursor, const uint8_t* end, double* value) {
  const uint8_t* p = SkipBlank(*cursor, end);
  char text[64];
  size_t n = 0;
  while (p + n < end && n < sizeof text - 1 && !IsTokenEnd(p[n])) {
    text[n] = static_cast<char>(p[n]);
    ++n;
  }
  if (n == 0) return false;
  text[n] = 0;
  // PostScript reals may carry an exponent; read without the C locale.
  const char* first = text[0] == '+' && text[1] != '-' ? text + 1 : text;
  double v = 0;
  const std::from_chars_result read = std::from_chars(first, text + n, v);
  // The whole token must be a number, so "12abc" is refused. NaN, infinities and magnitudes above
  // 1e30 are refused too, which keeps later arithmetic finite.
  if (read.ec != std::errc() || read.ptr != text + n || !(v == v) || v > 1e30 || v < -1e30) return false;
  *value = v;
  *cursor = p + n;
  return true;
}

bool WordIs(const uint8_t* p, const uint8_t* end, const char* word) { return IsKeywordAt(word, p, end); }

// The name token after "/" (a second "/" passed over).
std::string ReadName(const uint8_t** cursor, const uint8_t* end) {
  const uint8_t* p = *cursor;
  if (p < end && *p == '/') ++p;
  if (p < end && *p == '/') ++p;
  const uint8_t* s = p;
  p = SkipWord(p, end);
  *cursor = p;
  return std::string(reinterpret_cast<const char*>(s), static_cast<size_t>(p - s));
}

// A real into 16 bits, clamped before the cast (NaN as 0).
int16_t Clamp16(double v) {
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(v, double{INT16_MIN}, double{INT16_MAX}));
}

// The position of the header ("%!" that the keyword follows), or -1.
int64_t FindHeader(const uint8_t* data, uint32_t length) {
  // The first "%!" decides; a later one is not tried. Bytes before it are allowed, which is why
  // callers add the returned offset. The demand for 20 bytes keeps both comparisons inside the
  // data.
  for (uint32_t i = 0; i + 1 < length; ++i) {
    if (data[i] != '%' || data[i + 1] != '!') continue;
    if (length - i < 20) return -1;
    if (std::memcmp(data + i, "%!PS-AdobeFont-1", 16) == 0 || std::memcmp(data + i, "%!FontType", 10) == 0)
      return i;
    return -1;
  }
  return -1;
}

// After the header line and the white space behind it.
const uint8_t* SkipHeaderLine(const uint8_t* p, const uint8_t* end) {
  while (p < end && *p != '\r' && *p != '\n') ++p;
  while (p < end && *p <= 0x20) ++p;
  return p;
}

// Walks clear text to the word "eexec", skipping comments, strings and
// procedures, and hands each key (after its "/") to visit; visit returns 0
// to go on or a negative code. Returns the position after "eexec" and one
// line end, null when the text ends first.
template <class Visit>
const uint8_t* WalkClearText(const uint8_t* p, const uint8_t* end, EngineResult* result, Visit visit) {
  *result = 0;
  while (p < end) {
    const uint8_t c = *p;
    if (c == '%') {
      p = SkipBlank(p, end);
    } else if (c == '{') {
      p = SkipNested(p, end, '{', '}');
    } else if (c == '(') {
      p = SkipStringToken(p, end);
    } else if (c == '/') {
      ++p;
      // The cursor stands on the key itself. The visitor may read as much of the value as it
      // wants; what it leaves is scanned as ordinary text by this loop.
      const EngineResult r = visit(&p);
      if (r < 0) {
        *result = r;
        return nullptr;
      }
    } else if (c == 'e' && WordIs(p, end, "eexec")) {
      p += 5;
      if (p < end && *p == '\r') ++p;
      if (p < end && *p == '\n') ++p;
      return p;
    } else if (!IsTokenEnd(c)) {
      p = SkipWord(p, end);
    } else {
      ++p;
    }
  }
  // The result is still 0 here, which lets callers tell text that ran out from an error of the
  // visitor.
  return nullptr;
}

const char* const kWeights[] = {"Thin", "UltraLight", "ExtraLight", "Light", "Book", "Regular", "Normal",
                                "Medium", "DemiBold", "SemiBold", "Bold", "ExtraBold", "Heavy", "Black",
                                "Ultra", "UltraBlack", "Fat", "ExtraBlack"};
// Runs parallel to kWeights: entry i is the value of name i. The search in ParseType1Weight goes
// by the size of kWeights, so both tables must grow together.
const int32_t kWeightValues[] = {100, 200, 200, 300, 400, 400, 400, 500, 600,
                                 600, 700, 800, 900, 900, 900, 1000, 0, 0};

// The trailer of zeros that a given encrypted length may include: at most
// 512 zeros (and the line ends between them) are dropped from the end, and
// only when at least 64 stand there, so that encrypted bytes that happen to
// be zero characters are kept.
uint32_t TrimTrailer(const uint8_t* start, uint32_t length) {
  // cut follows the lowest zero seen, so line ends between and after the zeros go with them. For
  // 1000 bytes ending in eight lines of 64 zeros, each with one line feed, 520 bytes are dropped
  // and 480 is returned.
  uint32_t end = length, zeros = 0, cut = length;
  while (end > 0 && zeros < 512) {
    const uint8_t c = start[end - 1];
    if (c == '0') {
      ++zeros;
      cut = end - 1;
    } else if (c != '\r' && c != '\n' && c != ' ' && c != '\t') {
      break;
    }
    --end;
  }
  return zeros >= 64 ? cut : length;
}

}  // namespace

void EexecDecrypt(uint8_t* bytes, size_t n) noexcept { Decrypt(bytes, n, kEexecKey); }
void EexecEncrypt(uint8_t* bytes, size_t n) noexcept { Encrypt(bytes, n, kEexecKey); }
void CharStringDecrypt(uint8_t* bytes, size_t n) noexcept { Decrypt(bytes, n, kCharStringKey); }
void CharStringEncrypt(uint8_t* bytes, size_t n) noexcept { Encrypt(bytes, n, kCharStringKey); }

int32_t ParseRadixNumber(const uint8_t** cursor, const uint8_t* end, int32_t base) {
  // An impossible base gives 0 and leaves the cursor on the digits.
  if (base < 2 || base > 36) return 0;
  const uint8_t* p = *cursor;
  int64_t v = 0;
  while (p < end) {
    int32_t d;
    if (*p >= '0' && *p <= '9')
      d = *p - '0';
    else if ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z')
      d = (*p | 0x20) - 'a' + 10;
    else
      break;
    // A digit too large for the base ends the number, as any delimiter would: "19" in base 8 reads
    // 1 and stops at the 9.
    if (d >= base) break;
    v = std::min<int64_t>(v * base + d, INT32_MAX);
    ++p;
  }
  *cursor = p;
  return static_cast<int32_t>(v);
}

// Looks at the first word of the string only, case and all: "(Bold Italic)" gives 700. A missing
// string or an unknown word gives 500. The cursor ends behind the closing parenthesis and the
// blanks after it.
int32_t ParseType1Weight(const uint8_t** cursor, const uint8_t* end) {
  const uint8_t* p = SkipBlank(*cursor, end);
  int32_t weight = 500;
  if (p < end && *p == '(') {
    ++p;
    while (p < end && *p <= 0x20) ++p;
    const uint8_t* w = p;
    while (p < end && *p != ')' && *p > 0x20) ++p;
    const size_t n = static_cast<size_t>(p - w);
    for (size_t i = 0; i < std::size(kWeights); ++i)
      if (std::strlen(kWeights[i]) == n && std::memcmp(kWeights[i], w, n) == 0) weight = kWeightValues[i];
    while (p < end && *p != ')') ++p;
    if (p < end) ++p;
  }
  *cursor = SkipBlank(p, end);
  return weight;
}

// ---- Names, style and lengths ----

EngineResult CType1Parser::ParseProgram(FontRecord* record, const uint8_t* data, uint32_t length,
                                        CStream* stream, uint32_t* clear, uint32_t* encrypted) {
  // Reads the names and style from the clear text without decrypting anything. The clear length it
  // reports counts from the header, not from data, so a caller adds the header's offset to find
  // the encrypted part.
  const int64_t header = FindHeader(data, length);
  if (header < 0) return kErrType1Read;
  const uint8_t* end = data + length;
  const uint8_t* p = SkipHeaderLine(data + header, end);
  std::string fontName;
  std::u16string family;
  int32_t style = 0, fixed = 0;
  // ParseEncoding writes encodingKind_ and the code range into its object; a throwaway parser
  // takes them here, and only the cursor movement is of use.
  CType1Parser skipper;
  EngineResult r = 0;
  const uint8_t* after = WalkClearText(p, end, &r, [&](const uint8_t** q) -> EngineResult {
    static const char* const kKeys[] = {"Blend", "Encoding", "FontName", "FamilyName",
                                        "isFixedPitch", "ItalicAngle", "Weight"};
    // The case numbers below are positions in kKeys, so the table and the switch must change
    // together.
    const int32_t key = FindKeywordInTable(kKeys, 7, *q, end);
    *q = SkipWord(*q, end);
    switch (key) {
      case 0:
        return kErrMultipleMaster;
      case 1:
        return skipper.ParseEncoding(q, end, false);
      case 2: {
        *q = SkipBlank(*q, end);
        std::string name = ReadName(q, end);
        fontName.clear();
        // Undoes "#" escapes in the name: "A#42" becomes "AB". A "#" without two hex digits behind
        // it is kept as it is.
        for (size_t i = 0; i < name.size(); ++i) {
          if (name[i] == '#' && i + 2 < name.size() + 0 && IsHexDigit(name[i + 1]) && IsHexDigit(name[i + 2])) {
            fontName += static_cast<char>(std::strtol(name.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
          } else {
            fontName += name[i];
          }
        }
        return 0;
      }
      case 3: {
        *q = SkipBlank(*q, end);
        if (*q < end && **q == '(') {
          uint32_t n = 0, used = 0;
          int32_t hex = 0;
          uint8_t* text = ParseStringToken(*q, end, &n, &hex, &used);
          if (text != nullptr) {
            family.clear();
            for (uint32_t i = 0; i < n; ++i) family += static_cast<char16_t>(WinAnsiToUnicode[text[i]]);
            std::free(text);
          }
          *q += used > 0 ? used : 1;
        }
        return 0;
      }
      case 4:
        *q = SkipBlank(*q, end);
        fixed = WordIs(*q, end, "true") ? 1 : 0;
        return 0;
      case 5: {
        double angle = 0;
        if (ReadReal(q, end, &angle) && angle != 0) style |= 1;
        return 0;
      }
      case 6:
        // Sets the bold bit from DemiBold (600) up. The limit lies just above 500, the value for
        // Medium and for unknown weights, so neither counts as bold.
        if (ParseType1Weight(q, end) >= 501) style |= 2;
        return 0;
      default:
        return 0;
    }
  });
  // A negative r is the visitor's own error, such as a multiple master font; otherwise the text
  // ended without "eexec".
  if (after == nullptr) return r < 0 ? r : kErrType1Read;
  if (fontName.empty()) return kErrType1Read;
  if (family.empty()) {
    for (unsigned char c : fontName) family += static_cast<char16_t>(WinAnsiToUnicode[c]);
  }
  const uint32_t clearLength = static_cast<uint32_t>(after - (data + header));
  uint32_t encryptedLength = 0;
  if (record != nullptr && record->recordKind != 0x7FFFFFFF && stream != nullptr) {
    const int64_t size = stream->GetSize();
    if (size < 64) return kErrType1Read;
    uint8_t tail[64];
    stream->Seek(static_cast<uint32_t>(size - 64));
    if (stream->Read(tail, 64) != 64) return kErrType1Read;
    int64_t mark = -1;
    // Starts at 53, the last place where the 11 letters still fit in 64 bytes, and goes down, so
    // the last "cleartomark" counts.
    for (int32_t i = 64 - 11; i >= 0 && mark < 0; --i)
      if (std::memcmp(tail + i, "cleartomark", 11) == 0) mark = size - 64 + i;
    if (mark < 0) return kErrType1Read;
    // The trailer holds 512 zeros and their line ends; a shorter file gives
    // 0, never a wrapped length.
    const int64_t begins = after - data;
    // mark is a position in the stream and begins an offset in data, so data must start where the
    // stream does. With the encrypted part at 2000 and the mark at 40000 the length is 37477.
    encryptedLength = static_cast<uint32_t>(std::clamp<int64_t>(mark - begins - 523, 0, UINT32_MAX));
  }
  if (record != nullptr) {
    // The record is filled only after all checks have passed; an error return leaves it as it was.
    record->AddName(family);
    record->fullName.clear();
    for (char c : fontName)
      if (c != ' ') record->fullName += c;
    record->style = style;
    record->fixedPitch = fixed;
    record->recordKind = kFontRecordType1;
  }
  if (clear != nullptr) *clear = clearLength;
  if (encrypted != nullptr) *encrypted = encryptedLength;
  return 0;
}

// ---- Loading ----

EngineResult CType1Parser::AdoptProgram(std::vector<uint8_t>&& program) {
  // A nonzero pfbClear_ tells Load that the segment headers gave the lengths, so it must be
  // cleared for a program without segments.
  pfbClear_ = pfbEncrypted_ = 0;
  if (program.size() >= 6 && program[0] == 0x80 && program[1] == 1) {
    // Segments are joined one by one: their headers never reach the
    // decryption.
    std::vector<uint8_t> clear, encrypted, rest;
    try {
      size_t at = 0;
      while (at + 2 <= program.size() && program[at] == 0x80) {
        const uint8_t type = program[at + 1];
        if (type == 3) break;
        if (at + 6 > program.size()) return kErrType1Read;
        // The length is stored low byte first: 00 10 00 00 means 4096. The top byte is widened
        // before its shift, because a value of 0x80 or more would not fit a signed int.
        const uint64_t n = static_cast<uint64_t>(program[at + 2]) | program[at + 3] << 8 |
                           program[at + 4] << 16 | static_cast<uint64_t>(program[at + 5]) << 24;
        at += 6;
        // Comparing with what is left, instead of adding n to at, needs no overflow check; the
        // test above ensures that at is within the program.
        if (n > program.size() - at) return kErrType1Read;
        // Segments go by type and order: type 1 is clear text until an encrypted segment has come,
        // then trailer. Once there is trailer, later type 2 segments join it too, so the encrypted
        // part stays in one piece.
        std::vector<uint8_t>& target =
            type == 2 ? (rest.empty() ? encrypted : rest) : (encrypted.empty() ? clear : rest);
        if (type != 1 && type != 2) return kErrType1Read;
        target.insert(target.end(), program.begin() + static_cast<ptrdiff_t>(at),
                      program.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
      }
      if (clear.empty() || encrypted.empty()) return kErrType1Read;
      if (clear.size() + encrypted.size() > UINT32_MAX / 2) return kErrType1Read;
      pfbClear_ = static_cast<uint32_t>(clear.size());
      pfbEncrypted_ = static_cast<uint32_t>(encrypted.size());
      // The encrypted bytes must follow the clear text directly, since CheckHeader finds them by
      // adding the clear length to the header's offset.
      clear.insert(clear.end(), encrypted.begin(), encrypted.end());
      clear.insert(clear.end(), rest.begin(), rest.end());
      program_.swap(clear);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    return 0;
  }
  if (program.size() > UINT32_MAX / 2) return kErrType1Read;
  program_ = std::move(program);
  return 0;
}

EngineResult CType1Parser::LoadFile(const FontRecord& record) {
  // The deleter closes the file on each of the returns below.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(record.path.c_str(), "rb"), std::fclose);
  if (!f) return kErrType1Open;
  if (fseeko(f.get(), 0, SEEK_END) != 0) return kErrType1Read;
  const int64_t size = ftello(f.get());
  if (size <= 0 || size > INT32_MAX) return kErrType1Read;
  uint64_t from = record.fileOffset, to = static_cast<uint64_t>(size);
  if (from != 0 && record.fileSize != 0) to = std::min<uint64_t>(to, record.fileSize);
  if (from >= to) return kErrType1Read;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(to - from));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  if (fseeko(f.get(), static_cast<off_t>(from), SEEK_SET) != 0 ||
      std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
    return kErrType1Read;
  return AdoptProgram(std::move(bytes));
}

EngineResult CType1Parser::Load() {
  const uint32_t size = static_cast<uint32_t>(program_.size());
  const int64_t header = FindHeader(program_.data(), size);
  if (header < 0) return kErrType1Read;
  // With segments the lengths are already known and no scan is needed. CheckHeader counts from the
  // header, so bytes standing before it are taken off the clear length.
  if (pfbClear_ != 0) {
    if (static_cast<uint64_t>(header) >= pfbClear_) return kErrType1Read;
    return CheckHeader(pfbClear_ - static_cast<uint32_t>(header), pfbEncrypted_);
  }
  uint32_t clear = 0;
  const EngineResult r = ParseProgram(nullptr, program_.data(), size, nullptr, &clear, nullptr);
  if (r < 0) return r;
  const uint64_t start = static_cast<uint64_t>(header) + clear;
  if (start >= size) return kErrType1Read;
  // The encrypted part runs to the trailer before "cleartomark".
  uint64_t stop = size;
  // In a program above 4096 bytes only the last 4096 are searched for the end mark. If it is not
  // found, stop remains the program's size.
  const uint64_t from = size > 4096 ? size - 4096 : start;
  // Goes backwards to find the last mark. i is unsigned: i + 1 > bound means i >= bound, and the
  // break at 0 keeps the decrement from wrapping.
  for (uint64_t i = size >= 11 ? size - 11 : 0; i + 1 > std::max(from, start); --i) {
    if (std::memcmp(program_.data() + i, "cleartomark", 11) == 0) {
      stop = i;
      break;
    }
    if (i == 0) break;
  }
  return CheckHeader(clear, static_cast<uint32_t>(stop - start));
}

EngineResult CType1Parser::LoadFromBuffer(uint32_t clearLength, uint32_t encryptedLength,
                                          uint32_t trailerLength) {
  // The first length is widened so that the sum of three 32-bit values cannot wrap and pass the
  // test. The trailer counts for this check alone.
  if (static_cast<uint64_t>(clearLength) + encryptedLength + trailerLength > program_.size())
    return kErrBufferShort;
  return CheckHeader(clearLength, encryptedLength);
}

EngineResult CType1Parser::CheckHeader(uint32_t clearLength, uint32_t encryptedLength) {
  // Decoding and decryption work in place and can't be run twice: a second pass would scramble the
  // plain bytes.
  if (decrypted_) return kErrType1Read;
  const uint32_t size = static_cast<uint32_t>(program_.size());
  uint8_t* data = program_.data();
  uint64_t start = 0;
  // A clear length of 0 means that the program starts directly with its encrypted part;
  // ParseFontDict refuses such a program.
  if (clearLength != 0) {
    const int64_t header = FindHeader(data, size);
    if (header < 0) return kErrType1Read;
    clearStart_ = static_cast<uint32_t>(header);
    versionText_ = static_cast<uint32_t>(SkipHeaderLine(data + header, data + size) - data);
    if (static_cast<uint64_t>(header) + clearLength > size) return kErrType1Read;
    start = static_cast<uint64_t>(header) + clearLength;
    clearLength_ = clearLength;
    // Reduces the CR LF before the encrypted part to a single LF. Only the clear length shrinks;
    // start stays, so the encrypted bytes do not move and one byte between the parts is unused.
    if (clearLength >= 2 && data[start - 2] == '\r' && data[start - 1] == '\n') {
      data[start - 2] = '\n';
      --clearLength_;
    }
  } else {
    clearStart_ = 0;
    clearLength_ = 0;
    versionText_ = 0;
  }
  eexecMark_ = static_cast<uint32_t>(start >= 6 ? start - 6 : 0);
  // The format lets the encrypted part be binary or hex digits, and four hex digits at its start
  // mark the hex form.
  if (start + 4 <= size && IsHexDigit(data[start]) && IsHexDigit(data[start + 1]) && IsHexDigit(data[start + 2]) &&
      IsHexDigit(data[start + 3])) {
    if (start + encryptedLength > size) return kErrType1Read;
    // The trailer has to go before decoding, because its zeros are hex digits themselves and would
    // turn into extra encrypted bytes.
    const uint32_t text = TrimTrailer(data + start, encryptedLength);
    if (text == 0) return kErrType1Read;
    // Source and target are the same: two digits make one byte, so writing never overtakes
    // reading. The length becomes the number of decoded bytes.
    const EngineResult n = DecodeHexString(data + start, data + start, text);
    if (n <= 0) return kErrType1Read;
    encryptedLength = static_cast<uint32_t>(n);
  } else {
    // A segment header still stands before the binary data. Its 6 bytes are not encrypted and
    // would put the key out of step for everything after them.
    if (start + 6 <= size && data[start] == 0x80 && data[start + 1] == 2) {
      start += 6;
      encryptedLength = encryptedLength >= 6 ? encryptedLength - 6 : 0;
    }
    if (start + encryptedLength > size) return kErrType1Read;
    encryptedLength = TrimTrailer(data + start, encryptedLength);
  }
  // The first four bytes are random filler that ParsePrivate skips, so a shorter part has no
  // content.
  if (encryptedLength < 4) return kErrType1Read;
  encryptedStart_ = static_cast<uint32_t>(start);
  encryptedLength_ = encryptedLength;
  return ParsePrivate();
}

// ---- The private part ----

EngineResult CType1Parser::ParsePrivate() {
  uint8_t* data = program_.data();
  EexecDecrypt(data + encryptedStart_, encryptedLength_);
  // Set before any parsing, so that even after a parse error CheckHeader will not decrypt the same
  // bytes again.
  decrypted_ = true;
  const uint8_t* end = data + encryptedStart_ + encryptedLength_;
  // Keys are looked for up to 22 bytes before the end. With 26 bytes or fewer that limit would not
  // lie beyond p, so scanEnd is set to p's start and the loop does not run.
  const uint8_t* scanEnd = encryptedLength_ > 26 ? end - 22 : data + encryptedStart_ + 4;
  const uint8_t* p = data + encryptedStart_ + 4;
  static const char* const kKeys[] = {"CharStrings", "lenIV", "password", "Subrs"};
  while (p < scanEnd) {
    const uint8_t c = *p;
    if (c == '%') {
      p = SkipBlank(p, scanEnd);
    } else if (c == '{') {
      p = SkipNested(p, scanEnd, '{', '}');
    } else if (c == '[') {
      p = SkipNested(p, scanEnd, '[', ']');
    } else if (c == '(') {
      p = SkipStringToken(p, scanEnd);
    } else if (c == '<') {
      p = SkipDictOrHexString(p, scanEnd);
    } else if (c == '/') {
      // The shortest key, "lenIV", needs 6 bytes with its slash, so nothing useful can follow.
      if (scanEnd - p < 6) break;
      ++p;
      const int32_t key = FindKeywordInTable(kKeys, 4, p, scanEnd);
      p = SkipWord(p, scanEnd);
      EngineResult r = 0;
      int64_t v = 0;
      switch (key) {
        case 0:
          // The values may run on to the true end; only the search for keys stops at scanEnd.
          r = ParseCharStrings(&p, end);
          break;
        case 1:
          if (!ReadInteger(&p, scanEnd, &v)) return kErrType1Read;
          // Must come before the Subrs and CharStrings it applies to, since each is decrypted as
          // it is read with the value known by then. A negative value means that the charstrings
          // are not encrypted.
          lenIV_ = static_cast<int32_t>(std::clamp<int64_t>(v, -1, 1 << 16));
          break;
        case 2:
          if (!ReadInteger(&p, scanEnd, &v) || v < 0) return kErrType1Read;
          password_ = static_cast<uint32_t>(v);
          break;
        case 3:
          r = ParseSubrs(&p, end);
          break;
        default:
          break;
      }
      if (r < 0) return r;
    } else if (!IsTokenEnd(c)) {
      p = SkipWord(p, scanEnd);
    } else {
      ++p;
    }
  }
  return MeasureGlyphs();
}

// Reads a length, the word after it, one space and the binary bytes, and decrypts those in place.
// The offset returned is past the lenIV_ filler bytes: with a length of 9 and lenIV_ 4 it points
// to the fifth byte and the length is 5.
EngineResult CType1Parser::ReadCharStringBytes(const uint8_t** cursor, const uint8_t* end, uint32_t* offset,
                                               uint32_t* length) {
  int64_t n = 0;
  // Allows for filler on top of the largest charstring; the exact limit of 65535 is tested below,
  // when the filler has been taken off.
  if (!ReadInteger(cursor, end, &n) || n < 0 || n > 65535 + 4096) return kErrType1Read;
  const uint8_t* p = SkipBlank(*cursor, end);
  p = SkipWord(p, end);  // RD or -|
  if (p >= end) return kErrType1Read;
  ++p;                   // the one space before the bytes
  if (lenIV_ >= 0 && n < lenIV_) return kErrType1Read;
  // The bytes are binary and may look like any token, so only their count bounds them and it must
  // fit what is left.
  if (n > end - p) return kErrType1Read;
  uint8_t* bytes = program_.data() + (p - program_.data());
  if (lenIV_ >= 0) {
    CharStringDecrypt(bytes, static_cast<size_t>(n));
    *offset = static_cast<uint32_t>(bytes - program_.data()) + static_cast<uint32_t>(lenIV_);
    *length = static_cast<uint32_t>(n - lenIV_);
  } else {
    *offset = static_cast<uint32_t>(bytes - program_.data());
    *length = static_cast<uint32_t>(n);
  }
  if (*length > 65535) return kErrType1Read;
  p += n;
  p = SkipBlank(p, end);
  *cursor = SkipWord(p, end);  // ND, NP, |- or noaccess
  return 0;
}

EngineResult CType1Parser::ParseCharStrings(const uint8_t** cursor, const uint8_t* end) {
  int64_t n = 0;
  const uint8_t* p = *cursor;
  // Without a count this is no charstring dictionary; the cursor stays and the scan goes on behind
  // the name.
  if (!ReadInteger(&p, end, &n)) return 0;
  if (n < 1 || n > 65535) return kErrType1Read;
  // A second /CharStrings adds to the entries, never beyond 65535.
  const size_t before = glyphs_.size();
  while (p < end && *p != '/') ++p;
  size_t read = 0;
  try {
    // The count is an upper limit: fewer entries are accepted, and the loop ends at the first
    // token that is not a name.
    while (read < static_cast<size_t>(n)) {
      p = SkipBlank(p, end);
      if (p >= end || *p != '/') break;
      if (before + read >= 65535) return kErrType1Read;
      Type1GlyphEntry e;
      e.name = ReadName(&p, end);
      uint32_t offset = 0, length = 0;
      if (const EngineResult r = ReadCharStringBytes(&p, end, &offset, &length); r < 0) return r;
      // Held as an offset into program_, where the decrypted bytes stay; nothing is copied.
      e.charString = offset;
      e.length = static_cast<uint16_t>(length);
      // Records the position in the program, which the sort in BuildGlyphTable would otherwise
      // lose.
      e.glyphIndex = static_cast<uint16_t>(before + read);
      glyphs_.push_back(std::move(e));
      ++read;
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  p = SkipBlank(p, end);
  // After the entries there must be another name or the word "end"; anything else suggests that
  // the binary lengths did not fit.
  if (!(p < end && *p == '/')) {
    if (!WordIs(p, end, "end") || read == 0) return kErrType1Read;
    p += 3;
  }
  *cursor = p;
  return 0;
}

EngineResult CType1Parser::ParseSubrs(const uint8_t** cursor, const uint8_t* end) {
  int64_t n = 0;
  const uint8_t* p = *cursor;
  if (!ReadInteger(&p, end, &n)) return kErrType1Read;
  if (n == 0) {
    *cursor = p;
    return 0;
  }
  if (n < 0 || n > 65535) return kErrType1Read;
  // Subrs read before are put back as they stood in the program.
  if (lenIV_ >= 0) {
    // This has to happen before the list is replaced: ReencryptCharStrings knows only the Subrs in
    // the list, and the old ones would stay plain in the embedded program.
    for (const Subr& s : subrs_)
      if (s.length != 0 || s.offset != 0) CharStringEncrypt(program_.data() + s.offset - lenIV_, s.length + lenIV_);
  }
  try {
    // Offset 0 with length 0 marks an index not yet filled. The test for repeated indexes and the
    // encryption loops depend on it.
    subrs_.assign(static_cast<size_t>(n), Subr{});
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  while (p < end && *p <= 0x20) ++p;
  p = SkipWord(p, end);  // "array"
  p = SkipBlank(p, end);
  if (!WordIs(p, end, "dup")) return kErrType1Read;
  for (int64_t i = 0; i < n; ++i) {
    p = SkipBlank(p, end);
    // The array may define fewer entries than it declares; the others stay empty.
    if (!WordIs(p, end, "dup")) break;
    p += 3;
    int64_t index = 0;
    if (!ReadInteger(&p, end, &index) || index < 0 || index >= n) return kErrType1Read;
    Subr& s = subrs_[static_cast<size_t>(index)];
    if (s.length != 0 || s.offset != 0) return kErrType1Read;  // each index once
    if (const EngineResult r = ReadCharStringBytes(&p, end, &s.offset, &s.length); r < 0) return r;
    p = SkipBlank(p, end);
    // ReadCharStringBytes has taken one word after the bytes. Where the entry ends in "noaccess
    // put", that was "noaccess" and "put" is still to be passed.
    if (p < end && *p == 'p') p = SkipWord(p, end);
  }
  *cursor = p;
  return 0;
}

// Handles a named encoding, a literal array of names and an array filled by "dup code /name put".
// The kind becomes the index in kNamed, so StandardEncoding is 2, or -1 for a custom one. Without
// store the names are dropped, but the kind and code range are still set.
EngineResult CType1Parser::ParseEncoding(const uint8_t** cursor, const uint8_t* end, bool store) {
  const uint8_t* p = SkipBlank(*cursor, end);
  static const char* const kNamed[] = {"ExpertEncoding", "ISOLatin1Encoding", "StandardEncoding"};
  for (int32_t k = 0; k < 3; ++k) {
    if (!WordIs(p, end, kNamed[k])) continue;
    const uint8_t* q = SkipBlank(p + std::strlen(kNamed[k]), end);
    // The name counts only with "def" behind it; otherwise the text is tried as an array.
    if (WordIs(q, end, "def")) {
      encodingKind_ = k;
      *cursor = q + 3;
      return 0;
    }
  }
  encodingKind_ = -1;
  auto put = [&](int64_t code, std::string&& name) {
    if (store) encoding_[code] = std::move(name);
  };
  bool any = false;
  int32_t first = 256, last = -1;
  if (p < end && *p == '[') {
    ++p;
    int64_t code = 0;
    for (;;) {
      p = SkipBlank(p, end);
      // A literal array gives its names codes from 0 up; the test for 255 keeps the index inside
      // the 256 codes.
      if (p >= end || *p != '/' || code > 255) break;
      std::string name = ReadName(&p, end);
      first = std::min<int32_t>(first, static_cast<int32_t>(code));
      last = static_cast<int32_t>(code);
      put(code++, std::move(name));
    }
    if (p < end && *p == ']') ++p;
  } else {
    int64_t count = 0;
    if (!ReadInteger(&p, end, &count) || count < 0 || count > 256) return kErrBadEncoding;
    p = SkipBlank(p, end);
    if (!WordIs(p, end, "array")) return kErrBadEncoding;
    p = SkipBlank(p + 5, end);
    int64_t ignored = 0;
    // Passes over "0 1 255 {1 index exch /.notdef put} for": the first number here, the other two
    // in the inner loop, then the procedure and the word after it.
    if (ReadInteger(&p, end, &ignored)) {
      // The loop that fills the array with .notdef.
      while (ReadInteger(&p, end, &ignored)) {
      }
      p = SkipBlank(p, end);
      if (p >= end || *p != '{') return kErrBadEncoding;
      p = SkipNested(p, end, '{', '}');
      p = SkipBlank(p, end);
      p = SkipWord(p, end);
    }
    p = SkipBlank(p, end);
    if (p >= end || *p != 'd') return kErrBadEncoding;
    while (WordIs(p, end, "dup")) {
      const uint8_t* q = p + 3;
      int64_t code = 0;
      if (!ReadInteger(&q, end, &code)) break;
      if (code < 0 || code > 255) return kErrBadEncoding;
      q = SkipBlank(q, end);
      if (q >= end || *q != '/') return kErrBadEncoding;
      std::string name = ReadName(&q, end);
      q = SkipBlank(q, end);
      q = SkipWord(q, end);  // put
      // Code 255 does not lower first, which stays 256 if no other code comes; the range is then
      // set from last, giving 255 to 255.
      first = std::min<int32_t>(first, code < 255 ? static_cast<int32_t>(code) : first);
      last = std::max<int32_t>(last, static_cast<int32_t>(code));
      any = true;
      put(code, std::move(name));
      p = SkipBlank(q, end);
    }
    if (!any) return kErrBadEncoding;
  }
  if (last >= 0) {
    firstCode_ = static_cast<uint8_t>(first > 255 ? last : first);
    lastCode_ = static_cast<uint8_t>(last);
  }
  *cursor = p;
  return 0;
}

// Walks the clear text a second time, now storing names, box and matrix. CheckHeader must have
// run, as it sets the bounds used here. Fields of m whose keys do not occur keep their values, and
// GetMetrics later builds on them.
EngineResult CType1Parser::ParseFontDict(FontMetrics* m) {
  if (program_.empty() || clearLength_ == 0) return kErrType1Read;
  const uint8_t* data = program_.data();
  const uint8_t* end = data + clearStart_ + clearLength_;
  EngineResult r = 0;
  const uint8_t* after = WalkClearText(data + versionText_, end, &r, [&](const uint8_t** q) -> EngineResult {
    static const char* const kKeys[] = {"Blend", "Encoding", "FontBBox", "FontMatrix", "isFixedPitch",
                                        "ItalicAngle", "UnderlinePosition", "UnderlineThickness", "Weight",
                                        "FontName"};
    const int32_t key = FindKeywordInTable(kKeys, 10, *q, end);
    *q = SkipWord(*q, end);
    double v = 0;
    switch (key) {
      case 0:
        return kErrMultipleMaster;
      case 1: {
        const EngineResult e = ParseEncoding(q, end, true);
        if (e < 0) return e;
        m->Symbolic = encodingKind_ == -1 ? 1 : 0;
        return 0;
      }
      case 2: {
        *q = SkipBlank(*q, end);
        if (*q >= end || (**q != '[' && **q != '{')) return kErrType1Read;
        ++*q;
        double box[4];
        for (double& b : box)
          if (!ReadReal(q, end, &b)) return kErrType1Read;
        for (int i = 0; i < 4; ++i) fontBBox_[i] = Clamp16(box[i]);
        std::copy(fontBBox_, fontBBox_ + 4, m->FontBBox);
        // Only a box with an area is marked as usable; for an empty or reversed one GetMetrics
        // takes the measured extent instead.
        if (fontBBox_[0] < fontBBox_[2] && fontBBox_[1] < fontBBox_[3]) flags_ |= 1;
        return 0;
      }
      case 3: {
        *q = SkipBlank(*q, end);
        if (*q >= end || **q != '[') return kErrType1Read;
        ++*q;
        for (double& e : fontMatrix_)
          if (!ReadReal(q, end, &e)) return kErrType1Read;
        PDFMatrix matrix{fontMatrix_[0], fontMatrix_[1], fontMatrix_[2], fontMatrix_[3], fontMatrix_[4], fontMatrix_[5]};
        // Brings the matrix to units of a thousandth: the usual scale of 0.001 becomes 1.
        matrix.PostConcat(1000, 0, 0, 1000, 0, 0);
        const double values[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
        std::copy(values, values + 6, fontMatrix_);
        return 0;
      }
      case 4:
        *q = SkipBlank(*q, end);
        m->FixedPitch = WordIs(*q, end, "true") ? 1 : 0;
        return 0;
      case 5:
        if (ReadReal(q, end, &v)) m->ItalicAngle = static_cast<float>(v);
        return 0;
      case 6:
        if (ReadReal(q, end, &v)) m->UnderlinePosition = Clamp16(v);
        return 0;
      case 7:
        if (ReadReal(q, end, &v)) m->UnderlineThickness = Clamp16(v);
        return 0;
      case 8:
        m->Weight = static_cast<uint16_t>(ParseType1Weight(q, end));
        return 0;
      case 9:
        *q = SkipBlank(*q, end);
        fontName_ = ReadName(q, end);
        return 0;
      default:
        return 0;
    }
  });
  // Clear text that ends without "eexec" is accepted here; only an error from a key is passed on.
  if (after == nullptr && r < 0) return r;
  return 0;
}

// ---- Embedding ----

void CType1Parser::ReencryptCharStrings() {
  // Charstrings that were never encrypted must stay as they are. For the others the range starts
  // lenIV_ bytes before the stored offset, because the key has to run through the filler first, as
  // it did when decrypting.
  if (lenIV_ < 0) return;
  uint8_t* data = program_.data();
  for (const Subr& s : subrs_)
    if (s.length != 0 || s.offset != 0) CharStringEncrypt(data + s.offset - lenIV_, s.length + lenIV_);
  for (const Type1GlyphEntry& e : glyphs_) CharStringEncrypt(data + e.charString - lenIV_, e.length + lenIV_);
}

// Writes the clear text and the encrypted part one after the other and reports both lengths. The
// first call encrypts program_ in place, so the charstring offsets no longer lead to plain bytes
// afterwards; further calls only write.
EngineResult CType1Parser::GetSegments(CStream& out, uint32_t* clearLength, uint32_t* encryptedLength) {
  if (!decrypted_) return kOutOfMemory;
  if (!encrypted_) {
    // The layers go back on in the reverse order of their removal: the charstrings lie inside the
    // eexec part and must be encrypted before it.
    ReencryptCharStrings();
    EexecEncrypt(program_.data() + encryptedStart_, encryptedLength_);
    encrypted_ = true;
  }
  out.SetBlockSize(static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(clearLength_) + encryptedLength_,
                                                           INT32_MAX / 2)));
  out.Write(program_.data() + clearStart_, clearLength_);
  out.Write(program_.data() + encryptedStart_, encryptedLength_);
  if (out.GetError() < 0) return kOutOfMemory;
  *clearLength = clearLength_;
  *encryptedLength = encryptedLength_;
  return 0;
}

}  // namespace ZADADU
