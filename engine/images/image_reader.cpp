/*
 * Owns the pixel block and palette of a decoded page until they are handed on. Derived readers
 * allocate through AllocPixels and AllocPalette; the Take methods then move the blocks out, and
 * whatever is left is freed with the object. ReadRestOfStream stands apart and gathers a stream's
 * remaining bytes into a vector.
 */
#include "images/image_reader.h"

#include <cstdlib>
#include <new>

#include "images/image_errors.h"

namespace ZADADU {

CImageReader::CImageReader() = default;

CImageReader::~CImageReader() { FreeData(); }

void CImageReader::FreeData() {
  std::free(pixels_);
  pixels_ = nullptr;
  pixelSize_ = 0;
  std::free(palette_);
  palette_ = nullptr;
  paletteCount_ = 0;
}

// Clearing the members completes the handover: FreeData later frees null, and the caller must
// release the block with free.
void CImageReader::TakePixels(uint8_t*& pixels, uint32_t& size) {
  pixels = pixels_;
  size = pixelSize_;
  pixels_ = nullptr;
  pixelSize_ = 0;
}

void CImageReader::TakePalette(uint8_t*& palette, uint32_t& count) {
  palette = palette_;
  count = paletteCount_;
  palette_ = nullptr;
  paletteCount_ = 0;
}

void CImageReader::Release() { delete this; }

const uint8_t* CImageReader::GetPalette(uint32_t& count) const {
  count = paletteCount_;
  return palette_;
}

int32_t CImageReader::GetPageCount(CStream&) { return 1; }

void CImageReader::GetResolution(float& x, float& y) const {
  x = 72.0f;
  y = 72.0f;
}

EngineResult CImageReader::ReadResolution(CStream&, int32_t, int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  return 0;
}

EngineResult CImageReader::AllocPixels(uint64_t size) {
  std::free(pixels_);
  pixels_ = nullptr;
  pixelSize_ = 0;
  // Tested before the cast to 32 bits; on failure the earlier block is already gone.
  if (size > kMaxPixelBlockBytes) return kOutOfMemory;
  // Size 0 still allocates one byte, so null can only mean failure.
  pixels_ = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  if (!pixels_) return kOutOfMemory;
  pixelSize_ = static_cast<uint32_t>(size);
  return 0;
}

EngineResult CImageReader::AllocPalette(uint32_t count) {
  std::free(palette_);
  paletteCount_ = 0;
  // For example, 256 entries take 768 bytes.
  palette_ = static_cast<uint8_t*>(std::calloc(count ? size_t{count} * 3 : 1, 1));
  if (!palette_) return kOutOfMemory;
  paletteCount_ = count;
  return 0;
}

EngineResult ReadRestOfStream(CStream& stream, std::vector<uint8_t>& out, uint64_t limit) {
  out.clear();
  try {
    // Room for all of it at once: grown step by step, the bytes would be
    // held up to three times over while the largest step copies them.
    const int64_t size = stream.GetSize(), at = stream.Tell();
    if (at >= 0 && size > at && uint64_t(size - at) <= limit) out.reserve(size_t(size - at));
    uint8_t chunk[65536];
    for (;;) {
      const int32_t n = stream.Read(chunk, sizeof chunk);
      if (n <= 0) break;
      // Tested before appending, so out never exceeds the limit, though earlier chunks stay in it
      // on error.
      if (out.size() + uint64_t(n) > limit) return kImgReadError;
      out.insert(out.end(), chunk, chunk + n);
      // A short chunk counts as the end: 70000 bytes arrive as 65536, then 4464.
      if (uint32_t(n) < sizeof chunk) break;
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

}  // namespace ZADADU
