// CCallbackConsumer: each operator of the content goes to the matching
// entry of the caller's table, with the caller's data first; null entries
// are passed over.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "document/pdf.h"
#include "fonts/font.h"
#include "images/pdf_image.h"
#include "images/imported_image.h"
#include "import/content_consumers.h"
#include "import/content_image_info.h"
#include "import/content_page_text.h"
#include "import/imported_face.h"
#include "output/color_space.h"
#include "output/ext_gstate.h"
#include "output/page.h"
#include "output/shading.h"

namespace ZADADU {

namespace {

// Finds an object by pointer identity in a linear scan. An object that is not in the list gives
// -1, and the two Begin callbacks receive that value as it is.
template <class List>
int32_t IndexIn(const List& list, const void* object) {
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list[i] == object) return i;
  return -1;
}

}  // namespace

// Handing is true just while the caller's DrawImage entry runs. If that call is left without
// returning, for example by an exception, the hand-out is still open here and has to be closed
// before Image goes away.
CCallbackConsumer::~CCallbackConsumer() {
  if (Handing) Document.EndImageHandOut(&Image);
}

EngineResult CCallbackConsumer::BeginPattern(CPattern* pattern) {
  // A missing entry answers 1 here and in BeginForm, where the path operators answer 0. Context
  // then stays as it was.
  if (Table.BeginPattern == nullptr) return 1;
  Context = pattern;
  const double* matrix = pattern->GetMatrix();
  // The steps are copied to locals because the callback takes their addresses, so those pointers
  // hold only during the call.
  const double xStep = pattern->xStep, yStep = pattern->yStep;
  // One non-zero step is enough to pass both. Steps of 10 and 0 give two pointers, the second to
  // 0, while 0 and 0 give two null pointers.
  const bool steps = xStep != 0 || yStep != 0;
  return Table.BeginPattern(UserData, 0, IndexIn(Document.patterns, pattern), pattern->patternType == 1 ? 1 : 0,
                            pattern->mediaBox, matrix, steps ? &xStep : nullptr, steps ? &yStep : nullptr);
}

EngineResult CCallbackConsumer::BeginForm(CPage* templ) {
  if (Table.BeginForm == nullptr) return 1;
  Context = templ;
  return Table.BeginForm(UserData, 0, IndexIn(Document.templates, templ), templ->mediaBox, templ->GetMatrix());
}

void CCallbackConsumer::PlaceGlyph(const TextRun& run, int32_t index, const double* fontMatrix, double* out) {
  PlaceType3Glyph(State, TextMatrix, run, index, fontMatrix, out);
}

void CCallbackConsumer::AdvanceGlyph(const TextRun& run, int32_t index) { AdvanceType3Glyph(State, run, index); }

// The path operators keep nothing in State and pass coordinates exactly as the content gives them,
// without applying State.matrix. A caller that needs page positions has to follow the
// ConcatMatrix, save and restore callbacks itself.
EngineResult CCallbackConsumer::CurveToY(double x1, double y1, double x3, double y3) {
  return Table.CurveToY != nullptr ? Table.CurveToY(UserData, 0, x1, y1, x3, y3) : 0;
}

EngineResult CCallbackConsumer::CurveToV(double x2, double y2, double x3, double y3) {
  return Table.CurveToV != nullptr ? Table.CurveToV(UserData, 0, x2, y2, x3, y3) : 0;
}

EngineResult CCallbackConsumer::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  return Table.CurveTo != nullptr ? Table.CurveTo(UserData, 0, x1, y1, x2, y2, x3, y3) : 0;
}

EngineResult CCallbackConsumer::ClipPath(bool evenOdd, int32_t code) {
  return Table.ClipPath != nullptr ? Table.ClipPath(UserData, 0, evenOdd ? 1 : 0, code) : 0;
}

EngineResult CCallbackConsumer::PaintPath(int32_t code) {
  return Table.PaintPath != nullptr ? Table.PaintPath(UserData, 0, code) : 0;
}

EngineResult CCallbackConsumer::DrawShading(CShading* shading) {
  return Table.DrawShading != nullptr ? Table.DrawShading(UserData, 0, shading->shadingType, shading) : 0;
}

void CCallbackConsumer::EndPattern(CPage* saved) {
  // Context goes back to the saved page before the callback runs, and also when the entry is null,
  // so what BeginPattern set does not outlast the pattern.
  Context = saved;
  if (Table.EndPattern != nullptr) Table.EndPattern(UserData);
}

void CCallbackConsumer::EndForm(CPage* saved) {
  Context = saved;
  if (Table.EndForm != nullptr) Table.EndForm(UserData);
}

EngineResult CCallbackConsumer::DrawImage(CPDFImage* image, int32_t, bool isInline) {
  // Tested first, so no image data is prepared when nobody would receive it.
  if (Table.DrawImage == nullptr) return 0;
  // Fills both Image and HandOut. HandOut has to be cleared on either way out, after a failure
  // here or after the callback.
  const EngineResult info = GetImageInfo(Document, image, Flags, Image, HandOut);
  if (info < 0) {
    HandOut.Clear();
    // One image whose data cannot be handed out leaves the rest of the
    // page; a fatal failure (memory) ends the walk.
    if (-static_cast<int64_t>(info) & kErrFatal) return info;
    ImageRefused(info);
    return 0;
  }
  Image.InlineImage = isInline ? 1 : 0;
  const PDFMatrix& m = State.matrix;
  // An image fills the unit square, so the lengths of (a, b) and (c, d) are its drawn width and
  // height, also when it is rotated or skewed.
  const double xLength = std::hypot(m.a, m.b), yLength = std::hypot(m.c, m.d);
  // Both sides must exceed one unit, which also keeps the divisions away from zero. Otherwise the
  // resolution stays as GetImageInfo left it. For example, 600 pixels across a length of 144 give
  // 600 / 144 * 72 = 300 dpi.
  if (xLength > 1 && yLength > 1) {
    Image.ResolutionX = Image.Width / xLength * 72.0;
    Image.ResolutionY = Image.Height / yLength * 72.0;
  }
  // The record is the one pdfAddImage takes during the call.
  const TPDFImage handed = Image;
  Handing = true;
  Document.BeginImageHandOut(&Image, &handed);
  const EngineResult r = Table.DrawImage(UserData, &Image);
  Document.EndImageHandOut(&Image);
  Handing = false;
  HandOut.Clear();
  return r;
}

EngineResult CCallbackConsumer::LineTo(double x, double y) {
  return Table.LineTo != nullptr ? Table.LineTo(UserData, 0, x, y) : 0;
}

EngineResult CCallbackConsumer::MoveTo(double x, double y) {
  return Table.MoveTo != nullptr ? Table.MoveTo(UserData, 0, x, y) : 0;
}

EngineResult CCallbackConsumer::ConcatMatrix(const double* m) {
  // The matrix is tracked even without a ConcatMatrix entry, because DrawImage derives the
  // resolution from it.
  State.matrix.Concat(m[0], m[1], m[2], m[3], m[4], m[5]);
  return Table.ConcatMatrix != nullptr ? Table.ConcatMatrix(UserData, 0, m) : 0;
}

EngineResult CCallbackConsumer::Rectangle(double x, double y, double w, double h) {
  return Table.Rectangle != nullptr ? Table.Rectangle(UserData, 0, x, y, w, h) : 0;
}

EngineResult CCallbackConsumer::RestoreGraphicState(CFont** fontOut) {
  // The base class restores State first. If that fails, the caller is not told of a restore that
  // did not happen; SaveGraphicState keeps the same order.
  const EngineResult r = CContentConsumer::RestoreGraphicState(fontOut);
  if (r < 0) return r;
  return Table.RestoreGraphicState != nullptr ? Table.RestoreGraphicState(UserData) : 0;
}

EngineResult CCallbackConsumer::SaveGraphicState() {
  const EngineResult r = CContentConsumer::SaveGraphicState();
  if (r < 0) return r;
  return Table.SaveGraphicState != nullptr ? Table.SaveGraphicState(UserData) : 0;
}

void CCallbackConsumer::SetCharacterSpacing(double c) {
  // This and the similar setters update State before looking at the table, so State stays current
  // for text widths and positions even when the caller leaves the entry null.
  CContentConsumer::SetCharacterSpacing(c);
  if (Table.SetCharSpacing != nullptr) Table.SetCharSpacing(UserData, 0, c);
}

EngineResult CCallbackConsumer::SetExtGState(CExtGState* gs) {
  if (gs == nullptr) return 0;
  // Must come first, since the font report below reads State.font and State.fontSize.
  CContentConsumer::SetExtGState(gs);
  // Parameters that have an operator of their own are reported through those setters, so the
  // caller sees them as if the operator had been used. Unset values are skipped: a width of 0
  // counts as set, a miter limit of 0 does not.
  if (gs->lineCap != kUnsetInt) SetLineCap(gs->lineCap);
  if (gs->lineJoin != kUnsetInt) SetLineJoin(gs->lineJoin);
  if (gs->lineWidth > -1) SetLineWidth(gs->lineWidth);
  if (gs->miterLimit > 0) SetMiterLimit(gs->miterLimit);
  if (gs->dash.GetCount() > 0 && Table.SetLineDashPattern != nullptr) {
    double values[64];
    // At most 64 dash values are passed on; an array of 70 is cut to its first 64. An unset phase
    // is reported as 0.
    const int32_t n = std::min<int32_t>(gs->dash.GetCount(), 64);
    for (int32_t i = 0; i < n; ++i) values[i] = gs->dash[i];
    Table.SetLineDashPattern(UserData, 0, values, n, gs->dashPhase == kUnsetInt ? 0 : gs->dashPhase);
  }
  if (gs->font != nullptr && gs->font->kind == kResFont) ReportFont(State.font, State.fontSize);
  if (Table.SetExtGState == nullptr) return 0;
  ExtGStateRecord record{};
  record.AutoStrokeAdjust = gs->strokeAdjustment;
  // Only the first blend mode of the list is reported.
  if (gs->blendModes.GetCount() > 0) record.BlendMode = gs->blendModes[0];
  record.FlatnessTol = gs->flatness;
  record.OverPrintFill = gs->fillOverprint;
  record.OverPrintStroke = gs->strokeOverprint;
  record.OverPrintMode = gs->overprintMode;
  record.RenderingIntent = gs->renderingIntent;
  record.SmoothnessTol = gs->smoothness;
  record.FillAlpha = gs->fillAlpha;
  record.StrokeAlpha = gs->strokeAlpha;
  record.AlphaIsShape = gs->alphaIsShape;
  record.TextKnockout = gs->textKnockout;
  if (ExtGStateRecordEmpty(record)) return 0;
  return Table.SetExtGState(UserData, 0, &record);
}

void CCallbackConsumer::SetFillColor(const double* components, int32_t count, const uint8_t* operandStart,
                                     uint8_t* operatorEnd) {
  // The base call comes first because the colour space handed to the callback is read back from
  // State.
  CContentConsumer::SetFillColor(components, count, operandStart, operatorEnd);
  if (Table.SetFillColor != nullptr)
    Table.SetFillColor(UserData, 0, components, count, State.fillSpace, State.fillSpaceObject);
}

void CCallbackConsumer::SetStrokeColor(const double* components, int32_t count, const uint8_t* operandStart,
                                       uint8_t* operatorEnd) {
  CContentConsumer::SetStrokeColor(components, count, operandStart, operatorEnd);
  if (Table.SetStrokeColor != nullptr)
    Table.SetStrokeColor(UserData, 0, components, count, State.strokeSpace, State.strokeSpaceObject);
}

void CCallbackConsumer::ReportFont(CFont* font, double size) {
  if (Table.SetFont == nullptr || font == nullptr) return;
  TPDFFontInfo info{};
  // When GetFontInfo fails, or for an imported Type 3 font, the name starts as null and style and
  // embedded as 0. The branches below may still replace them.
  const bool known = font->GetFontInfo(&info) == 0;
  const bool type3 = font->GetImported() != nullptr && info.FontType == 4;
  int32_t embedded = known && !type3 ? info.Embedded : 0;
  const char* name = known && !type3 ? info.PostScriptName : nullptr;
  int32_t style = known && !type3 ? (info.Style & 3) : 0;
  // An imported font is the face its file names; so is the font that
  // stands in for one, under the name the page's resources give it.
  ImportedFace face;
  // face is declared outside this branch because name points into its string, which has to live
  // until the SetFont callback returns.
  if (font->GetImported() != nullptr && !type3) {
    face = ReadImportedFace(*font->GetImported(), true);
    name = face.name.c_str();
    style = face.style;
    embedded = face.embedded ? 1 : 0;
  } else if (font == State.font && State.fileFace != nullptr) {
    name = State.fileFace;
    style = State.fileFaceStyle;
    embedded = 0;
  }
  Table.SetFont(UserData, 0, font->GetReportedType(), embedded, name, style, size, font);
}

void CCallbackConsumer::SetFont(CFont* font, double size) {
  CContentConsumer::SetFont(font, size);
  ReportFont(font, size);
}

void CCallbackConsumer::SetLeading(double l) {
  CContentConsumer::SetLeading(l);
  if (Table.SetLeading != nullptr) Table.SetLeading(UserData, 0, l);
}

void CCallbackConsumer::SetLineCap(int32_t n) {
  CContentConsumer::SetLineCap(n);
  if (Table.SetLineCap != nullptr) Table.SetLineCap(UserData, 0, n);
}

void CCallbackConsumer::SetDashPattern(const double* values, double phase, int32_t count) {
  // An empty pattern is passed as a null array with its count. The phase loses its fraction, so
  // 2.7 becomes 2.
  if (Table.SetLineDashPattern != nullptr)
    Table.SetLineDashPattern(UserData, 0, count > 0 ? values : nullptr, count, static_cast<int32_t>(phase));
}

void CCallbackConsumer::SetLineJoin(int32_t n) {
  CContentConsumer::SetLineJoin(n);
  if (Table.SetLineJoin != nullptr) Table.SetLineJoin(UserData, 0, n);
}

void CCallbackConsumer::SetLineWidth(double w) {
  CContentConsumer::SetLineWidth(w);
  if (Table.SetLineWidth != nullptr) Table.SetLineWidth(UserData, 0, w);
}

void CCallbackConsumer::SetMiterLimit(double m) {
  CContentConsumer::SetMiterLimit(m);
  if (Table.SetMiterLimit != nullptr) Table.SetMiterLimit(UserData, 0, m);
}

void CCallbackConsumer::SetTextDrawMode(int32_t n) {
  CContentConsumer::SetTextDrawMode(n);
  if (Table.SetTextDrawMode != nullptr) Table.SetTextDrawMode(UserData, 0, n);
}

void CCallbackConsumer::SetTextScaling(double s) {
  CContentConsumer::SetTextScaling(s);
  if (Table.SetTextScale != nullptr) Table.SetTextScale(UserData, 0, s);
}

void CCallbackConsumer::SetWordSpacing(double w) {
  CContentConsumer::SetWordSpacing(w);
  if (Table.SetWordSpacing != nullptr) Table.SetWordSpacing(UserData, 0, w);
}

// The pcUnicodeText flag selects Unicode or byte callbacks, and within each the array entry wins
// over the one called per run. Each path takes the line matrix before adding the width to
// State.lineAdvance, so the matrix marks where the text starts and the next call continues where
// it ends.
EngineResult CCallbackConsumer::Show(const TextRuns& runs, bool array) {
  // The runs are handed out in place, so TextRun must keep the same memory layout as TPDFTextRun.
  const auto* exported = reinterpret_cast<const TPDFTextRun*>(runs.data());
  const int32_t count = static_cast<int32_t>(runs.size());
  if (Flags & pcUnicodeText) {
    if (Table.ShowTextUnicodeArray != nullptr) {
      // A failed build returns before State.lineAdvance changes.
      if (const EngineResult r = URuns.Build(State, runs); r < 0) return r;
      const PDFMatrix line = TextLineMatrix(State, TextMatrix);
      const double m[6] = {line.a, line.b, line.c, line.d, line.e, line.f};
      const double total = URuns.Total();
      State.lineAdvance += total;
      return Table.ShowTextUnicodeArray(UserData, exported, m, URuns.Data(), URuns.Count(), total,
                                        URuns.HasText() ? 1 : 0);
    }
    if (Table.ShowTextUnicode == nullptr) return 0;
    for (const TextRun& run : runs) {
      // Building a list of one run gives that run its own text and width. The next pass builds
      // URuns again, so u is good for this pass only.
      const TextRuns one{run};
      if (const EngineResult r = URuns.Build(State, one); r < 0) return r;
      const TPDFUnicodeRun& u = URuns.Data()[0];
      // Offsets are subtracted, so a positive one moves the run back. They count only for the
      // array form of the operator.
      if (array) State.lineAdvance -= run.offset;
      const PDFMatrix line = TextLineMatrix(State, TextMatrix);
      const double m[6] = {line.a, line.b, line.c, line.d, line.e, line.f};
      State.lineAdvance += u.Width;
      EngineResult r = 0;
      // A run without Unicode text falls back to its raw bytes. If that entry is missing too, the
      // run is skipped, but its width has already moved the line on.
      if (u.Length == 0) {
        if (Table.ShowTextBytes != nullptr) r = Table.ShowTextBytes(UserData, 0, m, run.text, run.length, u.Width);
      } else {
        r = Table.ShowTextUnicode(UserData, 0, m, u.Text, u.Length, u.Width, 1);
      }
      // Any non-zero result, positive ones included, ends the loop and is returned; the remaining
      // runs are neither reported nor added to the advance.
      if (r != 0) return r;
    }
    return 0;
  }
  if (Table.ShowTextBytesArray != nullptr) {
    double total = 0;
    // Widths of 20 and 30 with offsets of 0 and 5 total 20 + 25 = 45. The matrix below excludes
    // the offsets, so the caller applies them from the runs.
    for (const TextRun& run : runs) total += ContentRunWidth(State, run) - run.offset;
    const PDFMatrix line = TextLineMatrix(State, TextMatrix);
    const double m[6] = {line.a, line.b, line.c, line.d, line.e, line.f};
    State.lineAdvance += total;
    return Table.ShowTextBytesArray(UserData, 0, m, exported, count, total);
  }
  if (Table.ShowTextBytes == nullptr) return 0;
  for (const TextRun& run : runs) {
    // Same sum as in the array case, taken run by run: after a first width of 20, an offset of 5
    // starts the second run at 15, and its width of 30 ends the line at 45.
    if (array) State.lineAdvance -= run.offset;
    const PDFMatrix line = TextLineMatrix(State, TextMatrix);
    const double m[6] = {line.a, line.b, line.c, line.d, line.e, line.f};
    const double width = ContentRunWidth(State, run);
    State.lineAdvance += width;
    if (const EngineResult r = Table.ShowTextBytes(UserData, 0, m, run.text, run.length, width); r != 0) return r;
  }
  return 0;
}

}  // namespace ZADADU
