/*
 * Writes JPEG 2000, PNG, BMP and TIFF files by hand, with the image size taken from the arguments
 * and mostly unrelated to the amount of pixel data. PngChunk, SmallBmp and OneDirectoryTiff do the
 * framing for their formats, and the public functions fill in a header and a short body. Chunk
 * lengths, offsets and checksums describe the bytes really written, so the claimed size is what
 * stands out. Strings with zero bytes are built from character lists or explicit lengths, as a
 * plain literal would end early.
 */
#include "support/claim_images.h"

#include <zlib.h>

#include <initializer_list>
#include <vector>

namespace zizi_test {

namespace {

// Overwrites four bytes in place, so out must already reach at + 4.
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
  // The CRC covers the chunk's name and data but not its length field.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return BE32(static_cast<uint32_t>(data.size())) + body + BE32(static_cast<uint32_t>(crc));
}

void AppendLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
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
  // SIZ holds the image size at bytes 8 and 12 and the tile size at 24 and 28. If the tile stayed
  // 64 x 64, an image of 6400 x 64 would ask for 100 tiles where the data has one.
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
  // Goes in as the room in z and comes out as the number of bytes written.
  uLongf zn = sizeof z;
  compress(z, &zn, row, 1);
  return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", header) +
         PngChunk("IDAT", std::string(reinterpret_cast<const char*>(z), zn)) + PngChunk("IEND", "");
}

namespace {

// A BMP of a 40-byte header whose colour table (RLE: one entry) or masks
// (bit fields) stand before data.
std::string SmallBmp(uint16_t bits, uint32_t compression, uint32_t width, uint32_t height, const std::string& data) {
  std::string between;
  if (compression == 3) {
    // Red, green and blue masks: 5-5-5 for 16 bits, 8-8-8 for 32.
    for (const uint32_t mask : {bits == 16 ? 0x7C00u : 0xFF0000u, bits == 16 ? 0x3E0u : 0xFF00u, bits == 16 ? 0x1Fu : 0xFFu})
      AppendLE(between, mask, 4);
  } else {
    AppendLE(between, 0x00FFFFFF, 4);
  }
  // The pixels start behind the 14-byte file header, the 40-byte info header and the table or
  // masks: 54 + 4 = 58 for RLE, 54 + 12 = 66 for bit fields.
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(between.size());
  const uint32_t size = offset + static_cast<uint32_t>(data.size());
  std::string out = "BM";
  AppendLE(out, size, 4);
  AppendLE(out, 0, 4);
  AppendLE(out, offset, 4);
  AppendLE(out, 40, 4);
  AppendLE(out, width, 4);
  AppendLE(out, height, 4);
  AppendLE(out, 1, 2);
  AppendLE(out, bits, 2);
  AppendLE(out, compression, 4);
  AppendLE(out, static_cast<uint32_t>(data.size()), 4);
  AppendLE(out, 3780, 4);
  AppendLE(out, 3780, 4);
  AppendLE(out, compression == 3 ? 0 : 1, 4);  // table entries
  AppendLE(out, 0, 4);
  return out + between + data;
}

std::string RleBmp(uint16_t bits, uint32_t width, uint32_t height, const std::string& data) {
  return SmallBmp(bits, bits == 8 ? 1 : 2, width, height, data);  // RLE8 or RLE4
}

}  // namespace

std::string RunsRleBmp(uint32_t width, uint32_t height, uint32_t dataBytes) {
  // The loop keeps two bytes back for the end mark: dataBytes of 10 gives four runs, 1020 pixels,
  // plus the mark. Below 4 only the mark is left. No end-of-line codes stand between the runs.
  std::string data;
  while (data.size() + 4 <= dataBytes) data += std::string{'\xFF', '\0'};
  return RleBmp(8, width, height, data + std::string{'\0', '\x01'});
}

std::string ClaimingRleBmp(uint16_t bits, uint32_t side) {
  return RleBmp(bits, side, side, {'\x02', '\x11', '\0', '\0', '\0', '\x01'});
}

std::string ClaimingBitfieldsBmp(uint16_t bits, uint32_t side) { return SmallBmp(bits, 3, side, side, "\x80\x80\x80\x80"); }

namespace {

// A little-endian TIFF of one directory of entries (one value each) and
// dataBytes bytes 0x80 behind it.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t value;
};

// Callers list the tags in ascending order, as TIFF asks of a directory.
std::string OneDirectoryTiff(std::initializer_list<TiffEntry> entries, uint32_t dataBytes) {
  std::string out = "II*";
  out += '\0';
  AppendLE(out, 8, 4);
  AppendLE(out, static_cast<uint32_t>(entries.size()), 2);
  for (const TiffEntry& e : entries) {
    AppendLE(out, e.tag, 2);
    AppendLE(out, e.type, 2);
    AppendLE(out, 1, 4);
    // Little-endian order puts a 16-bit value in the first two of these four bytes, so SHORT (3)
    // and LONG (4) entries are written alike.
    AppendLE(out, e.value, 4);
  }
  AppendLE(out, 0, 4);
  return out + std::string(dataBytes, '\x80');
}

// Where the data of a file of n directory entries start.
constexpr uint32_t TiffDataAt(uint32_t n) { return 8 + 2 + n * 12 + 4; }

}  // namespace

std::string TiledTiff(uint32_t tileWidth) {
  // The tile's bytes behind ten entries: all of a small tile, else what
  // makes the file 231 bytes.
  const uint32_t dataAt = TiffDataAt(10), tileLength = 6;
  // One bit per pixel, rows padded to bytes: a width of 8 needs 1 * 6 bytes, 256 needs 32 * 6 =
  // 192. Wider tiles get 231 - 134 = 97.
  const uint32_t dataSize = tileWidth <= 256 ? (tileWidth + 7) / 8 * tileLength : 231 - dataAt;
  return OneDirectoryTiff({{256, 3, 8},
                           {257, 3, 1},
                           {258, 3, 1},
                           {259, 3, 1},
                           {262, 3, 1},
                           {277, 3, 1},
                           {322, 4, tileWidth},
                           {323, 3, tileLength},
                           {324, 4, dataAt},
                           {325, 4, dataSize}},
                          dataSize);
}

std::string StripTiff(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, uint16_t compression,
                      uint32_t dataBytes, uint16_t photometric) {
  // Nine entries put the strip at 8 + 2 + 108 + 4 = 122; the count passed to TiffDataAt must
  // change with this list. Rows per strip equal the height, which makes it one strip.
  return OneDirectoryTiff({{256, 4, width},
                           {257, 4, height},
                           {258, 3, bits},
                           {259, 3, compression},
                           {262, 3, photometric != 0 ? photometric : samples == 1 ? 1u : 2u},
                           {273, 4, TiffDataAt(9)},
                           {277, 3, samples},
                           {278, 4, height},
                           {279, 4, dataBytes}},
                          dataBytes);
}

std::string TallPng(uint32_t height) {
  std::string header = BE32(1) + BE32(height);
  header += std::string{'\x08', '\x06', '\0', '\0', '\0'};
  // Each row: the filter byte and four zero bytes.
  const std::vector<Bytef> rows(static_cast<size_t>(height) * 5, 0);
  std::vector<Bytef> z(compressBound(static_cast<uLong>(rows.size())));
  uLongf zn = static_cast<uLongf>(z.size());
  // Deflate shrinks zeros by about a thousand to one at best, so a million rows, 5 MB, come to
  // about 5 KB. Unlike in ClaimingPng, every row is really there.
  compress2(z.data(), &zn, rows.data(), static_cast<uLong>(rows.size()), 9);
  return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", header) +
         PngChunk("IDAT", std::string(reinterpret_cast<const char*>(z.data()), zn)) + PngChunk("IEND", "");
}

}  // namespace zizi_test
