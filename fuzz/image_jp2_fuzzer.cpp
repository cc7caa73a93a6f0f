// JPEG 2000 code streams, JP2 boxes and PGX files.
#include "image_reader_fuzz.h"
#include "images/jpx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ZADADU::CJPEG2000Reader reader;
  zizi_fuzz::DecodeAndConvert(reader, data, size, 0);
  return 0;
}
