// Password-based decryption of an EncryptedPrivateKeyInfo-shaped input:
// any identifier, parameters and data, with a fixed password.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "security/toolkit.h"

using namespace ZADADU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  const uint8_t* end = copy.data() + size;
  const uint8_t* algorithm = DERNext(copy.data(), end, nullptr);
  if (!algorithm || algorithm >= end) return 0;
  PFXPassword* block = MakePFXPassword("x");
  if (!block) return 0;
  if (ReadPBEParams(algorithm, end, block) == 0) {
    // Few rounds keep each input quick; counts past the limit still refuse.
    if (block->iterations > 2 && block->iterations <= kMaxIterations) block->iterations = 2;
    const uint8_t* field = DERSkip(algorithm, end, nullptr);
    uint8_t* cipher = nullptr;
    int32_t length = 0;
    if (field && DERReadOctetString(field, end, nullptr, &cipher, &length, 0) == 0) {
      block->data = cipher;
      block->dataLength = length;
      std::vector<uint8_t> out(size_t(length) + 8);
      PBEDecrypt(block, out.data());
      free(cipher);
    }
  }
  FreePFXPassword(block);
  return 0;
}
