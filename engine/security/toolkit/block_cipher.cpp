// DES, three-key DES and RC2 in CBC decryption, on libcrypto in the
// toolkit's own context (DES and RC2 come from its legacy provider).
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "security/toolkit.h"
#include "security/toolkit/library_context.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// Makes keys for three block ciphers and decrypts whole eight-byte blocks through one shared
// routine. The public key types are one and the same struct, so the kind stored by NewKey is what
// tells them apart at run time, and DecryptCBC refuses a key of another kind. A key also carries
// its chaining block, which the SetIV calls load and each decryption starts from. Keys come from
// calloc, and FreeCipherKey wipes and releases them.
enum Kind : int32_t { kDES = 533, kTripleDES = 534, kRC2 = 535 };

// A zeroed key object holding the given bytes.
CipherKey* NewKey(int32_t kind, uint32_t module, const uint8_t* key, int32_t length, int32_t keyLength) {
  // The zero fill matters: short DES and three-key DES keys count on the untouched key bytes being
  // zero, and a key used before SetIV starts from a zero chaining block.
  auto* k = static_cast<CipherKey*>(calloc(1, sizeof(CipherKey)));
  if (!k) {
    ToolkitSetError(kErrNoMemory, module, 1, nullptr);
    return nullptr;
  }
  k->kind = kind;
  std::memcpy(k->key, key, size_t(length));
  k->keyLength = keyLength;
  return k;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

int32_t DecryptCBC(CipherKey* key, int32_t kind, int32_t length, const uint8_t* in, uint8_t* out) {
  uint32_t module = kind == kRC2 ? kModRC2 : kModDES;
  // A zero length with null buffers passes this test and is refused below as out of range, not as
  // missing.
  if (!key || key->kind != kind || (length && (!in || !out))) {
    ToolkitSetError(kErrMissing, module, 3, nullptr);
    return -1;
  }
  if (length <= 0 || length % 8) {
    ToolkitSetError(kErrRange, module, 3, nullptr);
    return -1;
  }
  const char* name = kind == kRC2 ? "RC2-CBC" : kind == kDES ? "DES-CBC"
                     : key->keyLength == 16 ? "DES-EDE-CBC" : "DES-EDE3-CBC";
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(ToolkitLibraryContext(), name, nullptr));
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!cipher || !ctx) {
    ToolkitSetError(kErrAlgorithm, module, 3, nullptr);
    return -1;
  }
  size_t keyLength = size_t(key->keyLength);
  unsigned int bits = unsigned(key->keyLength) * 8;
  // All slots start as terminators, so the two RC2 settings still have an end mark behind them.
  OSSL_PARAM params[3] = {OSSL_PARAM_END, OSSL_PARAM_END, OSSL_PARAM_END};
  if (kind == kRC2) {
    // The effective key bits follow the key's length (40, 64 or 128).
    params[0] = OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_KEYLEN, &keyLength);
    params[1] = OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits);
  }
  int written = 0;
  // The cipher is bound first without a key, because RC2's key length has to be set before the key
  // bytes are read. Padding is off; otherwise libcrypto would hold back the last block and written
  // would be length - 8.
  bool ok = EVP_DecryptInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, nullptr) &&
            (kind != kRC2 || EVP_CIPHER_CTX_set_params(ctx.get(), params)) &&
            EVP_DecryptInit_ex2(ctx.get(), nullptr, key->key, key->chain, nullptr) &&
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) &&
            EVP_DecryptUpdate(ctx.get(), out, &written, in, length) && written == length;
  if (!ok) {
    ToolkitSetError(kErrAlgorithm, module, 3, nullptr);
    return -1;
  }
  std::memmove(key->chain, in + length - 8, 8);
  return 0;
}

void SetIV(CipherKey* key, const uint8_t iv[8]) {
  if (!key || !iv) return;
  // DecryptCBC starts from chain, not iv, so setting an IV restarts the chaining.
  std::memcpy(key->iv, iv, 8);
  std::memcpy(key->chain, iv, 8);
}

}  // namespace

DESKey* MakeDESKey(int32_t length, const uint8_t* key) {
  if (!key) {
    ToolkitSetError(kErrMissing, kModDES, 1, nullptr);
    return nullptr;
  }
  // At most 8 bytes; missing ones are zero.
  if (length < 0 || length > 8) length = 8;
  // Any length outside 0 to 8 has become 8 here, so key must then have eight readable bytes.
  return NewKey(kDES, kModDES, key, length, 8);
}

TripleDESKey* MakeTripleDESKey(int32_t length, const uint8_t* key) {
  if (!key || length < 8 || length > 24) {
    ToolkitSetError(kErrRange, kModDES, 2, nullptr);
    return nullptr;
  }
  // K1, K2 (zero-filled when short) and K3, which is K1 up to 16 bytes.
  CipherKey* k = NewKey(kTripleDES, kModDES, key, length, length == 16 ? 16 : 24);
  // With 12 bytes, K2 is bytes 8 to 11 plus four zeros, and K1 is repeated at bytes 16 to 23. With
  // exactly 16, keyLength selects the two-key cipher, which doesn't read this copy.
  if (k && length <= 16) std::memcpy(k->key + 16, key, 8);
  return k;
}

RC2Key* MakeRC2Key(int32_t length, const uint8_t* key) {
  if (!key || length < 1 || length > 128) {
    ToolkitSetError(kErrRange, kModRC2, 2, nullptr);
    return nullptr;
  }
  return NewKey(kRC2, kModRC2, key, length, length);
}

void DESSetIV(DESKey* key, const uint8_t iv[8]) { SetIV(key, iv); }
void TripleDESSetIV(TripleDESKey* key, const uint8_t iv[8]) { SetIV(key, iv); }
void RC2SetIV(RC2Key* key, const uint8_t iv[8]) { SetIV(key, iv); }

int32_t DESDecryptCBC(DESKey* key, int32_t length, const uint8_t* in, uint8_t* out) {
  return DecryptCBC(key, kDES, length, in, out);
}
int32_t TripleDESDecryptCBC(TripleDESKey* key, int32_t length, const uint8_t* in, uint8_t* out) {
  return DecryptCBC(key, kTripleDES, length, in, out);
}
int32_t RC2DecryptCBC(RC2Key* key, int32_t length, const uint8_t* in, uint8_t* out) {
  return DecryptCBC(key, kRC2, length, in, out);
}

void FreeCipherKey(CipherKey* key) {
  if (!key) return;
  Wipe(key, sizeof *key);
  free(key);
}

void FreeTripleDESKey(TripleDESKey* key) { FreeCipherKey(key); }

}  // namespace ZADADU
