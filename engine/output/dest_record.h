// DestRecord: a destination of the output document.
#pragma once

#include <cstdint>

namespace ZADADU {

// Fit types and the coordinates each uses: 0 XYZ (left, top, zoom), 1 Fit,
// 2 FitH (top), 3 FitV (left), 4 FitR (left, bottom, right, top), 5 FitB,
// 6 FitBH (top), 7 FitBV (left).
// The page index of a destination whose page was deleted.
constexpr int32_t kNoPage = -1;
// The page index of a destination into a page of an import file that did
// not come: its holder goes without it, and nothing is reported.
constexpr int32_t kNoImportedPage = -2;
// Page indexes from here down: a page of the open import file that has not
// come yet, kPendingPage minus its index in the file.
constexpr int32_t kPendingPage = -3;

struct DestRecord {
  int32_t pageIndex = 0;  // from 0
  double coords[4] = {0, 0, 0, 0};
  int32_t fitType = 0;
};

}  // namespace ZADADU
