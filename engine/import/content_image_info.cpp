#include "import/content_image_info.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "images/color_math.h"
#include "images/image_errors.h"
#include "images/imported_image.h"
#include "images/jpx_reader.h"
#include "images/pixel_buffer.h"
#include "import/decode_filters.h"
#include "import/filter_chain.h"
#include "output/color_space.h"

namespace ZADADU {

namespace {

constexpr EngineResult kBadColorSpace = MakeError(kErrArgument, 153);

int32_t KindComponents(int32_t kind) { return kind == 1 ? 4 : kind == 0 ? 3 : 1; }
int32_t KindOfComponents(int32_t components) { return components == 4 ? 1 : components == 3 ? 0 : 2; }

// The device kind a space's samples are in, or -1 when they need converting.
int32_t DeviceKind(CColorSpace* space) {
  switch (space->type) {
    case kCsDeviceRGB: return 0;
    case kCsDeviceCMYK: return 1;
    case kCsDeviceGray: return 2;
    case kCsICCBased: {
      const int32_t n = space->GetComponentCount();
      return n == 1 || n == 3 || n == 4 ? KindOfComponents(n) : -1;
    }
    default: return -1;
  }
}

// The filters the data still need.
int64_t FiltersLeft(const FilterList& filters) {
  return std::count_if(filters.entries.begin(), filters.entries.end(),
                       [](const FilterEntry& e) { return e.kind != kFilterDecoded; });
}

// A sample as a byte, 0 to 255, through the decode range [lo hi].
uint8_t Scaled(uint32_t v, uint32_t bits, float lo, float hi) {
  const float max = bits >= 8 ? 255.0f : static_cast<float>((1u << bits) - 1);
  const float x = (lo + v / max * (hi - lo)) * 255.0f + 0.5f;
  // Decode ranges far out of bounds make infinities or NaN (as 0).
  if (!(x > 0.0f)) return 0;
  return static_cast<uint8_t>(std::min(x, 255.0f));
}

// The entries of an Indexed space as device colours: its lookup data over
// a device base, else each entry through the space's conversion to RGB.
// False without a base. Throws std::bad_alloc.
bool DevicePalette(CColorSpace* space, std::vector<uint8_t>& palette, int32_t& kind) {
  auto* indexed = static_cast<CIndexedColorSpace*>(space);
  if (indexed->base == nullptr) return false;
  const uint32_t count = static_cast<uint32_t>(std::clamp(indexed->hival, 0, 255)) + 1;
  kind = DeviceKind(indexed->base);
  const uint32_t n = static_cast<uint32_t>(KindComponents(kind < 0 ? 0 : kind));
  palette.assign(uint64_t{count} * n, 0);
  if (kind >= 0) {
    const uint32_t have = indexed->lookup.GetBufferSize();
    if (have > 0) std::memcpy(palette.data(), indexed->lookup.GetPointerAt(0), std::min<uint64_t>(have, palette.size()));
    return true;
  }
  kind = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t in[CColorSpace::kMaxComponents] = {static_cast<uint8_t>(i)};
    uint8_t rgb[CColorSpace::kMaxComponents] = {};
    space->ToRGB(in, rgb);
    std::memcpy(palette.data() + uint64_t{i} * 3, rgb, 3);
  }
  return true;
}

// How the decoded samples of an image lie.
struct Layout {
  uint32_t width = 0, height = 0, bits = 0, components = 0;
  CColorSpace* space = nullptr;  // null: device samples of `kind`
  int32_t kind = 2;
  bool mask = false;
  bool indexes = false;  // palette indexes of the engine's own palette
  bool faxPolarity = false;
  const float* decode = nullptr;  // 2 x components numbers, or null
};

// The palette an Indexed image's samples select from: its device entries,
// or with a decode array one entry for every sample value, the value's
// index mapped through the array (rounded, held to hival). False without
// a base. Throws std::bad_alloc.
bool IndexedPalette(const Layout& l, std::vector<uint8_t>& palette, int32_t& kind) {
  if (!DevicePalette(l.space, palette, kind)) return false;
  if (l.decode == nullptr || l.bits < 1 || l.bits > 8) return true;
  const float max = static_cast<float>((1u << l.bits) - 1);
  const float lo = l.decode[0], hi = l.decode[1];
  if (lo == 0.0f && hi == max) return true;
  const size_t n = static_cast<size_t>(KindComponents(kind));
  const size_t entries = palette.size() / n;
  if (entries == 0) return true;
  std::vector<uint8_t> mapped((size_t{1} << l.bits) * n);
  for (uint32_t v = 0; v <= static_cast<uint32_t>(max); ++v) {
    const float x = lo + static_cast<float>(v) * (hi - lo) / max + 0.5f;
    const size_t index = !(x >= 1.0f) ? 0 : x >= static_cast<float>(entries) ? entries - 1 : static_cast<size_t>(x);
    std::memcpy(mapped.data() + v * n, palette.data() + index * n, n);
  }
  palette.swap(mapped);
  return true;
}

// A claimed size is held to the pixel cap, and depths PDF does not allow
// are refused, before anything is allocated for the samples. JPEG and
// JPEG 2000 data tell their own depth (JPEG 2000 images may give none).
EngineResult CheckLayout(const Layout& l, const FilterList& filters) {
  if (uint64_t{l.width} * l.height > kMaxImagePixels) return kImgReadError;
  const int32_t last = filters.entries.empty() ? 0 : filters.entries.back().kind;
  if (last == kFilterDCT || last == kFilterJPX) return 0;
  if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16) return kImgReadError;
  return 0;
}

// How an imported image's samples lie, by its dictionary. A JPEG 2000
// image without a colour space takes its colours from the codestream:
// gray until decoded.
Layout ImportedLayout(const ImportedImage& image) {
  Layout l;
  l.width = static_cast<uint32_t>(std::max(image.width, 0));
  l.height = static_cast<uint32_t>(std::max(image.height, 0));
  CColorSpace* space = image.colorSpace;
  l.mask = ImportedImageIsMask(image);
  l.space = l.mask ? nullptr : space;
  l.bits = l.mask ? 1 : static_cast<uint32_t>(std::max(image.bitsPerComponent, 0));
  l.components = l.space == nullptr ? 1 : static_cast<uint32_t>(std::clamp(space->GetComponentCount(), 1, 32));
  if (image.decode.GetCount() >= static_cast<int32_t>(2 * l.components)) l.decode = &image.decode[0];
  return l;
}

// A JPEG 2000 image's dictionary may give no depth, and without a colour
// space no component count: its codestream's header tells them.
void TakeJpxHeader(Layout& l, const uint8_t* data, uint32_t size) {
  if (l.bits != 0 && l.space != nullptr) return;
  CStream stream(128);
  stream.SetBuffer(const_cast<uint8_t*>(data), size);
  CJPEG2000Reader reader;
  if (reader.ReadInfo(stream, 0) < 0) return;
  if (l.bits == 0) l.bits = reader.Precision();
  const uint32_t channels = reader.ColourChannels();
  if (l.space == nullptr && !l.mask && (channels == 1 || channels == 3 || channels == 4)) {
    l.components = channels;
    l.kind = KindOfComponents(static_cast<int32_t>(channels));
  }
}

// The colour of pixel x as bytes of the pixels' kind (palette resolved).
void ColourAt(const HandedPixels& p, const uint8_t* row, uint32_t x, uint8_t out[4]) {
  const int32_t n = KindComponents(p.kind);
  if (!p.palette.empty()) {
    // An index past the last entry takes the last, as readers draw it.
    const uint32_t last = std::max(p.PaletteCount(), 1u) - 1;
    const uint32_t index = std::min(p.bits == 8 ? row[x] : RowSample(row, x, static_cast<uint32_t>(p.bits)), last);
    const uint64_t at = uint64_t{index} * n;
    for (int32_t c = 0; c < n; ++c) out[c] = at + c < p.palette.size() ? p.palette[at + c] : 0;
  } else if (p.bits == 1) {
    const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
    out[0] = set != p.inverted ? 255 : 0;
  } else if (p.bits < 8) {
    out[0] = Scaled(RowSample(row, x, static_cast<uint32_t>(p.bits)), static_cast<uint32_t>(p.bits), 0, 1);
  } else {
    std::memcpy(out, row + uint64_t{x} * n, static_cast<size_t>(n));
  }
}

// CMYK that RGB-from-CMYK (and the readers of written files) turn back
// into rgb: each ink scaled to what the black leaves, C = 255 - 255 R /
// (255 - K), rather than C' - K, which comes back lighter.
void InvertibleCMYK(const uint8_t* rgb, uint8_t* out) {
  const uint32_t most = std::max({rgb[0], rgb[1], rgb[2]});
  out[3] = static_cast<uint8_t>(255 - most);
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<uint8_t>(most == 0 ? 0 : 255 - (255u * rgb[i] + most / 2) / most);
}

void ToKind(int32_t from, const uint8_t* in, int32_t to, uint8_t* out) {
  if (from == to) {
    std::memcpy(out, in, static_cast<size_t>(KindComponents(to)));
    return;
  }
  uint8_t rgb[3];
  if (from == 2) rgb[0] = rgb[1] = rgb[2] = in[0];
  else if (from == 1) RGBFromCMYK(in[0], in[1], in[2], in[3], rgb);
  else std::memcpy(rgb, in, 3);
  if (to == 2) out[0] = from == 1 ? GrayFromCMYK(in[0], in[1], in[2], in[3]) : GrayFromRGB(rgb[0], rgb[1], rgb[2]);
  else if (to == 0) std::memcpy(out, rgb, 3);
  else if (from == 2) out[0] = out[1] = out[2] = 0, out[3] = static_cast<uint8_t>(255 - in[0]);
  else InvertibleCMYK(rgb, out);
}

// Reads the decoded samples into device pixels: indexes keep their depth
// beside a device palette, 1-bit gray and masks keep theirs, every other
// sample becomes a byte (other spaces converted to `target`'s kind).
// Samples that stay as they are keep the decoder's block when `owner`
// owns it.
EngineResult ReadSamples(const Layout& l, const uint8_t* data, uint64_t size, uint32_t flags, HandedPixels& out,
                         FilterBufferOwner* owner = nullptr) {
  const uint64_t rowBytes = (uint64_t{l.components} * l.bits * l.width + 7) / 8;
  if (rowBytes == 0 || rowBytes * l.height > size) return 1;
  auto keep = [&] {
    if (owner != nullptr && owner->ownsData && owner->buffer.data == data) {
      out.rows.Adopt(owner->buffer.data, rowBytes * l.height);
      owner->buffer.data = nullptr;
      owner->ownsData = false;
    } else {
      out.rows.assign(data, data + rowBytes * l.height);
    }
  };
  out.width = l.width;
  out.height = l.height;
  out.palette.clear();
  out.inverted = false;
  // The fax decoder's white is a set bit; its polarity says when the
  // samples are the reverse.
  const bool toggled = (l.decode != nullptr && l.decode[0] > 0.5f) != l.faxPolarity;
  try {
    const int32_t samplesKind = l.space == nullptr ? l.kind : DeviceKind(l.space);
    if (l.mask || (samplesKind == 2 && l.bits == 1 && l.components == 1)) {
      out.bits = 1;
      out.kind = 2;
      out.inverted = toggled;
      keep();
      return 0;
    }
    if (l.indexes) {
      out.bits = static_cast<int32_t>(l.bits);
      out.kind = l.kind;
      keep();
      return 0;
    }
    if (l.space != nullptr && l.space->type == kCsIndexed) {
      if (l.bits > 8 || !IndexedPalette(l, out.palette, out.kind)) return 1;
      out.bits = static_cast<int32_t>(l.bits);
      keep();
      return 0;
    }
    int32_t kind = l.space == nullptr ? l.kind : DeviceKind(l.space);
    if (kind < 0 && l.space != nullptr && l.space->type == kCsICCBased) return kBadColorSpace;
    const bool convert = kind < 0;
    if (convert) kind = flags & 0x10 ? 2 : flags & 0x40 ? 1 : 0;
    const uint32_t n = static_cast<uint32_t>(KindComponents(kind));
    if (!convert && l.components != n) return 1;
    bool identity = l.bits == 8 && !convert;
    if (identity && l.decode != nullptr)
      for (uint32_t c = 0; c < l.components; ++c)
        identity = identity && l.decode[2 * c] == 0.0f && l.decode[2 * c + 1] == 1.0f;
    out.kind = kind;
    out.bits = static_cast<int32_t>(8 * n);
    if (identity) {
      keep();
      return 0;
    }
    out.rows.assign(uint64_t{l.width} * l.height * n, 0);
    uint8_t in[CColorSpace::kMaxComponents] = {};
    for (uint32_t y = 0; y < l.height; ++y) {
      const uint8_t* row = data + rowBytes * y;
      uint8_t* target = out.rows.data() + uint64_t{y} * l.width * n;
      for (uint32_t x = 0; x < l.width; ++x, target += n) {
        for (uint32_t c = 0; c < l.components && c < CColorSpace::kMaxComponents; ++c) {
          const float lo = l.decode != nullptr ? l.decode[2 * c] : 0.0f;
          const float hi = l.decode != nullptr ? l.decode[2 * c + 1] : 1.0f;
          in[c] = Scaled(RowSample(row, uint64_t{x} * l.components + c, l.bits), l.bits, lo, hi);
        }
        if (!convert) {
          std::memcpy(target, in, n);
        } else {
          uint8_t converted[CColorSpace::kMaxComponents] = {};
          if (kind == 2) l.space->ToGray(in, converted);
          else if (kind == 1) l.space->ToCMYK(in, converted);
          else l.space->ToRGB(in, converted);
          std::memcpy(target, converted, n);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

// Decodes `data` through the filters and reads its samples. 0 when out
// holds pixels, 1 when the data stays encoded (remaining: the filter still
// to apply), or a negative code.
EngineResult DecodeImage(const uint8_t* data, uint32_t size, FilterList& filters, Layout layout, uint32_t flags,
                         HandedPixels& out, int32_t& remaining) {
  remaining = 0;
  FilterBuffer buffer;
  buffer.data = const_cast<uint8_t*>(data);
  buffer.length = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
  buffer.width = static_cast<int32_t>(layout.width);
  buffer.height = static_cast<int32_t>(layout.height);
  buffer.bitsPerComponent = static_cast<int32_t>(layout.bits);
  buffer.components = static_cast<int32_t>(layout.components);
  const int32_t spaceKind = layout.space != nullptr ? DeviceKind(layout.space) : layout.kind;
  buffer.colorKind = layout.space != nullptr && layout.space->type == kCsIndexed ? 8 : spaceKind < 0 ? 0 : spaceKind;
  FilterBufferOwner owned{buffer};
  const int32_t last = filters.entries.empty() ? 0 : filters.entries.back().kind;
  const EngineResult r = DecodeFilterChain(buffer, flags & 0x2, &owned.ownsData, &owned.ownsAux, filters, false);
  if (r < -1) return r == kOutOfMemory ? r : 1;
  if (buffer.status != 0) {
    remaining = buffer.status;
    return 1;
  }
  if (last == kFilterDCT || last == kFilterJPX) {
    // The decoder made device pixels; a decode array of their components
    // maps them as it maps any samples.
    const uint32_t components = static_cast<uint32_t>(std::clamp(buffer.components, 1, 4));
    if (components == 2) return 1;
    if (components != layout.components) layout.decode = nullptr;
    layout.components = components;
    layout.bits = 8;
    layout.space = nullptr;
    layout.kind = KindOfComponents(static_cast<int32_t>(layout.components));
  }
  if (buffer.data == nullptr) return 1;
  layout.faxPolarity = buffer.inverted != 0;
  return ReadSamples(layout, buffer.data, static_cast<uint64_t>(std::max(buffer.length, 0)), flags, out, &owned);
}

// The bytes of the filters ahead of the last, decoded, as far as the
// last one reads: what is left is data of the last filter alone. 0 or a
// negative code; 1 when they do not decode.
EngineResult DecodeTransport(const uint8_t* data, uint32_t size, FilterList& filters, const Layout& layout,
                             PixelRows& out) {
  if (filters.entries.size() < 2) return 1;
  FilterBuffer buffer;
  buffer.data = const_cast<uint8_t*>(data);
  buffer.length = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
  buffer.width = static_cast<int32_t>(layout.width);
  buffer.height = static_cast<int32_t>(layout.height);
  buffer.bitsPerComponent = static_cast<int32_t>(layout.bits);
  buffer.components = static_cast<int32_t>(layout.components);
  FilterBufferOwner owned{buffer};
  const EngineResult r = DecodeFilterChain(buffer, 0x100, &owned.ownsData, &owned.ownsAux, filters, false);
  if (r == kOutOfMemory) return r;
  if (r < 0 || buffer.status != filters.entries.back().kind || buffer.data == nullptr) return 1;
  try {
    out.assign(buffer.data, buffer.data + std::max(buffer.length, 0));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

// Dithering and conversions the flags ask for.
EngineResult ConvertByFlags(HandedPixels& p, uint32_t flags) {
  if (flags & 0x08) return p.bits > 1 || !p.palette.empty() ? DitherHandedPixels(p) : 0;
  if (flags & 0x10) return ConvertHandedPixels(p, 2);
  if (flags & 0x20) return ConvertHandedPixels(p, 0);
  if (flags & 0x40) return ConvertHandedPixels(p, 1);
  return 0;
}

}  // namespace

void PixelRows::assign(const uint8_t* first, const uint8_t* last) {
  const size_t n = static_cast<size_t>(last - first);
  auto* block = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (block == nullptr) throw std::bad_alloc();
  if (n) std::memcpy(block, first, n);
  Adopt(block, n);
}

void PixelRows::assign(size_t n, uint8_t value) {
  auto* block = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (block == nullptr) throw std::bad_alloc();
  std::memset(block, value, n);
  Adopt(block, n);
}

void PixelRows::resize(size_t n) {
  auto* block = static_cast<uint8_t*>(std::realloc(data_, n ? n : 1));
  if (block == nullptr) throw std::bad_alloc();
  if (n > size_) std::memset(block + size_, 0, n - size_);
  data_ = block;
  size_ = n;
}

uint32_t HandedPixels::PaletteCount() const {
  return static_cast<uint32_t>(palette.size() / static_cast<uint32_t>(KindComponents(kind)));
}

void ImageHandOut::Clear() {
  pixels = HandedPixels{};
  encoded.FreeBuffer();
  filters = FilterList{};
}

EngineResult ConvertHandedPixels(HandedPixels& p, int32_t kind) {
  const uint32_t n = static_cast<uint32_t>(KindComponents(kind));
  if (p.palette.empty() && p.kind == kind && p.bits == static_cast<int32_t>(8 * n)) return 0;
  PixelRows rows;
  try {
    rows.resize(uint64_t{p.width} * p.height * n);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const uint64_t rowBytes = p.RowBytes();
  for (uint32_t y = 0; y < p.height; ++y) {
    const uint8_t* row = p.rows.data() + rowBytes * y;
    uint8_t* target = rows.data() + uint64_t{y} * p.width * n;
    for (uint32_t x = 0; x < p.width; ++x, target += n) {
      uint8_t colour[4] = {};
      ColourAt(p, row, x, colour);
      ToKind(p.kind, colour, kind, target);
    }
  }
  p.rows.swap(rows);
  p.palette.clear();
  p.bits = static_cast<int32_t>(8 * n);
  p.kind = kind;
  p.inverted = false;
  return 0;
}

EngineResult DitherHandedPixels(HandedPixels& p) {
  if (const EngineResult r = ConvertHandedPixels(p, 2); r < 0) return r;
  uint32_t size = static_cast<uint32_t>(p.rows.size());
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (block == nullptr) return kOutOfMemory;
  if (size) std::memcpy(block, p.rows.data(), size);
  CPixelBuffer buffer;
  uint8_t* palette = nullptr;
  EngineResult r = buffer.Attach(block, size, false, p.width, p.height, static_cast<int32_t>(p.width), 8, false, false,
                                 false, palette, 0, true);
  if (r < 0) {
    std::free(block);
    return r;
  }
  if ((r = buffer.DitherTo1Bit(8)) < 0) return r;
  const uint64_t rowBytes = (uint64_t{p.width} + 7) / 8;
  try {
    p.rows.resize(rowBytes * p.height);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const RowView view = buffer.View();
  for (uint32_t y = 0; y < p.height; ++y) std::memcpy(p.rows.data() + rowBytes * y, view.Row(y), rowBytes);
  p.bits = 1;
  p.kind = 2;
  p.inverted = buffer.MinIsWhite();
  return 0;
}

EngineResult HandedPixelsFromRecord(const TPDFImage& info, HandedPixels& out) {
  out = HandedPixels{};
  if (info.Buffer == nullptr || info.Width <= 0 || info.Height <= 0) return 1;
  const int32_t bits = info.BitsPerPixel;
  const bool palette = info.ColorTable != nullptr && info.ColorCount > 0;
  const bool known = palette ? (bits == 1 || bits == 2 || bits == 4 || bits == 8)
                             : (bits == 1 || bits == 8 || bits == 24 || bits == 32);
  if (!known || info.ColorSpace < 0 || info.ColorSpace > 2) return 1;
  if (!palette && bits > 1 && bits != 8 * KindComponents(info.ColorSpace)) return 1;
  out.width = static_cast<uint32_t>(info.Width);
  out.height = static_cast<uint32_t>(info.Height);
  out.bits = bits;
  out.kind = bits == 1 && !palette ? 2 : info.ColorSpace;
  out.inverted = info.MinIsWhite != 0;
  const uint64_t rowBytes = out.RowBytes();
  const uint64_t stride = info.ScanLineLength > 0 ? static_cast<uint64_t>(info.ScanLineLength) : rowBytes;
  if (stride < rowBytes || stride * (out.height - 1) + rowBytes > info.BufSize) return 1;
  try {
    out.rows.resize(rowBytes * out.height);
    const auto* src = static_cast<const uint8_t*>(info.Buffer);
    for (uint32_t y = 0; y < out.height; ++y) std::memcpy(out.rows.data() + rowBytes * y, src + stride * y, rowBytes);
    if (palette) {
      const uint64_t entries = std::min<uint64_t>(static_cast<uint64_t>(info.ColorCount), 256);
      out.palette.assign(info.ColorTable, info.ColorTable + entries * static_cast<uint32_t>(KindComponents(out.kind)));
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

bool ImportedImageIsMask(const ImportedImage& image) {
  if (image.imageMask) return true;
  if (image.colorSpace != nullptr) return false;
  return image.filters.entries.empty() || image.filters.entries.back().kind != kFilterJPX;
}

EngineResult DecodeImportedPixels(ImportedImage& image, HandedPixels& out) {
  out = HandedPixels{};
  const Layout layout = ImportedLayout(image);
  if (layout.width == 0 || layout.height == 0) return 1;
  if (const EngineResult r = CheckLayout(layout, image.filters); r < 0) return r;
  StoredImageData stored(image);
  if (stored.Result() < 0) return stored.Result();
  CStream& data = stored.Data();
  if (data.GetBufferSize() == 0) return 1;
  int32_t remaining = 0;
  const EngineResult r =
      DecodeImage(data.GetPointerAt(0), data.GetBufferSize(), image.filters, layout, 0x2, out, remaining);
  return r < 0 ? r : r == 1 ? 1 : 0;
}

EngineResult GetImageInfo(CPDF& document, CPDFImage* image, uint32_t flags, TPDFImage& info, ImageHandOut& out) {
  std::memset(&info, 0, sizeof info);
  out.Clear();
  info.Image = image;
  info.ConvertFlags = static_cast<int32_t>(flags & 0xFA);
  if (image == nullptr) return 0;
  Layout layout;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  FilterList* filters = &out.filters;
  if (ImportedImage* imported = ImportedPartIfAny(image)) {
    if (imported->width <= 0 || imported->height <= 0) return 0;
    info.ImageMask = imported->imageMask ? 1 : 0;
    info.Intent = imported->intent;
    info.SMaskInData = imported->sMaskInData;
    info.OC = imported->ocg;
    if (imported->metadata != nullptr && document.Imported() != nullptr) {
      if (XmpMetadata* m = document.Imported()->FindMetadata(imported->metadata); m != nullptr && m->data.GetBufferSize() > 0) {
        info.Metadata = m->data.GetPointerAt(0);
        info.MetadataSize = m->data.GetBufferSize();
      }
    }
    if (imported->colorKey.GetCount() > 1) {
      const int32_t n = std::min<int32_t>(imported->colorKey.GetCount(), 8);
      for (int32_t i = 0; i < n; ++i) out.colorKey[i] = static_cast<uint8_t>(std::clamp(imported->colorKey[i], 0, 255));
      info.ColorKey = out.colorKey;
    } else {
      info.MaskImage = ImageMask(image);
    }
    layout = ImportedLayout(*imported);
    if (const EngineResult r = CheckLayout(layout, imported->filters); r < 0) return r;
    // Data in the swap file is handed out from a copy the hand-out keeps.
    CStream& stored = imported->swap.out ? out.encoded : imported->data;
    if (const EngineResult r = ReadBackData(imported->swap, out.encoded); r < 0) return r;
    data = stored.GetBufferSize() > 0 ? stored.GetPointerAt(0) : nullptr;
    size = stored.GetBufferSize();
    filters = &imported->filters;
  } else {
    EngineImageData own;
    if (const EngineResult r = DescribeEngineImageData(image, own, out.encoded); r < 0) return r;
    if (own.width == 0 || own.height == 0) return 0;
    if (uint64_t{own.width} * own.height > kMaxImagePixels) return kImgReadError;
    layout.width = own.width;
    layout.height = own.height;
    layout.kind = own.kind;
    layout.mask = own.stencil;
    info.ImageMask = own.stencil ? 1 : 0;
    layout.space = own.space;
    const uint32_t bits = static_cast<uint32_t>(own.bitsPerPixel);
    if (own.space != nullptr) {
      layout.components = static_cast<uint32_t>(std::clamp(own.space->GetComponentCount(), 1, 32));
      layout.bits = std::max<uint32_t>(bits / layout.components, 1);
    } else if (own.palette != nullptr || bits < 16) {
      layout.components = 1;
      layout.bits = bits;
      layout.indexes = own.palette != nullptr;
      if (own.palette == nullptr) layout.kind = 2;
    } else {
      layout.components = static_cast<uint32_t>(KindComponents(own.kind));
      layout.bits = 8;
    }
    if (own.colorKeyCount > 0) {
      std::memcpy(out.colorKey, own.colorKey, sizeof out.colorKey);
      info.ColorKey = out.colorKey;
    }
    static const float kInverted[2] = {1, 0};
    if (bits == 1 && own.palette == nullptr && own.minIsWhite) layout.decode = kInverted;
    out.filters.Add(own.filter);
    if (own.filter == kFilterCCITTFax) {
      FilterParams* fax = out.filters.NewParams(0, FilterParams::kCCITT);
      fax->k = own.ccittK;
      fax->columns = static_cast<int32_t>(own.width);
      fax->blackIs1 = 1;
    } else if (own.predictedColors > 0) {
      FilterParams* predictor = out.filters.NewParams(0, FilterParams::kPredictor);
      predictor->predictor = 12;
      predictor->colors = own.predictedColors;
      predictor->columns = static_cast<int32_t>(own.width);
    }
    data = out.encoded.GetBufferSize() > 0 ? out.encoded.GetPointerAt(0) : nullptr;
    size = out.encoded.GetBufferSize();
    if (own.palette != nullptr) {
      // Pixels of the engine's palette: the entries go out beside them.
      HandedPixels& p = out.pixels;
      try {
        p.palette.assign(own.palette, own.palette + uint64_t{own.paletteCount} * KindComponents(own.kind));
      } catch (const std::bad_alloc&) {
        return kOutOfMemory;
      }
    }
  }
  info.Width = static_cast<int32_t>(layout.width);
  info.Height = static_cast<int32_t>(layout.height);
  const int32_t last = filters->entries.empty() ? 0 : filters->entries.back().kind;
  // The first filter the stored data still need: an inline image's reader
  // may have taken the ones ahead of it off.
  int32_t first = 0;
  for (const FilterEntry& entry : filters->entries) {
    if (entry.kind == kFilterDecoded) continue;
    first = entry.kind;
    break;
  }
  info.OrgFilter = last;

  std::vector<uint8_t> palette = std::move(out.pixels.palette);
  auto handStored = [&](const uint8_t* bytes, uint32_t count, int32_t filter) -> EngineResult {
    if (filter == kFilterJPX && bytes != nullptr) TakeJpxHeader(layout, bytes, count);
    // Rows handed out as they are stored must all be there.
    const uint64_t rowBytes = (uint64_t{layout.width} * layout.bits * layout.components + 7) / 8;
    if (filter == 0 && bytes != nullptr && count < rowBytes * layout.height) return kImgReadError;
    info.Buffer = bytes;
    info.BufSize = count;
    info.Filter = info.OrgFilter = filter;
    const int32_t kind = layout.space != nullptr ? DeviceKind(layout.space) : layout.kind;
    info.ColorSpace = layout.mask ? 2 : kind < 0 ? (layout.space != nullptr ? layout.space->type : 0) : kind;
    info.NumComponents = static_cast<int32_t>(layout.components);
    info.BitsPerPixel = static_cast<int32_t>(layout.bits * layout.components);
    info.ScanLineLength = static_cast<int32_t>((uint64_t{layout.width} * layout.bits * layout.components + 7) / 8);
    info.MinIsWhite = layout.bits == 1 && layout.decode != nullptr && layout.decode[0] > 0.5f ? 1 : 0;
    // Palette indexes go out with their palette, as device colours.
    HandedPixels& p = out.pixels;
    try {
      if (!palette.empty()) {
        p.palette = std::move(palette);
        p.kind = layout.kind;
      } else if (layout.space != nullptr && layout.space->type == kCsIndexed && layout.bits <= 8) {
        if (!IndexedPalette(layout, p.palette, p.kind)) p.palette.clear();
      }
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    if (!p.palette.empty()) {
      // The palette already follows a decode array.
      info.MinIsWhite = 0;
      info.ColorSpace = p.kind;
      info.NumComponents = 1;
      info.ColorTable = p.palette.data();
      info.ColorCount = static_cast<int32_t>(p.PaletteCount());
    }
    return 0;
  };
  if (data == nullptr) return handStored(nullptr, 0, last);

  // Data whose last filter needs parameters the record has no field for
  // (a predictor, BlackIs1) is handed out decoded.
  const FilterEntry* lastEntry = filters->entries.empty() ? nullptr : &filters->entries.back();
  const FilterParams* params = lastEntry != nullptr ? lastEntry->params : nullptr;
  const bool predicted = params != nullptr && (lastEntry->kind == kFilterFlate || lastEntry->kind == kFilterLZW) &&
                         params->kind == FilterParams::kPredictor && params->predictor > 1;
  const bool parameters =
      predicted ||
      (params != nullptr && lastEntry->kind == kFilterCCITTFax && params->kind == FilterParams::kCCITT &&
       params->blackIs1 != 0);
  if ((flags & 0x80) && !parameters) {
    // Left encoded: only the filters ahead of the last are taken off, so
    // that the data is of the filter named.
    PixelRows& bare = out.pixels.rows;
    const EngineResult r = DecodeTransport(data, size, *filters, layout, bare);
    if (r < 0) return r;
    if (r == 0) return handStored(bare.data(), static_cast<uint32_t>(bare.size()), last);
    if (FiltersLeft(*filters) > 1)
      return kImgReadError;
    return handStored(data, size, first);
  }
  int32_t remaining = 0;
  EngineResult r = DecodeImage(data, size, *filters, layout, flags, out.pixels, remaining);
  if (r < 0) return r;
  // Predicted data the record cannot describe are refused rather than
  // handed out holding the predictor's differences.
  if (r == 1 && predicted) return kImgReadError;
  if (r == 1) {
    // Still encoded: with the transport filters taken off when they decode.
    PixelRows& bare = out.pixels.rows;
    const EngineResult t = DecodeTransport(data, size, *filters, layout, bare);
    if (t < 0) return t;
    if (t == 0 && remaining == last) return handStored(bare.data(), static_cast<uint32_t>(bare.size()), last);
    // Data still under more than one filter cannot be described by one:
    // the image is refused.
    if (FiltersLeft(*filters) > 1)
      return kImgReadError;
    return handStored(data, size, remaining != 0 && filters->entries.size() == 1 ? remaining : first);
  }
  HandedPixels& p = out.pixels;
  if (!palette.empty() && p.palette.empty() && p.bits <= 8) {
    p.palette = std::move(palette);
    p.kind = layout.kind;
  }
  if ((r = ConvertByFlags(p, flags)) < 0) return r;
  info.Buffer = p.rows.data();
  info.BufSize = static_cast<uint32_t>(p.rows.size());
  info.Filter = 0;
  info.BitsPerPixel = p.bits;
  info.ColorSpace = p.kind;
  info.NumComponents = p.palette.empty() ? KindComponents(p.kind) : 1;
  info.MinIsWhite = p.bits == 1 && p.palette.empty() && p.inverted ? 1 : 0;
  if (!p.palette.empty()) {
    info.ColorTable = p.palette.data();
    info.ColorCount = static_cast<int32_t>(p.PaletteCount());
  }
  info.ScanLineLength = static_cast<int32_t>(p.RowBytes());
  return 0;
}

}  // namespace ZADADU
