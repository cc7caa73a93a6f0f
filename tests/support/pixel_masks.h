// Masks of rendered pixels (dark ink, or where two renders differ) and how
// much of one lies on another, for tests that compare drawings whose edges
// may fall a pixel or two apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/pdf_check.h"

namespace zizi_test {

struct PixelMask {
  int width = 0, height = 0;
  std::vector<bool> set;
  size_t Count() const { return static_cast<size_t>(std::count(set.begin(), set.end(), true)); }
};

// The largest channel difference of two pixels.
inline int ChannelDistance(const uint8_t* a, const uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The pixels darker than mid-grey.
inline PixelMask DarkPixels(const Pixels& page) {
  PixelMask m{page.width, page.height, std::vector<bool>(static_cast<size_t>(page.width) * page.height)};
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const uint8_t* p = page.At(x, y);
      m.set[static_cast<size_t>(y) * page.width + x] = p[0] + p[1] + p[2] < 3 * 128;
    }
  return m;
}

// The pixels where two renders of one size differ by more than tolerance
// in some channel.
inline PixelMask ChangedPixels(const Pixels& a, const Pixels& b, int tolerance) {
  PixelMask m;
  if (a.width != b.width || a.height != b.height) return m;
  m = PixelMask{a.width, a.height, std::vector<bool>(static_cast<size_t>(a.width) * a.height)};
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      m.set[static_cast<size_t>(y) * a.width + x] = ChannelDistance(a.At(x, y), b.At(x, y)) > tolerance;
  return m;
}

// The share of a's pixels that lie on b grown by grow pixels each way; 0
// when a has none or the sizes differ.
inline double ShareOn(const PixelMask& a, const PixelMask& b, int grow) {
  if (a.width != b.width || a.height != b.height) return 0;
  std::vector<bool> near(b.set.size(), false);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      if (!b.set[static_cast<size_t>(y) * b.width + x]) continue;
      for (int v = std::max(0, y - grow); v <= std::min(b.height - 1, y + grow); ++v)
        for (int u = std::max(0, x - grow); u <= std::min(b.width - 1, x + grow); ++u)
          near[static_cast<size_t>(v) * b.width + u] = true;
    }
  size_t all = 0, on = 0;
  for (size_t i = 0; i < a.set.size(); ++i)
    if (a.set[i]) ++all, on += near[i] ? 1 : 0;
  return all ? static_cast<double>(on) / static_cast<double>(all) : 0;
}

}  // namespace zizi_test
