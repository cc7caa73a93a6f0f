#include "metafile/metafile_bitmap.h"

#include <cstring>
#include <new>

#include "foundation/stream.h"
#include "images/bmp_reader.h"
#include "metafile/emf_records.h"
#include "images/image.h"
#include "images/packed_dib_header.h"

namespace ZADADU {

namespace {

// The bytes of the header, masks and colour table a bitmap info
// describes, when fewer than size; else size.
uint32_t DescribedHeaderSize(const uint8_t* bmi, uint32_t size, uint32_t usage) {
  PackedDibHeader h;
  if (!ReadPackedDibHeader(bmi, size, usage, h)) return size;
  const uint64_t described = h.RowsOffset();
  return described < size ? static_cast<uint32_t>(described) : size;
}

}  // namespace

bool MetafileBitmap::SetPacked(const uint8_t* record, uint32_t recordSize, uint32_t offBmi,
                               uint32_t cbBmi, uint32_t offBits, uint32_t cbBits) {
  bits = nullptr;
  size = 0;
  joined_.reset();
  if (record == nullptr || cbBmi < 12 || cbBits == 0) return false;
  if (uint64_t{offBmi} + cbBmi > recordSize || uint64_t{offBits} + cbBits > recordSize) return false;
  // A packed bitmap's rows follow its colour table: a header area larger
  // than the header and the table it describes would put them too early,
  // so only what it describes is kept.
  cbBmi = DescribedHeaderSize(record + offBmi, cbBmi, usage);
  if (uint64_t{offBmi} + cbBmi == offBits) {
    bits = record + offBmi;
    size = cbBmi + cbBits;
    return true;
  }
  // The rows stand elsewhere in the record: joined behind the header.
  const uint64_t total = uint64_t{cbBmi} + cbBits;
  if (total > 0xFFFFFFFFu) return false;
  joined_.reset(new (std::nothrow) uint8_t[total]);
  if (!joined_) return false;
  std::memcpy(joined_.get(), record + offBmi, cbBmi);
  std::memcpy(joined_.get() + cbBmi, record + offBits, cbBits);
  bits = joined_.get();
  size = static_cast<uint32_t>(total);
  return true;
}

bool ReadDibInfo(const uint8_t* dib, uint32_t size, DibInfo& info) {
  if (dib == nullptr || size == 0) return false;
  CStream mem(128);
  mem.SetBuffer(const_cast<uint8_t*>(dib), size);
  CBMPMemoryReader reader;
  if (reader.ReadInfo(mem, 0) < 0) return false;
  info.width = static_cast<int32_t>(reader.GetWidth());
  info.height = static_cast<int32_t>(reader.GetHeight());
  info.bitsPerPixel = reader.GetBitsPerPixel();
  return info.width > 0 && info.height > 0;
}

DibSource ToDibSource(const MetafileBitmap& b, const DibSource* mask) {
  DibSource d;
  d.kind = b.kind;
  d.colour1 = b.colour1;
  d.colour0 = b.colour2;
  d.rasterOp = b.rasterOp;
  d.stretchMode = b.stretchMode;
  d.bits = b.bits;
  d.size = b.size;
  d.flipRows = b.flipRows;
  d.flipBeforeCrop = b.flipBeforeCrop;
  d.palette = reinterpret_cast<const uint8_t*>(b.palette);
  d.paletteCount = b.paletteCount > 0 ? static_cast<uint32_t>(b.paletteCount) : 0;
  d.width = b.width;
  d.height = b.height;
  d.mask = mask;
  d.invertMask = b.invert;
  d.usage = b.usage;
  return d;
}

}  // namespace ZADADU
