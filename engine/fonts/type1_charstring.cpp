// CType1Parser: Type 1 charstrings run on integers to measure each glyph's
// width, side bearings and extent, and walked to rewrite a width operand.
//
// Sums are 64-bit and clamped where stored in 16 bits; a run is bounded in
// nesting depth (the glyph and nine Subrs) and in operations, so Subrs that
// call each other in loops and chains of accented glyphs end.
#include <algorithm>

#include "foundation/bezier_flatten.h"
#include "fonts/glyph_names.h"
#include "fonts/type1_parser.h"

namespace ZADADU {

namespace {

// Runs Type 1 charstrings as a stack machine without drawing them. MeasureGlyphs gives each glyph
// a fresh Run; MeasureCharString executes its bytes, calling itself for Subrs and, through
// MeasureSeac, for the two parts of an accented glyph. It stores width, side bearings and top in
// the glyph's entry and widens a box shared by the whole font. SetGlyphWidth uses WalkForWidth
// instead, which follows the bytes only as far as the first width operator and overwrites its
// operand in program_. The rewrite never changes a byte count, so the offsets of glyphs and Subrs
// stay valid.
constexpr int32_t kStackSlots = 31;
constexpr int32_t kMaxDepth = 10;
// Operations one glyph may take, Subrs and accent components included.
constexpr int64_t kOperationBudget = 1 << 20;

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// The state of one glyph's execution, passed by reference through every nested call, so the
// operand stack, current point and operation budget carry over into Subrs and back.
struct CType1Parser::Run {
  uint32_t entry = 0;
  int64_t stack[kStackSlots + 1] = {};
  uint32_t position[kStackSlots + 1] = {};  // where each number's bytes begin
  int32_t top = 0;
  int32_t depth = 0;
  int64_t budget = kOperationBudget;
  int64_t x = 0, y = 0;
  int32_t accentHops = 0;  // base glyphs followed by the width rewrite
  bool ended = false;      // endchar or seac seen
};

// The glyph's top is raised for every point, the font-wide box is widened only while bit 0 of
// flags_ is clear.
void CType1Parser::AddPoint(Run& run, int64_t x, int64_t y) {
  Type1GlyphEntry& e = glyphs_[run.entry];
  e.top = std::max(e.top, Clamp16(y));
  if (flags_ & 1) return;
  minX_ = std::min(minX_, Clamp16(x));
  minY_ = std::min(minY_, Clamp16(y));
  maxX_ = std::max(maxX_, Clamp16(x));
  maxY_ = std::max(maxY_, Clamp16(y));
}

EngineResult CType1Parser::MeasureGlyphs() {
  if (glyphs_.empty()) return kErrFontDict;
  for (uint32_t i = 0; i < glyphs_.size(); ++i) {
    Run run;
    run.entry = i;
    const EngineResult r = MeasureCharString(run, glyphs_[i].charString, glyphs_[i].length, 0, 0);
    if (r < 0) return r;
  }
  return 0;
}

EngineResult CType1Parser::MeasureCharString(Run& run, uint32_t offset, uint32_t length, int64_t originX,
                                             int64_t originY) {
  // Only the successful exits lower depth again, so Subrs called one after another do not count as
  // nested; an error ends the whole run and leaves it raised.
  if (++run.depth > kMaxDepth) return kErrStackOverflow;
  const uint8_t* p = program_.data() + offset;
  const uint8_t* end = p + length;
  Type1GlyphEntry* entry = &glyphs_[run.entry];
  auto need = [&](int32_t n) { return run.top >= n; };
  auto pop = [&]() { return run.stack[--run.top]; };
  while (p < end) {
    if (--run.budget < 0) return kErrFontDict;
    const uint8_t b0 = *p++;
    if (b0 >= 32) {
      int64_t v;
      // One byte covers -107 to 107: 32 is -107, 139 is 0 and 246 is 107.
      if (b0 <= 246) {
        v = b0 - 139;
      } else if (b0 <= 254) {
        if (p >= end) return kErrType1Read;
        // Two bytes continue from there: 247 0 is 108, 250 255 is 1131, 251 0 is -108 and 254 255
        // is -1131.
        v = b0 <= 250 ? (b0 - 247) * 256 + *p + 108 : -(b0 - 251) * 256 - *p - 108;
        ++p;
      } else {
        if (end - p < 4) return kErrFontDict;
        v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        p += 4;
      }
      if (run.top >= kStackSlots) return kErrStackOverflow;
      run.stack[run.top++] = v;
      continue;
    }
    int32_t op = b0;
    if (b0 == 12) {
      if (p >= end) return kErrFontDict;
      // Adding 256 keeps two-byte operators apart from one-byte ones in the same switch: 12 7
      // becomes 263.
      op = 256 + *p++;
    }
    switch (op) {
      case 1:
      case 3:
        if (!need(2)) return kErrStackUnderflow;
        run.top -= 2;
        break;
      case 256 + 1:
      case 256 + 2:
        if (!need(6)) return kErrStackUnderflow;
        run.top -= 6;
        break;
      case 256 + 0:
      case 9:
      case 15:
        break;
      case 13: {  // hsbw
        if (!need(2)) return kErrStackUnderflow;
        const int64_t wx = pop(), sbx = pop();
        // For a glyph's own charstring the origin is 0; for the accent of a composed glyph it is
        // the accent's shift.
        run.x = originX + sbx;
        run.y = originY;
        entry->sideBearingX = Clamp16(entry->sideBearingX + sbx);
        entry->widthX = Clamp16(wx);
        entry->widthY = 0;
        break;
      }
      case 256 + 7: {  // sbw
        if (!need(4)) return kErrStackUnderflow;
        const int64_t wy = pop(), wx = pop(), sby = pop(), sbx = pop();
        run.x = originX + sbx;
        run.y = originY + sby;
        entry->sideBearingX = Clamp16(entry->sideBearingX + sbx);
        entry->sideBearingY = Clamp16(entry->sideBearingY + sby);
        entry->widthX = Clamp16(wx);
        entry->widthY = Clamp16(wy);
        break;
      }
      case 21:
        if (!need(2)) return kErrStackUnderflow;
        run.y += pop();
        run.x += pop();
        break;
      case 22:
        if (!need(1)) return kErrStackUnderflow;
        run.x += pop();
        break;
      case 4:
        if (!need(1)) return kErrStackUnderflow;
        run.y += pop();
        break;
      case 5:
        if (!need(2)) return kErrStackUnderflow;
        run.y += pop();
        run.x += pop();
        AddPoint(run, run.x, run.y);
        break;
      case 6:
        if (!need(1)) return kErrStackUnderflow;
        run.x += pop();
        AddPoint(run, run.x, run.y);
        break;
      case 7: {
        if (!need(1)) return kErrStackUnderflow;
        run.y += pop();
        // A vertical line widens the extent in y only.
        Type1GlyphEntry& e = *entry;
        e.top = std::max(e.top, Clamp16(run.y));
        if (!(flags_ & 1)) {
          minY_ = std::min(minY_, Clamp16(run.y));
          maxY_ = std::max(maxY_, Clamp16(run.y));
        }
        break;
      }
      case 8:
      case 30:
      case 31: {
        int64_t d[6];
        if (op == 8) {
          if (!need(6)) return kErrStackUnderflow;
          for (int i = 5; i >= 0; --i) d[i] = pop();
        } else {
          if (!need(4)) return kErrStackUnderflow;
          // Both short forms leave out two operands that are zero; putting the zeros back lets all
          // three curve operators share the code below. The operands 10 20 30 40 become 0 10 20 30
          // 40 0 for op 30 and 10 0 20 30 0 40 for op 31.
          const int64_t a3 = pop(), a2 = pop(), a1 = pop(), a0 = pop();
          if (op == 30) {
            const int64_t v[6] = {0, a0, a1, a2, a3, 0};
            std::copy(v, v + 6, d);
          } else {
            const int64_t v[6] = {a0, 0, a1, a2, 0, a3};
            std::copy(v, v + 6, d);
          }
        }
        const int64_t x1 = run.x + d[0], y1 = run.y + d[1];
        const int64_t x2 = x1 + d[2], y2 = y1 + d[3];
        const int64_t x3 = x2 + d[4], y3 = y2 + d[5];
        BezierFlattener4 f;
        f.Init(Clamp32(run.x), Clamp32(run.y), Clamp32(x1), Clamp32(y1), Clamp32(x2), Clamp32(y2), Clamp32(x3),
               Clamp32(y3));
        int32_t px, py;
        while (f.Next(&px, &py) != 2) AddPoint(run, px, py);
        run.x = x3;
        run.y = y3;
        break;
      }
      case 10: {  // callsubr
        if (!need(1)) return kErrStackUnderflow;
        const int64_t n = pop();
        if (n < 0 || n >= static_cast<int64_t>(subrs_.size())) return kErrType1Read;
        const Subr s = subrs_[static_cast<size_t>(n)];
        const EngineResult r = MeasureCharString(run, s.offset, s.length, run.x, run.y);
        if (r < 0) return r;
        // An endchar or seac inside a Subr ends the whole glyph, so each calling level returns
        // here too instead of running its remaining bytes.
        if (run.ended) {
          --run.depth;
          return 0;
        }
        break;
      }
      case 11:
        --run.depth;
        return 0;
      case 14:
        run.ended = true;
        --run.depth;
        return 0;
      case 256 + 12: {  // div
        if (!need(2)) return kErrStackUnderflow;
        const int64_t b = pop(), a = pop();
        if (b == 0) return kErrType1Read;
        run.stack[run.top++] = a / b;
        break;
      }
      case 256 + 16: {  // callothersubr
        if (!need(2)) return kErrStackUnderflow;
        const int64_t other = pop(), count = pop();
        if (count < 0 || count > run.top) return kErrStackUnderflow;
        if (other == 0) {
          // Flex end: its pops and setcurrentpoint are taken here, and the
          // point moves to the flex's end.
          static const uint8_t kFlexTail[6] = {12, 17, 12, 17, 12, 33};
          if (count != 3 || end - p < 6 || !std::equal(kFlexTail, kFlexTail + 6, p)) return kErrFontDict;
          p += 6;
          // The end point lies on top, y above x; the third argument, below them, is dropped.
          run.y = pop();
          run.x = pop();
          run.top -= 1;
        } else if (other == 3) {
          // The argument stays on the stack, as if the skipped pop had brought it back: after 7 1
          // 3 callothersubr pop, a following callsubr runs Subr 7.
          if (count != 1 || end - p < 2 || p[0] != 12 || p[1] != 17) return kErrFontDict;
          p += 2;
        } else if (other == 1 || other == 2) {
          run.top -= static_cast<int32_t>(count);
        } else if (other == 12 || other == 13) {
          run.top -= static_cast<int32_t>(count);
        } else {
          return kErrFontDict;
        }
        break;
      }
      case 256 + 17:
        if (!need(1)) return kErrStackUnderflow;
        --run.top;
        break;
      case 256 + 33:
        if (!need(2)) return kErrStackUnderflow;
        run.top -= 2;
        break;
      case 256 + 6: {  // seac
        if (!need(5)) return kErrStackUnderflow;
        const int64_t achar = pop(), bchar = pop(), ady = pop(), adx = pop(), asb = pop();
        const EngineResult r = MeasureSeac(run, asb, adx, ady, bchar, achar);
        if (r < 0) return r;
        run.ended = true;
        --run.depth;
        return 0;
      }
      default:
        return kErrFontDict;
    }
  }
  --run.depth;
  // Reached when the bytes run out with neither endchar nor return; a glyph that ends this way
  // with a width of 0 is refused.
  if (run.depth == 0 && entry->widthX == 0) return kErrFontDict;
  return 0;
}

EngineResult CType1Parser::MeasureSeac(Run& run, int64_t asb, int64_t adx, int64_t ady, int64_t bchar,
                                       int64_t achar) {
  // A code out of range or without a glyph is not an error: the entry keeps what the accented
  // glyph's own charstring has set so far.
  if (bchar < 0 || bchar > 255 || achar < 0 || achar > 255) return 0;
  const int32_t base = FindGlyphIndex(StandardEncodingName(static_cast<uint32_t>(bchar)));
  const int32_t accent = FindGlyphIndex(StandardEncodingName(static_cast<uint32_t>(achar)));
  if (base < 0 || accent < 0) return 0;
  Type1GlyphEntry& e = glyphs_[run.entry];
  run.top = 0;
  run.ended = false;
  // run.entry still names the accented glyph, so both parts write into its entry. A glyph that
  // names itself as a part nests deeper each time and fails at kMaxDepth.
  EngineResult r = MeasureCharString(run, glyphs_[base].charString, glyphs_[base].length, 0, 0);
  if (r < 0) return r;
  // The accent's own width operator writes to the same entry, so the base's values are saved here
  // and put back below; top and the box keep what the accent adds.
  const int16_t wx = e.widthX, wy = e.widthY, sbx = e.sideBearingX, sby = e.sideBearingY;
  e.sideBearingX = e.sideBearingY = 0;
  run.top = 0;
  // The base's endchar has set ended; left true, it would stop the accent after its first
  // callsubr.
  run.ended = false;
  // With adx 120, asb 30 and an accent whose hsbw gives a side bearing of 30, the accent starts at
  // x = 90 + 30 = 120.
  r = MeasureCharString(run, glyphs_[accent].charString, glyphs_[accent].length, adx - asb, ady);
  e.widthX = wx;
  e.widthY = wy;
  e.sideBearingX = sbx;
  e.sideBearingY = sby;
  return r < 0 ? r : 0;
}

// ---- Width rewrite ----

EngineResult CType1Parser::WalkForWidth(Run& run, uint32_t offset, uint32_t length, int32_t width, bool* done) {
  if (++run.depth > kMaxDepth) return kErrStackOverflow;
  uint8_t* data = program_.data();
  uint32_t at = offset;
  const uint32_t end = offset + length;
  auto need = [&](int32_t n) { return run.top >= n; };
  while (at < end) {
    if (--run.budget < 0) return kErrFontDict;
    const uint8_t b0 = data[at];
    if (b0 >= 32) {
      const uint32_t start = at++;
      int64_t v;
      if (b0 <= 246) {
        v = b0 - 139;
      } else if (b0 <= 254) {
        if (at >= end) return kErrType1Read;
        v = b0 <= 250 ? (b0 - 247) * 256 + data[at] + 108 : -(b0 - 251) * 256 - data[at] - 108;
        ++at;
      } else {
        if (end - at < 4) return kErrFontDict;
        v = static_cast<int32_t>(static_cast<uint32_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 |
                                 data[at + 3]);
        at += 4;
      }
      if (run.top >= kStackSlots) return kErrStackOverflow;
      // The start of each number is recorded beside its value, because the width operator comes
      // after its operands and must reach back to their bytes.
      run.position[run.top] = start;
      run.stack[run.top++] = v;
      continue;
    }
    int32_t op = b0;
    ++at;
    if (b0 == 12) {
      if (at >= end) return kErrFontDict;
      op = 256 + data[at++];
    }
    if (op == 13 || op == 256 + 7) {
      const int32_t operands = op == 13 ? 2 : 4;
      if (!need(operands)) return kErrStackUnderflow;
      // The horizontal width is the second of hsbw's two operands and the third of sbw's four, so
      // the index is top - 1 or top - 2.
      const uint32_t pos = run.position[run.top - operands + (op == 13 ? 1 : 2)];
      const uint8_t form = data[pos];
      if (form >= 32 && form <= 246) {
        // The new width must fit the form the old one was written in, since a longer number would
        // shift all later bytes. A one-byte width of 100 can become 107 but not 108.
        if (width < 0 || width > 107) return kErrFontDict;
        data[pos] = static_cast<uint8_t>(width + 139);
      } else if (form >= 247 && form <= 250) {
        if (width < 108 || width > 1131) return kErrFontDict;
        // A width of 500 leaves 392, stored as 248 and 136; read back, 256 + 136 + 108 = 500.
        data[pos] = static_cast<uint8_t>((width - 108) / 256 + 247);
        data[pos + 1] = static_cast<uint8_t>((width - 108) % 256);
      } else if (form == 255) {
        const uint32_t w = static_cast<uint32_t>(width);
        data[pos + 1] = static_cast<uint8_t>(w >> 24);
        data[pos + 2] = static_cast<uint8_t>(w >> 16);
        data[pos + 3] = static_cast<uint8_t>(w >> 8);
        data[pos + 4] = static_cast<uint8_t>(w);
      } else {
        return kErrFontDict;
      }
      *done = true;
      return 0;
    }
    switch (op) {
      case 10: {
        if (!need(1)) return kErrStackUnderflow;
        const int64_t n = run.stack[--run.top];
        if (n < 0 || n >= static_cast<int64_t>(subrs_.size())) return kErrType1Read;
        const Subr s = subrs_[static_cast<size_t>(n)];
        const EngineResult r = WalkForWidth(run, s.offset, s.length, width, done);
        // Stops at once when the width is written or the glyph has ended; after a plain return the
        // walk resumes behind the callsubr.
        if (r < 0 || *done || run.ended) return r;
        break;
      }
      case 11:
        --run.depth;
        return 0;
      case 14:
        run.ended = true;
        return 0;
      case 256 + 6: {
        // An accented glyph takes the width of its base glyph's charstring.
        if (!need(5)) return kErrStackUnderflow;
        // The accent's code is on top, the base's just below. This case is met only when seac
        // comes before any hsbw or sbw, since those end the walk.
        const int64_t bchar = run.stack[run.top - 2];
        if (bchar < 0 || bchar > 255) return 0;
        const int32_t base = FindGlyphIndex(StandardEncodingName(static_cast<uint32_t>(bchar)));
        if (base < 0) return 0;
        // Depth starts over for the base glyph, so a separate count limits chains of accented
        // glyphs.
        if (++run.accentHops > kMaxDepth) return kErrFontDict;
        run.top = 0;
        run.depth = 0;
        return WalkForWidth(run, glyphs_[base].charString, glyphs_[base].length, width, done);
      }
      case 256 + 12:
        if (!need(2)) return kErrStackUnderflow;
        if (run.stack[run.top - 1] == 0) return kErrType1Read;
        run.stack[run.top - 2] /= run.stack[run.top - 1];
        --run.top;
        break;
      case 256 + 16: {
        if (!need(2)) return kErrStackUnderflow;
        const int64_t count = run.stack[run.top - 2];
        run.top -= 2;
        if (count < 0 || count > run.top) return kErrStackUnderflow;
        break;
      }
      case 256 + 17:
        if (!need(1)) return kErrStackUnderflow;
        --run.top;
        break;
      case 256 + 33:
        if (!need(2)) return kErrStackUnderflow;
        run.top -= 2;
        break;
      default:
        // Drawing and hint operators come after the width in a well-formed
        // glyph; their operands go.
        run.top = 0;
        break;
    }
  }
  // After a Subr the calling level goes on; at the end of the glyph itself done is still false,
  // which SetGlyphWidth reports as 0.
  --run.depth;
  return 0;
}

int32_t CType1Parser::SetGlyphWidth(uint32_t entry, int32_t width) {
  // The walk patches plain charstring bytes in place, so the program has to be in its decrypted
  // state.
  if (entry >= glyphs_.size() || encrypted_ || !decrypted_) return 0;
  glyphs_[entry].widthX = Clamp16(width);
  Run run;
  run.entry = entry;
  bool done = false;
  const EngineResult r = WalkForWidth(run, glyphs_[entry].charString, glyphs_[entry].length, width, &done);
  return r >= 0 && done ? 1 : 0;
}

}  // namespace ZADADU
