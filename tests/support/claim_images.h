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

}  // namespace zizi_test
