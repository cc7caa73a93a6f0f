// The loading path of JPEG files into a document image: the compressed
// data is taken over as DCT data when nothing asks for new pixels, else
// the file is decoded.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "foundation/stream.h"
#include "images/image.h"

namespace ZADADU {

// What the document image asks of a JPEG file.
struct JPEGLoadRequest {
  // Target colour-space kind: 0 RGB, 1 CMYK, 2 gray, 3 CalGray, 4 CalRGB,
  // 5 Lab, 6 ICCBased, 8 Indexed, 9 Separation, 10 DeviceN.
  int32_t targetKind = 0;
  uint32_t iccComponents = 0;  // components of an ICCBased target's profile
  bool negativeQuality = false;
};

// True when a JPEG of this layout can stand as DCT data for the kind.
bool JPEGFitsTarget(uint32_t bitsPerPixel, int32_t targetKind, uint32_t iccComponents);

// Loads page `page` of the JPEG file in `stream` into `image`, which keeps
// the resolution it was given. Taking over: the image is pre-encoded, its
// encoded stream holds a lossless copy of the file and its pixel buffer
// only the layout; the result is 1 and the caller's filter becomes DCT.
// Decoding: the pixels are read as for any file; the result is 0. width
// and height are the placed size in points.
EngineResult CopyOrDecodeJPEG(CImage& image, CStream& stream, int32_t page, double width,
                              double height, const JPEGLoadRequest& request);

}  // namespace ZADADU
