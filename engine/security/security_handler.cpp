/*
 * Keeps the key state of one document's encryption and derives from it what the ciphers need.
 * SetKind, or ResolveCryptMethods for values read from input, settles methods and lengths, with
 * the file key at the start of keyBuffer. DecryptStream hands its data to DecryptData, which
 * derives a key per object for RC4 and AESV2 but uses aesKey as it stands for AESV3. The
 * derivations share keyBuffer, md5, objectKey and aesKey, so each one overwrites the last.
 */
#include "security/security_handler.h"

#include <cstdlib>
#include <cstring>

#include "foundation/alloc.h"
#include "foundation/stream.h"
#include "security/random_source.h"
#include "security/rc4.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

struct KindValues {
  int32_t v, r;
  uint32_t n, objectKeyLength;
  int32_t method, filterKeyLength;
};

// Indexed by EncryptionKind. objectKeyLength for AES-128 is 25, the number of bytes hashed: 16 of
// key, 5 of object and generation number, 4 of salt.
constexpr KindValues kKinds[5] = {
    {1, 2, 5, 10, kCryptRC4, 0},    {2, 3, 16, 16, kCryptRC4, 0},
    {4, 4, 16, 16, kCryptRC4, 0},   {4, 4, 16, 25, kCryptAESV2, 16},
    {5, 5, 32, 32, kCryptAESV3, 32},
};

constexpr uint8_t kSalt[4] = {'s', 'A', 'l', 'T'};

}  // namespace

// workBuffer must be null before ClearAll runs, because ClearAll frees whatever it points to.
CSecurityHandler::CSecurityHandler() noexcept : workBuffer(nullptr), workCapacity(0) { ClearAll(); }

CSecurityHandler::~CSecurityHandler() {
  Reset();
  // Init resets the counters and state but not the block, so the whole record is wiped here.
  Wipe(&md5, sizeof md5);
}

void CSecurityHandler::ClearAll() noexcept {
  if (workBuffer) {
    Wipe(workBuffer, workCapacity);
    std::free(workBuffer);
  }
  workBuffer = nullptr;
  workCapacity = 0;
  embeddedFileFilter = streamFilter = stringFilter = CryptFilterSpec{0, 0, 0};
  keyLength = 0;
  permissions = 0;
  revision = 0;
  version = 0;
  metadataPlain = 0;
  kind = 0;
  encryptObjectNumber = 0;
  objectKeyLength = 0;
  Wipe(&aesKey, sizeof aesKey);
  Wipe(iv, sizeof iv);
  Wipe(chain, sizeof chain);
  Wipe(objectKey, sizeof objectKey);
  Wipe(keyBuffer, sizeof keyBuffer);
  std::memset(OE, 0, sizeof OE);
  std::memset(O, 0, sizeof O);
  std::memset(Perms, 0, sizeof Perms);
  std::memset(UE, 0, sizeof UE);
  std::memset(U, 0, sizeof U);
  md5.Init();
}

void CSecurityHandler::Reset() noexcept { ClearAll(); }

// Uses the shared md5 member, so a digest in progress there is lost.
void CSecurityHandler::ComputeMD5(const void* data, uint32_t n, char out[33]) {
  md5.Init();
  md5.Update(data, n);
  md5.ToHex(out);
}

void CSecurityHandler::NewFileIdentifier(char out[33]) {
  // Sixteen random bytes rather than one 32-bit word, so identifiers do not
  // start repeating after some tens of thousands of documents.
  uint8_t value[16];
  if (!RandomBytes(value, sizeof value)) throw CDrvException(kUnknownFatal);
  ComputeMD5(value, sizeof value, out);
}

void CSecurityHandler::NewIV() {
  if (!RandomBytes(iv, sizeof iv)) throw CDrvException(kUnknownFatal);
}

void CSecurityHandler::SetKind(int32_t newKind, uint8_t plainMetadata) {
  if (newKind < 0 || newKind > 4) return;
  // Comes before the first field is changed because it can throw.
  ReserveBuffer(512);
  const KindValues& k = kKinds[newKind];
  kind = newKind;
  metadataPlain = plainMetadata;
  version = k.v;
  revision = k.r;
  keyLength = k.n;
  objectKeyLength = k.objectKeyLength;
  streamFilter = CryptFilterSpec{0, k.method, k.filterKeyLength};
  // The salt goes behind the 16 key bytes and the 5 number bytes that SetObjectKey fills, at
  // offsets 21 to 24.
  if (newKind == kEncryptAES128) std::memcpy(keyBuffer + k.n + 5, kSalt, 4);
  if (newKind >= kEncryptAES128) NewIV();
  embeddedFileFilter = streamFilter;
  stringFilter = streamFilter;
}

void CSecurityHandler::ReserveBuffer(uint32_t n) {
  // 64-bit arithmetic keeps the doubling from wrapping. The whole need, rounded up to 1024, is
  // added to the present capacity: n = 512 needs 1084 bytes, so an empty buffer grows to 2048.
  uint64_t need = 2 * uint64_t(n) + 60;
  if (need <= workCapacity) return;
  uint64_t grown = uint64_t(workCapacity) + ((need + 1023) / 1024) * 1024;
  if (grown > INT32_MAX) throw CDrvException(kOutOfMemory);
  // A fresh block instead of realloc, so the old content can be wiped.
  auto* block = static_cast<uint8_t*>(MemAlloc(size_t(grown)));
  if (!block) throw CDrvException(kOutOfMemory);
  if (workBuffer) {
    std::memcpy(block, workBuffer, workCapacity);
    Wipe(workBuffer, workCapacity);
    std::free(workBuffer);
  }
  workBuffer = block;
  workCapacity = uint32_t(grown);
}

void CSecurityHandler::AESEncryptCBC(uint8_t* data, uint32_t n) {
  AESEncryptCBCBlocks(aesKey, iv, data, n & ~15u);
  NewIV();
}

uint32_t CSecurityHandler::AESDecryptCBC(uint8_t* data, uint32_t n) {
  n &= ~15u;
  // The least usable input is the IV and one cipher block.
  if (n < 32) return 0;
  AESDecryptCBCShift(aesKey, data, n);
  // The plaintext now takes n - 16 bytes from the start, so its last byte, the padding count, is
  // at n - 17. With n = 48 and a count of 5 the result is 27, and a NUL is put at data[27].
  uint32_t padding = data[n - 17];
  if (padding >= n - 16) return 0;
  uint32_t result = n - 16 - padding;
  data[result] = 0;
  return result;
}

void CSecurityHandler::AESDecryptBlocks(uint8_t* data, uint32_t n) {
  AESDecryptCBCShift(aesKey, data, (n & ~15u) + 16);
}

// Writes the low 3 bytes of the object number and the low 2 of the generation, low byte first,
// straight behind the file key, which stays untouched. The same clamp to 32 is used wherever this
// offset is computed.
void CSecurityHandler::SetObjectKey(uint32_t number, uint32_t generation) {
  uint32_t n = keyLength > 32 ? 32 : keyLength;
  uint8_t* p = keyBuffer + n;
  p[0] = uint8_t(number);
  p[1] = uint8_t(number >> 8);
  p[2] = uint8_t(number >> 16);
  p[3] = uint8_t(generation);
  p[4] = uint8_t(generation >> 8);
}

void CSecurityHandler::MakeObjectKey(int32_t method, uint32_t number, uint32_t generation,
                                     bool decrypt) {
  SetObjectKey(number, generation);
  uint32_t n = keyLength > 32 ? 32 : keyLength;
  md5.Init();
  if (method == kCryptRC4) {
    md5.Update(keyBuffer, n + 5);
    // Final writes all 16 bytes; DecryptData cuts the key to objectKeyLength.
    md5.Final(objectKey);
    return;
  }
  // This length takes in the salt behind the numbers, which SetKind or ResolveCryptMethods must
  // have stored already.
  uint32_t hashed = objectKeyLength > sizeof keyBuffer ? uint32_t(sizeof keyBuffer) : objectKeyLength;
  md5.Update(keyBuffer, hashed);
  md5.Final(objectKey);
  if (decrypt)
    AESSetDecryptKey128(objectKey, aesKey);
  else
    AESSetEncryptKey128(objectKey, aesKey);
}

int32_t CSecurityHandler::ResolveCryptMethods() {
  // A key longer than 32 bytes cannot be right; keep keyBuffer in bounds.
  uint32_t n = keyLength > 32 ? 32 : keyLength;
  auto any = [&](int32_t m) {
    return streamFilter.method == m || stringFilter.method == m || embeddedFileFilter.method == m;
  };
  // A single filter with AESV2 is enough to settle the length, and it goes before AESV3.
  if (any(kCryptAESV2)) {
    std::memcpy(keyBuffer + n + 5, kSalt, 4);
    objectKeyLength = n + 9;
  } else if (any(kCryptAESV3)) {
    objectKeyLength = n;
  } else {
    streamFilter.method = stringFilter.method = embeddedFileFilter.method = kCryptRC4;
    // RC4 uses the key length plus 5, capped at the 16 bytes of an MD5 digest: a 5-byte key gives
    // 10, a 16-byte key gives 16.
    objectKeyLength = n + 5 < 16 ? n + 5 : 16;
  }
  return 0;
}

void CSecurityHandler::DecryptData(const CryptFilterSpec& filter, uint8_t* data, uint32_t* length,
                                   uint32_t number, uint32_t generation) {
  switch (filter.method) {
    case kCryptRC4: {
      MakeObjectKey(kCryptRC4, number, generation, true);
      uint32_t used = objectKeyLength > 16 ? 16 : objectKeyLength;
      // RC4 keeps the size, so *length is not touched.
      RC4Crypt(objectKey, used ? used : 1, data, *length);
      return;
    }
    case kCryptAESV2:
    case kCryptAESV3: {
      uint32_t n = *length & ~15u;
      if (n < 32) {
        *length = 0;
        return;
      }
      // AESV3 has no per-object key: aesKey must already hold the decryption schedule.
      if (filter.method == kCryptAESV2) MakeObjectKey(kCryptAESV2, number, generation, true);
      *length = AESDecryptCBC(data, n);
      return;
    }
    default:
      return;
  }
}

void CSecurityHandler::DecryptStream(CStream& stream, uint32_t number, uint32_t generation) {
  uint32_t length = stream.GetBufferSize();
  if (length == 0) return;
  // Works directly in the stream's own buffer; length comes back as the plaintext size, or 0 when
  // AES decryption fails, which empties the stream.
  DecryptData(streamFilter, stream.GetPointerAt(0), &length, number, generation);
  stream.Truncate(length);
}

}  // namespace ZADADU
