/*
 * Encodes a 1-bit image as CCITT fax data by letting libtiff write a TIFF into the target and then
 * cutting off what follows the pixel data. The order of flush, position, close, truncate and seek
 * is what leaves just the header and the fax data.
 */
#include "images/ccitt_encoder.h"

#include "images/image_errors.h"
#include "images/tiff_stream.h"
#include "images/tiff_writer.h"

namespace ZADADU {

EngineResult CFaxWriter::Write(CPixelBuffer& px, int32_t compression, int32_t, int32_t) {
  if (px.BitsPerPixel() != 1) return kImgWriterDepth;
  if (compression != 2 && compression != 3) return kImgEnumUndefined;
  if (!px.Pixels() || px.Width() == 0 || px.Height() == 0) return kImgInvalidValue;
  const int64_t start = target_.Tell();
  CTIFFStream tiff(target_, "CTIFFStream", "w");
  if (!tiff) return kCompressError;
  TIFF* t = tiff.Get();
  SetCommonTIFFTags(t, px.Width(), px.Height());
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
               px.MinIsWhite() ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  if (compression == 2) {
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);
  } else {
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  }
  if (EngineResult r = WriteTIFFScanlines(t, px, false, false); r < 0) return r;
  // Pushes out what libtiff still buffers; otherwise the position read next could fall short of
  // the last fax bytes.
  if (!TIFFFlushData(t)) return kCompressError;
  const int64_t end = target_.Tell();
  if (!tiff.Close() || end < start || end > 0xFFFFFFFF) return kCompressError;
  // Drop the directory libtiff wrote behind the data.
  target_.Truncate(uint32_t(end));
  // Closing moved the stream beyond the cut, so later output must restart at the new end.
  target_.Seek(uint32_t(end));
  return 0;
}

}  // namespace ZADADU
