// A small JPEG 2000 picture with and without opacity, written by PIL or
// by opj_compress, for the readers and the roads that take JPEG 2000.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zizi_test {

// A 64 x 48 JP2 file, white with a black 10 x 10 square over pixels
// (18, 9) to (27, 18), fully opaque where the mode (RGBA, LA, RGB, L) has
// opacity: written by PIL, or by opj_compress from PIL's PNG. Empty when
// a tool fails.
std::vector<uint8_t> SquareJp2(const std::string& mode, bool viaOpj = false);

// Whether pixel (x, y) of that picture lies in the square.
inline bool InSquareJp2Square(uint32_t x, uint32_t y) { return x >= 18 && x < 28 && y >= 9 && y < 19; }

}  // namespace zizi_test
