#include "metafile/metafile_bitmap.h"

#include <cstring>
#include <new>

#include "foundation/stream.h"
#include "images/bmp_reader.h"
#include "metafile/emf_records.h"
#include "images/image.h"

namespace ZADADU {

namespace {

// The bytes of the header and colour table a bitmap info of up to 8 bits
// per pixel describes, when fewer than size; else size.
uint32_t DescribedHeaderSize(const uint8_t* bmi, uint32_t size) {
  const uint32_t headerSize = ReadU32(bmi);
  const bool core = headerSize == 12;
  if (core ? size < 12 : headerSize < 40 || size < 40) return size;
  const uint32_t bits = core ? ReadU16(bmi + 10) : ReadU16(bmi + 14);
  if (bits == 0 || bits > 8) return size;
  uint64_t colours = core ? 0 : ReadU32(bmi + 32);
  if (colours == 0 || colours > (uint64_t{1} << bits)) colours = uint64_t{1} << bits;
  const uint64_t described = headerSize + colours * (core ? 3 : 4);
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
  cbBmi = DescribedHeaderSize(record + offBmi, cbBmi);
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
  return d;
}

}  // namespace ZADADU
