// Triangle-filter resampling of a pixel buffer in two separable passes (a
// plain mean of the covered pixels where it shrinks more than 512 times).
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "images/image_errors.h"
#include "images/pixel_access.h"
#include "images/pixel_buffer.h"

namespace ZADADU {

namespace {

struct Contributor {
  int32_t weight;  // filter value x 65536 when shrinking, x 256 otherwise
  int32_t index;   // source pixel or row
};

// What one target pixel combines: the listed contributors, then every
// source index from first to last with one weight alike (mirrored at the
// edges).
struct ContributorList {
  std::vector<Contributor> items;
  int64_t first = 0;
  int64_t last = -1;
};

// Past this shrink the triangle's weights would cost more to keep than the
// pixels they weigh (two per source pixel): the pixels it covers count
// alike instead.
constexpr double kAreaShrink = 512;

// Weights of one pass; lives for one Resample call.
class CResampler {
 public:
  std::vector<ContributorList> lists;
  uint32_t sourceSize = 0;
  std::vector<uint8_t> intermediate;

  void BuildWeights(uint32_t count, double scale, uint32_t size);
};

int32_t MirrorIndex(int64_t j, uint32_t size) {
  if (j < 0) j = -j;
  if (j >= int64_t(size)) j = 2 * int64_t(size) - j - 1;
  // Very small sources can mirror past the other edge: keep inside.
  if (j < 0) j = 0;
  if (j >= int64_t(size)) j = int64_t(size) - 1;
  return static_cast<int32_t>(j);
}

void CResampler::BuildWeights(uint32_t count, double scale, uint32_t size) {
  sourceSize = size;
  lists.clear();
  lists.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    ContributorList& list = lists[i];
    const double c = i / scale;
    if (scale < 1.0) {
      const double w = 1.0 / scale;
      if (w > kAreaShrink) {
        // Every pixel the triangle covers (those strictly within w of c).
        list.first = static_cast<int64_t>(std::floor(c - w)) + 1;
        list.last = static_cast<int64_t>(std::ceil(c + w)) - 1;
        continue;
      }
      // The weights' sum divides them out, so they are kept in 1/65536 of
      // the value alone: in 1/256 of value x scale they would all round to
      // 0 as the shrink nears 512 times.
      list.items.reserve(static_cast<size_t>(2 * w + 1));
      const int64_t lo = static_cast<int64_t>(std::floor(c - w));
      const int64_t hi = static_cast<int64_t>(std::ceil(c + w));
      for (int64_t j = lo; j <= hi; ++j) {
        const double x = std::fabs(c - double(j)) * scale;
        const double value = x < 1.0 ? 1.0 - x : 0.0;
        const int32_t weight = static_cast<int32_t>(std::round(value * 65536.0));
        if (weight != 0) list.items.push_back({weight, MirrorIndex(j, size)});
      }
    } else {
      list.items.reserve(3);
      const int64_t lo = static_cast<int64_t>(std::floor(c - 1.0));
      const int64_t hi = static_cast<int64_t>(std::ceil(c + 1.0));
      for (int64_t j = lo; j <= hi; ++j) {
        const double x = std::fabs(c - double(j));
        const double value = x < 1.0 ? 1.0 - x : 0.0;
        const int32_t weight = static_cast<int32_t>(value * 256.0);
        if (weight != 0) list.items.push_back({weight, MirrorIndex(j, size)});
      }
    }
  }
}

enum class SourceLayout { kGray, kRGB24, kRGB32, kCMYK32 };

// Channel values of source pixel x, in R, G, B or C, M, Y, K order.
inline void ReadSource(SourceLayout layout, bool rev, const uint8_t* row, uint32_t x,
                       uint8_t* v) {
  switch (layout) {
    case SourceLayout::kGray:
      v[0] = row[x];
      break;
    case SourceLayout::kRGB24:
    case SourceLayout::kRGB32: {
      const uint8_t* p = row + size_t{x} * (layout == SourceLayout::kRGB24 ? 3 : 4);
      v[0] = rev ? p[2] : p[0];
      v[1] = p[1];
      v[2] = rev ? p[0] : p[2];
      break;
    }
    case SourceLayout::kCMYK32: {
      const uint8_t* p = row + size_t{x} * 4;
      for (int k = 0; k < 4; ++k) v[k] = rev ? p[3 - k] : p[k];
      break;
    }
  }
}

// Combines the contributions to target pixel i; `at(index, px)` reads the
// channels of one contributing pixel.
template <typename At>
inline void Combine(const CResampler& rs, uint32_t i, uint32_t channels, At at, uint32_t* out) {
  const ContributorList& list = rs.lists[i];
  int64_t sum[4] = {0, 0, 0, 0};
  int64_t wsum = 0;
  uint8_t px[4];
  for (const Contributor& c : list.items) {
    at(c.index, px);
    wsum += c.weight;
    for (uint32_t k = 0; k < channels; ++k) sum[k] += int64_t(c.weight) * px[k];
  }
  if (list.last >= list.first) {
    const int64_t size = rs.sourceSize;
    for (int64_t j = list.first; j <= list.last; ++j) {
      at(j >= 0 && j < size ? static_cast<int32_t>(j) : MirrorIndex(j, rs.sourceSize), px);
      for (uint32_t k = 0; k < channels; ++k) sum[k] += px[k];
    }
    wsum += list.last - list.first + 1;
  }
  for (uint32_t k = 0; k < channels; ++k)
    out[k] = wsum ? static_cast<uint32_t>(sum[k] / wsum) : 0;
}

bool IsBlackWhitePair(const uint8_t* pal) {
  auto black = [](const uint8_t* e) { return e[0] == 0 && e[1] == 0 && e[2] == 0; };
  auto white = [](const uint8_t* e) { return e[0] >= 250 && e[1] >= 250 && e[2] >= 250; };
  return (black(pal) && white(pal + 3)) || (white(pal) && black(pal + 3));
}

}  // namespace

EngineResult CPixelBuffer::Resample(uint32_t width, uint32_t height, uint32_t alignment,
                                    int32_t kind) {
  if (!IsValidAlignment(alignment)) return kImgInvalidValue;
  if (width == 0 || height == 0 || uint64_t{width} * height > kMaxImagePixels)
    return kImgInvalidValue;
  if (!pixels_ || width_ == 0 || height_ == 0) return kImgInvalidValue;
  const bool kindOk = kind == kColorRgb || kind == kColorCmyk || kind == kColorGray;
  const bool hasPalette = palette_ && paletteCount_ > 0;

  // Bring every source to gray, 24 or 32 bits first.
  switch (bitsPerPixel_) {
    case 2:
    case 4:
      if (!hasPalette) {
        // Gray samples of 2 and 4 bits are spread over 8.
        const uint8_t bits = bitsPerPixel_;
        const uint32_t top = (1u << bits) - 1;
        RowView target;
        const EngineResult size = AllocRows(8, alignment, target);
        if (size < 0) return size;
        const RowView src = View();
        for (uint32_t y = 0; y < height_; ++y) {
          const uint8_t* s = src.Row(y);
          uint8_t* d = target.Row(y);
          for (uint32_t x = 0; x < width_; ++x) {
            const uint32_t v = SampleAt(s, x, bits) * 255 / top;
            d[x] = uint8_t(minIsWhite_ ? 255 - v : v);
          }
        }
        FinishConversion(target, static_cast<uint32_t>(size), 8, false);
        break;
      }
      [[fallthrough]];
    case 8:
      if (!hasPalette) break;
      if (paletteCount_ == 2 && !cmyk_ && IsBlackWhitePair(palette_)) {
        if (EngineResult r = ConvertToGray(255, 0, alignment); r < 0) return r;
      } else {
        if (!kindOk) return kImgColorSpaceRead;
        if (EngineResult r = ConvertToRGB(255, 0, alignment); r < 0) return r;
      }
      break;
    case 16:
    case 24:
    case 32:
      if (!kindOk) return kImgColorSpaceRead;
      if (bitsPerPixel_ == 16)
        if (EngineResult r = ConvertToRGB(255, 0, alignment); r < 0) return r;
      break;
    default:
      return kImgColorSpaceRead;
  }

  SourceLayout layout;
  uint32_t channels;
  switch (bitsPerPixel_) {
    case 8:
      layout = SourceLayout::kGray, channels = 1;
      break;
    case 24:
      layout = SourceLayout::kRGB24, channels = 3;
      break;
    case 32:
      layout = cmyk_ ? SourceLayout::kCMYK32 : SourceLayout::kRGB32;
      channels = cmyk_ ? 4 : 3;
      break;
    default:
      return kImgColorSpaceRead;
  }
  const bool complement = layout == SourceLayout::kCMYK32;
  const uint8_t outBits =
      layout == SourceLayout::kGray ? 8 : (kind == kColorRgb ? 24 : (kind == kColorCmyk ? 32 : 8));
  const uint32_t outBytes = outBits / 8;

  try {
    CResampler rs;
    const RowView src = View();
    const bool rev = reversed_;
    // The first pass's result is as wide as the target and as tall as the
    // source, or the other way round: the smaller one is taken (a tall
    // source placed wide would otherwise make every source row wide).
    const bool columnsFirst = uint64_t{width_} * height < uint64_t{width} * height_;
    const uint32_t interWidth = columnsFirst ? width_ : width, interHeight = columnsFirst ? height : height_;
    const uint64_t interRow = uint64_t{interWidth} * channels;
    if (interRow * interHeight > kMaxPixelBlockBytes) return kOutOfMemory;
    rs.intermediate.resize(static_cast<size_t>(interRow * interHeight));
    uint8_t* inter = rs.intermediate.data();
    auto keep = [&](const uint32_t* v, uint8_t* out) {
      for (uint32_t k = 0; k < channels; ++k) out[k] = uint8_t(complement ? 255 - v[k] : v[k]);
    };
    // The result's pixel from the combined channels, in the target layout.
    auto emit = [&](const uint32_t* v, uint8_t* d) {
      if (layout == SourceLayout::kGray) {
        d[0] = uint8_t(v[0]);
      } else if (complement) {
        const uint32_t c = 255 - v[0], m = 255 - v[1], yy = 255 - v[2], k = 255 - v[3];
        if (kind == kColorCmyk)
          d[0] = uint8_t(c), d[1] = uint8_t(m), d[2] = uint8_t(yy), d[3] = uint8_t(k);
        else if (kind == kColorRgb)
          RGBFromCMYK(c, m, yy, k, d);
        else
          d[0] = GrayFromCMYK(c, m, yy, k);
      } else if (kind == kColorRgb) {
        d[0] = uint8_t(v[0]), d[1] = uint8_t(v[1]), d[2] = uint8_t(v[2]);
      } else if (kind == kColorCmyk) {
        CMYKFromRGB(v[0], v[1], v[2], d);
      } else {
        d[0] = GrayFromRGB(v[0], v[1], v[2]);
      }
    };
    auto fromInter = [&](uint64_t at, uint8_t* px) {
      for (uint32_t k = 0; k < channels; ++k) px[k] = inter[at + k];
    };

    // First pass: source rows into new-width rows, or source columns into
    // new-height columns.
    if (columnsFirst) {
      rs.BuildWeights(height, double(height) / double(height_), height_);
      for (uint32_t j = 0; j < height; ++j) {
        uint8_t* out = inter + interRow * j;
        for (uint32_t x = 0; x < width_; ++x) {
          uint32_t v[4];
          Combine(rs, j, channels,
                  [&](int32_t idx, uint8_t* px) { ReadSource(layout, rev, src.Row(uint32_t(idx)), x, px); }, v);
          keep(v, out + size_t{x} * channels);
        }
      }
    } else {
      rs.BuildWeights(width, double(width) / double(width_), width_);
      for (uint32_t y = 0; y < height_; ++y) {
        const uint8_t* row = src.Row(y);
        uint8_t* out = inter + interRow * y;
        for (uint32_t i = 0; i < width; ++i) {
          uint32_t v[4];
          Combine(rs, i, channels,
                  [&](int32_t idx, uint8_t* px) { ReadSource(layout, rev, row, uint32_t(idx), px); }, v);
          keep(v, out + size_t{i} * channels);
        }
      }
    }

    // Second pass: the other direction, into the result layout.
    RowView target;
    const EngineResult size = AllocRowsFor(width, height, outBits, alignment, target);
    if (size < 0) return size;
    if (columnsFirst) {
      rs.BuildWeights(width, double(width) / double(width_), width_);
      for (uint32_t j = 0; j < height; ++j) {
        uint8_t* out = target.Row(j);
        const uint64_t row = interRow * j;
        for (uint32_t i = 0; i < width; ++i) {
          uint32_t v[4];
          Combine(rs, i, channels,
                  [&](int32_t idx, uint8_t* px) { fromInter(row + uint64_t(idx) * channels, px); }, v);
          emit(v, out + size_t{i} * outBytes);
        }
      }
    } else {
      rs.BuildWeights(height, double(height) / double(height_), height_);
      for (uint32_t j = 0; j < height; ++j) {
        uint8_t* out = target.Row(j);
        for (uint32_t x = 0; x < width; ++x) {
          uint32_t v[4];
          const uint64_t col = uint64_t{x} * channels;
          Combine(rs, j, channels,
                  [&](int32_t idx, uint8_t* px) { fromInter(interRow * uint32_t(idx) + col, px); }, v);
          emit(v, out + size_t{x} * outBytes);
        }
      }
    }
    FinishConversion(target, static_cast<uint32_t>(size), outBits, outBits == 32);
    return 0;
  } catch (const std::bad_alloc&) {
    std::free(scratch_);
    scratch_ = nullptr;
    return kOutOfMemory;
  }
}

}  // namespace ZADADU
