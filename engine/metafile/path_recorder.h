// PathRecorder: one path as op codes and the numbers they take, written as
// PDF path operators. The converter records paths already mapped to page
// space; the content parser measures bounding boxes with it.
#pragma once

#include <cstdint>

#include "foundation/alloc.h"
#include "foundation/pdf_matrix.h"
#include "foundation/value_array.h"

namespace ZADADU {

class CClipRegion;
class CStream;

enum PathOp : uint8_t {
  kPathCurveY = 0,   // x1 y1 x3 y3: the second control point is the end
  kPathCurveV = 1,   // x2 y2 x3 y3: the first control point is the start
  kPathCurve = 2,    // x1 y1 x2 y2 x3 y3
  kPathMove = 3,     // x y
  kPathLine = 4,     // x y
  kPathRect = 5,     // x y w h (converter) or x1 y1 x2 y2 (bounds)
  kPathClose = 6,
};

// The storage of a recorder: the counters, the op codes and the numbers.
struct PathData {
  PathData() = default;
  ~PathData() { MemFree(coords); }
  PathData(const PathData&) = delete;
  PathData& operator=(const PathData&) = delete;

  // Empty, with the grow steps 256 (ops) and 1024 (numbers).
  void Init();
  // Room for k more numbers and one more op, each array growing by half
  // its size or its step, whichever is more. Throws
  // CDrvException(kOutOfMemory), nothing changed.
  void ReserveCoords(int32_t k);

  int32_t curveCount = 0;
  int32_t lineCount = 0;
  CValueArray<uint8_t> ops{256};
  int32_t rectCount = 0;
  double* coords = nullptr;
  int32_t coordCount = 0;
  int32_t coordCapacity = 0;
  int32_t coordGrowBy = 1024;
};

class PathRecorder {
 public:
  PathRecorder() = default;
  PathRecorder(const PathRecorder&) = delete;
  PathRecorder& operator=(const PathRecorder&) = delete;

  // Appending throws CDrvException(kOutOfMemory) and leaves the path as it was.
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void CurveToY(double x1, double y1, double x3, double y3);
  void CurveToV(double x2, double y2, double x3, double y3);
  void Close();
  void MoveToTransformed(const PDFMatrix& m, double x, double y);
  void LineToTransformed(const PDFMatrix& m, double x, double y);
  void CurveToTransformed(const PDFMatrix& m, double x1, double y1, double x2, double y2,
                          double x3, double y3);
  void CurveToYTransformed(const PDFMatrix& m, double x1, double y1, double x3, double y3);
  void CurveToVTransformed(const PDFMatrix& m, double x2, double y2, double x3, double y3);
  // (x1', min y', x2' - x1', |y2' - y1'|): the width keeps its sign.
  void ReTransformed(const PDFMatrix& m, double x1, double y1, double x2, double y2);
  // Ordered corners (x-min, y-min, x-max, y-max), for bounding boxes.
  void RectangleTransformed(const PDFMatrix& m, double x1, double y1, double x2, double y2);

  void Clear() noexcept;
  // Moves the arrays and counters into data (its old storage freed).
  void TakeData(PathData& data) noexcept;

  // The ops in PDF syntax; nothing when there are no numbers. Returns the
  // stream's error.
  int32_t Write(CStream& out) const;
  // Write, then the painting operator and a line feed.
  int32_t WriteAndPaint(CStream& out, const char* op) const;
  // Replaces every curve by lines. A flatness above 0 (page units) cuts a
  // curve's steps to what keeps every line within it of the curve. With a
  // box, curves far from it become chords that do not change what lies
  // inside it. The points are counted first, curve by curve, and spent
  // from the thread's clip budget (GpcBudget) before they are made.
  void FlattenCurves(double flatness = 0, const PDFRect* box = nullptr);
  // 0 for an empty path; else widens bounds (left, bottom, right, top) by
  // every point, limits it to clip when given, and returns 1.
  int32_t GetBounds(const double* clip, double bounds[4]) const;
  // Turns the path into contours and combines them into region. With a
  // box, the path is cut to it first. Returns the vertices the polygon
  // clipper met.
  uint64_t AddToClipRegion(CClipRegion& region, int32_t operation, const PDFRect* box = nullptr);

  // Lines, curves and four per rectangle; moves and closes do not count.
  int32_t GetWeight() const noexcept { return d_.lineCount + 4 * d_.rectCount + d_.curveCount; }
  int32_t GetOpCount() const noexcept { return d_.ops.GetCount(); }
  int32_t GetCoordCount() const noexcept { return d_.coordCount; }
  const uint8_t* GetOps() const noexcept { return d_.ops.GetData(); }
  const double* GetCoords() const noexcept { return d_.coords; }
  // The last point recorded, false when there is none.
  bool GetLastPoint(double& x, double& y) const noexcept;

 private:
  // The numbers first, then the op: a failure leaves the path as it was.
  void Append(uint8_t op, const double* values, int32_t n);

  PathData d_;
};

}  // namespace ZADADU
