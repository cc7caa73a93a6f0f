// Common base of the image readers: one page of an image file held in a
// CStream is decoded into a pixel block and a palette that the image object
// then takes over.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/result.h"
#include "foundation/stream.h"

namespace ZADADU {

// Reader format ids; also the result of format detection.
enum ImageFormat : int32_t {
  kFormatUnknown = 0,
  kFormatBMP = 1,
  kFormatGIF = 2,
  kFormatJPEG = 3,
  kFormatJPEG2000 = 4,
  kFormatPGX = 5,
  kFormatPNG = 6,
  kFormatPSD = 7,
  kFormatTIFF = 8,
};

class CImageReader {
 public:
  CImageReader();
  virtual ~CImageReader();
  CImageReader(const CImageReader&) = delete;
  CImageReader& operator=(const CImageReader&) = delete;

  // Hand the decoded block (malloc'd) over; the reader forgets it.
  virtual void TakePixels(uint8_t*& pixels, uint32_t& size);
  // Hand the palette (3 bytes per entry, R, G, B; malloc'd) over.
  virtual void TakePalette(uint8_t*& palette, uint32_t& count);
  virtual void Release();
  virtual uint16_t GetBitsPerPixel() const { return bitsPerPixel_; }
  virtual const uint8_t* GetPalette(uint32_t& count) const;
  virtual int32_t GetFormat() const = 0;
  virtual uint32_t GetHeight() const { return height_; }
  virtual CStream& GetStream() { return side_; }
  virtual int32_t GetPageCount(CStream& stream);
  virtual bool IsBGR() const { return false; }
  virtual bool IsCMYK() const { return false; }
  virtual bool IsMinIsWhite() const { return false; }
  virtual void GetResolution(float& x, float& y) const;
  // Row stride; negative when the rows are stored bottom-up.
  virtual int32_t GetBytesPerRow() const { return bytesPerRow_; }
  virtual uint32_t GetWidth() const { return width_; }
  virtual bool HasData() { return side_.GetBufferSize() > 0; }
  virtual EngineResult ReadInfo(CStream& stream, int32_t page) = 0;
  virtual EngineResult ReadImage(CStream& stream, int32_t page) = 0;
  // Whole pixels per inch; 0, 0 when unknown.
  virtual EngineResult ReadResolution(CStream& stream, int32_t page, int32_t& x, int32_t& y);

 protected:
  // Allocates a zeroed pixel block of `size` bytes (freeing an earlier one).
  EngineResult AllocPixels(uint64_t size);
  EngineResult AllocPalette(uint32_t count);
  void FreeData();

  CStream side_{1};
  uint16_t bitsPerPixel_ = 0;
  uint8_t* pixels_ = nullptr;
  uint32_t pixelSize_ = 0;
  uint8_t* palette_ = nullptr;
  uint32_t paletteCount_ = 0;
  uint32_t height_ = 0;
  uint32_t width_ = 0;
  int32_t bytesPerRow_ = 0;
};

// Reads the stream from its position to its end (at most `limit` bytes).
EngineResult ReadRestOfStream(CStream& stream, std::vector<uint8_t>& out,
                              uint64_t limit = 0x40000000);

// Little- and big-endian reads from a byte block whose bounds the caller checked.
inline uint32_t LE16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t LE32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint32_t BE16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
inline uint32_t BE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace ZADADU
