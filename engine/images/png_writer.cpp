/*
 * Writes a pixel buffer as a PNG with libpng, one row at a time. Write checks the buffer, gathers
 * what the library calls need in a WriteJob, and owns the scratch row and the library handle;
 * WriteRows then makes the header and row calls. They are apart because libpng reports errors with
 * longjmp, which must not skip C++ destructors.
 */
#include "images/png_writer.h"

#include <csetjmp>
#include <vector>

#include "images/image_errors.h"
#include "images/png_io.h"

namespace ZADADU {

namespace {

constexpr double kInchesPerMetre = 39.37008;

struct WriteJob {
  RowView rows;
  int bitDepth, colorType;
  uint32_t inBytes;  // bytes per pixel (0 for 1 bit)
  uint32_t rowBytes;
  bool invert, bgr;
  png_uint_32 xPels, yPels;
  uint8_t* scratch;  // one converted row, or null when rows go as they are
};

// Calls setjmp and holds no C++ objects: a library error returns false.
bool WriteRows(png_structp png, png_infop info, const WriteJob& job) {
  // A library error returns here with a non-zero value; that path reads no local changed since, so
  // none needs to be volatile.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, job.rows.width, job.rows.height, job.bitDepth, job.colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 0);
  png_set_pHYs(png, info, job.xPels, job.yPels, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (uint32_t y = 0; y < job.rows.height; ++y) {
    uint8_t* row = job.rows.Row(y);
    if (job.scratch) {
      if (job.invert)
        for (uint32_t i = 0; i < job.rowBytes; ++i) job.scratch[i] = uint8_t(~row[i]);
      else
        CopyRowAsRGB(row, job.scratch, job.rows.width, job.inBytes, job.inBytes, job.bgr);
      row = job.scratch;
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// Rounds to the nearest: 72 gives 2834.65 + 0.5, cut to 2835. Negative values become 0, and the
// top is 2^31 - 1, the largest integer PNG stores.
png_uint_32 PelsPerMetre(int32_t resolution) {
  const double v = resolution * kInchesPerMetre + 0.5;
  return v <= 0 ? 0 : (v >= 0x7FFFFFFF ? 0x7FFFFFFF : png_uint_32(v));
}

}  // namespace

EngineResult CPNGWriter::Write(CPixelBuffer& px, int32_t, int32_t, int32_t) {
  const uint8_t bits = px.BitsPerPixel();
  if (!(bits == 1 || (bits == 8 && px.PaletteCount() == 0) || bits == 24 ||
        (bits == 32 && !px.IsCMYK())))
    return kImgWriterDepth;
  if (!px.Pixels() || px.Width() == 0 || px.Height() == 0) return kImgInvalidValue;
  WriteJob job{px.View(), bits == 1 ? 1 : 8, PNG_COLOR_TYPE_GRAY, bits / 8u,
               uint32_t(CPixelBuffer::RowBytes(bits, px.Width(), 8)), false, false,
               PelsPerMetre(xResolution_), PelsPerMetre(yResolution_), nullptr};
  if (bits == 24) job.colorType = PNG_COLOR_TYPE_RGB;
  if (bits == 32) job.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  job.invert = bits == 1 && px.MinIsWhite();
  job.bgr = bits >= 24 && px.Reversed();
  // Must outlive WriteRows, as the job keeps a bare pointer into it.
  std::vector<uint8_t> scratch;
  if (job.invert || job.bgr) {
    if (!SizeRowBuffer(scratch, job.rowBytes)) return kOutOfMemory;
    job.scratch = scratch.data();
  }
  CPNGHandle h(CPNGHandle::kWrite, target_);
  if (!h.png || !h.info) return kOutOfMemory;
  if (!WriteRows(h.png, h.info, job)) return kCompressError;
  return 0;
}

}  // namespace ZADADU
