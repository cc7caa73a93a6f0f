// PSD files: sections, PackBits rows and the channel layouts.
#include "image_reader_fuzz.h"
#include "images/psd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ZADADU::CPSDReader reader;
  zizi_fuzz::DecodeAndConvert(reader, data, size, 1);
  return 0;
}
