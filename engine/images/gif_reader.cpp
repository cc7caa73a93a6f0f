/*
 * Reads the first image of a GIF from a stream. ReadInfo and ReadImage both load the rest of the
 * stream into memory and run Parse, which walks the header, colour tables and extensions up to the
 * image descriptor and fills in the size. For ReadInfo it stops there. For ReadImage it goes on to
 * join the data sub-blocks, expand them with DecodeGifLzw, put interlaced rows in order and copy
 * the palette.
 */
#include "images/gif_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "images/image_errors.h"

namespace ZADADU {

// Each table entry is a string held as the code of its prefix plus one last byte. Walking the
// prefixes gives the bytes backwards, so they pass through stack. The result is below outSize when
// the data ends early.
size_t DecodeGifLzw(const uint8_t* data, size_t size, uint32_t minCodeSize, uint8_t* out,
                    size_t outSize) {
  constexpr uint32_t kTable = 4096;
  uint16_t prefix[kTable];
  uint8_t suffix[kTable];
  uint8_t stack[kTable + 1];
  // With minCodeSize 2, codes 0 to 3 are literals, 4 clears, 5 ends, new entries start at 6 and
  // codes begin 3 bits wide.
  const uint32_t clear = 1u << minCodeSize, end = clear + 1;
  uint32_t next = clear + 2, width = minCodeSize + 1;
  int32_t old = -1;
  uint8_t first = 0;
  size_t produced = 0;
  uint32_t acc = 0, bitsHeld = 0;
  size_t pos = 0;
  for (uint32_t i = 0; i < clear; ++i) prefix[i] = 0, suffix[i] = uint8_t(i);

  while (produced < outSize) {
    while (bitsHeld < width && pos < size) {
      // GIF packs codes from the low bit up, so new bytes go in above the bits already held; at
      // most 19 bits are held at once.
      acc |= uint32_t(data[pos++]) << bitsHeld;
      bitsHeld += 8;
    }
    if (bitsHeld < width) break;
    uint32_t code = acc & ((1u << width) - 1);
    acc >>= width;
    bitsHeld -= width;

    if (code == clear) {
      next = clear + 2;
      width = minCodeSize + 1;
      old = -1;
      continue;
    }
    if (code == end) break;
    // The first code after a clear has no predecessor, so it must be a literal and adds no table
    // entry.
    if (old < 0) {
      if (code >= clear) continue;
      out[produced++] = uint8_t(code);
      old = int32_t(code);
      first = uint8_t(code);
      continue;
    }
    if (code > next || (code == next && next >= kTable)) continue;  // skip unknown codes
    const uint32_t in = code;
    size_t sp = 0;
    // The code names the entry about to be made: the previous string plus its own first byte.
    // After code 1, receiving 6 (the first free code when minCodeSize is 2) yields 1 1.
    if (code == next) {
      stack[sp++] = first;
      code = uint32_t(old);
    }
    while (code >= clear && sp < kTable) {
      stack[sp++] = suffix[code];
      code = prefix[code];
    }
    // The root of the prefix chain is the string's first byte, which also completes the new entry
    // made from the previous code.
    first = uint8_t(code);
    stack[sp++] = first;
    while (sp > 0 && produced < outSize) out[produced++] = stack[--sp];
    // A full table of 4096 entries stays as it is until the next clear code.
    if (next < kTable) {
      prefix[next] = uint16_t(old);
      suffix[next] = first;
      ++next;
      // The width grows as soon as the next free code no longer fits: from 3 to 4 bits when next
      // becomes 8, and up to 12.
      if (next == (1u << width) && width < 12) ++width;
    }
    old = int32_t(in);
  }
  return produced;
}

// Keeps pointers into d while it works, so the caller's data must outlive the call. The size and
// transparency fields are set before decode is looked at, so both readers get them.
EngineResult CGIFReader::Parse(const uint8_t* d, size_t n, bool decode) {
  FreeData();
  hasTransparency_ = false;
  if (n < 13 || (d[0] | 0x20) != 'g' || (d[1] | 0x20) != 'i' || (d[2] | 0x20) != 'f')
    return kImgUnsupportedFormat159;
  const uint32_t screenW = LE16(d + 6), screenH = LE16(d + 8);
  const uint8_t packed = d[10];
  size_t pos = 13;
  const uint8_t* table = nullptr;
  uint32_t tableCount = 0;
  if (packed & 0x80) {
    // The low three bits give the table size as a power of two: 0 means 2 colours, 7 means 256.
    tableCount = 1u << ((packed & 7) + 1);
    if (pos + size_t{tableCount} * 3 > n) return kImgReadError;
    table = d + pos;
    pos += size_t{tableCount} * 3;
  }
  bool transparent = false;
  uint8_t transIndex = 0;
  // Data comes as length-prefixed pieces closed by one of length 0. Running out of input before
  // that returns false.
  auto skipSubBlocks = [&]() -> bool {
    while (pos < n) {
      const size_t len = d[pos++];
      if (len == 0) return true;
      if (pos + len > n) return false;
      pos += len;
    }
    return false;
  };
  for (;;) {
    if (pos >= n) return kImgReadError;
    const uint8_t block = d[pos++];
    if (block == 0x2C) break;
    if (block == 0x3B) return kImgReadError;
    if (block != 0x21 || pos >= n) return kImgReadError;
    const uint8_t label = d[pos++];
    // The graphic control extension holds a size byte, flags, a two-byte delay and the transparent
    // index. pos stays on the size byte, so the skip below passes over the block like any other.
    if (label == 0xF9 && pos + 5 <= n && d[pos] >= 4) {
      transparent = (d[pos + 1] & 1) != 0;
      transIndex = d[pos + 4];
    }
    if (!skipSubBlocks()) return kImgReadError;
  }
  if (pos + 9 > n) return kImgReadError;
  uint32_t w = LE16(d + pos + 4), h = LE16(d + pos + 6);
  const uint8_t imgPacked = d[pos + 8];
  pos += 9;
  if (w == 0) w = screenW;
  if (h == 0) h = screenH;
  if (w == 0 || h == 0) return kImgReadError;
  // A local colour table takes the place of the global one.
  if (imgPacked & 0x80) {
    tableCount = 1u << ((imgPacked & 7) + 1);
    if (pos + size_t{tableCount} * 3 > n) return kImgReadError;
    table = d + pos;
    pos += size_t{tableCount} * 3;
  }
  width_ = w;
  height_ = h;
  storedWidth_ = w;
  bitsPerPixel_ = 8;
  bytesPerRow_ = int32_t(w);
  // An index outside the colour table is ignored, so an image without a table has no transparency.
  if (transparent && transIndex < tableCount) {
    hasTransparency_ = true;
    transparentIndex_ = transIndex;
  }
  if (!decode) return 0;

  if (pos >= n) return kImgReadError;
  const uint32_t minCode = d[pos++];
  if (minCode == 0 || minCode >= 9) return kImgReadError;
  // Codes may straddle sub-block boundaries, so the pieces are joined before decoding.
  std::vector<uint8_t> lzw;
  try {
    while (pos < n) {
      const size_t len = d[pos++];
      if (len == 0) break;
      const size_t take = pos + len <= n ? len : n - pos;
      lzw.insert(lzw.end(), d + pos, d + pos + take);
      pos += take;
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // For 100 bytes at a code size of 8 the limit below is (800 / 9 + 1) * 4096 = 364544 pixels.
  const uint64_t total = uint64_t{w} * h;
  // Each code yields at most 4096 bytes: a size the data cannot fill is damage.
  if (total > kMaxImagePixels || total > (uint64_t{lzw.size()} * 8 / (minCode + 1) + 1) * 4096)
    return kImgDecompressError;
  if (EngineResult r = AllocPixels(total); r < 0) return r;
  const size_t got = DecodeGifLzw(lzw.data(), lzw.size(), minCode, pixels_, size_t(total));
  if (got != total) {
    FreeData();
    return kImgDecompressError;
  }
  // Interlaced rows are stored in four passes. For a height of 10 the stored order is 0, 8, 4, 2,
  // 6, 1, 3, 5, 7, 9, and src counts through it while y gives the row's true place.
  if (imgPacked & 0x40) {
    uint8_t* natural = static_cast<uint8_t*>(std::malloc(size_t(total)));
    if (!natural) return kOutOfMemory;
    static const uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    uint32_t src = 0;
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t y = kStart[pass]; y < h; y += kStep[pass], ++src)
        std::memcpy(natural + size_t{y} * storedWidth_, pixels_ + size_t{src} * storedWidth_,
                    storedWidth_);
    std::free(pixels_);
    pixels_ = natural;
  }
  if (table) {
    if (EngineResult r = AllocPalette(tableCount); r < 0) return r;
    std::memcpy(palette_, table, size_t{tableCount} * 3);
  }
  return 0;
}

EngineResult CGIFReader::ReadInfo(CStream& stream, int32_t) {
  std::vector<uint8_t> data;
  if (EngineResult r = ReadRestOfStream(stream, data); r < 0) return r;
  return Parse(data.data(), data.size(), false);
}

EngineResult CGIFReader::ReadImage(CStream& stream, int32_t) {
  std::vector<uint8_t> data;
  if (EngineResult r = ReadRestOfStream(stream, data); r < 0) return r;
  return Parse(data.data(), data.size(), true);
}

}  // namespace ZADADU
