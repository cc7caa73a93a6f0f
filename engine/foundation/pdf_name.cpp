/*
 * Holds a PDF name in one owned block, with its length and flags for its origin packed into
 * lengthAndFlags. Set fills it from application text and Parse from file bytes, decoding '#'
 * escapes. Write picks the conversion from the flags and escapes the bytes again through NameOut,
 * which buffers them for the stream. Set and Parse release the old text only once the new block is
 * filled, so a failed allocation keeps the earlier name.
 */
#include "foundation/pdf_name.h"

#include <cstring>

#include "foundation/alloc.h"
#include "foundation/encoding_tables.h"
#include "foundation/format.h"
#include "foundation/number_parse.h"
#include "foundation/stream.h"
#include "foundation/text_convert.h"
#include "foundation/token_scanner.h"

namespace ZADADU {
namespace {

// Collects the written name and hands it to the stream in pieces, so a
// long name never meets the cut of a formatted write.
class NameOut {
 public:
  explicit NameOut(CStream& stream) : stream_(stream) {}
  void Raw(uint8_t c) {
    Room(1);
    buffer_[used_++] = static_cast<char>(c);
  }
  void Escaped(uint8_t c) {
    Room(3);
    buffer_[used_++] = '#';
    // HexToTextUpper also writes a terminating zero, which the next byte overwrites; buffer_ is
    // larger than kSize so that an escape ending at 256 has room for it.
    HexToTextUpper(buffer_ + used_, c, 2);
    used_ += 2;
  }
  // Nothing is flushed on destruction, so the last bytes reach the stream only through this call.
  int32_t Finish() {
    Flush();
    return result_;
  }

 private:
  void Room(uint32_t n) {
    if (used_ + n > kSize) Flush();
  }
  void Flush() {
    if (used_ == 0 || result_ < 0) return;
    int32_t r = stream_.Write(buffer_, used_);
    result_ = r < 0 ? r : result_ + r;
    used_ = 0;
  }

  static constexpr uint32_t kSize = 256;
  CStream& stream_;
  char buffer_[kSize + 4];
  uint32_t used_ = 0;
  int32_t result_ = 0;
};

bool IsNameDelimiter(uint8_t c) {
  // A raw '#' would read back as the start of an escape. Control bytes and the space are left out
  // here because both callers escape them on their own.
  return c == '#' || (c > 0x20 && IsTokenEnd(c));
}

// Names read from a file: control bytes, the space, delimiters, '#' and
// 0x81-0xFF escaped; 0x7F and 0x80 raw.
void PutRawByte(NameOut& out, uint8_t c) {
  if (c <= 0x20 || c >= 0x81 || IsNameDelimiter(c)) {
    out.Escaped(c);
  } else {
    out.Raw(c);
  }
}

// Application names: through the code page, non-ASCII as escaped UTF-8.
void PutTextByte(NameOut& out, uint8_t b) {
  uint32_t c = WinAnsiToUnicode[b];
  if (c <= 0x20) {
    out.Escaped(static_cast<uint8_t>(c));
  } else if (c <= 0x7E) {
    if (IsNameDelimiter(static_cast<uint8_t>(c))) {
      out.Escaped(static_cast<uint8_t>(c));
    } else {
      out.Raw(static_cast<uint8_t>(c));
    }
  } else {
    // Each UTF-8 byte gets its own escape: U+00E9 encodes as C3 A9 and is written as #C3#A9.
    uint8_t utf8[4];
    int32_t n = EncodeUtf8Char(utf8, c);
    for (int32_t i = 0; i < n; ++i) out.Escaped(utf8[i]);
  }
}

}  // namespace

EngineResult PDFName::Set(const char* newText, uint32_t n, bool toPdfDoc) {
  if (n == 0 || !newText) {
    Free();
    lengthAndFlags = 0;
    return 0;
  }
  // "Font" is stored as "/Font" with length 5; when the slash is already there, the copy simply
  // overwrites block[0].
  uint32_t extra = newText[0] == '/' ? 0 : 1;
  uint64_t stored = static_cast<uint64_t>(n) + extra;
  // The length shares its field with the flags, so a longer one would spill into them.
  if (stored > kLengthMask) return kOutOfMemory;
  auto* block = static_cast<char*>(MemAlloc(stored + 1));
  if (!block) return kOutOfMemory;
  block[0] = '/';
  std::memcpy(block + extra, newText, n);
  block[stored] = 0;
  // Freed only after the copy, so newText may point into the old text.
  MemFree(text);
  text = block;
  lengthAndFlags = static_cast<uint32_t>(stored) | (toPdfDoc ? kToPdfDoc : 0);
  return 0;
}

EngineResult PDFName::Parse(const uint8_t* start, const uint8_t* end, const uint8_t** cursor) {
  if (cursor) *cursor = start;
  if (!start || start >= end) return kNullString;
  const uint8_t* stop = SkipNameChars(start, end);
  if (cursor) *cursor = stop;
  if (stop == start) return kNullString;
  uint64_t span = static_cast<uint64_t>(stop - start);
  if (span > kLengthMask) return kOutOfMemory;
  // Decoding never lengthens the name, so the raw span is room enough.
  auto* block = static_cast<char*>(MemAlloc(span + 1));
  if (!block) return kOutOfMemory;
  uint32_t stored = 0;
  for (const uint8_t* p = start; p < stop;) {
    uint8_t c = *p++;
    if (c == '#') {
      // Only a complete escape is decoded; a '#' without two hex digits is
      // kept as it stands rather than turned into a zero byte.
      const uint8_t* after = p;
      // The limit is cut at stop so that no digit is taken from beyond the name. "#41" becomes
      // 'A', while "#4" stays as written.
      uint32_t v = ParseHexUInt(p, p + 2 <= stop ? p + 2 : stop, &after);
      if (after == p + 2) {
        c = static_cast<uint8_t>(v);
        p = after;
      }
    }
    block[stored++] = static_cast<char>(c);
  }
  block[stored] = 0;
  MemFree(text);
  text = block;
  lengthAndFlags = stored | kFromFile;
  // The first stored byte is not counted: "/A#42" is stored as "/AB" and returns 2.
  return static_cast<EngineResult>(stored - 1);
}

EngineResult PDFName::CopyTo(PDFName& other) const {
  // Freeing other below would destroy the source if both were the same object.
  if (&other == this) return 0;
  other.Free();
  other.lengthAndFlags = 0;
  if (IsEmpty() || !text) return 0;
  uint32_t n = Length();
  auto* block = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1));
  if (!block) return kOutOfMemory;
  std::memcpy(block, text, n);
  block[n] = 0;
  other.text = block;
  other.lengthAndFlags = lengthAndFlags;
  return 0;
}

// Leaves lengthAndFlags alone; Set and CopyTo clear it themselves, and Write tests text as well.
void PDFName::Free() noexcept {
  MemFree(text);
  text = nullptr;
}

int32_t PDFName::Write(CStream& stream) const {
  if (IsEmpty() || !text) return stream.Write("/Null", 5);
  NameOut out(stream);
  out.Raw('/');
  uint32_t n = Length();
  // The slash has just been put out raw, so a stored one is passed over.
  uint32_t i = text[0] == '/' ? 1 : 0;
  for (; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (lengthAndFlags & kToPdfDoc) {
      PutRawByte(out, WinAnsiToPdfDoc[c]);
    } else if (lengthAndFlags & kFromFile) {
      PutRawByte(out, c);
    } else {
      PutTextByte(out, c);
    }
  }
  return out.Finish();
}

int32_t PDFName::WriteKeyed(const char* key, CStream& stream) const {
  int32_t total = 0;
  if (key) {
    total = stream.Write(key, static_cast<uint32_t>(std::strlen(key)));
    if (total < 0) return total;
  }
  int32_t r = Write(stream);
  // A negative result is an error code and must not be added to the byte count.
  return r < 0 ? r : total + r;
}

}  // namespace ZADADU
