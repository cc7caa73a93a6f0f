/*
 * Encodes a pixel buffer as a raw JPEG 2000 code stream. Write checks the depth, spreads the
 * interleaved rows over one 32-bit plane per component, sets the encoder up and runs it into a
 * memory stream of its own. The finished bytes reach target_ only after opj_end_compress has
 * succeeded, so a failed encoding leaves the target as it was.
 */
#include "images/jpx_writer.h"

#include "images/image_errors.h"
#include "images/jpx_codec.h"

namespace ZADADU {

int32_t JPXResolutionLevels(uint32_t width, uint32_t height) {
  const uint32_t side = width < height ? width : height;
  // A smaller side of 5 gives 3 levels (4 <= 5 < 8), one of 32 or more gives 6, and 1 or 0 gives
  // 1.
  int32_t levels = 1;
  while (levels < 6 && (uint64_t{1} << levels) <= side) ++levels;
  return levels;
}

EngineResult CJPEG2000Writer::Write(CPixelBuffer& px, int32_t, int32_t level, int32_t rate) {
  const uint8_t bits = px.BitsPerPixel();
  if (!(bits == 1 || (bits == 8 && px.PaletteCount() == 0) || bits == 24 ||
        (bits == 32 && px.IsCMYK())))
    return kImgWriterDepth;
  const uint32_t w = px.Width(), h = px.Height();
  if (!px.Pixels() || w == 0 || h == 0) return kImgInvalidValue;
  const uint32_t count = bits == 1 ? 1 : bits / 8u;
  opj_image_cmptparm_t parms[4] = {};
  for (uint32_t i = 0; i < count; ++i) {
    parms[i].dx = parms[i].dy = 1;
    parms[i].w = w;
    parms[i].h = h;
    parms[i].prec = bits == 1 ? 1 : 8;
  }
  const OPJ_COLOR_SPACE space =
      count == 1 ? OPJ_CLRSPC_GRAY : (count == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_UNKNOWN);
  CJPXCodec c(OPJ_CODEC_J2K, false);
  if (!c.codec) return kOutOfMemory;
  c.image = opj_image_create(count, parms, space);
  if (!c.image) return kOutOfMemory;
  c.image->x0 = c.image->y0 = 0;
  c.image->x1 = w;
  c.image->y1 = h;
  const RowView rows = px.View();
  const bool bgr = bits == 24 && px.Reversed();
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = rows.Row(y);
    for (uint32_t x = 0; x < w; ++x) {
      const size_t at = size_t{y} * w + x;
      if (bits == 1) {
        c.image->comps[0].data[at] = (row[x / 8] >> (7 - x % 8)) & 1;
        continue;
      }
      for (uint32_t i = 0; i < count; ++i) {
        // Reversed rows hold blue first, so component 0 (red) takes byte 2 of the pixel and
        // component 2 takes byte 0.
        const uint32_t from = bgr ? 2 - i : i;
        c.image->comps[i].data[at] = row[size_t{x} * count + from];
      }
    }
  }
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 1;
  // A rate of 1 or more is no limit at all; only a fraction would cut.
  params.tcp_rates[0] = rate >= 1 ? 0.0f : 1.0f;
  params.cp_disto_alloc = 1;
  params.irreversible = level == 3 && bits > 1 ? 1 : 0;
  params.numresolution = JPXResolutionLevels(w, h);
  // The colour transform mixes the first three components as RGB, so gray and CMYK go without it.
  params.tcp_mct = count == 3 ? 1 : 0;

  CStream encoded(65536);
  if (!c.OpenOutput(encoded)) return kOutOfMemory;
  if (!opj_setup_encoder(c.codec, &params, c.image) ||
      !opj_start_compress(c.codec, c.image, c.stream) || !opj_encode(c.codec, c.stream) ||
      !opj_end_compress(c.codec, c.stream))
    return encoded.GetError() < 0 ? encoded.GetError() : kCompressError;
  if (encoded.GetBufferSize() == 0) return kCompressError;
  // An empty memory target takes over the encoded block instead of a copy; the seek leaves its
  // position at the end of the data, as after a write.
  if (target_.IsMemory() && target_.GetBufferSize() == 0) {
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (EngineResult r = encoded.DetachBuffer(&block, &size); r < 0) return r;
    target_.AdoptBuffer(&block, size);
    target_.Seek(size);
    return 0;
  }
  const uint32_t size = encoded.GetBufferSize();
  if (target_.Write(encoded.GetPointerAt(0), size) != int32_t(size)) return kOutOfMemory;
  return 0;
}

}  // namespace ZADADU
