/*
 * Writes pixel buffers as the pages of one TIFF. Each Write checks the buffer and the compression,
 * opens the TIFF if none is open, sets the tags, then passes the rows to libtiff and ends the
 * directory. The open TIFF is the state carried from page to page, until Close finishes it and
 * drops it.
 */
#include "images/tiff_writer.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "images/image_errors.h"
#include "images/tiff_stream.h"

namespace ZADADU {

namespace {

// The first line of the library's version text.
const char* SoftwareText() {
  // Built once and kept for the life of the program, so the returned pointer stays valid. Without
  // a line break, find gives npos and the whole text is kept.
  static const std::string text = [] {
    std::string v = TIFFGetVersion();
    return v.substr(0, v.find('\n'));
  }();
  return text.c_str();
}

}  // namespace

void SetCommonTIFFTags(TIFF* t, uint32_t width, uint32_t height) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_VOID);
  // As many rows per strip as the image is high puts the page in a single strip.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
}

// The caller's pixels stay unchanged, since only the scratch row is altered. If both flags are
// set, invert wins; Write never sets both, as one needs 1 bit and the other 24.
EngineResult WriteTIFFScanlines(TIFF* t, const CPixelBuffer& px, bool invert, bool bgr) {
  const uint64_t rowBytes = CPixelBuffer::RowBytes(px.BitsPerPixel(), px.Width(), 8);
  std::vector<uint8_t> scratch;
  if (!SizeRowBuffer(scratch, rowBytes)) return kOutOfMemory;
  const RowView rows = px.View();
  for (uint32_t y = 0; y < px.Height(); ++y) {
    const uint8_t* row = rows.Row(y);
    if (invert)
      for (uint64_t i = 0; i < rowBytes; ++i) scratch[i] = uint8_t(~row[i]);
    else if (bgr)
      CopyRowAsRGB(row, scratch.data(), px.Width(), 3, 3, true);
    else
      std::memcpy(scratch.data(), row, size_t(rowBytes));
    if (TIFFWriteScanline(t, scratch.data(), y, 0) < 0) return kCompressError;
  }
  return 0;
}

CTIFFWriter::CTIFFWriter(CStream& target) : CImageWriter(target) {}

// Defined here because unique_ptr needs the complete CTIFFStream to delete it.
CTIFFWriter::~CTIFFWriter() = default;

EngineResult CTIFFWriter::Write(CPixelBuffer& px, int32_t compression, int32_t level,
                                int32_t quality) {
  const uint8_t bits = px.BitsPerPixel();
  // Rejected input returns before the TIFF is opened, so a bad first page writes nothing to the
  // target.
  if (!(bits == 1 || (bits == 8 && px.PaletteCount() == 0) || bits == 24 ||
        (bits == 32 && !px.Reversed())))
    return kImgWriterDepth;
  if (!px.Pixels() || px.Width() == 0 || px.Height() == 0) return kImgInvalidValue;
  uint16_t scheme;
  switch (compression) {
    case 0:
    case 6:
      scheme = COMPRESSION_DEFLATE;
      break;
    case 1:
      scheme = COMPRESSION_JPEG;
      break;
    case 2:
      scheme = COMPRESSION_CCITTFAX3;
      break;
    case 3:
      scheme = COMPRESSION_CCITTFAX4;
      break;
    case 4:
      scheme = COMPRESSION_LZW;
      break;
    default:
      return kImgEnumUndefined;
  }
  // Later pages reuse the open TIFF. If opening failed, the empty object stays, and further calls
  // return the compress error until Close resets it.
  if (!tiff_) {
    tiff_.reset(new (std::nothrow) CTIFFStream(target_, "CTIFFStream", "w"));
    if (!tiff_) return kOutOfMemory;
  }
  if (!*tiff_) return kCompressError;
  TIFF* t = tiff_->Get();
  const uint32_t width = px.Width(), height = px.Height();
  SetCommonTIFFTags(t, width, height);
  TIFFSetField(t, TIFFTAG_SOFTWARE, SoftwareText());
  TIFFSetField(t, TIFFTAG_XRESOLUTION, float(xResolution_));
  TIFFSetField(t, TIFFTAG_YRESOLUTION, float(yResolution_));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // 1-bit pages are always tagged min-is-white, so a buffer with the opposite meaning has its bits
  // flipped: 0xF0 is written as 0x0F.
  const bool invert = bits == 1 && !px.MinIsWhite();
  const bool bgr = bits == 24 && px.Reversed();
  switch (bits) {
    case 1:
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      break;
    case 8:
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      break;
    case 24:
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      break;
    default:
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
      if (px.IsCMYK()) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
      } else {
        // Readers need to be told what the fourth sample is.
        const uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
      }
      break;
  }
  // Must come before the quality and mode tags below, which libtiff knows only once the codec is
  // chosen.
  TIFFSetField(t, TIFFTAG_COMPRESSION, scheme);
  if (scheme == COMPRESSION_DEFLATE) {
    // Levels other than 0, 2 and 3 give -1, zlib's default.
    const int zip = level == 0 ? 0 : level == 2 ? 1 : level == 3 ? 9 : -1;
    TIFFSetField(t, TIFFTAG_ZIPQUALITY, zip);
  } else if (scheme == COMPRESSION_JPEG) {
    // Values above 100 are taken as tenths: 850 becomes 85. Zero or less becomes 100.
    int q = quality > 100 ? quality / 10 : quality;
    if (q <= 0) q = 100;
    TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, JPEGTABLESMODE_QUANT);
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, q);
    // Raw mode makes libtiff take the samples as they are, without converting to or from RGB.
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
  }
  if (EngineResult r = WriteTIFFScanlines(t, px, invert, bgr); r < 0) return r;
  // Ends this page and starts an empty directory, which is why each Write sets all its tags again.
  if (!TIFFWriteDirectory(t)) return kCompressError;
  return 0;
}

// Write errors that show up only while the file is being finished are reported here; the
// destructor would lose them. A second call returns 0, and a Write after Close starts a new TIFF
// at the target's current position.
EngineResult CTIFFWriter::Close() {
  if (!tiff_) return 0;
  const bool ok = tiff_->Close();
  tiff_.reset();
  return ok ? 0 : kCompressError;
}

}  // namespace ZADADU
