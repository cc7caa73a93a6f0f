// JPEG files: markers, baseline and progressive scans.
#include "image_reader_fuzz.h"
#include "images/jpeg_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ZADADU::CJPEGReader reader;
  zizi_fuzz::DecodeAndConvert(reader, data, size, 0);
  return 0;
}
