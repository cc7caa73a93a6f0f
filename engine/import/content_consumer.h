// CContentConsumer: the receiver of the operators the content parser reads.
// The base keeps the graphics and text state (ContentGState) with a stack of
// saved copies, so that a consumer overrides only what it measures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/pdf_matrix.h"
#include "foundation/result.h"
#include "output/content_writer.h"

namespace ZADADU {

class CColorSpace;
class CExtGState;
class CFont;
class CPage;
class CPattern;
class CPDFImage;
class CResource;
class CShading;

// "%s: Content stream contains invalid graphic state operators!"
constexpr EngineResult kBadContentOperator = MakeError(kErrArgument, 230);
// "%s: Content stream contains unbalanced save/restore operators!"
constexpr EngineResult kUnbalancedRestore = MakeError(kErrArgument, 229);
// "%s: Content stream exceeds nested graphic states limit!": more than
// kMaxSavedStates different saved states; the page is refused, the
// document kept.
constexpr EngineResult kSavedStatesLimit = MakeError(kErrArgument, 384);
// Different states one walk may hold saved: far more than real files
// nest, few enough that a page of hostile saves costs little memory.
constexpr size_t kMaxSavedStates = 65536;

// One decoded string of a text-showing operator. offset: for TJ the number
// before the string times the font's scale, else 0.
struct TextRun {
  float offset;
  const uint8_t* text;
  int32_t length;
};
using TextRuns = std::vector<TextRun>;

// Painting codes are the content writer's PaintMode: 0-9 paint, 10 ends the
// path unpainted, 11 only closes the subpath.

// Which sides a painting code paints.
inline bool PaintsFill(int32_t code) noexcept {
  return code == 0 || code == 2 || code == 3 || (code >= 5 && code <= 9);
}
inline bool PaintsStroke(int32_t code) noexcept {
  return code == 1 || code == 2 || code == 4 || code == 5 || code == 7 || code == 9;
}

enum ConsumerKind : int32_t {
  kConsumerConformance = 0,
  kConsumerEmptyPage = 1,
  kConsumerColorPage = 2,
  kConsumerColorConvert = 3,
  kConsumerBBox = 4,
  kConsumerCallback = 5,
  kConsumerTextState = 6,
};

struct ContentGState {
  CFont* font = nullptr;
  // The face the file named for the font's resource, where a font of the
  // document stands in for the file's (the page's resource names it).
  const char* fileFace = nullptr;
  int32_t fileFaceStyle = 0;
  float charSpacing = 0;
  bool hasClip = false;
  double clip[4] = {1.7e308, 1.7e308, -1.7e308, -1.7e308};  // left, bottom, right, top
  std::vector<float> dash;
  float fillComponents[6] = {};
  int32_t fillSpace = 2;  // 0 RGB, 1 CMYK, 2 gray, 7 pattern, or a colour-space type
  CColorSpace* fillSpaceObject = nullptr;
  double fontSize = 1.0;
  double leading = 0;
  int32_t lineCap = 0;
  int32_t lineJoin = 0;
  double lineWidth = 1.0;
  PDFMatrix matrix;
  float miterLimit = 1.414f;
  uint8_t fillComponentCount = 1;
  uint8_t strokeComponentCount = 1;
  float strokeComponents[6] = {};
  int32_t strokeSpace = 2;
  CColorSpace* strokeSpaceObject = nullptr;
  double lineAdvance = 0;
  int32_t textDrawMode = 0;
  double lineX = 0, lineY = 0;
  float textRise = 0;
  float textScaling = 100;
  float wordSpacing = 0;

  bool operator==(const ContentGState&) const = default;
};

// A colour of content in a colour space as RGB bytes (the space's result).
int32_t ContentColorToRGB(CColorSpace* space, const float* components, int32_t count, uint8_t* out);

class CContentConsumer {
 public:
  CContentConsumer(int32_t kind, CPage* context) noexcept : Context(context), Kind(kind) {}
  virtual ~CContentConsumer() = default;
  CContentConsumer(const CContentConsumer&) = delete;
  CContentConsumer& operator=(const CContentConsumer&) = delete;

  // The operations in the order of the interface.
  virtual EngineResult SetShadingPattern(CPattern* pattern, bool isFill) = 0;
  virtual EngineResult BeginPattern(CPattern* pattern) = 0;
  virtual EngineResult BeginForm(CPage* templ) = 0;
  virtual EngineResult CurveToY(double, double, double, double) { return 0; }
  virtual EngineResult CurveToV(double, double, double, double) { return 0; }
  virtual EngineResult CurveTo(double, double, double, double, double, double) { return 0; }
  virtual void Reset() {}
  virtual EngineResult ClipPath(bool, int32_t) { return 0; }
  virtual EngineResult PaintPath(int32_t code) = 0;
  virtual EngineResult DrawShading(CShading* shading) = 0;
  virtual int32_t GetKind() const { return Kind; }
  virtual void EndPattern(CPage* saved) { Context = saved; }
  virtual void EndForm(CPage* saved) { Context = saved; }
  virtual CFont* GetFont() const { return State.font; }
  virtual CPage* GetContext() const { return Context; }
  virtual double GetCharacterSpacing() const { return State.charSpacing; }
  virtual double GetFontSize() const { return State.fontSize; }
  virtual double GetLeading() const { return State.leading; }
  virtual double GetWordSpacing() const { return State.wordSpacing; }
  virtual void NextLine();
  virtual void MoveTextPos(double tx, double ty);
  virtual EngineResult DrawImage(CPDFImage* image, int32_t filterType, bool isInline) = 0;
  virtual EngineResult LineTo(double, double) { return 0; }
  virtual EngineResult MoveTo(double, double) { return 0; }
  virtual EngineResult ConcatMatrix(const double*) { return 0; }
  virtual void SetBaseMatrix(const double*) {}
  virtual bool WantsGlyphProcedures() const { return true; }
  // Type 3 glyphs drawn by their procedures: the matrix the procedure of
  // byte index of run draws under (the font matrix alone unless the
  // consumer places glyphs on the text line), and the step past the glyph.
  virtual void PlaceGlyph(const TextRun&, int32_t, const double* fontMatrix, double* out) {
    for (int32_t i = 0; i < 6; ++i) out[i] = fontMatrix[i];
  }
  virtual void AdvanceGlyph(const TextRun&, int32_t) {}
  virtual EngineResult Rectangle(double, double, double, double) { return 0; }
  virtual EngineResult RestoreGraphicState(CFont** fontOut);
  virtual EngineResult SaveGraphicState();
  virtual void SetContext(CPage* context) { Context = context; }
  virtual void SetCharacterSpacing(double c) { State.charSpacing = static_cast<float>(c); }
  virtual EngineResult SetExtGState(CExtGState* gs);
  virtual void SetFillColor(const double* components, int32_t count, const uint8_t* operandStart,
                            uint8_t* operatorEnd);
  virtual EngineResult SetFillColorSpaceObject(CColorSpace* space);
  virtual void SetFillColorSpace(int32_t code);
  // After "cs" or "CS" selected a space by name: where the operator lies.
  virtual void ColorSpaceSelected(bool, const uint8_t*, uint8_t*) {}
  virtual void SetSourceObject(uint32_t) {}
  virtual void SetFont(CFont* font, double size);
  virtual void SetLeading(double l) { State.leading = l; }
  virtual void SetLineCap(int32_t n) { State.lineCap = n; }
  virtual void SetDashPattern(const double*, double, int32_t) {}
  virtual void SetLineJoin(int32_t n) { State.lineJoin = n; }
  virtual void SetLineWidth(double w) { State.lineWidth = w; }
  virtual void SetMiterLimit(double m) { State.miterLimit = static_cast<float>(m); }
  virtual EngineResult SetRenderingIntent(int32_t, const uint8_t*, const uint8_t*) { return 0; }
  virtual void SetStrokeColor(const double* components, int32_t count, const uint8_t* operandStart,
                              uint8_t* operatorEnd);
  virtual EngineResult SetStrokeColorSpaceObject(CColorSpace* space);
  virtual void SetStrokeColorSpace(int32_t code);
  virtual void SetTextDrawMode(int32_t n) { State.textDrawMode = n; }
  virtual void SetTextMatrix(const double*) {}
  virtual void SetTextPos(double x, double y);
  virtual void SetTextRise(double r) { State.textRise = static_cast<float>(r); }
  virtual void SetTextScaling(double s) { State.textScaling = static_cast<float>(s); }
  virtual void SetWordSpacing(double w) { State.wordSpacing = static_cast<float>(w); }
  virtual EngineResult ShowText(const TextRuns& runs) = 0;
  virtual EngineResult ShowTextArray(const TextRuns& runs) = 0;
  // Components as bytes: the count (3 for spaces converted to RGB), 0 when
  // the side has not changed since the last call, or a code.
  virtual int32_t ColorToBytes(const float* components, int32_t count, int32_t space,
                               CColorSpace* spaceObject, uint8_t* out, uint8_t* changed);

  // The save a reader makes around a form or pattern it draws: no "q" of
  // the content.
  virtual EngineResult SaveNestedState() { return SaveGraphicState(); }
  // Forms and patterns whose content the consumer reads too.
  EngineResult Enter(CPage* object) noexcept {
    Context = object;
    return 0;
  }
  // ColorToBytes of the current fill or stroke colour.
  int32_t SideToBytes(bool fill, uint8_t* out);
  // An image whose data could not be read is left out and the walk goes
  // on; the first such code is kept for the caller to report.
  void ImageRefused(EngineResult code) noexcept {
    if (RefusedImage == 0) RefusedImage = code;
  }
  size_t SavedDepth() const noexcept { return savedDepth_; }

  CPage* Context;
  int32_t Kind;
  EngineResult RefusedImage = 0;
  ContentGState State;
  uint8_t FillColorChanged = 1;
  uint8_t StrokeColorChanged = 1;

 private:
  // A save of the state the last save holds adds to its count rather
  // than copying it: a page of a million bare "q" keeps one state.
  struct SavedState {
    ContentGState state;
    size_t count;
  };
  std::vector<SavedState> savedStates_;
  size_t savedDepth_ = 0;
};

}  // namespace ZADADU
