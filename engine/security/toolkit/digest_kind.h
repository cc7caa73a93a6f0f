// The digests the toolkit's HMAC and key derivations choose by code.
#pragma once

#include <cstdint>

#include "security/md5.h"
#include "security/sha1.h"
#include "security/sha256.h"
#include "security/sha512.h"
#include "security/wipe.h"

namespace ZADADU {

struct DigestKind {
  int32_t code;
  int32_t size;   // output bytes
  int32_t block;  // input block bytes
};

// The largest output and input block of any kind.
constexpr int32_t kMaxDigestSize = 64;
constexpr int32_t kMaxDigestBlock = 128;

// SHA-1 (5000), SHA-256, SHA-384, SHA-512 and MD5 (8001); null for any
// other code.
const DigestKind* FindDigest(int32_t code);

// Incremental hashing with the chosen digest.
class DigestRun {
 public:
  explicit DigestRun(const DigestKind& kind);
  ~DigestRun() { Wipe(&state_, sizeof state_); }
  DigestRun(const DigestRun&) = delete;
  DigestRun& operator=(const DigestRun&) = delete;
  void Update(const uint8_t* data, int64_t n);
  void Final(uint8_t* out);

 private:
  const DigestKind& kind_;
  union {
    SHA1Context sha1;
    SHA256Context sha256;
    SHA512Context sha512;  // also SHA-384
    MD5Context md5;
  } state_;
};

// HMAC with the chosen digest; out has kind.size bytes.
void HMAC(const DigestKind& kind, const uint8_t* key, int64_t keyLength, const uint8_t* message,
          int64_t messageLength, uint8_t* out);

}  // namespace ZADADU
