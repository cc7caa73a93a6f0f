// TIFF files: directories, strips, tiles, planes and their codecs.
#include "image_reader_fuzz.h"
#include "images/tiff_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ZADADU::CTIFFReader reader;
  zizi_fuzz::DecodeAndConvert(reader, data, size, 1);
  return 0;
}
