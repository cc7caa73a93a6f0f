// Clip and meta regions: the clip records and the region painters.
#include <cmath>

#include "metafile/emf_converter.h"
#include "metafile/emf_path_sink.h"
#include "platform/raster_sink.h"

namespace ZADADU {

namespace {

// Combining regions in the polygon clipper walks each vertex several times:
// it counts as that many passes over the region.
constexpr uint32_t kClipperPasses = 4;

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
  ChargeClipWork(dc_.clipRegion, 1);
  ChargeClipWork(dc_.metaRegion, 1);
  sink_->WriteClip();
}

void CEMFConverter::ChargeClipWork(const CClipRegion& region, uint32_t passes) {
  const GpcPolygon& polygon = region.GetPolygon();
  uint64_t vertices = 0;
  for (int32_t i = 0; i < polygon.count; ++i) vertices += polygon.contours[i].count > 0 ? polygon.contours[i].count : 0;
  // A rectangle of region data is 16 bytes for its four vertices.
  clipWork_ += vertices * 4 * passes;
  if (clipWork_ > (uint64_t{4} << 20) + uint64_t{16} * size_) throw CDrvException(kWmfNotConverted);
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
  dc_.clipRegion.CombineRects(r, 1, kGpcIntersection, combined_, false);
  ChargeClipWork(dc_.clipRegion, kClipperPasses);
  WriteChargedClip();
}

void CEMFConverter::ExcludeClipRect(const uint8_t* rec, uint32_t size) {
  Debug("ExcludeClipRect32");
  if (size < 24 || (flags_ & kMcNoClip)) return;
  sink_->StrokePending();
  sink_->FlushText();
  if (dc_.clipRegion.IsEmpty()) BoundsRegion(dc_.clipRegion);
  const int32_t r[4] = {ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16), ReadI32(rec + 20)};
  dc_.clipRegion.CombineRects(r, 1, kGpcDifference, combined_, false);
  ChargeClipWork(dc_.clipRegion, kClipperPasses);
  WriteChargedClip();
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
  // The moved clip may reach where the old one cut: it is written anew.
  WidenClip();
  dc_.clipRegion.Offset(m.a * dx + m.c * dy, m.b * dx + m.d * dy);
  dc_.clipRegion.SetWritten(false);
  ChargeClipWork(dc_.clipRegion, 1);
  WriteChargedClip();
}

void CEMFConverter::ExtSelectClipRgn(const uint8_t* rec, uint32_t size) {
  if (size < 16 || (flags_ & kMcNoClip)) return;
  Debug("SelectClipRgn32");
  sink_->StrokePending();
  sink_->FlushText();
  const int32_t mode = ReadI32(rec + 12);
  CClipRegion& clip = dc_.clipRegion;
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
    sink_->WriteClip();
    return;
  }
  if (48 + static_cast<uint64_t>(ReadU32(rec + 28)) > size) return;
  // Only the rectangles that lie inside the record count.
  const uint64_t fit = (size - 48) / 16;
  const uint32_t count = static_cast<uint32_t>(declared < fit ? declared : fit);
  if (count == 0) return;
  int32_t operation;
  switch (mode) {
    case 1:
      clip.Clear();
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
  const RectList rects(rec + 48, count);
  clip.CombineRects(rects.Data(), rects.Count(), operation, placement_, false);
  ChargeClipWork(clip, kClipperPasses);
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
  // A path that may widen the clip: the levels go first, and the clip is
  // written again should the path leave it as it was.
  const int32_t mode = ReadI32(rec + 8);
  if (mode == 2 || mode == 3 || mode == 5) WidenClip();
  sink_->SelectClipPath(mode, everything, false);
  sink_->WriteClip();
}

void CEMFConverter::SetMetaRgn(const uint8_t*, uint32_t) {
  if (flags_ & kMcNoClip) return;
  Debug("SetMetaRgn32");
  if (dc_.clipRegion.IsEmpty()) {
    Debug("No region exist!");
    return;
  }
  dc_.metaRegion.Intersect(dc_.clipRegion);
  dc_.clipRegion.Clear();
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
