// Clip and meta regions: the clip records and the region painters.
#include <cmath>

#include "metafile/emf_converter.h"
#include "metafile/emf_path_sink.h"
#include "platform/raster_sink.h"

namespace ZADADU {

namespace {

// Work units of the clip bound: a vertex written (bytes of m/l; an "re"
// rectangle writes half as many a vertex), and vertices read or copied.
constexpr uint64_t kWriteUnits = 4;
constexpr uint64_t kRectWriteUnits = 2;
constexpr uint64_t kReadsPerUnit = 4;
// Clip levels the page may nest, across saves, before the clip is written
// whole in their place; their count is kept in 16 bits.
constexpr int32_t kMaxClipLevels = 128;

// The region of the box (page space).
void SetBox(CClipRegion& region, const PDFRect& box) {
  const double xy[8] = {box.x1, box.y1, box.x1, box.y2, box.x2, box.y2, box.x2, box.y1};
  region.Clear();
  region.AddContour(xy, 8);
}

// Region data (RGNDATAHEADER and rectangles) inside a record.
struct RegionData {
  uint32_t count = 0;        // rectangles present
  const uint8_t* rects = nullptr;
};

// The header of region data at offset in the record: its rectangles must
// all lie inside the record, and the data size must fit too.
bool ReadRegionData(const uint8_t* rec, uint32_t size, uint32_t offset, uint32_t dataSize,
                    RegionData& out) {
  if (static_cast<uint64_t>(offset) + 32 > size) return false;
  if (static_cast<uint64_t>(offset) + dataSize > size) return false;
  const uint32_t count = ReadU32(rec + offset + 8);
  if (count == 0) return false;
  if (static_cast<uint64_t>(offset) + 32 + static_cast<uint64_t>(count) * 16 > size) return false;
  out.count = count;
  out.rects = rec + offset + 32;
  return true;
}

// The same region: both without contours, or sharing them.
bool SameRegion(const CClipRegion& a, const CClipRegion& b) {
  return (a.IsEmpty() && b.IsEmpty()) || a.SharesContours(b);
}

// Rectangles of the record copied as int32 (records need not be aligned).
class RectList {
 public:
  explicit RectList(const uint8_t* p, uint32_t count) {
    values_.SetGrowBy(static_cast<int32_t>(count < 1024 ? count * 4 + 4 : 4096));
    for (uint32_t i = 0; i < count * 4; ++i) values_.PushThrow(ReadI32(p + 4 * i));
  }
  const int32_t* Data() const { return values_.GetData(); }
  int32_t Count() const { return values_.GetCount() / 4; }

 private:
  CValueArray<int32_t> values_;
};

}  // namespace

void CEMFConverter::WriteChargedClip() {
  const CClipRegion& clip = dc_.clipRegion;
  const CClipRegion& meta = dc_.metaRegion;
  const bool clipDone = clip.IsEmpty() || (clip.GetFlags() & kRegionWritten);
  const bool metaDone = meta.IsEmpty() || (meta.GetFlags() & kRegionWritten);
  // Nothing to write: the sink writes nothing either.
  if (clipDone && metaDone) return;
  MakeRoomForLevel();
  ChargeWrite(clip);
  ChargeWrite(meta);
  sink_->WriteClip();
}

bool CEMFConverter::ClipOnPage() const {
  const CClipRegion& clip = dc_.clipRegion;
  const CClipRegion& meta = dc_.metaRegion;
  return !clip.IsEmpty() && (clip.GetFlags() & kRegionWritten) &&
         (meta.IsEmpty() || (meta.GetFlags() & kRegionWritten));
}

void CEMFConverter::WriteNarrowed(bool wasOnPage, const int32_t* rects, int32_t count, const PDFMatrix& m,
                                  bool difference) {
  PDFRect box;
  if (!wasOnPage || !sink_->GetClipBox(box)) {
    WriteChargedClip();
    return;
  }
  // Writing the narrowed clip whole would cost the whole region for each
  // record: a picture of many exclusions would cost the square of them.
  CClipRegion piece;
  ChargeReads(4 + 4 * static_cast<uint64_t>(count));
  if (difference) {
    SetBox(piece, box);
    piece.CombineRects(rects, count, kGpcDifference, m, false);
  } else {
    piece.BuildFromRects(rects, count, m, false);
  }
  WritePiece(piece);
}

void CEMFConverter::WritePiece(CClipRegion& piece) {
  // Every level nested in another costs a reader (and the whole-page
  // bitmap) at each later drawing: past a bound the levels close and the
  // clip is written whole, which costs the region once for that many pieces.
  if (sink_->OpenLevels() >= kMaxClipLevels) {
    WriteChargedClip();
    return;
  }
  ChargeWrite(piece);
  sink_->WriteClipPiece(piece);
}

void CEMFConverter::MakeRoomForLevel() {
  if (sink_->OpenLevels() < kMaxClipLevels) return;
  // Levels of saved states go too: their clips are written again when
  // they are restored, before something is drawn under them.
  WidenClip();
  if (sink_->OpenLevels() > 0) {
    sink_->PopAllStates();
    ClipLevelsLost();
  }
}

void CEMFConverter::WriteOwedClip() {
  if (inBracket_ || ClipOnPage()) return;
  WriteChargedClip();
}

bool CEMFConverter::OwedBelowSave() const {
  if (inBracket_ || dc_.clipRegion.IsEmpty() || ClipOnPage()) return false;
  // Passed saves keep no copy to mark, and a restore at or below the depth
  // where every level closed closes them all again.
  if (sharedSaves_.empty() || !passedSaves_.empty() || depth_ <= lostDepth_ || base_->clipLevels != 0) return false;
  return SameRegion(dc_.clipRegion, base_->clipRegion) && SameRegion(dc_.metaRegion, base_->metaRegion);
}

void CEMFConverter::WriteOwedBelowSave() {
  if (!OwedBelowSave()) return;
  CDCState* const below = sharedSaves_.back().below;
  WriteChargedClip();
  // Written as this save's one level (and no level closed on the way): it
  // becomes the level of the state below, and the saved copy, which the
  // restore brings back, knows the page holds its regions.
  if (!ClipOnPage() || depth_ <= lostDepth_ || base_->clipLevels != 1) return;
  base_->clipLevels = 0;
  ++below->clipLevels;
  base_->clipRegion.SetWritten(true);
  if (!base_->metaRegion.IsEmpty()) base_->metaRegion.SetWritten(true);
}

void CEMFConverter::ChargeClipWork(uint64_t units) { clipWork_.Spend(units); }

void CEMFConverter::ChargeReads(uint64_t vertices) { ChargeClipWork(vertices / kReadsPerUnit); }

void CEMFConverter::ChargeWrite(const CClipRegion& region) {
  const uint64_t units = (region.GetFlags() & kRegionRects) ? kRectWriteUnits : kWriteUnits;
  ChargeClipWork(units * region.VertexCount());
}

void CEMFConverter::BoundsRegion(CClipRegion& region) const {
  // The bounds are in device units, which only the placement maps.
  region.SetRectTransformed(bounds_, placement_);
}

void CEMFConverter::WidenClip() {
  sink_->PopClipStates();
  // A clip saved below would still cut the wider one: every level goes.
  if (sink_->HasOuterLevels()) {
    sink_->PopAllStates();
    ClipLevelsLost();
  }
  // The closed levels held the regions: the state's own are written again.
  dc_.clipRegion.SetWritten(false);
  dc_.metaRegion.SetWritten(false);
}

void CEMFConverter::ClipLevelsLost() {
  lostDepth_ = depth_;
  if (base_) base_->clipLevels = 0;
}

void CEMFConverter::IntersectClipRect(const uint8_t* rec, uint32_t size) {
  if (size < 24 || (flags_ & kMcNoClip)) return;
  Debug("IntersectClipRect32");
  sink_->StrokePending();
  sink_->FlushText();
  const int32_t r[4] = {ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16), ReadI32(rec + 20)};
  const bool onPage = ClipOnPage();
  ChargeReads(dc_.clipRegion.VertexCount() + 4);
  dc_.clipRegion.CombineRects(r, 1, kGpcIntersection, combined_, false);
  WriteNarrowed(onPage, r, 1, combined_, false);
}

void CEMFConverter::ExcludeClipRect(const uint8_t* rec, uint32_t size) {
  Debug("ExcludeClipRect32");
  if (size < 24 || (flags_ & kMcNoClip)) return;
  sink_->StrokePending();
  sink_->FlushText();
  WriteOwedBelowSave();
  const bool onPage = ClipOnPage();
  if (dc_.clipRegion.IsEmpty()) BoundsRegion(dc_.clipRegion);
  const int32_t r[4] = {ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16), ReadI32(rec + 20)};
  ChargeReads(dc_.clipRegion.VertexCount() + 4);
  dc_.clipRegion.CombineRects(r, 1, kGpcDifference, combined_, false);
  WriteNarrowed(onPage, r, 1, combined_, true);
}

void CEMFConverter::OffsetClipRgn(const uint8_t* rec, uint32_t size) {
  if (size < 16 || (flags_ & kMcNoClip)) return;
  Debug("OffsetClipRgn32");
  if (dc_.clipRegion.IsEmpty()) return;
  sink_->StrokePending();
  sink_->FlushText();
  // The region lies in page space: the offset goes through the linear part
  // of the combined matrix.
  const double dx = ReadI32(rec + 8), dy = ReadI32(rec + 12);
  const PDFMatrix& m = combined_;
  ChargeReads(dc_.clipRegion.VertexCount());
  // The moved clip may reach where the old one cut: the levels close, and
  // it is written once before something is drawn under it, however many
  // moves come first.
  WidenClip();
  dc_.clipRegion.Offset(m.a * dx + m.c * dy, m.b * dx + m.d * dy);
}

void CEMFConverter::ExtSelectClipRgn(const uint8_t* rec, uint32_t size) {
  if (size < 16 || (flags_ & kMcNoClip)) return;
  Debug("SelectClipRgn32");
  sink_->StrokePending();
  sink_->FlushText();
  int32_t mode = ReadI32(rec + 12);
  CClipRegion& clip = dc_.clipRegion;
  bool onPage = ClipOnPage();
  if (size < 48) {
    Debug("RestoreRegion");
    if (mode != 5) return;
    sink_->PopAllStates();
    ClipLevelsLost();
    clip.Clear();
    if (!dc_.metaRegion.IsEmpty()) dc_.metaRegion.SetWritten(false);
    WriteChargedClip();
    return;
  }
  const uint32_t declared = ReadU32(rec + 24);
  if (declared == 0) {
    sink_->PopClipStates();
    const int32_t zero[4] = {0, 0, 0, 0};
    clip.SetRect(zero);
    WriteChargedClip();
    return;
  }
  if (48 + static_cast<uint64_t>(ReadU32(rec + 28)) > size) return;
  // Only the rectangles that lie inside the record count.
  const uint64_t fit = (size - 48) / 16;
  const uint32_t count = static_cast<uint32_t>(declared < fit ? declared : fit);
  if (count == 0) return;
  ChargeReads(4 * static_cast<uint64_t>(count));
  const RectList rects(rec + 48, count);
  if ((mode == 3 && (onPage || OwedBelowSave())) || (mode == 2 && !clip.IsEmpty())) {
    // Rectangles inside the clip only cut holes in it: the difference,
    // which narrows the clip on the page instead of writing it anew. Their
    // union with it is the clip as it was.
    CClipRegion operand;
    operand.BuildFromRects(rects.Data(), rects.Count(), placement_, false);
    ChargeReads(clip.VertexCount());
    if (clip.Covers(operand)) {
      if (mode == 2) return;
      mode = 4;
    }
  }
  if (mode == 4 && !onPage) {
    WriteOwedBelowSave();
    onPage = ClipOnPage();
  }
  int32_t operation;
  switch (mode) {
    case 1:
      // The region intersected: an empty one (no clip) becomes the rectangles.
      operation = kGpcIntersection;
      break;
    case 2:
      if (clip.IsEmpty()) return;
      WidenClip();
      operation = kGpcUnion;
      break;
    case 3:
      if (!clip.IsEmpty())
        WidenClip();
      else
        BoundsRegion(clip);
      operation = kGpcXor;
      break;
    case 4:
      if (clip.IsEmpty()) BoundsRegion(clip);
      operation = kGpcDifference;
      break;
    case 5:
      clip.Clear();
      WidenClip();
      operation = kGpcIntersection;
      break;
    default: return;
  }
  ChargeReads(clip.VertexCount());
  clip.CombineRects(rects.Data(), rects.Count(), operation, placement_, false);
  if (mode == 1 || mode == 4)
    WriteNarrowed(onPage, rects.Data(), rects.Count(), placement_, mode == 4);
  else
    WriteChargedClip();
}

void CEMFConverter::SelectClipPath(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  if (flags_ & kMcNoClip) {
    // The bracket still ends here, or later drawing would vanish into it.
    if (inBracket_) sink_->AbortPath();
    inBracket_ = false;
    return;
  }
  Debug("SelectClipPath32");
  sink_->EndPath();
  inBracket_ = false;
  CClipRegion everything;
  BoundsRegion(everything);
  // Letters of the bracket belong to its region with its shapes: their
  // outlines join the path, as cairo draws them, before the region is
  // combined by the bracket's mode. A PDF text clip could only narrow it.
  if (!pathTexts_.empty()) {
    if (auto* drawing = dynamic_cast<CEMFPathSink*>(sink_)) {
      CRasterSink outliner(1, 1, 1.0);
      if (outliner.Ok()) {
        outliner.KeepExactOutlines();
        outliner.SetLiveState(&dc_);
        CEMFSink* const kept = sink_;
        sink_ = &outliner;
        ReplayPathText(7);
        sink_ = kept;
        UpdateTransform();
        outliner.MoveLettersInto(drawing->LetterPath());
      }
    }
    pathTexts_.clear();
  }
  int32_t mode = ReadI32(rec + 8);
  auto* const paths = dynamic_cast<CEMFPathSink*>(sink_);
  // A path that cuts into a clip on the page narrows it: only what narrows
  // it is written, inside the kept levels. For an intersection that is the
  // path, for a difference everything visible less the path, and an
  // exclusive-or whose path lies inside the clip is that difference.
  // A clip owed since a restore that the path only cuts holes in is
  // written first, where the restore keeps it.
  PDFRect box;
  const bool pathOnly = paths && paths->GetBracketPath().GetWeight() > 1 && paths->LetterPath().GetWeight() == 0 &&
                        sink_->GetClipBox(box);
  bool onPage = pathOnly && ClipOnPage();
  const bool owed = pathOnly && (mode == 3 || mode == 4) && OwedBelowSave();
  CClipRegion path;
  const bool orInto = pathOnly && mode == 2 && !dc_.clipRegion.IsEmpty();
  if ((onPage && mode == 1) || ((onPage || owed) && (mode == 3 || mode == 4)) || orInto) {
    paths->BracketRegion(path);
    if (mode == 3 || mode == 2) {
      ChargeReads(dc_.clipRegion.VertexCount() + path.VertexCount());
      if (dc_.clipRegion.Covers(path)) {
        // A path inside the clip joins it as it was.
        if (mode == 2) {
          sink_->AbortPath();
          return;
        }
        mode = 4;
      }
    }
  }
  if (owed && mode == 4) {
    WriteOwedBelowSave();
    onPage = ClipOnPage();
  }
  const bool narrows = onPage && (mode == 1 || mode == 4);
  // A path that may widen the clip: the levels go first, and the clip is
  // written again should the path leave it as it was.
  if (mode == 2 || mode == 3 || mode == 5) WidenClip();
  CClipRegion piece;
  if (narrows) {
    ChargeReads(path.VertexCount());
    if (mode == 4) {
      SetBox(piece, box);
      piece.Combine(path, kGpcDifference);
    } else {
      path.CopyTo(piece);
    }
  }
  ChargeReads(dc_.clipRegion.VertexCount());
  sink_->SelectClipPath(mode, everything, false);
  if (narrows) {
    WritePiece(piece);
  } else {
    WriteChargedClip();
  }
}

void CEMFConverter::SetMetaRgn(const uint8_t*, uint32_t) {
  if (flags_ & kMcNoClip) return;
  Debug("SetMetaRgn32");
  if (dc_.clipRegion.IsEmpty()) {
    Debug("No region exist!");
    return;
  }
  // The page holds the meta region cut by the clip; after the step that is
  // the meta region itself, so nothing is written for it.
  const bool onPage = ClipOnPage();
  ChargeReads(dc_.metaRegion.VertexCount() + dc_.clipRegion.VertexCount());
  dc_.metaRegion.Intersect(dc_.clipRegion);
  dc_.clipRegion.Clear();
  if (onPage) dc_.metaRegion.SetWritten(true);
}

void CEMFConverter::PaintRegion(uint32_t type, const uint8_t* rec, uint32_t size) {
  const uint32_t minimum = type == kEmrFillRgn ? 64 : type == kEmrFrameRgn ? 72 : 60;
  if (size < minimum) return;
  Debug(type == kEmrPaintRgn ? "PaintRgn32" : "FillRgn32");
  sink_->StrokePending();
  sink_->FlushText();
  const uint32_t dataSize = ReadU32(rec + 24);
  if (type != kEmrPaintRgn) {
    const uint32_t index = ReadU32(rec + 28);
    if (index < static_cast<uint32_t>(objectCount_)) {
      if (!objects_[index].used) {
        Debug("Select deleted object!");
        return;
      }
      SelectEntry(objects_[index]);
    } else if ((index & 0x80000000u) == 0) {
      Debug("Invalid handle!");
      return;
    } else if (index - 0x80000000u <= 4) {
      SelectStockObject(index - 0x80000000u);
    } else {
      return;
    }
  }
  const uint32_t offset = type == kEmrFillRgn ? 32 : type == kEmrFrameRgn ? 40 : 28;
  RegionData data;
  if (!ReadRegionData(rec, size, offset, dataSize, data)) return;
  const RectList rects(data.rects, data.count);

  if (type != kEmrFrameRgn) {
    for (int32_t i = 0; i < rects.Count(); ++i) {
      const int32_t* r = rects.Data() + 4 * i;
      sink_->AddRegionRect(r[0], r[1], r[2], r[3]);
    }
    sink_->FillShape();
    return;
  }

  const double w = std::fabs(static_cast<double>(ReadI32(rec + 16)) - ReadI32(rec + 8));
  const double h = std::fabs(static_cast<double>(ReadI32(rec + 20)) - ReadI32(rec + 12));
  const double fw = ReadI32(rec + 32), fh = ReadI32(rec + 36);
  if (w == 0 || h == 0 || 2 * fw > w || 2 * fh > h) return;
  CClipRegion frame;
  frame.BuildFromRects(rects.Data(), rects.Count(), PDFMatrix(), false);
  // The inner edge: the region shrunk about the centre of its bounds.
  const double cx = (static_cast<double>(ReadI32(rec + 8)) + ReadI32(rec + 16)) / 2;
  const double cy = (static_cast<double>(ReadI32(rec + 12)) + ReadI32(rec + 20)) / 2;
  frame.XorWithScaled((w - 2 * fw) / w, (h - 2 * fh) / h, cx, cy);
  sink_->AddRegionContours(frame.GetPolygon());
  const int32_t cap = dc_.lineCap, join = dc_.lineJoin;
  const float width = dc_.penWidth, miter = dc_.miterLimit;
  dc_.lineCap = dc_.lineJoin = 0;
  dc_.penWidth = ToStateFloat((fw + fh) / 2);
  dc_.miterLimit = 2.0f;
  sink_->FillShapeAlways();
  dc_.lineCap = cap;
  dc_.lineJoin = join;
  dc_.penWidth = width;
  dc_.miterLimit = miter;
}

}  // namespace ZADADU
