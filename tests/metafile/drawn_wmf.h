// A placeable Windows metafile drawn by the raster replay into a
// 100 x 100 pixel bitmap, for tests that read its pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "metafile/emf_converter.h"
#include "platform/raster_sink.h"

namespace zizi_test {

struct DrawnWmf {
  explicit DrawnWmf(const std::vector<uint8_t>& wmf)
      : bytes(wmf), converter(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr) {
    loaded = converter.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 100, 100);
    if (loaded < 0) return;
    int32_t w = 0, h = 0;
    ZADADU::PDFMatrix toPixels;
    converter.BitmapGeometry(72, w, h, toPixels);
    sink = std::make_unique<ZADADU::CRasterSink>(w, h, 1.0);
    EXPECT_EQ(converter.ReplayInto(*sink, toPixels, nullptr), 0);
  }
  uint32_t At(int x, int y) const { return sink ? sink->PixelAt(x, y) : 0xDEAD; }

  std::vector<uint8_t> bytes;
  ZADADU::CEMFConverter converter;
  int32_t loaded = 0;
  std::unique_ptr<ZADADU::CRasterSink> sink;
};

}  // namespace zizi_test
