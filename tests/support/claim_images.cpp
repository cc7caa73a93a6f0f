#include "support/claim_images.h"

#include <zlib.h>

namespace zizi_test {

namespace {

void PutBE32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

std::string BE32(uint32_t v) {
  std::string out(4, '\0');
  PutBE32(out, 0, v);
  return out;
}

std::string PngChunk(const std::string& name, const std::string& data) {
  const std::string body = name + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return BE32(static_cast<uint32_t>(data.size())) + body + BE32(static_cast<uint32_t>(crc));
}

}  // namespace

std::string ClaimingJpx(uint32_t width, uint32_t height) {
  // SOC; SIZ of 64 x 64 in one tile, one 8-bit component; COD (LRCP, one
  // layer, five decompositions, 64 x 64 blocks, reversible); QCD; one
  // tile-part of six empty packets; EOC.
  static const unsigned char kCodestream[] = {
      0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07, 0x01, 0x01, 0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x05, 0x04, 0x04, 0x00, 0x01, 0xFF, 0x5C, 0x00, 0x13, 0x40, 0x40, 0x48, 0x48, 0x50,
      0x48, 0x48, 0x50, 0x48, 0x48, 0x50, 0x48, 0x48, 0x50, 0x48, 0x48, 0x50, 0xFF, 0x90, 0x00, 0x0A, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x01, 0xFF, 0x93, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF, 0xD9};
  std::string out(reinterpret_cast<const char*>(kCodestream), sizeof kCodestream);
  // Image and tile sizes alike: still one tile.
  PutBE32(out, 8, width);
  PutBE32(out, 12, height);
  PutBE32(out, 24, width);
  PutBE32(out, 28, height);
  return out;
}

std::string ClaimingPng(uint32_t side, uint8_t colorType) {
  std::string header = BE32(side) + BE32(side);
  header += std::string{'\x08', static_cast<char>(colorType), '\0', '\0', '\0'};
  const Bytef row[1] = {0};
  Bytef z[32];
  uLongf zn = sizeof z;
  compress(z, &zn, row, 1);
  return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", header) +
         PngChunk("IDAT", std::string(reinterpret_cast<const char*>(z), zn)) + PngChunk("IEND", "");
}

}  // namespace zizi_test
