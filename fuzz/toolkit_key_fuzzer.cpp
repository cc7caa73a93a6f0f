// Keys from arbitrary bytes: the first byte picks private key info, public
// key info, EC parameters or an encoded point on a built-in curve.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "security/toolkit.h"

using namespace ZADADU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> copy(data + 1, data + size);
  const uint8_t* p = copy.data();
  const uint8_t* end = p + copy.size();
  switch (data[0] % 4) {
    case 0: {
      KeyRecord* key = ParsePrivateKeyInfo(p, end);
      if (key && key->kind == kKeyRSAPrivate && key->size >= 64) {
        uint8_t digest[32] = {1, 2, 3};
        free(SignDigestPKCS1(key, digest, 32, kOidSHA256));
      }
      FreeKeyRecord(key);
      break;
    }
    case 1:
      FreeKeyRecord(ParsePublicKeyInfo(p, end));
      break;
    case 2:
      FreeECCurve(ParseECParameters(p, end));
      break;
    default: {
      const int32_t codes[] = {kOidPrime192v1, kOidPrime239v1, kOidPrime256v1};
      ECCurve* curve = NewNamedCurve(codes[(data[0] / 4) % 3]);
      if (curve) ECPointFree(DecodePoint(curve, p, int32_t(copy.size())));
      FreeECCurve(curve);
    }
  }
  return 0;
}
