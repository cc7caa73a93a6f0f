// PKCS#12 files from arbitrary bytes with a fixed password; what loads is
// chosen from and freed.
#include <cstdint>
#include <vector>

#include "security/toolkit.h"

using namespace ZADADU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  PKCS12Bags* bags = ParsePFX(copy.data(), copy.data() + size, "fuzz");
  if (bags) {
    GetPKCS12Certificate(bags);
    GetPKCS12PrivateKey(bags);
  }
  FreePKCS12(bags);
  return 0;
}
