#include "images/jpeg_reader.h"

#include <cstring>

#include "images/image_errors.h"
#include "images/jpeg_glue.h"

// After jpeglib.h, which jpeg_glue.h brings.
#include <jerror.h>

namespace ZADADU {

namespace {

constexpr EngineResult kLibraryError = kReadError;  // "Error reading file!"

// The functions below call setjmp and hold no C++ objects: a library error
// jumps back into them and they return false.

bool ReadHeader(JPEGDecompressor& d, CStream* stream, bool keepApp2) {
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  SetJPEGSource(&d.cinfo, *stream);
  if (keepApp2) jpeg_save_markers(&d.cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d.cinfo, TRUE);
  return true;
}

bool DecodeRows(JPEGDecompressor& d, uint8_t* pixels, size_t stride, uint32_t components) {
  if (setjmp(d.err.jump)) return false;
  // Rows the data never reached are not made up.
  d.err.refuseMissingData = true;
  jpeg_start_decompress(&d.cinfo);
  if (d.cinfo.output_width != d.cinfo.image_width ||
      d.cinfo.output_components != int(components))
    ERREXIT(&d.cinfo, JERR_BAD_IN_COLORSPACE);
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row = pixels + size_t(d.cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) ERREXIT(&d.cinfo, JERR_INPUT_EMPTY);
  }
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

bool CopyCoefficients(JPEGDecompressor& d, JPEGCompressor& c, CStream* source,
                      CStream* target) {
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  c.cinfo.err = &d.err.pub;  // both report to this jump buffer
  jpeg_create_compress(&c.cinfo);
  SetJPEGSource(&d.cinfo, *source);
  jpeg_read_header(&d.cinfo, TRUE);
  if (uint64_t{d.cinfo.image_width} * d.cinfo.image_height > kMaxImagePixels || !JPEGDataCanHoldClaim(&d.cinfo))
    ERREXIT(&d.cinfo, JERR_IMAGE_TOO_BIG);
  d.err.refuseMissingData = true;
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&d.cinfo);
  jpeg_copy_critical_parameters(&d.cinfo, &c.cinfo);
  SetJPEGDestination(&c.cinfo, *target);
  jpeg_write_coefficients(&c.cinfo, coefficients);
  jpeg_finish_compress(&c.cinfo);
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

// Joins the APP2 "ICC_PROFILE" chunks in the order of their sequence
// numbers; a differing count, a duplicate or a missing chunk drops them all.
void CollectICCProfile(const jpeg_decompress_struct& cinfo, CStream& side) {
  static const char kTag[] = "ICC_PROFILE";  // with its zero byte: 12 bytes
  const jpeg_marker_struct* chunks[256] = {};
  uint32_t count = 0;
  for (const jpeg_marker_struct* m = cinfo.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 ||
        std::memcmp(m->data, kTag, sizeof kTag) != 0)
      continue;
    const uint32_t seq = m->data[12], total = m->data[13];
    if (count == 0) count = total;
    if (total != count || seq == 0 || seq > count || chunks[seq]) return;
    chunks[seq] = m;
  }
  for (uint32_t i = 1; i <= count; ++i)
    if (!chunks[i]) return;
  for (uint32_t i = 1; i <= count; ++i)
    if (side.Write(chunks[i]->data + 14, chunks[i]->data_length - 14) < 0) return;
}

}  // namespace

EngineResult CJPEGReader::ReadInfo(CStream& stream, int32_t) {
  JPEGDecompressor d;
  if (!ReadHeader(d, &stream, false)) return kLibraryError;
  width_ = d.cinfo.image_width;
  height_ = d.cinfo.image_height;
  bitsPerPixel_ = uint16_t(d.cinfo.num_components * 8);
  if (width_ == 0 || height_ == 0 || bitsPerPixel_ == 0) return kImgReadError;
  return 0;
}

EngineResult CJPEGReader::ReadImage(CStream& stream, int32_t page) {
  FreeData();
  JPEGDecompressor d;
  if (!ReadHeader(d, &stream, true)) return kLibraryError;
  const uint32_t components = uint32_t(d.cinfo.num_components);
  switch (components) {
    case 1:
      d.cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case 3:
      d.cinfo.out_color_space = JCS_RGB;
      break;
    case 4:
      d.cinfo.out_color_space = JCS_CMYK;
      break;
    default:
      return kImgUnsupportedDepth;
  }
  const uint64_t stride = uint64_t{d.cinfo.image_width} * components;
  if (d.cinfo.image_width == 0 || d.cinfo.image_height == 0 ||
      uint64_t{d.cinfo.image_width} * d.cinfo.image_height > kMaxImagePixels ||
      stride * d.cinfo.image_height > kMaxPixelBlockBytes)
    return kImgReadError;
  // A claim the data cannot hold is refused before anything is allocated.
  if (!JPEGDataCanHoldClaim(&d.cinfo)) return kImgReadError;
  if (EngineResult r = AllocPixels(stride * d.cinfo.image_height); r < 0) return r;
  // The saved markers go with the end of decoding: take the profile first.
  side_.Truncate(0);
  CollectICCProfile(d.cinfo, side_);
  if (!DecodeRows(d, pixels_, size_t(stride), components)) {
    FreeData();
    side_.Truncate(0);
    return kLibraryError;
  }
  width_ = d.cinfo.image_width;
  height_ = d.cinfo.image_height;
  bitsPerPixel_ = uint16_t(components * 8);
  bytesPerRow_ = int32_t(stride);
  if (components == 4 && page != -1)
    for (uint32_t i = 0; i < pixelSize_; ++i) pixels_[i] = uint8_t(~pixels_[i]);
  return 0;
}

EngineResult CJPEGReader::ReadResolution(CStream& stream, int32_t, int32_t& x, int32_t& y) {
  x = y = 0;
  JPEGDecompressor d;
  if (!ReadHeader(d, &stream, false)) return kLibraryError;
  x = d.cinfo.X_density < 72 ? 0 : d.cinfo.X_density;
  y = d.cinfo.Y_density < 72 ? 0 : d.cinfo.Y_density;
  return 0;
}

EngineResult CJPEGReader::Transcode(CStream& source, CStream& target) {
  JPEGDecompressor d;
  JPEGCompressor c;
  if (!CopyCoefficients(d, c, &source, &target)) return kLibraryError;
  return 0;
}

}  // namespace ZADADU
