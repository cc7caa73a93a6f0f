// The consumers that hand page content to callers: one forwards each
// operator to the caller's callback table, the other stops at each
// text-showing operator and writes the text with the state in force into
// the caller's record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/pdf_matrix.h"
#include "import/content_consumer.h"
#include "import/content_image_info.h"
#include "kestrova.h"

namespace ZADADU {

class CPDF;

// The shown strings of one text operator as UTF-16: one record per run,
// pointing into one buffer.
class UnicodeRunList {
 public:
  // Translates every run at the state's font and spacings; the sum of the
  // widths less the offsets (text-space units times the size), or
  // kOutOfMemory.
  EngineResult Build(const ContentGState& state, const TextRuns& runs);
  void Clear() noexcept {
    runs_.clear();
    text_.clear();
    total_ = 0;
  }
  const TPDFUnicodeRun* Data() const noexcept { return runs_.empty() ? nullptr : runs_.data(); }
  int32_t Count() const noexcept { return static_cast<int32_t>(runs_.size()); }
  double Total() const noexcept { return total_; }
  // Whether any run gave text.
  bool HasText() const noexcept { return !text_.empty(); }

 private:
  std::vector<TPDFUnicodeRun> runs_;
  std::u16string text_;
  double total_ = 0;
};

// The text line matrix: the line origin with the rise, in the text matrix.
PDFMatrix TextLineMatrix(const ContentGState& state, const PDFMatrix& textMatrix);

// Flags of ParseContent.
enum ParseContentFlag : uint32_t {
  pcUnicodeText = 0x1,
  pcDecodeAllImages = 0x2,
};

class CCallbackConsumer final : public CContentConsumer {
 public:
  CCallbackConsumer(CPDF& document, CPage* context, void* userData, const TPDFParseInterface* table,
                    uint32_t flags) noexcept
      : CContentConsumer(kConsumerCallback, context), Document(document), UserData(userData), Table(*table),
        Flags(flags) {}
  ~CCallbackConsumer() override;

  EngineResult SetShadingPattern(CPattern*, bool) override { return 0; }
  EngineResult BeginPattern(CPattern* pattern) override;
  EngineResult BeginForm(CPage* templ) override;
  EngineResult CurveToY(double x1, double y1, double x3, double y3) override;
  EngineResult CurveToV(double x2, double y2, double x3, double y3) override;
  EngineResult CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  EngineResult ClipPath(bool evenOdd, int32_t code) override;
  EngineResult PaintPath(int32_t code) override;
  EngineResult DrawShading(CShading* shading) override;
  void EndPattern(CPage* saved) override;
  void EndForm(CPage* saved) override;
  EngineResult DrawImage(CPDFImage* image, int32_t filterType, bool isInline) override;
  EngineResult LineTo(double x, double y) override;
  EngineResult MoveTo(double x, double y) override;
  EngineResult ConcatMatrix(const double* m) override;
  void SetBaseMatrix(const double* m) override { ConcatMatrix(m); }
  bool WantsGlyphProcedures() const override { return !(Flags & pcUnicodeText); }
  void PlaceGlyph(const TextRun& run, int32_t index, const double* fontMatrix, double* out) override;
  void AdvanceGlyph(const TextRun& run, int32_t index) override;
  EngineResult Rectangle(double x, double y, double w, double h) override;
  EngineResult RestoreGraphicState(CFont** fontOut) override;
  EngineResult SaveGraphicState() override;
  void SetCharacterSpacing(double c) override;
  EngineResult SetExtGState(CExtGState* gs) override;
  void SetFillColor(const double* components, int32_t count, const uint8_t* operandStart,
                    uint8_t* operatorEnd) override;
  void SetStrokeColor(const double* components, int32_t count, const uint8_t* operandStart,
                      uint8_t* operatorEnd) override;
  void SetSourceObject(uint32_t word) override { Flags = word; }
  void SetFont(CFont* font, double size) override;
  void SetLeading(double l) override;
  void SetLineCap(int32_t n) override;
  void SetDashPattern(const double* values, double phase, int32_t count) override;
  void SetLineJoin(int32_t n) override;
  void SetLineWidth(double w) override;
  void SetMiterLimit(double m) override;
  void SetTextDrawMode(int32_t n) override;
  void SetTextMatrix(const double* m) override { TextMatrix = PDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]); }
  void SetTextScaling(double s) override;
  void SetWordSpacing(double w) override;
  EngineResult ShowText(const TextRuns& runs) override { return Show(runs, false); }
  EngineResult ShowTextArray(const TextRuns& runs) override { return Show(runs, true); }

 private:
  EngineResult Show(const TextRuns& runs, bool array);
  void ReportFont(CFont* font, double size);
  CPDF& Document;
  void* UserData;
  TPDFParseInterface Table;
  uint32_t Flags;
  TPDFImage Image{};
  ImageHandOut HandOut;  // what Image points into during the hand-out
  bool Handing = false;
  UnicodeRunList URuns;
  PDFMatrix TextMatrix;
};

class CInitStackConsumer final : public CContentConsumer {
 public:
  explicit CInitStackConsumer(CPage* context) noexcept : CContentConsumer(kConsumerTextState, context) {}

  EngineResult SetShadingPattern(CPattern*, bool) override { return 0; }
  EngineResult BeginPattern(CPattern*) override { return 1; }
  EngineResult BeginForm(CPage*) override { return 1; }
  void Reset() override;
  EngineResult PaintPath(int32_t) override { return 0; }
  EngineResult DrawShading(CShading*) override { return 0; }
  EngineResult DrawImage(CPDFImage*, int32_t, bool) override { return 0; }
  EngineResult ConcatMatrix(const double* m) override;
  bool WantsGlyphProcedures() const override { return false; }
  EngineResult RestoreGraphicState(CFont** fontOut) override;
  void SetCharacterSpacing(double c) override;
  EngineResult SetExtGState(CExtGState* gs) override;
  void SetFont(CFont* font, double size) override;
  void SetLeading(double l) override;
  void SetLineWidth(double w) override;
  void SetTextDrawMode(int32_t n) override;
  void SetTextMatrix(const double* m) override { TextMatrix = PDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]); }
  void SetTextScaling(double s) override;
  void SetWordSpacing(double w) override;
  EngineResult ShowText(const TextRuns& runs) override { return Step(runs, false); }
  EngineResult ShowTextArray(const TextRuns& runs) override { return Step(runs, true); }

  // The record each step writes; may be null between steps.
  TPDFStack* Stack = nullptr;
  UnicodeRunList URuns;
  float TextWidth = 0;

 private:
  EngineResult Step(const TextRuns& runs, bool array);
  void WriteFont();
  void WriteState();

  PDFMatrix TextMatrix;
};

// Fills the caller's record with the values a new walk starts from.
void InitStackRecord(TPDFStack& stack, void* page);

}  // namespace ZADADU
