// CImageWriter: common base of the writers that encode a pixel buffer into
// a CStream as an image file or as the encoded data of an image XObject.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/result.h"
#include "foundation/stream.h"
#include "images/pixel_buffer.h"

namespace ZADADU {

// A pixel depth the writer does not take.
constexpr EngineResult kImgWriterDepth = MakeError(kErrState, 1105);

class CImageWriter {
 public:
  // The target is not owned.
  explicit CImageWriter(CStream& target) : target_(target) {}
  virtual ~CImageWriter() = default;
  CImageWriter(const CImageWriter&) = delete;
  CImageWriter& operator=(const CImageWriter&) = delete;

  virtual EngineResult Write(CPixelBuffer& pixels, int32_t compression, int32_t level,
                             int32_t quality) = 0;
  virtual EngineResult Close() { return 0; }
  virtual const char* GetExtensionA() const = 0;
  virtual const char16_t* GetExtensionW() const = 0;
  virtual int32_t GetFormat() const = 0;
  virtual void SetResolution(int32_t x, int32_t y) {
    xResolution_ = x;
    yResolution_ = y;
  }

 protected:
  CStream& target_;
  int32_t xResolution_ = 72;
  int32_t yResolution_ = 72;
};

// Sizes a buffer for one converted row; false when memory ran out.
inline bool SizeRowBuffer(std::vector<uint8_t>& row, uint64_t bytes) noexcept {
  try {
    row.resize(size_t(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Copies one row of `width` pixels of `inBytes` bytes each into `out` as
// `outBytes` bytes each (3 or 4), putting blue-green-red pixels into
// red-green-blue order; a fourth input byte is kept only when outBytes is 4.
inline void CopyRowAsRGB(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t inBytes,
                         uint32_t outBytes, bool bgr) {
  for (uint32_t x = 0; x < width; ++x, in += inBytes, out += outBytes) {
    out[0] = bgr ? in[2] : in[0];
    out[1] = in[1];
    out[2] = bgr ? in[0] : in[2];
    if (outBytes == 4) out[3] = inBytes == 4 ? in[3] : 0xFF;
  }
}

}  // namespace ZADADU
