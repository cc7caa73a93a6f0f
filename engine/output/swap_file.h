// The document's swap file: finished page contents move to a temporary file
// once the bytes of content held in memory pass a threshold.
#pragma once

#include <cstdint>

#include "foundation/stream.h"

namespace ZADADU {

struct CSwapFile {
  uint8_t enabled = 0;
  int32_t memUsed = 0;  // bytes of page content kept in memory
  CStream stream;       // on a temporary file
  int32_t threshold = 0;
  // A write that failed switched the file off (enabled 0) and left its data
  // in memory; the document tells its caller once and clears this.
  bool failurePending = false;
};

}  // namespace ZADADU
