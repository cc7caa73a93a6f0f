// Device-context records: mapping modes, window and viewport, the world
// transform and the save stack.
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/alloc.h"
#include "metafile/emf_converter.h"

namespace ZADADU {

double CEMFConverter::SanitizeFloat(float value) {
  // Infinities count as garbage too: they would reach the page matrix.
  if (!std::isfinite(value)) return 0;
  if (value > -0.00001f && value < 0.00001f) return 0;
  return value;
}

void CEMFConverter::ReadXForm(const float v[6], PDFMatrix& out) {
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = SanitizeFloat(v[i]);
  if (m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0) m[0] = m[3] = 1;
  out = PDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
}

void CEMFConverter::TransformRect(const PDFMatrix& m, int32_t rect[4]) {
  double x1 = rect[0], y1 = rect[1], x2 = rect[2], y2 = rect[3];
  m.TransformPoint(x1, y1);
  m.TransformPoint(x2, y2);
  const double v[4] = {x1, y1, x2, y2};
  for (int i = 0; i < 4; ++i) {
    const double t = std::trunc(v[i]);
    rect[i] = !(t > -2147483649.0) ? INT32_MIN : t >= 2147483648.0 ? INT32_MAX : static_cast<int32_t>(t);
  }
}

bool CEMFConverter::ReadPointArg(const uint8_t* rec, uint32_t size, int32_t out[2]) {
  if (size < 16) return false;
  out[0] = ReadI32(rec + 8);
  out[1] = ReadI32(rec + 12);
  OnPointArg(out);
  return true;
}

void CEMFConverter::UpdateTransform() {
  combined_ = placement_;
  dc_.mapping.ApplyTo(combined_);
  combined_.PreMultiply(dc_.worldTransform);
  sink_->SetMatrix(combined_);
}

void CEMFConverter::SetMapMode(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  const int32_t mode = ReadI32(rec + 8);
  DebugF("SetMapMode32: %d", mode);
  dc_.mapMode = mode;
  dc_.mapping.SetMode(mode, header_.devicePx[0], header_.devicePx[1], header_.deviceMm[0],
                      header_.deviceMm[1]);
  UpdateTransform();
}

void CEMFConverter::SetWindowExtEx(const uint8_t* rec, uint32_t size) {
  int32_t ext[2];
  if (!ReadPointArg(rec, size, ext)) return;
  DebugF("SetWindowExtEx32  : %d %d", ext[0], ext[1]);
  SetExtent(true, ext[0], ext[1]);
}

void CEMFConverter::SetViewportExtEx(const uint8_t* rec, uint32_t size) {
  int32_t ext[2];
  if (!ReadPointArg(rec, size, ext)) return;
  DebugF("SetViewPortExtEx32: %d %d", ext[0], ext[1]);
  SetExtent(false, ext[0], ext[1]);
}

void CEMFConverter::SetExtent(bool window, int32_t cx, int32_t cy) {
  MapModeState& map = dc_.mapping;
  switch (dc_.mapMode) {
    case 1:
      map.winRight = map.winLeft + 1;
      map.winBottom = map.winTop + 1;
      map.SetViewportExtent(1, 1);
      UpdateTransform();
      break;
    case 7:
    case 8:
      if (cx != 0 && cy != 0) {
        if (window)
          map.SetWindowExtent(cx, cy);
        else
          map.SetViewportExtent(cx, cy);
        UpdateTransform();
      } else {
        // Reaches the combined matrix with the next record that updates it.
        const double bw = static_cast<double>(bounds_[2]) - bounds_[0];
        const double bh = static_cast<double>(bounds_[3]) - bounds_[1];
        map.winLeft = map.winTop = map.vpLeft = map.vpTop = 0;
        map.winRight = map.vpRight = bw;
        map.winBottom = map.vpBottom = bh;
        map.Update();
      }
      break;
    default:
      break;
  }
}

void CEMFConverter::SetWindowOrgEx(const uint8_t* rec, uint32_t size) {
  int32_t org[2];
  if (!ReadPointArg(rec, size, org)) return;
  DebugF("SetWindowOrgEx32  : %d %d", org[0], org[1]);
  dc_.mapping.SetWindowOrigin(org[0], org[1]);
  UpdateTransform();
}

void CEMFConverter::SetViewportOrgEx(const uint8_t* rec, uint32_t size) {
  int32_t org[2];
  if (!ReadPointArg(rec, size, org)) return;
  DebugF("SetViewPortOrgEx32: %d %d", org[0], org[1]);
  dc_.mapping.SetViewportOrigin(org[0], org[1]);
  UpdateTransform();
}

void CEMFConverter::ScaleViewportExtEx(const uint8_t* rec, uint32_t size) {
  if (size < 24) return;
  Debug("ScaleViewPortEx32");
  dc_.mapping.ScaleViewport(ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16),
                            ReadI32(rec + 20));
  UpdateTransform();
}

void CEMFConverter::ScaleWindowExtEx(const uint8_t* rec, uint32_t size) {
  if (size < 24) return;
  Debug("ScaleWindowExtEx32");
  dc_.mapping.ScaleWindow(ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16),
                          ReadI32(rec + 20));
  UpdateTransform();
}

void CEMFConverter::SetWorldTransform(const uint8_t* rec, uint32_t size) {
  if (size < 32) return;
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = ReadF32(rec + 8 + 4 * i);
  ReadXForm(v, dc_.worldTransform);
  const PDFMatrix& w = dc_.worldTransform;
  DebugF("SetWorldTransform:    %f %f %f %f %f %f", w.a, w.b, w.c, w.d, w.e, w.f);
  UpdateTransform();
}

void CEMFConverter::ModifyWorldTransform(const uint8_t* rec, uint32_t size) {
  if (size < 36) return;
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = ReadF32(rec + 8 + 4 * i);
  PDFMatrix x;
  ReadXForm(v, x);
  DebugF("ModifyWorldTransform: %f %f %f %f %f %f", x.a, x.b, x.c, x.d, x.e, x.f);
  switch (ReadI32(rec + 32)) {
    case 1: dc_.worldTransform.SetIdentity(); break;
    case 2: dc_.worldTransform.PreMultiply(x); break;
    case 3: dc_.worldTransform.Multiply(x); break;
    default: dc_.worldTransform = x; break;
  }
  UpdateTransform();
}

namespace {

// Ordinary pictures save a few levels deep; states copied beyond this many
// (some 700 bytes each) would only cost memory, and so would regions held
// by the copies beyond this many vertices (16 bytes each): a region
// narrowed at every save is one more region each time.
constexpr int32_t kMaxSavedStates = 10000;
constexpr uint64_t kMaxKeptVertices = uint64_t{2} << 20;

// The vertices of the region that the region below (in the newest kept
// copy) does not share with it, a region of its own counting at least a
// block of its arena.
// How a passed save kept a region.
enum PassedRegion : uint8_t {
  kPassedKept = 1,     // nothing or one box: brought back at the restore
  kPassedBox = 2,      // one box, in passedBoxes_
  kPassedWritten = 4,  // the page held it
};

uint64_t OwnVertices(const CClipRegion& region, const CClipRegion* below) {
  if (region.IsEmpty() || (below && region.SharesContours(*below))) return 0;
  return std::max<uint64_t>(region.VertexCount(), CArena::kBlockSize / sizeof(GpcVertex));
}

}  // namespace

uint8_t CEMFConverter::PassRegion(const CClipRegion& region) {
  const uint8_t written = (region.GetFlags() & kRegionWritten) ? kPassedWritten : 0;
  if (region.IsEmpty()) return kPassedKept | written;
  PDFRect box;
  if (!region.GetBox(box)) return written;
  passedBoxes_.push_back(box);
  return kPassedKept | kPassedBox | written;
}

void CEMFConverter::RestorePassedRegion(uint8_t kept, CClipRegion& region, bool onPage) {
  // A region not kept stays as it is, the page's levels holding the saved
  // clip, or written again when they went.
  if (!(kept & kPassedKept)) {
    if (!onPage) region.SetWritten(false);
    return;
  }
  if (kept & kPassedBox) {
    region.SetBox(passedBoxes_.back());
    passedBoxes_.pop_back();
  } else {
    region.Clear();
  }
  region.SetWritten(onPage && (kept & kPassedWritten));
}

void CEMFConverter::SaveDC(const uint8_t*, uint32_t) {
  sink_->StrokePending();
  DebugF("SaveStack: %d", depth_);
  if (!changedSinceSave_ && passedSaves_.empty() && !sharedSaves_.empty()) {
    // Nothing changed since the last copy: this level shares it.
    ++sharedSaves_.back().sharing;
    ++depth_;
    return;
  }
  const CDCState* below = saved_.IsEmpty() ? nullptr : static_cast<const CDCState*>(saved_.Top());
  const uint64_t held = OwnVertices(dc_.clipRegion, below ? &below->clipRegion : nullptr) +
                        OwnVertices(dc_.metaRegion, below ? &below->metaRegion : nullptr);
  if (sharedSaves_.size() >= static_cast<size_t>(kMaxSavedStates) || !passedSaves_.empty() ||
      keptVertices_ + held > kMaxKeptVertices) {
    // Passed over: the state goes on as it is; the clip levels opened from
    // here on are this level's.
    const size_t boxes = passedBoxes_.size();
    try {
      // Room first, so that the boxes pushed go with their save.
      if (passedSaves_.size() == passedSaves_.capacity()) passedSaves_.reserve(2 * passedSaves_.size() + 16);
      const uint8_t clip = PassRegion(dc_.clipRegion);
      const uint8_t meta = PassRegion(dc_.metaRegion);
      passedSaves_.push_back(PassedSave{base_->clipLevels, clip, meta});
    } catch (const std::bad_alloc&) {
      passedBoxes_.resize(boxes);
      lastResult_ = kOutOfMemory;
      return;
    }
    base_->clipLevels = 0;
    ++depth_;
    return;
  }
  dc_.savedFontSize = ActiveFontSize();
  CDCState* copy = MemMayAllocate() ? new (std::nothrow) CDCState() : nullptr;
  if (copy) {
    try {
      *copy = dc_;
    } catch (...) {
      delete copy;
      throw;
    }
    // The copy counts only the clip levels opened while it is the base.
    copy->clipLevels = 0;
  }
  bool kept = copy && saved_.Push(copy) >= 0;
  if (kept) {
    try {
      sharedSaves_.push_back(KeptSave{0, held, base_});
    } catch (const std::bad_alloc&) {
      saved_.Pop();
      kept = false;
    }
  }
  if (!kept) {
    // The base state stays as it was, so the sink keeps a usable one.
    delete copy;
    lastResult_ = kOutOfMemory;
    return;
  }
  changedSinceSave_ = false;
  keptVertices_ += held;
  base_ = copy;
  sink_->SetBaseState(base_);
  ++depth_;
}

void CEMFConverter::RestoreDC(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  sink_->StrokePending();
  const int32_t n = ReadI32(rec + 8);
  // Counted in 64 bits: -INT32_MIN does not fit in 32.
  for (int64_t i = n < 0 ? -static_cast<int64_t>(n) : 0; i > 0; --i) {
    if (depth_ == 0) break;
    if (!passedSaves_.empty()) {
      // Saved with a clip that was since closed with every level: the
      // regions are written again before something is drawn under them.
      const bool lost = depth_ <= lostDepth_;
      --depth_;
      const PassedSave passed = passedSaves_.back();
      passedSaves_.pop_back();
      if (lost) {
        sink_->PopAllStates();
        ClipLevelsLost();
      } else {
        sink_->PopClipStates();
        base_->clipLevels = passed.levels;
      }
      // The meta region's box went in last.
      RestorePassedRegion(passed.meta, dc_.metaRegion, !lost);
      RestorePassedRegion(passed.clip, dc_.clipRegion, !lost);
      continue;
    }
    if (saved_.IsEmpty()) break;
    changedSinceSave_ = true;
    // Saved with a clip that was since closed with every level.
    const bool lost = depth_ <= lostDepth_;
    --depth_;
    sink_->PopClipStates();
    if (lost) sink_->PopAllStates();
    // The live state's own count belongs to the levels opened before any save.
    const uint16_t liveLevels = dc_.clipLevels;
    if (sharedSaves_.back().sharing > 0) {
      // A level sharing the copy below it: the copy stays for that one,
      // which opened no clip level of its own.
      --sharedSaves_.back().sharing;
      dc_ = *base_;
      dc_.clipLevels = liveLevels;
      base_->clipLevels = 0;
    } else {
      CDCState* state = static_cast<CDCState*>(saved_.Pop());
      keptVertices_ -= sharedSaves_.back().vertices;
      sharedSaves_.pop_back();
      base_ = saved_.IsEmpty() ? &dc_ : static_cast<CDCState*>(saved_.Top());
      sink_->SetBaseState(base_);
      try {
        dc_ = *state;
        dc_.clipLevels = liveLevels;
      } catch (...) {
        delete state;
        throw;
      }
      delete state;
    }
    // The restored clip is written again before something is drawn under
    // it, not here: the next record may well replace it.
    if (lost) {
      ClipLevelsLost();
      dc_.clipRegion.SetWritten(false);
      dc_.metaRegion.SetWritten(false);
    }
    sink_->SetArcDirection(dc_.clockwise);
    if (dc_.activeFont) ReactivateFont();
    UpdateTransform();
  }
  DebugF("RestoreStack: %d", depth_);
}

}  // namespace ZADADU
