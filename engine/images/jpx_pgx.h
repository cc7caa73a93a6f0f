// PGX files (one gray component, the JPEG 2000 test format): a reader of
// our own, since the JPEG 2000 library reads only code streams and JP2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/result.h"

namespace ZADADU {

struct PGXImage {
  uint32_t width = 0, height = 0;
  uint32_t precision = 0;
  bool isSigned = false;
  std::vector<int32_t> samples;  // row by row
};

// Parses the header ("PG ML|LM [+|-] depth width height") and, unless
// headerOnly, the samples. A damaged or short file gives the read error.
EngineResult ReadPGX(const uint8_t* data, size_t size, bool headerOnly, PGXImage& out);

}  // namespace ZADADU
