/*
 * Turns a PGX file in memory into one gray plane of 32-bit samples. ReadPGX walks the block with a
 * single offset that SkipBlanks and ReadNumber move forward, so the header fields must be read in
 * file order: byte order, sign, precision, width, height. The limits are checked before memory is
 * taken, and with headerOnly it stops once the header has passed.
 */
#include "images/jpx_pgx.h"

#include <new>

#include "images/image_errors.h"

namespace ZADADU {

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipBlanks(const uint8_t* d, size_t size, size_t& at) {
  while (at < size && IsBlank(d[at])) ++at;
}

bool ReadNumber(const uint8_t* d, size_t size, size_t& at, uint32_t& out) {
  SkipBlanks(d, size, at);
  // At most ten digits are read, so v stays below 10^10 and cannot overflow before the 32-bit
  // check: 4294967296 is refused.
  uint64_t v = 0;
  const size_t start = at;
  while (at < size && d[at] >= '0' && d[at] <= '9' && at - start < 10) v = v * 10 + (d[at++] - '0');
  if (at == start || v > 0xFFFFFFFF) return false;
  out = uint32_t(v);
  return true;
}

}  // namespace

EngineResult ReadPGX(const uint8_t* d, size_t size, bool headerOnly, PGXImage& out) {
  if (size < 6 || d[0] != 'P' || d[1] != 'G') return kImgReadError;
  size_t at = 2;
  SkipBlanks(d, size, at);
  if (at + 2 > size) return kImgReadError;
  bool bigEndian;
  if (d[at] == 'M' && d[at + 1] == 'L')
    bigEndian = true;
  else if (d[at] == 'L' && d[at + 1] == 'M')
    bigEndian = false;
  else
    return kImgReadError;
  at += 2;
  SkipBlanks(d, size, at);
  out.isSigned = false;
  if (at < size && (d[at] == '+' || d[at] == '-')) out.isSigned = d[at++] == '-';
  if (!ReadNumber(d, size, at, out.precision) || !ReadNumber(d, size, at, out.width) ||
      !ReadNumber(d, size, at, out.height))
    return kImgReadError;
  // Exactly one blank is consumed here, since the first sample byte may itself look like a blank.
  if (at >= size || !IsBlank(d[at])) return kImgReadError;
  ++at;  // the one character that ends the header
  if (out.precision == 0 || out.precision > 16) return kImgUnsupportedDepth;
  if (out.width == 0 || out.height == 0) return kImgReadError;
  if (headerOnly) return 0;
  const uint32_t bytes = out.precision <= 8 ? 1 : 2;
  const uint64_t count = uint64_t{out.width} * out.height;
  if (count > kMaxImagePixels || count * bytes > size - at) return kImgReadError;
  try {
    out.samples.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const uint32_t mask = (1u << out.precision) - 1;
  for (size_t i = 0; i < count; ++i, at += bytes) {
    uint32_t v = bytes == 1 ? d[at] : (bigEndian ? (d[at] << 8 | d[at + 1]) : (d[at + 1] << 8 | d[at]));
    v &= mask;
    int32_t s = int32_t(v);
    // Two's complement at the file's own width: with 8 bits, 255 becomes -1 and 128 becomes -128.
    if (out.isSigned && (v >> (out.precision - 1))) s -= int32_t(1u << out.precision);
    out.samples[i] = s;
  }
  return 0;
}

}  // namespace ZADADU
