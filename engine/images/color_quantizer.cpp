/*
 * Reduces 24-bit pixels to 8-bit palette indexes with a small self-organising network.
 * QuantizeTo8Bit brings the rows into tight R, G, B form, trains the network on them, then maps
 * each pixel to a palette entry. Learn feeds samples to Contest and the two Alter methods while
 * the learning rate and radius shrink, then rounds the neurons into the palette and calls
 * BuildIndex. Map relies on that sorted index, so it may run only after Learn.
 */
#include "images/color_quantizer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "images/image_errors.h"

namespace ZADADU {

namespace {

constexpr int32_t kNet = CColorQuantizer::kNetSize;
// Neuron colours are kept times 16, so training can shift them by fractions of a level.
constexpr int32_t kNetBiasShift = 4;
constexpr int32_t kCycles = 100;
constexpr int32_t kIntBiasShift = 16;
constexpr int32_t kIntBias = 1 << kIntBiasShift;
constexpr int32_t kGammaShift = 10;
constexpr int32_t kBetaShift = 10;
constexpr int32_t kBeta = kIntBias >> kBetaShift;
constexpr int32_t kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
// This gives 32, the length of radPower_. Learn fills one entry per unit of radius, so a larger
// start would write past that array.
constexpr int32_t kInitRad = kNet >> 3;
constexpr int32_t kRadiusBiasShift = 6;
constexpr int32_t kInitRadius = kInitRad << kRadiusBiasShift;
constexpr int32_t kRadiusDec = 30;
constexpr int32_t kAlphaBiasShift = 10;
constexpr int32_t kInitAlpha = 1 << kAlphaBiasShift;
constexpr int32_t kAlphaDec = 30;  // sampling factor 1
constexpr int32_t kRadBias = 1 << 8;
// Equals kInitAlpha * kRadBias, the two scales multiplied together in each radPower_ entry.
constexpr int32_t kAlphaRadBias = 1 << 18;

inline int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

// Neuron i starts as gray level i, stored as 16 * i, and all neurons share the frequency equally:
// 65536 / 256 = 256 each.
CColorQuantizer::CColorQuantizer(const RowView& source) : source_(source) {
  for (int32_t i = 0; i < kNet; ++i) {
    const int32_t v = (i << (kNetBiasShift + 8)) / kNet;
    network_[i][0] = network_[i][1] = network_[i][2] = v;
    network_[i][3] = 0;
    freq_[i] = kIntBias / kNet;
    bias_[i] = 0;
  }
  std::memset(netIndex_, 0, sizeof netIndex_);
  std::memset(radPower_, 0, sizeof radPower_);
}

// Finds two winners by sum of absolute differences: the truly nearest neuron, and the nearest
// after bias, which is the one returned for training. The nearest gains frequency and loses bias,
// so frequent winners give way to others. A first win lowers the bias from 0 to -65536; shifted
// right by 12 that is -16, so the neuron next counts as one colour level further away.
void CColorQuantizer::Contest(int32_t c0, int32_t c1, int32_t c2, int32_t& bestBiasPos) {
  int32_t bestd = 0x7FFFFFFF, bestBiasd = bestd;
  int32_t bestPos = -1;
  bestBiasPos = -1;
  for (int32_t i = 0; i < kNet; ++i) {
    const int32_t* n = network_[i];
    const int32_t dist = Abs(n[0] - c0) + Abs(n[1] - c1) + Abs(n[2] - c2);
    if (dist < bestd) {
      bestd = dist;
      bestPos = i;
    }
    const int32_t biasDist = dist - (bias_[i] >> (kIntBiasShift - kNetBiasShift));
    if (biasDist < bestBiasd) {
      bestBiasd = biasDist;
      bestBiasPos = i;
    }
    const int32_t betaFreq = freq_[i] >> kBetaShift;
    freq_[i] -= betaFreq;
    bias_[i] += betaFreq << kGammaShift;
  }
  freq_[bestPos] += kBeta;
  bias_[bestPos] -= kBetaGamma;
}

// Moves the neuron towards the sample by alpha / 1024 of the distance; at the starting alpha of
// 1024 it takes the sample's colour outright.
void CColorQuantizer::AlterSingle(int32_t alpha, int32_t i, int32_t c0, int32_t c1,
                                  int32_t c2) {
  int32_t* n = network_[i];
  n[0] -= alpha * (n[0] - c0) / kInitAlpha;
  n[1] -= alpha * (n[1] - c1) / kInitAlpha;
  n[2] -= alpha * (n[2] - c2) / kInitAlpha;
}

// Pulls the neurons on both sides of i, more weakly with distance. The bounds lo and hi are
// exclusive, so m stays below rad and within the entries setPowers filled. With alpha 1024 and rad
// 32, the neuron 16 places away has power 192 * 1024, which over 2^18 moves it three quarters of
// the way.
void CColorQuantizer::AlterNeighbours(int32_t rad, int32_t i, int32_t c0, int32_t c1,
                                      int32_t c2) {
  const int32_t lo = i - rad < -1 ? -1 : i - rad;
  const int32_t hi = i + rad > kNet ? kNet : i + rad;
  auto pull = [&](int32_t idx, int32_t a) {
    int32_t* n = network_[idx];
    n[0] -= a * (n[0] - c0) / kAlphaRadBias;
    n[1] -= a * (n[1] - c1) / kAlphaRadBias;
    n[2] -= a * (n[2] - c2) / kAlphaRadBias;
  };
  int32_t j = i + 1, k = i - 1, m = 1;
  while (j < hi || k > lo) {
    const int32_t a = radPower_[m++];
    if (j < hi) pull(j++, a);
    if (k > lo) pull(k--, a);
  }
}

void CColorQuantizer::Learn(uint8_t* palette) {
  const uint64_t pixels = uint64_t{source_.width} * source_.height;
  const uint64_t length = pixels * 3;
  // Samples between two decay steps, giving about 100 steps per image: 50000 pixels decay every
  // 500. Images under 100 pixels need the minimum of 1, as delta is a divisor below.
  int32_t delta = static_cast<int32_t>(pixels / kCycles);
  if (delta == 0) delta = 1;
  int32_t alpha = kInitAlpha;
  int32_t radius = kInitRadius;
  int32_t rad = radius >> kRadiusBiasShift;
  // A radius of 1 reaches no neighbour. Setting it to 0 skips AlterNeighbours and leaves setPowers
  // with an empty loop, so it never divides by zero.
  if (rad <= 1) rad = 0;
  auto setPowers = [&] {
    for (int32_t i = 0; i < rad; ++i)
      radPower_[i] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
  };
  setPowers();

  // The factor 3 keeps p on the first byte of a pixel, and the prime is chosen not to divide the
  // length where possible. For 1000 pixels the length is 3000 and the step 1497, so p runs 0,
  // 1497, 2994, 1491.
  uint64_t step;
  if (length % 499 != 0)
    step = 3 * 499;
  else if (length % 491 != 0)
    step = 3 * 491;
  else if (length % 487 != 0)
    step = 3 * 487;
  else
    step = 3 * 503;

  // Position p is a byte offset into the pixels taken as one run of rows,
  // so every pixel is visited when the step is prime to the length.
  const uint64_t rowBytes = uint64_t{source_.width} * 3;
  uint64_t p = 0;
  for (uint64_t i = 0; i < pixels;) {
    const uint8_t* px = source_.Row(uint32_t(p / rowBytes)) + p % rowBytes;
    const int32_t c0 = px[0] << kNetBiasShift, c1 = px[1] << kNetBiasShift,
                  c2 = px[2] << kNetBiasShift;
    int32_t j;
    Contest(c0, c1, c2, j);
    AlterSingle(alpha, j, c0, c1, c2);
    if (rad) AlterNeighbours(rad, j, c0, c1, c2);
    p += step;
    while (p >= length) p -= length;
    ++i;
    if (i % uint64_t(delta) == 0) {
      // The first decay takes alpha from 1024 to 990 and radius from 2048 to 1980, which makes rad
      // 30.
      alpha -= alpha / kAlphaDec;
      radius -= radius / kRadiusDec;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      setPowers();
    }
  }

  for (int32_t i = 0; i < kNet; ++i) {
    for (int32_t k = 0; k < 3; ++k) {
      int32_t v = (network_[i][k] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift;
      network_[i][k] = v > 255 ? 255 : (v < 0 ? 0 : v);
      palette[i * 3 + k] = uint8_t(network_[i][k]);
    }
    // Remembers the palette position, because BuildIndex reorders the neurons after the palette
    // has been written.
    network_[i][3] = i;
  }
  BuildIndex();
}

// Selection-sorts the neurons by their second component, green, and records where Map should start
// for each green value. A value that occurs points to the middle of its run; a missing one points
// to the next larger. With greens 0, 0, 5 at the front, entry 0 becomes 1 and entries 1 to 4
// become 2.
void CColorQuantizer::BuildIndex() {
  int32_t previous = 0, startPos = 0;
  for (int32_t i = 0; i < kNet; ++i) {
    int32_t smallPos = i;
    int32_t smallVal = network_[i][1];
    for (int32_t j = i + 1; j < kNet; ++j) {
      if (network_[j][1] < smallVal) {
        smallPos = j;
        smallVal = network_[j][1];
      }
    }
    if (i != smallPos) {
      for (int k = 0; k < 4; ++k) {
        const int32_t t = network_[i][k];
        network_[i][k] = network_[smallPos][k];
        network_[smallPos][k] = t;
      }
    }
    if (smallVal != previous) {
      netIndex_[previous] = (startPos + i) >> 1;
      for (int32_t j = previous + 1; j < smallVal; ++j) netIndex_[j] = i;
      previous = smallVal;
      startPos = i;
    }
  }
  netIndex_[previous] = (startPos + kNet - 1) >> 1;
  for (int32_t j = previous + 1; j < 256; ++j) netIndex_[j] = kNet - 1;
}

// Searches outwards from the start position in both directions. As the neurons are sorted by
// green, a direction ends once the green difference alone is no better than the best total. The
// initial 1000 exceeds the largest possible distance, 765, so the first neuron examined is
// accepted. Equal distances keep the earlier find.
int32_t CColorQuantizer::Map(uint8_t c0, uint8_t c1, uint8_t c2) const {
  int32_t bestd = 1000, best = -1;
  int32_t i = netIndex_[c1];
  int32_t j = i - 1;
  while (i < kNet || j >= 0) {
    if (i < kNet) {
      const int32_t* p = network_[i];
      int32_t dist = p[1] - c1;
      if (dist >= bestd) {
        i = kNet;
      } else {
        ++i;
        // The difference is negative when c1 exceeds the largest green in the network, where the
        // search starts at the last neuron.
        dist = Abs(dist) + Abs(p[0] - c0);
        if (dist < bestd) {
          dist += Abs(p[2] - c2);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
    if (j >= 0) {
      const int32_t* p = network_[j];
      int32_t dist = c1 - p[1];
      if (dist >= bestd) {
        j = -1;
      } else {
        --j;
        dist = Abs(dist) + Abs(p[0] - c0);
        if (dist < bestd) {
          dist += Abs(p[2] - c2);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
  }
  return best < 0 ? 0 : best;
}

EngineResult CPixelBuffer::QuantizeTo8Bit(uint32_t count, uint32_t alignment) {
  if (!IsValidAlignment(alignment)) return kImgInvalidValue;
  if (count == 0 || count > 256) return kImgInvalidValue;
  if (bitsPerPixel_ != 24 || !pixels_ || width_ == 0 || height_ == 0) return kImgColorCount;
  // The quantiser reads R, G, B rows of exactly 3 x width bytes, top-down.
  if (reversed_ || int64_t(stride_) != int64_t{width_} * 3) {
    if (EngineResult r = ConvertRows(kColorRgb, 0xFFFFFF, 0, 8); r < 0) return r;
  }
  // The network always yields 256 entries, whatever count is asked.
  uint8_t* pal = static_cast<uint8_t*>(std::calloc(256 * 3, 1));
  if (!pal) return kOutOfMemory;
  RowView target;
  const EngineResult size = AllocRows(8, alignment, target);
  if (size < 0) {
    std::free(pal);
    return size;
  }
  // The view is taken after any ConvertRows call, since training and mapping both read three bytes
  // per pixel in R, G, B order.
  std::unique_ptr<CColorQuantizer> q(new (std::nothrow) CColorQuantizer(View()));
  if (!q) {
    std::free(pal);
    return kOutOfMemory;
  }
  q->Learn(pal);
  // Entries the network left alike stand for one colour: each pixel takes
  // the first of them, the one a colour key finds.
  uint8_t first[256];
  for (uint32_t i = 0; i < 256; ++i) {
    first[i] = uint8_t(i);
    for (uint32_t j = 0; j < i; ++j)
      if (std::memcmp(pal + 3 * j, pal + 3 * i, 3) == 0) {
        first[i] = uint8_t(j);
        break;
      }
  }
  const RowView src = View();
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = target.Row(y);
    for (uint32_t x = 0; x < width_; ++x, s += 3)
      d[x] = first[q->Map(s[0], s[1], s[2]) & 0xFF];
  }
  FinishConversion(target, static_cast<uint32_t>(size), 8, false);
  palette_ = pal;
  paletteCount_ = count;
  paletteBorrowed_ = false;
  return 0;
}

}  // namespace ZADADU
