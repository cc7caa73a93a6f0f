// Image files whose headers claim far more pixels than their data hold:
// what a reader must refuse (or decode within what the data stand for)
// rather than make every claimed pixel up.
#pragma once

#include <cstdint>
#include <string>

namespace zizi_test {

// A JPEG 2000 codestream of 102 bytes: an image of one uniform 8-bit gray
// tile (every packet empty), claiming width x height.
std::string ClaimingJpx(uint32_t width, uint32_t height);

// A PNG file of a few dozen bytes claiming side x side pixels of colour
// type 6 (RGBA) or 4 (gray and alpha), 8 bits: its data hold one row's
// filter byte.
std::string ClaimingPng(uint32_t side, uint8_t colorType);

// A 64-byte BMP file of 8 (RLE8) or 4 (RLE4) bits per pixel claiming
// side x side: one colour, a run of two pixels and the end of the bitmap.
std::string ClaimingRleBmp(uint16_t bits, uint32_t side);

// A 70-byte BI_BITFIELDS BMP of 16 or 32 bits per pixel claiming side x
// side, with 4 bytes of pixels.
std::string ClaimingBitfieldsBmp(uint16_t bits, uint32_t side);

// An RLE8 BMP claiming width x height whose data are runs of 255 pixels,
// two bytes each, to about dataBytes, then the end of the bitmap.
std::string RunsRleBmp(uint32_t width, uint32_t height, uint32_t dataBytes);

// An uncompressed 8 x 1 one-bit gray TIFF in one tile of tileWidth x 6
// (0xA8A8A8A8 makes a tile of 2 GB): with the tile's bytes (each 0x80) up
// to a width of 256, else 231 bytes in all.
std::string TiledTiff(uint32_t tileWidth);

// A TIFF of one strip of dataBytes bytes (each 0x80) claiming width x
// height pixels of samples (1 gray, 3 RGB) of bits each under compression;
// photometric 0 is told by the samples.
std::string StripTiff(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, uint16_t compression,
                      uint32_t dataBytes, uint16_t photometric = 0);

// A PNG of 1 x height RGBA pixels, all zero: a few KB however tall.
std::string TallPng(uint32_t height);

}  // namespace zizi_test
