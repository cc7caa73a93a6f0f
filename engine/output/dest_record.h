// DestRecord: a destination of the output document.
#pragma once

#include <cstdint>

namespace ZADADU {

// Fit types and the coordinates each uses: 0 XYZ (left, top, zoom), 1 Fit,
// 2 FitH (top), 3 FitV (left), 4 FitR (left, bottom, right, top), 5 FitB,
// 6 FitBH (top), 7 FitBV (left).
// The page index of a destination whose page was deleted.
constexpr int32_t kNoPage = -1;

struct DestRecord {
  int32_t pageIndex = 0;  // from 0
  double coords[4] = {0, 0, 0, 0};
  int32_t fitType = 0;
};

}  // namespace ZADADU
