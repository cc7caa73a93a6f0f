// CImage: one image on its way into the document. Recognises the format of
// an image file or buffer, reads a page into its pixel buffer, crops,
// resamples and converts the pixels for the target colour space, encodes
// them and keeps the encoded bytes in memory or in the swap file.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/result.h"
#include "foundation/stream.h"
#include "images/image_reader.h"
#include "images/packed_dib_header.h"
#include "images/pixel_buffer.h"
#include "images/swapped_data.h"

namespace ZADADU {

enum CompressionFilter : int32_t {
  kFilterFlate = 0,
  kFilterDCT = 1,
  kFilterCCITT3 = 2,
  kFilterCCITT4 = 3,
  kFilterJPX = 7,
};

// What the image reads of a metafile bitmap description.
struct DibSource {
  int32_t kind = 0;
  PackedColor colour1 = 0xFFFFFF;  // set bits of a 1-bit bitmap
  PackedColor colour0 = 0;         // clear bits
  uint32_t rasterOp = 0xCC0020;
  int32_t stretchMode = 0;
  const uint8_t* bits = nullptr;  // packed bitmap: info header, table, pixels
  uint32_t size = 0;
  bool flipRows = false;
  bool flipBeforeCrop = false;
  const uint8_t* palette = nullptr;  // logical palette, 4 bytes per entry R, G, B, flags
  uint32_t paletteCount = 0;
  double width = 0, height = 0;  // destination size in points
  const DibSource* mask = nullptr;
  bool invertMask = false;  // a mask (kind 10) shows the image where its bits are clear
  uint32_t usage = kDibUsageUnknown;  // the record's colour usage
};

// Reads a reader's page count, size, depth or resolution.
struct ImageInfo {
  uint32_t width = 0, height = 0, bitsPerPixel = 0;
  bool under16 = false;
};

// The filter Encode uses for a pixel layout and the filter asked for.
int32_t ChooseFilter(uint8_t bitsPerPixel, uint32_t paletteCount, int32_t asked);

class CImage {
 public:
  CImage();
  virtual ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  virtual uint8_t GetBitsPerPixel() const { return pixels_.BitsPerPixel(); }
  virtual uint8_t* GetPixelData() const { return pixels_.TopRow(); }
  virtual int32_t GetColorSpace() const { return colorSpace_; }
  virtual const uint8_t* GetPalette() const { return pixels_.Palette(); }
  virtual uint32_t GetImageTag() const { return imageTag_; }
  virtual uint32_t GetHeight() const { return pixels_.Height(); }
  virtual PackedColor GetTransparentColorFor(int32_t colorSpace) const;
  virtual PackedColor GetTransparentColor() const { return GetTransparentColorFor(colorSpace_); }
  virtual EngineResult CountBufferPages(const uint8_t* buffer, uint32_t size);
  virtual EngineResult CountFilePages(const char* path);
  virtual bool IsBGR() const { return pixels_.Reversed(); }
  virtual bool NeedsExpansion() const;
  virtual PackedColor GetMaskLimit() const;
  virtual bool IsMinIsWhite() const { return pixels_.MinIsWhite(); }
  virtual double GetOutputHeight() const { return outputHeight_; }
  virtual double GetOutputWidth() const { return outputWidth_; }
  virtual int32_t GetBytesPerRow() const { return pixels_.Stride(); }
  virtual uint32_t GetEncodedSize() { return encoded_.GetBufferSize(); }
  virtual bool IsTopDown() const { return pixels_.Stride() > 0; }
  virtual bool GetUseTransparency() const { return useTransparency_; }
  virtual PackedColor GetTransparentColorValue() const { return transparentColor_; }
  virtual uint32_t GetWidth() const { return pixels_.Width(); }
  virtual void SetOutputOptions(int32_t filter, int32_t level, int32_t defaultDepth,
                                int32_t jpegQuality, bool resampleToResolution,
                                bool useTransparency, PackedColor transparentColor);
  virtual EngineResult LoadDIB(const DibSource& record, double resolution, int32_t colorSpace,
                               const PixelRect* cropRect);
  virtual EngineResult LoadFromStream(CStream& stream, int32_t page, double width,
                                      double height, double resolution, int32_t colorSpace);
  // Raw rows, 4-byte aligned, B, G, R byte order, bottom-up when height > 0;
  // used in place. Palette entries (4 bytes each: B, G, R, unused) follow
  // the rows.
  virtual EngineResult CreateFromPixels(uint8_t* buffer, int32_t bitsPerPixel,
                                        int32_t paletteCount, int32_t width, int32_t height,
                                        double outWidth, double outHeight, double resolution,
                                        int32_t colorSpace);
  // The next CreateFromPixels, and only that one, takes over the caller's
  // rows, a block from malloc of `bytes` bytes (even when it fails): it
  // converts and predicts them in place and frees them, instead of working
  // in a copy; 0: the rows are the caller's and only read.
  void GivePixels(uint32_t bytes) { givenBytes_ = bytes; }
  virtual EngineResult ReadBufferInfo(const uint8_t* buffer, uint32_t size, int32_t page,
                                      ImageInfo& info);
  virtual EngineResult ReadFileInfo(const char* path, int32_t page, ImageInfo& info);
  virtual EngineResult ReadBufferResolution(const uint8_t* buffer, uint32_t size, int32_t page,
                                            int32_t& x, int32_t& y);
  virtual EngineResult ReadFileResolution(const char* path, int32_t page, int32_t& x,
                                          int32_t& y);
  virtual void SetMonoColors(PackedColor foreground, PackedColor background);
  virtual void SetImageTag(uint32_t value) { imageTag_ = value; }
  virtual void SetSwapFile(CSwapFile* file) { swapFile_ = file; }
  virtual void SetScaleFactors(double x, double y) { scaleX_ = x, scaleY_ = y; }
  virtual void SetOutputSize(uint32_t pixelWidth, uint32_t pixelHeight, double width,
                             double height);
  virtual void SetOutputSizeFromPixels(double width, double height);
  virtual EngineResult WriteEncodedData(CStream& target);
  virtual EngineResult SwapOut();
  virtual EngineResult PrepareForOutput();
  // 1 for JPEG, 0 for the other formats, or a negative code.
  virtual EngineResult CreateReader(CStream& stream);
  virtual int32_t DetectFormat(CStream& stream);
  virtual EngineResult ReadPage(CStream& stream, int32_t page, double width, double height,
                                double resolution, const PixelRect* cropRect, bool flipRows);
  // The resample flag (0 or 1), or kImgInvalidValue for a target that is
  // not finite or too large.
  virtual EngineResult CalcTargetSize(double width, double height);

  CPixelBuffer& Pixels() { return pixels_; }
  CStream& Encoded() { return encoded_; }
  CImageReader* Reader() const { return reader_.get(); }
  int32_t Filter() const { return filter_; }
  bool ResampleNeeded() const { return resampleNeeded_; }
  uint32_t TargetWidth() const { return targetWidth_; }
  uint32_t TargetHeight() const { return targetHeight_; }
  int16_t TransparentIndex() const { return transparentIndex_; }
  double Resolution() const { return resolution_; }
  void SetPreEncoded(bool on) { preEncoded_ = on; }

 protected:
  struct ReaderDeleter {
    void operator()(CImageReader* r) const {
      if (r) r->Release();
    }
  };
  using ReaderPtr = std::unique_ptr<CImageReader, ReaderDeleter>;

  // Opens a file or wraps a buffer and creates its reader.
  EngineResult OpenSource(CStream& stream, const char* path, const uint8_t* buffer,
                          uint32_t size);

  PackedColor monoForeground_ = 0xFFFFFF;
  int32_t colorSpace_ = 0;
  int32_t filter_ = kFilterDCT;
  int32_t level_ = 1;
  ReaderPtr reader_;
  int32_t defaultDepth_ = 24;
  bool negativeQuality_ = false;
  PackedColor monoBackground_ = 0;
  uint32_t imageTag_ = 0;
  CPixelBuffer pixels_;
  CStream encoded_{32768};
  int32_t jpegQuality_ = 100;
  bool resampleNeeded_ = false;
  uint32_t targetHeight_ = 0, targetWidth_ = 0;
  bool preEncoded_ = false;
  uint32_t givenBytes_ = 0;
  double resolution_ = 150.0;
  bool resampleToResolution_ = false;
  double outputHeight_ = 1.0, outputWidth_ = 1.0;
  double scaleX_ = 1.0, scaleY_ = 1.0;
  CSwapFile* swapFile_ = nullptr;
  SwappedData swap_;
  bool useTransparency_ = false;
  PackedColor transparentColor_ = 0xFFFFFF;
  int16_t transparentIndex_ = -1;
};

}  // namespace ZADADU
