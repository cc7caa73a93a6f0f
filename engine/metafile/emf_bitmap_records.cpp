// The bitmap records: BITBLT, STRETCHBLT, SETDIBITSTODEVICE, STRETCHDIBITS,
// ALPHABLEND, TRANSPARENTBLT, MASKBLT and PLGBLT, masked pairs of blts and
// colour blts without a bitmap. Each bitmap is described in a
// MetafileBitmap and handed to the sink with its placement.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "images/image_errors.h"
#include "metafile/emf_converter.h"
#include "metafile/metafile_bitmap.h"

namespace ZADADU {

namespace {

// These kind numbers travel with a bitmap through this file and choose the record layout in
// GetBltGeometry and ReadBltBitmap. MetafileBitmap::kind also takes values with no trace text
// here: 3 for PLGBLT, 9 for MASKBLT, 10 for a mask or a masked image, and 12 for a graded mask.
const char* BitmapKindTrace(int32_t kind) {
  switch (kind) {
    case 1: return "AlphaBlend";
    case 2: return "BitBlt";
    case 4: return "SetDIBitsToDevice";
    case 6: return "StretchBlt";
    case 7: return "StretchDIBits";
    case 8: return "TransparentBlt";
    default: return "Unknown record type!";
  }
}

// BITBLT (100 bytes), and STRETCHBLT, ALPHABLEND and TRANSPARENTBLT (108),
// which add the source size. ALPHABLEND keeps its blend function and
// TRANSPARENTBLT its colour where the operation stands.
struct BltRecord {
  int32_t x, y, cx, cy;
  uint32_t rop;
  int32_t xSrc, ySrc;
  float xform[6];
  uint32_t offBmi, cbBmi, offBits, cbBits;
  int32_t cxSrc, cySrc;

  // Refuses a record under 100 bytes before reading its fields. cxSrc and cySrc hold a source size
  // just in the 108-byte layouts. A BITBLT with a 40-byte bitmap header at offset 100 is longer
  // than 108 bytes, so cxSrc would read that header's size, 40, as a width. Callers must therefore
  // use cx and cy for BITBLT.
  bool Read(const uint8_t* rec, uint32_t size) {
    if (size < 100) return false;
    x = ReadI32(rec + 24), y = ReadI32(rec + 28), cx = ReadI32(rec + 32), cy = ReadI32(rec + 36);
    rop = ReadU32(rec + 40);
    xSrc = ReadI32(rec + 44), ySrc = ReadI32(rec + 48);
    for (int i = 0; i < 6; ++i) xform[i] = ReadF32(rec + 52 + 4 * i);
    offBmi = ReadU32(rec + 84), cbBmi = ReadU32(rec + 88);
    offBits = ReadU32(rec + 92), cbBits = ReadU32(rec + 96);
    cxSrc = size >= 108 ? ReadI32(rec + 100) : cx;
    cySrc = size >= 108 ? ReadI32(rec + 104) : cy;
    return true;
  }
  // A coarse test for a source bitmap. ReadBltBitmap and MaskBlt turn to a colour fill when it
  // fails; when it holds, SetPacked still gets the offsets and may refuse them.
  bool HasBits(uint32_t size) const { return cbBits != 0 && offBmi < size; }
};

// STRETCHDIBITS (80 bytes) and SETDIBITSTODEVICE (76, without the last
// three fields).
struct DibRecord {
  int32_t x, y, xSrc, ySrc, cxSrc, cySrc;
  uint32_t offBmi, cbBmi, offBits, cbBits;
  uint32_t rop;
  int32_t cx, cy;

  // Offset 68 is the raster operation in STRETCHDIBITS, but the first scan line in
  // SETDIBITSTODEVICE, so it is read for the stretched form alone. Otherwise rop, cx and cy become
  // 0 and the caller takes the drawn size from the bitmap header.
  bool Read(const uint8_t* rec, uint32_t size, bool stretch) {
    if (size < (stretch ? 80u : 76u)) return false;
    x = ReadI32(rec + 24), y = ReadI32(rec + 28);
    xSrc = ReadI32(rec + 32), ySrc = ReadI32(rec + 36);
    cxSrc = ReadI32(rec + 40), cySrc = ReadI32(rec + 44);
    offBmi = ReadU32(rec + 48), cbBmi = ReadU32(rec + 52);
    offBits = ReadU32(rec + 56), cbBits = ReadU32(rec + 60);
    rop = stretch ? ReadU32(rec + 68) : 0;
    cx = stretch ? ReadI32(rec + 72) : 0;
    cy = stretch ? ReadI32(rec + 76) : 0;
    return true;
  }
};

// For integers this refuses just 0. Negative extents pass, since they mean a mirrored bitmap.
bool AtLeastOne(int32_t v) { return v >= 1 || v <= -1; }

// The operations a bitmap record may carry without sending the page to the whole-page bitmap.
// PATCOPY counts as drawing the source too.
bool DrawsSource(uint32_t rop) { return rop == kRopSrcCopy || rop == kRopPatCopy; }

// A SETDIBITSTODEVICE bitmap must hold every row of its header: records
// banded into scan lines are not drawn.
bool HoldsAllRows(const MetafileBitmap& dib, const DibInfo& info) {
  if (dib.size < 16) return false;
  const uint32_t headerSize = ReadU32(dib.bits);
  // The compression field lies at offset 16, and only headers of 40 bytes or more have it; the
  // 12-byte core header counts as uncompressed.
  const uint32_t compression = headerSize >= 40 && dib.size >= 20 ? ReadU32(dib.bits + 16) : 0;
  // Compressed rows have no size that follows from width and depth, so such bitmaps pass. 0 is
  // plain RGB and 3 is RGB with bit masks; those two are measured.
  if (compression != 0 && compression != 3) return true;
  // Rows are padded to 4 bytes, and 64-bit arithmetic keeps large headers from overflowing. At 24
  // bits, 5 wide and 10 high: (120 + 31) / 32 is 4 words, so 16 bytes a row and 160 in all; with a
  // 40-byte header the bitmap needs 200 bytes.
  const uint64_t rows = (uint64_t(info.bitsPerPixel) * uint64_t(info.width) + 31) / 32 * 4 * uint64_t(info.height);
  return uint64_t(dib.size) >= rows + headerSize;
}

}  // namespace

// Narrows the size to the source rectangle if that lies wholly inside the bitmap, and otherwise
// leaves it as it was. For a 100 x 80 bitmap, edges 10, 20, 60, 70 give 50 x 50, while a right
// edge of 120 keeps 100 x 80. Equal edges pass and give 0.
void CEMFConverter::ClipToSourceRect(const int32_t r[4], int32_t& width, int32_t& height) {
  if (r[0] < 0 || r[1] < 0 || r[2] < 0 || r[3] < 0) return;
  if (r[2] > width || r[3] > height || r[0] > r[2] || r[1] > r[3]) return;
  width = r[2] - r[0];
  height = r[3] - r[1];
}

// Reads placement, operation and cropped bitmap size without drawing, so that FindMatchingBlt can
// compare two records. Returns 0, or -1 for a record that cannot be half of a pair. On -1 the
// geometry may be partly filled and must not be used.
EngineResult CEMFConverter::GetBltGeometry(const uint8_t* rec, uint32_t size, BltGeometry& g, int32_t kind) {
  g.kind = kind;
  MetafileBitmap dib;
  int32_t src[4] = {0, 0, 0, 0};
  bool wholeBitmap = false;
  if (kind == 2 || kind == 6) {
    BltRecord b;
    if (size <= 107 || !b.Read(rec, size) || !b.HasBits(size)) return -1;
    if (!AtLeastOne(b.cx) || !AtLeastOne(b.cy)) return -1;
    g.x = b.x, g.y = b.y, g.width = b.cx, g.height = b.cy;
    g.rop = b.rop;
    // BITBLT has no source size of its own: it copies at the size of the destination.
    const int32_t w = kind == 6 ? b.cxSrc : b.cx, h = kind == 6 ? b.cySrc : b.cy;
    src[0] = b.xSrc, src[1] = b.ySrc;
    src[2] = static_cast<int32_t>(int64_t{b.xSrc} + w), src[3] = static_cast<int32_t>(int64_t{b.ySrc} + h);
    PDFMatrix xform;
    ReadXForm(b.xform, xform);
    TransformRect(xform, src);
    if (!dib.SetPacked(rec, size, b.offBmi, b.cbBmi, b.offBits, b.cbBits)) return -1;
  } else if (kind == 4 || kind == 7) {
    DibRecord d;
    if (!d.Read(rec, size, kind == 7)) return -1;
    if (!dib.SetPacked(rec, size, d.offBmi, d.cbBmi, d.offBits, d.cbBits)) return -1;
    g.rop = kind == 7 ? d.rop : kRopSrcCopy;
    if (kind == 7) {
      if (!AtLeastOne(d.cx) || !AtLeastOne(d.cy)) return -1;
      g.x = d.x, g.y = d.y, g.width = d.cx, g.height = d.cy;
      src[0] = d.xSrc, src[1] = d.ySrc;
      // The sum is made in 64 bits because a signed 32-bit overflow is undefined. Origin
      // 2147483647 with width 1 narrows to -2147483648, a negative edge, and ClipToSourceRect then
      // keeps the whole bitmap.
      src[2] = static_cast<int32_t>(int64_t{d.xSrc} + d.cxSrc);
      src[3] = static_cast<int32_t>(int64_t{d.ySrc} + d.cySrc);
    } else {
      // A SETDIBITSTODEVICE bitmap is taken whole at one unit a pixel. Its width and height wait
      // until the header has been read below.
      g.x = d.x, g.y = d.y;
      wholeBitmap = true;
    }
  } else {
    return -1;
  }
  DibInfo info;
  if (!ReadDibInfo(dib.bits, dib.size, info)) return -1;
  if (kind == 4 && !HoldsAllRows(dib, info)) return -1;
  g.bitsPerPixel = info.bitsPerPixel;
  g.bitmapWidth = info.width;
  g.bitmapHeight = info.height;
  if (wholeBitmap) {
    g.width = info.width;
    g.height = info.height;
  } else {
    ClipToSourceRect(src, g.bitmapWidth, g.bitmapHeight);
  }
  return 0;
}

// Looks from next for the second blt of a masked pair, passing over records that set state. On
// success next points at the partner and the result is that record's size, so the caller can step
// past it. On failure the result is negative, and next may already have moved.
EngineResult CEMFConverter::FindMatchingBlt(const uint8_t*& next, const BltGeometry& first, BltGeometry& partner,
                                            bool anySize) {
  for (;;) {
    if (next < cursor_ || next >= end_ || end_ - next < 8) return -1;
    const uint32_t type = ReadU32(next);
    const uint32_t size = ReadU32(next + 4);
    // A size of at least 8 makes the loop advance, and one within the remaining bytes keeps next
    // from passing end_.
    if (size < 8 || size > static_cast<uint64_t>(end_ - next)) return -1;
    // The test below compares raw record coordinates, which mean the same place only under the
    // same mapping. Window and viewport records (9 to 12), the map mode (17) and world transforms
    // (35, 36) are therefore not in the list, and end the search like a drawing record.
    switch (type) {
      // Records that only set state lie between the two halves.
      case 13: case 16: case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 25:
      case 27: case 38: case 39: case 40: case 48: case 49: case 50: case 51: case 52: case 57:
      case 58: case 70: case 82: case 93: case 94: case 95: case 98: case 99: case 100: case 101:
      case 102: case 103: case 111: case 112: case 113: case 115: case 119:
        next += size;
        continue;
      default: break;
    }
    const int32_t kind = type == kEmrBitBlt ? 2 : type == kEmrStretchBlt ? 6 : type == kEmrStretchDIBits ? 7 : 0;
    if (kind == 0) return -1;
    const EngineResult r = GetBltGeometry(next, size, partner, kind);
    lastResult_ = r;
    if (r < 0) return r;
    // The halves may be of different record types, but must cover the same destination. With
    // anySize the cropped bitmaps may differ in size, say a 16 x 16 mask for a 32 x 32 image.
    const bool same = (anySize || (partner.bitmapWidth == first.bitmapWidth &&
                                   partner.bitmapHeight == first.bitmapHeight)) &&
                      partner.x == first.x && partner.y == first.y && partner.width == first.width &&
                      partner.height == first.height;
    return same ? static_cast<EngineResult>(size) : -1;
  }
}

// Paints a blt that has no source bitmap with the brush, or with black or white. The result is -1
// even after painting, so that the callers of ReadBltBitmap stop before placing a bitmap;
// kRenderAsBitmap asks for the page to be replayed as pixels.
EngineResult CEMFConverter::ColorBlt(uint32_t rop, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  const bool blackOrWhite = rop == kRopBlackness || rop == kRopWhiteness;
  // Black and white bring their own colour; the other operations have nothing to paint with under
  // a null brush.
  if (!blackOrWhite && (dc_.flags & kDcNullBrush) != 0) return -1;
  const int64_t farX = int64_t{x} + cx, farY = int64_t{y} + cy;
  if (farX == 0 || farY == 0) return -1;
  // Leaving the destination as it is changes no pixel: nothing to draw,
  // and no reason to give up the page's vectors and text.
  if (rop == kRopDstCopy) return -1;
  const bool raster = sink_->AppliesRasterOps();
  // Without a source, SRCCOPY and PATCOPY both become a brush fill. Other operations need the
  // pixels beneath, which a sink without raster operations cannot supply.
  if (!blackOrWhite && rop != kRopSrcCopy && rop != kRopPatCopy && !raster)
    return MayRenderAsBitmap() ? kRenderAsBitmap : -1;
  if (std::llabs(farX) > 1000000 || std::llabs(farY) > 1000000) {
    // Huge fills are kept only when they stay near the output.
    const double unit = sink_->GetUnit();
    // With a unit of 0.05 and an output 612 wide, the limit is 1224: a far edge at 2000000 lands
    // at 100000, and the fill is dropped.
    if (std::llabs(farX) * unit > 2 * outputWidth_ || std::llabs(farY) * unit > 2 * outputHeight_) return -1;
  }
  // Pending strokes go out before dc_ is changed for the fill, so that they are drawn under the
  // state they belong to.
  sink_->StrokePending();
  const uint32_t flags = dc_.flags, brush = dc_.brushColor;
  const int32_t cap = dc_.lineCap, join = dc_.lineJoin, patternMode = dc_.patternMode;
  dc_.flags &= ~kDcAlternateFill;
  dc_.lineCap = dc_.lineJoin = 0;
  const int32_t entries = palette_.GetCount();
  // GDI takes black and white from palette entries 0 and 1, so a palette can change both colours.
  // The mask drops the entry's high byte: 0x05102030 becomes 0x102030.
  if (rop == kRopBlackness) {
    dc_.brushColor = entries > 0 ? palette_[0] & 0xFFFFFF : 0;
    dc_.patternMode = 0;
  } else if (rop == kRopWhiteness) {
    dc_.brushColor = entries > 1 ? palette_[1] & 0xFFFFFF : 0xFFFFFF;
    dc_.patternMode = 0;
  }
  sink_->AddRegionRect(x, y, static_cast<double>(farX), static_cast<double>(farY));
  if (raster)
    sink_->PaintBlt(rop);
  else
    sink_->FillShapeAlways();
  // The five saved fields are put back by hand. A return added between the save and this point
  // would leave the fill's state in force for later records.
  dc_.flags = flags;
  dc_.brushColor = brush;
  dc_.lineCap = cap;
  dc_.lineJoin = join;
  dc_.patternMode = patternMode;
  return -1;
}

// Fills the bitmap and its source rectangle from the record without placing it. 0 means draw, -1
// skip, and kRenderAsBitmap that the page needs pixels. sourceRect points into the caller's rect,
// or stays null for the whole bitmap, so rect must live until the drawing is done. pairRop names
// the operation expected of one half of a masked pair, or 0.
EngineResult CEMFConverter::ReadBltBitmap(int32_t kind, const uint8_t* rec, uint32_t size, MetafileBitmap& bitmap,
                                          int32_t rect[4], const int32_t*& sourceRect, uint32_t pairRop) {
  sourceRect = nullptr;
  const bool mayRender = MayRenderAsBitmap();
  // The operation rule of the blts with a bitmap: -1 skips, 0 draws.
  auto operationRule = [&](uint32_t rop) -> EngineResult {
    // A lone SRCAND sends the page to the bitmap, but as the mask of an icon it equals pairRop and
    // passes. If no fallback is allowed, the operation goes on to the next test.
    if (!DrawsSource(rop) && (pairRop == 0 || rop != pairRop) && mayRender) return kRenderAsBitmap;
    if ((flags_ & kMcSrcCopyOnly) != 0 && rop != kRopSrcCopy) return -1;
    return 0;
  };
  if (kind == 1 || kind == 2 || kind == 6 || kind == 8) {
    BltRecord b;
    if (size < (kind == 2 ? 100u : 108u) || !b.Read(rec, size)) return -1;
    if (!b.HasBits(size)) return ColorBlt(b.rop, b.x, b.y, b.cx, b.cy);
    // TRANSPARENTBLT keeps a colour in this field, which must not be judged as an operation.
    if (kind != 8) {
      if (const EngineResult r = operationRule(b.rop); r != 0) return r;
    }
    if (!bitmap.SetPacked(rec, size, b.offBmi, b.cbBmi, b.offBits, b.cbBits)) return -1;
    PDFMatrix xform;
    ReadXForm(b.xform, xform);
    bitmap.kind = kind;
    bitmap.colour1 = dc_.backgroundColor;
    bitmap.colour2 = dc_.textColor;
    bitmap.stretchMode = dc_.stretchMode;
    // Rows run down the page; the source rectangle counts from the top.
    bitmap.flipRows = true;
    bitmap.flipBeforeCrop = true;
    // An alpha blend keys out white only when its source's own alpha
    // counts (bit 24 of the blend function): the reader lays such pixels
    // over white. A blend of constant alpha draws every pixel at it.
    const bool sourceAlpha = kind == 1 && ((b.rop >> 24) & 1) != 0;
    // ANDing with white leaves the destination as it is, so SRCAND is drawn with white as the
    // transparent colour. For an alpha blend, 0x01FF0000 has bit 24 set and keys out white;
    // 0x00800000, a constant alpha of 128, does not.
    bitmap.transparent = sourceAlpha || kind == 8 || (kind != 1 && b.rop == kRopSrcAnd);
    bitmap.transparentColour = kind == 8 ? ColorFromRef(b.rop) : 0xFFFFFF;
    bitmap.rasterOp = kind == 8 ? 0 : b.rop;
    bitmap.x = b.x, bitmap.y = b.y, bitmap.width = b.cx, bitmap.height = b.cy;
    bitmap.scaleX = bitmapScaleX_, bitmap.scaleY = bitmapScaleY_;
    const int32_t w = kind == 2 ? b.cx : b.cxSrc, h = kind == 2 ? b.cy : b.cySrc;
    rect[0] = b.xSrc, rect[1] = b.ySrc;
    rect[2] = static_cast<int32_t>(int64_t{b.xSrc} + w), rect[3] = static_cast<int32_t>(int64_t{b.ySrc} + h);
    // The record gives the source rectangle in the source's logical units; its transform brings
    // that to bitmap pixels. The DIB records below have no such transform and count in pixels
    // already.
    TransformRect(xform, rect);
    sourceRect = rect;
    return 0;
  }
  if (kind == 4 || kind == 7) {
    DibRecord d;
    if (!d.Read(rec, size, kind == 7)) return -1;
    if (!bitmap.SetPacked(rec, size, d.offBmi, d.cbBmi, d.offBits, d.cbBits)) return -1;
    DibInfo info;
    // An unreadable header is noted among the left-out bitmaps before the operation is looked at,
    // so it is reported even where the operation alone would have skipped the record.
    if (!ReadDibInfo(bitmap.bits, bitmap.size, info)) {
      leftOutBitmaps_.push_back(kImgReadError);
      return -1;
    }
    if (kind == 7) {
      if (const EngineResult r = operationRule(d.rop); r != 0) return r;
    } else if (!HoldsAllRows(bitmap, info)) {
      return -1;
    }
    bitmap.kind = kind;
    bitmap.colour1 = dc_.penColor;
    bitmap.colour2 = dc_.brushColor;
    bitmap.rasterOp = d.rop;
    bitmap.stretchMode = dc_.stretchMode;
    // flipBeforeCrop stays as Init made it, unlike for the blts, whose source rectangle counts
    // from the top.
    bitmap.flipRows = true;
    bitmap.transparent = kind == 7 && d.rop == kRopSrcAnd;
    bitmap.transparentColour = kind == 7 ? dc_.brushColor : dc_.penColor;
    bitmap.scaleX = bitmapScaleX_, bitmap.scaleY = bitmapScaleY_;
    bitmap.x = d.x, bitmap.y = d.y;
    // sourceRect stays null here, so the sink gets the whole bitmap at one unit a pixel.
    if (kind == 4) {
      bitmap.width = info.width, bitmap.height = info.height;
      return 0;
    }
    bitmap.width = d.cx, bitmap.height = d.cy;
    rect[0] = d.xSrc, rect[1] = d.ySrc;
    rect[2] = static_cast<int32_t>(int64_t{d.xSrc} + d.cxSrc);
    rect[3] = static_cast<int32_t>(int64_t{d.ySrc} + d.cySrc);
    sourceRect = rect;
    return 0;
  }
  return -1;
}

// Takes a matrix from the unit square to metafile units, adds the current transform and hands the
// bitmap to the sink. The record's width and height are overwritten by the drawn size: 200 x 100
// at a scale of 0.5 becomes 100 x 50. That size is positive even for a mirrored bitmap, whose
// signs remain in the matrix.
EngineResult CEMFConverter::PlaceBitmap(MetafileBitmap& bitmap, const int32_t* sourceRect, PDFMatrix m,
                                        double minimum) {
  m.Multiply(combined_);
  // The drawn size: the images of the unit vectors, measured from the
  // image of the origin.
  const double w = std::hypot(m.a, m.b), h = std::hypot(m.c, m.d);
  bitmap.width = w;
  bitmap.height = h;
  // Written as a negation so that a NaN size is refused too. Too small is no error: the result
  // already in lastResult_ stands.
  if (!(w >= minimum) || !(h >= minimum)) return lastResult_;
  const EngineResult r = sink_->DrawBitmap(bitmap, sourceRect, m);
  // A bitmap the sink cannot read is left out; the walk goes on.
  if (r < 0 && ErrorCategory(r) != 0 && (ErrorCategory(r) & kErrFatal) == 0) leftOutBitmaps_.push_back(r);
  return r;
}

EngineResult CEMFConverter::DrawBitmapRecord(const uint8_t* rec, uint32_t size, int32_t kind) {
  Debug(BitmapKindTrace(kind));
  MetafileBitmap bitmap;
  bitmap.Init(palette_.GetData(), palette_.GetCount());
  int32_t rect[4];
  const int32_t* sourceRect = nullptr;
  const EngineResult r = ReadBltBitmap(kind, rec, size, bitmap, rect, sourceRect);
  lastResult_ = r;
  if (r < 0) return r;
  // Pending strokes and text lie under the bitmap, so they must reach the page first. A record
  // skipped above leaves them pending.
  sink_->StrokePending();
  sink_->FlushText();
  // The matrix is built from the record's size before PlaceBitmap overwrites bitmap.width and
  // bitmap.height.
  return PlaceBitmap(bitmap, sourceRect, PDFMatrix(bitmap.width, 0, 0, bitmap.height, bitmap.x, bitmap.y), 0.001);
}

// Draws two blts as one image: the first record is the mask, the second the picture. paintAnd
// stands for SRCPAINT followed by SRCAND, xorIcon for SRCAND followed by SRCINVERT. The expected
// operation goes to ReadBltBitmap as pairRop, so that neither half alone sends the page to the
// bitmap.
EngineResult CEMFConverter::DrawMaskedBitmap(int32_t kind, const uint8_t* rec, uint32_t size, int32_t partnerKind,
                                             const uint8_t* partner, uint32_t partnerSize, bool paintAnd,
                                             bool xorIcon) {
  Debug(BitmapKindTrace(kind));
  MetafileBitmap mask;
  mask.Init(nullptr, 0);
  int32_t maskRect[4];
  const int32_t* maskSource = nullptr;
  const uint32_t maskRop = paintAnd ? uint32_t{kRopSrcPaint} : xorIcon ? uint32_t{kRopSrcAnd} : 0u;
  EngineResult r = ReadBltBitmap(kind, rec, size, mask, maskRect, maskSource, maskRop);
  lastResult_ = r;
  if (r < 0) return r;
  // A deeper mask of an OR-ed and AND-ed pair grades the image's opacity.
  DibInfo maskInfo;
  // Only the OR and AND pair can be graded: its mask at 8 bits a pixel becomes kind 12, while at 1
  // bit it stays a plain mask of kind 10.
  const bool graded = paintAnd && ReadDibInfo(mask.bits, mask.size, maskInfo) && maskInfo.bitsPerPixel > 1;
  mask.kind = graded ? 12 : 10;
  mask.transparent = !graded;
  // The icon's image stays where its AND mask is black.
  mask.invert = xorIcon;
  mask.scaleX = mask.scaleY = 1;
  mask.sourceRect = maskSource;
  MetafileBitmap image;
  image.Init(palette_.GetData(), palette_.GetCount());
  int32_t rect[4];
  const int32_t* sourceRect = nullptr;
  const uint32_t pairRop = paintAnd ? uint32_t{kRopSrcAnd} : xorIcon ? uint32_t{kRopSrcInvert} : 0u;
  r = ReadBltBitmap(partnerKind, partner, partnerSize, image, rect, sourceRect, pairRop);
  lastResult_ = r;
  if (r < 0) return r;
  // Where the AND mask is black it leaves 0, and 0 XOR the image is the image itself, so a copy
  // through the mask gives the same picture. This must come before the test below, which would
  // otherwise refuse SRCINVERT.
  if (xorIcon) image.rasterOp = kRopSrcCopy;
  if (!paintAnd && !DrawsSource(image.rasterOp) && MayRenderAsBitmap()) return lastResult_ = kRenderAsBitmap;
  image.kind = 10;
  image.transparent = false;
  // The mask and its rectangle are locals that the image merely points to, so the drawing has to
  // finish before this method returns.
  image.mask = &mask;
  sink_->StrokePending();
  sink_->FlushText();
  return PlaceBitmap(image, sourceRect, PDFMatrix(image.width, 0, 0, image.height, image.x, image.y), 1);
}

namespace {

// Attaches the mask of a MASKBLT or PLGBLT record (its origin at m, then
// its usage, bitmap offsets and sizes) to the image when its bits are
// present. The mask's source rectangle is its origin and the source size.
void AttachMask(const uint8_t* rec, uint32_t size, uint32_t m, int32_t width, int32_t height,
                MetafileBitmap& image, MetafileBitmap& mask, int32_t maskRect[4]) {
  // The fields end at m + 28, which the callers' size checks cover: 128 bytes for MASKBLT with m
  // at 100, and 140 for PLGBLT with m at 112.
  const uint32_t offBmi = ReadU32(rec + m + 12), cbBmi = ReadU32(rec + m + 16);
  const uint32_t offBits = ReadU32(rec + m + 20), cbBits = ReadU32(rec + m + 24);
  // Nothing has been changed yet at this return, so the image is then drawn without a mask.
  if (cbBits == 0 || offBmi >= size || !mask.SetPacked(rec, size, offBmi, cbBmi, offBits, cbBits)) return;
  const int32_t x = ReadI32(rec + m), y = ReadI32(rec + m + 4);
  maskRect[0] = x, maskRect[1] = y;
  maskRect[2] = static_cast<int32_t>(int64_t{x} + width), maskRect[3] = static_cast<int32_t>(int64_t{y} + height);
  mask.sourceRect = maskRect;
  mask.kind = 10;
  // Flips and placement are copied from the image, so the caller must have set them before the
  // call.
  mask.flipRows = image.flipRows;
  mask.flipBeforeCrop = image.flipBeforeCrop;
  mask.transparent = true;
  mask.x = image.x, mask.y = image.y, mask.width = image.width, mask.height = image.height;
  image.kind = 10;
  image.transparent = false;
  image.scaleX = image.scaleY = 1;
  image.mask = &mask;
}

}  // namespace

// Reduces the record's two operations to a copy through a mask, a plain copy, a brush fill or
// nothing. The outcome is left in lastResult_, since the method returns nothing.
void CEMFConverter::MaskBlt(const uint8_t* rec, uint32_t size) {
  if (size < 128) return;
  sink_->StrokePending();
  BltRecord b;
  b.Read(rec, size);
  // In 0xAACC0020 the foreground is 0xCC, copy the source, and the background 0xAA, leave the
  // destination. Only these two codes count as plain.
  const uint32_t foreground = (b.rop >> 16) & 0xFF, background = (b.rop >> 24) & 0xFF;
  const bool plain = (foreground == 0xCC || foreground == 0xAA) && (background == 0xCC || background == 0xAA);
  if (!b.HasBits(size)) {
    // Without a source the two operations paint the brush.
    if (!plain) {
      lastResult_ = MayRenderAsBitmap() ? kRenderAsBitmap : -1;
      return;
    }
    // For y = -5 and cy = -10 the bottom is -15, above the top, so they change places and the fill
    // starts at -15 with height 10. The sum is made in 64 bits to avoid overflow.
    int64_t top = b.y, bottom = int64_t{b.y} + b.cy;
    if (bottom < 0 && top > bottom) std::swap(top, bottom);
    lastResult_ = ColorBlt(kRopPatCopy, b.x, static_cast<int32_t>(top), b.cx, static_cast<int32_t>(bottom - top));
    return;
  }
  // This test follows the colour fill above, so fills are still drawn when images are disabled.
  if (flags_ & kMcNoImages) {
    Debug("Images are disabled!");
    return;
  }
  if (!plain && MayRenderAsBitmap()) {
    lastResult_ = kRenderAsBitmap;
    return;
  }
  MetafileBitmap image;
  image.Init(palette_.GetData(), palette_.GetCount());
  if (!AtLeastOne(b.cx) || !AtLeastOne(b.cy)) return;
  if (!image.SetPacked(rec, size, b.offBmi, b.cbBmi, b.offBits, b.cbBits)) return;
  image.kind = 9;
  image.colour1 = dc_.backgroundColor;
  image.colour2 = dc_.textColor;
  image.stretchMode = dc_.stretchMode;
  image.flipRows = image.flipBeforeCrop = true;
  image.transparent = b.rop == kRopSrcAnd;
  image.rasterOp = b.rop;
  image.transparentColour = 0xFFFFFF;
  image.x = b.x, image.y = b.y, image.width = b.cx, image.height = b.cy;
  image.scaleX = bitmapScaleX_, image.scaleY = bitmapScaleY_;
  // The mask's set bits take the operation of bits 16 to 23, its clear bits
  // that of bits 24 to 31; without a mask the first holds everywhere.
  const bool hasMask = ReadU32(rec + 124) != 0;
  // 0xAACC0020 copies where the mask is set, and 0xCCAA0020 where it is clear, which inverts the
  // mask below. If both are copies no mask is needed, and if neither is, nothing is drawn.
  const bool copySet = foreground == 0xCC, copyClear = hasMask ? background == 0xCC : copySet;
  if (!copySet && !copyClear) return;
  MetafileBitmap mask;
  int32_t maskRect[4];
  if (copySet != copyClear) {
    AttachMask(rec, size, 100, b.cx, b.cy, image, mask, maskRect);
    mask.invert = copyClear;
  }
  // What remains of the operations is a copy through the mask.
  image.rasterOp = kRopSrcCopy;
  sink_->FlushText();
  PDFMatrix xform;
  ReadXForm(b.xform, xform);
  // MASKBLT has no source size, so the destination's is used; offset 100, where BltRecord looks
  // for one, holds the mask's origin here.
  int32_t rect[4] = {b.xSrc, b.ySrc, static_cast<int32_t>(int64_t{b.xSrc} + b.cx),
                     static_cast<int32_t>(int64_t{b.ySrc} + b.cy)};
  TransformRect(xform, rect);
  lastResult_ = PlaceBitmap(image, rect, PDFMatrix(b.cx, 0, 0, b.cy, b.x, b.y), 1);
}

void CEMFConverter::PlgBlt(const uint8_t* rec, uint32_t size) {
  if (size < 140) return;
  if (flags_ & kMcNoImages) {
    Debug("Images are disabled!");
    return;
  }
  sink_->StrokePending();
  const double x0 = ReadI32(rec + 24), y0 = ReadI32(rec + 28);
  const double x1 = ReadI32(rec + 32), y1 = ReadI32(rec + 36);
  const double x2 = ReadI32(rec + 40), y2 = ReadI32(rec + 44);
  // The three points are the images of the unit square's origin and its two neighbouring corners;
  // the fourth follows. Points (10, 10), (110, 10) and (30, 60) give the matrix 100, 0, 20, 50,
  // 10, 10, which takes (1, 1) to (130, 60).
  const PDFMatrix parallelogram(x1 - x0, y1 - y0, x2 - x0, y2 - y0, x0, y0);
  if (!(std::fabs(x1 - x0) >= 1) || !(std::fabs(y2 - y0) >= 1)) return;
  const int32_t xSrc = ReadI32(rec + 48), ySrc = ReadI32(rec + 52);
  const int32_t cxSrc = ReadI32(rec + 56), cySrc = ReadI32(rec + 60);
  float xf[6];
  for (int i = 0; i < 6; ++i) xf[i] = ReadF32(rec + 64 + 4 * i);
  MetafileBitmap image;
  image.Init(palette_.GetData(), palette_.GetCount());
  if (!image.SetPacked(rec, size, ReadU32(rec + 96), ReadU32(rec + 100), ReadU32(rec + 104), ReadU32(rec + 108)))
    return;
  image.kind = 3;
  image.colour1 = dc_.backgroundColor;
  image.colour2 = dc_.textColor;
  image.stretchMode = dc_.stretchMode;
  image.flipRows = image.flipBeforeCrop = true;
  image.transparentColour = 0xFFFFFF;
  image.scaleX = bitmapScaleX_, image.scaleY = bitmapScaleY_;
  // The image's own placement is the upright box from the first point to the second's x and the
  // third's y, already in output units. The slant is carried by the parallelogram matrix alone.
  double px = x0, py = y0, qx = x0 + (x1 - x0), qy = y0 + (y2 - y0);
  combined_.TransformPoint(px, py);
  combined_.TransformPoint(qx, qy);
  image.x = px, image.y = py, image.width = qx - px, image.height = qy - py;
  // Moves y to the lower edge when the transform turns the box over: from 700 to 650 the height is
  // -50, and y becomes 650.
  if (image.height < 0) image.y += image.height;
  MetafileBitmap mask;
  int32_t maskRect[4];
  // Comes after the image's flips and placement, which the mask copies. Unlike MASKBLT, this
  // record has its own source size, and the mask's rectangle takes that.
  AttachMask(rec, size, 112, cxSrc, cySrc, image, mask, maskRect);
  PDFMatrix xform;
  ReadXForm(xf, xform);
  int32_t rect[4] = {xSrc, ySrc, static_cast<int32_t>(int64_t{xSrc} + cxSrc), static_cast<int32_t>(int64_t{ySrc} + cySrc)};
  TransformRect(xform, rect);
  sink_->FlushText();
  // The parallelogram is still in metafile units; PlaceBitmap applies the current transform, so it
  // must not be applied here as well.
  lastResult_ = PlaceBitmap(image, rect, parallelogram, 0.001);
}

}  // namespace ZADADU
