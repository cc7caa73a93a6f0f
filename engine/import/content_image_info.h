// An image of page content described for a caller: its pixels decoded
// into device samples of 8 bits, or its data as stored when they stay
// compressed.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/result.h"
#include "kestrova.h"

namespace ZADADU {

class CPDFImage;

// Fills info for the image (clearing it first; InlineImage and the
// resolution are the caller's). decodeAll: JPEG and JPEG 2000 data are
// decoded too. pixels receives the decoded samples that info.Buffer points
// to. 0, 1 for an image the engine made (not described here), or a
// negative code (only out of memory; data that do not decode are handed
// out as stored).
EngineResult GetImageInfo(CPDFImage* image, bool decodeAll, TPDFImage& info, std::vector<uint8_t>& pixels);

}  // namespace ZADADU
