// CContentWriter: writes the content stream of one page, template or
// pattern. The drawing operations change the document's graphics state
// (the wanted state); the writer compares it with what it has written and
// writes only the operators that change something, just before the path,
// text or object that needs them. Paths wait in a path buffer until they
// are painted or clipped, a clip waits until the next painting operation,
// and text runs wait in one text object until something else is drawn.
// Every coordinate goes through the writer's matrix, so the content holds
// no "cm" for coordinate changes. Lines end with LF.
#pragma once

#include <cstdint>

#include "document/graphics_state.h"
#include "foundation/pdf_matrix.h"
#include "foundation/ptr_stack.h"
#include "foundation/result.h"
#include "foundation/stream.h"
#include "foundation/value_array.h"

namespace ZADADU {

class CPage;
class CPattern;
class CResource;
class CStructTreeRoot;

// What the writer needs of a font; the document's font classes provide it.
// Metrics are at the current size.
class CContentFont {
 public:
  virtual ~CContentFont() = default;
  virtual const char* GetResourceName() const = 0;  // with its leading '/'
  // The resource registered with the page when the font is selected; null
  // when the font registers itself elsewhere.
  virtual CResource* GetFontResource() = 0;
  virtual void MarkUsed() = 0;
  virtual double GetSize() const = 0;
  virtual int32_t GetStyle() const = 0;  // bit 2 underline, bit 3 strike-out
  virtual int32_t GetWeight() const = 0;
  virtual double GetUnderlinePosition() const = 0;
  virtual double GetUnderlineThickness() const = 0;
  virtual double GetStrikeoutPosition() const = 0;
  virtual double GetStrikeoutSize() const = 0;
};

// The state last written; "unknown" values force the first write.
struct GStateSnapshot {
  static constexpr float kUnknown = -100000000.0f;

  float charSpacing = kUnknown;
  CValueArray<float> dash{10};
  int32_t dashPhase = 0;
  int32_t reserved = 0;
  void* extGState = nullptr;
  ColorValue fill = NoColor();
  int32_t fillPatternParam = 0;
  CPattern* fillPattern = nullptr;
  int32_t lineCap = 0;
  int32_t lineJoin = 0;
  float lineWidth = kUnknown;
  float miterLimit = 1.414f;  // the graphics state's default: never written
  ColorValue stroke = NoColor();
  int32_t strokePatternParam = 0;
  CPattern* strokePattern = nullptr;
  int32_t renderMode = -1;
  float textScaling = kUnknown;
  float wordSpacing = kUnknown;

  static ColorValue NoColor() noexcept {
    ColorValue c;
    c.kind = -1;
    c.count = 0;
    return c;
  }
  void Reset() noexcept;
  // Returns 0 or kOutOfMemory (the dash left empty).
  EngineResult CopyFrom(const GStateSnapshot& other);
  // The fill colour and pattern, or the stroke's, of other.
  void CopyFill(const GStateSnapshot& other) noexcept;
  void CopyStroke(const GStateSnapshot& other) noexcept;
  // Without memory the dash stays empty, which makes the next one be written.
  void CopyDash(const CValueArray<float>& pattern, int32_t phase);
};

// Painting modes of ClosePath and ClosePathFill.
enum PaintMode : int32_t {
  kPaintFill = 0,
  kPaintStroke = 1,
  kPaintFillStroke = 2,
  kPaintCloseFill = 3,
  kPaintCloseStroke = 4,
  kPaintCloseFillStroke = 5,
  kPaintCloseEvenOddFill = 6,
  kPaintCloseEvenOddFillStroke = 7,
  kPaintEvenOddFill = 8,
  kPaintEvenOddFillStroke = 9,
  kPaintNone = 10,
  kPaintCloseOnly = 11,
};

class CContentWriter {
 public:
  // Bits of flags.
  enum : uint32_t {
    kEmulateBold = 1u << 0,
    kEmulateItalic = 1u << 1,
    kHaveCurrentPoint = 1u << 2,
    kClosedByRectangle = 1u << 3,
    kBuildingText = 1u << 4,
    kRotatingMatrix = 1u << 5,
    kWriteTextMatrix = 1u << 7,
    kPendingMove = 1u << 8,
    kPendingClip = 1u << 9,
    kNewFigure = 1u << 10,
  };
  static constexpr double kUnknownPosition = 3e69;
  // Above this many pieces an arc stops (a sweep of 64 full turns).
  static constexpr int32_t kMaxArcPieces = 256;

  CContentWriter(CPage* owner, CStream* out, CGraphicsState* gstate, CStructTreeRoot* structElem,
                 uint32_t docFlags) noexcept;
  ~CContentWriter();
  CContentWriter(const CContentWriter&) = delete;
  CContentWriter& operator=(const CContentWriter&) = delete;

  // Where the path stood before a shape, so that a shape with a point that
  // cannot be placed (not finite, or overflowing the matrix) is taken back
  // whole instead of leaving pieces without a current point.
  struct PathMark {
    uint32_t pathSize;
    int32_t segments;
    uint32_t flags;
    double pendingX, pendingY;
    uint32_t lostPoints;
  };
  PathMark MarkPath() { return {path.GetBufferSize(), segments, flags, pendingX, pendingY, lostPoints}; }
  // True when no point was dropped since the mark.
  bool PathIntact(const PathMark& mark) const noexcept { return lostPoints == mark.lostPoints; }
  void RewindPath(const PathMark& mark);
  // True when (x, y) maps to a finite point of the page.
  bool CanPlace(double x, double y) const;

  // Paths. Points that are not finite, or not after the matrix, are left
  // out and counted in lostPoints; no piece is written without a start.
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void CurveToV(double x2, double y2, double x3, double y3);
  void CurveToY(double x1, double y1, double x3, double y3);
  void Rectangle(double x, double y, double w, double h);
  void AppendArc(double cx, double cy, double r, double startDeg, double endDeg);
  void AppendEllipseArc(double cx, double cy, double width, double height, double startDeg, double endDeg);
  void ClosePath(int32_t mode);
  void ClosePathFill(int32_t mode);
  void StrokePath();
  void ClipPath(bool evenOdd, int32_t mode);
  void DiscardPath() noexcept;
  void FlushClip(bool onSave, bool fieldMarker);
  void FlushText();

  // Objects.
  EngineResult PaintShading(CResource* shading);
  void PlaceXObject(const PDFMatrix& m, const char* name, bool syncFill, bool tagged);
  // False when the ctm cannot be undone and nothing is placed; placed gets
  // the matrix the object is drawn with on the page.
  bool PlaceXObjectInverse(const char* name, PDFMatrix* placed = nullptr);
  // Tagged content needs a structure element; without one -1. Else 0 or
  // the code of the structure tree.
  int32_t BeginMarkedContentA(int32_t tagKind, const char* lang = nullptr, const char* alt = nullptr,
                              const char* expansion = nullptr);
  int32_t BeginMarkedContentW(int32_t tagKind, const char* lang = nullptr, const char16_t* alt = nullptr,
                              const char16_t* expansion = nullptr);
  EngineResult EndMarkedContent();

  // States.
  EngineResult SaveState(bool flushText);
  void RestoreState();
  void DropSavedState() noexcept;
  void Finish();
  void Reset() noexcept;
  void UpdateMatrixScale();
  void SyncColors() noexcept;
  void EmitExtGState() {}  // the ExtGState objects come with their own family

  // Text: one run of glyph bytes (a PDF string with its delimiters),
  // advance in text-space units.
  void SetFont(CContentFont* font) noexcept { font_ = font; }
  CContentFont* GetFont() const noexcept { return font_; }
  void ShowText(const PDFMatrix& tm, const char* glyphs, uint32_t length, double advance);
  void DrawDecorations(const PDFMatrix& tm, double advance);

  PDFMatrix& Matrix() noexcept { return ctm; }
  const GStateSnapshot& Written() const noexcept { return written; }
  int32_t QDepth() const noexcept { return qDepth; }

 private:
  template <class Char>
  int32_t BeginMarkedContent(int32_t tagKind, const char* lang, const Char* alt, const Char* expansion);
  bool Transform(double& x, double& y) const;
  bool WriteMove(double x, double y);
  void LosePoint() noexcept { ++lostPoints; }
  void Segment(const char* op, const double* points, int32_t count);
  void ArcPieces(double cx, double cy, double rx, double ry, double a0, double a1);
  void ArcStart(double sx, double sy);
  // The synchronisations into a target stream.
  // The fill or the stroke colour or pattern, where it differs from the written one.
  void SyncPaint(CStream& target, GStateSnapshot& state, bool fill);
  void SyncStroke(CStream& target, GStateSnapshot& state);
  void WriteColor(CStream& target, GStateSnapshot& state, const ColorValue& wanted, bool fill);
  void WritePatternColor(CStream& target, GStateSnapshot& state, CPattern* pattern, int32_t param, bool fill);
  void WriteDash(CStream& target, GStateSnapshot& state);
  void OpenQ();
  void Paint(const char* op, bool fill, bool stroke);
  void BeginTextRun();
  void TextState();
  void SetTextPosition(const PDFMatrix& tm, double advance);
  void CloseArray();
  bool KeepRgb() const noexcept { return (docFlags & 4) != 0; }

 public:
  // Fields, in the order of the design.
  CContentFont* lastFont = nullptr;
  CGraphicsState* gstate;
  CPage* owner;
  CStream path{8192};
  CStream clip{512};
  uint32_t docFlags;
  double lastFontSize = 0;
  uint32_t flags = 0x80;
  int32_t segments = 0;
  uint32_t lostPoints = 0;  // points left out of paths so far
  double expectedX = kUnknownPosition, expectedY = kUnknownPosition;
  double textMatrix[6] = {0, 0, 0, 0, 0, 0};
  double lastTextX = 0, lastTextY = 0;
  PDFMatrix ctm;
  double pendingX = 0, pendingY = 0;
  GStateSnapshot written;
  CStream* out;
  int32_t qDepth = 0;
  double lineWidthScale = 1.0;
  PtrStack savedStates;  // GStateSnapshot copies
  CStructTreeRoot* structElem;  // tags go here; null: untagged
  int32_t markedDepth = 0;
  CStream text{256};
  uint8_t textChanged[6] = {};  // fill, cap, join, width, stroke; [5]: a TJ array is open
  GStateSnapshot textWritten;

 private:
  CContentFont* font_ = nullptr;
};

}  // namespace ZADADU
