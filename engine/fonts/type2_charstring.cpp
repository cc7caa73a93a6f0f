// Type 2 charstrings on 16.16 values: measuring (width, hints, Subrs,
// accent components) and recording outlines.
//
// Arithmetic wraps in 32 bits; every operator checks its operand count;
// calls nest at most ten deep and a glyph has an operation budget.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/fixed_div.h"
#include "foundation/glyph_outline.h"
#include "fonts/cff_parser.h"
#include "fonts/type1_parser.h"

namespace ZADADU {

namespace {

// Runs one charstring as a stack machine: numbers are pushed as 16.16 values and operators consume
// them until the end operator or the glyph's last byte. Measuring and drawing share that loop;
// without an outline only the width, the hint count and accent components matter, with one the
// moves, lines and curves go into it in whole units. Each run has its own State for stack,
// position and call frames, while transient_ and nesting_ belong to the interpreter and outlast a
// run. A refused charstring leaves by exception, so the outline may then hold only part of the
// glyph.
[[noreturn]] void Fail(EngineResult code) { throw CDrvException(code); }

constexpr int32_t kArgSlots = 48;
constexpr int32_t kMaxCalls = 10;
// Spent once per loop pass, so numbers count as well as operators. Subroutines draw on their
// caller's budget because they run in the same State; a component drawn through RunToOutline
// starts with a full one.
constexpr int64_t kOperationBudget = 1 << 20;

// Keeps the low 32 bits, going through unsigned so that overflow is a defined wrap: 0x7FFFFFFF + 1
// comes out as -2147483648. Callers must do the arithmetic in 64 bits before passing it in.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

// The product of two 16.16 values has 32 fraction bits, hence the 64-bit multiply and the shift:
// 1.5 * 2.0 is 98304 * 131072 >> 16 = 196608, which is 3.0.
int32_t FixedMul16(int32_t a, int32_t b) noexcept { return Wrap((static_cast<int64_t>(a) * b) >> 16); }

// Zero and negative input give 0, so the root is never taken of a negative number. 4.0 (262144)
// gives 2.0 (131072).
int32_t FixedSqrt(int32_t a) noexcept {
  if (a <= 0) return 0;
  return static_cast<int32_t>(std::sqrt(static_cast<double>(a) / 65536.0) * 65536.0);
}

void CCharStringStub::RunToOutline(const uint8_t*, const uint8_t*, CFFGlyph&, GlyphOutline&, const CFFFontDict&,
                                   int32_t, int32_t) {
  Fail(kErrCharstringStub);
}

uint32_t CCharStringStub::RunForMetrics(const uint8_t*, const uint8_t*, CFFGlyph&, const CFFFontDict&) {
  Fail(kErrCharstringStub);
}

struct CType2CharStringInterpreter::State {
  struct Frame {
    // Must live as long as the frame, since p and end point into it. frames[0] leaves it empty and
    // points at the caller's bytes, which have to outlive the run.
    std::vector<uint8_t> bytes;  // a called subroutine's copy
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
  };
  const CFFFontDict* dict = nullptr;
  CFFGlyph* glyph = nullptr;
  GlyphOutline* outline = nullptr;
  int32_t stack[kArgSlots] = {};
  int32_t top = 0;
  // One slot more than the call limit, because the glyph itself takes slot 0. The array never
  // moves, so references to a frame stay valid while others are entered.
  Frame frames[kMaxCalls + 1];
  int32_t depth = 0;  // frames[0] is the glyph
  // Counts stem pairs, not operands; the mask operators need it to know how many mask bytes follow
  // them.
  int32_t hints = 0;
  bool widthSeen = false;
  bool open = false;  // a contour is being drawn
  int32_t x = 0, y = 0;
  int64_t budget = kOperationBudget;
};

void CType2CharStringInterpreter::Reset() {}

uint32_t CType2CharStringInterpreter::RunForMetrics(const uint8_t* start, const uint8_t* end, CFFGlyph& glyph,
                                                   const CFFFontDict& dict) {
  State s;
  s.dict = &dict;
  s.glyph = &glyph;
  s.frames[0].p = start;
  s.frames[0].end = end;
  // Set before the run because a charstring carries a width operand only when it differs from the
  // default; takeWidth overwrites this value if it finds one.
  glyph.width = static_cast<uint16_t>(std::clamp(dict.defaultWidthX, 0, 65535));
  Run(s);
  return 0;
}

// The start position x, y is in 16.16 units, like the stack, so an accent's offset can be passed
// straight from its operands. The width already in glyph is left as it was.
void CType2CharStringInterpreter::RunToOutline(const uint8_t* start, const uint8_t* end, CFFGlyph& glyph,
                                               GlyphOutline& outline, const CFFFontDict& dict, int32_t x,
                                               int32_t y) {
  State s;
  s.dict = &dict;
  s.glyph = &glyph;
  s.outline = &outline;
  s.x = x;
  s.y = y;
  s.frames[0].p = start;
  s.frames[0].end = end;
  const uint16_t keep = glyph.width;
  Run(s);
  glyph.width = keep;
}

void CType2CharStringInterpreter::Run(State& s) {
  auto need = [&](int32_t n) {
    if (s.top < n) Fail(kErrStackUnderflow);
  };
  auto push = [&](int32_t v) {
    if (s.top >= kArgSlots) Fail(kErrStackOverflow);
    s.stack[s.top++] = v;
  };
  // The width before the first stack-clearing operator.
  auto takeWidth = [&](bool extra) {
    if (s.widthSeen) return;
    s.widthSeen = true;
    if (!extra || s.top < 1) return;
    const int64_t w = (static_cast<int64_t>(s.stack[0]) >> 16) + s.dict->nominalWidthX;
    if (s.outline == nullptr) s.glyph->width = static_cast<uint16_t>(std::clamp<int64_t>(w, 0, 65535));
    std::copy(s.stack + 1, s.stack + s.top, s.stack);
    --s.top;
  };
  // Ends the current contour but starts none; begin() does that at the first line or curve, so
  // moves in a row leave no empty contours.
  auto moveTo = [&](int32_t dx, int32_t dy) {
    if (s.outline != nullptr && s.open) s.outline->ClosePath();
    s.open = false;
    s.x = Wrap(static_cast<int64_t>(s.x) + dx);
    s.y = Wrap(static_cast<int64_t>(s.y) + dy);
  };
  auto begin = [&]() {
    if (s.outline != nullptr && !s.open) s.outline->StartPoint(s.x >> 16, s.y >> 16);
    s.open = true;
  };
  auto lineTo = [&](int32_t dx, int32_t dy) {
    begin();
    s.x = Wrap(static_cast<int64_t>(s.x) + dx);
    s.y = Wrap(static_cast<int64_t>(s.y) + dy);
    // Only the emitted point loses its fraction. s.x and s.y keep theirs, so rounding does not add
    // up along a contour.
    if (s.outline != nullptr) s.outline->LineTo(s.x >> 16, s.y >> 16);
  };
  auto curveTo = [&](int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3) {
    begin();
    const int32_t x1 = Wrap(static_cast<int64_t>(s.x) + dx1), y1 = Wrap(static_cast<int64_t>(s.y) + dy1);
    const int32_t x2 = Wrap(static_cast<int64_t>(x1) + dx2), y2 = Wrap(static_cast<int64_t>(y1) + dy2);
    s.x = Wrap(static_cast<int64_t>(x2) + dx3);
    s.y = Wrap(static_cast<int64_t>(y2) + dy3);
    if (s.outline != nullptr) s.outline->CurveTo(x1 >> 16, y1 >> 16, x2 >> 16, y2 >> 16, s.x >> 16, s.y >> 16);
  };
  // The biased number is popped before the callee starts, so the callee sees the rest of the stack
  // as its operands. With a bias of 107, operand -107 selects entry 0. The caller's p is already
  // past the operator, which is where the return resumes.
  auto call = [&](const CFFIndex& index, int32_t bias) {
    need(1);
    const int64_t n = static_cast<int64_t>(s.stack[--s.top] >> 16) + bias;
    if (n < 0 || n >= static_cast<int64_t>(index.Count())) Fail(kErrFontDict);
    if (s.depth + 1 > kMaxCalls) Fail(kErrNestedSubrs);
    State::Frame& f = s.frames[++s.depth];
    parser_->ReadEntry(index, static_cast<uint32_t>(n), &f.bytes);
    f.p = f.bytes.data();
    f.end = f.p + f.bytes.size();
  };

  for (;;) {
    // Looked up afresh on each pass, since a call or return changes s.depth.
    State::Frame& f = s.frames[s.depth];
    if (f.p >= f.end) {
      if (s.depth > 0) Fail(kErrFontDict);  // a subroutine without return
      return;
    }
    if (--s.budget < 0) Fail(kErrFontDict);
    const uint8_t b0 = *f.p++;
    if (b0 == 28 || b0 >= 32) {
      int32_t v;
      if (b0 == 28) {
        if (f.end - f.p < 2) Fail(kErrFontDict);
        // The two bytes form a signed integer that moves into the upper half: FF FE is -2, stored
        // as -131072.
        v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(f.p[0] << 8 | f.p[1])) << 16);
        f.p += 2;
      } else if (b0 <= 246) {
        // One byte covers -107 (32) to 107 (246), with 139 as zero.
        v = (b0 - 139) * 65536;
      } else if (b0 <= 254) {
        if (f.p >= f.end) Fail(kErrFontDict);
        // Two bytes continue where the one-byte form stops: 247 0 is 108 and 250 255 is 1131,
        // while 251 0 is -108 and 254 255 is -1131.
        v = (b0 <= 250 ? (b0 - 247) * 256 + *f.p + 108 : -(b0 - 251) * 256 - *f.p - 108) * 65536;
        ++f.p;
      } else {
        if (f.end - f.p < 4) Fail(kErrFontDict);
        // These four bytes are already a 16.16 value, so unlike the other forms nothing is scaled.
        v = static_cast<int32_t>(static_cast<uint32_t>(f.p[0]) << 24 | f.p[1] << 16 | f.p[2] << 8 | f.p[3]);
        f.p += 4;
      }
      push(v);
      continue;
    }
    int32_t op = b0;
    if (b0 == 12) {
      if (f.p >= f.end) Fail(kErrFontDict);
      // Two-byte operators are moved above 255 so that one switch can tell them from the one-byte
      // ones.
      op = 256 + *f.p++;
    }
    int32_t* a = s.stack;
    const int32_t n = s.top;
    switch (op) {
      case 1:
      case 3:
      case 18:
      case 23:
        // Stem operands come in pairs, so an odd count means a width lies at the bottom.
        takeWidth(n % 2 == 1);
        s.hints += s.top / 2;
        s.top = 0;
        break;
      case 19:
      case 20: {
        takeWidth(n % 2 == 1);
        // Operands still on the stack are stems given without their own operator. They must be
        // counted before the mask is skipped, or its length would be wrong and mask bytes would
        // run as operators: 9 hints take 2 bytes, 8 take 1.
        s.hints += s.top / 2;
        s.top = 0;
        const int64_t bytes = (static_cast<int64_t>(s.hints) + 7) / 8;
        State::Frame& g = s.frames[s.depth];
        if (g.end - g.p < bytes) Fail(kErrFontDict);
        g.p += bytes;
        break;
      }
      case 10:
        call(s.dict->localSubrs, SubrBias(s.dict->localSubrs.Count()));
        break;
      case 29:
        call(parser_->GlobalSubrs(), parser_->GlobalBias());
        break;
      case 11:
        if (s.depth == 0) Fail(kErrFontDict);
        s.frames[s.depth].bytes.clear();
        --s.depth;
        break;
      case 14: {
        // The end operator takes no operands or the four of an accented glyph, so one or five
        // means a width came first.
        takeWidth(n == 5 || n == 1);
        if (s.outline != nullptr && s.open) s.outline->ClosePath();
        // The four operands are the accent's offset and the codes of base and accent. In a
        // CID-keyed font they are ignored.
        if (s.top == 4 && !parser_->IsCIDKeyed()) {
          const int32_t adx = a[0], ady = a[1];
          const uint16_t base = parser_->AccentGlyph(a[2] >> 16);
          const uint16_t accent = parser_->AccentGlyph(a[3] >> 16);
          // The depth is counted in the interpreter because each component runs in a new State. On
          // refusal it is set to 0 before the throw, and the guards unwinding further out clamp at
          // 0, so the next glyph starts from a clean count.
          if (++nesting_ > 4) {
            nesting_ = 0;
            Fail(kErrFontDict);
          }
          struct Nesting {
            int32_t& n;
            ~Nesting() { n = std::max(n - 1, 0); }
          } guard{nesting_};
          if (s.outline == nullptr) {
            parser_->MeasureComponent(base);
            parser_->MeasureComponent(accent);
          } else {
            for (int k = 0; k < 2; ++k) {
              const uint16_t g = k == 0 ? base : accent;
              const CFFFontDict& dict = parser_->DictOfGlyph(g);
              std::vector<uint8_t> bytes;
              parser_->ReadEntry(parser_->CharStrings(), g, &bytes);
              // A throwaway glyph, so the component's run cannot touch the composite's record.
              CFFGlyph component;
              component.glyph = g;
              RunToOutline(bytes.data(), bytes.data() + bytes.size(), component, *s.outline, dict,
                           k == 0 ? 0 : adx, k == 0 ? 0 : ady);
            }
          }
        }
        return;
      }
      case 21:
        takeWidth(n % 2 == 1);
        need(2);
        if (s.outline != nullptr) moveTo(a[s.top - 2], a[s.top - 1]);
        s.top = 0;
        break;
      case 22:
      case 4:
        // One operand is the move; a second one below it is the width, hence the test of bit 1.
        takeWidth(n & 2);
        need(1);
        if (s.outline != nullptr) moveTo(op == 22 ? a[s.top - 1] : 0, op == 4 ? a[s.top - 1] : 0);
        s.top = 0;
        break;
      // Truth values are 16.16 too: 65536 for true, 0 for false.
      case 256 + 3: need(2); a[n - 2] = (a[n - 2] != 0 && a[n - 1] != 0) ? 65536 : 0; --s.top; break;
      case 256 + 4: need(2); a[n - 2] = (a[n - 2] != 0 || a[n - 1] != 0) ? 65536 : 0; --s.top; break;
      case 256 + 5: need(1); a[n - 1] = a[n - 1] == 0 ? 65536 : 0; break;
      case 256 + 9: need(1); a[n - 1] = Wrap(std::llabs(static_cast<int64_t>(a[n - 1]))); break;
      case 256 + 10: need(2); a[n - 2] = Wrap(static_cast<int64_t>(a[n - 2]) + a[n - 1]); --s.top; break;
      case 256 + 11: need(2); a[n - 2] = Wrap(static_cast<int64_t>(a[n - 2]) - a[n - 1]); --s.top; break;
      case 256 + 12: need(2); a[n - 2] = FixedDiv(a[n - 2], a[n - 1]); --s.top; break;
      case 256 + 14: need(1); a[n - 1] = Wrap(-static_cast<int64_t>(a[n - 1])); break;
      case 256 + 15: need(2); a[n - 2] = a[n - 2] == a[n - 1] ? 65536 : 0; --s.top; break;
      case 256 + 18: need(1); --s.top; break;
      case 256 + 20: {
        need(2);
        const int32_t i = a[n - 1] >> 16;
        // An index outside 0 to 31 stores nothing, yet both operands are still removed; the
        // matching read gives 0.
        if (i >= 0 && i < 32) transient_[i] = a[n - 2];
        s.top -= 2;
        break;
      }
      case 256 + 21: {
        need(1);
        const int32_t i = a[n - 1] >> 16;
        a[n - 1] = i >= 0 && i < 32 ? transient_[i] : 0;
        break;
      }
      case 256 + 22:
        need(4);
        // Of four operands s1 s2 v1 v2, s1 stays when v1 <= v2, else s2: 10 20 3 2 leaves 20.
        a[n - 4] = a[n - 2] > a[n - 1] ? a[n - 3] : a[n - 4];
        s.top -= 3;
        break;
      case 256 + 23: push(0); break;
      case 256 + 24: need(2); a[n - 2] = FixedMul16(a[n - 2], a[n - 1]); --s.top; break;
      case 256 + 26: need(1); a[n - 1] = FixedSqrt(a[n - 1]); break;
      case 256 + 27: need(1); push(a[n - 1]); break;
      case 256 + 28: need(2); std::swap(a[n - 2], a[n - 1]); break;
      case 256 + 29: {
        need(1);
        int32_t i = a[n - 1] >> 16;
        const int32_t below = n - 1;
        if (below < 1) Fail(kErrStackUnderflow);
        if (i < 0) i = 0;
        // Replaces the index by a copy of the element that far below it. With 5 6 7 and index 1,
        // below is 3 and a[1] = 6 is copied; a negative index copies the top element, one too
        // large the bottom.
        a[n - 1] = i >= below ? a[0] : a[below - 1 - i];
        break;
      }
      case 256 + 30: {
        need(2);
        const int32_t count = a[n - 2] >> 16;
        int32_t j = a[n - 1] >> 16;
        s.top -= 2;
        // A count of 0 moves nothing; one beyond the stack is refused.
        if (count < 0 || count > s.top) Fail(kErrStackUnderflow);
        if (count > 0) {
          j %= count;
          if (j < 0) j += count;
          // A positive j moves elements towards the top, with wrap-around: 1 2 3 with count 3 and
          // j 1 becomes 3 1 2. A j of -1 was turned into 2 above and gives 2 3 1.
          std::rotate(a + s.top - count, a + s.top - j, a + s.top);
        }
        break;
      }
      case 256 + 8:
      case 256 + 13:
      case 16:
        s.top = 0;
        break;
      default:
        if (s.outline == nullptr) {
          // Drawing operators only clear the stack when measuring.
          takeWidth(false);
          s.top = 0;
          break;
        }
        // Removes no operand, so n still equals s.top in the cases below.
        takeWidth(false);
        switch (op) {
          case 5:
            if (n % 2) Fail(kErrFontDict);
            for (int32_t i = 0; i < n; i += 2) lineTo(a[i], a[i + 1]);
            break;
          case 6:
          case 7: {
            bool horizontal = op == 6;
            for (int32_t i = 0; i < n; ++i, horizontal = !horizontal) lineTo(horizontal ? a[i] : 0, horizontal ? 0 : a[i]);
            break;
          }
          case 8:
            if (n % 6) Fail(kErrFontDict);
            for (int32_t i = 0; i < n; i += 6) curveTo(a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
            break;
          case 24:
            if (n < 8 || (n - 2) % 6) Fail(kErrFontDict);
            for (int32_t i = 0; i < n - 2; i += 6) curveTo(a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
            lineTo(a[n - 2], a[n - 1]);
            break;
          case 25:
            if (n < 8 || n % 2) Fail(kErrFontDict);
            for (int32_t i = 0; i < n - 6; i += 2) lineTo(a[i], a[i + 1]);
            curveTo(a[n - 6], a[n - 5], a[n - 4], a[n - 3], a[n - 2], a[n - 1]);
            break;
          case 26:
          case 27: {
            int32_t i = 0, d1 = 0;
            // An odd count puts a sideways offset first. It bends only the start of the first
            // curve, as the loop resets d1 to 0.
            if (n % 2) d1 = a[i++];
            if ((n - i) % 4) Fail(kErrFontDict);
            for (; i < n; i += 4, d1 = 0) {
              if (op == 26)
                curveTo(d1, a[i], a[i + 1], a[i + 2], 0, a[i + 3]);
              else
                curveTo(a[i], d1, a[i + 1], a[i + 2], a[i + 3], 0);
            }
            break;
          }
          case 30:
          case 31: {
            if (n < 4 || n % 4 == 2 || n % 4 == 3) Fail(kErrFontDict);
            bool vertical = op == 30;
            for (int32_t i = 0; i + 4 <= n; i += 4, vertical = !vertical) {
              // A fifth operand is left only at the last curve and frees its end from being
              // straight: with n = 9, i = 4 leaves 5 and a[8] is used.
              const int32_t last = (n - i == 5) ? a[i + 4] : 0;
              if (vertical)
                curveTo(0, a[i], a[i + 1], a[i + 2], a[i + 3], last);
              else
                curveTo(a[i], 0, a[i + 1], a[i + 2], last, a[i + 3]);
            }
            break;
          }
          case 256 + 35:
            // The thirteenth operand is required but not read; the flex is drawn as two curves
            // whatever it says.
            need(13);
            curveTo(a[0], a[1], a[2], a[3], a[4], a[5]);
            curveTo(a[6], a[7], a[8], a[9], a[10], a[11]);
            break;
          case 256 + 34:
            need(7);
            curveTo(a[0], 0, a[1], a[2], a[3], 0);
            curveTo(a[4], 0, a[5], Wrap(-static_cast<int64_t>(a[2])), a[6], 0);
            break;
          case 256 + 36:
            need(9);
            curveTo(a[0], a[1], a[2], a[3], a[4], 0);
            curveTo(a[5], 0, a[6], a[7], a[8],
                    Wrap(-(static_cast<int64_t>(a[1]) + a[3] + a[7])));
            break;
          case 256 + 37: {
            need(11);
            int64_t dx = 0, dy = 0;
            for (int32_t i = 0; i < 10; i += 2) dx += a[i], dy += a[i + 1];
            curveTo(a[0], a[1], a[2], a[3], a[4], a[5]);
            // The last operand belongs to the axis with the larger travel, and the other axis
            // returns to its start. Sums of dx 100 and dy 5 make a[10] horizontal and the final
            // vertical step -5; equal sums make a[10] vertical.
            if (std::llabs(dx) > std::llabs(dy))
              curveTo(a[6], a[7], a[8], a[9], a[10], Wrap(-dy));
            else
              curveTo(a[6], a[7], a[8], a[9], Wrap(-dx), a[10]);
            break;
          }
          default:
            Fail(kErrUnknownCffOperator);
        }
        s.top = 0;
        break;
    }
  }
}

}  // namespace ZADADU
