// CFontBase: text to PDF string bytes by text mode, and its widths.
#include <algorithm>
#include <new>
#include <string>

#include "foundation/alloc.h"
#include "foundation/encoding_tables.h"
#include "fonts/cjk_decoders.h"
#include "fonts/font_base.h"
#include "fonts/font_errors.h"

namespace ZADADU {

namespace {

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at text[*i]. A pair makes one and leaves *i on its low
// half; a high surrogate without its low half stands alone, so the next
// unit is read on its own; a lone low surrogate gives 0: it shows nothing.
uint32_t CodePointAt(const char16_t* text, int32_t length, int32_t* i) {
  uint32_t unit = text[*i];
  if (IsHighSurrogate(unit)) {
    // The length test comes first, so a high surrogate in the last place never reads past the
    // text.
    if (*i + 1 < length && IsLowSurrogate(text[*i + 1])) {
      ++*i;
      // The pair D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
      return 0x10000 + (unit - 0xD800) * 0x400 + (text[*i] - 0xDC00u);
    }
  } else if (IsLowSurrogate(unit)) {
    return 0;
  }
  return unit;
}

// Frees a decoder's block however the run ends.
struct DecodedText {
  // The decoder stores its block through a pointer to this member. Callers keep the struct on the
  // stack, so a return and a throw both release the block.
  char16_t* units = nullptr;
  ~DecodedText() { MemFree(units); }
};

// Runs a writer; engine codes pass through, anything else is out of memory.
template <class Body>
int32_t GuardedWrite(Body body) {
  try {
    return body();
  } catch (const CDrvException& e) {
    return e.Code();
  } catch (...) {
    return kOutOfMemory;
  }
}

// Decodes legacy CJK text by code page; throws the decoder's failure.
int32_t DecodeCJK(int32_t codePage, const uint8_t* text, int32_t length, DecodedText* out) {
  // A page outside 40 to 56 never reaches DecoderForCodePage. It ends in the same kErrNoDecoder as
  // a page for which that call returns null.
  CJKDecoder decode = (codePage >= 40 && codePage <= 56) ? DecoderForCodePage(codePage) : nullptr;
  if (decode == nullptr) throw CDrvException(kErrNoDecoder);
  int32_t n = decode(text, static_cast<uint32_t>(length), &out->units);
  // A negative count is the decoder's error code; throwing it lets callers go on with n >= 0.
  if (n < 0) throw CDrvException(n);
  return n;
}

}  // namespace

// ASCII maps to itself. Other values up to U+FFFF are looked up in the table, and one without a
// row becomes '?'.
uint8_t CFontBase::UnicodeToWinAnsi(uint32_t unicode) noexcept {
  if (unicode < 128) return static_cast<uint8_t>(unicode);
  // The reverse table has a row for U+0020, not for the no-break space.
  if (unicode == 0xA0 || unicode > 0xFFFF) return '?';
  // The qualified name picks the table; inside this method the plain name would find the method
  // itself.
  const UnicodeBytePair* table = ::ZADADU::UnicodeToWinAnsi;
  const UnicodeBytePair* end = table + kUnicodeToWinAnsiCount;
  // The binary search relies on the rows standing in ascending order of code.
  const UnicodeBytePair* it = std::lower_bound(
      table, end, unicode,
      [](const UnicodeBytePair& p, uint32_t u) { return static_cast<uint32_t>(p.code) < u; });
  // lower_bound stops at the first row not below the value, which may be a higher code or the end,
  // so both are tested before the byte is taken.
  return (it != end && it->code == unicode) ? it->byte : '?';
}

// Values below 256 are returned unchanged, without a look at codeToUnicode_. Higher ones are
// searched for among codes 0x80 to 0xFF, and one not found becomes '?'.
uint8_t CFontBase::UnicodeToCode(uint32_t unicode) const noexcept {
  if (unicode < 256) return static_cast<uint8_t>(unicode);
  // The indexes walk toward each other and stop after 0xBF and 0xC0, so 64 rounds cover the 128
  // entries. Of two codes with the same character, the one nearer its end of the range wins, and
  // on a tie the lower one.
  for (int i = 0x80, j = 0xFF; i <= j; ++i, --j) {
    if (codeToUnicode_[i] == unicode) return static_cast<uint8_t>(i);
    if (codeToUnicode_[j] == unicode) return static_cast<uint8_t>(j);
  }
  return '?';
}

void CFontBase::ReserveTextBuffer(uint8_t** buffer, uint32_t* capacity, int32_t characters) {
  // Computed in 64 bits, so that a large count cannot wrap before the range check below; a
  // negative count reserves as zero does.
  uint64_t need = static_cast<uint64_t>(characters < 0 ? 0 : characters) * kMaxBytesPerChar + 4;
  if (*buffer != nullptr && *capacity >= need) return;
  // Rounds up to a multiple of 1024 that is above need: 1000 gives 1024, and 1024 gives 2048.
  uint64_t grown = (need / 1024 + 1) * 1024;
  if (grown > UINT32_MAX) throw CDrvException(kOutOfMemory);
  void* block = MemRealloc(*buffer, static_cast<size_t>(grown));
  // The caller's pointer and capacity are set after this test, so a failure leaves both values as
  // they were.
  if (block == nullptr) throw CDrvException(kOutOfMemory);
  *buffer = static_cast<uint8_t*>(block);
  *capacity = static_cast<uint32_t>(grown);
}

// Gives the string byte and the character it stands for. In a symbolic font that is 0xF000 plus
// the byte: units 0x41 and 0xF041 both give code 0x41 and U+F041, and a unit above 0xF0FF gives
// '?' and U+F03F. Otherwise the byte is read back through codeToUnicode_, so *unicode may be 0 or
// differ from the unit.
void CFontBase::MapUnitTo8Bit(uint32_t unit, uint8_t* code, uint32_t* unicode) const noexcept {
  if (metrics_.Symbolic) {
    if (unit < 256)
      *code = static_cast<uint8_t>(unit);
    else if (unit < 0xF000)
      *code = UnicodeToWinAnsi(unit);
    else if (unit <= 0xF0FF)
      *code = static_cast<uint8_t>(unit);
    else
      *code = '?';
    *unicode = (unit >= 0xF000 && unit <= 0xF0FF) ? unit : 0xF000u + *code;
    return;
  }
  *code = UnicodeToCode(unit);
  *unicode = codeToUnicode_[*code];
}

int32_t CFontBase::WriteTextA(const uint8_t* text, int32_t length, uint8_t** buffer,
                              uint32_t* capacity, double* width, float charSpacing,
                              float wordSpacing, float hScaling, int32_t* spaces) {
  *width = 0;
  *spaces = 0;
  // Counted before the checks, so a call that fails raises it too.
  ++useCount_;
  // Null text is handled as empty text, not as an error.
  if (text == nullptr || length < 0) length = 0;
  if (glyphMap_ == nullptr) return kErrTrueTypeRead;  // not loaded
  return GuardedWrite([&]() -> int32_t {
    // The writers add glyph widths here, and scale_ turns the total into text units. With 5 bytes,
    // one space, a sum of 2500, scale_ 0.01, charSpacing 0.5, wordSpacing 2 and hScaling 100, the
    // width is 2 + 2.5 + 25 = 29.5. Character spacing counts for the last byte as well.
    uint32_t sum = 0;
    int32_t n;
    switch (textMode_) {
      case 1:
        // The legacy writer works out the width from the decoded length, so it returns past the
        // formula below.
        if (DecoderPage() != 0)
          return WriteTextLegacyCJK(text, length, buffer, capacity, width, charSpacing, wordSpacing, hScaling,
                                    spaces);
        n = WriteTextAToCID(text, length, buffer, capacity, wordSpacing, spaces, &sum);
        break;
      case 2:
        // No page test is needed: DecodeCJK throws kErrNoDecoder for a page outside its range, and
        // GuardedWrite returns that code.
        return WriteTextLegacyCJK(text, length, buffer, capacity, width, charSpacing, wordSpacing,
                                  hScaling, spaces);
      case 3:
        n = WriteTextADoubleByte(text, length, buffer, capacity, wordSpacing, spaces, &sum);
        break;
      default: n = WriteTextATo8Bit(text, length, buffer, capacity, spaces, &sum); break;
    }
    *width = (*spaces * static_cast<double>(wordSpacing) + length * static_cast<double>(charSpacing) +
              sum * scale_) * hScaling / 100.0;
    return n;
  });
}

int32_t CFontBase::WriteTextW(const char16_t* text, int32_t length, uint8_t** buffer,
                              uint32_t* capacity, double* width, float charSpacing,
                              float wordSpacing, float hScaling, int32_t* spaces) {
  *width = 0;
  *spaces = 0;
  ++useCount_;
  if (text == nullptr || length < 0) length = 0;
  if (glyphMap_ == nullptr) return kErrTrueTypeRead;  // not loaded
  return GuardedWrite([&]() -> int32_t {
    uint32_t sum = 0;
    int32_t n;
    switch (textMode_) {
      case 1: n = WriteTextWToCID(text, length, buffer, capacity, wordSpacing, spaces, &sum); break;
      // Mode 2 decodes bytes of a code page, which UTF-16 units are not.
      case 2: return kErrCodePageMode;
      case 3:
        n = WriteTextWDoubleByte(text, length, buffer, capacity, wordSpacing, spaces, &sum);
        break;
      default: n = WriteTextWTo8Bit(text, length, buffer, capacity, spaces, &sum); break;
    }
    *width = (*spaces * static_cast<double>(wordSpacing) + length * static_cast<double>(charSpacing) +
              sum * scale_) * hScaling / 100.0;
    return n;
  });
}

// Mode 0. A run without a visible glyph becomes an empty string; its width
// and spaces still count.
template <class Map>
int32_t CFontBase::WriteRun8Bit(int32_t length, uint8_t** buffer, uint32_t* capacity,
                                int32_t* spaces, uint32_t* sum, Map map) {
  // The Put calls receive the write position but no capacity, so room for the longest result must
  // be there before the loop.
  ReserveTextBuffer(buffer, capacity, length);
  uint8_t* out = *buffer;
  BeginString(out);
  // Handed to PutCode8 but not to PutSpace8, so a run of spaces alone leaves it 0.
  uint16_t visible = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t code;
    uint32_t u;
    // A rejected character adds neither bytes nor width.
    if (!map(i, &code, &u)) continue;
    // A code without a character is shown and measured as '?'.
    if (u == 0) {
      *sum += PutCode8(out, '?', '?', &visible);
    } else if (u == 0x20) {
      *sum += PutSpace8(out);
      ++*spaces;
    } else {
      *sum += PutCode8(out, u, code, &visible);
    }
  }
  // Moving out back to the start makes the new string overwrite what the loop wrote.
  if (visible == 0) out = *buffer, BeginString(out);
  EndString(out);
  return static_cast<int32_t>(out - *buffer);
}

int32_t CFontBase::WriteTextATo8Bit(const uint8_t* text, int32_t length, uint8_t** buffer,
                                    uint32_t* capacity, int32_t* spaces, uint32_t* sum) {
  return WriteRun8Bit(length, buffer, capacity, spaces, sum,
                      [&](int32_t i, uint8_t* code, uint32_t* u) {
                        // Control bytes such as tab and line feed are dropped.
                        if (text[i] < 0x20) return false;
                        *code = text[i];
                        *u = codeToUnicode_[text[i]];
                        return true;
                      });
}

int32_t CFontBase::WriteTextWTo8Bit(const char16_t* text, int32_t length, uint8_t** buffer,
                                    uint32_t* capacity, int32_t* spaces, uint32_t* sum) {
  return WriteRun8Bit(length, buffer, capacity, spaces, sum,
                      [&](int32_t i, uint8_t* code, uint32_t* u) {
                        if (text[i] < 0x20) return false;
                        MapUnitTo8Bit(text[i], code, u);
                        return true;
                      });
}

// Modes 1 and 3 end with an empty string while no glyph entered the subset.
template <class Map>
int32_t CFontBase::WriteRun16Bit(int32_t length, uint8_t** buffer, uint32_t* capacity,
                                 float wordSpacing, int32_t* spaces, uint32_t* sum, Map map) {
  ReserveTextBuffer(buffer, capacity, length);
  uint8_t* out = *buffer;
  BeginString(out);
  // Word spacing in the units of sum: 2 at a scale_ of 0.01 gives 200. PDF's word spacing
  // parameter acts on the single-byte code 32, not on two-byte codes, so PutSpace16 is given the
  // amount.
  double extra = wordSpacing / scale_;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t value;
    bool space;
    // The map takes i by reference and may consume a second unit, as the one in WriteTextWToCID
    // does for a surrogate pair.
    if (!map(i, &value, &space)) continue;
    // The map decides what a space is, because its value need not be 0x20: a symbolic font gives
    // 0xF020.
    if (space) {
      *sum += PutSpace16(out, extra);
      ++*spaces;
    } else {
      *sum += PutGlyph16(out, value);
    }
  }
  return FinishRun16(out, *buffer);
}

// newGlyphs_ belongs to the font, not to one run, so while it holds outlines from earlier text a
// run of spaces alone keeps its bytes.
int32_t CFontBase::FinishRun16(uint8_t* out, uint8_t* start) {
  // Nothing with an outline copied yet: an empty string. CFF outlines go
  // out whole and copy none.
  if (newGlyphs_.GetBufferSize() == 0 && !(flags_ & kFontCffOutlines)) out = start, BeginString(out);
  EndString(out);
  return static_cast<int32_t>(out - start);
}

// Each byte is one character: 0x41 becomes 0xF041 in a symbolic font and the value of
// ByteToUnicode in others.
int32_t CFontBase::WriteTextAToCID(const uint8_t* text, int32_t length, uint8_t** buffer,
                                   uint32_t* capacity, float wordSpacing, int32_t* spaces,
                                   uint32_t* sum) {
  return WriteRun16Bit(length, buffer, capacity, wordSpacing, spaces, sum,
                       [&](int32_t& i, uint32_t* value, bool* space) {
                         uint8_t b = text[i];
                         if (b < 0x20) return false;
                         *space = b == 0x20;
                         *value = metrics_.Symbolic ? 0xF000u + b : ByteToUnicode(b);
                         return true;
                       });
}

int32_t CFontBase::WriteTextWToCID(const char16_t* text, int32_t length, uint8_t** buffer,
                                   uint32_t* capacity, float wordSpacing, int32_t* spaces,
                                   uint32_t* sum) {
  return WriteRun16Bit(length, buffer, capacity, wordSpacing, spaces, sum,
                       [&](int32_t& i, uint32_t* value, bool* space) {
                         if (text[i] < 0x20) return false;
                         // Symbolic units are reduced to 0xF000 plus a byte, so surrogates are not
                         // paired here. The space test uses the byte, since the value is then
                         // 0xF020.
                         if (metrics_.Symbolic) {
                           uint8_t code;
                           MapUnitTo8Bit(text[i], &code, value);
                           *space = code == 0x20;
                           return true;
                         }
                         *value = CodePointAt(text, length, &i);
                         *space = *value == 0x20;
                         // Zero is CodePointAt's answer for a lone low surrogate.
                         return *value != 0;
                       });
}

int32_t CFontBase::WriteTextADoubleByte(const uint8_t* text, int32_t length, uint8_t** buffer,
                                        uint32_t* capacity, float wordSpacing, int32_t* spaces,
                                        uint32_t* sum) {
  // Lead bytes from 0x81 take the next byte as their low byte; a lead byte
  // at the end shows nothing.
  std::u16string codes;
  // Bytes 41 82 A0 become the codes 0x0041 and 0x82A0; 0x80 stays a single byte.
  for (int32_t i = 0; i < length; ++i) {
    uint32_t code = text[i];
    if (code >= 0x81) {
      if (i + 1 >= length) break;
      code = code << 8 | text[++i];
    }
    codes.push_back(static_cast<char16_t>(code));
  }
  return WriteTextWDoubleByte(codes.data(), static_cast<int32_t>(codes.size()), buffer, capacity,
                              wordSpacing, spaces, sum);
}

// Units are passed on without joining surrogates, since they may be the double-byte codes that
// WriteTextADoubleByte has put together.
int32_t CFontBase::WriteTextWDoubleByte(const char16_t* text, int32_t length, uint8_t** buffer,
                                        uint32_t* capacity, float wordSpacing, int32_t* spaces,
                                        uint32_t* sum) {
  return WriteRun16Bit(length, buffer, capacity, wordSpacing, spaces, sum,
                       [&](int32_t& i, uint32_t* value, bool* space) {
                         *value = text[i];
                         *space = *value == 0x20;
                         return *value >= 0x20;
                       });
}

// DecodeCJK reports failure by throwing, so this has to run inside GuardedWrite, as it does from
// WriteTextA.
int32_t CFontBase::WriteTextLegacyCJK(const uint8_t* text, int32_t length, uint8_t** buffer,
                                      uint32_t* capacity, double* width, float charSpacing,
                                      float wordSpacing, float hScaling, int32_t* spaces) {
  DecodedText decoded;
  int32_t n = DecodeCJK(DecoderPage(), text, length, &decoded);
  // With nothing decoded the buffer is left untouched, and *width and *spaces keep the zeros
  // WriteTextA set.
  if (n == 0) return 0;
  uint32_t sum = 0;
  // The width below is based on the n decoded units, not on the bytes, and counts character
  // spacing between units: n - 1 gaps.
  int32_t written = WriteTextWToCID(decoded.units, n, buffer, capacity, wordSpacing, spaces, &sum);
  *width = ((n - 1) * static_cast<double>(charSpacing) + *spaces * static_cast<double>(wordSpacing) +
            sum * scale_) * hScaling / 100.0;
  return written;
}

// True also covers the cases where no lookup is made: no glyph map yet, a symbolic font or a
// double-byte cmap.
bool CFontBase::HasGlyphFor(uint32_t unicode) const {
  if (glyphMap_ == nullptr || metrics_.Symbolic || IsDoubleByteCmap()) return true;
  return glyphMap_->LookupGlyph(unicode) != 0;
}

// Prefers the width already recorded for the character, else asks the font. It adds no record
// itself, and callers must have checked glyphMap_ for null.
uint32_t CFontBase::CharWidth(uint32_t value) {
  if (GlyphRecord* r = glyphMap_->FindByUnicode(value)) return r->width;
  return glyphMap_->GetGlyphWidth(glyphMap_->LookupGlyph(value));
}

namespace {

double Combine(int32_t length, int32_t spaces, uint32_t sum, double scale, float charSpacing,
               float wordSpacing, float hScaling) {
  // An empty text would otherwise count -1 gaps.
  if (length <= 0) return 0;
  // Three characters with one space, charSpacing 1, wordSpacing 2, sum 1500, scale 0.01 and
  // hScaling 50 give (2 + 2 + 15) * 50 / 100 = 9.5.
  return ((length - 1) * static_cast<double>(charSpacing) +
          spaces * static_cast<double>(wordSpacing) + sum * scale) * hScaling / 100.0;
}

}  // namespace

double CFontBase::GetTextWidthA(const uint8_t* text, int32_t length, float charSpacing,
                                float wordSpacing, float hScaling) {
  if (text == nullptr || length <= 0 || glyphMap_ == nullptr) return 0;
  if (DecoderPage() != 0) {
    try {
      return GetTextWidthLegacyCJK(text, length, charSpacing, wordSpacing, hScaling);
    } catch (...) {
      // The result has no room for an error code, so text that cannot be decoded measures 0.
      return 0;
    }
  }
  uint32_t sum = 0;
  int32_t spaces = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t value = text[i];
    // Joins lead and low byte by the same rule as WriteTextADoubleByte, so that measuring and
    // writing see the same codes.
    if (textMode_ == 3 && value >= 0x81) {
      if (i + 1 >= length) break;
      value = value << 8 | text[++i];
    }
    if (value < 0x20) continue;
    bool space;
    if (textMode_ == 0) {
      // Falls back to '?' as WriteRun8Bit does.
      value = codeToUnicode_[value] ? codeToUnicode_[value] : '?';
      space = value == 0x20;
    } else if (textMode_ == 1) {
      // Tested before the mapping, which turns 0x20 into 0xF020 in a symbolic font.
      space = value == 0x20;
      value = metrics_.Symbolic ? 0xF000 + value : ByteToUnicode(static_cast<uint8_t>(value));
    } else {
      space = value == 0x20;
    }
    spaces += space;
    sum += CharWidth(value);
  }
  return Combine(length, spaces, sum, scale_, charSpacing, wordSpacing, hScaling);
}

double CFontBase::GetTextWidthW(const char16_t* text, int32_t length, float charSpacing,
                                float wordSpacing, float hScaling) {
  // Mode 2 measures 0 here, matching WriteTextW, which refuses it.
  if (text == nullptr || length <= 0 || glyphMap_ == nullptr || textMode_ == 2) return 0;
  uint32_t sum = 0;
  int32_t spaces = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t unit = text[i];
    if (unit < 0x20) continue;
    uint32_t value = unit;
    bool space;
    if (textMode_ == 0) {
      uint8_t code;
      MapUnitTo8Bit(unit, &code, &value);
      // MapUnitTo8Bit gives 0 for a code without a character, which is written as '?'.
      if (value == 0) value = '?';
      space = value == 0x20;
    } else if (textMode_ == 1 && metrics_.Symbolic) {
      uint8_t code;
      MapUnitTo8Bit(unit, &code, &value);
      space = code == 0x20;
    } else if (textMode_ == 1) {
      // Moves i onto the low half of a pair, so the pair is measured once.
      value = CodePointAt(text, length, &i);
      if (value == 0) continue;
      space = value == 0x20;
    } else {
      space = value == 0x20;
    }
    spaces += space;
    sum += CharWidth(value);
  }
  return Combine(length, spaces, sum, scale_, charSpacing, wordSpacing, hScaling);
}

double CFontBase::GetTextWidthLegacyCJK(const uint8_t* text, int32_t length, float charSpacing,
                                        float wordSpacing, float hScaling) {
  DecodedText decoded;
  int32_t n = DecodeCJK(DecoderPage(), text, length, &decoded);
  // GetTextWidthW gives 0 in mode 2, so the decoded text is measured in mode 1 and the font's mode
  // is put back afterwards. Decoding comes first, so its throw finds textMode_ unchanged.
  int32_t saved = textMode_;
  textMode_ = 1;
  double width = GetTextWidthW(decoded.units, n, charSpacing, wordSpacing, hScaling);
  textMode_ = saved;
  return width;
}

}  // namespace ZADADU
