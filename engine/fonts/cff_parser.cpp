// CCFFParser: the header, the INDEXes, the Top, Private and font DICTs,
// charsets, encodings, FDSelect, glyph names and the measured glyphs.
#include "fonts/cff_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "foundation/stream.h"
#include "foundation/token_scanner.h"
#include "fonts/glyph_names.h"
#include "fonts/type1_parser.h"

namespace ZADADU {

namespace {

[[noreturn]] void Damaged() { throw CDrvException(kErrFontDict); }

constexpr int32_t kOperandSlots = 97;

// The predefined Expert and ExpertSubset charsets (SIDs by glyph index).
const uint16_t kExpertCharset[166] = {
    0,   1,   229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 13,  14,  15,  99,  239, 240, 241, 242, 243,
    244, 245, 246, 247, 248, 27,  28,  249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262,
    263, 264, 265, 266, 109, 110, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281,
    282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302,
    303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 158, 155, 163, 319, 320,
    321, 322, 323, 324, 325, 326, 150, 164, 169, 327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338,
    339, 340, 341, 342, 343, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359,
    360, 361, 362, 363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 376, 377, 378};
const uint16_t kExpertSubsetCharset[87] = {
    0,   1,   231, 232, 235, 236, 237, 238, 13,  14,  15,  99,  239, 240, 241, 242, 243, 244,
    245, 246, 247, 248, 27,  28,  249, 250, 251, 253, 254, 255, 256, 257, 258, 259, 260, 261,
    262, 263, 264, 265, 266, 109, 110, 267, 268, 269, 270, 272, 300, 301, 302, 305, 314, 315,
    158, 155, 163, 320, 321, 322, 323, 324, 325, 326, 150, 164, 169, 327, 328, 329, 330, 331,
    332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 345, 346};

// Names of SIDs 379 to 390, so SID 383 is entry 4, Black. The program's own strings begin at 391.
const char* const kExtraStrings[12] = {"001.000", "001.001", "001.002", "001.003", "Black",   "Bold",
                                       "Book",    "Light",   "Medium",  "Regular", "Roman",   "Semibold"};

// The SID of a StandardEncoding code (0 when the code has no glyph).
uint16_t StandardSid(uint32_t code) {
  // Built once, also when documents on several threads ask at once.
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (uint32_t c = 0; c < 256; ++c) {
      const char* name = StandardEncodingName(c);
      if (name == nullptr) continue;
      // Code to SID goes through the glyph name, because the standard strings are listed by SID; a
      // name not among SIDs 1 to 378 leaves 0.
      for (int sid = 1; sid <= 378; ++sid)
        if (const char* s = CffStandardString(sid); s != nullptr && std::strcmp(s, name) == 0) {
          t[c] = static_cast<uint16_t>(sid);
          break;
        }
    }
    return t;
  }();
  return table[code & 255];
}

// Big-endian integer operands and reals of a DICT.
int64_t DecodeInteger(const uint8_t* p, const uint8_t* end) {
  const uint8_t b0 = *p;
  auto need = [&](int64_t n) {
    if (end - p < n) Damaged();
  };
  if (b0 == 28) {
    need(3);
    return static_cast<int16_t>(p[1] << 8 | p[2]);
  }
  if (b0 == 29) {
    need(5);
    return static_cast<int32_t>(static_cast<uint32_t>(p[1]) << 24 | p[2] << 16 | p[3] << 8 | p[4]);
  }
  if (b0 >= 32 && b0 <= 246) return b0 - 139;
  if (b0 >= 247 && b0 <= 254) {
    need(2);
    // Two bytes continue where one byte stops at 107: 247 0 is 108, 250 255 is 3 * 256 + 255 + 108
    // = 1131, and 251 0 is -108.
    return b0 <= 250 ? (b0 - 247) * 256 + p[1] + 108 : -(b0 - 251) * 256 - p[1] - 108;
  }
  Damaged();
}

// A real (first byte 30) as 16.16, with the scale exponent added.
int32_t DecodeReal(const uint8_t* p, const uint8_t* end, int32_t scale) {
  // Skips the first byte, then reads two nibbles per byte. For 0.001 with scale 3, fraction 1 over
  // power 1000 is 0.001, three multiplications by 10 give 1, and the result is 65536.
  ++p;
  int64_t integer = 0, fraction = 0, power = 1, exponent = 0;
  int32_t fractionDigits = 0;
  bool negative = false, point = false, inExponent = false, negativeExponent = false;
  for (bool done = false; !done;) {
    if (p >= end) Damaged();
    const uint8_t byte = *p++;
    for (int half = 0; half < 2 && !done; ++half) {
      const int32_t nibble = half == 0 ? byte >> 4 : byte & 15;
      if (nibble <= 9) {
        if (inExponent)
          exponent = std::min<int64_t>(exponent * 10 + nibble, 1000);
        else if (point) {
          if (fractionDigits < 7) {
            fraction = fraction * 10 + nibble;
            power *= 10;
            ++fractionDigits;
          }
        } else {
          integer = std::min<int64_t>(integer * 10 + nibble, INT32_MAX);
        }
      } else if (nibble == 10) {
        point = true;
      } else if (nibble == 11 || nibble == 12) {
        inExponent = true;
        negativeExponent = nibble == 12;
      } else if (nibble == 14) {
        negative = true;
      } else {
        done = true;  // 15 ends the number, 13 too
      }
    }
  }
  int64_t total = (negativeExponent ? -exponent : exponent) + scale;
  double value = static_cast<double>(integer) + static_cast<double>(fraction) / static_cast<double>(power);
  // Both loops stop early, at 1e12 or at 0, because the value would be clamped anyway or cannot
  // shrink further.
  for (; total > 0 && value < 1e12; --total) value *= 10;
  for (; total < 0 && value > 0; ++total) value /= 10;
  if (total > 0) value = 1e12;
  // Rounds the magnitude to the nearest 1/65536; the sign is put on last. The clamp must come
  // before the cast, as converting a double outside int32_t is undefined.
  double fixed = value * 65536.0 + 0.5;
  if (fixed > INT32_MAX) fixed = INT32_MAX;
  const int32_t v = static_cast<int32_t>(fixed);
  return negative ? -v : v;
}

int32_t DecodeFixed(const uint8_t* p, const uint8_t* end, int32_t scale) {
  if (*p == 30) return DecodeReal(p, end, scale);
  // Integers get the same decimal scale as reals: 1 with scale 3 gives 1000 * 65536. A 32-bit
  // operand times that still fits 64 bits, and the clamp then brings it into int32_t.
  int64_t v = DecodeInteger(p, end);
  for (int i = 0; i < scale; ++i) v *= 10;
  return static_cast<int32_t>(std::clamp<int64_t>(v * 65536, INT32_MIN, INT32_MAX));
}

int64_t DecodeInt(const uint8_t* p, const uint8_t* end) {
  if (*p == 30) {
    const int32_t v = DecodeReal(p, end, 0);
    return v >> 16;
  }
  return DecodeInteger(p, end);
}

}  // namespace

// Charstrings store subroutine numbers less this bias, so that short operands reach more entries:
// with 100 subroutines the operand -107 means entry 0.
int32_t SubrBias(uint32_t count) noexcept { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

CCFFParser::~CCFFParser() = default;

// at counts from the start of the CFF program, which begins base_ bytes into the stream. The end
// itself is allowed, since the last INDEX or an empty entry may stop there. A negative offset that
// a caller casts to uint64_t lies far beyond size_ and is refused here.
void CCFFParser::Seek(uint64_t at) {
  if (at > size_ || base_ + at > UINT32_MAX) Damaged();
  if (stream_.Seek(static_cast<uint32_t>(base_ + at)) < 0) Damaged();
}

void CCFFParser::ReadBytes(void* out, uint32_t n) {
  if (n != 0 && stream_.Read(out, n) != static_cast<int32_t>(n)) Damaged();
}

uint32_t CCFFParser::ReadOffset(uint32_t size) {
  uint8_t b[4];
  // An offset size outside 1 to 4 reads nothing and yields 1 each time, so ReadIndex ends up with
  // count empty entries in place of wild offsets.
  if (size < 1 || size > 4) return 1;
  ReadBytes(b, size);
  uint32_t v = 0;
  for (uint32_t i = 0; i < size; ++i) v = v << 8 | b[i];
  return v;
}

// Reads the INDEX at the current stream position and leaves the stream just behind it, which Parse
// relies on to read four in a row. required decides only whether a missing or cut header throws or
// returns false; bad offsets throw in both cases.
bool CCFFParser::ReadIndex(CFFIndex* index, bool required) {
  *index = CFFIndex();
  const int64_t here = stream_.Tell() - static_cast<int64_t>(base_);
  uint8_t head[3];
  const uint64_t left = here >= 0 && static_cast<uint64_t>(here) <= size_ ? size_ - static_cast<uint64_t>(here) : 0;
  if (left < 2) {
    if (required) Damaged();
    return false;
  }
  ReadBytes(head, 2);
  const uint32_t count = static_cast<uint32_t>(head[0] << 8 | head[1]);
  // An empty INDEX is just its two count bytes, without offset size or data.
  if (count == 0) return true;
  if (left < 3) {
    if (required) Damaged();
    return false;
  }
  ReadBytes(head + 2, 1);
  const uint32_t offSize = head[2];
  // Every offset must lie in the program, in order, from 1.
  const uint64_t offsetBytes = (static_cast<uint64_t>(count) + 1) * (offSize >= 1 && offSize <= 4 ? offSize : 0);
  if (offsetBytes > left - 3) Damaged();
  index->offsets.resize(count + 1ull);
  for (uint32_t i = 0; i <= count; ++i) index->offsets[i] = ReadOffset(offSize);
  // Offsets count from 1, so entry i starts at dataStart + offsets[i] - 1. With offset size 1 and
  // offsets 1 4 6, dataStart is here + 6, the entries have 3 and 2 bytes and the INDEX ends at
  // here + 11.
  index->dataStart = static_cast<uint64_t>(here) + 3 + offsetBytes;
  if (index->offsets[0] != 1) Damaged();
  // Offsets that never fall let ReadEntry subtract neighbours without wrapping; the check of the
  // last one against size_ then covers them all.
  for (uint32_t i = 0; i < count; ++i)
    if (index->offsets[i + 1] < index->offsets[i]) Damaged();
  if (index->dataStart + index->offsets[count] - 1 > size_) Damaged();
  Seek(index->dataStart + index->offsets[count] - 1);
  return true;
}

// An index past the end gives an empty entry, not an error. Reading an entry moves the stream, so
// a caller must not count on the old position afterwards.
void CCFFParser::ReadEntry(const CFFIndex& index, uint32_t i, std::vector<uint8_t>* out) {
  out->clear();
  if (i >= index.Count()) return;
  const uint32_t n = index.offsets[i + 1] - index.offsets[i];
  try {
    out->resize(n);
  } catch (const std::bad_alloc&) {
    throw CDrvException(kOutOfMemory);
  }
  Seek(index.dataStart + index.offsets[i] - 1);
  ReadBytes(out->data(), n);
}

void CCFFParser::Parse() {
  try {
    const int64_t total = stream_.GetSize();
    if (total < 0 || static_cast<uint64_t>(total) < base_ + 4) Damaged();
    size_ = static_cast<uint64_t>(total) - base_;
    Seek(0);
    uint8_t header[4];
    ReadBytes(header, 4);
    if (header[0] != 1 || header[2] < 4 || header[3] > 4) Damaged();
    // The third header byte is the header's own length; it may be more than the 4 bytes read, so
    // the first INDEX is sought there.
    Seek(header[2]);
    ReadIndex(&names_, true);
    ReadIndex(&topDicts_, true);
    ReadIndex(&stringIndex_, true);
    ReadIndex(&globalSubrs_, true);
    std::vector<uint8_t> entry;
    // Filled before LoadGlyphNames, which keeps pointers into these strings; strings_ must not
    // change while the names are in use.
    strings_.resize(stringIndex_.Count());
    for (uint32_t i = 0; i < stringIndex_.Count(); ++i) {
      ReadEntry(stringIndex_, i, &entry);
      strings_[i].assign(entry.begin(), entry.end());
    }
    if (topDicts_.Count() < 1) Damaged();
    ReadFontDict(topDicts_, &topDict_, 0);
    if (topDict_.charStrings <= 0) Damaged();
    Seek(static_cast<uint64_t>(topDict_.charStrings));
    ReadIndex(&charStrings_, true);
    // The count must fit the 16-bit glyph indexes. ReadCharset, ReadEncoding and ReadFDSelect size
    // their work by glyphCount_, so it is set before they run.
    if (charStrings_.Count() == 0 || charStrings_.Count() > 65535) Damaged();
    glyphCount_ = static_cast<uint16_t>(charStrings_.Count());
    globalBias_ = SubrBias(globalSubrs_.Count());
    // The CID map is for CID-keyed programs only. With a cidCount of 8720 none is built, and
    // GetGlyph then takes the code as the glyph index.
    ReadCharset(topDict_.registry != -1 && topDict_.cidCount != 8720);
    if (topDict_.registry == -1) {
      ReadEncoding();
      LoadGlyphNames();
    } else {
      // CID-keyed programs need the charset only to build the map. With it gone, AccentGlyph finds
      // no glyph and throws.
      charset_.clear();
      if (topDict_.fdArray <= 0) Damaged();
      Seek(static_cast<uint64_t>(topDict_.fdArray));
      CFFIndex fdArray;
      ReadIndex(&fdArray, true);
      if (fdArray.Count() < 1 || fdArray.Count() > 256) Damaged();
      for (uint32_t i = 0; i < fdArray.Count(); ++i) {
        fontDicts_.push_back(std::make_unique<CFFFontDict>());
        ReadFontDict(fdArray, fontDicts_.back().get(), i);
      }
      ReadFDSelect();
    }
  } catch (const std::bad_alloc&) {
    throw CDrvException(kOutOfMemory);
  }
}

void CCFFParser::ReadFontDict(const CFFIndex& index, CFFFontDict* dict, uint32_t i) {
  std::vector<uint8_t> bytes;
  ReadEntry(index, i, &bytes);
  ParseDict(bytes.data(), bytes.data() + bytes.size(), dict, false);
  if (dict->privateSize != 0 && dict->privateOffset != 0) {
    if (dict->privateSize < 0 || dict->privateOffset < 0 ||
        static_cast<uint64_t>(dict->privateOffset) + static_cast<uint64_t>(dict->privateSize) > size_)
      Damaged();
    // The DICT's bytes are fully parsed by now, so the buffer is reused for the Private DICT,
    // whose values go into the same record.
    bytes.resize(static_cast<size_t>(dict->privateSize));
    Seek(static_cast<uint64_t>(dict->privateOffset));
    ReadBytes(bytes.data(), static_cast<uint32_t>(dict->privateSize));
    ParseDict(bytes.data(), bytes.data() + bytes.size(), dict, true);
    if (dict->subrs != 0) {
      // subrs counts from the start of the Private DICT, not of the program. If it points outside,
      // or no INDEX header fits there, the font simply has no local subroutines.
      const int64_t at = dict->privateOffset + dict->subrs;
      if (at >= 0 && static_cast<uint64_t>(at) < size_) {
        Seek(static_cast<uint64_t>(at));
        ReadIndex(&dict->localSubrs, false);
      }
    }
  }
  if (dict->charstringType == 1) {
    // The interpreters are made on first need and shared by all DICTs; a DICT only borrows the
    // pointer, and the parser keeps ownership.
    if (!stub_) stub_ = std::make_unique<CCharStringStub>();
    dict->interpreter = stub_.get();
  } else if (dict->charstringType == 2) {
    if (!type2_) type2_ = std::make_unique<CType2CharStringInterpreter>(this);
    dict->interpreter = type2_.get();
  } else {
    throw CDrvException(kErrUnknownCharstring);
  }
}

void CCFFParser::ParseDict(const uint8_t* p, const uint8_t* end, CFFFontDict* dict, bool privateDict) {
  // Holds where each operand starts, not its value, because only the operator knows whether it
  // wants an integer or a 16.16 number. last(0) is the operand nearest the operator.
  const uint8_t* operands[kOperandSlots];
  int32_t top = 0;
  auto need = [&](int32_t n) {
    if (top < n) throw CDrvException(kErrStackUnderflow);
  };
  auto last = [&](int32_t k) { return operands[top - 1 - k]; };
  auto integer = [&](int32_t k) { return DecodeInt(last(k), end); };
  while (p < end) {
    const uint8_t b0 = *p;
    if (b0 <= 21 || (b0 >= 22 && b0 <= 27 && b0 != 27) || b0 == 31) {
      int32_t op = b0;
      ++p;
      if (b0 == 12) {
        if (p >= end) Damaged();
        // Two-byte operators are moved above 255 to keep them apart from one-byte ones: 12 7
        // becomes 263, written 256 + 7 below.
        op = 256 + *p++;
      }
      if (!privateDict) {
        switch (op) {
          case 15: need(1); dict->charset = integer(0); break;
          case 17: need(1); dict->charStrings = integer(0); break;
          case 16: need(1); dict->encoding = integer(0); break;
          case 256 + 6: need(1); dict->charstringType = static_cast<int32_t>(integer(0)); break;
          case 256 + 34: need(1); dict->cidCount = static_cast<int32_t>(integer(0)); break;
          case 256 + 36: need(1); dict->fdArray = integer(0); break;
          case 256 + 37: need(1); dict->fdSelect = integer(0); break;
          case 256 + 30:
            need(3);
            dict->registry = static_cast<uint16_t>(integer(2));
            dict->ordering = static_cast<uint16_t>(integer(1));
            dict->supplement = static_cast<uint16_t>(integer(0));
            break;
          case 18:
            need(2);
            dict->privateSize = integer(1);
            dict->privateOffset = integer(0);
            break;
          case 256 + 7: {
            need(6);
            // Only unitsPerEm is used: 1 / |d| with d scaled by 1000.
            int64_t d = DecodeFixed(last(2), end, 3);
            if (d < 0) d = -d;
            if (d == 0) {
              dict->unitsPerEm = 65535;
            } else {
              // Doubling, adding 1 and halving rounds to the nearest: d = 0.001 arrives as 65536,
              // 131072000 / 65536 is 2000, and 2001 / 2 is 1000.
              const int64_t upem = (2 * 1000 * 65536LL / d + 1) / 2;
              // A matrix that leaves no unit of the em is damaged, never a
              // divisor of the widths.
              if (upem <= 0) Damaged();
              dict->unitsPerEm = static_cast<uint16_t>(std::min<int64_t>(upem, 65535));
            }
            break;
          }
          default:
            break;
        }
      } else {
        switch (op) {
          case 19: need(1); dict->subrs = integer(0); break;
          case 20: need(1); dict->defaultWidthX = static_cast<int32_t>(std::clamp<int64_t>(integer(0), -32768, 65535)); break;
          case 21: need(1); dict->nominalWidthX = static_cast<int32_t>(std::clamp<int64_t>(integer(0), -32768, 65535)); break;
          default:
            break;
        }
      }
      // Operators clear the stack, also those the switches do not know, so unused entries pass
      // without effect.
      top = 0;
      continue;
    }
    if (top >= kOperandSlots) throw CDrvException(kErrStackOverflow);
    operands[top++] = p;
    if (b0 == 28) {
      p += 3;
    } else if (b0 == 29) {
      p += 5;
    } else if (b0 == 30) {
      ++p;
      for (;;) {
        if (p >= end) Damaged();
        const uint8_t b = *p++;
        if ((b >> 4) == 15 || (b & 15) == 15) break;
      }
    } else if (b0 >= 247 && b0 <= 254) {
      p += 2;
    } else {
      // Bytes 27 and 255 also pass as one-byte operands and throw only if an operator decodes
      // them.
      ++p;
    }
    if (p > end) Damaged();
  }
}

void CCFFParser::ReadCharset(bool buildCidMap) {
  charset_.assign(glyphCount_, 0);
  const int64_t offset = topDict_.charset;
  if (offset >= 0 && offset <= 2) {
    // Lengths of the predefined charsets; a program with more glyphs than its charset would read
    // past the table.
    const uint32_t limits[3] = {229, 166, 87};
    if (glyphCount_ > limits[offset]) Damaged();
    for (uint32_t g = 0; g < glyphCount_; ++g)
      charset_[g] = offset == 0 ? static_cast<uint16_t>(g) : offset == 1 ? kExpertCharset[g] : kExpertSubsetCharset[g];
  } else {
    Seek(static_cast<uint64_t>(offset));
    uint8_t format;
    ReadBytes(&format, 1);
    if (format == 0) {
      for (uint32_t g = 1; g < glyphCount_; ++g) {
        uint8_t b[2];
        ReadBytes(b, 2);
        charset_[g] = static_cast<uint16_t>(b[0] << 8 | b[1]);
      }
    } else if (format == 1 || format == 2) {
      // Each range covers its first SID and more others: first 34 with more 2 fills three glyphs
      // with 34, 35 and 36. A range running past the last glyph is cut.
      for (uint32_t g = 1; g < glyphCount_;) {
        uint8_t b[4];
        ReadBytes(b, format == 1 ? 3 : 4);
        const uint32_t first = static_cast<uint32_t>(b[0] << 8 | b[1]);
        const uint32_t more = format == 1 ? b[2] : static_cast<uint32_t>(b[2] << 8 | b[3]);
        for (uint32_t k = 0; k <= more && g < glyphCount_; ++k, ++g) charset_[g] = static_cast<uint16_t>(first + k);
      }
    } else {
      Damaged();
    }
  }
  if (buildCidMap) {
    uint32_t maxCid = 0;
    for (uint16_t v : charset_) maxCid = std::max<uint32_t>(maxCid, v);
    // CIDs without a glyph map to glyph 0. If two glyphs carry one CID, the later glyph wins.
    cidToGid_.assign(maxCid + 1ull, 0);
    for (uint32_t g = 0; g < glyphCount_; ++g) cidToGid_[charset_[g]] = static_cast<uint16_t>(g);
  }
}

// Needs charset_ ready, as codes and glyphs are tied through SIDs. A predefined encoding goes from
// code to SID to glyph, while the program's own encoding lists codes in glyph order.
void CCFFParser::ReadEncoding() {
  const int64_t offset = topDict_.encoding;
  auto firstGlyphWithSid = [&](uint16_t sid) -> uint16_t {
    for (uint32_t g = 1; g < glyphCount_; ++g)
      if (charset_[g] == sid) return static_cast<uint16_t>(g);
    return 0;
  };
  if (offset == 0 || offset == 1) {
    // The Expert encoding is not held; its codes map to no glyph.
    for (uint32_t c = 0; c < 256; ++c) {
      const uint16_t sid = offset == 0 ? StandardSid(c) : 0;
      const uint16_t g = sid != 0 && glyphCount_ > 1 ? firstGlyphWithSid(sid) : 0;
      codeToSid_[c] = g != 0 ? sid : 0;
      codeToGid_[c] = g;
    }
    return;
  }
  hasOwnEncoding_ = true;
  Seek(static_cast<uint64_t>(offset));
  uint8_t head[2];
  ReadBytes(head, 2);
  const uint32_t count = head[1];
  if ((head[0] & 0x7F) == 0) {
    // Every code is read even when its glyph does not exist, because a supplement may follow and
    // the stream must stand at it.
    for (uint32_t g = 1; g <= count; ++g) {
      uint8_t code;
      ReadBytes(&code, 1);
      if (g < glyphCount_) codeToGid_[code] = static_cast<uint16_t>(g), codeToSid_[code] = charset_[g];
    }
  } else if ((head[0] & 0x7F) == 1) {
    uint32_t g = 1;
    for (uint32_t r = 0; r < count; ++r) {
      uint8_t b[2];
      ReadBytes(b, 2);
      // A range is a first code and the number of codes after it: 65 with 2 gives codes 65, 66 and
      // 67 to the next three glyphs.
      for (uint32_t k = 0; k <= b[1]; ++k, ++g) {
        const uint32_t code = b[0] + k;
        if (g < glyphCount_ && code < 256) codeToGid_[code] = static_cast<uint16_t>(g), codeToSid_[code] = charset_[g];
      }
    }
  } else {
    Damaged();
  }
  // The high bit of the format byte announces extra codes, each with a SID. The SID is kept even
  // when no glyph has it, but codeToGid_ then stays as it was.
  if (head[0] & 0x80) {
    uint8_t n;
    ReadBytes(&n, 1);
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t b[3];
      ReadBytes(b, 3);
      const uint16_t sid = static_cast<uint16_t>(b[1] << 8 | b[2]);
      codeToSid_[b[0]] = sid;
      if (const uint16_t g = firstGlyphWithSid(sid); g != 0) codeToGid_[b[0]] = g;
    }
  }
}

void CCFFParser::ReadFDSelect() {
  if (topDict_.fdSelect <= 0) Damaged();
  Seek(static_cast<uint64_t>(topDict_.fdSelect));
  uint8_t format;
  ReadBytes(&format, 1);
  // A format other than 0 or 3 reads nothing more, and GetFDIndex then answers 0 for each glyph.
  fdSelectFormat_ = format;
  if (format == 0) {
    fdSelect_.resize(glyphCount_);
    ReadBytes(fdSelect_.data(), glyphCount_);
  } else if (format == 3) {
    uint8_t b[2];
    ReadBytes(b, 2);
    // Three bytes per range, for the first glyph and the font DICT index, plus the glyph that
    // closes the last range: 2 ranges take 8 bytes. Under 5 means no range at all.
    const uint32_t n = static_cast<uint32_t>(b[0] << 8 | b[1]) * 3 + 2;
    if (n < 5) Damaged();
    fdSelect_.resize(n);
    ReadBytes(fdSelect_.data(), n);
  }
}

uint8_t CCFFParser::GetFDIndex(uint16_t glyph) {
  if (fdSelectFormat_ == 0) return glyph < fdSelect_.size() ? fdSelect_[glyph] : 0;
  if (fdSelectFormat_ != 3) return 0;
  if (glyph >= fdCacheFirst_ && glyph < fdCacheFirst_ + fdCacheSpan_) return fdCacheFd_;
  const uint8_t* d = fdSelect_.data();
  const size_t ranges = (fdSelect_.size() - 2) / 3;
  if (glyph < static_cast<uint32_t>(d[0] << 8 | d[1])) return 0;
  for (size_t i = 0; i < ranges; ++i) {
    const uint32_t first = static_cast<uint32_t>(d[3 * i] << 8 | d[3 * i + 1]);
    // The next range's first glyph ends this one; for the last range these bytes are the closing
    // glyph.
    const uint32_t next = static_cast<uint32_t>(d[3 * i + 3] << 8 | d[3 * i + 4]);
    if (glyph >= first && glyph < next) {
      fdCacheFirst_ = first;
      fdCacheSpan_ = next - first;
      fdCacheFd_ = d[3 * i + 2];
      return fdCacheFd_;
    }
  }
  return 0;
}

void CCFFParser::LoadGlyphNames() {
  glyphNames_.assign(glyphCount_, nullptr);
  for (uint32_t g = 0; g < glyphCount_; ++g) {
    const uint32_t sid = charset_[g];
    if (sid <= 378)
      glyphNames_[g] = CffStandardString(static_cast<int>(sid));
    else if (sid <= 390)
      glyphNames_[g] = kExtraStrings[sid - 379];
    else if (sid - 391 < strings_.size())
      glyphNames_[g] = strings_[sid - 391].empty() ? nullptr : strings_[sid - 391].c_str();
    else
      Damaged();
  }
}

const char* CCFFParser::GlyphName(uint32_t glyph) const {
  return glyph < glyphNames_.size() ? glyphNames_[glyph] : nullptr;
}

const CFFFontDict& CCFFParser::DictOfGlyph(uint16_t glyph) {
  if (topDict_.registry == -1) return topDict_;
  const uint8_t fd = GetFDIndex(glyph);
  if (fd >= fontDicts_.size()) Damaged();
  fdUsed_[fd] = 1;
  return *fontDicts_[fd];
}

CFFGlyph& CCFFParser::Measure(uint16_t glyph, uint16_t code) {
  const CFFFontDict& dict = DictOfGlyph(glyph);
  std::vector<uint8_t> bytes;
  ReadEntry(charStrings_, glyph, &bytes);
  auto record = std::make_unique<CFFGlyph>();
  record->code = code;
  record->glyph = glyph;
  record->fd = topDict_.registry == -1 ? 0 : GetFDIndex(glyph);
  glyphs_.push_back(std::move(record));
  CFFGlyph& g = *glyphs_.back();  // records never move: the list holds pointers
  g.name = GlyphName(glyph);
  dict.interpreter->RunForMetrics(bytes.data(), bytes.data() + bytes.size(), g, dict);
  dict.interpreter->Reset();
  // The interpreter left the advance in font units; the record holds
  // thousandths of an em.
  const int64_t width = static_cast<int64_t>(g.width) * 1000 / std::max<uint16_t>(topDict_.unitsPerEm, 1);
  // 1024 units at 2048 per em become 500. The top DICT's unitsPerEm is used for CID-keyed programs
  // too, and a result beyond 16 bits is clamped.
  g.width = static_cast<uint16_t>(std::clamp<int64_t>(width, 0, 65535));
  return g;
}

// Here code means a CID when the map exists and a glyph index otherwise. A CID beyond the map
// gives null, while one inside it without a glyph gives glyph 0.
const CFFGlyph* CCFFParser::GetGlyph(uint32_t code) {
  uint32_t glyph = code;
  if (!cidToGid_.empty()) {
    if (code >= cidToGid_.size()) return nullptr;
    glyph = cidToGid_[code];
  }
  if (glyph >= glyphCount_) return nullptr;
  // Searches from both ends at once, which finds both early and recent records quickly. A record
  // found here keeps the code it was first measured with.
  for (size_t i = 0, j = glyphs_.size(); i < j; ++i) {
    if (glyphs_[i]->glyph == glyph) return glyphs_[i].get();
    if (glyphs_[j - 1 - i]->glyph == glyph) return glyphs_[j - 1 - i].get();
  }
  return &Measure(static_cast<uint16_t>(glyph), static_cast<uint16_t>(code));
}

uint16_t CCFFParser::AccentGlyph(int32_t code) const {
  if (code < 0 || code > 255) Damaged();
  // The SID comes from the program's own or standard encoding if that names one, and otherwise
  // from StandardEncoding. A wanted SID of 0 matches nothing and throws.
  const uint16_t sid = topDict_.encoding == 0 || hasOwnEncoding_ ? codeToSid_[code] : 0;
  const uint16_t wanted = sid != 0 ? sid : StandardSid(static_cast<uint32_t>(code));
  for (size_t i = 0, j = charset_.size(); i < j; ++i) {
    if (charset_[i] == wanted && wanted != 0) return static_cast<uint16_t>(i);
    if (charset_[j - 1 - i] == wanted && wanted != 0) return static_cast<uint16_t>(j - 1 - i);
  }
  Damaged();
}

CFFGlyph& CCFFParser::MeasureComponent(uint16_t glyph) {
  for (auto& g : glyphs_)
    if (g->glyph == glyph) {
      g->component = glyph;
      return *g;
    }
  // Accents of accents end after a few levels.
  if (++componentDepth_ > 4) {
    // The guard below does not exist yet at this level, so the count is zeroed by hand. The outer
    // guards run as the exception passes and stop at 0.
    componentDepth_ = 0;
    Damaged();
  }
  struct Depth {
    int32_t& d;
    ~Depth() { d = std::max(d - 1, 0); }
  } depth{componentDepth_};
  CFFGlyph& g = Measure(glyph, glyph);
  g.component = glyph;
  return g;
}

namespace {

// The glyph map of a name-keyed CFF program: Unicode values (or, with an
// encoding of its own, codes) to glyph indexes; widths from the program.
class CRangeGlyphTable final : public CGlyphTable {
 public:
  int32_t GetKind() const override { return kGlyphKindRange; }
  uint16_t LookupGlyph(uint32_t code) const override {
    if (byCode) return codeToGid[code & 255];
    const int32_t i = LookupCodeRanges(starts, ends, deltas, code);
    return i >= 0 && static_cast<size_t>(i) < glyphs.size() ? glyphs[static_cast<size_t>(i)] : 0;
  }
  uint32_t GetGlyphWidth(uint32_t glyph) const override {
    // May read and measure the glyph on first use, so the parser must outlive this table.
    const CFFGlyph* g = parser->GetGlyph(glyph);
    return g != nullptr ? g->width : 0;
  }
  bool UsesPrivateArea() const override { return byCode; }
  bool SetGlyphWidth(uint32_t, uint32_t) override { return false; }

  CValueArray<uint16_t> starts{16}, ends{16}, deltas{16};
  std::vector<uint16_t> glyphs;
  uint16_t codeToGid[256] = {};
  bool byCode = false;
  CCFFParser* parser = nullptr;
};

}  // namespace

void CCFFParser::BuildGlyphMap(std::unique_ptr<CGlyphMap>* out) {
  try {
    auto map = std::make_unique<CGlyphMapOf<CRangeGlyphTable>>();
    CRangeGlyphTable& table = map->Inner();
    table.parser = this;
    unicodePairs_.clear();
    if (!hasOwnEncoding_) {
      unicodePairs_.emplace_back(0, 0);
      for (uint32_t g = 1; g < glyphCount_; ++g) {
        const uint16_t u = GlyphNameToUnicode(GlyphName(g));
        // A glyph whose name has no Unicode value gets a private-use code, glyph 5 for instance
        // 0xF105. FindGlyphByName builds its code by the same formula, so the two must change
        // together.
        unicodePairs_.emplace_back(u != 0 ? u : 0xF100 | g, static_cast<uint16_t>(g));
      }
      std::stable_sort(unicodePairs_.begin(), unicodePairs_.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<uint16_t> codes;
      for (const auto& pair : unicodePairs_) {
        // codes and glyphs grow in step, so that a position found through the ranges picks the
        // right glyph.
        codes.push_back(static_cast<uint16_t>(pair.first));
        table.glyphs.push_back(pair.second);
      }
      BuildCodeRanges(codes.data(), static_cast<uint32_t>(codes.size()), table.starts, table.ends, table.deltas);
    } else {
      table.byCode = true;
      std::copy(codeToGid_, codeToGid_ + 256, table.codeToGid);
    }
    *out = std::move(map);
  } catch (const std::bad_alloc&) {
    throw CDrvException(kOutOfMemory);
  }
}

uint16_t CCFFParser::FindGlyphByName(const char* name) const {
  if (name == nullptr) return 0;
  auto indexOf = [&]() -> int32_t {
    for (size_t i = 0, j = glyphNames_.size(); i < j; ++i) {
      if (glyphNames_[i] != nullptr && std::strcmp(glyphNames_[i], name) == 0) return static_cast<int32_t>(i);
      if (glyphNames_[j - 1 - i] != nullptr && std::strcmp(glyphNames_[j - 1 - i], name) == 0)
        return static_cast<int32_t>(j - 1 - i);
    }
    return -1;
  };
  // With the program's own encoding the result is a glyph index; otherwise it is a code for the
  // map from BuildGlyphMap. 0 also stands for a name not found.
  if (hasOwnEncoding_) return static_cast<uint16_t>(std::max(indexOf(), 0));
  if (const uint16_t u = GlyphNameToUnicodeEx(name); u != 0) return u;
  const int32_t g = indexOf();
  return g >= 0 ? static_cast<uint16_t>(0xF100 | g) : 0;
}

void CCFFParser::WriteCharSet(CStream& stream) const {
  stream.SetBlockSize(1024);
  for (uint32_t g = 1; g < glyphNames_.size(); ++g)
    if (glyphNames_[g] != nullptr) stream.Printf("/%s", glyphNames_[g]);
  if (stream.GetError() < 0) throw CDrvException(kOutOfMemory);
}

void CCFFParser::WriteGlyphNames(CStream& stream) const {
  std::vector<std::string> held;
  std::vector<const std::string*> names;
  held.reserve(glyphNames_.size());
  for (uint32_t g = 1; g < glyphNames_.size(); ++g) held.emplace_back(glyphNames_[g] != nullptr ? glyphNames_[g] : "");
  // Pointers into held are taken only once it is complete, so no growth can move the strings under
  // them.
  for (const std::string& n : held)
    if (!n.empty()) names.push_back(&n);
  if (MergeCharSetText(stream, names, false) < 0) throw CDrvException(kOutOfMemory);
}

}  // namespace ZADADU
