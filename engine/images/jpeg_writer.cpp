/*
 * Compresses a pixel buffer to a JPEG stream, one row at a time. Write checks the depth, settles
 * components, quality and inversion in a job, and provides a scratch row if the samples must
 * change on the way. The compressing function then only follows the job, because a library error
 * jumps out of it and would skip destructors; the scratch vector therefore lives in Write.
 */
#include "images/jpeg_writer.h"

#include <vector>

#include "images/image_errors.h"
#include "images/jpeg_glue.h"

namespace ZADADU {

namespace {

struct CompressJob {
  RowView rows;
  uint32_t inBytes;  // bytes per pixel in the buffer
  uint32_t components;
  bool bgr;
  bool cmyk;
  bool invert;  // CMYK written inverted under the Adobe marker libjpeg adds
  int quality;
  bool optimize;
  uint16_t xDensity, yDensity;
  uint8_t* scratch;  // one converted row, or null when rows go as they are
};

// Calls setjmp and holds no C++ objects: a library error returns false.
bool CompressRows(JPEGCompressor& c, CStream* target, const CompressJob& job) {
  if (setjmp(c.err.jump)) return false;
  jpeg_create_compress(&c.cinfo);
  SetJPEGDestination(&c.cinfo, *target);
  c.cinfo.image_width = job.rows.width;
  c.cinfo.image_height = job.rows.height;
  c.cinfo.input_components = int(job.components);
  c.cinfo.in_color_space =
      job.components == 1 ? JCS_GRAYSCALE : (job.cmyk ? JCS_CMYK : JCS_RGB);
  // Derives the file's colour space from in_color_space, which must be set by now, and resets
  // coding options and densities, which must therefore be set afterwards.
  jpeg_set_defaults(&c.cinfo);
  jpeg_set_quality(&c.cinfo, job.quality, TRUE);
  c.cinfo.optimize_coding = job.optimize ? TRUE : FALSE;
  c.cinfo.X_density = job.xDensity;
  c.cinfo.Y_density = job.yDensity;
  jpeg_start_compress(&c.cinfo, TRUE);
  while (c.cinfo.next_scanline < c.cinfo.image_height) {
    JSAMPROW row = job.rows.Row(c.cinfo.next_scanline);
    if (job.scratch && job.invert) {
      for (uint32_t i = 0; i < job.rows.width * 4u; ++i) job.scratch[i] = static_cast<uint8_t>(~row[i]);
      row = job.scratch;
    } else if (job.scratch) {
      CopyRowAsRGB(row, job.scratch, job.rows.width, job.inBytes, 3, job.bgr);
      row = job.scratch;
    }
    jpeg_write_scanlines(&c.cinfo, &row, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  return true;
}

// Clamps to the 16 bits a JFIF density field holds.
uint16_t Density(int32_t v) { return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

}  // namespace

EngineResult CJPEGWriter::Write(CPixelBuffer& px, int32_t, int32_t level, int32_t quality) {
  const uint8_t bits = px.BitsPerPixel();
  if (!((bits == 8 && px.PaletteCount() == 0) || bits == 24 || bits == 32))
    return kImgWriterDepth;
  if (!px.Pixels() || px.Width() == 0 || px.Height() == 0) return kImgInvalidValue;
  // 850 becomes 85, while 100 stays 100; zero and negative values end up as 100.
  int q = quality > 100 ? quality / 10 : quality;
  if (q <= 0) q = 100;
  // Starts as gray or RGB; 32 bits without CMYK keep three components and lose the fourth byte in
  // the row conversion.
  CompressJob job{px.View(), bits / 8u, bits == 8 ? 1u : 3u, px.Reversed(), false, false, q,
                  level == 3, Density(xResolution_), Density(yResolution_), nullptr};
  if (bits == 32 && px.IsCMYK()) {
    job.components = 4;
    job.cmyk = true;
    job.invert = invertCmyk_;
  }
  std::vector<uint8_t> scratch;
  // Gray, RGB in file order and CMYK kept as stored need no conversion and go to the library
  // straight from the buffer.
  if (job.invert || (job.components == 3 && (job.bgr || bits == 32))) {
    if (!SizeRowBuffer(scratch, uint64_t{px.Width()} * job.components)) return kOutOfMemory;
    job.scratch = scratch.data();
  }
  JPEGCompressor c;
  if (!CompressRows(c, &target_, job)) return kOutOfMemory;
  return 0;
}

}  // namespace ZADADU
