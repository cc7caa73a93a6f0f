/*
 * Collects path records, mapping each point through matrix_ as it arrives, so a later matrix
 * leaves recorded points where they are. current_ decides whether drawing calls feed the immediate
 * path or the bracket; the position is kept unmapped and becomes a move only when something is
 * drawn from it. The painters flush buffered text first to keep the drawing order, choose fill and
 * stroke, and leave the output to the derived sink's DrawPath. A bracket can instead be combined
 * into the live clip region, after closing clip levels that the new region may outgrow.
 */
#include "metafile/emf_path_sink.h"

#include <cmath>

#include "metafile/clip_region.h"
#include "metafile/dc_state.h"
#include "metafile/gpc_polygon.h"

namespace ZADADU {

namespace {

// Runs of LINETO records are stroked in pieces of this many elements.
constexpr int32_t kMaxLineRun = 199;

}  // namespace

// A mean scale that is zero or not a number would spoil widths multiplied by unit_, so it is
// replaced by 1; one within 0.0001 of 1 is rounded to it.
void CEMFPathSink::SetMatrix(const PDFMatrix& combined) {
  matrix_ = combined;
  double unit = combined.GetMeanScale();
  if (std::isnan(unit) || unit == 0 || std::fabs(unit - 1) < 0.0001) unit = 1;
  unit_ = unit;
}

// ---- Paths ----

void CEMFPathSink::BeginPath() {
  // Earlier lines and text are output before current_ changes, so they keep their place below what
  // the bracket will draw.
  StrokePending();
  FlushText();
  bracket_.Clear();
  current_ = &bracket_;
}

void CEMFPathSink::AbortPath() {
  bracket_.Clear();
  current_ = &immediate_;
}

// Only notes the move: of several in a row just the last reaches the path, and a trailing one adds
// nothing.
void CEMFPathSink::MoveTo(double x, double y) {
  posX_ = x;
  posY_ = y;
  hasPosition_ = true;
  movePending_ = true;
}

void CEMFPathSink::LineTo(double x, double y) {
  const int32_t weight = current_->GetWeight();
  if (weight == 0 && !hasPosition_) {
    // Nothing to draw from; the end still becomes the position.
  } else if (weight > kMaxLineRun && current_ == &immediate_) {
    // A long run is stroked in pieces, and the new piece opens with its own move from the last
    // position. The bracket is not split here, since it must stay whole until it is painted or
    // made a clip.
    StrokePending();
    current_->MoveToTransformed(matrix_, posX_, posY_);
    current_->LineToTransformed(matrix_, x, y);
  } else {
    if (weight == 0 || movePending_) current_->MoveToTransformed(matrix_, posX_, posY_);
    current_->LineToTransformed(matrix_, x, y);
  }
  movePending_ = false;
  hasPosition_ = true;
  posX_ = x;
  posY_ = y;
}

// Unlike LineTo, a call without a starting point opens the figure at (x, y) instead of adding
// nothing, and a long run is not split.
void CEMFPathSink::LineToOrMove(double x, double y) {
  // From the current position, also one a move set on an empty path.
  if (current_->GetWeight() != 0 || hasPosition_) {
    if (movePending_ || current_->GetWeight() == 0) current_->MoveToTransformed(matrix_, posX_, posY_);
    current_->LineToTransformed(matrix_, x, y);
  } else {
    current_->MoveToTransformed(matrix_, x, y);
  }
  movePending_ = false;
  hasPosition_ = true;
  posX_ = x;
  posY_ = y;
}

// Clearing movePending_ lets the next line continue the current figure, as after a curve that
// already ended at this point.
void CEMFPathSink::SetPosition(double x, double y) {
  posX_ = x;
  posY_ = y;
  hasPosition_ = true;
  movePending_ = false;
}

void CEMFPathSink::EnsureStartPoint(double x, double y) {
  if (movePending_) {
    current_->MoveToTransformed(matrix_, posX_, posY_);
    movePending_ = false;
  } else if (current_->GetOpCount() == 0) {
    // A curve needs a current point: the known position, else its own start.
    if (hasPosition_)
      current_->MoveToTransformed(matrix_, posX_, posY_);
    else
      current_->MoveToTransformed(matrix_, x, y);
  }
}

void CEMFPathSink::AppendMove(double x, double y) {
  current_->MoveToTransformed(matrix_, x, y);
  movePending_ = false;
}

void CEMFPathSink::AppendLine(double x, double y) { current_->LineToTransformed(matrix_, x, y); }

// Leaves the position alone: the path needs a current point beforehand, which EnsureStartPoint
// gives, and SetPosition must record the end if a line is to go on from there.
void CEMFPathSink::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  current_->CurveToTransformed(matrix_, x1, y1, x2, y2, x3, y3);
}

void CEMFPathSink::CurveToY(double x1, double y1, double x3, double y3) {
  current_->CurveToYTransformed(matrix_, x1, y1, x3, y3);
}

void CEMFPathSink::AddRectangle(double left, double top, double right, double bottom) {
  // The "re" operator cannot express a rotated rectangle, and a clockwise one needs its corners in
  // the other order, so both are written side by side.
  if (matrix_.b == 0 && matrix_.c == 0 && !clockwise_) {
    current_->ReTransformed(matrix_, left, top, right, bottom);
    return;
  }
  current_->MoveToTransformed(matrix_, left, top);
  if (!clockwise_) {
    current_->LineToTransformed(matrix_, left, bottom);
    current_->LineToTransformed(matrix_, right, bottom);
    current_->LineToTransformed(matrix_, right, top);
  } else {
    current_->LineToTransformed(matrix_, right, top);
    current_->LineToTransformed(matrix_, right, bottom);
    current_->LineToTransformed(matrix_, left, bottom);
  }
  // Closed like "re", so that a stroke draws all four sides.
  current_->Close();
}

void CEMFPathSink::AddRegionRect(double x1, double y1, double x2, double y2) {
  immediate_.ReTransformed(matrix_, x1, y1, x2, y2);
}

void CEMFPathSink::AddRegionContours(const GpcPolygon& polygon) {
  bool first = true;
  for (int32_t i = 0; i < polygon.count; ++i) {
    const GpcContour& c = polygon.contours[i];
    if (c.count < 1 || !c.vertices) continue;
    // Close stands between contours; the last one stays open, which a fill treats as closed.
    // Contours without vertices are skipped and bring no Close.
    if (!first) immediate_.Close();
    first = false;
    immediate_.MoveToTransformed(matrix_, c.vertices[0].x, c.vertices[0].y);
    for (int32_t k = 1; k < c.count; ++k)
      immediate_.LineToTransformed(matrix_, c.vertices[k].x, c.vertices[k].y);
  }
}

// ---- Painting ----

void CEMFPathSink::PaintShape() {
  // Inside a bracket the shape only joins the path and is painted with it later.
  if (current_ != &immediate_) return;
  if (immediate_.GetWeight() <= 1) {
    StrokePending();
    return;
  }
  FlushText();
  const bool noBrush = (dc_->flags & kDcNullBrush) != 0;
  const bool noPen = (dc_->flags & kDcNullPen) != 0;
  if (!noBrush && !noPen) {
    DrawPath(immediate_, true, true, false);
  } else if (!noPen) {
    DrawPath(immediate_, false, true, true);
  } else if (!noBrush) {
    DrawPath(immediate_, true, false, false);
  }
  immediate_.Clear();
}

void CEMFPathSink::FillImmediate(bool always) {
  FlushText();
  const bool brush = always || (dc_->flags & kDcNullBrush) == 0;
  const int32_t weight = immediate_.GetWeight();
  if (brush && weight >= 2) {
    DrawPath(immediate_, true, false, false);
  } else if (brush && weight == 1) {
    DrawPath(immediate_, false, true, false);
  }
  immediate_.Clear();
}

void CEMFPathSink::FillPath() {
  FlushText();
  const int32_t weight = bracket_.GetWeight();
  if (weight >= 2 && (dc_->flags & kDcNullBrush) == 0) {
    DrawPath(bracket_, true, false, false);
  } else if (weight == 1) {
    DrawPath(bracket_, false, true, false);
  }
  bracket_.Clear();
}

void CEMFPathSink::StrokePath() {
  FlushText();
  if (bracket_.GetWeight() != 0 && (dc_->flags & kDcNullPen) == 0) {
    DrawPath(bracket_, false, true, false);
  }
  bracket_.Clear();
}

void CEMFPathSink::StrokeAndFillPath() {
  FlushText();
  if (bracket_.GetWeight() < 2) return;
  const bool noBrush = (dc_->flags & kDcNullBrush) != 0;
  const bool noPen = (dc_->flags & kDcNullPen) != 0;
  if (!noBrush && !noPen) {
    DrawPath(bracket_, true, true, false);
  } else if (!noBrush) {
    // A null pen draws no outline.
    DrawPath(bracket_, true, false, false);
  } else if (!noPen) {
    DrawPath(bracket_, false, true, false);
  }
  bracket_.Clear();
}

// An empty region counts as written, since it has nothing to set.
bool CEMFPathSink::ClipNeedsWriting() const {
  const CClipRegion& clip = dc_->clipRegion;
  const CClipRegion& meta = dc_->metaRegion;
  const bool clipDone = clip.IsEmpty() || (clip.GetFlags() & kRegionWritten);
  const bool metaDone = meta.IsEmpty() || (meta.GetFlags() & kRegionWritten);
  return !(clipDone && metaDone);
}

void CEMFPathSink::LiveClip(CClipRegion& meta, CClipRegion& clip) const {
  dc_->metaRegion.CopyTo(meta);
  dc_->clipRegion.CopyTo(clip);
  if (meta.IsEmpty() || clip.IsEmpty()) return;
  // One of them a box: the other is cut to it, which meets the polygon
  // clipper only at contours crossing the box, and one clip is written.
  PDFRect box;
  if (clip.GetBox(box)) {
    meta.ClipRectToRect(box);
    clip.Clear();
  } else if (meta.GetBox(box)) {
    clip.ClipRectToRect(box);
    meta.Clear();
  }
}

bool CEMFPathSink::GradientCorners(const GradientVertex* vertices, uint32_t count, const uint32_t* pairs, uint32_t i,
                                   double& x1, double& y1, double& x2, double& y2) const {
  // Rectangle i = 3 reads entries 6 and 7. count bounds the vertices only; the caller has to keep
  // i within pairs.
  const uint32_t a = pairs[2 * i], b = pairs[2 * i + 1];
  if (a >= count || b >= count) return false;
  x1 = vertices[a].x, y1 = vertices[a].y, x2 = vertices[b].x, y2 = vertices[b].y;
  matrix_.TransformPoint(x1, y1);
  matrix_.TransformPoint(x2, y2);
  return true;
}

void CEMFPathSink::PopClipStates() {
  FlushText();
  if (!base_) return;
  // With pushed_ 3 and clipLevels 2, two levels are closed and the outer one stays. PopLevel has
  // to lower pushed_, or the loop in PopAllStates would not end.
  while (base_->clipLevels > 0 && pushed_ > 0) {
    PopLevel();
    --base_->clipLevels;
  }
}

void CEMFPathSink::PopAllStates() {
  while (pushed_ > 0) PopLevel();
}

bool CEMFPathSink::HasOuterLevels() const { return base_ && pushed_ > base_->clipLevels; }

void CEMFPathSink::SetTextClip(double left, double top, double right, double bottom) {
  // The negated test makes a side that is not a number count as empty; fabs lets left and right or
  // top and bottom come swapped.
  clipEmpty_ = !(std::fabs(right - left) > 0 && std::fabs(bottom - top) > 0);
  PDFRect r{left, top, right, bottom};
  r.Transform(matrix_);
  textClip_ = r;
  clipPending_ = true;
}

bool CEMFPathSink::GetPosition(double& x, double& y) const {
  if (!hasPosition_) return false;
  x = posX_;
  y = posY_;
  return true;
}

const PDFRect* CEMFPathSink::NearBox(PDFRect& near) const {
  // What a later offset of the region moves in from that reach stays right.
  if (!haveClipLimit_) return nullptr;
  // A page box of (0, 0) - (600, 800) gives (-600, -800) - (1200, 1600). The returned pointer
  // refers to the caller's near, which must outlive its use.
  const double w = clipLimit_.x2 - clipLimit_.x1, h = clipLimit_.y2 - clipLimit_.y1;
  near = PDFRect{clipLimit_.x1 - w, clipLimit_.y1 - h, clipLimit_.x2 + w, clipLimit_.y2 + h};
  return &near;
}

void CEMFPathSink::BracketRegion(CClipRegion& out) {
  PDFRect near;
  out.Clear();
  bracket_.AddToClipRegion(out, kGpcUnion, NearBox(near));
}

uint64_t CEMFPathSink::SelectClipPath(int32_t mode, const CClipRegion& everything, bool letters) {
  if (letters) {
    if (bracket_.GetWeight() <= 1 && mode == 5) {
      // Letters alone replace the clip.
      bracket_.Clear();
      dc_->clipRegion.Clear();
      PopClipStates();
      WriteClip();
      OpenTextClipLevel();
      return 0;
    }
    // The shapes are combined and written as a clip first, then the level for the letters is
    // opened on top, so both limit what follows.
    const uint64_t work = SelectClipPath(mode, everything, false);
    WriteClip();
    OpenTextClipLevel();
    return work;
  }
  if (bracket_.GetWeight() <= 1 && letters_.GetWeight() == 0) return 0;
  CClipRegion& clip = dc_->clipRegion;
  int32_t operation;
  switch (mode) {
    case 1:  // AND: the region and the path (no region: the path)
      operation = kGpcIntersection;
      break;
    case 2:  // OR
      // No region means no limit, and adding to that changes nothing.
      if (clip.IsEmpty()) {
        bracket_.Clear();
        letters_.Clear();
        return 0;
      }
      // Clips nested in levels can only shrink, so an operation that may enlarge the region closes
      // the old levels first; AND and DIFF can keep them.
      PopClipStates();
      operation = kGpcUnion;
      break;
    case 3:  // XOR
      if (clip.IsEmpty())
        everything.CopyTo(clip);
      else
        PopClipStates();
      operation = kGpcXor;
      break;
    case 4:  // DIFF: what of the region lies outside the path
      if (clip.IsEmpty()) everything.CopyTo(clip);
      operation = kGpcDifference;
      break;
    case 5:  // COPY
      // The cleared region makes the intersection yield the path itself, as in the AND case
      // without a region.
      clip.Clear();
      PopClipStates();
      operation = kGpcIntersection;
      break;
    default:
      bracket_.Clear();
      letters_.Clear();
      return 0;
  }
  PDFRect near;
  const PDFRect* box = NearBox(near);
  uint64_t work;
  if (letters_.GetWeight() == 0) {
    work = bracket_.AddToClipRegion(clip, operation, box);
  } else {
    // Letters and shapes make one region, joined before it is combined.
    CClipRegion joined;
    work = bracket_.AddToClipRegion(joined, kGpcUnion, box);
    work += letters_.AddToClipRegion(joined, kGpcUnion, box);
    work += clip.Combine(joined, operation);
  }
  bracket_.Clear();
  letters_.Clear();
  return work;
}

}  // namespace ZADADU
