/*
 * Writes the page content for painting, clipping and colour, emitting an operator only where the
 * live state in dc_ differs from the copy in written_. Drawing calls first push out the older
 * stroke or text they would overtake, then bring the state up to date, then write path and paint
 * operators. PushState and PopState keep written_ in step with the PDF graphics state stack: each
 * saves or restores it together with the "q" or "Q". Patterns, shadings and images come by name
 * from host_ and images_, and a pattern that can't be had falls back to the solid colour.
 */
#include "metafile/emf_output.h"

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/device_color.h"
#include "foundation/stream.h"
#include "metafile/bitmap_pattern.h"
#include "metafile/dc_state.h"
#include "metafile/emf_image_host.h"
#include "metafile/emf_pattern_host.h"
#include "metafile/emf_records.h"
#include "metafile/metafile_bitmap.h"

namespace ZADADU {

// States still on the stack are only freed here; no "Q" is written for them.
CEMFOutput::~CEMFOutput() {
  while (void* p = pushedStates_.Pop()) delete static_cast<WrittenState*>(p);
}

void CEMFOutput::SetColorKind(int32_t kind) {
  colorKind_ = kind;
  // Pages start with black in every device space.
  written_.fillColor = written_.strokeColor = ConvertRgb(0, kind);
}

void CEMFOutput::Comment(const char* text, uint32_t n) {
  content_->WriteMem("%", 1);
  content_->WriteMem(text, n);
  content_->WriteMem("\n", 1);
}

// ---- Written state ----

EngineResult CEMFOutput::PushState() {
  // written_ itself stays as it is, because "q" inherits the current state. The copy is stacked
  // before "q" is written, so a failed allocation leaves content and level count untouched.
  WrittenState* copy = new (std::nothrow) WrittenState(written_);
  if (!copy) return kOutOfMemory;
  if (pushedStates_.Push(copy) < 0) {
    delete copy;
    return kOutOfMemory;
  }
  ++pushed_;
  content_->WriteMem("q\n", 2);
  return 0;
}

// With nothing stacked this writes nothing, so it can't close a "q" that PushState didn't open.
void CEMFOutput::PopState() {
  auto* top = static_cast<WrittenState*>(pushedStates_.Pop());
  if (!top) return;
  written_ = *top;
  delete top;
  bool unused = false;
  if (!clipSpans_.empty() && clipSpans_.back().level == pushed_) {
    // A clip replaced before anything was drawn under it leaves no trace:
    // clips selected again and again cost what is drawn, not their count.
    const ClipSpan span = clipSpans_.back();
    clipSpans_.pop_back();
    // The position right after the clip is compared with the current one. With a span of 100 to
    // 140 and the content still at 140, the stream is cut back to 100, which removes the "q" too,
    // so no "Q" may follow. At 150 something was drawn, and "Q" is written.
    unused = span.end == content_->Tell();
    if (unused) content_->Truncate(static_cast<uint32_t>(span.start));
  }
  --pushed_;
  if (!unused) content_->WriteMem("Q\n", 2);
}

// The rectangle goes out as corner, width and height: x1 = 10 and x2 = 110 give a width of 100.
// This "q" bypasses PushState and is not counted in pushed_, so EndBoundsClip has to close it, not
// PopState.
void CEMFOutput::BeginBoundsClip(const PDFRect& r) {
  content_->PrintfMem("q\n%f %f %f %f re\nW n\n", r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
}

void CEMFOutput::EndBoundsClip() { content_->WriteMem("Q\n", 2); }

namespace {

// The colour operators of one side: fill (lower case) or stroke.
struct ColorOps {
  const char* gray;   // "%f g\n"
  // The black and white strings must be exactly four bytes long, since WriteColor writes them with
  // a fixed length.
  const char* black;  // "0 g\n"
  const char* white;  // "1 g\n"
  const char* rgb;
  const char* cmyk;
};

constexpr ColorOps kFillOps{"%f g\n", "0 g\n", "1 g\n", "%f %f %f rg\n", "%f %f %f %f k\n"};
constexpr ColorOps kStrokeOps{"%f G\n", "0 G\n", "1 G\n", "%f %f %f RG\n", "%f %f %f %f K\n"};

// The packing depends on the kind: gray sits in the low byte, CMYK has cyan in the top byte and
// black in the lowest, RGB has red in the lowest. RGB 0x0000FF therefore gives the operands 1, 0,
// 0.
void WriteColor(CStream& out, const ColorOps& ops, PackedColor c, int32_t kind, bool shortcuts) {
  switch (kind) {
    case kColorGray: out.PrintfMem(ops.gray, (c & 0xFF) / 255.0); break;
    case kColorCmyk:
      // No ink at all is white, and full black ink is black whatever the other three hold, so both
      // go out as gray operators. The shortcuts flag has no say here.
      if (c == 0)
        out.WriteMem(ops.white, 4);
      else if ((c & 0xFF) == 255)
        out.WriteMem(ops.black, 4);
      else
        out.PrintfMem(ops.cmyk, (c >> 24) / 255.0, ((c >> 16) & 0xFF) / 255.0,
                      ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
      break;
    default:
      if (shortcuts && c == 0)
        out.WriteMem(ops.black, 4);
      else if (shortcuts && c == 0xFFFFFF)
        out.WriteMem(ops.white, 4);
      else
        out.PrintfMem(ops.rgb, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                      ((c >> 16) & 0xFF) / 255.0);
      break;
  }
}

}  // namespace

// Takes a colour already packed in colorKind_ and leaves written_ alone, unlike WriteFillColor and
// WriteStrokeColor, which convert and record.
void CEMFOutput::PutColor(CStream& out, bool fill, uint32_t packed) const {
  WriteColor(out, fill ? kFillOps : kStrokeOps, packed, colorKind_, (docFlags_ & 0x4) == 0);
}

void CEMFOutput::WriteFillColor(uint32_t colour) {
  const PackedColor c = ConvertRgb(colour & 0xFFFFFF, colorKind_);
  written_.fillColor = c;
  // A plain colour operator also replaces a selected pattern, so the handle is forgotten and the
  // next use of that pattern writes it again.
  written_.fillPattern = 0;
  WriteColor(*content_, kFillOps, c, colorKind_, (docFlags_ & 0x4) == 0);
}

void CEMFOutput::WriteStrokeColor(uint32_t colour) {
  const PackedColor c = ConvertRgb(colour & 0xFFFFFF, colorKind_);
  written_.strokeColor = c;
  written_.strokePattern = 0;
  WriteColor(*content_, kStrokeOps, c, colorKind_, (docFlags_ & 0x4) == 0);
}

bool CEMFOutput::SelectPattern(bool fill) {
  const int32_t handle = dc_->patternHandle;
  const int32_t mode = dc_->patternMode;
  if (mode == 4 || mode == 5) return SelectBitmapPattern(fill);
  if (mode != 1 && mode != 2 && mode != 3) return false;
  const char* name = host_ && handle != 0 ? host_->UsePattern(handle) : nullptr;
  if (!name) {
    // Clearing the mode makes later drawings use the solid colour without asking for the pattern
    // again.
    dc_->patternMode = 0;
    return false;
  }
  WritePatternName(fill, name, handle);
  return true;
}

// The recorded solid colour is left standing although it is no longer in force. That is why the
// callers test the pattern handle as well as the colour before they skip a colour operator.
void CEMFOutput::WritePatternName(bool fill, const char* name, int32_t handle) {
  if (fill) {
    content_->PrintfMem("/Pattern cs\n%s scn\n", name);
    written_.fillPattern = handle;
  } else {
    content_->PrintfMem("/Pattern CS\n%s SCN\n", name);
    written_.strokePattern = handle;
  }
}

bool CEMFOutput::SelectBitmapPattern(bool fill) {
  const bool monochrome = dc_->patternMode == 5;
  const uint32_t background = dc_->backgroundColor;
  if (monochrome && background == dc_->textColor) {
    // Both colours alike: no pattern, the plain colour.
    const uint32_t colour = (dc_->flags & kDcPatternColour) ? dc_->brushColor : dc_->textColor;
    const PackedColor c = ConvertRgb(colour & 0xFFFFFF, colorKind_);
    if (fill && (c != written_.fillColor || written_.fillPattern != 0)) WriteFillColor(colour);
    if (!fill && (c != written_.strokeColor || written_.strokePattern != 0)) WriteStrokeColor(colour);
    return true;
  }
  // The state keeps the brush's creating record.
  const uint8_t* rec = dc_->patternBitmap;
  const uint32_t size = dc_->patternBitmapSize;
  MetafileBitmap dib;
  DibInfo info;
  // The size test has to come before the reads: the four values at offsets 16 to 28 take up the
  // record's first 32 bytes.
  if (!images_ || !host_ || rec == nullptr || size < 32 ||
      !dib.SetPacked(rec, size, ReadU32(rec + 16), ReadU32(rec + 20), ReadU32(rec + 24), ReadU32(rec + 28)) ||
      !ReadDibInfo(dib.bits, dib.size, info)) {
    dc_->patternMode = 0;
    return false;
  }
  const bool opaque = (dc_->flags & kDcOpaque) != 0;
  const uint32_t second = monochrome ? dc_->textColor : dc_->brushColor;
  const uint32_t w = static_cast<uint32_t>(info.width), h = static_cast<uint32_t>(info.height);
  uint8_t digest[16];
  // Colours and dimensions go into the digest with the bits, so the same bitmap in other colours
  // counts as another pattern. Only mode 4 adds the opaque flag, since only there can the
  // background be transparent.
  if (monochrome)
    BitmapPatternDigest({background, second, w, h}, dib.bits, dib.size, digest);
  else
    BitmapPatternDigest({opaque ? 1u : 0u, background, second, w, h}, dib.bits, dib.size, digest);
  dib.kind = monochrome ? 11 : 5;
  dib.colour1 = background;
  dib.colour2 = second;
  dib.transparent = !monochrome && !opaque;
  const int32_t handle = FindOrMakeBitmapPattern(*images_, dib, digest, PatternCellSide(info.width, patternScaleX_),
                                                 PatternCellSide(info.height, patternScaleY_));
  if (handle <= 0) {
    dc_->patternMode = 0;
    return false;
  }
  // The lookup may return the pattern already in force, and then no operator is needed.
  if ((fill ? written_.fillPattern : written_.strokePattern) == handle) return true;
  const char* name = host_->UsePattern(handle);
  if (!name) {
    dc_->patternMode = 0;
    return false;
  }
  WritePatternName(fill, name, handle);
  return true;
}

void CEMFOutput::WriteFillState() {
  const int32_t mode = dc_->patternMode;
  // Mode 2 belongs to stroking, so fills under it take the brush colour.
  if (mode != 0 && mode != 2) {
    // One-bit brushes follow the live colours: looked up each time.
    if (mode != 4 && mode != 5 && written_.fillPattern == dc_->patternHandle && written_.fillPattern != 0) return;
    if (SelectPattern(true)) return;
  }
  if (ConvertRgb(dc_->brushColor & 0xFFFFFF, colorKind_) != written_.fillColor ||
      written_.fillPattern != 0)
    WriteFillColor(dc_->brushColor);
}

void CEMFOutput::WriteDash() {
  const uint32_t n = static_cast<uint32_t>(dc_->dashText.GetCount());
  if (n == 0) {
    if (written_.dashLength != 0) {
      content_->WriteMem("[]0 d\n", 6);
      written_.dashLength = 0;
    }
    return;
  }
  const bool same = n == written_.dashLength &&
                    std::memcmp(written_.dash, dc_->dashText.GetData(), n) == 0;
  // The length is compared before the bytes, so memcmp runs only on a text that was short enough
  // to be stored.
  if (same) return;
  // The text goes out as it stands, so dashText must hold the complete operator.
  content_->WriteMem(dc_->dashText.GetData(), n);
  if (n <= sizeof written_.dash) {
    std::memcpy(written_.dash, dc_->dashText.GetData(), n);
    written_.dashLength = n;
  } else {
    // Too long to remember: written again next time.
    written_.dashLength = 0xFFFFFFFF;
  }
}

void CEMFOutput::WriteStrokeState() {
  WriteDash();
  bool patterned = false;
  if (dc_->patternMode == 2) {
    // SelectPattern is called only when another pattern, or none, is in force. If it fails, the
    // pen colour below is used.
    patterned = written_.strokePattern == dc_->patternHandle && written_.strokePattern != 0;
    if (!patterned) patterned = SelectPattern(false);
  }
  if (!patterned && (ConvertRgb(dc_->penColor & 0xFFFFFF, colorKind_) != written_.strokeColor ||
                     written_.strokePattern != 0))
    WriteStrokeColor(dc_->penColor);
  if (dc_->lineCap != written_.lineCap) {
    content_->PrintfMem("%d J\n", dc_->lineCap);
    written_.lineCap = dc_->lineCap;
  }
  if (dc_->lineJoin != written_.lineJoin) {
    content_->PrintfMem("%d j\n", dc_->lineJoin);
    written_.lineJoin = dc_->lineJoin;
  }
  if (dc_->penWidth != written_.lineWidth) {
    content_->PrintfMem("%f w\n", static_cast<double>(dc_->penWidth));
    written_.lineWidth = dc_->penWidth;
  }
  if (dc_->miterLimit != written_.miterLimit) {
    content_->PrintfMem("%f M\n", static_cast<double>(dc_->miterLimit));
    written_.miterLimit = dc_->miterLimit;
  }
}

void CEMFOutput::SetPixel(double x, double y, uint32_t colour) {
  // Lines collected so far must be stroked with their own pen before the fields are changed.
  StrokePending();
  const int32_t cap = dc_->lineCap, join = dc_->lineJoin;
  const float width = dc_->penWidth;
  const uint32_t penColor = dc_->penColor, flags = dc_->flags;
  const int32_t patternMode = dc_->patternMode;
  CValueArray<uint8_t> dash(32);
  dc_->dashText.MoveTo(&dash);
  dc_->lineCap = dc_->lineJoin = 0;
  dc_->penWidth = ToStateFloat(unit_);
  dc_->penColor = colour;
  // With the null pen flag set, StrokePending would drop the path and the pixel would be lost.
  dc_->flags &= ~kDcNullPen;
  if (patternMode == 2) dc_->patternMode = 0;
  // The pixel is a short diagonal from (x, y) to (x + 1, y + 1), solid because the dash text has
  // been moved aside.
  immediate_.MoveToTransformed(matrix_, x, y);
  immediate_.LineToTransformed(matrix_, x + 1, y + 1);
  // The state is read when the path is stroked, so this has to happen before the fields are put
  // back.
  StrokePending();
  dash.MoveTo(&dc_->dashText);
  dc_->lineCap = cap;
  dc_->lineJoin = join;
  dc_->penWidth = width;
  dc_->penColor = penColor;
  dc_->flags = flags;
  dc_->patternMode = patternMode;
}

// ---- Painting ----

const char* CEMFOutput::FillOp(const char* plain, const char* evenOdd) const {
  return (dc_->flags & kDcAlternateFill) ? evenOdd : plain;
}

void CEMFOutput::Paint(const PathRecorder& path, const char* op) {
  path.WriteAndPaint(*content_, op);
}

void CEMFOutput::StrokePending() {
  if (clipOpen_) FlushText();
  if (immediate_.GetWeight() != 0 && (dc_->flags & kDcNullPen) == 0) {
    // Buffered text was drawn earlier than this stroke and must come before it in the content.
    FlushText();
    WriteStrokeState();
    Paint(immediate_, "S");
  }
  // The path is cleared even when the null pen kept it from being painted.
  immediate_.Clear();
}

void CEMFOutput::DrawPath(const PathRecorder& path, bool fill, bool stroke, bool close) {
  // State operators go first because PDF allows none between building a path and painting it.
  if (fill) WriteFillState();
  if (stroke) WriteStrokeState();
  // The close flag matters only for a pure stroke: "b" closes the path itself and filling closes
  // it implicitly. Fill and stroke with the alternate flag gives "b*".
  const char* op = fill && stroke ? FillOp("b", "b*") : fill ? FillOp("f", "f*") : close ? "s" : "S";
  Paint(path, op);
}

int32_t CEMFOutput::GradientFillRect(const GradientVertex* vertices, uint32_t count,
                                     const uint32_t* pairs, uint32_t pairCount, bool horizontal) {
  StrokePending();
  FlushText();
  for (uint32_t i = 0; i < pairCount; ++i) {
    double x1, y1, x2, y2;
    // A pair that fails here ends the call with -1, but rectangles already written stay in the
    // content.
    if (!GradientCorners(vertices, count, pairs, i, x1, y1, x2, y2)) return -1;
    const uint32_t a = pairs[2 * i], b = pairs[2 * i + 1];
    // The axis runs along one side of the rectangle: from (x1, y1) to (x2, y1) when horizontal, to
    // (x1, y2) otherwise.
    const char* name =
        host_ ? host_->UseAxialShading(x1, y1, horizontal ? x2 : x1, horizontal ? y1 : y2,
                                       vertices[a].colour, vertices[b].colour)
              : nullptr;
    // Without a document there is nothing to paint with.
    if (!host_) continue;
    if (!name) return kOutOfMemory;
    // "sh" paints the whole current clip, so each rectangle needs its own clip level.
    content_->PrintfMem("q\n%.2f %.2f %.2f %.2f re\nW n\n", x1, y1, x2 - x1, y2 - y1);
    content_->PrintfMem("%s sh\nQ\n", name);
  }
  return 0;
}

int32_t CEMFOutput::DrawBitmap(const MetafileBitmap& bitmap, const int32_t* sourceRect, const PDFMatrix& m) {
  if (!images_) return 0;
  MetafileImageUse use;
  const int32_t r = images_->UseImage(bitmap, sourceRect, use);
  if (r < 0) return r;
  if (use.name == nullptr) return kOutOfMemory;
  // The stencil's colour lives inside the image's own level.
  const uint32_t fill = written_.fillColor;
  const int32_t fillPattern = written_.fillPattern;
  content_->WriteMem("q\n", 2);
  if (use.stencil) WriteFillColor(use.stencilColour);
  if (use.alphaState) content_->PrintfMem("%s gs\n", use.alphaState);
  content_->PrintfMem("%f %f %f %f %f %f cm\n%s Do\nQ\n", m.a, m.b, m.c, m.d, m.e, m.f, use.name);
  // "Q" has brought back the fill from before the stencil colour, so the record must go back as
  // well.
  written_.fillColor = fill;
  written_.fillPattern = fillPattern;
  return r;
}

// ---- Clipping ----

void CEMFOutput::WriteClip() {
  if (current_ == &bracket_) return;
  // Buffered text belongs under the clip in force until now, so it is written before the new level
  // opens.
  FlushText();
  if (!ClipNeedsWriting()) return;
  CClipRegion meta, clip;
  LiveClip(meta, clip);
  WriteClipLevel(meta, &clip);
}

void CEMFOutput::WriteClipPiece(CClipRegion& piece) {
  if (current_ == &bracket_) return;
  FlushText();
  WriteClipLevel(piece);
}

void CEMFOutput::WriteClipLevel(CClipRegion& shown, CClipRegion* also) {
  // Taken before PushState so that the span includes the "q" and PopState can cut both away.
  const int64_t start = content_->Tell();
  if (PushState() < 0) throw CDrvException(kOutOfMemory);
  for (CClipRegion* region : {&shown, also}) {
    // Of two regions an empty one is skipped, while a region passed alone is written even when
    // empty. Two clips written in one level intersect.
    if (!region || (also && region->IsEmpty())) continue;
    if (haveClipLimit_) region->ClipRectToRect(clipLimit_);
    region->Write(*content_);
  }
  clipSpans_.push_back({pushed_, start, content_->Tell()});
  dc_->metaRegion.SetWritten(true);
  dc_->clipRegion.SetWritten(true);
  if (base_) ++base_->clipLevels;
}

void CEMFOutput::OpenTextClipLevel() {
  // The text block's "ET" sets the clip inside this level, which widening
  // the clip later closes like the region's.
  FlushText();
  // No clip span is recorded for this level, so PopState closes it with "Q" even if nothing was
  // drawn in it.
  if (PushState() < 0) throw CDrvException(kOutOfMemory);
  if (base_) ++base_->clipLevels;
}

}  // namespace ZADADU
