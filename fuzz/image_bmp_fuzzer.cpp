// BMP files and packed bitmaps (RLE, bit fields, palette-index tables).
#include "image_reader_fuzz.h"
#include "images/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ZADADU::CBMPReader file;
  zizi_fuzz::DecodeAndConvert(file, data, size, 1);
  // The same bytes as a packed bitmap, with a logical palette and the
  // source-alpha flag.
  static const uint8_t kLogical[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  ZADADU::CBMPMemoryReader packed;
  packed.SetLogicalPalette(kLogical, 2);
  zizi_fuzz::DecodeAndConvert(packed, data, size, 1 << 24);
  return 0;
}
