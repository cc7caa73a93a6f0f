// MetafileBitmap: the converter's description of one bitmap of a record,
// handed to whatever places it (an image object of the document, or
// pixels). The converter never decodes pixels itself.
#pragma once

#include <cstdint>
#include <memory>

#include "images/packed_dib_header.h"

namespace ZADADU {

// Raster operations of the bitmap records.
enum MetafileRop : uint32_t {
  kRopBlackness = 0x42,
  kRopDstCopy = 0xAA0029,
  kRopSrcAnd = 0x8800C6,
  kRopSrcCopy = 0xCC0020,
  kRopSrcInvert = 0x660046,
  kRopSrcPaint = 0xEE0086,
  kRopPatCopy = 0xF00021,
  kRopWhiteness = 0xFF0062,
};

struct MetafileBitmap {
  // 1 AlphaBlend, 2 BitBlt, 3 PlgBlt, 4 SetDIBitsToDevice, 5 pattern
  // brush, 6 StretchBlt, 7 StretchDIBits, 8 TransparentBlt, 9 MaskBlt
  // without mask, 10 an image with a mask and the mask itself, 11 a
  // monochrome pattern brush, 12 a mask whose grey levels are the image's
  // opacity.
  int32_t kind = 2;
  // The colours of one-bit sources (Windows RGB): the first colours the set
  // bits, the second the clear bits.
  uint32_t colour1 = 0, colour2 = 0;
  uint32_t rasterOp = 0;
  int32_t stretchMode = 0;
  // The packed bitmap: info header, colour table and rows, size bytes.
  const uint8_t* bits = nullptr;
  uint32_t size = 0;
  bool flipRows = false;
  bool flipBeforeCrop = false;
  // The converter's logical palette, four bytes per entry (R, G, B, flags).
  const uint32_t* palette = nullptr;
  int32_t paletteCount = 0;
  bool transparent = false;
  uint32_t transparentColour = 0;
  // The destination as read; width and height become the drawn size in
  // page units when the description is handed on.
  double x = 0, y = 0, width = 0, height = 0;
  double scaleX = 1, scaleY = 1;
  const MetafileBitmap* mask = nullptr;
  // A one-bit mask that shows the image where its bits are clear.
  bool invert = false;
  // A mask's own source rectangle (the image's goes with the placement);
  // null for the whole bitmap.
  const int32_t* sourceRect = nullptr;
  // The record's colour usage: what the colour table holds (RGB entries or
  // palette indexes); unknown where the record does not say. Set before SetPacked.
  uint32_t usage = kDibUsageUnknown;

  void Init(const uint32_t* entries, int32_t count) {
    *this = MetafileBitmap();
    palette = entries;
    paletteCount = count;
  }
  // Points bits at the record's header and rows. Offsets and sizes are
  // checked in 64 bits against the record; rows that do not follow the
  // header directly are copied behind a copy of it. False when a part lies
  // outside the record or there are no rows.
  bool SetPacked(const uint8_t* record, uint32_t recordSize, uint32_t offBmi, uint32_t cbBmi,
                 uint32_t offBits, uint32_t cbBits);

  MetafileBitmap() = default;
  MetafileBitmap(const MetafileBitmap&) = delete;
  MetafileBitmap& operator=(const MetafileBitmap&) = delete;
  MetafileBitmap& operator=(MetafileBitmap&& other) noexcept = default;

 private:
  std::unique_ptr<uint8_t[]> joined_;
};

}  // namespace ZADADU

namespace ZADADU {

// What the header of a packed bitmap says (sizes made positive).
struct DibInfo {
  int32_t width = 0, height = 0, bitsPerPixel = 0;
};

// Reads the header of a packed bitmap with the memory bitmap reader.
bool ReadDibInfo(const uint8_t* dib, uint32_t size, DibInfo& info);

struct DibSource;
// The image reader's view of a description (and of its mask's).
DibSource ToDibSource(const MetafileBitmap& bitmap, const DibSource* mask);

}  // namespace ZADADU
