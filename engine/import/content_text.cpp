// Shown strings of page content measured and read through their font.
#include <cmath>
#include <new>

#include "fonts/font.h"
#include "import/content_consumers.h"

namespace ZADADU {

namespace {

// The font measures at the state's size for the length of one call; the
// size the document set for its own text comes back afterwards.
class SizedFont {
 public:
  SizedFont(CFont* font, double size) : font_(font), saved_(font->GetSize()) { font_->SetSize(size); }
  ~SizedFont() { font_->SetSize(saved_); }
  SizedFont(const SizedFont&) = delete;
  SizedFont& operator=(const SizedFont&) = delete;

 private:
  CFont* font_;
  double saved_;
};

}  // namespace

bool ContentRunsDown(const ContentGState& state) { return state.font != nullptr && state.font->WritesVertically(); }

double ContentRunWidth(const ContentGState& state, const TextRun& run) {
  if (state.font == nullptr || run.length <= 0) return 0;
  // Mirrored text (a negative size) runs the other way.
  SizedFont sized(state.font, std::fabs(state.fontSize));
  const double width =
      ContentRunsDown(state)
          ? state.font->GetVerticalAdvance(run.text, run.length, state.charSpacing)
          : state.font->GetShownWidth(run.text, run.length, state.charSpacing, state.wordSpacing, state.textScaling);
  return state.fontSize < 0 ? -width : width;
}

bool ContentRunText(const ContentGState& state, const TextRun& run, std::u16string& out) {
  out.clear();
  if (state.font == nullptr || run.length <= 0) return true;
  SizedFont sized(state.font, std::fabs(state.fontSize));
  double width = 0;
  int32_t used = 0;
  return state.font->TranslateToUnicode(run.text, run.length, &width, &out, &used, state.charSpacing,
                                        state.wordSpacing, state.textScaling) >= 0;
}

int32_t ContentRunShowsInk(const ContentGState& state, const TextRun& run, std::u16string& text) {
  if (!ContentRunText(state, run, text)) return kOutOfMemory;
  // Codes the font cannot read are taken as ink.
  if (text.empty()) return run.length > 0 ? 1 : 0;
  for (char16_t c : text)
    if (c != u' ' && c != 0xA0) return 1;
  return 0;
}

}  // namespace ZADADU
