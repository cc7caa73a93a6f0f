#include "images/jpx_reader.h"

#include <algorithm>
#include <cstring>

#include "images/image_errors.h"
#include "images/jpx_codec.h"
#include "images/jpx_pgx.h"
#include "images/pixel_buffer.h"

namespace ZADADU {

namespace {

enum Family { kGray, kRGB, kYCC, kCMYK };

// Samples any codestream may decode to (64 MB in the library's 32 bits),
// and how many each byte of a codestream may stand for past them.
constexpr uint64_t kJpxFreeSamples = uint64_t{1} << 24;
constexpr uint64_t kJpxSamplesPerByte = 4096;

// Each stage of the YCbCr conversion is truncated to whole numbers.
void YCCToRGB(int y, int cb, int cr, uint8_t* out) {
  const int r1 = int(y + 1.371 * (cr - 128));
  const int g1 = int(y - 0.698 * (cr - 128) - 0.336 * (cb - 128));
  const int b1 = int(y + 1.732 * (cb - 128));
  const int y2 = int(0.257 * r1 + 0.504 * g1 + 0.098 * b1 + 16);
  const int cb2 = int(-0.148 * r1 - 0.291 * g1 + 0.439 * b1 + 128);
  const int cr2 = int(0.439 * r1 - 0.368 * g1 - 0.071 * b1 + 128);
  const int v[3] = {int(1.164 * (y2 - 16) + 1.596 * (cr2 - 128)),
                    int(1.164 * (y2 - 16) - 0.813 * (cr2 - 128) - 0.392 * (cb2 - 128)),
                    int(1.164 * (y2 - 16) + 2.017 * (cb2 - 128))};
  for (int i = 0; i < 3; ++i) out[i] = uint8_t(v[i] < 0 ? 0 : (v[i] > 255 ? 255 : v[i]));
}

// The colour channels a colour space names; 0 when it names none.
uint32_t NamedChannels(OPJ_COLOR_SPACE space) {
  switch (space) {
    case OPJ_CLRSPC_GRAY: return 1;
    case OPJ_CLRSPC_SRGB:
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC: return 3;
    case OPJ_CLRSPC_CMYK: return 4;
    default: return 0;
  }
}

uint32_t BoxBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Finds the box of the type among the boxes in d[0, n): its content.
bool FindJp2Box(const uint8_t* d, uint64_t n, const char* type, const uint8_t*& content, uint64_t& size) {
  uint64_t at = 0;
  while (at + 8 <= n) {
    uint64_t length = BoxBE32(d + at), header = 8;
    if (length == 1) {
      if (at + 16 > n) return false;
      length = (uint64_t{BoxBE32(d + at + 8)} << 32) | BoxBE32(d + at + 12);
      header = 16;
    } else if (length == 0) {
      length = n - at;  // the last box runs to the end
    }
    if (length < header || length > n - at) return false;
    if (std::memcmp(d + at + 4, type, 4) == 0) {
      content = d + at + header;
      size = length - header;
      return true;
    }
    at += length;
  }
  return false;
}

// The colour channels a JP2 file's enumerated colour space names (the
// library tells it only once decoded); 0 for a codestream, an ICC
// profile or a space it does not name.
uint32_t Jp2NamedChannels(const uint8_t* d, uint64_t n) {
  const uint8_t *header = nullptr, *colour = nullptr;
  uint64_t headerSize = 0, colourSize = 0;
  if (!FindJp2Box(d, n, "jp2h", header, headerSize) || !FindJp2Box(header, headerSize, "colr", colour, colourSize) ||
      colourSize < 7 || colour[0] != 1)
    return 0;
  switch (BoxBE32(colour + 3)) {
    case 17: return NamedChannels(OPJ_CLRSPC_GRAY);
    case 16: return NamedChannels(OPJ_CLRSPC_SRGB);
    case 18: return NamedChannels(OPJ_CLRSPC_SYCC);
    case 24: return NamedChannels(OPJ_CLRSPC_EYCC);
    case 12: return NamedChannels(OPJ_CLRSPC_CMYK);
    default: return 0;
  }
}

}  // namespace

struct CJPEG2000Reader::Source {
  std::vector<uint8_t> bytes;
  std::unique_ptr<CJPXCodec> codec;
  std::unique_ptr<PGXImage> pgx;
  uint32_t width = 0, height = 0, count = 0, precision = 0;
  Family family = kGray;
  bool isSigned = false;
  const int32_t* planes[4] = {};
};

CJPEG2000Reader::CJPEG2000Reader() = default;
CJPEG2000Reader::~CJPEG2000Reader() = default;

EngineResult CJPEG2000Reader::Open(CStream& stream, bool decode, Source& src) {
  if (EngineResult r = ReadRestOfStream(stream, src.bytes); r < 0) return r;
  const uint8_t* d = src.bytes.data();
  const size_t n = src.bytes.size();
  if (n >= 2 && d[0] == 'P' && d[1] == 'G') {
    src.pgx.reset(new (std::nothrow) PGXImage);
    if (!src.pgx) return kOutOfMemory;
    if (EngineResult r = ReadPGX(d, n, !decode, *src.pgx); r < 0) return r;
    src.width = src.pgx->width;
    src.height = src.pgx->height;
    src.count = 1;
    src.precision = src.pgx->precision;
    src.isSigned = src.pgx->isSigned;
    src.planes[0] = src.pgx->samples.data();
    return 0;
  }
  OPJ_CODEC_FORMAT format;
  if (n >= 4 && d[0] == 0xFF && d[1] == 0x4F && d[2] == 0xFF && d[3] == 0x51)
    format = OPJ_CODEC_J2K;
  else if (n >= 8 && std::memcmp(d, "\0\0\0\x0CjP  ", 8) == 0)
    format = OPJ_CODEC_JP2;
  else
    return kImgUnsupportedFormat;
  src.codec.reset(new (std::nothrow) CJPXCodec(format, true));
  if (!src.codec || !src.codec->codec) return kOutOfMemory;
  CJPXCodec& c = *src.codec;
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!c.OpenInput(d, n) || !opj_setup_decoder(c.codec, &params) ||
      !opj_read_header(c.stream, c.codec, &c.image) || !c.image)
    return kImgReadError;
  const opj_image_t* im = c.image;
  if (im->x1 <= im->x0 || im->y1 <= im->y0 || im->numcomps == 0) return kImgReadError;
  src.width = im->x1 - im->x0;
  src.height = im->y1 - im->y0;
  // The colour channels are those the colour space names (a palette's
  // indexes become as many); opacity and other channels are left out.
  uint32_t named = format == OPJ_CODEC_JP2 ? Jp2NamedChannels(d, n) : 0;
  src.count = named != 0 ? named : im->numcomps;
  src.precision = im->comps[0].prec;
  src.isSigned = im->comps[0].sgnd != 0;
  if (!decode) return 0;
  // The library holds every sample of every component in 32 bits: cap
  // that before decoding.
  const uint64_t samples = uint64_t{src.width} * src.height * std::max(src.count, im->numcomps);
  if (uint64_t{src.width} * src.height > kMaxImagePixels || samples * 4 > kMaxPixelBlockBytes)
    return kImgReadError;
  if ((maxWidth_ != 0 && src.width > maxWidth_) || (maxHeight_ != 0 && src.height > maxHeight_))
    return kImgReadError;
  // A uniform image codes to a few bytes whatever its size, so a short
  // codestream could make up gigabytes of samples: past a size any image
  // may have, each byte of data stands for a bounded number of samples.
  if (samples > kJpxFreeSamples && samples > uint64_t{n} * kJpxSamplesPerByte) return kImgReadError;
  if (!opj_decode(c.codec, c.stream, c.image) || !opj_end_decompress(c.codec, c.stream))
    return kImgReadError;
  // Decoding applies the file's channel definitions (opacity marked, the
  // colours put first) and palette.
  if (named == 0) named = NamedChannels(im->color_space);
  uint32_t plain = 0;
  uint32_t chosen[4] = {};
  for (uint32_t i = 0; i < im->numcomps; ++i)
    if (im->comps[i].alpha == 0 && plain++ < 4) chosen[plain - 1] = i;
  src.count = named != 0 ? named : plain;
  if (src.count == 0 || src.count > 4 || src.count == 2 || plain < src.count) return kImgUnsupportedDepth;
  src.precision = im->comps[chosen[0]].prec;
  src.isSigned = im->comps[chosen[0]].sgnd != 0;
  for (uint32_t i = 0; i < src.count; ++i) {
    const opj_image_comp_t& comp = im->comps[chosen[i]];
    if (comp.dx != 1 || comp.dy != 1 || comp.w != src.width || comp.h != src.height ||
        comp.x0 != im->x0 || comp.y0 != im->y0 || comp.prec != src.precision || !comp.data)
      return kImgReadError;
    src.planes[i] = comp.data;
  }
  if (src.count == 3 && im->color_space == OPJ_CLRSPC_SYCC) src.family = kYCC;
  else if (src.count == 3) src.family = kRGB;
  else if (src.count == 4) src.family = kCMYK;
  return 0;
}

EngineResult CJPEG2000Reader::ReadInfo(CStream& stream, int32_t) {
  Source src;
  if (EngineResult r = Open(stream, false, src); r < 0) return r;
  width_ = src.width;
  height_ = src.height;
  precision_ = src.precision;
  channels_ = src.count;
  const uint64_t bits = uint64_t{src.precision} * src.count;
  bitsPerPixel_ = uint16_t(bits > 0xFFFF ? 0xFFFF : bits);
  return 0;
}

EngineResult CJPEG2000Reader::ReadImage(CStream& stream, int32_t) {
  FreeData();
  Source src;
  if (EngineResult r = Open(stream, true, src); r < 0) return r;
  const uint32_t prec = src.precision;
  const bool shapeOk = src.family == kGray ? prec >= 4
                       : src.family == kYCC ? prec == 8 && !src.isSigned
                                            : prec >= 8;
  if (!shapeOk || prec > 31) return kImgUnsupportedDepth;
  const uint32_t outCount = src.family == kCMYK ? 4 : (src.family == kGray ? 1 : 3);
  const uint64_t stride = uint64_t{src.width} * outCount;
  if (stride * src.height > kMaxPixelBlockBytes) return kImgReadError;
  if (EngineResult r = AllocPixels(stride * src.height); r < 0) return r;
  const int64_t offset = src.isSigned ? int64_t{1} << (prec - 1) : 0;
  // Widened or narrowed as x 256 >> precision, as PDF readers draw JPEG
  // 2000 samples: a 4-bit 15 is 240 (unlike TIFF), a 16-bit 65535 is 255.
  auto scaled = [&](uint32_t plane, uint64_t i) {
    const int64_t v = ((int64_t{src.planes[plane][i]} + offset) * 256) >> prec;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
  };
  const uint64_t total = uint64_t{src.width} * src.height;
  uint8_t* out = pixels_;
  for (uint64_t i = 0; i < total; ++i) {
    if (src.family == kYCC) {
      YCCToRGB(scaled(0, i), scaled(1, i), scaled(2, i), out);
      out += 3;
      continue;
    }
    for (uint32_t p = 0; p < outCount; ++p) *out++ = scaled(p, i);
  }
  width_ = src.width;
  height_ = src.height;
  bitsPerPixel_ = uint16_t(outCount * 8);
  bytesPerRow_ = int32_t(stride);
  return 0;
}

}  // namespace ZADADU
