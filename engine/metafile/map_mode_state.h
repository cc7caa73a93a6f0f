// The mapping-mode record of the emulated device context: window and
// viewport rectangles (origin plus extent) and the scales between them.
#pragma once

#include <cstdint>

#include "foundation/pdf_matrix.h"

namespace ZADADU {

struct MapModeState {
  int32_t mode = 8;
  double scaleX = 1, scaleY = 1;
  double vpLeft = 0, vpTop = 0, vpRight = 1, vpBottom = 1;
  double winLeft = 0, winTop = 0, winRight = 1, winBottom = 1;
  double effLeft = 0, effTop = 0, effRight = 1, effBottom = 1;

  // Recomputes the effective window and the scales after a change.
  void Update();
  // Extents by the mapping mode's rule; nothing when the mode is unchanged.
  void SetMode(int32_t newMode, int32_t devicePxX, int32_t devicePxY, int32_t deviceMmX,
               int32_t deviceMmY);
  void SetWindowOrigin(double x, double y);
  void SetViewportOrigin(double x, double y);
  void SetWindowExtent(double cx, double cy);
  void SetViewportExtent(double cx, double cy);
  void ScaleViewport(double xn, double xd, double yn, double yd);
  void ScaleWindow(double xn, double xd, double yn, double yd);
  void MapPoint(double& x, double& y) const;
  // Concatenates the window-to-viewport mapping onto the matrix.
  void ApplyTo(PDFMatrix& m) const;
};

}  // namespace ZADADU
