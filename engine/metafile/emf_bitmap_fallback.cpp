// The whole-page bitmap: when the walk meets what PDF cannot draw (raster
// operations), the metafile is replayed through the raster sink and the
// page gets that bitmap as its one image.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/device_color.h"
#include "metafile/emf_converter.h"
#include "metafile/emf_page_host.h"
#include "platform/raster_sink.h"

namespace ZADADU {

namespace {

// trunc(resolution x points / 72), in 1 to the largest side.
double PixelSide(double resolution, double points) {
  const double v = std::trunc(resolution * std::fabs(points) / 72);
  if (!std::isfinite(v) || v < 1) return 1;
  return std::min(v, CEMFConverter::kMaxBitmapSide);
}

}  // namespace

void CEMFConverter::BitmapGeometry(double resolution, int32_t& width, int32_t& height, PDFMatrix& toPixels) const {
  if (!(resolution > 0) || !std::isfinite(resolution)) resolution = 72;
  double w = PixelSide(resolution, outputWidth_), h = PixelSide(resolution, outputHeight_);
  const double wanted = std::trunc(resolution * std::fabs(outputWidth_) / 72) *
                        std::trunc(resolution * std::fabs(outputHeight_) / 72);
  const bool sideCut = w < std::trunc(resolution * std::fabs(outputWidth_) / 72) ||
                       h < std::trunc(resolution * std::fabs(outputHeight_) / 72);
  if (wanted > kMaxBitmapPixels || sideCut) {
    // Too large: the same page at the resolution that fits.
    double r = resolution * std::sqrt(kMaxBitmapPixels / std::max(wanted, 1.0));
    r = std::min({r, kMaxBitmapSide * 72 / std::max(std::fabs(outputWidth_), 1e-9),
                  kMaxBitmapSide * 72 / std::max(std::fabs(outputHeight_), 1e-9)});
    w = PixelSide(r, outputWidth_);
    h = PixelSide(r, outputHeight_);
    while (w * h > kMaxBitmapPixels) {
      r *= 0.99;
      w = PixelSide(r, outputWidth_);
      h = PixelSide(r, outputHeight_);
    }
  }
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);

  // Metafile units to pixels as the vectors map them to points: the
  // rectangle that fills the page fills the bitmap, so a page looks the
  // same on either road.
  const double bw = mapBounds_[2] - mapBounds_[0];
  const double bh = mapBounds_[3] - mapBounds_[1];
  const double a = bw != 0 ? w / bw : 1;
  const double d = bh != 0 ? h / bh : 1;
  const double e = -mapBounds_[0] * a;
  const double f = -mapBounds_[1] * d;
  toPixels = PDFMatrix(a, 0, 0, d, e, f);
}

EngineResult CEMFConverter::ReplayInto(CRasterSink& sink, const PDFMatrix& toPixels, CEMFFontHost* fonts,
                                       std::vector<EngineResult>* leftOut) const {
  if (!bytes_) return 0;
  // The same walk, drawing pixels: every raster operation applied, no
  // trace, nothing asked of the document but fonts.
  const uint32_t flags = (flags_ | kMcInternalPlacement | kMcNoBitmapFallback) & ~(kMcDebug | kMcSrcCopyOnly);
  CEMFConverter replay(document_, nullptr, 0, 0, flags, nullptr, &sink);
  replay.SetFrameDPI(frameDpiX_, frameDpiY_);
  replay.SetWMFDefaults(wmfExtentX_, wmfExtentY_, wmfPixelsPerInch_);
  EngineResult r = replay.LoadBuffer(bytes_, size_, bounds_, sink.Width(), sink.Height());
  if (r < 0) return r;
  // The same units fill the bitmap as fill the page.
  std::copy(mapBounds_, mapBounds_ + 4, replay.mapBounds_);
  replay.frameMapped_ = frameMapped_;
  replay.CalcScaling(sink.Width(), sink.Height(), nullptr);
  replay.SetPlacementMatrix(toPixels);
  // Clip paths are cut near the bitmap before they are combined, as the
  // vectors cut them near the page.
  sink.SetClipLimit(PDFRect{0, 0, static_cast<double>(sink.Width()), static_cast<double>(sink.Height())});
  sink.SetPenScale(toPixels.a, toPixels.d);
  // The pen before any is selected is one metafile unit wide, as the
  // vectors draw it; the replay's units are pixels.
  replay.dc_.penWidth = ToStateFloat(replay.scaleY_);
  replay.SetPatternHost(&sink);
  replay.SetImageHost(&sink);
  replay.SetFontHost(fonts);
  r = replay.Convert(kColorRgb, patternDistance_);
  if (leftOut) *leftOut = replay.leftOutBitmaps_;
  return r < 0 && (ErrorCategory(r) & kErrFatal) != 0 ? r : 0;
}

EngineResult CEMFConverter::RenderAsBitmap() {
  // The walk's drawing is given up, and with it the bitmaps it left out:
  // the page tells of those of the replay it keeps.
  leftOutBitmaps_.clear();
  if (!pageHost_ || !bytes_) return kNoFontContext;
  int32_t width, height;
  PDFMatrix toPixels;
  BitmapGeometry(pageHost_->Resolution(), width, height, toPixels);
  CRasterSink sink(width, height, width / std::max(std::fabs(outputWidth_), 1e-9));
  if (!sink.Ok()) return kOutOfMemory;
  if (const EngineResult r = ReplayInto(sink, toPixels, pageHost_->ReplayFonts(), &leftOutBitmaps_); r < 0)
    return r;
  RasterMemory rows = sink.TakeRows();
  if (!rows.block) return kOutOfMemory;
  const EngineResult r = pageHost_->InsertPageBitmap(std::move(rows), width, -height, placeX_, placeY_, outputWidth_,
                                                     outputHeight_);
  lastResult_ = r;
  return r < 0 ? r : kRenderAsBitmap;
}

}  // namespace ZADADU
