// The rectangle of an annotation or article bead: the caller's rectangle
// turned with the page and mapped into the page's space.
#include <algorithm>

#include "document/pdf.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {

void CPDF::CalcAnnotRect(double rect[4], const CPage* page, double x, double y, double w, double h) {
  int32_t r = page != nullptr ? page->rotate : 0;
  const bool turned = page != nullptr && page->GetOrientationFlag();
  // A page turned by the orientation operations draws unturned already.
  if (turned) r = 0;
  double ax, ay, bx, by;
  if (GetPageCoords() == 1) {
    switch (r) {
      case 90: case -270: ax = x, ay = y - w, bx = x + h, by = y; break;
      case 180: case -180: ax = x + w, ay = y + h, bx = x, by = y; break;
      case 270: case -90: ax = x, ay = y + w, bx = x - h, by = y; break;
      default: ax = x, ay = y + h, bx = x + w, by = y; break;
    }
  } else {
    switch (r) {
      case 90: case -270: ax = x, ay = y + w, bx = x - h, by = y; break;
      case 180: case -180: ax = x - w, ay = y - h, bx = x, by = y; break;
      case 270: case -90: ax = x + h, ay = y - w, bx = x, by = y; break;
      default: ax = x, ay = y, bx = x + w, by = y + h; break;
    }
  }
  if (contentWriter != nullptr) {
    contentWriter->Matrix().TransformPoint(ax, ay);
    contentWriter->Matrix().TransformPoint(bx, by);
  }
  rect[0] = std::min(ax, bx);
  rect[1] = std::min(ay, by);
  rect[2] = std::max(ax, bx);
  rect[3] = std::max(ay, by);
}

}  // namespace ZADADU
