// Self-organising neural-network colour quantiser (256 neurons) that maps
// 24-bit R, G, B pixels to a palette of 256 colours.
#pragma once

#include <cstdint>

#include "images/pixel_buffer.h"

namespace ZADADU {

class CColorQuantizer {
 public:
  static constexpr int kNetSize = 256;

  // source: top-down rows of 3 x width bytes, R, G, B.
  CColorQuantizer(const RowView& source);

  // Trains the network and writes kNetSize palette entries (3 bytes each).
  void Learn(uint8_t* palette);
  // Index of the palette entry nearest to the colour (after Learn).
  int32_t Map(uint8_t c0, uint8_t c1, uint8_t c2) const;

 private:
  void Contest(int32_t c0, int32_t c1, int32_t c2, int32_t& best);
  void AlterSingle(int32_t alpha, int32_t i, int32_t c0, int32_t c1, int32_t c2);
  void AlterNeighbours(int32_t rad, int32_t i, int32_t c0, int32_t c1, int32_t c2);
  void BuildIndex();

  RowView source_;
  int32_t network_[kNetSize][4];
  int32_t netIndex_[256];
  int32_t bias_[kNetSize];
  int32_t freq_[kNetSize];
  int32_t radPower_[32];
};

}  // namespace ZADADU
