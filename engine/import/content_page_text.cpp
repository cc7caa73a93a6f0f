// Page text for callers: the shown strings as UTF-16 runs, and the walk
// that stops at each text-showing operator with the state in force.
#include "import/content_page_text.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "fonts/font.h"
#include "foundation/device_color.h"
#include "import/content_consumers.h"
#include "output/color_space.h"

namespace ZADADU {

static_assert(sizeof(TPDFTextRun) == sizeof(TextRun) && offsetof(TPDFTextRun, Text) == offsetof(TextRun, text) &&
                  offsetof(TPDFTextRun, Length) == offsetof(TextRun, length),
              "the exported text run is the parser's");
// Build hands its char16_t buffer out through uint16_t pointers, which needs both types to have
// the same size.
static_assert(sizeof(char16_t) == sizeof(uint16_t));

EngineResult UnicodeRunList::Build(const ContentGState& state, const TextRuns& runs) {
  Clear();
  try {
    runs_.reserve(runs.size());
    std::u16string piece;
    std::vector<size_t> starts;
    for (const TextRun& run : runs) {
      if (!ContentRunText(state, run, piece)) return kOutOfMemory;
      const double width = ContentRunWidth(state, run);
      starts.push_back(text_.size());
      text_ += piece;
      // The text pointer stays null until the whole buffer is built; starts remembers where the
      // piece begins, and the second loop turns that into an address.
      runs_.push_back(TPDFUnicodeRun{run.offset, nullptr, static_cast<int32_t>(piece.size()),
                                     static_cast<float>(width)});
      // A TJ number moves the text back, so it is taken off. At size 10 the number 200 gives an
      // offset of 2; a run 12 wide then adds 10 to the total.
      total_ += width - run.offset;
    }
    // The text may have moved while it grew.
    for (size_t i = 0; i < runs_.size(); ++i)
      runs_[i].Text = reinterpret_cast<const uint16_t*>(text_.data() + starts[i]);
  } catch (const std::bad_alloc&) {
    Clear();
    return kOutOfMemory;
  }
  return 0;
}

PDFMatrix TextLineMatrix(const ContentGState& state, const PDFMatrix& textMatrix) {
  // Horizontal text moves along x by the advance, vertical text along y, and the rise goes to y in
  // both cases. With origin 10, 20, rise 3 and advance 5 the translation is 15, 23 across and 10,
  // 28 down.
  const bool down = ContentRunsDown(state);
  PDFMatrix m(1, 0, 0, 1, state.lineX + (down ? 0 : state.lineAdvance),
              state.lineY + state.textRise + (down ? state.lineAdvance : 0));
  m.Multiply(textMatrix);
  return m;
}

void InitStackRecord(TPDFStack& stack, void* page) {
  std::memset(&stack, 0, sizeof stack);
  stack.ctm = TPDFMatrix{1, 0, 0, 1, 0, 0};
  stack.tm = TPDFMatrix{1, 0, 0, 1, 0, 0};
  stack.TextScale = 100;
  stack.LineWidth = 1;
  stack.Page = page;
  // The memset left TargetSpace at 0, so with this flag on Step converts colours to RGB until the
  // caller sets another target.
  stack.ConvColors = 1;
}

// ---- CInitStackConsumer ----

void CInitStackConsumer::Reset() {
  // Records handed out by URuns.Data() point into the buffer cleared here and must not be read
  // afterwards.
  URuns.Clear();
  TextWidth = 0;
}

EngineResult CInitStackConsumer::ConcatMatrix(const double* m) {
  State.matrix.Concat(m[0], m[1], m[2], m[3], m[4], m[5]);
  // The state's matrix is kept up even while no record is attached, so a record attached later can
  // still be given the right values.
  if (Stack != nullptr) {
    const PDFMatrix& c = State.matrix;
    Stack->ctm = TPDFMatrix{c.a, c.b, c.c, c.d, c.e, c.f};
  }
  return 0;
}

// A restore can change several values at once, so the whole set is copied; the single setters
// below write just the field they changed.
void CInitStackConsumer::WriteState() {
  if (Stack == nullptr) return;
  const PDFMatrix& c = State.matrix;
  Stack->ctm = TPDFMatrix{c.a, c.b, c.c, c.d, c.e, c.f};
  Stack->CharSP = State.charSpacing;
  Stack->WordSP = State.wordSpacing;
  Stack->TextScale = State.textScaling;
  Stack->Leading = State.leading;
  Stack->LineWidth = State.lineWidth;
  Stack->DrawMode = State.textDrawMode;
  WriteFont();
}

void CInitStackConsumer::WriteFont() {
  if (Stack == nullptr) return;
  CFont* font = State.font;
  Stack->Font = reinterpret_cast<PFNT>(font);
  Stack->FontSize = State.fontSize;
  if (font == nullptr) {
    Stack->SpaceWidth = 0;
    Stack->MultiByteFont = 0;
    Stack->Embedded = 0;
    return;
  }
  Stack->SpaceWidth = static_cast<float>(font->GetSpaceWidth(State.fontSize));
  const ImportedFontRecord* imported = font->GetImported();
  Stack->MultiByteFont = font->ShowsMultiByteCodes() ? 1 : 0;
  Stack->Embedded = font->IsEmbedded() ? 1 : 0;
  TPDFFontInfo info{};
  // For an imported font the answer of GetFontInfo replaces that of IsEmbedded, provided the call
  // succeeds.
  if (imported != nullptr && font->GetFontInfo(&info) == 0) Stack->Embedded = info.Embedded;
}

EngineResult CInitStackConsumer::RestoreGraphicState(CFont** fontOut) {
  const EngineResult r = CContentConsumer::RestoreGraphicState(fontOut);
  if (r == 0) WriteState();
  return r;
}

void CInitStackConsumer::SetCharacterSpacing(double c) {
  CContentConsumer::SetCharacterSpacing(c);
  if (Stack != nullptr) Stack->CharSP = State.charSpacing;
}

EngineResult CInitStackConsumer::SetExtGState(CExtGState* gs) {
  // A graphics state resource may or may not name a font. Comparing font and size with those
  // before the call avoids asking the font for its metrics again when neither changed.
  CFont* before = State.font;
  const double size = State.fontSize;
  const EngineResult r = CContentConsumer::SetExtGState(gs);
  if (Stack != nullptr) Stack->LineWidth = State.lineWidth;
  if (State.font != before || State.fontSize != size) WriteFont();
  return r;
}

void CInitStackConsumer::SetFont(CFont* font, double size) {
  CContentConsumer::SetFont(font, size);
  WriteFont();
}

void CInitStackConsumer::SetLeading(double l) {
  CContentConsumer::SetLeading(l);
  if (Stack != nullptr) Stack->Leading = l;
}

void CInitStackConsumer::SetLineWidth(double w) {
  CContentConsumer::SetLineWidth(w);
  if (Stack != nullptr) Stack->LineWidth = w;
}

void CInitStackConsumer::SetTextDrawMode(int32_t n) {
  CContentConsumer::SetTextDrawMode(n);
  if (Stack != nullptr) Stack->DrawMode = n;
}

void CInitStackConsumer::SetTextScaling(double s) {
  CContentConsumer::SetTextScaling(s);
  if (Stack != nullptr) Stack->TextScale = State.textScaling;
}

void CInitStackConsumer::SetWordSpacing(double w) {
  CContentConsumer::SetWordSpacing(w);
  if (Stack != nullptr) Stack->WordSP = State.wordSpacing;
}

namespace {

// The side's colour as a packed device colour of its own kind (0 RGB,
// 1 CMYK, 2 gray); false when it has not changed or cannot be told.
bool PackSide(CContentConsumer& consumer, bool fill, PackedColor* color, int32_t* kind) {
  uint8_t bytes[CColorSpace::kMaxComponents + 8] = {};
  const int32_t n = consumer.SideToBytes(fill, bytes);
  if (n <= 0) return false;
  const int32_t space = fill ? consumer.State.fillSpace : consumer.State.strokeSpace;
  // Four bytes are CMYK just under space 1. Under another space the first three are packed as RGB,
  // and a count of two is refused.
  if (n == 1) {
    *color = bytes[0];
    *kind = kColorGray;
  } else if (n == 4 && space == 1) {
    *color = PackCmyk(bytes[0], bytes[1], bytes[2], bytes[3]);
    *kind = kColorCmyk;
  } else if (n >= 3) {
    *color = PackRgb(bytes[0], bytes[1], bytes[2]);
    *kind = kColorRgb;
  } else {
    return false;
  }
  return true;
}

}  // namespace

EngineResult CInitStackConsumer::Step(const TextRuns& runs, bool) {
  if (Stack != nullptr) {
    // The matrix has to be taken before the advance grows at the end of this method, so the record
    // gives the place where this text starts, not where it ends.
    const PDFMatrix line = TextLineMatrix(State, TextMatrix);
    Stack->tm = TPDFMatrix{line.a, line.b, line.c, line.d, line.e, line.f};
    for (int side = 0; side < 2; ++side) {
      const bool fill = side == 0;
      PackedColor color = 0;
      int32_t kind = 0;
      // A side that gives no colour leaves the record's colour and space as they were.
      if (!PackSide(*this, fill, &color, &kind)) continue;
      // A target outside 0 to 2, or ConvColors at 0, leaves the colour in its own kind, which is
      // then reported along with it.
      if (Stack->ConvColors != 0 && Stack->TargetSpace >= 0 && Stack->TargetSpace <= 2) {
        color = ConvertColor(kind, Stack->TargetSpace, color);
        kind = Stack->TargetSpace;
      }
      (fill ? Stack->FillColor : Stack->StrokeColor) = color;
      (fill ? Stack->FillSpace : Stack->StrokeSpace) = kind;
    }
  }
  if (const EngineResult r = URuns.Build(State, runs); r < 0) return r;
  TextWidth = static_cast<float>(URuns.Total());
  // Tj runs have no offsets; a TJ array moves by its numbers too.
  State.lineAdvance += URuns.Total();
  // The parser passes -1 up and stops with its cursor behind this operator, so another Parse call
  // on the same parser goes on with what follows.
  return -1;
}

}  // namespace ZADADU
