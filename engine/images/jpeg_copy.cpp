/*
 * Decides whether a JPEG file's DCT data goes into a document image as it is or has to be decoded
 * to pixels. The header is read first and gives the image a pixel layout without pixels, from
 * which the target size is worked out. The stream then returns to where it stood, and the file is
 * either transcoded into the image's encoded stream or read as a page.
 */
#include "images/jpeg_copy.h"

#include "images/image_errors.h"
#include "images/jpeg_reader.h"

namespace ZADADU {

bool JPEGFitsTarget(uint32_t bits, int32_t kind, uint32_t iccComponents) {
  switch (kind) {
    case 0:  // RGB
    case 4:  // CalRGB
      return bits == 24;
    case 1:  // CMYK
      return bits == 32;
    case 2:  // gray
    case 3:  // CalGray
      // One component reports 8 bits and fits; two components report 16 and do not.
      return bits >= 2 && bits <= 15;
    case 6:  // ICCBased
      return (iccComponents == 1 && bits >= 2 && bits <= 15) || (iccComponents == 3 && bits == 24);
    default:
      return false;
  }
}

EngineResult CopyOrDecodeJPEG(CImage& image, CStream& stream, int32_t page, double width,
                              double height, const JPEGLoadRequest& request) {
  const int64_t start = stream.Tell();
  if (start < 0 || start > 0xFFFFFFFF) return kImgReadError;
  if (!image.Reader() || image.Reader()->GetFormat() != kFormatJPEG) {
    const EngineResult r = image.CreateReader(stream);
    if (r < 0) return r;
    if (r != 1) return kImgUnsupportedFormat;
  }
  CImageReader* reader = image.Reader();
  EngineResult r = reader->ReadInfo(stream, page);
  if (r < 0) return r;
  const uint32_t bits = reader->GetBitsPerPixel();
  uint8_t* none = nullptr;
  uint32_t noneSize = 0;
  uint8_t* noPalette = nullptr;
  // Attached without pixels, so that the dimensions and depth are in place before the target size
  // is calculated and a path is chosen.
  r = image.Pixels().Attach(none, noneSize, false, reader->GetWidth(), reader->GetHeight(),
                            int32_t(CPixelBuffer::RowBytes(bits, reader->GetWidth(), 8)),
                            uint8_t(bits), reader->IsBGR(), reader->IsCMYK(),
                            reader->IsMinIsWhite(), noPalette, 0, false);
  if (r < 0) return r;
  r = image.CalcTargetSize(width, height);
  if (r < 0) return r;
  const bool resample = r > 0;
  // ReadInfo has consumed the header, and both paths below parse the file from its start.
  stream.Seek(uint32_t(start));

  if (request.negativeQuality || resample ||
      !JPEGFitsTarget(bits, request.targetKind, request.iccComponents))
    return image.ReadPage(stream, page, width, height, image.Resolution(), nullptr, false);

  image.SetPreEncoded(true);
  image.SetOutputSizeFromPixels(width, height);
  CStream& encoded = image.Encoded();
  const int64_t size = stream.GetSize() - start;
  if (size > 0 && size <= 0x7FFFFFFF) encoded.Reserve(uint32_t(size));
  encoded.SetBlockSize(8192);
  if ((r = CJPEGReader::Transcode(stream, encoded)) < 0) return r;
  encoded.ShrinkToFit();
  return 1;
}

}  // namespace ZADADU
