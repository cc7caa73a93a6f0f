// The toolkit's DER walk on arbitrary bytes: every element entered or
// stepped over, each read by the readers that take any tag, identifiers
// turned into codes and texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "security/toolkit.h"

using namespace ZADADU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so any read past the end is caught.
  std::vector<uint8_t> copy(data, data + size);
  const uint8_t* begin = copy.data();
  const uint8_t* end = begin + size;
  int32_t skipped = 0;
  if (const uint8_t* after = DERSkip(begin, end, &skipped))
    if (after > end || skipped > int32_t(size)) __builtin_trap();
  int32_t steps = 0;
  for (const uint8_t* p = begin; p && p < end && steps < 100000; ++steps) {
    int32_t n = 0;
    uint8_t* out = nullptr;
    if (DERReadOctetString(p, end, &n, &out, &n, 1) == 0) free(out);
    if (DERReadBitString(p, end, &n, &out, &n, nullptr, 1) == 0) free(out);
    free(DERReadStringValue(p, end, &n));
    DERReadInteger(p, end, &n, 1);
    DERReadBoolean(p, end, &n);
    char text[80];
    OIDToText(p, end, text, sizeof text);
    if (OIDToCode(p, end) > 0 && std::strlen(text) >= sizeof text) __builtin_trap();
    BigInt* big = BigIntCreate();
    if (big) ReadDERInteger(p, end, &n, big);
    BigIntFree(big);
    const uint8_t* next = DERNext(p, end, &n);
    if (next && (next <= p || next > end)) __builtin_trap();
    p = next;
  }
  return 0;
}
