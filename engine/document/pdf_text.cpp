// CPDF: single lines of text with the active font, their measures, and the
// text state of the graphics state.
#include <cmath>
#include <cstring>
#include <memory>

#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/font_manager.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_matrix.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr EngineResult kOpenPathText = MakeError(kErrState, 299);
constexpr EngineResult kLegacyWide = MakeError(kErrState, 257);
constexpr EngineResult kRectTooLow = MakeError(kErrArgument, 158);

// Both ends of the range count. Fonts with these code pages take byte strings only: Prepare and
// TextWidth refuse wide text for them.
bool IsLegacyCodePage(const CFont& font) { return font.GetCodePage() >= 40 && font.GetCodePage() <= 56; }

}  // namespace

namespace {

// Encodes text with a font into the document's conversion buffer: the byte
// count of the string (delimiters included) or a negative code.
template <class Char>
int32_t Encode(CPDF& d, CFont& font, const Char* text, uint32_t length, float charSpacing, float wordSpacing,
               float scaling, double* width) {
  // Glyphs of Type0 fonts are copied from the file as they are shown.
  if (font.IsType0() && font.HasFilePath() && !font.IsFileOpen()) {
    // The file must be open before the glyphs are copied. The font is then handed to the font
    // manager's cache of open fonts.
    if (font.OpenFontFile() < 0) return kFontFileReopen;
    d.fontManager->CacheOpenFont(&font);
  }
  // The write call gets the buffer and its capacity by address and may change both, so the
  // capacity is stored back afterwards for the next text.
  uint32_t capacity = static_cast<uint32_t>(d.convBufferSize);
  int32_t spaces = 0;
  // Longer text is cut at 67108863 characters. Even 32 bytes for each of them still fit into an
  // int32_t.
  const auto n = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX / 32));
  int32_t r;
  if constexpr (std::is_same_v<Char, char>)
    r = font.WriteTextA(reinterpret_cast<const uint8_t*>(text), n, &d.convBuffer, &capacity, width, charSpacing,
                        wordSpacing, scaling, &spaces);
  else
    r = font.WriteTextW(text, n, &d.convBuffer, &capacity, width, charSpacing, wordSpacing, scaling, &spaces);
  d.convBufferSize = static_cast<int32_t>(capacity);
  return r;
}

// Steps shared by every text call: the active font, an unfinished path,
// the encoding. 0 with *bytes set, or the reported code.
template <class Char>
EngineResult Prepare(CPDF& d, const char* op, const Char* text, uint32_t length, int32_t* bytes, double* width) {
  // The font is checked before the page, so a call that lacks both reports the missing font.
  CFont* font = d.gstate.font;
  if (font == nullptr) return d.ReportError(kNoActiveFont, op);
  if constexpr (!std::is_same_v<Char, char>) {
    if (IsLegacyCodePage(*font)) return d.ReportError(kLegacyWide, op);
  }
  // Text cannot be shown while a path is under construction. The error is reported, but the call
  // goes on: the path is discarded and the text is still written.
  if (d.contentWriter != nullptr && d.contentWriter->path.GetBufferSize() != 0) {
    const EngineResult r = d.ReportError(kOpenPathText, op);
    // Reporting may end the document, and the writer must not be touched after that.
    if (!d.HaveOpenDoc()) return r;
    d.contentWriter->DiscardPath();
  }
  // Right-to-left text goes into the string in visual order.
  std::unique_ptr<Char[]> visual;
  // The buffer behind visual has to live until Encode is done, as text may point into it by then.
  if (const EngineResult ordered = d.VisualOrder(text, length, visual); ordered < 0)
    return d.ReportError(ordered, op);
  // Exceptions from the font code stop here and become codes, so they are reported the same way as
  // returned errors.
  try {
    const CGraphicsState& g = d.gstate;
    *bytes = Encode(d, *font, text, length, g.charSpacing, g.wordSpacing, g.textScaling, width);
  } catch (const CDrvException& e) {
    *bytes = e.Code();
  }
  if (*bytes < 0) return d.ReportError(*bytes, op);
  return 0;
}

// Writes one line at x, y in the current coordinate mode. Empty or null text succeeds at once,
// even with no font or page. Otherwise Prepare fills the conversion buffer and the width, and the
// writer shows the result.
template <class Char>
EngineResult WriteTextAt(CPDF& d, double x, double y, const Char* text, uint32_t length) {
  static const char* const kOp = "WriteText";
  if (text == nullptr || length == 0) return 0;
  int32_t bytes = 0;
  double width = 0;
  if (const EngineResult r = Prepare(d, kOp, text, length, &bytes, &width); r < 0) return r;
  if (d.openPage == nullptr || d.contentWriter == nullptr) return d.ReportError(kNoOpenPage, kOp);
  const double size = d.gstate.font->GetSize();
  const bool topDown = d.gstate.pageCoords == 1;
  double dy = 1;
  if (topDown) {
    // With this origin, y is the top of the line and the baseline lies one font size lower. For
    // size 12 and y = 100 that is 112 top-down and 88 bottom-up.
    if (d.gstate.fontOrigin == 1) y += size;
    // The page's y axis is mirrored in this mode, so the glyphs are mirrored once more to stand
    // upright.
    dy = -1;
  } else if (d.gstate.fontOrigin == 1) {
    y -= size;
  }
  // The end of the line is kept, with y counted from the bottom in both modes: on a page 842 high,
  // a top-down baseline at 112 is stored as 730.
  d.openPage->lastTextX = x + width;
  d.openPage->lastTextY = topDown ? d.GetPageHeight() - y : y;
  const PDFMatrix tm(1, 0, 0, dy, x, y);
  // Two bytes are the delimiters alone. There is nothing to show then, but the decorations are
  // still drawn over the width.
  if (bytes > 2)
    d.contentWriter->ShowText(tm, reinterpret_cast<const char*>(d.convBuffer), static_cast<uint32_t>(bytes), width);
  else
    d.contentWriter->DrawDecorations(tm, width);
  return 0;
}

// The matrix is used as it is, with no adjustment for the coordinate mode or the font origin. The
// last text position becomes the matrix's origin, the start of the text and not its end, and stays
// unchanged if the string is empty.
template <class Char>
EngineResult WriteTextWithMatrix(CPDF& d, const PDFMatrix* m, const Char* text, uint32_t length) {
  static const char* const kOp = "WriteTextMatrix";
  if (text == nullptr || length == 0) return 0;
  if (m == nullptr) return d.ReportError(kNullPointer, kOp);
  int32_t bytes = 0;
  double width = 0;
  if (const EngineResult r = Prepare(d, kOp, text, length, &bytes, &width); r < 0) return r;
  if (d.openPage == nullptr || d.contentWriter == nullptr) return d.ReportError(kNoOpenPage, kOp);
  if (bytes > 2) {
    d.openPage->lastTextX = m->e;
    d.openPage->lastTextY = m->f;
    d.contentWriter->ShowText(*m, reinterpret_cast<const char*>(d.convBuffer), static_cast<uint32_t>(bytes), width);
  } else {
    d.contentWriter->DrawDecorations(*m, width);
  }
  return 0;
}

// Turns the coordinate system around x, y, writes an ordinary line in it and puts the old matrix
// back, whether or not the line succeeded.
template <class Char>
EngineResult WriteAngleText(CPDF& d, const Char* text, uint32_t length, double angle, double x, double y,
                            double radius, double yOffset) {
  if (d.gstate.font == nullptr) return d.ReportError(kNoActiveFont, "WriteAngleText");
  if (d.contentWriter == nullptr) return d.ReportError(kNoOpenPage, "WriteAngleText");
  const double radians = angle * M_PI / 180.0;
  double s = std::sin(radians), c = std::cos(radians);
  // Rounding leaves tiny remainders, such as a cosine of about 6e-17 at 90 degrees. They are
  // cleared so that right angles give exact matrices.
  if (std::fabs(s) < 0.0001) s = 0;
  if (std::fabs(c) < 0.0001) c = 0;
  const PDFMatrix saved = d.contentWriter->ctm;
  // The sign of the sine follows the coordinate mode, so a positive angle turns counter-clockwise
  // on the page in both.
  const PDFMatrix r = d.gstate.pageCoords == 1 ? PDFMatrix(c, -s, s, c, x, y) : PDFMatrix(c, s, -s, c, x, y);
  d.contentWriter->ctm.PreMultiply(r);
  d.contentWriter->UpdateMatrixScale();
  // At 90 degrees a radius of 20 starts the text 20 units above x, y. The last text position is
  // stored in the turned system, not in page coordinates.
  const EngineResult result = WriteTextAt(d, radius, yOffset, text, length);
  d.contentWriter->ctm = saved;
  d.contentWriter->UpdateMatrixScale();
  return result;
}

// The position moves on only after success, so a failed line can be repeated in place. Empty text
// counts as success and leaves a blank line.
template <class Char>
EngineResult AddContinueText(CPDF& d, const Char* text, uint32_t length) {
  const EngineResult r = WriteTextAt(d, d.continueTextX, d.continueTextY, text, length);
  if (r < 0) return r;
  // With a leading of 14, a line at 100 is followed by one at 114 top-down or 86 bottom-up.
  d.continueTextY += d.gstate.pageCoords == 1 ? d.gstate.leading : -d.gstate.leading;
  return 0;
}

// Measures without a page and without writing anything. No font gives 0 after the report, while
// wide text with a legacy code page gives the negative code as the width.
template <class Char>
double TextWidth(CPDF& d, const Char* text, uint32_t length) {
  CFont* font = d.gstate.font;
  if (font == nullptr) {
    d.ReportError(kNoActiveFont, "GetTextWidth");
    return 0;
  }
  if (text == nullptr || length == 0) return 0;
  // The same limit as in Encode, so that measuring and writing cover the same characters.
  const auto n = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX / 32));
  const CGraphicsState& g = d.gstate;
  if constexpr (std::is_same_v<Char, char>) {
    return font->GetTextWidthA(reinterpret_cast<const uint8_t*>(text), n, g.charSpacing, g.wordSpacing,
                               g.textScaling);
  } else {
    if (IsLegacyCodePage(*font)) return d.ReportError(kLegacyWide, "GetTextWidth");
    return font->GetTextWidthW(text, n, g.charSpacing, g.wordSpacing, g.textScaling);
  }
}

}  // namespace

namespace {

// Encode for callers that take codes, not exceptions.
template <class Char>
int32_t EncodeOrCode(CPDF& d, CFont& font, const Char* text, uint32_t length, float charSpacing,
                     float wordSpacing, float scaling, double* width) {
  // Only CDrvException is turned into a code. Nothing is reported here; that is up to the caller.
  try {
    return Encode(d, font, text, length, charSpacing, wordSpacing, scaling, width);
  } catch (const CDrvException& e) {
    return e.Code();
  }
}

}  // namespace

// Spacing and scaling come from the arguments, not from the graphics state. The string is left in
// convBuffer, where the next encoded text overwrites it.
int32_t CPDF::EncodeTextA(CFont& font, const char* text, uint32_t length, float charSpacing, float wordSpacing,
                          float scaling, double* width) {
  return EncodeOrCode(*this, font, text, length, charSpacing, wordSpacing, scaling, width);
}
int32_t CPDF::EncodeTextW(CFont& font, const char16_t* text, uint32_t length, float charSpacing, float wordSpacing,
                          float scaling, double* width) {
  return EncodeOrCode(*this, font, text, length, charSpacing, wordSpacing, scaling, width);
}

EngineResult CPDF::WriteTextExA(double x, double y, const char* text, uint32_t length) {
  return WriteTextAt(*this, x, y, text, length);
}
EngineResult CPDF::WriteTextExW(double x, double y, const char16_t* text, uint32_t length) {
  return WriteTextAt(*this, x, y, text, length);
}
EngineResult CPDF::WriteTextMatrixExA(const PDFMatrix* m, const char* text, uint32_t length) {
  return WriteTextWithMatrix(*this, m, text, length);
}
EngineResult CPDF::WriteTextMatrixExW(const PDFMatrix* m, const char16_t* text, uint32_t length) {
  return WriteTextWithMatrix(*this, m, text, length);
}
EngineResult CPDF::WriteAngleTextA(const char* text, uint32_t length, double angle, double x, double y,
                                   double radius, double yOffset) {
  return WriteAngleText(*this, text, length, angle, x, y, radius, yOffset);
}
EngineResult CPDF::WriteAngleTextW(const char16_t* text, uint32_t length, double angle, double x, double y,
                                   double radius, double yOffset) {
  return WriteAngleText(*this, text, length, angle, x, y, radius, yOffset);
}

EngineResult CPDF::BeginContinueText(double x, double y) {
  if (gstate.font == nullptr) return ReportError(kNoActiveFont, "BeginContinueText");
  // With no leading the lines would be written on top of each other, so the font size takes its
  // place. The value stays in the graphics state after EndContinueText.
  if (gstate.leading == 0) gstate.leading = static_cast<float>(gstate.font->GetSize());
  continueTextX = x;
  continueTextY = y;
  return 0;
}
EngineResult CPDF::AddContinueTextA(const char* text, uint32_t length) { return AddContinueText(*this, text, length); }
EngineResult CPDF::AddContinueTextW(const char16_t* text, uint32_t length) {
  return AddContinueText(*this, text, length);
}
// Nothing has to be undone: the call only checks for an open page, and the position is kept.
EngineResult CPDF::EndContinueText() { return RequirePage("EndContinueText"); }

double CPDF::GetTextWidthExA(const char* text, uint32_t length) { return TextWidth(*this, text, length); }
double CPDF::GetTextWidthExW(const char16_t* text, uint32_t length) { return TextWidth(*this, text, length); }

// Error codes share the double with real positions, which may be negative themselves.
double CPDF::GetLastTextPos(bool y) {
  if (openPage == nullptr) return ReportError(kNoOpenPage, y ? "GetLastTextPosY" : "GetLastTextPosX");
  return y ? openPage->lastTextY : openPage->lastTextX;
}

// Stores the rectangle bottom-up as left, bottom, right, top. On a page 842 high, a top-down call
// with 50, 42, 200, 100 gives 50, 700, 250, 800, and GetTextRect returns these values, not the
// arguments.
EngineResult CPDF::SetTextRect(double x, double y, double width, double height) {
  if (openPage == nullptr) return ReportError(kNoOpenPage, "SetTextRect");
  if (width < 0) width = 1.0;
  // A rectangle lower than one line is refused, but only if both height and leading are positive.
  if (height > 0 && gstate.leading > 0 && height < gstate.leading) return ReportError(kRectTooLow, "SetTextRect");
  const double top = gstate.pageCoords == 1 ? GetPageHeight() - y : y;
  textRect[0] = x;
  textRect[2] = x + width;
  textRect[3] = top;
  // Without a height the bottom lies so far down that it sets no practical limit.
  textRect[1] = height > 0 ? top - height : -1e8;
  return 0;
}

EngineResult CPDF::GetTextRect(double* left, double* bottom, double* right, double* top) {
  if (left == nullptr || bottom == nullptr || right == nullptr || top == nullptr)
    return ReportError(kNullPointer, "GetTextRect");
  *left = textRect[0];
  *bottom = textRect[1];
  *right = textRect[2];
  *top = textRect[3];
  return 0;
}

// Returns the index, in UTF-16 units, of the first character that calls for bidirectional
// handling, or -1. Index 0 is a hit, so callers must compare with 0 and not test for true. The
// text must end with a zero.
int32_t CPDF::IsBidiText(const char16_t* text) noexcept {
  if (text == nullptr) return -1;
  for (int32_t i = 0; text[i] != 0; ++i) {
    const char16_t u = text[i];
    // Hebrew, Arabic, Syriac and Thaana with their presentation forms, then the direction marks
    // and embedding controls. The range ending at FEFE leaves out FEFF, the byte order mark.
    if ((u >= 0x0590 && u <= 0x06FF) || (u >= 0x0700 && u <= 0x074F) || (u >= 0x0780 && u <= 0x07BF) ||
        (u >= 0xFB1D && u <= 0xFB4F) || (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFE) ||
        u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E))
      return i;
  }
  return -1;
}

double CPDF::GetFontMetric(int32_t kind, const char* operation) {
  if (gstate.font == nullptr) return ReportError(kNoActiveFont, operation);
  const CFontBase& font = *gstate.font;
  // 0 selects the ascent and 1 the cap height; any other kind gives the descent.
  return kind == 0 ? font.GetAscent() : kind == 1 ? font.GetCapHeight() : font.GetDescent();
}

EngineResult CPDF::GetIsFixedPitch() {
  if (gstate.font == nullptr) return ReportError(kNoActiveFont, "GetIsFixedPitch");
  return gstate.font->IsFixedPitch() ? 1 : 0;
}

EngineResult CPDF::SetTextScaling(double value) {
  // Written as a negation so that NaN fails too. The upper limit lies just below the largest
  // float, so the cast stays finite.
  if (!(value > 0) || value > 3.4e38) return ReportError(kInvalidValue, "SetTextScaling");
  gstate.textScaling = static_cast<float>(value);
  return 0;
}

EngineResult CPDF::SetItalicAngle(double value) {
  // Both limits are allowed, and NaN is refused because it fails both comparisons. The angle
  // belongs to the document and not to gstate, so opening or closing a template does not save or
  // restore it.
  if (!(value >= -30 && value <= 30)) return ReportError(kInvalidValue, "SetItalicAngle");
  italicAngle = value;
  return 0;
}

}  // namespace ZADADU
