#include "metafile/emf_converter.h"

#include <cstdarg>
#include <cstring>

#include "foundation/alloc.h"
#include "foundation/format.h"

namespace ZADADU {

namespace {

void DeleteSavedState(void* p) { delete static_cast<CDCState*>(p); }

// Records that only write their trace.
const char* CommentOnlyTrace(uint32_t type) {
  switch (type) {
    case kEmrHeader: return "EMF Header32";
    case kEmrSetBrushOrgEx: return "SetBrushOrgEx32";
    case kEmrSetMapperFlags: return "SetMapperFlags32";
    case kEmrSetColorAdjustment: return "SetColorAdjustment32";
    case kEmrExcludeClipRect: return "ExcludeClipRect32";
    case kEmrSetPaletteEntries: return "SetPaletteEntries32";
    case kEmrResizePalette: return "ResizePalette32";
    case kEmrRealizePalette: return "RealizePalette32";
    case kEmrExtFloodFill: return "ExtFloodFill32";
    case kEmrFlattenPath: return "FlattenPath32";
    case kEmrWidenPath: return "WidenPath32";
    case 69: return "Unknown record!";
    case kEmrGdiComment: return "GDIComment32";
    case kEmrInvertRgn: return "InvertRgn32";
    case 96: return "PolyTextOutA";
    case 97: return "PolyTextOutW";
    case 98: return "SetICMMode32";
    case 99: return "CreateColorSapceA32";
    case 100: return "SetColorSapce32";
    case 101: return "DeleteColorSapce32";
    case 102: return "GLSRecord32";
    case 103: return "GLSBoundRecord32";
    case 104: return "SetPixelFormat32";
    case 105: return "DrawEscape32";
    case 106: return "ExtEscape32";
    case 107: return "StartDoc32";
    case 109: return "ForceUFIMapping32";
    case 110: return "NamedEscape32";
    case 111: return "ColorCorrectPalette32";
    case 112: return "SetICMProfileA32";
    case 113: return "SetICMProfileW32";
    case 115: return "SetLayout32";
    case 117: return "TransparentDIB";
    case 119: return "SetLinkEDUFIS32";
    case 120: return "SetTextJustification32";
    case 121: return "ColorMatchToTargetW32";
    case 122: return "CreateColorSapceW32";
    default: return nullptr;
  }
}

// Trace names of the records whose handlers come with the drawing, clip,
// object, text and bitmap records; null where a handler writes none.
const char* PendingHandlerTrace(uint32_t type) {
  switch (type) {
    case kEmrPolyBezier: return "PolyBezier32";
    case kEmrPolygon: return "Polygon32";
    case kEmrPolyline: return "Polyline32";
    case kEmrPolyBezierTo: return "PolyBezierTo32";
    case kEmrPolylineTo: return "PolylineTo32";
    case kEmrPolyPolyline: return "PolyPolyline32";
    case kEmrPolyPolygon: return "PolyPolygon32";
    case kEmrPolyDraw: return "PolyDraw32";
    case kEmrPolyBezier16: return "PolyBezier16";
    case kEmrPolygon16: return "Polygon16";
    case kEmrPolyline16: return "Polyline16";
    case kEmrPolyBezierTo16: return "PolyBezierTo16";
    case kEmrPolylineTo16: return "PolylineTo16";
    case kEmrPolyPolyline16: return "PolyPolyline16";
    case kEmrPolyPolygon16: return "PolyPolygon16";
    case kEmrPolyDraw16: return "PolyDraw16";
    case kEmrSetBkMode: return "SetBKMode32";
    case kEmrSetPolyFillMode: return "SetPolyFillMode32";
    case kEmrSetRop2: return "SetRop232";
    case kEmrSetStretchBltMode: return "SetStretchBltMode32";
    case kEmrSetTextAlign: return "SetTextAlign32";
    case kEmrSetTextColor: return "SetTextColor32";
    case kEmrSetBkColor: return "SetBKColor32";
    case kEmrSetArcDirection: return "SetArcDirection32";
    case kEmrSetMiterLimit: return "SetMiterlimit32";
    case kEmrOffsetClipRgn: return "OffsetClipRgn32";
    case kEmrSetMetaRgn: return "SetMetaRgn32";
    case kEmrIntersectClipRect: return "IntersectClipRect32";
    case kEmrSelectClipPath: return "SelectClipPath32";
    case kEmrExtSelectClipRgn: return "SelectClipRgn32";
    case kEmrFillRgn: return "FillRgn32";
    case kEmrFrameRgn: return "FillRgn32";
    case kEmrPaintRgn: return "PaintRgn32";
    case kEmrAngleArc: return "Arc32";
    case kEmrEllipse: return "Ellipse32";
    case kEmrRectangle: return "Rectangle32";
    case kEmrRoundRect: return "RoundRectangle32";
    case kEmrArc: return "Arc32";
    case kEmrChord: return "Chord32";
    case kEmrPie: return "Pie32";
    case kEmrArcTo: return "ArcTo32";
    case kEmrBeginPath: return "BeginPath32";
    case kEmrEndPath: return "EndPath32";
    case kEmrFillPath: return "FillPath32";
    case kEmrStrokeAndFillPath: return "StrokeFillPath32";
    case kEmrStrokePath: return "StrokePath32";
    case kEmrAbortPath: return "AbortPath32";
    case kEmrSelectObject:
    case kEmrSelectPalette: return "SelectObject32";
    case kEmrDeleteObject: return "DeleteObject32";
    default: return nullptr;
  }
}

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

}  // namespace

CEMFConverter::CEMFConverter(CPDF* document, CPage* page, double x, double y, uint32_t flags,
                             uint8_t** convBuffer, uint32_t* convBufferSize, CStream* content)
    : CEMFConverter(document, page, x, y, flags, content, nullptr) {
  convBuffer_ = convBuffer;
  convBufferSize_ = convBufferSize;
}

CEMFConverter::CEMFConverter(CPDF* document, CPage* page, double x, double y, uint32_t flags,
                             CStream* content, CEMFSink* sink)
    : document_(document),
      page_(page),
      content_(content ? content : &scratch_),
      placeX_(x),
      placeY_(y),
      flags_(flags),
      debug_((flags & kMcDebug) != 0),
      base_(&dc_),
      output_(content_),
      sink_(sink ? sink : &output_) {
  if (flags & kMcTransparentBk) dc_.flags &= ~kDcOpaque;
  contentStart_ = static_cast<uint32_t>(content_->Tell());
  sink_->SetBaseState(base_);
}

CEMFConverter::~CEMFConverter() {
  saved_.Clear(DeleteSavedState);
  FreeBytes();
}

void CEMFConverter::FreeBytes() {
  if (ownsBytes_) MemFree(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  cursor_ = end_ = nullptr;
  ownsBytes_ = true;
}

uint32_t CEMFConverter::MarkContentStart() {
  contentStart_ = static_cast<uint32_t>(content_->Tell());
  return contentStart_;
}

void CEMFConverter::Debug(const char* text) {
  if (debug_) sink_->Comment(text, static_cast<uint32_t>(std::strlen(text)));
}

void CEMFConverter::DebugF(const char* format, ...) {
  if (!debug_) return;
  char line[512];
  va_list args;
  va_start(args, format);
  const int32_t n = FormatV(line, line + sizeof line - 1, format, args);
  va_end(args);
  sink_->Comment(line, static_cast<uint32_t>(n));
}

EngineResult CEMFConverter::Convert(int32_t fillColorSpaceKind, double patternDistance) {
  int32_t oldBlockSize = -1;
  try {
    // The font-selection context of flag 0x100000 needs nothing here: faces
    // are matched through the system font layer.
    patternDistance_ = patternDistance;
    fillColorSpaceKind_ = fillColorSpaceKind;
    const int64_t step = static_cast<int64_t>(size_) * 7 / 10;
    oldBlockSize = content_->SetBlockSize(static_cast<int32_t>(step > 0x7FFFFFFF ? 0x7FFFFFFF : step));

    const double bw = static_cast<double>(bounds_[2]) - bounds_[0];
    const double bh = static_cast<double>(bounds_[3]) - bounds_[1];
    MapModeState& map = dc_.mapping;
    map.winRight = map.winLeft + bw;
    map.winBottom = map.winTop + bh;
    map.vpRight = map.vpLeft + bw;
    map.vpBottom = map.vpTop + bh;
    map.Update();

    if (flags_ & kMcInternalPlacement) {
      bitmapScaleX_ = bitmapScaleY_ = 1;
      unitScaleX_ = scaleX_;
      unitScaleY_ = scaleY_;
    } else {
      unitScaleX_ = unitScaleY_ = 1;
      bitmapScaleX_ = scaleX_;
      bitmapScaleY_ = scaleY_;
    }
    UpdateTransform();

    if (flags_ & kMcClipToBounds) {
      PDFRect r{static_cast<double>(bounds_[0]), static_cast<double>(bounds_[1]),
                static_cast<double>(bounds_[2]), static_cast<double>(bounds_[3])};
      r.Transform(combined_);
      sink_->BeginBoundsClip(r);
    }

    EngineResult result = PlayRecords();
    if (result == kRenderAsBitmap) {
      content_->Truncate(contentStart_);
      result = RenderAsBitmap();
    } else {
      if (result < 0) {
        content_->SetBlockSize(oldBlockSize);
        return result;
      }
      sink_->StrokePending();
      sink_->FlushText();
      sink_->PopAllStates();
      if (flags_ & kMcClipToBounds) sink_->EndBoundsClip();
    }
    content_->ShrinkToFit();
    content_->SetBlockSize(oldBlockSize);
    return result;
  } catch (const CDrvException& e) {
    if (oldBlockSize >= 0) content_->SetBlockSize(oldBlockSize);
    return e.Code();
  } catch (...) {
    if (oldBlockSize >= 0) content_->SetBlockSize(oldBlockSize);
    return kUnknownError;
  }
}

EngineResult CEMFConverter::RenderAsBitmap() {
  // No rasteriser on this platform yet; MayRenderAsBitmap keeps the walk
  // from asking for one.
  return kNoFontContext;
}

EngineResult CEMFConverter::PlayRecords() {
  if (!cursor_ || !end_) return 0;
  for (;;) {
    const int64_t left = end_ - cursor_;
    if (left <= 12) return 0;
    const uint32_t type = ReadU32(cursor_);
    const uint32_t size = ReadU32(cursor_ + 4);
    // A size under 8 cannot hold the record's own header and would never
    // advance the walk.
    if (size < 8 || size > left) return 0;
    if (type == kEmrEof) return 0;
    Dispatch(type, cursor_, size);
    if (lastResult_ == kRenderAsBitmap) return lastResult_;
    if (lastResult_ < -1 && (ErrorCategory(lastResult_) & kErrFatal) != 0) return lastResult_;
    cursor_ += size;
  }
}

void CEMFConverter::Dispatch(uint32_t type, const uint8_t* rec, uint32_t size) {
  switch (type) {
    case kEmrSetWindowExtEx: SetWindowExtEx(rec, size); return;
    case kEmrSetWindowOrgEx: SetWindowOrgEx(rec, size); return;
    case kEmrSetViewportExtEx: SetViewportExtEx(rec, size); return;
    case kEmrSetViewportOrgEx: SetViewportOrgEx(rec, size); return;
    case kEmrSetMapMode: SetMapMode(rec, size); return;
    case kEmrScaleViewportExtEx: ScaleViewportExtEx(rec, size); return;
    case kEmrScaleWindowExtEx: ScaleWindowExtEx(rec, size); return;
    case kEmrSaveDC: SaveDC(rec, size); return;
    case kEmrRestoreDC: RestoreDC(rec, size); return;
    case kEmrSetWorldTransform: SetWorldTransform(rec, size); return;
    case kEmrModifyWorldTransform: ModifyWorldTransform(rec, size); return;
    case kEmrBitBlt: lastResult_ = BitmapStep(rec, size, 2); return;
    case kEmrStretchBlt: lastResult_ = BitmapStep(rec, size, 6); return;
    case kEmrSetDIBitsToDevice: lastResult_ = BitmapStep(rec, size, 4); return;
    case kEmrStretchDIBits: lastResult_ = BitmapStep(rec, size, 7); return;
    case kEmrAlphaBlend: lastResult_ = DrawBitmapRecord(rec, size, 1); return;
    case kEmrTransparentBlt: lastResult_ = DrawBitmapRecord(rec, size, 8); return;
    default: break;
  }
  if (type < 1 || type > kEmrLastKnown) {
    Debug("Unknown record!");
    return;
  }
  if (const char* trace = CommentOnlyTrace(type)) {
    Debug(trace);
    return;
  }
  Unhandled(rec, size, PendingHandlerTrace(type));
}

void CEMFConverter::Unhandled(const uint8_t*, uint32_t, const char* trace) {
  if (trace) Debug(trace);
}

EngineResult CEMFConverter::BitmapStep(const uint8_t* rec, uint32_t size, int32_t kind) {
  if (skipNextBlt_) {
    // Drawn already as the mask partner of the record before.
    skipNextBlt_ = false;
    return lastResult_;
  }
  if (flags_ & kMcNoImages) {
    Debug("Images are disabled!");
    return lastResult_;
  }
  BltGeometry geometry;
  EngineResult r = GetBltGeometry(rec, size, geometry, kind);
  lastResult_ = r;
  if (r < -1) return r;
  if (r == -1) return DrawBitmapRecord(rec, size, kind);
  if (geometry.bitsPerPixel == 1) {
    const uint8_t* next = rec + size;
    BltGeometry partner;
    r = FindMatchingBlt(next, geometry, partner);
    lastResult_ = r;
    if (r < -1) return r;
    if (r == -1) return DrawBitmapRecord(rec, size, kind);
    const uint32_t partnerSize = static_cast<uint32_t>(r);
    r = DrawMaskedBitmap(kind, rec, size, partner.kind, next, partnerSize);
    skipNextBlt_ = true;
    return r;
  }
  return DrawBitmapRecord(rec, size, kind);
}

EngineResult CEMFConverter::GetBltGeometry(const uint8_t*, uint32_t, BltGeometry& geometry,
                                           int32_t kind) {
  geometry.kind = kind;
  return -1;  // the single-bitmap path until the bitmap records exist
}

EngineResult CEMFConverter::FindMatchingBlt(const uint8_t*&, const BltGeometry&, BltGeometry&) {
  return -1;
}

EngineResult CEMFConverter::DrawBitmapRecord(const uint8_t*, uint32_t, int32_t kind) {
  Debug(BitmapKindTrace(kind));
  return 0;
}

EngineResult CEMFConverter::DrawMaskedBitmap(int32_t kind, const uint8_t*, uint32_t, int32_t,
                                             const uint8_t*, uint32_t) {
  Debug(BitmapKindTrace(kind));
  return 0;
}

}  // namespace ZADADU
