// CEMFConverter: turns one enhanced metafile into page content. It lives
// for one insert or measure operation: load (file or buffer), measure the
// bounds and scales, then walk the records once through an emulated device
// context, drawing through a CEMFSink.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/pdf_matrix.h"
#include "foundation/ptr_stack.h"
#include "foundation/result.h"
#include "foundation/stream.h"
#include "metafile/dc_state.h"
#include "metafile/emf_output.h"
#include "metafile/emf_records.h"
#include "metafile/keyed_handle_list.h"

namespace ZADADU {

class CPDF;
class CPage;
class CEMFPatternHost;
class CEMFImageHost;
class CEMFFontHost;
class CEMFPageHost;
class CRasterSink;
class CClipRegion;
class CFont;
struct MetafileBitmap;

// Codes of the converter.
constexpr EngineResult kMetafileTooShort = MakeError(kErrArgument, 149);
constexpr EngineResult kUnknownMetafile = MakeError(kErrArgument, 252);
constexpr EngineResult kWmfNotConverted = MakeError(kErrFile, 258);
constexpr EngineResult kNoFontContext = MakeError(kErrFatal, 367);
constexpr EngineResult kUnknownError = MakeError(kErrFatal, 105);
// The walk's request to draw the whole page as one bitmap.
constexpr EngineResult kRenderAsBitmap = -10;

// Conversion flags (the document's metafile conversion flags).
enum MetaConvFlag : uint32_t {
  kMcDebug = 0x1,
  kMcPdfTextWidths = 0x4,
  kMcClipToTarget = 0x8,
  kMcHeaderBounds = 0x10,
  kMcNoClip = 0x40,
  kMcNoEmbed = 0x80,
  kMcNoImages = 0x100,
  kMcNoHatch = 0x200,
  kMcNoBitmapPatterns = 0x400,
  kMcNoText = 0x800,
  kMcUnicodeAnsi = 0x1000,
  kMcCharSpacing = 0x4000,
  kMcKeepAnsi = 0x8000,
  kMcInternalPlacement = 0x10000,
  kMcFrameBounds = 0x20000,
  kMcTransparentBk = 0x40000,
  kMcBidi = 0x80000,
  kMcFontContext = 0x100000,
  kMcNoFrameClamp = 0x200000,
  kMcNoTextClip = 0x400000,
  kMcSrcCopyOnly = 0x800000,
  kMcClipToBounds = 0x1000000,
  kMcNoBitmapFallback = 0x2000000,
};

// How a WMF is handed to the translator: mapping mode and picture extent.
struct WmfPicture {
  int32_t mode = 8;
  int32_t xExt = 0;
  int32_t yExt = 0;
};

// One slot of the GDI object table. The object's data are read from its
// creating record (inside the metafile bytes) each time it is selected.
enum GDIObjectKind : int32_t {
  kGdiBrush = 0,
  kGdiExtPen = 1,
  kGdiFont = 2,
  kGdiMonoBrush = 3,
  kGdiPalette = 4,
  kGdiDibBrush = 5,
  kGdiPen = 6,
  kGdiRegion = 7,
};

struct GDIObjectEntry {
  bool used;
  int32_t kind;
  const uint8_t* record;
  uint32_t size;
};

// A Windows colour value (COLORREF) as RGB: the 20 default palette colours
// for palette indexes, else the low 24 bits.
uint32_t ColorFromRef(uint32_t value);

// One text record met inside a path bracket, drawn when the path is
// painted or made the clip: the record and the font state it was met with.
struct PathTextRecord {
  const uint8_t* record = nullptr;
  uint32_t size = 0;
  int32_t kind = 0;  // 0 ANSI, 1 Unicode, 2 small text
  CFont* font = nullptr;
  double fontSize = 0;
  bool opaque = false;
  PDFMatrix worldTransform;
  MapModeState mapping;
};

// The fixed part of an EXTTEXTOUT record.
struct TextRecordHead {
  int32_t bounds[4] = {};
  int32_t graphicsMode = 0;
  float scaleX = 0, scaleY = 0;
  int32_t reference[2] = {};
  uint32_t count = 0;
  uint32_t stringOffset = 0;
  uint32_t options = 0;
  int32_t rect[4] = {};
  uint32_t advancesOffset = 0;
  // Whether the units drawn are glyph indexes (the record's Unicode text
  // may stand in for them).
  bool glyphIds = false;
};

// What the bitmap pairing of the walk needs of one blt record: the
// destination, and the bitmap's depth and size (limited to the source
// rectangle when that lies inside it).
struct BltGeometry {
  double x = 0, y = 0, width = 0, height = 0;
  int32_t kind = 0;
  int32_t bitsPerPixel = 0;
  int32_t bitmapWidth = 0, bitmapHeight = 0;
  uint32_t rop = 0;  // the record's raster operation (SRCCOPY for SETDIBITSTODEVICE)
};

class CEMFConverter {
 public:
  // convBuffer and convBufferSize are the document's text buffer and its
  // capacity, handed unchanged to the fonts' text writers. content may be
  // null only for measuring.
  CEMFConverter(CPDF* document, CPage* page, double x, double y, uint32_t flags,
                uint8_t** convBuffer, uint32_t* convBufferSize, CStream* content);
  // The same walk drawing through another sink (the raster replay).
  CEMFConverter(CPDF* document, CPage* page, double x, double y, uint32_t flags,
                CStream* content, CEMFSink* sink);
  virtual ~CEMFConverter();

  CEMFConverter(const CEMFConverter&) = delete;
  CEMFConverter& operator=(const CEMFConverter&) = delete;

  virtual EngineResult Convert(int32_t fillColorSpaceKind, double patternDistance);

  // Loading and measuring. viewRect (left, top, right, bottom) or null.
  virtual EngineResult GetBufferBounds(const uint8_t* bytes, uint32_t size, int32_t rect[4]);
  virtual EngineResult GetFileBounds(const char* fileName, int32_t rect[4]);
  virtual void GetBounds(int32_t rect[4]) const;
  // The rectangle of metafile units that fills the output (left, top,
  // right, bottom): the bounds, or the frame in reference-device pixels
  // where the bounds were kept because they match it.
  void GetMapBounds(double rect[4]) const noexcept {
    for (int i = 0; i < 4; ++i) rect[i] = mapBounds_[i];
  }
  // True where that rectangle is the frame.
  bool MapsFrame() const noexcept { return frameMapped_; }
  virtual double GetScaleX() const { return scaleX_; }
  virtual double GetScaleY() const { return scaleY_; }
  virtual double GetOutputHeight() const { return outputHeight_; }
  virtual double GetOutputWidth() const { return outputWidth_; }
  virtual EngineResult LoadBuffer(const uint8_t* bytes, uint32_t size, const int32_t* viewRect,
                                  double width, double height);
  virtual EngineResult LoadFile(const char* fileName, const int32_t* viewRect, double width,
                                double height);
  virtual void SetPlacementMatrix(const PDFMatrix& m) { placement_ = m; }
  // The document's patterns; without a host hatches draw in their colour.
  virtual void SetPatternHost(CEMFPatternHost* host);
  // The document's images and bitmap patterns; without a host bitmaps are
  // left out and bitmap brushes fill in their colour.
  virtual void SetImageHost(CEMFImageHost* host);
  // The document's fonts; without a host no text is written.
  virtual void SetFontHost(CEMFFontHost* host) { fontHost_ = host; }
  // The document's flag word (bit 0x4: no "0 g"/"1 g" shortcuts).
  virtual void SetDocumentFlags(uint32_t flags) { output_.SetDocumentFlags(flags); }
  // The page's fill and stroke colours as its content writer left them,
  // packed in the colour kind Convert is given.
  virtual void SetPageColors(uint32_t fill, uint32_t stroke) {
    pageFill_ = fill;
    pageStroke_ = stroke;
    havePageColors_ = true;
  }
  virtual void SetFrameDPI(int32_t x, int32_t y);
  virtual uint32_t MarkContentStart();
  virtual void SetWMFDefaults(int32_t extentX, int32_t extentY, int32_t pixelsPerInch);
  // The document's page for the whole-page bitmap; without one the walk
  // never asks for it.
  virtual void SetPageHost(CEMFPageHost* host) { pageHost_ = host; }
  virtual bool MayRenderAsBitmap() const {
    return pageHost_ != nullptr && (flags_ & kMcNoBitmapFallback) == 0;
  }
  // The largest whole-page bitmap; a page that would be larger is drawn
  // at a lower resolution.
  static constexpr double kMaxBitmapPixels = 40e6;
  static constexpr double kMaxBitmapSide = 16384;
  // The bitmap's size in pixels at the resolution, capped; the matrix
  // from metafile units to its pixels.
  void BitmapGeometry(double resolution, int32_t& width, int32_t& height, PDFMatrix& toPixels) const;
  // Replays the loaded metafile into the raster sink through toPixels,
  // with the fonts of the host (none without). 0 or a fatal code; the
  // replay's left-out bitmaps go to leftOut when given.
  EngineResult ReplayInto(CRasterSink& sink, const PDFMatrix& toPixels, CEMFFontHost* fonts,
                          std::vector<EngineResult>* leftOut = nullptr) const;
  // The bitmaps the kept drawing left out because their bits could not be
  // read, one non-fatal code each, for the caller to report: the page goes
  // on without them.
  const std::vector<EngineResult>& LeftOutBitmaps() const noexcept { return leftOutBitmaps_; }

  // Read-only views for callers and tests.
  const EmfHeader& GetHeader() const noexcept { return header_; }
  uint32_t GetMetafileSize() const noexcept { return size_; }
  double GetMeanScale() const noexcept { return meanScale_; }
  const PDFMatrix& GetCombinedMatrix() const noexcept { return combined_; }
  const CDCState& GetDCState() const noexcept { return dc_; }
  const CEMFOutput& GetOutput() const noexcept { return output_; }
  // The page's box in the space of the clip regions (CEMFOutput::SetClipLimit).
  void SetClipLimit(const PDFRect& box) noexcept { output_.SetClipLimit(box); }
  int32_t GetObjectCount() const noexcept { return objectCount_; }
  const GDIObjectEntry* GetObjectEntry(uint32_t index) const noexcept {
    return index < static_cast<uint32_t>(objectCount_) ? &objects_[index] : nullptr;
  }
  int32_t GetPaletteCount() const noexcept { return palette_.GetCount(); }
  const uint32_t* GetPalette() const noexcept { return palette_.GetData(); }
  int32_t GetSaveDepth() const noexcept { return depth_; }
  const CDCState* GetBaseState() const noexcept { return base_; }
  EngineResult GetLastResult() const noexcept { return lastResult_; }
  const WmfPicture& GetWmfPicture() const noexcept { return wmfPicture_; }
  int32_t GetFrameDpiX() const noexcept { return frameDpiX_; }
  int32_t GetFrameDpiY() const noexcept { return frameDpiY_; }

  // The picture description a WMF is translated with (placeable header or
  // the defaults); bounded for any header values.
  static WmfPicture PlaceablePicture(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                     uint16_t unitsPerInch, int32_t wmfPixelsPerInch);

 protected:
  // Loading (whole file, or only the header's 100 bytes).
  virtual EngineResult LoadFromFile(const char* fileName, bool whole);
  virtual EngineResult LoadFromBuffer(const uint8_t* bytes, uint32_t size);
  virtual EngineResult ReadHeader();
  virtual void CalcBounds();
  virtual void CalcScaling(double width, double height, const int32_t* viewRect);
  // Turns WMF bytes (placeable header not yet skipped) into EMF bytes.
  virtual EngineResult ConvertWmf(const uint8_t* wmf, uint32_t size);

  virtual EngineResult PlayRecords();
  virtual EngineResult RenderAsBitmap();

  // Device-context records.
  virtual void SaveDC(const uint8_t* rec, uint32_t size);
  // Forgets every saved state (the walk is given up for the whole-page
  // bitmap, whose replay saves its own).
  void DropSavedStates() noexcept;
  virtual void RestoreDC(const uint8_t* rec, uint32_t size);
  virtual void SetMapMode(const uint8_t* rec, uint32_t size);
  virtual void SetWindowExtEx(const uint8_t* rec, uint32_t size);
  virtual void SetViewportExtEx(const uint8_t* rec, uint32_t size);
  // The extent rule of both records by the state's mapping mode.
  void SetExtent(bool window, int32_t cx, int32_t cy);
  virtual void SetWindowOrgEx(const uint8_t* rec, uint32_t size);
  virtual void SetViewportOrgEx(const uint8_t* rec, uint32_t size);
  virtual void ScaleViewportExtEx(const uint8_t* rec, uint32_t size);
  virtual void ScaleWindowExtEx(const uint8_t* rec, uint32_t size);
  virtual void SetWorldTransform(const uint8_t* rec, uint32_t size);
  virtual void ModifyWorldTransform(const uint8_t* rec, uint32_t size);
  virtual void UpdateTransform();

  // GDI objects, pens, brushes, palettes and the simple state records.
  virtual void CreateObject(const uint8_t* rec, uint32_t size, int32_t kind);
  virtual void DeleteObject(const uint8_t* rec, uint32_t size);
  virtual void SelectObject(const uint8_t* rec, uint32_t size);
  // Selects a table entry by its kind (SELECTOBJECT and the region painters).
  virtual void SelectEntry(const GDIObjectEntry& entry);
  virtual void SelectStockObject(uint32_t number);
  virtual void SetBkColor(const uint8_t* rec, uint32_t size);
  virtual void SetTextColor(const uint8_t* rec, uint32_t size);
  virtual void SetBkMode(const uint8_t* rec, uint32_t size);
  virtual void SetPolyFillMode(const uint8_t* rec, uint32_t size);
  virtual void SetROP2(const uint8_t* rec, uint32_t size);
  virtual void SetMiterLimit(const uint8_t* rec, uint32_t size);
  virtual void SetStretchBltMode(const uint8_t* rec, uint32_t size);
  virtual void SetTextAlign(const uint8_t* rec, uint32_t size);
  virtual void SetArcDirection(const uint8_t* rec, uint32_t size);
  virtual void SetBrush(const uint8_t* rec, uint32_t size);
  virtual void SetPen(const uint8_t* rec, uint32_t size);
  virtual void SetExtPen(const uint8_t* rec, uint32_t size);
  virtual void SetPatternBrush(const uint8_t* rec, uint32_t size, bool monochrome);
  virtual void SetPalette(const uint8_t* rec, uint32_t size);
  virtual void SetRegion(const uint8_t* rec, uint32_t size);
  // Fonts (emf_text_records.cpp).
  virtual void SetFont(const uint8_t* rec, uint32_t size);
  virtual void SetStockFont(uint32_t number);
  // 0, or style - 5 for a style outside 0 to 5.
  virtual int32_t CreateHatchPattern(int32_t style, bool pen, uint32_t colour);
  void AppendDashText(const char* format, ...);
  virtual void SetUserDefDash(const uint8_t* entries, uint32_t length, uint32_t count);
  void ResetPen();

  // Paths and shapes.
  virtual void BeginPath(const uint8_t* rec, uint32_t size);
  virtual void EndPath(const uint8_t* rec, uint32_t size);
  virtual void AbortPath(const uint8_t* rec, uint32_t size);
  virtual void CloseFigure(const uint8_t* rec, uint32_t size);
  virtual void FillPath(const uint8_t* rec, uint32_t size);
  virtual void StrokePath(const uint8_t* rec, uint32_t size);
  virtual void StrokeAndFillPath(const uint8_t* rec, uint32_t size);
  virtual void MoveToEx(const uint8_t* rec, uint32_t size);
  virtual void LineTo(const uint8_t* rec, uint32_t size);
  virtual void SetPixelV(const uint8_t* rec, uint32_t size);
  virtual void Rectangle(const uint8_t* rec, uint32_t size);
  virtual void RoundRect(const uint8_t* rec, uint32_t size);
  virtual void Ellipse(const uint8_t* rec, uint32_t size);
  // Arc, ArcTo, Chord and Pie by record type.
  virtual void ArcRecord(uint32_t type, const uint8_t* rec, uint32_t size);
  virtual void AngleArc(const uint8_t* rec, uint32_t size);
  // Every point-list record, 16- and 32-bit.
  virtual void PointList(uint32_t type, const uint8_t* rec, uint32_t size);
  // Closes the polygon just added when a path bracket collects it.
  void ClosePolygonInBracket();
  static double CalcArcAngle(double dx, double dy, double rx, double ry);
  void AddArcCurves(double cx, double cy, double rx, double ry, double start, double end,
                    bool clockwise);
  void AddArcSegment(double cx, double cy, double rx, double ry, double a, double b);
  static void NormalizeRect(int32_t rect[4]);

  // Clipping regions.
  virtual void IntersectClipRect(const uint8_t* rec, uint32_t size);
  virtual void ExcludeClipRect(const uint8_t* rec, uint32_t size);
  virtual void OffsetClipRgn(const uint8_t* rec, uint32_t size);
  virtual void ExtSelectClipRgn(const uint8_t* rec, uint32_t size);
  virtual void SelectClipPath(const uint8_t* rec, uint32_t size);
  virtual void SetMetaRgn(const uint8_t* rec, uint32_t size);
  // FILLRGN, FRAMERGN and PAINTRGN by record type.
  virtual void PaintRegion(uint32_t type, const uint8_t* rec, uint32_t size);
  // The metafile's bounds (device units) as a page-space region.
  void BoundsRegion(CClipRegion& region) const;
  // Closes the clip levels before the clip grows or moves (all of them
  // when levels saved below the base are open too) and marks the clip and
  // meta regions to be written again whole.
  void WidenClip();
  // Before a clip is written as one more level: past kMaxClipLevels open
  // levels (of this state and the saved ones) every level closes and the
  // clip is to be written whole, which costs the region once for that many
  // levels instead of a level a reader pays for at every drawing.
  void MakeRoomForLevel();
  // Every level is closed: the saved states' clips are no longer on the
  // page and each is written again before something is drawn under it.
  void ClipLevelsLost();
  // The clip written after a clip record changed it, its vertices counted
  // against the clip work.
  void WriteChargedClip();
  // Whether the page's clip is the live clip region (written since its
  // last change, and the meta region with it).
  bool ClipOnPage() const;
  // After a clip record narrowed a clip that was on the page: only what
  // narrows it is written, inside the kept levels (the rectangles, or for
  // a difference everything visible less the rectangles); otherwise the
  // clip whole.
  void WriteNarrowed(bool wasOnPage, const int32_t* rects, int32_t count, const PDFMatrix& m, bool difference);
  // Writes what narrows the clip as one more level, or, past the levels
  // the page may nest, the clip whole in their place.
  void WritePiece(CClipRegion& piece);
  // A drawing record is next: a clip not on the page yet (one restored
  // after its levels were closed) is written first.
  void WriteOwedClip();
  // Whether the clip is owed (its levels closed under a save since
  // restored) and unchanged since the innermost kept save, with no level
  // opened since: WriteOwedBelowSave may write it.
  bool OwedBelowSave() const;
  // A hole is about to be cut in such a clip: it is written first, as a
  // level of the state the save was made over, so that the save's restore
  // keeps it on the page. Otherwise every later round of save, hole and
  // restore would write the whole clip again.
  void WriteOwedBelowSave();
  // Counts work, before it is done, against what a picture may cost in
  // clips (4 M units plus sixteen a byte of the picture): 4 units a vertex
  // written (2 in a region of rectangles, which are written as "re"), one
  // for every 4 vertices read or copied, and what the polygon clipper and
  // the flattening of clip paths spend while the walk runs (GpcBudget).
  // Past it the picture is refused with error 258.
  void ChargeClipWork(uint64_t units);
  // Reading or copying regions of that many vertices in all.
  void ChargeReads(uint64_t vertices);
  // Writing the region (or the page's clip of the two regions).
  void ChargeWrite(const CClipRegion& region);

  // GRADIENTFILL with rectangles (triangles are not drawn).
  virtual void GradientFill(const uint8_t* rec, uint32_t size);

  // Bitmap records and their pairing (emf_bitmap_records.cpp).
  virtual EngineResult GetBltGeometry(const uint8_t* rec, uint32_t size, BltGeometry& geometry,
                                      int32_t kind);
  static void ClipToSourceRect(const int32_t rect[4], int32_t& width, int32_t& height);
  // The next blt after state records when it covers the same destination
  // (with a bitmap of the same size unless anySize): its size, -1 or a
  // negative code.
  virtual EngineResult FindMatchingBlt(const uint8_t*& next, const BltGeometry& geometry,
                                       BltGeometry& partner, bool anySize = false);
  // 0 with the description filled, -1 (nothing to draw, or drawn as a
  // fill) or kRenderAsBitmap. sourceRect points at rectStorage or is null.
  // pairRop, when not 0, is an operation the record may have as half of a
  // masked pair without asking for the page bitmap.
  virtual EngineResult ReadBltBitmap(int32_t kind, const uint8_t* rec, uint32_t size,
                                     MetafileBitmap& bitmap, int32_t rectStorage[4],
                                     const int32_t*& sourceRect, uint32_t pairRop = 0);
  virtual EngineResult DrawBitmapRecord(const uint8_t* rec, uint32_t size, int32_t kind);
  // paintAnd: the mask is OR-ed (SRCPAINT) and the image AND-ed (SRCAND)
  // onto the page; the mask's levels are the image's opacity. xorIcon:
  // the image is XOR-ed onto the page before and after the mask is AND-ed,
  // which leaves it where the mask is clear.
  virtual EngineResult DrawMaskedBitmap(int32_t kind, const uint8_t* rec, uint32_t size,
                                        int32_t partnerKind, const uint8_t* partner,
                                        uint32_t partnerSize, bool paintAnd = false, bool xorIcon = false);
  virtual void MaskBlt(const uint8_t* rec, uint32_t size);
  virtual void PlgBlt(const uint8_t* rec, uint32_t size);
  // A colour blt: the destination filled by the operation; -1 or
  // kRenderAsBitmap.
  EngineResult ColorBlt(uint32_t rop, int32_t x, int32_t y, int32_t cx, int32_t cy);
  // Hands the description to the sink with [1 0 0 1] mapped by m and the
  // combined matrix when its drawn size reaches the minimum.
  EngineResult PlaceBitmap(MetafileBitmap& bitmap, const int32_t* sourceRect, PDFMatrix m,
                           double minimum);
  // The bitmap pattern of a brush or pen record (kind 5 with the given
  // colours); its handle or 0 when none can be made (the failure stored).
  int32_t MakeBitmapPattern(const MetafileBitmap& dib, uint32_t background, uint32_t foreground,
                            int32_t mode);

  // Records whose handlers are not built yet: the debug trace only.
  virtual void Unhandled(const uint8_t* rec, uint32_t size, const char* trace);

  // The active font's size (0 without a font) and its reactivation with
  // the saved size after a restore.
  virtual double ActiveFontSize() const;
  virtual void ReactivateFont();

  // ---- Text records (emf_text_records.cpp) ----
  virtual void ExtTextOut(const uint8_t* rec, uint32_t size, bool unicode);
  virtual void SmallTextOut(const uint8_t* rec, uint32_t size);
  // The characters to draw, 0 for none, -1 for a blank that only advances
  // (skip set) or a failed font selection.
  virtual int32_t ReadTextRecord(const uint8_t* rec, uint32_t size, bool unicode,
                                 TextRecordHead& head, bool& skip);
  // The text matrix of a run of width w at the reference point; returns
  // the text origin. Flipped turns the letters over the baseline,
  // mirrored turns them and their run over the other axis.
  virtual void CalcTextOrigin(double& x, double& y, double w, const int32_t reference[2],
                              bool flipped, bool mirrored = false);
  // Compatible-mode text stands upright and runs left to right on the
  // device whichever axis the mapping turns: the turns that undo the
  // mapping's.
  void UprightTextTurns(bool& flipped, bool& mirrored) const;
  virtual bool SelectFallbackFont();
  // 0, -1 for a record too short, or kOutOfMemory when no font is left.
  virtual EngineResult EnsureFontSize(bool forced, const uint8_t* rec, uint32_t size);
  virtual void DeferPathText(int32_t kind, const uint8_t* rec, uint32_t size);
  virtual EngineResult ReplayPathText(int32_t renderMode);
  // The opaque rectangle of a text record, filled with the background.
  virtual void FillSolidRect(const TextRecordHead& head);
  // A font of the host with its embedding flag and emulation, or null.
  CFont* LookupFont(const char16_t* face, bool substitute, int32_t style, int32_t codePage,
                    bool embed);
  // A standard font, looked up with the standard fonts switched on.
  CFont* LookupStdFont(const char16_t* face, int32_t style);
  // The selected font again with code page 65 (glyph ids) or 39.
  void SwitchGlyphCodePage(bool glyphIds);
  // Whether the selected font is the face the logical font asked for, or
  // that face found by another name and selected; true when it asked for
  // none.
  bool SelectRequestedFace();
  // Glyph indexes of another face than the selected one: true when
  // textUnits_ now hold the record's Unicode text (taken from unicode) to
  // draw instead; false to draw the indexes, with a warning.
  bool UnicodeForGlyphs(std::vector<uint16_t>& unicode);
  // A public comment: the Unicode text of the next text record.
  void GdiComment(const uint8_t* rec, uint32_t size);
  // The font that draws n units of text: font when it has their glyphs,
  // else an installed face that has them all, at font's size; font when
  // none has.
  CFont* FontCoveringText(CFont* font, const uint16_t* units, int32_t n);
  // The selected font's size for a record without one.
  void SizeFontForRecord(const int32_t bounds[4]);
  void SetActiveFont(CFont* font) { dc_.activeFont = font; }
  CFont* ActiveFont() const { return dc_.activeFont; }
  // Hooks for derived converters; they change nothing here.
  virtual void OnPointArg(const int32_t /*point*/[2]) {}
  virtual void OnTextString(const uint16_t* /*text*/, uint32_t /*count*/) {}
  virtual void OnTextSpacing(const double* /*advances*/, uint32_t /*count*/) {}
  virtual void OnTextBounds(const int32_t /*rect*/[4]) {}

  // Debug output (flag 0x1): "%", the text, LF.
  void Debug(const char* text);
  void DebugF(const char* format, ...);

  static double SanitizeFloat(float value);
  static void ReadXForm(const float v[6], PDFMatrix& out);
  static void TransformRect(const PDFMatrix& m, int32_t rect[4]);
  bool ReadPointArg(const uint8_t* rec, uint32_t size, int32_t out[2]);

  void FreeBytes();
  void Dispatch(uint32_t type, const uint8_t* rec, uint32_t size);
  EngineResult BitmapStep(const uint8_t* rec, uint32_t size, int32_t kind);

  // Bindings. Measuring without a content stream writes into scratch_.
  CStream scratch_{128};
  CPDF* document_;
  CPage* page_;
  CStream* content_;
  double placeX_, placeY_;
  uint32_t flags_;
  bool debug_;
  uint8_t** convBuffer_ = nullptr;
  uint32_t* convBufferSize_ = nullptr;
  EngineResult lastResult_ = 0;

  // The metafile.
  uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool ownsBytes_ = true;
  // Set while measuring: a WMF is translated for its header alone.
  bool measuring_ = false;
  EmfHeader header_;
  int32_t frameDpiX_ = 100, frameDpiY_ = 100;
  int32_t wmfExtentX_ = 0, wmfExtentY_ = 0, wmfPixelsPerInch_ = 2400;
  WmfPicture wmfPicture_;
  int32_t bounds_[4] = {};
  double mapBounds_[4] = {};
  bool frameMapped_ = false;
  double outputWidth_ = 0, outputHeight_ = 0;
  double scaleX_ = 1, scaleY_ = 1, meanScale_ = 1;

  // Device context, saved states and matrices.
  CDCState dc_;
  PtrStack saved_;
  int32_t depth_ = 0;
  // Saves past the copies kept (kMaxSavedStates, kMaxKeptVertices) keep no
  // copy of the state: each holds the clip-level count of the level below
  // it and how its clip and meta regions were, with their boxes (in
  // passedBoxes_, in save order) when each was one upright box (most
  // narrowing clips), so a file of endless saves costs a few bytes a save.
  // Their restores come first; they take back their own clip levels and
  // those regions, and nothing else of the state.
  struct PassedSave {
    uint16_t levels;
    uint8_t clip, meta;  // PassedRegion bits
  };
  std::vector<PassedSave> passedSaves_;
  std::vector<PDFRect> passedBoxes_;
  // How a passed save keeps a region: the bits of PassedSave; its box, if
  // any, goes to passedBoxes_. Its restore takes the box back.
  uint8_t PassRegion(const CClipRegion& region);
  void RestorePassedRegion(uint8_t kept, CClipRegion& region, bool onPage);
  // Per kept copy, the saves after it that found the state unchanged and
  // share it, and the region vertices it holds that the copy below does
  // not share, and the state the copy was saved over (the live state or
  // the copy below); kMaxSavedStates bounds the copies, not the saves, and
  // kMaxKeptVertices the vertices they hold.
  struct KeptSave {
    uint32_t sharing;
    uint64_t vertices;
    CDCState* below;
  };
  std::vector<KeptSave> sharedSaves_;
  uint64_t keptVertices_ = 0;
  // A record other than a save came since the last save.
  bool changedSinceSave_ = true;
  // Saved states at this depth and below were saved with a clip no longer
  // on the page.
  int32_t lostDepth_ = 0;
  GpcBudget clipWork_{0, kWmfNotConverted};
  CDCState* base_;
  PDFMatrix placement_;
  PDFMatrix combined_;
  double unitScaleX_ = 1, unitScaleY_ = 1;
  double bitmapScaleX_ = 1, bitmapScaleY_ = 1;
  int32_t fillColorSpaceKind_ = 0;
  double patternDistance_ = 4.0;
  uint32_t contentStart_ = 0;
  // Blts drawn already as parts of a masked image before them.
  int32_t skipBlts_ = 0;
  std::vector<EngineResult> leftOutBitmaps_;

  // GDI objects and the selected palette (four bytes per entry).
  GDIObjectEntry* objects_ = nullptr;
  int32_t objectCount_ = 0;
  CValueArray<uint32_t> palette_{16};
  CEMFPatternHost* patternHost_ = nullptr;
  CEMFImageHost* imageHost_ = nullptr;
  bool inBracket_ = false;
  uint32_t pageFill_ = 0, pageStroke_ = 0;
  bool havePageColors_ = false;

  // Text: the document's fonts, the text matrix of the record being
  // drawn, texts deferred in a path bracket and the record's arena.
  CEMFFontHost* fontHost_ = nullptr;
  CEMFPageHost* pageHost_ = nullptr;
  // The page's resource entries when the walk began.
  int32_t resourceMark_ = 0;
  PDFMatrix textMatrix_;
  std::vector<PathTextRecord> pathTexts_;
  std::vector<uint16_t> textUnits_;
  // Faces found for text a selected font has no glyphs for: (selected,
  // covering) pairs.
  std::vector<std::pair<CFont*, CFont*>> coveringFonts_;
  std::vector<double> textAdvances_;
  bool replayingPathText_ = false;
  // Faces that logical fonts asked for (see CDCState::requestedFace), the
  // fonts they were found as by other names (null: not found), and the
  // Unicode text a comment gave for the next text record.
  std::vector<std::u16string> requestedFaces_;
  std::vector<std::pair<int32_t, CFont*>> facesByOtherName_;
  std::vector<uint16_t> recordUnicode_;

  // Output.
  CEMFOutput output_;
  CEMFSink* sink_;
};

}  // namespace ZADADU
