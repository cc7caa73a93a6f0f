// HMAC (RFC 2104) over the toolkit's digests.
#include <cstring>

#include "security/toolkit.h"
#include "security/toolkit/digest_kind.h"

namespace ZADADU {

namespace {
// Computes HMAC over five digests chosen at run time. Each table row gives a digest's code, output
// size and block size; FindDigest maps a code to its row, DigestRun sends Init, Update and Final
// to the matching state, and HMAC makes two or three such runs. The two exported functions check
// their arguments and fix the digest.
const DigestKind kSHA1 = {kOidSHA1, 20, 64};
const DigestKind kSHA256 = {kOidSHA256, 32, 64};
const DigestKind kSHA384 = {kOidSHA384, 48, 128};
const DigestKind kSHA512 = {kOidSHA512, 64, 128};
const DigestKind kMD5 = {kOidMD5, 16, 64};
}  // namespace

const DigestKind* FindDigest(int32_t code) {
  switch (code) {
    case kOidSHA1:
    case kOidHMACWithSHA1:
      return &kSHA1;
    case kOidSHA256:
    case kOidHMACWithSHA256:
      return &kSHA256;
    case kOidSHA384:
      return &kSHA384;
    case kOidSHA512:
      return &kSHA512;
    case kOidMD5:
      return &kMD5;
    default:
      return nullptr;
  }
}

DigestRun::DigestRun(const DigestKind& kind) : kind_(kind) {
  if (kind.code == kOidSHA1) state_.sha1.Init();
  else if (kind.code == kOidSHA256) state_.sha256.Init();
  else if (kind.code == kOidSHA384) state_.sha512.Init384();
  else if (kind.code == kOidSHA512) state_.sha512.Init();
  else state_.md5.Init();
}

void DigestRun::Update(const uint8_t* data, int64_t n) {
  while (n > 0) {
    // The digests are fed 32-bit counts, so a longer input is cut into pieces of at most 1 GiB:
    // 2.5 GiB becomes 1, 1 and 0.5.
    uint32_t piece = n > 0x40000000 ? 0x40000000 : uint32_t(n);
    if (kind_.code == kOidSHA1) state_.sha1.Update(data, piece);
    else if (kind_.code == kOidSHA256) state_.sha256.Update(data, piece);
    else if (kind_.code == kOidSHA384 || kind_.code == kOidSHA512) state_.sha512.Update(data, piece);
    else state_.md5.Update(data, piece);
    data += piece;
    n -= piece;
  }
}

void DigestRun::Final(uint8_t* out) {
  if (kind_.code == kOidSHA1) state_.sha1.Final(out);
  else if (kind_.code == kOidSHA256) state_.sha256.Final(out);
  else if (kind_.code == kOidSHA384 || kind_.code == kOidSHA512) state_.sha512.Final(out);
  else state_.md5.Final(out);
}

void HMAC(const DigestKind& kind, const uint8_t* key, int64_t keyLength, const uint8_t* message,
          int64_t messageLength, uint8_t* out) {
  uint8_t pad[kMaxDigestBlock] = {0};
  WipeOnExit wipePad(pad, sizeof pad);
  // A key of exactly one block is used as it is. A 65-byte key for SHA-256 becomes its 32-byte
  // digest, followed by zeros up to 64.
  if (keyLength > kind.block) {
    DigestRun shortened(kind);
    shortened.Update(key, keyLength);
    shortened.Final(pad);
  } else if (keyLength > 0) {
    std::memcpy(pad, key, size_t(keyLength));
  }
  uint8_t inner[kMaxDigestSize];
  WipeOnExit wipeInner(inner, sizeof inner);
  for (uint8_t& b : pad) b ^= 0x36;
  DigestRun in(kind);
  in.Update(pad, kind.block);
  in.Update(message, messageLength);
  in.Final(inner);
  // One pass removes the inner pad and applies the outer one, so the key block is not built twice.
  for (uint8_t& b : pad) b ^= 0x36 ^ 0x5C;
  DigestRun outer(kind);
  outer.Update(pad, kind.block);
  outer.Update(inner, kind.size);
  outer.Final(out);
}

int32_t HMACSHA1(int32_t messageLength, const uint8_t* message, int32_t keyLength,
                 const uint8_t* key, uint8_t out[20]) {
  // Null is accepted for an empty message or key, but not together with a nonzero length.
  if (messageLength < 0 || keyLength < 0 || !out || (messageLength && !message) || (keyLength && !key)) {
    ToolkitSetError(kErrMissing, kModPrivateKey, 20, nullptr);
    return -1;
  }
  HMAC(kSHA1, key, keyLength, message, messageLength, out);
  return 0;
}

int32_t HMACSHA256(int32_t messageLength, const uint8_t* message, int32_t keyLength,
                   const uint8_t* key, uint8_t out[32]) {
  if (messageLength < 0 || keyLength < 0 || !out || (messageLength && !message) || (keyLength && !key)) {
    ToolkitSetError(kErrMissing, kModPrivateKey, 21, nullptr);
    return -1;
  }
  HMAC(kSHA256, key, keyLength, message, messageLength, out);
  return 0;
}

}  // namespace ZADADU
