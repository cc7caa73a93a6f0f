// CEMFOutput: the converter's PDF content writer. It writes operators into
// the open page's content stream and remembers what it has written, one
// record per "q" level, so that a state operator goes out only when the
// next drawing needs a value that differs from the written one.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/pdf_matrix.h"
#include "foundation/ptr_stack.h"
#include "foundation/result.h"
#include "foundation/stream.h"
#include "metafile/emf_path_sink.h"

namespace ZADADU {

class CEMFPatternHost;
class CEMFImageHost;

class CEMFOutput : public CEMFPathSink {
 public:
  explicit CEMFOutput(CStream* content) noexcept : content_(content) {}
  ~CEMFOutput() override;

  CEMFOutput(const CEMFOutput&) = delete;
  CEMFOutput& operator=(const CEMFOutput&) = delete;

  // The document's patterns (may be null: hatches then draw solid) and its
  // flag word (bit 0x4 turns off the "0 g"/"1 g" shortcuts of RGB colours).
  void SetPatternHost(CEMFPatternHost* host) noexcept { host_ = host; }
  // The document's images (may be null: bitmaps are then left out and
  // one-bit bitmap brushes fill in their colour), and the points per
  // metafile unit that bitmap pattern cells are measured with.
  void SetImageHost(CEMFImageHost* host) noexcept { images_ = host; }
  void SetPatternScale(double x, double y) noexcept {
    patternScaleX_ = x;
    patternScaleY_ = y;
  }
  void SetDocumentFlags(uint32_t flags) noexcept { docFlags_ = flags; }
  // The page's own fill and stroke colours before the conversion, packed in
  // the conversion's colour kind (after SetColorKind).
  void SetWrittenColors(uint32_t fill, uint32_t stroke) noexcept {
    written_.fillColor = fill;
    written_.strokeColor = stroke;
  }

  void SetColorKind(int32_t kind) override;
  void Comment(const char* text, uint32_t n) override;
  void StrokePending() override;
  void FlushText() override;
  void BeginBoundsClip(const PDFRect& r) override;
  void EndBoundsClip() override;

  void SetPixel(double x, double y, uint32_t colour) override;


  int32_t GradientFillRect(const GradientVertex* vertices, uint32_t count, const uint32_t* pairs,
                           uint32_t pairCount, bool horizontal) override;
  int32_t DrawBitmap(const MetafileBitmap& bitmap, const int32_t* sourceRect,
                     const PDFMatrix& matrix) override;

  void WriteClip() override;
  void WriteClipPiece(CClipRegion& piece) override;
  void EndClipText() override { FlushText(); }

  // Text (emf_output_text.cpp). Runs collect in a text buffer that becomes
  // one "BT" ... "ET" block when something else is drawn.
  void DrawText(const PDFMatrix& textMatrix, double x, double y, const uint16_t* text,
                const double* advances, int32_t count, bool glyphIds, double width) override;
  void DrawEncodedText(const PDFMatrix& textMatrix, double x, double y, const uint8_t* bytes,
                       uint32_t length, const uint16_t* text, int32_t count, double width) override;
  // Closes an open TJ array in the text buffer.
  void CloseTextArray();

  // Opens a "q" level, remembering the written state; 0 or kOutOfMemory.
  EngineResult PushState();
  void OpenTextClipLevel() override;
  // Closes the newest level with "Q"; a clip level nothing was written in
  // since its clip is taken back out of the content instead.
  void PopState();
  void PopLevel() override { PopState(); }
  // A new level clipped to the region (cut to the page), the live regions
  // then counting as written.
  // A level clipped by the region, or by each of the two that is not empty.
  void WriteClipLevel(CClipRegion& shown, CClipRegion* also = nullptr);

  // The colour operators; colour is a Windows RGB value.
  void WriteFillColor(uint32_t colour);
  void WriteStrokeColor(uint32_t colour);
  // The fill or stroke state the live state asks for, where it differs.
  void WriteFillState();
  void WriteStrokeState();


 private:
  // What has been written at one level.
  struct WrittenState {
    uint32_t fillColor = 0;
    uint32_t strokeColor = 0;
    int32_t fillPattern = 0;    // the pattern handle written for filling, 0 none
    int32_t strokePattern = 0;  // and for stroking
    float lineWidth = 1.0f;
    float miterLimit = 1.414f;
    int32_t lineCap = 0;
    int32_t lineJoin = 0;
    uint32_t dashLength = 0;
    char dash[512] = {};
    // The text state; the first text block writes every value.
    const void* font = nullptr;
    double fontSize = -1;
    int32_t renderMode = -1;
    float hScaling = -1;
    float charSpacing = -1e30f;
  };

  // The device-context fields a text run changes, put back after it.
  struct RunFields {
    uint32_t brushColor, penColor, flags;
    int32_t lineCap, lineJoin, patternMode, renderMode;
    float penWidth;
  };

  // Text helpers (emf_output_text.cpp).
  void DrawRun(const PDFMatrix& textMatrix, const uint16_t* text, const double* advances,
               int32_t count, bool glyphIds, const uint8_t* encoded, uint32_t encodedLength,
               double width);
  void BeginTextRun();
  void WriteTextState();
  void WriteTextPosition(PDFMatrix t, double advance);
  void DrawTextLines(const PDFMatrix& textMatrix, double width);
  void FillTextBackground(const PDFMatrix& textMatrix, double width);
  void EndTextClip();
  // A colour operator into the text buffer when the text state differs.
  void PutColorChange(bool fill, uint32_t colour);
  void PutColor(CStream& out, bool fill, uint32_t packed) const;

  // Selects the state's pattern for filling or stroking; false when it
  // cannot be used (the state's pattern mode is then 0).
  bool SelectPattern(bool fill);
  // Modes 4 and 5: the pattern of the one-bit brush bitmap in the live
  // colours, made on demand; false when it cannot be used.
  bool SelectBitmapPattern(bool fill);
  void WritePatternName(bool fill, const char* name, int32_t handle);
  void WriteDash();
  const char* FillOp(const char* plain, const char* evenOdd) const;
  void Paint(const PathRecorder& path, const char* op);
  void DrawPath(const PathRecorder& path, bool fill, bool stroke, bool close) override;

  CStream* content_;
  // Where each open clip level's "q" and clip began and ended in the content.
  struct ClipSpan {
    int32_t level;
    int64_t start, end;
  };
  std::vector<ClipSpan> clipSpans_;
  CEMFPatternHost* host_ = nullptr;
  CEMFImageHost* images_ = nullptr;
  double patternScaleX_ = 1, patternScaleY_ = 1;
  uint32_t docFlags_ = 0;
  int32_t colorKind_ = 0;

  WrittenState written_;
  PtrStack pushedStates_;

  // Text block: the buffer, the text state written into it, the TJ array,
  // the last placement and the text clip of one run.
  CStream textBuf_{1014};
  WrittenState text_;
  bool runBegun_ = false;
  bool tjOpen_ = false;
  bool force_ = true;
  double lastX_ = 0, lastY_ = 0;
  double expectX_ = 0, expectY_ = 0;
  bool haveExpectX_ = false, haveExpectY_ = false;
  double lastLinear_[4] = {};
  bool clipOpen_ = false;
  WrittenState clipSaved_;
};

}  // namespace ZADADU
