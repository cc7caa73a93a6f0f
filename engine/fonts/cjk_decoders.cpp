// The legacy CJK decoders. One pass, one allocation sized from the input;
// malformed sequences are skipped, a character cut off by the end of the
// text ends the decoding.
#include "fonts/cjk_decoders.h"

#include "foundation/alloc.h"
#include "fonts/cjk_tables.h"

namespace ZADADU {

// Writes zero, one or two units at the cursor and moves it past them. There is no bounds check, so
// the caller must have room for two units.
void AppendUTF16(uint32_t codePoint, char16_t*& cursor) noexcept {
  if (codePoint < 0x10000) {
    // A lone surrogate value is dropped rather than written, since it would make the UTF-16
    // malformed.
    if (codePoint < 0xD800 || codePoint > 0xDFFF) *cursor++ = static_cast<char16_t>(codePoint);
  } else if (codePoint <= 0x10FFFF) {
    // For 0x20000 the remainder is 0x10000: its top ten bits, 0x40, give D840 and its low ten
    // bits, 0, give DC00.
    codePoint -= 0x10000;
    *cursor++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    *cursor++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  } else {
    *cursor++ = 0xFFFD;
  }
}

namespace {

using namespace cjk;

// The output block of one decoding and its cursor.
class Output {
 public:
  Output(uint32_t length, bool pairs, char16_t** out) : out_(out) {
    *out = nullptr;
    // Room for one unit per input byte, or two with pairs, plus the terminator. One per byte is
    // enough where a single byte gives at most one unit and a surrogate pair comes from at least
    // two bytes; a decoder that breaks this must pass pairs as true. The count is widened to
    // size_t before it is doubled.
    size_t units = (pairs ? 2 * static_cast<size_t>(length) : length) + 1;
    start_ = static_cast<char16_t*>(MemAlloc(units * sizeof(char16_t)));
    cursor = start_;
  }
  // Must be asked before the first Put, because cursor is null when the allocation failed.
  bool Failed() const { return start_ == nullptr; }
  // Terminates the text and hands the block to the caller; the class has no destructor that would
  // free it. The returned count leaves out the terminator.
  int32_t Finish() {
    *cursor = 0;
    *out_ = start_;
    return static_cast<int32_t>(cursor - start_);
  }
  // Keeps the low 16 bits and writes a 0 like any other unit, so it suits values known to lie
  // below 0x10000.
  void Put(uint32_t unit) { *cursor++ = static_cast<char16_t>(unit); }
  // The lookups return 0 for an unmapped position, so such a character leaves no trace in the
  // output.
  void PutNonZero(uint32_t value) {
    if (value != 0) AppendUTF16(value, cursor);
  }
  char16_t* cursor;

 private:
  char16_t** out_;
  char16_t* start_;
};

// The shared shape of every decoder: empty input, allocation, finish.
template <class Body>
int32_t Decode(const uint8_t* b, uint32_t n, char16_t** out, bool pairs, Body body) {
  // Cleared before the input is looked at, so empty input gives a null text and the count 0
  // without an allocation.
  if (out) *out = nullptr;
  if (b == nullptr || n == 0 || out == nullptr) return 0;
  Output o(n, pairs, out);
  if (o.Failed()) return kOutOfMemory;
  // A return inside a body leaves just the lambda. Finish still runs, so text cut short is
  // terminated and returned with what was decoded so far.
  body(o);
  return o.Finish();
}

// Both ends are included. The values are unsigned, so a subtraction that went below zero arrives
// as a huge number and fails the test.
bool In(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// Rows and cells are in 7-bit form, 0x21 to 0x7E; EUC callers take off 0x80 first. Row 0x30, cell
// 0x21 reads entry 15 * 94 + 0 = 1410. Anything outside the square gives 0, the same as an
// unmapped entry.
uint32_t At94(const uint16_t* t, uint32_t row, uint32_t cell) {
  if (!In(row, 0x21, 0x7E) || !In(cell, 0x21, 0x7E)) return 0;
  return t[(row - 0x21) * 94 + cell - 0x21];
}
// The same lookup for tables of 32-bit entries, such as the CNS planes, whose values can need a
// surrogate pair.
uint32_t At94(const uint32_t* t, uint32_t row, uint32_t cell) {
  if (!In(row, 0x21, 0x7E) || !In(cell, 0x21, 0x7E)) return 0;
  return t[(row - 0x21) * 94 + cell - 0x21];
}

// Big5 trail position: 0x40-0x7E then 0xA1-0xFE; -1 otherwise.
int32_t Big5Trail(uint32_t t) {
  // The two runs are joined without a gap into 157 positions: 0x7E gives 62, 0xA1 gives 63 and
  // 0xFE gives 156.
  if (In(t, 0x40, 0x7E)) return static_cast<int32_t>(t - 0x40);
  if (In(t, 0xA1, 0xFE)) return static_cast<int32_t>(t - 0x62);
  return -1;
}

// The table has 89 rows, leads 0xA1 to 0xF9, of 157 trails. A4 40 reads entry 3 * 157 + 0 = 471. A
// bad lead or trail gives 0.
uint32_t Big5Lookup(uint32_t lead, uint32_t trail) {
  int32_t t = Big5Trail(trail);
  if (t < 0 || !In(lead, 0xA1, 0xF9)) return 0;
  uint32_t index = (lead - 0xA1) * 157 + static_cast<uint32_t>(t);
  return index < 89 * 157 ? kBig5[index] : 0;
}

// Rows outside the two ranges write nothing. IR165Pair relies on that to tell whether the pair was
// mapped here.
void GB2312Pair(Output& o, uint32_t row, uint32_t cell) {
  if (In(row, 0x21, 0x29) || In(row, 0x30, 0x77)) o.PutNonZero(At94(kGB2312, row, cell));
}

// ASCII with two replacements, the yen sign for '$' and the overline for '~'. 0 stands for a byte
// that is not 7-bit.
uint32_t GB1988Byte(uint32_t b) {
  if (b == '$') return 0xA5;
  if (b == '~') return 0x203E;
  return b > 0x7F ? 0 : b;
}

void IR165Extra(Output& o, uint32_t row, uint32_t cell) {
  // The cell is tested here as well as in At94, because Put would otherwise write the 0 that At94
  // returns for a cell out of range.
  if ((In(row, 0x2B, 0x2F) || In(row, 0x7A, 0x7E)) && In(cell, 0x21, 0x7E))
    o.Put(At94(kIR165, row, cell));  // also a 0 value
}

void IR165Pair(Output& o, uint32_t row, uint32_t cell) {
  // This must come before the GB 2312 lookup, which also accepts row 0x28 and could answer for
  // these cells first.
  if (row == 0x28 && In(cell, 0x21, 0x40)) {
    IR165Extra(o, 0x2B, cell);
    return;
  }
  // GB2312Pair returns nothing, so an unmoved cursor is the sign that it had no mapping and the
  // ISO-IR-165 additions are to be tried.
  char16_t* before = o.cursor;
  GB2312Pair(o, row, cell);
  if (o.cursor != before) return;
  // Row 0x2A holds single-byte GB 1988 characters, so the cell alone decides: 2A 24 gives the yen
  // sign.
  if (row == 0x2A && cell >= 0x21) {
    uint32_t v = GB1988Byte(cell);
    if (v) o.Put(v);
  } else {
    IR165Extra(o, row, cell);
  }
}

// Planes 8 to 14 and numbers above 15 have no table; CNSPair takes the null as unmapped and writes
// nothing.
const uint32_t* CNSPlane(int plane) {
  switch (plane) {
    case 1: return kCNSPlane1;
    case 2: return kCNSPlane2;
    case 3: return kCNSPlane3;
    case 4: return kCNSPlane4;
    case 5: return kCNSPlane5;
    case 6: return kCNSPlane6;
    case 7: return kCNSPlane7;
    case 15: return kCNSPlane15;
    default: return nullptr;
  }
}

void CNSPair(Output& o, int plane, uint32_t row, uint32_t cell) {
  if (const uint32_t* t = CNSPlane(plane)) o.PutNonZero(At94(t, row, cell));
}

// Takes the row in 7-bit form. Rows 0x2D to 0x2F, 0x49 and 0x7E are left out.
bool KSCRow(uint32_t row) {
  return In(row, 0x21, 0x2C) || In(row, 0x30, 0x48) || In(row, 0x4A, 0x7D);
}

// 40: Big5 with the Hong Kong supplement.
int32_t DecodeBig5(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, true, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t lead = b[i];
      if (lead <= 0x80) {
        o.Put(lead);
        continue;
      }
      if (i + 1 >= n) break;
      // The trail is consumed before it is checked, so a bad trail is skipped together with its
      // lead.
      uint32_t trail = b[++i];
      int32_t t = Big5Trail(trail);
      if (t < 0) continue;
      // Standard Big5 is asked first, without lead 0xC8. The supplement fills in where that gives
      // 0, so leads 0xC6, 0xC7 and 0xF9 can be answered by either table.
      uint32_t v = (In(lead, 0xA1, 0xC7) || In(lead, 0xC9, 0xF9)) ? Big5Lookup(lead, trail) : 0;
      // These lead ranges also keep the index in order: the supplement's rows count from 0x88, and
      // a smaller lead would wrap around.
      if (v == 0 && (In(lead, 0x88, 0x8B) || In(lead, 0x8D, 0xA0) || In(lead, 0xC6, 0xC8) ||
                     In(lead, 0xF9, 0xFE)))
        v = kHKSCS[(lead - 0x88) * 157 + static_cast<uint32_t>(t)];
      o.PutNonZero(v);
    }
  });
}

// 41: EUC-JP.
int32_t DecodeEUCJP(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      if (c < 0x80) {
        o.Put(c);
      } else if (c == 0x8E) {
        if (i + 1 >= n) break;
        uint32_t t = b[++i];
        // Half-width katakana in one run: A1 gives FF61 and DF gives FF9F.
        if (In(t, 0xA1, 0xDF)) o.Put(0xFF61 + t - 0xA1);
      } else if (c == 0x8F) {
        if (i + 2 >= n) break;
        uint32_t s = b[i + 1], t = b[i + 2];
        i += 2;
        if (s <= 0xA0 || t <= 0xA0) continue;
        // User-defined rows go to the private use area. F5 A1 gives E3AC, which is E000 + 10 * 94,
        // right behind the ten rows that the two-byte form below places from E000.
        if (In(s, 0xF5, 0xFE))
          o.Put(0xE3AC + (s - 0xF5) * 94 + (t - 0xA1));
        else
          o.PutNonZero(At94(kJIS0212, s - 0x80, t - 0x80));
      } else if (c >= 0xA1 && c != 0xFF) {
        if (i + 1 >= n) break;
        uint32_t t = b[++i];
        if (t <= 0xA0) continue;
        if (In(c, 0xF5, 0xFE))
          o.Put(0xE000 + (c - 0xF5) * 94 + (t - 0xA1));
        else
          o.PutNonZero(At94(kJIS0208, c - 0x80, t - 0x80));
      }
    }
  });
}

// 42: EUC-KR.
int32_t DecodeEUCKR(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      if (c < 0x80) {
        o.Put(c);
        continue;
      }
      // These bytes are no lead, so one byte is skipped and the next is read as a new character.
      if (c <= 0xA0 || c == 0xFF) continue;
      if (i + 1 >= n) break;
      uint32_t t = b[++i];
      if (!KSCRow(c - 0x80) || !In(t, 0xA1, 0xFE)) continue;
      o.PutNonZero(At94(kKSC5601, c - 0x80, t - 0x80));
    }
  });
}

// 43: EUC-TW.
int32_t DecodeEUCTW(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, true, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      if (c <= 0x80) {
        o.Put(c);
      } else if (c == 0x8E) {
        // All four bytes must be there before the plane is looked at; with fewer left the decoding
        // ends.
        if (i + 3 >= n) break;
        uint32_t plane = b[i + 1], r = b[i + 2], t = b[i + 3];
        // The plane byte gives planes 1 to 16. A plane without a table still consumes its four
        // bytes and writes nothing.
        if (In(plane, 0xA1, 0xB0) && r > 0xA0 && t > 0xA0) {
          i += 3;
          CNSPair(o, static_cast<int>(plane - 0xA0), r - 0x80, t - 0x80);
        } else {
          ++i;  // the pair 0x8E and its next byte is skipped
        }
      } else {
        if (i + 1 >= n) break;
        uint32_t t = b[++i];
        // The two-byte form is always plane 1. A lead or trail out of range has already consumed
        // both bytes.
        if (In(c, 0xA1, 0xFE) && t > 0xA0) CNSPair(o, 1, c - 0x80, t - 0x80);
      }
    }
  });
}

// 44: GBK.
int32_t DecodeGBK(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      // 0x80 and 0xFF are no leads here and are written as units of their own value.
      if (c < 0x81 || c == 0xFF) {
        o.Put(c);
        continue;
      }
      if (i + 1 >= n) break;
      uint32_t t = b[++i];
      // Tried in order; what none maps is skipped.
      uint32_t v = 0;
      // Two punctuation marks are fixed ahead of the tables, so a table entry for A1A4 or A1AA is
      // not consulted.
      if (c == 0xA1 && t == 0xA4) v = 0xB7;
      else if (c == 0xA1 && t == 0xAA) v = 0x2014;
      if (v == 0 && (In(c, 0xA1, 0xA9) || In(c, 0xB0, 0xF7)) && In(t, 0xA1, 0xFE))
        v = At94(kGB2312, c - 0x80, t - 0x80);
      // The trail skips 0x7F, which leaves 190 positions per lead: 0x7E gives 62, 0x80 gives 63
      // and 0xFE gives 189.
      if (v == 0 && (In(t, 0x40, 0x7E) || In(t, 0x80, 0xFE)))
        v = kGBK[(c - 0x81) * 190 + (t < 0x80 ? t - 0x40 : t - 0x41)];
      // The small Roman numerals, U+2170 to U+2179 for A2A1 to A2AA, come last and are used just
      // where both tables gave 0.
      if (v == 0 && c == 0xA2 && In(t, 0xA1, 0xAA)) v = 0x2170 + t - 0xA1;
      o.PutNonZero(v);
    }
  });
}

// 45: 7-bit GB 2312 row/cell pairs.
int32_t DecodeGB2312Rows(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    // An odd last byte is dropped. Pairs are taken strictly two by two, so one stray byte shifts
    // the rest of the text.
    for (uint32_t i = 0; i + 1 < n; i += 2) GB2312Pair(o, b[i], b[i + 1]);
  });
}

// 46: HZ.
int32_t DecodeHZ(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    bool gb = false;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      // The tilde is tested in both modes. No row is lost by that, since GB2312Pair accepts none
      // above 0x77.
      if (c == '~') {
        if (i + 1 >= n) break;
        uint32_t next = b[++i];
        if (next == '~')
          o.Put('~');
        else if (next == '{')
          gb = true;
        else if (next == '}')
          gb = false;
        continue;  // "~\n" and unknown sequences show nothing
      }
      if (!gb) {
        o.Put(c);
        continue;
      }
      if (i + 1 >= n) break;
      GB2312Pair(o, c, b[++i]);
    }
  });
}

// 47: ISO-2022-CN-EXT. Escapes only designate: G1 (GB 2312, ISO-IR-165 or CNS
// plane 1) is reached by SO until SI, G2 (CNS plane 2) by SS2 and G3 (CNS
// planes 3 to 7) by SS3, each for one character. A line end returns to ASCII.
int32_t DecodeISO2022CNExt(const uint8_t* b, uint32_t n, char16_t** out) {
  // The CNS values are spaced so that set - kCNS1 + 1 is the plane: kCNS3 is kCNS1 + 2 and gives
  // 3. Planes 4 to 7 have no names of their own, which is why the sets are held as int.
  enum Set { kNone, kGB, kIR165, kCNS1, kCNS3 = kCNS1 + 2 };
  return Decode(b, n, out, true, [&](Output& o) {
    int g1 = kNone, g3 = kNone;
    bool shifted = false;
    // With kNone nothing is written, so text shifted before any designation is consumed pair by
    // pair and lost.
    auto pair = [&](int set, uint32_t r, uint32_t c) {
      if (set == kGB) GB2312Pair(o, r, c);
      else if (set == kIR165) IR165Pair(o, r, c);
      else if (set >= kCNS1) CNSPair(o, set - kCNS1 + 1, r, c);
    };
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      if (c == 0x1B) {
        // ESC N and ESC O are the single shifts, with the character's two bytes behind them. They
        // must be told apart before the designations below, which also take four bytes.
        if (i + 1 < n && (b[i + 1] == 'N' || b[i + 1] == 'O')) {
          if (i + 3 >= n) return;
          uint32_t r = b[i + 2], cell = b[i + 3];
          if (b[i + 1] == 'N') CNSPair(o, 2, r, cell);
          else if (g3 != kNone) pair(g3, r, cell);
          i += 3;
          continue;
        }
        if (i + 3 >= n) return;
        uint32_t a = b[i + 1], d = b[i + 2], f = b[i + 3];
        // An escape that is not recognised is skipped as four bytes as well, and the designations
        // stay as they were.
        i += 3;
        if (a != '$') continue;
        if (d == ')' && f == 'A') g1 = kGB;
        else if (d == ')' && f == 'E') g1 = kIR165;
        else if (d == ')' && f == 'G') g1 = kCNS1;
        else if (d == '+' && In(f, 'I', 'M')) g3 = kCNS3 + static_cast<int>(f - 'I');
        continue;
      }
      if (c == 0x0E || c == 0x0F) {
        shifted = c == 0x0E;
        continue;
      }
      // Controls and the space stay single bytes even while shifted. A line end clears the shift
      // but leaves g1 and g3, so a later SO uses the old designation again.
      if (!shifted || c < 0x21) {
        if (c == '\n' || c == '\r') shifted = false;
        o.Put(c);
        continue;
      }
      if (i + 1 >= n) return;
      uint32_t cell = b[++i];
      if (c >= 0x80 || cell >= 0x80) continue;
      pair(g1, c, cell);
    }
  });
}

// 48: ISO-2022-JP.
int32_t DecodeISO2022JP(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    enum { kAscii, kRoman, kJIS } mode = kAscii;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      if (c == 0x1B) {
        // Escapes are taken as three bytes; one that names no known set is skipped and the mode
        // stays.
        if (i + 2 >= n) return;
        uint32_t a = b[i + 1], f = b[i + 2];
        i += 2;
        if (a == '(' && f == 'B') mode = kAscii;
        else if (a == '(' && f == 'J') mode = kRoman;
        else if (a == '$' && (f == '@' || f == 'B')) mode = kJIS;
        continue;
      }
      if (mode == kJIS) {
        // In this mode bytes go strictly in pairs, and a pair outside the listed rows is skipped
        // whole.
        if (i + 1 >= n) return;
        uint32_t cell = b[++i];
        if ((In(c, 0x21, 0x28) || In(c, 0x30, 0x74)) && In(cell, 0x21, 0x7E))
          o.PutNonZero(At94(kJIS0208, c, cell));
        continue;
      }
      if (c > 0x7F) continue;
      if (mode == kRoman && c == 0x5C) o.Put(0xA5);
      else if (mode == kRoman && c == 0x7E) o.Put(0x203E);
      else o.Put(c);
    }
  });
}

// 49: ISO-2022-KR. ESC $ ) C only designates KS X 1001 as G1; SO and SI
// shift to it and back as often as they come. A line end returns to ASCII.
int32_t DecodeISO2022KR(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    bool designated = false, shifted = false;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      if (c == 0x1B) {
        // Any other escape ends the decoding, and the text before it is kept.
        if (i + 3 >= n || b[i + 1] != '$' || b[i + 2] != ')' || b[i + 3] != 'C') return;
        i += 3;
        designated = true;
        continue;
      }
      if (c == 0x0E) {
        if (!designated) return;
        shifted = true;
        continue;
      }
      if (c == 0x0F) {
        shifted = false;
        continue;
      }
      // A line end clears the shift but not the designation, so SO works again on the next line
      // without a new escape.
      if (!shifted || c < 0x21) {
        if (c == '\n' || c == '\r') shifted = false;
        o.Put(c);
        continue;
      }
      if (i + 1 >= n) return;
      uint32_t cell = b[++i];
      // An unlisted row ends the decoding, while a bad cell in a listed row loses that pair alone.
      if (!KSCRow(c)) return;
      if (In(cell, 0x21, 0x7E)) o.PutNonZero(At94(kKSC5601, c, cell));
    }
  });
}

// 50 and 51: one byte, one unit.
int32_t DecodeSevenBit(const uint8_t* b, uint32_t n, char16_t** out, uint32_t yenByte) {
  return Decode(b, n, out, false, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      // One unit is written for each byte, so the count returned equals n; bytes above 0x7F become
      // spaces.
      o.Put(c > 0x7F ? 0x20 : c == '~' ? 0x203E : c == yenByte ? 0xA5 : c);
    }
  });
}
int32_t DecodeGB1988(const uint8_t* b, uint32_t n, char16_t** out) {
  return DecodeSevenBit(b, n, out, '$');
}
int32_t DecodeJISRoman(const uint8_t* b, uint32_t n, char16_t** out) {
  return DecodeSevenBit(b, n, out, '\\');
}

// 52: 7-bit ISO-IR-165 row/cell pairs.
int32_t DecodeISOIR165Rows(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, true, [&](Output& o) {
    uint32_t i = 0;
    for (; i + 1 < n; i += 2) IR165Pair(o, b[i], b[i + 1]);
    // An odd last byte is written as its own value, unlike in DecodeGB2312Rows, which drops it.
    if (i < n) o.Put(b[i]);
  });
}

// Shift-JIS trail position: 0x40-0x7E then 0x80-0xFC; -1 otherwise.
int32_t SjisTrail(uint32_t t) {
  // 188 positions, two rows of 94, with 0x7F left out: 0x7E gives 62, 0x80 gives 63 and 0xFC gives
  // 187.
  if (In(t, 0x40, 0x7E)) return static_cast<int32_t>(t - 0x40);
  if (In(t, 0x80, 0xFC)) return static_cast<int32_t>(t - 0x41);
  return -1;
}

// 53: Shift-JIS with the Windows extensions.
int32_t DecodeShiftJIS(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      if (c == 0x5C) {
        o.Put(0xA5);
      } else if (c == 0x7E) {
        o.Put(0x203E);
      } else if (In(c, 0xA1, 0xDF)) {
        o.Put(0xFF61 + c - 0xA1);
      } else if (c < 0x81) {
        o.Put(c);
      } else {
        if (i + 1 >= n) return;
        int32_t t = SjisTrail(b[++i]);
        if (t < 0) continue;
        uint32_t pos = static_cast<uint32_t>(t);
        if ((In(c, 0x81, 0x9F) && c != 0x87) || In(c, 0xE0, 0xEA)) {
          // One lead covers two JIS rows, and positions from 94 on belong to the second. For 88 9F
          // the position is 94, so the row is 0x2F + 1 = 0x30 and the cell 0x21. The second
          // constant closes the gap in the leads: 0x9F ends with row 0x5E and 0xE0 starts with
          // 0x5F.
          uint32_t row = (c <= 0x9F ? 2 * c - 0xE1 : 2 * c - 0x161) + (pos >= 94 ? 1 : 0);
          o.PutNonZero(At94(kJIS0208, row, pos % 94 + 0x21));
        } else if (c == 0x87) {
          o.PutNonZero(kSjisNEC[pos]);
        } else if (c == 0xED || c == 0xEE) {
          o.PutNonZero(kSjisNECIBM[(c - 0xED) * 188 + pos]);
        } else if (In(c, 0xFA, 0xFC)) {
          o.PutNonZero(kSjisIBM[(c - 0xFA) * 188 + pos]);
        } else if (In(c, 0xF0, 0xF9)) {
          // Ten leads of 188 positions fill E000 to E757 of the private use area.
          o.Put(0xE000 + (c - 0xF0) * 188 + pos);
        }
      }
    }
  });
}

// UHC trail positions: 0x41-0x5A, 0x61-0x7A, then 0x81-0xFE; -1 otherwise.
int32_t UHCTrail(uint32_t t, uint32_t last) {
  // last sets the end of the third run and so the row length: 178 positions with 0xFE, 84 with
  // 0xA0.
  if (In(t, 0x41, 0x5A)) return static_cast<int32_t>(t - 0x41);
  if (In(t, 0x61, 0x7A)) return static_cast<int32_t>(t - 0x61 + 26);
  if (In(t, 0x81, last)) return static_cast<int32_t>(t - 0x81 + 52);
  return -1;
}

// 54: Unified Hangul Code.
int32_t DecodeUHC(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, true, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      if (c < 0x81) {
        o.Put(c);
        continue;
      }
      if (i + 1 >= n) return;
      uint32_t t = b[++i];
      if (In(c, 0x81, 0xA0)) {
        int32_t p = UHCTrail(t, 0xFE);
        if (p >= 0) o.PutNonZero(kUHC1[(c - 0x81) * 178 + static_cast<uint32_t>(p)]);
      } else if (In(c, 0xA1, 0xC6) && t <= 0xA0) {
        int32_t p = UHCTrail(t, 0xA0);
        // For a bad trail p is -1 and the index wraps, so p must be tested before the index is
        // used.
        uint32_t index = (c - 0xA1) * 84 + static_cast<uint32_t>(p);
        // Lead 0xC6 starts at 37 * 84 = 3108, so the limit leaves it 18 positions, trails 0x41 to
        // 0x52.
        if (p >= 0 && index < 3126) o.PutNonZero(kUHC2[index]);
      } else if (c > 0xA0 && t > 0xA0 && t != 0xFF && KSCRow(c - 0x80)) {
        o.PutNonZero(At94(kKSC5601, c - 0x80, t - 0x80));
      }
    }
  });
}

// 55: Big5 with the Windows user-defined areas.
int32_t DecodeBig5Ext(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t lead = b[i];
      if (lead <= 0x80) {
        o.Put(lead);
        continue;
      }
      if (i + 1 >= n) return;
      uint32_t trail = b[++i];
      int32_t t = Big5Trail(trail);
      if (t < 0 || lead >= 0xFA) continue;
      uint32_t pos = static_cast<uint32_t>(t);
      uint32_t v = 0;
      // Big5Trail has already capped the trail at 0xFE, so the index runs from 0 to 40.
      if (lead == 0xF9 && trail >= 0xD6) {
        v = kBig5F9[trail - 0xD6];
      } else if ((In(lead, 0xA1, 0xC5) || (lead == 0xC6 && trail < 0xA1)) ||
                 In(lead, 0xC9, 0xF9)) {
        // For the first two leads an override entry wins, and a 0 there falls back to the standard
        // table.
        if (lead <= 0xA2) v = kBig5ExtOverride[(lead - 0xA1) * 157 + pos];
        if (v == 0) v = Big5Lookup(lead, trail);
      }
      // The two user-defined areas join in the private use area, with the higher leads first: 8E
      // 40 gives E311, A0 FE gives EEB7 and 81 40 gives EEB8.
      if (v == 0 && In(lead, 0x81, 0x8D)) v = 0xEEB8 + (lead - 0x81) * 157 + pos;
      else if (v == 0 && In(lead, 0x8E, 0xA0)) v = 0xE311 + (lead - 0x8E) * 157 + pos;
      o.PutNonZero(v);
    }
  });
}

// Johab's 5-bit jamo fields: 0 is the filler, real jamo count from 1; -1
// is an invalid field.
int JohabInitial(uint32_t f) { return f == 1 ? 0 : In(f, 2, 20) ? static_cast<int>(f) - 1 : -1; }
// The valid fields come in four runs with gaps of two, and each subtraction closes the gaps so
// far: 7 gives 5, 10 gives 6 and 29 gives 21.
int JohabMedial(uint32_t f) {
  if (f == 2) return 0;
  if (In(f, 3, 7)) return static_cast<int>(f) - 2;
  if (In(f, 10, 15)) return static_cast<int>(f) - 4;
  if (In(f, 18, 23)) return static_cast<int>(f) - 6;
  if (In(f, 26, 29)) return static_cast<int>(f) - 8;
  return -1;
}
// Field 18 is invalid, so 17 gives 16 and 19 gives 17; the highest result, 27, is the length of
// kFinalJamo.
int JohabFinal(uint32_t f) {
  if (f == 1) return 0;
  if (In(f, 2, 17)) return static_cast<int>(f) - 1;
  if (In(f, 19, 29)) return static_cast<int>(f) - 2;
  return -1;
}
// Compatibility jamo of the initial consonants 1-19 and the finals 1-27.
const uint16_t kInitialJamo[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                   0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                   0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
// Kept apart from the initials because the sets differ: 3138, 3143 and 3149 are absent here, and
// the clusters such as 3133 are absent there.
const uint16_t kFinalJamo[27] = {0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137,
                                 0x3139, 0x313A, 0x313B, 0x313C, 0x313D, 0x313E, 0x313F,
                                 0x3140, 0x3141, 0x3142, 0x3144, 0x3145, 0x3146, 0x3147,
                                 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// 56: Johab.
int32_t DecodeJohab(const uint8_t* b, uint32_t n, char16_t** out) {
  return Decode(b, n, out, false, [&](Output& o) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = b[i];
      if (c < 0x80) {
        o.Put(c == 0x5C ? 0x20A9 : c);
        continue;
      }
      if (In(c, 0x84, 0xD3)) {
        if (i + 1 >= n) return;
        uint32_t t = b[++i];
        if (!In(t, 0x41, 0x7E) && !In(t, 0x81, 0xFE)) continue;
        // The top bit is a marker; the other 15 are the initial, medial and final fields of five
        // bits each. 88 61 gives 0x0861 with fields 2, 3 and 1, hence initial 1, medial 1 and no
        // final, which is AC00.
        uint32_t code = (c << 8 | t) & 0x7FFF;
        int initial = JohabInitial(code >> 10), medial = JohabMedial((code >> 5) & 31),
            final = JohabFinal(code & 31);
        if (initial < 0 || medial < 0 || final < 0) continue;
        // Syllables are numbered by initial, then 21 medials, then 28 finals including none.
        // Combinations without a branch here, such as an initial and a final without a medial,
        // write nothing.
        if (initial > 0 && medial > 0)
          o.Put(0xAC00 + ((initial - 1) * 21 + (medial - 1)) * 28 + final);
        else if (initial == 0 && medial > 0 && final == 0)
          o.Put(0x314F + medial - 1);
        else if (initial == 0 && medial == 0 && final > 0)
          o.Put(kFinalJamo[final - 1]);
        else if (initial > 0 && medial == 0 && final == 0)
          o.Put(kInitialJamo[initial - 1]);  // a lone initial consonant
        continue;
      }
      if (In(c, 0xD9, 0xDE) || In(c, 0xE0, 0xF9)) {
        // A lead cut off in this range is written as its own value before the decoding ends,
        // unlike one in the Hangul range above.
        if (i + 1 >= n) {
          o.Put(c);
          return;
        }
        uint32_t t = b[++i];
        if (!In(t, 0x31, 0x7E) && !In(t, 0x91, 0xFE)) continue;
        // These would be cells 0x21 to 0x53 of row 0x24, the single jamo, which the five-bit
        // fields above already encode.
        if (c == 0xDA && In(t, 0xA1, 0xD3)) continue;
        // One lead covers two rows and trails from 0xA1 on select the second: D9 starts at row
        // 0x21, E0 at 0x4A.
        uint32_t row = (c <= 0xDE ? (c - 0xD9) * 2 + 0x21 : (c - 0xE0) * 2 + 0x4A) + (t > 0xA0);
        // The first row's trails come in two runs that join up: 0x7E gives cell 0x6E and 0x91
        // gives 0x6F.
        uint32_t cell = t <= 0x7E ? t - 0x31 + 0x21 : t <= 0xA0 ? t - 0x91 + 0x6F : t - 0x80;
        if (KSCRow(row)) o.PutNonZero(At94(kKSC5601, row, cell));
      }
    }
  });
}

}  // namespace

// Returns null for a number outside 40 to 56, so the result must be tested before it is called.
CJKDecoder DecoderForCodePage(int32_t codePage) noexcept {
  switch (codePage) {
    case 40: return DecodeBig5;
    case 41: return DecodeEUCJP;
    case 42: return DecodeEUCKR;
    case 43: return DecodeEUCTW;
    case 44: return DecodeGBK;
    case 45: return DecodeGB2312Rows;
    case 46: return DecodeHZ;
    case 47: return DecodeISO2022CNExt;
    case 48: return DecodeISO2022JP;
    case 49: return DecodeISO2022KR;
    case 50: return DecodeGB1988;
    case 51: return DecodeJISRoman;
    case 52: return DecodeISOIR165Rows;
    case 53: return DecodeShiftJIS;
    case 54: return DecodeUHC;
    case 55: return DecodeBig5Ext;
    case 56: return DecodeJohab;
    default: return nullptr;
  }
}

}  // namespace ZADADU
