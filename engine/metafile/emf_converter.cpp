/*
 * Plays the records of an already loaded metafile and turns them into page content through a sink.
 * Convert prepares the object table, the mapping and the scales, then PlayRecords steps through
 * the bytes and passes each record to Dispatch, which calls the handler for its type. Handlers
 * share the live state dc_, the stack of saved states and lastResult_, through which a bitmap
 * record can stop the walk or ask for the page to be drawn as one bitmap. BitmapStep looks ahead
 * for blts that together form one masked image and has the walk skip the partners it has drawn.
 * Loading and measuring must come before Convert, which reads the header, bounds and scales they
 * leave.
 */
#include "metafile/emf_converter.h"

#include <cstdarg>
#include <cstring>

#include "document/caller_exception.h"
#include "fonts/font.h"
#include "foundation/alloc.h"
#include "foundation/format.h"
#include "metafile/metafile_bitmap.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// The stack holds untyped pointers, so the cast back is needed for the delete to run the CDCState
// destructor.
void DeleteSavedState(void* p) { delete static_cast<CDCState*>(p); }

// Records that only write their trace.
// Records that put something on the page (or may, through what they hold).
bool DrawsOnPage(uint32_t type) {
  // Dispatch asks this before running a handler, to write a clip still owed to the page. A new
  // drawing record must be listed here, or it could be drawn under a clip not yet written.
  switch (type) {
    case kEmrBitBlt: case kEmrStretchBlt: case kEmrSetDIBitsToDevice: case kEmrStretchDIBits:
    case kEmrAlphaBlend: case kEmrTransparentBlt: case kEmrMaskBlt: case kEmrPlgBlt:
    case kEmrFillPath: case kEmrStrokePath: case kEmrStrokeAndFillPath: case kEmrLineTo:
    case kEmrSetPixelV: case kEmrRectangle: case kEmrRoundRect: case kEmrEllipse: case kEmrArc:
    case kEmrArcTo: case kEmrChord: case kEmrPie: case kEmrAngleArc: case kEmrPolyBezier:
    case kEmrPolygon: case kEmrPolyline: case kEmrPolyBezierTo: case kEmrPolylineTo:
    case kEmrPolyPolyline: case kEmrPolyPolygon: case kEmrPolyDraw: case kEmrPolyBezier16:
    case kEmrPolygon16: case kEmrPolyline16: case kEmrPolyBezierTo16: case kEmrPolylineTo16:
    case kEmrPolyPolyline16: case kEmrPolyPolygon16: case kEmrPolyDraw16: case kEmrFillRgn:
    case kEmrFrameRgn: case kEmrPaintRgn: case kEmrGradientFill: case kEmrExtTextOutA:
    case kEmrExtTextOutW: case kEmrSmallTextOut: case kEmrGdiComment: return true;
    default: return false;
  }
}

// A null result means the type has no trace text; Dispatch then falls through to Unhandled.
const char* CommentOnlyTrace(uint32_t type) {
  switch (type) {
    case kEmrHeader: return "EMF Header32";
    case kEmrSetBrushOrgEx: return "SetBrushOrgEx32";
    case kEmrSetMapperFlags: return "SetMapperFlags32";
    case kEmrSetColorAdjustment: return "SetColorAdjustment32";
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

}  // namespace

// The null sink makes the other constructor choose output_, the converter's own writer. The text
// buffer pointers are stored afterwards and stay null when the other constructor is used directly.
CEMFConverter::CEMFConverter(CPDF* document, CPage* page, double x, double y, uint32_t flags,
                             uint8_t** convBuffer, uint32_t* convBufferSize, CStream* content)
    : CEMFConverter(document, page, x, y, flags, content, nullptr) {
  convBuffer_ = convBuffer;
  convBufferSize_ = convBufferSize;
}

// The initializers depend on the order of declaration in the class: scratch_ and dc_ come before
// the members that point at them, content_ before output_, and output_ before sink_. Moving a
// member there can leave one of these reading an unset value.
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
  // Opaque background is switched off in the initial state, so it holds until a record changes it.
  if (flags & kMcTransparentBk) dc_.flags &= ~kDcOpaque;
  // Convert cuts the content back to this position when the walk is given up for a bitmap, so
  // whatever was in the stream before is kept.
  contentStart_ = static_cast<uint32_t>(content_->Tell());
  sink_->SetLiveState(&dc_);
  sink_->SetBaseState(base_);
}

// The host goes to output_ and not to sink_, so a sink passed in by the caller does not learn of
// it here.
void CEMFConverter::SetPatternHost(CEMFPatternHost* host) {
  patternHost_ = host;
  output_.SetPatternHost(host);
}

void CEMFConverter::SetImageHost(CEMFImageHost* host) {
  imageHost_ = host;
  output_.SetImageHost(host);
}

// The table's entries need no freeing of their own: their record pointers lead into the metafile
// bytes, which FreeBytes releases last.
CEMFConverter::~CEMFConverter() {
  saved_.Clear(DeleteSavedState);
  MemFree(objects_);
  FreeBytes();
}

// base_ can point at one of the saved copies deleted here, so it returns to the live state and the
// sink is told at once; otherwise both would keep a dangling pointer.
void CEMFConverter::DropSavedStates() noexcept {
  saved_.Clear(DeleteSavedState);
  passedSaves_.clear();
  passedBoxes_.clear();
  sharedSaves_.clear();
  keptVertices_ = 0;
  depth_ = 0;
  base_ = &dc_;
  sink_->SetBaseState(base_);
}

// Borrowed bytes are only forgotten, not freed. Ownership goes back to true, the default for the
// next load, so a loader that borrows must clear it again.
void CEMFConverter::FreeBytes() {
  if (ownsBytes_) MemFree(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  cursor_ = end_ = nullptr;
  ownsBytes_ = true;
}

// Moves the cut-back point to the present end of the content, for a caller that wrote something
// after construction that must survive a fallback to a bitmap.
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
  // Minus one means the block size has not been changed yet, so the exception handlers know
  // whether there is an old value to restore.
  int32_t oldBlockSize = -1;
  try {
    // The font-selection context of flag 0x100000 needs nothing here: faces
    // are matched through the system font layer.
    resourceMark_ = page_ ? page_->resources.GetCount() : 0;
    patternDistance_ = patternDistance;
    fillColorSpaceKind_ = fillColorSpaceKind;
    sink_->SetColorKind(fillColorSpaceKind);
    if (havePageColors_) output_.SetWrittenColors(pageFill_, pageStroke_);
    // The object table: one unused slot per handle of the header.
    MemFree(objects_);
    objects_ = nullptr;
    objectCount_ = 0;
    if (header_.handles > 0) {
      objects_ = static_cast<GDIObjectEntry*>(MemAlloc(sizeof(GDIObjectEntry) * header_.handles));
      if (!objects_) return kOutOfMemory;
      // The allocation is raw memory, so each slot is set to unused before objectCount_ lets
      // GetObjectEntry reach it.
      for (uint32_t i = 0; i < header_.handles; ++i) objects_[i] = GDIObjectEntry{false, 0, nullptr, 0};
      objectCount_ = header_.handles;
    }
    // The content grows in steps of 70% of the metafile's size: 1,000,000 bytes give 700,000. The
    // product is taken in 64 bits, as seven times a size above about 613 million would overflow
    // 32, and is capped to what the signed parameter holds.
    const int64_t step = static_cast<int64_t>(size_) * 7 / 10;
    oldBlockSize = content_->SetBlockSize(static_cast<int32_t>(step > 0x7FFFFFFF ? 0x7FFFFFFF : step));

    // Converted before subtracting, since the difference of two extreme 32-bit bounds can overflow
    // an int32_t.
    const double bw = static_cast<double>(bounds_[2]) - bounds_[0];
    const double bh = static_cast<double>(bounds_[3]) - bounds_[1];
    MapModeState& map = dc_.mapping;
    // Window and viewport start with the same extent, so the initial mapping does not scale:
    // bounds from 10 to 210 make both 200 wide.
    map.winRight = map.winLeft + bw;
    map.winBottom = map.winTop + bh;
    map.vpRight = map.vpLeft + bw;
    map.vpBottom = map.vpTop + bh;
    map.Update();

    // One of the two pairs carries the output scale and the other is 1, so the scale is not
    // applied twice.
    if (flags_ & kMcInternalPlacement) {
      bitmapScaleX_ = bitmapScaleY_ = 1;
      unitScaleX_ = scaleX_;
      unitScaleY_ = scaleY_;
    } else {
      unitScaleX_ = unitScaleY_ = 1;
      bitmapScaleX_ = scaleX_;
      bitmapScaleY_ = scaleY_;
    }
    output_.SetPatternScale(scaleX_, scaleY_);
    // Comes after the mapping and scales are set and before the bounds clip, which is mapped
    // through combined_.
    UpdateTransform();

    if (flags_ & kMcClipToBounds) {
      PDFRect r{mapBounds_[0], mapBounds_[1], mapBounds_[2], mapBounds_[3]};
      r.Transform(combined_);
      sink_->BeginBoundsClip(r);
    }

    // Every clip of the walk, in the polygon clipper too, spends from one
    // bound that grows with the picture.
    clipWork_.SetLimit((uint64_t{4} << 20) + uint64_t{16} * size_);
    EngineResult result;
    {
      // The budget is in force for the walk alone; the scope ends before any whole-page bitmap is
      // made.
      const GpcBudgetScope clipBudget(clipWork_);
      result = PlayRecords();
    }
    // Tested before the error check below, because this request is also a negative number (-10).
    if (result == kRenderAsBitmap) {
      // Nothing of the walk stays: neither its content nor the resource
      // entries it added to the page.
      content_->Truncate(contentStart_);
      // The walk's memory goes before the bitmap's comes.
      content_->ShrinkToFit();
      if (page_) page_->RemoveResourcesFrom(resourceMark_);
      DropSavedStates();
      result = RenderAsBitmap();
    } else {
      // A font left without a size is not handed back to the document so.
      if (dc_.activeFont && dc_.activeFont->GetSize() == 0) dc_.activeFont->SetSize(10);
      // A failed walk returns here without flushing pending strokes and text or closing open
      // states.
      if (result < 0) {
        content_->SetBlockSize(oldBlockSize);
        return result;
      }
      // Pending output is finished first, then the states opened by the walk are closed, and last
      // the bounds clip, which was opened before all of them.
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
  } catch (const CallerException&) {
    // The caller's own exception from its error callback goes back to the
    // caller untouched; it is not an engine failure.
    if (oldBlockSize >= 0) content_->SetBlockSize(oldBlockSize);
    throw;
  } catch (...) {
    // Other exceptions, a failed standard allocation among them, become one fatal code and do not
    // leave the converter.
    if (oldBlockSize >= 0) content_->SetBlockSize(oldBlockSize);
    return kUnknownError;
  }
}

// Returns 0 when the data end, also when they end early or a record's size is wrong: what was
// drawn up to there counts as the picture.
EngineResult CEMFConverter::PlayRecords() {
  if (!cursor_ || !end_) return 0;
  for (;;) {
    const int64_t left = end_ - cursor_;
    // Guarantees that the type and size can be read. A tail of 12 bytes or less ends the walk even
    // if it holds a complete short record.
    if (left <= 12) return 0;
    const uint32_t type = ReadU32(cursor_);
    const uint32_t size = ReadU32(cursor_ + 4);
    // A size under 8 cannot hold the record's own header and would never
    // advance the walk.
    if (size < 8 || size > left) return 0;
    if (type == kEmrEof) return 0;
    Dispatch(type, cursor_, size);
    // Must precede the category test, since -10 would pass its first condition and be taken for an
    // error code.
    if (lastResult_ == kRenderAsBitmap) return lastResult_;
    // Results of -1 and codes that are not fatal let the walk go on with the next record, so one
    // bad bitmap does not end the picture.
    if (lastResult_ < -1 && (ErrorCategory(lastResult_) & kErrFatal) != 0) return lastResult_;
    cursor_ += size;
  }
}

void CEMFConverter::Dispatch(uint32_t type, const uint8_t* rec, uint32_t size) {
  // Clips are written late: a restored clip that nothing is drawn under costs no output.
  if (DrawsOnPage(type)) WriteOwedClip();
  // Set before the handler runs and for records that merely trace, too. Consecutive saves leave it
  // alone, which lets them share one kept copy of the state.
  if (type != kEmrSaveDC) changedSinceSave_ = true;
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
    // The last argument is the bitmap kind that GetBltGeometry and DrawBitmapRecord read the
    // record's layout by. These four blts go through BitmapStep and may pair up; the two after
    // them are drawn directly and do not use up skipBlts_.
    case kEmrBitBlt: lastResult_ = BitmapStep(rec, size, 2); return;
    case kEmrStretchBlt: lastResult_ = BitmapStep(rec, size, 6); return;
    case kEmrSetDIBitsToDevice: lastResult_ = BitmapStep(rec, size, 4); return;
    case kEmrStretchDIBits: lastResult_ = BitmapStep(rec, size, 7); return;
    case kEmrAlphaBlend: lastResult_ = DrawBitmapRecord(rec, size, 1); return;
    case kEmrTransparentBlt: lastResult_ = DrawBitmapRecord(rec, size, 8); return;
    case kEmrMaskBlt: MaskBlt(rec, size); return;
    case kEmrPlgBlt: PlgBlt(rec, size); return;

    case kEmrCreatePen: CreateObject(rec, size, kGdiPen); return;
    case kEmrCreateBrushIndirect: CreateObject(rec, size, kGdiBrush); return;
    case kEmrCreatePalette: CreateObject(rec, size, kGdiPalette); return;
    case kEmrExtCreateFontIndirectW: CreateObject(rec, size, kGdiFont); return;
    case kEmrCreateMonoBrush: CreateObject(rec, size, kGdiMonoBrush); return;
    case kEmrCreateDIBPatternBrushPt: CreateObject(rec, size, kGdiDibBrush); return;
    case kEmrExtCreatePen: CreateObject(rec, size, kGdiExtPen); return;
    case kEmrDeleteObject: DeleteObject(rec, size); return;
    case kEmrSelectObject:
    case kEmrSelectPalette: SelectObject(rec, size); return;
    case kEmrSetBkColor: SetBkColor(rec, size); return;
    case kEmrSetTextColor: SetTextColor(rec, size); return;
    case kEmrSetBkMode: SetBkMode(rec, size); return;
    case kEmrSetPolyFillMode: SetPolyFillMode(rec, size); return;
    case kEmrSetRop2: SetROP2(rec, size); return;
    case kEmrSetMiterLimit: SetMiterLimit(rec, size); return;
    case kEmrSetStretchBltMode: SetStretchBltMode(rec, size); return;
    case kEmrSetTextAlign: SetTextAlign(rec, size); return;
    case kEmrSetArcDirection: SetArcDirection(rec, size); return;

    case kEmrBeginPath: BeginPath(rec, size); return;
    case kEmrEndPath: EndPath(rec, size); return;
    case kEmrAbortPath: AbortPath(rec, size); return;
    case kEmrCloseFigure: CloseFigure(rec, size); return;
    case kEmrFillPath: FillPath(rec, size); return;
    case kEmrStrokePath: StrokePath(rec, size); return;
    case kEmrStrokeAndFillPath: StrokeAndFillPath(rec, size); return;
    case kEmrMoveToEx: MoveToEx(rec, size); return;
    case kEmrLineTo: LineTo(rec, size); return;
    case kEmrSetPixelV: SetPixelV(rec, size); return;
    case kEmrRectangle: Rectangle(rec, size); return;
    case kEmrRoundRect: RoundRect(rec, size); return;
    case kEmrEllipse: Ellipse(rec, size); return;
    case kEmrArc:
    case kEmrArcTo:
    case kEmrChord:
    case kEmrPie: ArcRecord(type, rec, size); return;
    case kEmrAngleArc: AngleArc(rec, size); return;
    case kEmrPolyBezier:
    case kEmrPolygon:
    case kEmrPolyline:
    case kEmrPolyBezierTo:
    case kEmrPolylineTo:
    case kEmrPolyPolyline:
    case kEmrPolyPolygon:
    case kEmrPolyDraw:
    case kEmrPolyBezier16:
    case kEmrPolygon16:
    case kEmrPolyline16:
    case kEmrPolyBezierTo16:
    case kEmrPolylineTo16:
    case kEmrPolyPolyline16:
    case kEmrPolyPolygon16:
    case kEmrPolyDraw16: PointList(type, rec, size); return;

    case kEmrIntersectClipRect: IntersectClipRect(rec, size); return;
    case kEmrExcludeClipRect: ExcludeClipRect(rec, size); return;
    case kEmrOffsetClipRgn: OffsetClipRgn(rec, size); return;
    case kEmrExtSelectClipRgn: ExtSelectClipRgn(rec, size); return;
    case kEmrSelectClipPath: SelectClipPath(rec, size); return;
    case kEmrSetMetaRgn: SetMetaRgn(rec, size); return;
    case kEmrFillRgn:
    case kEmrFrameRgn:
    case kEmrPaintRgn: PaintRegion(type, rec, size); return;
    case kEmrGradientFill: GradientFill(rec, size); return;
    case kEmrExtTextOutA: ExtTextOut(rec, size, false); return;
    case kEmrExtTextOutW: ExtTextOut(rec, size, true); return;
    case kEmrSmallTextOut: SmallTextOut(rec, size); return;
    case kEmrGdiComment: GdiComment(rec, size); return;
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
  // Reached by known types with neither handler nor trace text; the null trace writes nothing, but
  // a derived converter can override the hook.
  Unhandled(rec, size, nullptr);
}

void CEMFConverter::Unhandled(const uint8_t*, uint32_t, const char* trace) {
  if (trace) Debug(trace);
}

EngineResult CEMFConverter::BitmapStep(const uint8_t* rec, uint32_t size, int32_t kind) {
  // Counts just the blts that arrive here. State records standing between the parts of a masked
  // image are still played in their turn.
  if (skipBlts_ > 0) {
    // Drawn already as a part of a masked image before.
    --skipBlts_;
    // Handing back the old result keeps Dispatch from overwriting it with a success.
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
  // With -1 there is no geometry to pair by, so the record is drawn alone.
  if (r == -1) return DrawBitmapRecord(rec, size, kind);
  // A sink that applies the operations draws both halves of a masked pair
  // as they are. Pairs are a one-bit mask and its image, or a mask OR-ed
  // onto the page and its image AND-ed over it (a mask of up to 8 bits).
  const bool mayPaintAnd = geometry.rop == kRopSrcPaint && geometry.bitsPerPixel <= 8;
  if ((geometry.bitsPerPixel == 1 || mayPaintAnd) && !sink_->AppliesRasterOps()) {
    const uint8_t* next = rec + size;
    BltGeometry partner;
    // The call moves next past state records to the partner itself, and a result of 0 or more is
    // the partner's size.
    r = FindMatchingBlt(next, geometry, partner);
    lastResult_ = r;
    if (r < -1) return r;
    const bool paintAnd = mayPaintAnd && r >= 0 && partner.rop == kRopSrcAnd;
    // A one-bit mask pairs with whatever blt matches its destination. Deeper masks need the exact
    // operations: a 4-bit SRCPAINT followed by SRCCOPY is drawn as two separate images.
    if (r == -1 || (geometry.bitsPerPixel != 1 && !paintAnd)) return DrawBitmapRecord(rec, size, kind);
    const uint32_t partnerSize = static_cast<uint32_t>(r);
    r = DrawMaskedBitmap(kind, rec, size, partner.kind, next, partnerSize, paintAnd);
    skipBlts_ = 1;
    return r;
  }
  if (geometry.rop == kRopSrcInvert && !sink_->AppliesRasterOps()) {
    // The icon trick of older programs: the image XOR-ed onto the page, a
    // one-bit mask AND-ed, the same image XOR-ed again leave the image
    // where the mask is clear and the page where it is set.
    const uint8_t* maskRec = rec + size;
    BltGeometry mask;
    // Icons stretch a mask of their own size over the image.
    r = FindMatchingBlt(maskRec, geometry, mask, true);
    if (r < -1) return lastResult_ = r;
    // With page 0x33 and image 0x55 the first XOR gives 0x66. Where the mask is clear, AND leaves
    // 0 and the second XOR gives 0x55, the image; where it is set, 0x66 stays and becomes 0x33,
    // the page again.
    if (r >= 0 && mask.rop == kRopSrcAnd && mask.bitsPerPixel == 1) {
      const uint32_t maskSize = static_cast<uint32_t>(r);
      const uint8_t* again = maskRec + maskSize;
      BltGeometry second;
      r = FindMatchingBlt(again, geometry, second);
      if (r < -1) return lastResult_ = r;
      // The third blt must repeat the first byte for byte, or the XORs would not cancel. The
      // comparison starts after the 8 bytes of type and size, which the kind and size tests cover;
      // size - 8 cannot wrap, as PlayRecords refuses smaller records.
      if (r == static_cast<EngineResult>(size) && second.kind == kind && second.rop == kRopSrcInvert &&
          std::memcmp(again + 8, rec + 8, size - 8) == 0) {
        // The mask goes first although the image came first in the file. Two blts are then
        // skipped: the mask and the repeated image.
        r = DrawMaskedBitmap(mask.kind, maskRec, maskSize, kind, rec, size, false, true);
        skipBlts_ = 2;
        return r;
      }
    }
  }
  return DrawBitmapRecord(rec, size, kind);
}

}  // namespace ZADADU
