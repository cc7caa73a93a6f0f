// CEMFPathSink: the part of a drawing sink that builds paths. It keeps the
// immediate and the bracket path already mapped to user space, the current
// position and the arc direction; what painting means is left to the sink
// that derives from it (PDF operators or pixels).
#pragma once

#include <cstdint>

#include "foundation/pdf_matrix.h"
#include "metafile/emf_sink.h"
#include "metafile/path_recorder.h"

namespace ZADADU {

class CEMFPathSink : public CEMFSink {
 public:
  CEMFPathSink() = default;
  CEMFPathSink(const CEMFPathSink&) = delete;
  CEMFPathSink& operator=(const CEMFPathSink&) = delete;

  void SetLiveState(CDCState* live) override { dc_ = live; }
  void SetMatrix(const PDFMatrix& combined) override;
  double GetUnit() const override { return unit_; }
  void SetBaseState(CDCState* base) override { base_ = base; }
  void SetArcDirection(bool clockwise) override { clockwise_ = clockwise; }

  void BeginPath() override;
  void EndPath() override { current_ = &immediate_; }
  void AbortPath() override;
  void CloseFigure() override { bracket_.Close(); }
  void MoveTo(double x, double y) override;
  void LineTo(double x, double y) override;
  void LineToOrMove(double x, double y) override;
  void SetPosition(double x, double y) override;
  void EnsureStartPoint(double x, double y) override;
  void AppendMove(double x, double y) override;
  void AppendLine(double x, double y) override;
  void AppendClose() override { current_->Close(); }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void CurveToY(double x1, double y1, double x3, double y3) override;
  void AddRectangle(double left, double top, double right, double bottom) override;
  void AddRegionRect(double x1, double y1, double x2, double y2) override;
  void AddRegionContours(const GpcPolygon& polygon) override;
  bool GetPosition(double& x, double& y) const override;
  // The outlines of the bracket's letters, as mapped: SelectClipPath joins
  // them to the bracket's shapes whatever their direction and overlap.
  PathRecorder& LetterPath() noexcept { return letters_; }
  // The bracket path as a region of its own, cut as SelectClipPath cuts it.
  void BracketRegion(CClipRegion& out);
  // Combines the bracket path into the live clip region.
  uint64_t SelectClipPath(int32_t mode, const CClipRegion& everything, bool letters) override;
  bool GetClipBox(PDFRect& box) const override {
    if (haveClipLimit_) box = clipLimit_;
    return haveClipLimit_;
  }
  // Levels opened for clips: those of the base state, or all.
  void PopClipStates() override;
  void PopAllStates() override;
  bool HasOuterLevels() const override;
  int32_t OpenLevels() const override { return pushed_; }
  // The rectangle that clips the next text run (mapped to user space).
  void SetTextClip(double left, double top, double right, double bottom) override;
  int32_t GetPushedCount() const noexcept { return pushed_; }
  // The page's box in the space of the clip regions: a clip path is cut
  // near it before it is combined, and regions are cut to it before they
  // are written, so an outline far off the page costs neither the clipper
  // nor the content.
  void SetClipLimit(const PDFRect& box) noexcept {
    clipLimit_ = box;
    haveClipLimit_ = true;
  }

  bool GetArcDirection() const noexcept { return clockwise_; }
  CDCState* GetBaseState() const noexcept { return base_; }
  const PathRecorder& GetImmediatePath() const noexcept { return immediate_; }
  const PathRecorder& GetBracketPath() const noexcept { return bracket_; }
  bool InBracket() const noexcept { return current_ == &bracket_; }

  // The painters of the immediate and the bracket path: they choose what
  // the live pen and brush draw and hand it to DrawPath.
  void PaintShape() override;
  void FillShape() override { FillImmediate(false); }
  void FillShapeAlways() override { FillImmediate(true); }
  void FillPath() override;
  void StrokePath() override;
  void StrokeAndFillPath() override;

 protected:
  // Paints the path with the live brush (fill) and pen (stroke); close
  // closes the figure before a stroke alone.
  virtual void DrawPath(const PathRecorder& path, bool fill, bool stroke, bool close) = 0;
  void FillImmediate(bool always);
  // Whether the live clip or meta region changed since it was last made
  // the clip.
  bool ClipNeedsWriting() const;
  // The clip the live regions make together: copies of the meta region and
  // of the clip region, either empty when there is none or when it was a
  // box the other is cut to. A level sets both as clips of their own, which
  // the reader intersects: intersecting two large regions here would run
  // the polygon clipper at each writing of a moved clip.
  void LiveClip(CClipRegion& meta, CClipRegion& clip) const;
  // The corners of gradient rectangle i (its pair of vertices) in user
  // space; false for a vertex index out of range.
  bool GradientCorners(const GradientVertex* vertices, uint32_t count, const uint32_t* pairs, uint32_t i,
                       double& x1, double& y1, double& x2, double& y2) const;
  // Closes the newest level the sink opened.
  virtual void PopLevel() = 0;
  // Where a clip path is cut before it is combined: the page grown by its
  // own size on every side; null without a page.
  const PDFRect* NearBox(PDFRect& near) const;
  // Opens a level for a clip that letters will make.
  virtual void OpenTextClipLevel() = 0;

  CDCState* dc_ = nullptr;
  CDCState* base_ = nullptr;
  PDFMatrix matrix_;
  double unit_ = 1;
  bool clockwise_ = false;

  PathRecorder immediate_;
  PathRecorder bracket_;
  PathRecorder letters_;
  PathRecorder* current_ = &immediate_;
  double posX_ = 0, posY_ = 0;
  bool hasPosition_ = false;
  bool movePending_ = false;
  int32_t pushed_ = 0;
  // The text clip of the next run.
  bool clipPending_ = false;
  bool clipEmpty_ = false;
  PDFRect textClip_;
  PDFRect clipLimit_;
  bool haveClipLimit_ = false;
};

}  // namespace ZADADU
