// CRasterSink: the converter's walk drawn into pixels instead of page
// content. A white 24-bit bitmap on cairo, drawn without antialiasing;
// fills and strokes combine with what lies below by the live ROP2 mode and
// blts by their ternary operation, bit by bit, through coverage masks. It
// is its own pattern and image host, so that a replay creates nothing in
// the document: hatches, bitmap brushes and bitmaps stay in the sink.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "metafile/digest_handle_list.h"
#include "metafile/emf_image_host.h"
#include "metafile/emf_path_sink.h"
#include "metafile/emf_pattern_host.h"
#include "platform/raster_memory.h"
#include "metafile/keyed_handle_list.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct cairo_path cairo_path_t;

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace ZADADU {

class CFont;
class PathRecorder;

// The sink's own FreeType handles (see faces_).
struct FreeTypeLibraryClose {
  void operator()(FT_LibraryRec_* library) const noexcept;
};
struct FreeTypeFaceClose {
  void operator()(FT_FaceRec_* face) const noexcept;
};
struct CairoPathClose {
  void operator()(cairo_path_t* path) const noexcept;
};

// The colour of a ROP2 mode (1 to 16) for pen or brush p over d, bit by
// bit; a mode outside 1 to 16 copies the pen.
uint32_t ApplyRop2(int32_t mode, uint32_t p, uint32_t d);
// The colour of a ternary raster operation (its index byte, bits 16 to 23
// of the code) for pattern p, source s and destination d, bit by bit.
uint32_t ApplyRop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d);

class CRasterSink final : public CEMFPathSink, public CEMFPatternHost, public CEMFImageHost {
 public:
  // pointScale: pixels per point, for the hatch spacing given in points.
  CRasterSink(int32_t width, int32_t height, double pointScale);
  ~CRasterSink() override;
  CRasterSink(const CRasterSink&) = delete;
  CRasterSink& operator=(const CRasterSink&) = delete;

  // The placement's scale from metafile units to pixels (x, y): the
  // vectors stroke in the placed picture's space, so a picture stretched
  // unevenly stretches its wide pens with it.
  void SetPenScale(double sx, double sy);

  // False when the bitmap could not be made.
  bool Ok() const noexcept { return cr_ != nullptr; }
  // Letters drawn in render mode 7 unhinted, at their exact outlines, for
  // MoveLettersInto.
  void KeepExactOutlines();
  // The outlines of the letters drawn in render mode 7 appended to the
  // path as they lie, and forgotten here.
  void MoveLettersInto(PathRecorder& path);
  int32_t Width() const noexcept { return width_; }
  int32_t Height() const noexcept { return height_; }
  // One pixel as a Windows RGB value.
  uint32_t PixelAt(int32_t x, int32_t y);
  // The bitmap as 24-bit rows (B, G, R), each padded to 4 bytes, the top
  // row first, made in the sink's own memory and valid while it lives; the
  // sink draws nothing afterwards; the caller may change them. Null when
  // the bitmap could not be made.
  uint8_t* BgrRows();
  // The sink's memory with the BgrRows made at its start, for the caller
  // to keep; the sink draws nothing afterwards. Empty when the bitmap could
  // not be made or its rows were made already.
  RasterMemory TakeRows();

  // CEMFSink.
  void SetColorKind(int32_t) override {}
  void Comment(const char*, uint32_t) override {}
  void LineTo(double x, double y) override;
  void StrokePending() override;
  void FlushText() override {}
  void BeginBoundsClip(const PDFRect& r) override;
  void EndBoundsClip() override;
  void SetPixel(double x, double y, uint32_t colour) override;
  int32_t GradientFillRect(const GradientVertex* vertices, uint32_t count, const uint32_t* pairs,
                           uint32_t pairCount, bool horizontal) override;
  int32_t DrawBitmap(const MetafileBitmap& bitmap, const int32_t* sourceRect,
                     const PDFMatrix& matrix) override;
  void WriteClip() override;
  void WriteClipPiece(CClipRegion& piece) override;
  bool GetClipBox(PDFRect& box) const override;
  void EndClipText() override;
  void DrawText(const PDFMatrix& textMatrix, double x, double y, const uint16_t* text,
                const double* advances, int32_t count, bool glyphIds, double width) override;
  void DrawEncodedText(const PDFMatrix& textMatrix, double x, double y, const uint8_t* bytes,
                       uint32_t length, const uint16_t* text, int32_t count, double width) override;
  bool AppliesRasterOps() const override { return true; }
  void PaintBlt(uint32_t rop) override;

  // CEMFPatternHost: hatches kept here.
  int32_t CreateStdPattern(int32_t style, double lineWidth, double distance, uint32_t colour,
                           int32_t background) override;
  KeyedHandleList& HatchPatterns() override { return hatchCache_; }
  const char* UsePattern(int32_t) override { return nullptr; }
  const char* UseAxialShading(double, double, double, double, uint32_t, uint32_t) override {
    return nullptr;
  }

  // CEMFImageHost: bitmap brushes kept here, tiled at the vectors' cell
  // (whole points) whatever cell the caller gives; images are drawn directly.
  int32_t UseImage(const MetafileBitmap&, const int32_t*, MetafileImageUse&) override { return -1; }
  int32_t CreateBitmapPattern(const MetafileBitmap& bitmap, double cellWidth,
                              double cellHeight) override;
  DigestHandleList& BitmapPatterns() override { return bitmapCache_; }

 private:
  struct Hatch {
    int32_t style;
    double lineWidth, distance;
    uint32_t colour;
    int32_t background;
  };
  struct Cell {
    cairo_surface_t* surface;
    double width, height;
  };
  enum class Paint { kFill, kStroke };

  // The path into cairo's current path.
  void AddPath(const PathRecorder& path);
  // Paints the path by the live state: with the live ROP2 mode unless it
  // copies, then straight through cairo.
  void PaintPath(const PathRecorder& path, Paint how, bool close);
  // The brush or the pen as a cairo source (owned by the caller), or null
  // when it draws nothing.
  cairo_pattern_t* BrushSource();
  cairo_pattern_t* PenSource();
  // The tiles of bitmap pattern `handle`; null for none.
  cairo_pattern_t* CellSource(int32_t handle);
  cairo_pattern_t* HatchSource(int32_t handle);
  cairo_pattern_t* OneBitBrushSource();
  // One side of a brush's cell in pixels for a bitmap side at the scale
  // (pixels per metafile unit): the vectors' side, whole points.
  double CellSide(double bitmapPixels, double pixelsPerUnit) const;
  // The image (its reference taken) tiled in cells of that many pixels.
  static cairo_pattern_t* CellPattern(cairo_surface_t* image, double cellWidth, double cellHeight);
  // The pen's state in cairo for stroking cairo's current path.
  void SetStrokeState();
  // Whether cairo's current path draws anything, turns anywhere a join is
  // drawn, and holds curves.
  struct PathShape {
    bool draws = false, joins = false, curves = false;
  };
  PathShape ShapeOfPath();
  // Strokes the current path with the pen stretched as the placement
  // stretches the picture.
  void Stroke();
  // Combines operands with the pixels below, inside the box (device
  // pixels), by the ternary operation's index byte. source() paints the
  // source operand, whose coverage decides which pixels change; pattern()
  // paints the pattern operand. Without a source the pattern's coverage
  // counts and it stands for both. `solid`: the one opaque colour the
  // pattern paints when there is no source; only its coverage is drawn
  // then, a byte a pixel.
  void Combine(uint8_t index, const double box[4], const std::function<void()>& source,
               const std::function<void()>& pattern, const uint32_t* solid = nullptr);
  void DrawPath(const PathRecorder& path, bool fill, bool stroke, bool close) override;
  // A packed bitmap as a cairo image (rows top down), null when it cannot
  // be read.
  cairo_surface_t* DecodeBitmap(const MetafileBitmap& bitmap, const int32_t* sourceRect);
  // The alpha bytes of a 32-bit bitmap as opacity (A8), cropped and
  // turned as its colours are; null for other bitmaps.
  cairo_surface_t* DecodeAlpha(const MetafileBitmap& bitmap, const int32_t* sourceRect);
  // Gives the decoded image (premultiplied colours) its source's alpha.
  void SetSourceAlpha(cairo_surface_t* image, const MetafileBitmap& bitmap, const int32_t* sourceRect);
  // A mask as opacity (A8), cropped to its own source rectangle; null when
  // it cannot be read.
  cairo_surface_t* DecodeMask(const MetafileBitmap& mask);
  // The face that draws the font's glyphs and the sink's own FreeType face
  // of the same file that maps characters and measures advances (null when
  // either is missing).
  struct TextFace {
    cairo_font_face_t* drawing = nullptr;
    FT_FaceRec_* lookup = nullptr;
  };
  TextFace FaceOf(CFont* font);
  void DrawRun(const PDFMatrix& textMatrix, const uint16_t* text, const double* advances,
               int32_t count, bool glyphIds, double width);
  void PushLevel();
  void PopLevel() override;
  // A new level clipped to the region, the live regions then counting as
  // written.
  void ClipLevel(const CClipRegion& shown, const CClipRegion* also = nullptr);
  void OpenTextClipLevel() override;

  int32_t width_, height_;
  double pointScale_;
  std::unique_ptr<uint8_t, MemFreeBlock> pixels_;  // the surface's memory
  size_t pixelBytes_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool boundsClip_ = false;
  double unitX_ = 1, unitY_ = 1;  // pixels per metafile unit
  double penScaleX_ = 1, penScaleY_ = 1;
  // The pen around any point of the path holds every pixel; the tolerance
  // its polygon is drawn at then (else 0); its round caps cover every
  // pixel (see SetStrokeState).
  bool penHoldsBitmap_ = false;
  double heldPenTolerance_ = 0;
  bool coversBitmap_ = false;

  std::vector<Hatch> hatches_;
  KeyedHandleList hatchCache_;
  std::vector<Cell> cells_;
  DigestHandleList bitmapCache_;
  // cairo shares one FreeType face among every thread drawing the same
  // font file and locks it only inside its own calls, so the sink maps and
  // measures glyphs on a face of its own, from a library of its own.
  std::unique_ptr<FT_LibraryRec_, FreeTypeLibraryClose> freetype_;
  std::vector<std::unique_ptr<FT_FaceRec_, FreeTypeFaceClose>> lookupFaces_;
  std::map<const CFont*, TextFace> faces_;
  // The outlines of clipping letters (render mode 7) until EndClipText.
  std::vector<std::unique_ptr<cairo_path_t, CairoPathClose>> clipLetters_;
};

}  // namespace ZADADU
