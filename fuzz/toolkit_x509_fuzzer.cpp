// Certificates and revocation lists from arbitrary bytes: the first byte
// picks the parser.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "security/toolkit.h"

using namespace ZADADU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t n = size - 1;
  auto* der = static_cast<uint8_t*>(malloc(n ? n : 1));
  if (!der) return 0;
  if (n) std::memcpy(der, data + 1, n);
  if (data[0] & 1)
    FreeCRL(ParseCRL(der, int32_t(n)));
  else
    FreeCertificate(ParseCertificate(der, int32_t(n)));
  return 0;
}
