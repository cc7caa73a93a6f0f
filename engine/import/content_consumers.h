// The consumers of the content parser that measure or rewrite a page: its
// painted area, whether it paints anything or anything in colour, the
// conformance checks of its operators, and RGB colours turned gray.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/pdf_matrix.h"
#include "import/content_consumer.h"
#include "metafile/path_recorder.h"
#include "output/page.h"

namespace ZADADU {

// "%s: Coordinate in vector graphic exceeds PDF 1.4 limits!" and the other
// codes of the conformance checks.
constexpr EngineResult kCoordinateLimit = MakeError(kErrFatal, 382);
constexpr EngineResult kInvalidRestore = MakeError(kErrFatal, 383);
constexpr EngineResult kNestingLimit = MakeError(kErrFatal, 384);
constexpr EngineResult kInvalidIntent = MakeError(kErrFatal, 318);
constexpr EngineResult kTransparency = MakeError(kErrFatal, 319);
constexpr EngineResult kInterpolatedImage = MakeError(kErrFatal, 311);
constexpr EngineResult kJPXImage = MakeError(kErrFatal, 329);
constexpr EngineResult kLZWInlineImage = MakeError(kErrFatal, 381);
constexpr EngineResult kAlternateImage = MakeError(kErrFatal, 386);
constexpr EngineResult kMissingGlyph = MakeError(kErrFatal, 309);

// The state's font writes top to bottom: runs advance down the line.
bool ContentRunsDown(const ContentGState& state);
// Advance in text space units of one run at the state's font, size,
// spacings and scaling (0 without a font): its width, or for a font that
// writes top to bottom its advance along y (negative: downward).
double ContentRunWidth(const ContentGState& state, const TextRun& run);
// A Type 3 glyph placed on the text line: the matrix its procedure draws
// under (without the current matrix), and the line moved past it.
void PlaceType3Glyph(const ContentGState& state, const PDFMatrix& textMatrix, const TextRun& run, int32_t index,
                     const double* fontMatrix, double* out);
void AdvanceType3Glyph(ContentGState& state, const TextRun& run, int32_t index);
// The run's text as UTF-16 through the state's font; false when memory
// runs out.
bool ContentRunText(const ContentGState& state, const TextRun& run, std::u16string& out);
// 1 when the run shows anything but spaces, 0 when not, or the code.
int32_t ContentRunShowsInk(const ContentGState& state, const TextRun& run, std::u16string& text);

// Flags of ComputeBBox.
enum BBoxFlag : uint32_t {
  kBBoxWhiteIsEmpty = 1,
  kBBoxInk1Bit = 2,
  kBBoxInkGray = 4,
  kBBoxInkOther = 8,
};

class CBBoxConsumer final : public CContentConsumer {
 public:
  CBBoxConsumer(CPage* context, uint32_t flags) noexcept;

  EngineResult SetShadingPattern(CPattern*, bool) override;
  EngineResult BeginPattern(CPattern*) override;
  EngineResult BeginForm(CPage* templ) override;
  EngineResult CurveToY(double x1, double y1, double x3, double y3) override;
  EngineResult CurveToV(double x2, double y2, double x3, double y3) override;
  EngineResult CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  EngineResult ClipPath(bool evenOdd, int32_t code) override;
  EngineResult PaintPath(int32_t code) override;
  EngineResult DrawShading(CShading* shading) override;
  EngineResult DrawImage(CPDFImage* image, int32_t filterType, bool isInline) override;
  EngineResult LineTo(double x, double y) override;
  EngineResult MoveTo(double x, double y) override;
  EngineResult ConcatMatrix(const double* m) override;
  void SetBaseMatrix(const double* m) override;
  // Type 3 glyphs that paint are measured by what their procedures draw.
  bool WantsGlyphProcedures() const override { return State.textDrawMode >= 0 && State.textDrawMode <= 2; }
  void PlaceGlyph(const TextRun& run, int32_t index, const double* fontMatrix, double* out) override;
  void AdvanceGlyph(const TextRun& run, int32_t index) override;
  EngineResult Rectangle(double x, double y, double w, double h) override;
  void SetFont(CFont* font, double size) override;
  void SetTextMatrix(const double* m) override;
  EngineResult ShowText(const TextRuns& runs) override { return ShowTextArray(runs); }
  EngineResult ShowTextArray(const TextRuns& runs) override;

  void SetClipRect(const double rect[4]);
  // The box within the clip rectangle; false when nothing was painted.
  bool GetBBox(double rect[4]) const;

 private:
  bool IsWhite(bool fill);
  void Add(const double rect[4]);
  void AddPoint(double x, double y);
  void AddPathBounds();
  // Adds the polygon (n points) cut to the clip rectangle.
  void AddPolygon(const double* xy, int32_t n);
  void AddMappedRect(const PDFMatrix& m, double x1, double y1, double x2, double y2);
  void NarrowClip(const double rect[4]);

  double BBox[4] = {1.7e308, 1.7e308, -1.7e308, -1.7e308};
  PathRecorder Path;
  uint32_t Flags;
  bool FillIsWhite = false, StrokeIsWhite = false;
  PDFMatrix TextMatrix;
  PDFMatrix TextLineMatrix;
};

class CColorPageCheck final : public CContentConsumer {
 public:
  CColorPageCheck(CPage* context, bool grayIsColor) noexcept
      : CContentConsumer(kConsumerColorPage, context), GrayIsColor(grayIsColor) {}

  EngineResult SetShadingPattern(CPattern* pattern, bool) override;
  EngineResult BeginPattern(CPattern* pattern) override { return Enter(pattern); }
  EngineResult BeginForm(CPage* templ) override { return Enter(templ); }
  // "W f" and the like paint the path they clip with.
  EngineResult ClipPath(bool, int32_t code) override { return PaintPath(code); }
  EngineResult PaintPath(int32_t code) override;
  EngineResult DrawShading(CShading* shading) override;
  EngineResult DrawImage(CPDFImage* image, int32_t filterType, bool isInline) override;
  EngineResult ShowText(const TextRuns& runs) override { return ShowTextArray(runs); }
  EngineResult ShowTextArray(const TextRuns& runs) override;

  // Whether a colour space paints in colour (palettes looked at).
  bool SpaceIsColored(CColorSpace* space);

 private:
  int32_t Side(bool fill);

  bool GrayIsColor;
};

class CEmptyPageCheck final : public CContentConsumer {
 public:
  explicit CEmptyPageCheck(CPage* context) noexcept : CContentConsumer(kConsumerEmptyPage, context) {}

  EngineResult SetShadingPattern(CPattern*, bool) override { return -1; }
  EngineResult BeginPattern(CPattern* pattern) override { return Enter(pattern); }
  EngineResult BeginForm(CPage* templ) override { return Enter(templ); }
  // "W f" and the like paint the path they clip with.
  EngineResult ClipPath(bool, int32_t code) override { return PaintPath(code); }
  EngineResult PaintPath(int32_t code) override;
  EngineResult DrawShading(CShading*) override { return -1; }
  EngineResult DrawImage(CPDFImage*, int32_t, bool) override { return -1; }
  EngineResult ShowText(const TextRuns& runs) override { return ShowTextArray(runs); }
  EngineResult ShowTextArray(const TextRuns& runs) override;

 private:
  int32_t Side(bool fill);
};

class CColorConvertConsumer final : public CContentConsumer {
 public:
  CColorConvertConsumer(CPage* context, uint32_t flags) noexcept
      : CContentConsumer(kConsumerColorConvert, context), ConvertFlags(flags) {}

  EngineResult SetShadingPattern(CPattern*, bool) override { return 0; }
  EngineResult BeginPattern(CPattern*) override { return 0; }
  EngineResult BeginForm(CPage* templ) override { return Enter(templ); }
  EngineResult PaintPath(int32_t) override { return 0; }
  EngineResult DrawShading(CShading*) override { return 0; }
  EngineResult DrawImage(CPDFImage*, int32_t, bool) override { return 0; }
  void SetFillColor(const double* components, int32_t count, const uint8_t* operandStart,
                    uint8_t* operatorEnd) override;
  void SetStrokeColor(const double* components, int32_t count, const uint8_t* operandStart,
                      uint8_t* operatorEnd) override;
  void ColorSpaceSelected(bool fill, const uint8_t* nameStart, uint8_t* operatorEnd) override;
  EngineResult ShowText(const TextRuns&) override { return 0; }
  EngineResult ShowTextArray(const TextRuns&) override { return 0; }

 private:
  void Rewrite(bool fill, const double* components, int32_t count, const uint8_t* operandStart,
               uint8_t* operatorEnd);
  void WriteGray(bool fill, double gray, const uint8_t* from, uint8_t* to);

  uint32_t ConvertFlags;
};

// Device colour spaces the content uses.
enum SpaceUseBit : uint32_t {
  kUseGray = 0x1,
  kUseRGB = 0x2,
  kUseCMYK = 0x4,
  kUseCalGray = 0x8,
  kUseCalRGB = 0x10,
  kUseLab = 0x20,
  kUseICC = 0x40,
  kUseObjectRGB = 0x400,
  kUseObjectCMYK = 0x800,
};

class CConformanceConsumer final : public CContentConsumer {
 public:
  explicit CConformanceConsumer(CPage* context) noexcept : CContentConsumer(kConsumerConformance, context) {}

  EngineResult SetShadingPattern(CPattern* pattern, bool) override;
  EngineResult BeginPattern(CPattern* pattern) override;
  EngineResult BeginForm(CPage* templ) override;
  void EndPattern(CPage* saved) override;
  void EndForm(CPage* saved) override;
  EngineResult ClipPath(bool, int32_t code) override { return PaintPath(code); }
  EngineResult PaintPath(int32_t code) override;
  EngineResult DrawShading(CShading* shading) override;
  EngineResult DrawImage(CPDFImage* image, int32_t filterType, bool isInline) override;
  EngineResult LineTo(double x, double y) override;
  EngineResult MoveTo(double x, double y) override;
  EngineResult ConcatMatrix(const double* m) override;
  void SetBaseMatrix(const double* m) override;
  EngineResult Rectangle(double x, double y, double w, double h) override;
  EngineResult RestoreGraphicState(CFont** fontOut) override;
  EngineResult SaveGraphicState() override;
  EngineResult SaveNestedState() override { return CContentConsumer::SaveGraphicState(); }
  EngineResult SetExtGState(CExtGState* gs) override;
  void SetSourceObject(uint32_t word) override { Options = word; }
  EngineResult SetRenderingIntent(int32_t index, const uint8_t*, const uint8_t*) override;
  EngineResult ShowText(const TextRuns& runs) override { return ShowTextArray(runs); }
  EngineResult ShowTextArray(const TextRuns& runs) override;

  EngineResult RecordSpaceUse(int32_t space, CColorSpace* object);

  uint32_t SpaceUse = 0;
  uint32_t Options = 0;

 private:
  // Each stream nests its saved states from its own start: the saved
  // depth where the stream being read began, and those of the streams it
  // was entered from.
  size_t StreamBase = 0;
  std::vector<size_t> OuterBases;
  EngineResult EnterStream(CPage* object);
  void LeaveStream(CPage* saved);
  EngineResult RecordSide(bool fill);
  void RecordFamily(CColorSpace* space);
};

}  // namespace ZADADU
