// Shared body of the image reader fuzz targets: decode, then hand the
// pixels to a pixel buffer and convert them, as the image object does.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "foundation/stream.h"
#include "images/image_reader.h"
#include "images/pixel_buffer.h"

namespace zizi_fuzz {

inline void DecodeAndConvert(ZADADU::CImageReader& reader, const uint8_t* data, size_t size,
                             int32_t page) {
  using namespace ZADADU;
  CStream stream(128);
  stream.SetBuffer(const_cast<uint8_t*>(data), uint32_t(size));
  // Both run whatever the other says: they check the header separately.
  (void)reader.ReadInfo(stream, page);
  stream.Seek(0);
  if (reader.ReadImage(stream, page) < 0) return;
  uint8_t* pixels = nullptr;
  uint32_t pixelSize = 0;
  uint8_t* palette = nullptr;
  uint32_t count = 0;
  reader.TakePixels(pixels, pixelSize);
  reader.TakePalette(palette, count);
  if (reader.GetBitsPerPixel() > 32) {
    std::free(pixels);
    std::free(palette);
    return;
  }
  CPixelBuffer buf;
  if (buf.Attach(pixels, pixelSize, false, reader.GetWidth(), reader.GetHeight(),
                 reader.GetBytesPerRow(), uint8_t(reader.GetBitsPerPixel()), reader.IsBGR(),
                 reader.IsCMYK(), reader.IsMinIsWhite(), palette, count, false) < 0)
    return;
  // Sparse formats (RLE) can describe large blank images cheaply; keep the
  // per-pixel passes to sizes the fuzzer can afford.
  if (uint64_t{buf.Width()} * buf.Height() > 1 << 18) return;
  InkBounds bounds;
  buf.FindInkBounds(0, bounds);
  buf.ConvertToRGB(0xFFFFFF, 0, 32);
}

}  // namespace zizi_fuzz
