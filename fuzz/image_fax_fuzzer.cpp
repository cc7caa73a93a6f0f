// CCITT fax data. The first four bytes choose the parameters: width and
// rows (one byte each, scaled), K, and the flags.
#include <cstdlib>
#include <cstring>

#include "images/fax_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  ZADADU::CFaxDecodeParams p;
  const uint32_t width = 1 + data[0] * 8u;
  const uint32_t rows = 1 + data[1];
  p.k = int8_t(data[2]) % 4;
  p.blackIs1 = data[3] & 1;
  p.encodedByteAlign = data[3] & 2;
  p.endOfBlock = data[3] & 4;
  p.endOfLine = data[3] & 8;
  p.columns = (data[3] & 16) ? int32_t(width - (data[3] >> 5)) : 0;
  // The decoder takes a block it may free; give it its own copy.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size - 4 + 1));
  if (!copy) return 0;
  std::memcpy(copy, data + 4, size - 4);
  ZADADU::CFaxDecoder dec;
  bool polarity = false;
  uint32_t used = 0;
  dec.Decode(copy, uint32_t(size - 4), true, width, rows, polarity, &p, used);
  return 0;
}
