// GIF files: blocks, colour tables, LZW data and interlace.
#include "image_reader_fuzz.h"
#include "images/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ZADADU::CGIFReader reader;
  zizi_fuzz::DecodeAndConvert(reader, data, size, 1);
  return 0;
}
