// Private-key operations on libcrypto: the key record becomes an EVP_PKEY
// of the toolkit's context, so RSA runs with CRT and blinding and DSA and
// ECDSA take their nonces from libcrypto's generator.
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "security/toolkit/der_header.h"
#include "security/toolkit/ec_group.h"
#include "security/toolkit/library_context.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// Turns a key record into a libcrypto key and runs one operation with it. PrivateKeyOperation
// checks the arguments and splits by kind: RSA goes through RSARaw into a buffer of the key's
// size, while DSA and ECDSA sign into a newly allocated buffer. Both routes get their EVP_PKEY
// from BuildPKey, made for the call and freed at its end. SignDigestPKCS1 sits on top: it lays out
// the padded block itself and passes it down as raw input. Failures come back as null, with the
// reason left in the toolkit's error state.
enum Function : uint32_t { kFnBuild = 1, kFnOperation = 2, kFnSignPKCS1 = 3, kFnPublic = 4 };

// Records the error and nothing more, so the caller still has to return.
void Fail(uint32_t code, uint32_t function) { ToolkitSetError(code, kModPrivateKey, function, nullptr); }

struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PKeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BldFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, PKeyCtxFree>;

// Pushes the named big integers; the BIGNUMs live in `keep` until the
// parameters are built.
bool PushAll(OSSL_PARAM_BLD* bld, std::vector<BN>& keep,
             std::initializer_list<std::pair<const char*, const BigInt*>> values) {
  // A null component fails the whole push, so an RSA private record without p, q, dP, dQ or qInv
  // is refused and not run on d alone.
  for (auto [name, value] : values) {
    if (!value) return false;
    keep.push_back(BigIntToBN(value));
    if (!keep.back() || !OSSL_PARAM_BLD_push_BN(bld, name, keep.back().get())) return false;
  }
  return true;
}

PKey BuildPKey(const KeyRecord* key) {
  std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
  // The builder stores pointers, not copies, until OSSL_PARAM_BLD_to_param runs. That is why keep,
  // both point buffers and fieldType are declared at function level and not inside the branches
  // that fill them.
  std::vector<BN> keep;
  std::vector<uint8_t> publicPoint, generator;
  const char* type = nullptr;
  bool ok = bld != nullptr;
  char fieldType[] = SN_X9_62_prime_field;
  if (ok && key->kind == kKeyRSAPublic) {
    type = "RSA";
    ok = PushAll(bld.get(), keep, {{OSSL_PKEY_PARAM_RSA_N, key->n}, {OSSL_PKEY_PARAM_RSA_E, key->e}});
  } else if (ok && key->kind == kKeyRSAPrivate) {
    type = "RSA";
    ok = PushAll(bld.get(), keep,
                 {{OSSL_PKEY_PARAM_RSA_N, key->n}, {OSSL_PKEY_PARAM_RSA_E, key->e}, {OSSL_PKEY_PARAM_RSA_D, key->d},
                  {OSSL_PKEY_PARAM_RSA_FACTOR1, key->p}, {OSSL_PKEY_PARAM_RSA_FACTOR2, key->q},
                  {OSSL_PKEY_PARAM_RSA_EXPONENT1, key->dP}, {OSSL_PKEY_PARAM_RSA_EXPONENT2, key->dQ},
                  {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, key->qInv}});
  } else if (ok && key->kind == kKeyDSAPrivate && key->dsa) {
    type = "DSA";
    ok = PushAll(bld.get(), keep,
                 {{OSSL_PKEY_PARAM_FFC_P, key->dsa->p}, {OSSL_PKEY_PARAM_FFC_Q, key->dsa->q},
                  {OSSL_PKEY_PARAM_FFC_G, key->dsa->g}, {OSSL_PKEY_PARAM_PUB_KEY, key->y},
                  {OSSL_PKEY_PARAM_PRIV_KEY, key->x}});
  } else if (ok && key->kind == kKeyECPrivate && key->curve && key->point) {
    type = "EC";
    const ECCurve* c = key->curve;
    publicPoint = EncodeUncompressed(c, key->point);
    // A curve with a known name needs the name alone. Otherwise the field, coefficients, order,
    // cofactor and generator are spelled out, with the generator as an uncompressed point.
    if (const char* name = CurveName(c)) {
      ok = OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, name, 0);
    } else {
      generator = EncodeUncompressed(c, c->g);
      ok = OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_EC_FIELD_TYPE, fieldType, 0) &&
           PushAll(bld.get(), keep,
                   {{OSSL_PKEY_PARAM_EC_P, c->p}, {OSSL_PKEY_PARAM_EC_A, c->a}, {OSSL_PKEY_PARAM_EC_B, c->b},
                    {OSSL_PKEY_PARAM_EC_ORDER, c->n}, {OSSL_PKEY_PARAM_EC_COFACTOR, c->h}}) &&
           OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_EC_GENERATOR, generator.data(),
                                            generator.size());
    }
    ok = ok && PushAll(bld.get(), keep, {{OSSL_PKEY_PARAM_PRIV_KEY, key->scalar}}) &&
         OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, publicPoint.data(),
                                          publicPoint.size());
  } else {
    ok = false;
  }
  if (!ok) {
    // type is set on entering a matching branch, so it tells the two cases apart: a push that
    // failed, or a record that fits no branch.
    Fail(type ? kErrNoMemory : kErrAlgorithm, kFnBuild);
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(ToolkitLibraryContext(), type, nullptr));
  EVP_PKEY* pkey = nullptr;
  // An RSA public record carries no private part and is imported as a public key; the other kinds
  // are imported as key pairs. On failure libcrypto's error queue is emptied, so that its entries
  // do not linger for a later caller on this thread.
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &pkey, key->kind == kKeyRSAPublic ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR,
                        params.get()) <= 0) {
    ERR_clear_error();
    Fail(kErrRange, kFnBuild);
    return nullptr;
  }
  return PKey(pkey);
}

// The raw operation on the input as a k-byte number: m^d (sign) or m^e
// (encrypt) mod n, with no padding.
bool RSARaw(const KeyRecord* key, const uint8_t* input, int32_t length, uint8_t* output) {
  PKey pkey = BuildPKey(key);
  if (!pkey) return false;
  // The kind of key picks the exponent: signing applies d, encrypting applies e. With
  // RSA_NO_PADDING both take a block of exactly the key's size.
  const bool sign = key->kind == kKeyRSAPrivate;
  PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(ToolkitLibraryContext(), pkey.get(), nullptr));
  if (!ctx || (sign ? EVP_PKEY_sign_init(ctx.get()) : EVP_PKEY_encrypt_init(ctx.get())) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0) {
    ERR_clear_error();
    Fail(kErrAlgorithm, kFnOperation);
    return false;
  }
  // Right-aligns the input so that its value as a big-endian number is unchanged. With a 256-byte
  // key, a 3-byte input lands at offset 253 behind 253 zero bytes. PrivateKeyOperation has already
  // made sure that length lies between 0 and key->size.
  std::vector<uint8_t> block(size_t(key->size), 0);
  if (length) std::memcpy(block.data() + key->size - length, input, size_t(length));
  size_t written = size_t(key->size);
  // An input of n or above is refused here.
  int rc = sign ? EVP_PKEY_sign(ctx.get(), output, &written, block.data(), block.size())
                : EVP_PKEY_encrypt(ctx.get(), output, &written, block.data(), block.size());
  // Wiped before the result is looked at, so the failing path is covered too.
  Wipe(block.data(), block.size());
  if (rc <= 0 || written != size_t(key->size)) {
    ERR_clear_error();
    Fail(kErrRange, kFnOperation);
    return false;
  }
  return true;
}

}  // namespace

// Returns the result, or null on failure. For RSA it is written to output, or to a malloc block
// the caller must free when output is null. For DSA and ECDSA it is a new malloc block in either
// case.
uint8_t* PrivateKeyOperation(const KeyRecord* key, const uint8_t* input, int32_t length, uint8_t* output,
                             int32_t* resultLength) {
  // A null input is accepted when length is 0.
  if (!key || (!input && length)) {
    Fail(kErrMissing, kFnOperation);
    return nullptr;
  }
  bool rsa = key->kind == kKeyRSAPrivate || key->kind == kKeyRSAPublic;
  // DSA and ECDSA take digests longer than the key and truncate them.
  if (length < 0 || key->size <= 0 || (rsa && length > key->size)) {
    Fail(kErrRange, kFnOperation);
    return nullptr;
  }
  if (key->kind == kKeyDSAPublic || key->kind == kKeyECPublic) {
    Fail(kErrRange, kFnOperation);
    return nullptr;
  }
  if (!rsa && key->kind != kKeyDSAPrivate && key->kind != kKeyECPrivate) {
    Fail(kErrAlgorithm, kFnOperation);
    return nullptr;
  }
  // Owns just the buffer allocated below, so an RSA failure frees that one and leaves a buffer
  // supplied by the caller alone.
  std::unique_ptr<uint8_t, void (*)(void*)> allocated(nullptr, free);
  if (rsa && !output) {
    allocated.reset(static_cast<uint8_t*>(malloc(size_t(key->size))));
    if (!allocated) {
      Fail(kErrNoMemory, kFnOperation);
      return nullptr;
    }
    output = allocated.get();
  }
  if (rsa) {
    if (!RSARaw(key, input, length, output)) return nullptr;
    if (resultLength) *resultLength = key->size;
    allocated.release();
    return output;
  }
  PKey pkey = BuildPKey(key);
  if (!pkey) return nullptr;
  PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(ToolkitLibraryContext(), pkey.get(), nullptr));
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0) {
    ERR_clear_error();
    Fail(kErrAlgorithm, kFnOperation);
    return nullptr;
  }
  // The first call, with no buffer, yields an upper bound for the size. The second call lowers
  // size to the real length, because a DER-encoded DSA or ECDSA signature varies with the values
  // in it.
  size_t size = 0;
  if (EVP_PKEY_sign(ctx.get(), nullptr, &size, input, size_t(length)) <= 0) {
    ERR_clear_error();
    Fail(kErrAlgorithm, kFnOperation);
    return nullptr;
  }
  auto* signature = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (!signature) {
    Fail(kErrNoMemory, kFnOperation);
    return nullptr;
  }
  if (EVP_PKEY_sign(ctx.get(), signature, &size, input, size_t(length)) <= 0) {
    free(signature);
    ERR_clear_error();
    Fail(kErrAlgorithm, kFnOperation);
    return nullptr;
  }
  // On this path output must be null or come from malloc: it is released once the new signature
  // exists, and the caller goes on with the returned pointer. After a failure it still belongs to
  // the caller.
  free(output);
  if (resultLength) *resultLength = int32_t(size);
  return signature;
}

// Returns a malloc block of key->size bytes that the caller frees, since PrivateKeyOperation is
// given no output buffer.
uint8_t* SignDigestPKCS1(const KeyRecord* key, const uint8_t* digest, int32_t length, int32_t code) {
  // Only an RSA private key gives a block of its own size.
  if (!key || key->kind != kKeyRSAPrivate) {
    Fail(kErrAlgorithm, kFnSignPKCS1);
    return nullptr;
  }
  // The limit of 32 digest bytes also keeps the encoded structure well inside info.
  if (length < 0 || length > 32 || (length && !digest)) {
    Fail(kErrRange, kFnSignPKCS1);
    return nullptr;
  }
  // DigestInfo: SEQUENCE { SEQUENCE { OID, NULL }, OCTET STRING digest }.
  uint8_t info[80];
  int32_t oid = 0, octets = 0, inner = 0, total = 0;
  if (CodeToOID(code, info, &oid) < 0) return nullptr;
  // The structure grows in place inside info. For SHA-256 the identifier takes 11 bytes and NULL
  // makes it 13; the inner SEQUENCE gives 15, the 34-byte OCTET STRING 49, and the outer SEQUENCE
  // a total of 51.
  oid += DERWriteNull(info + oid);
  DERWrapSequence(oid, info, &inner);
  DERWriteOctetString(length, digest, info + inner, &octets);
  DERWrapSequence(inner + octets, info, &total);
  const int32_t k = key->size;
  // The 11 bytes are 00, 01, at least eight FF and the closing 00. The test also stops a zero or
  // negative key size before it is used as a vector length.
  if (k < total + 11) {
    Fail(kErrRange, kFnSignPKCS1);
    return nullptr;
  }
  std::vector<uint8_t> block(size_t(k), 0xFF);
  block[0] = 0x00;
  block[1] = 0x01;
  // With k = 256 and total = 51 the separator is at index 204, the FF bytes fill 2 to 203, and the
  // structure starts at 205.
  block[size_t(k - total - 1)] = 0x00;
  std::memcpy(block.data() + k - total, info, size_t(total));
  uint8_t* signature = PrivateKeyOperation(key, block.data(), k, nullptr, nullptr);
  Wipe(block.data(), block.size());
  Wipe(info, sizeof info);
  return signature;
}

}  // namespace ZADADU
