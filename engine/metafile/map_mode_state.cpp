#include "metafile/map_mode_state.h"

#include <cmath>

namespace ZADADU {

namespace {

// A window of zero extent, or a scale that would not be finite, keeps the
// scale in force: a zero extent must never put an infinity into the
// page's matrix.
bool UsableRatio(double num, double den) {
  if (den == 0) return false;
  return std::isfinite(num / den);
}

}  // namespace

void MapModeState::Update() {
  effLeft = winLeft;
  effTop = winTop;
  effRight = winRight;
  effBottom = winBottom;
  const double winW = winRight - winLeft, winH = winBottom - winTop;
  const double vpW = vpRight - vpLeft, vpH = vpBottom - vpTop;
  if (UsableRatio(vpW, winW)) scaleX = vpW / winW;
  if (UsableRatio(vpH, winH)) scaleY = vpH / winH;
  if (mode != 7 || scaleX == 0 || scaleY == 0) return;
  if (std::fabs(scaleY) <= std::fabs(scaleX)) {
    // Widen the window around its centre until both scales match.
    const double m = std::fabs(scaleX / scaleY) * winW;
    if (m == 0 || !std::isfinite(m)) return;
    effLeft = winLeft + (winW - m) / 2;
    effRight = effLeft + m;
    scaleX = vpW / m;
  } else {
    const double m = std::fabs(scaleY / scaleX) * winH;
    if (m == 0 || !std::isfinite(m)) return;
    effTop = winTop + (winH - m) / 2;
    effBottom = effTop + m;
    scaleY = vpH / m;
  }
}

void MapModeState::SetMode(int32_t newMode, int32_t pxX, int32_t pxY, int32_t mmX, int32_t mmY) {
  if (newMode == mode) return;
  mode = newMode;
  double wx, wy, vx, vy;
  switch (newMode) {
    case 1: wx = 1; wy = 1; vx = 1; vy = 1; break;
    case 2: wx = mmX * 10.0; wy = mmY * 10.0; vx = pxX; vy = -static_cast<double>(pxY); break;
    case 3: wx = mmX * 100.0; wy = mmY * 100.0; vx = pxX; vy = -static_cast<double>(pxY); break;
    case 4: case 5: case 6: {
      // Hundredths, thousandths of an inch and twips, measured on the
      // reference device like the metric modes; a 1200-dpi printer's
      // drawing taken at a fixed 100 dpi lands far outside its bounds.
      // Without a usable reference size, 100 dpi stands.
      const double perInch = newMode == 4 ? 100 : newMode == 5 ? 1000 : 1440;
      if (pxX > 0 && pxY > 0 && mmX > 0 && mmY > 0) {
        wx = mmX * perInch / 25.4;
        wy = mmY * perInch / 25.4;
        vx = pxX;
        vy = -static_cast<double>(pxY);
      } else {
        wx = wy = perInch / 100;
        vx = 1;
        vy = -1;
      }
      break;
    }
    default: Update(); return;
  }
  winRight = winLeft + wx;
  winBottom = winTop + wy;
  vpRight = vpLeft + vx;
  vpBottom = vpTop + vy;
  Update();
}

void MapModeState::SetWindowOrigin(double x, double y) {
  const double w = effRight - effLeft, h = effBottom - effTop;
  winLeft = x;
  winTop = y;
  winRight = x + w;
  winBottom = y + h;
  Update();
}

void MapModeState::SetViewportOrigin(double x, double y) {
  const double w = vpRight - vpLeft, h = vpBottom - vpTop;
  vpLeft = x;
  vpTop = y;
  vpRight = x + w;
  vpBottom = y + h;
  Update();
}

void MapModeState::SetWindowExtent(double cx, double cy) {
  winRight = winLeft + cx;
  winBottom = winTop + cy;
  Update();
}

void MapModeState::SetViewportExtent(double cx, double cy) {
  vpRight = vpLeft + cx;
  vpBottom = vpTop + cy;
  Update();
}

void MapModeState::ScaleViewport(double xn, double xd, double yn, double yd) {
  // A zero denominator is refused, as the system refuses it.
  if (xd == 0 || yd == 0) return;
  vpRight = vpLeft + xn * (vpRight - vpLeft) / xd;
  vpBottom = vpTop + yn * (vpBottom - vpTop) / yd;
  Update();
}

void MapModeState::ScaleWindow(double xn, double xd, double yn, double yd) {
  if (xd == 0 || yd == 0) return;
  winRight = winLeft + xn * (effRight - effLeft) / xd;
  winBottom = winTop + yn * (effBottom - effTop) / yd;
  Update();
}

void MapModeState::MapPoint(double& x, double& y) const {
  x = (x - effLeft) * scaleX + vpLeft;
  y = (y - effTop) * scaleY + vpTop;
}

void MapModeState::ApplyTo(PDFMatrix& m) const {
  double tx = 0, ty = 0;
  MapPoint(tx, ty);
  m.Concat(scaleX, 0, 0, scaleY, tx, ty);
}

}  // namespace ZADADU
