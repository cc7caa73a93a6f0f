// Key records: PKCS#8 private keys, SubjectPublicKeyInfo public keys,
// RSAPrivateKey, DSA parameters, and whether a key pair belongs together.
#include <openssl/bn.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "security/toolkit.h"
#include "security/toolkit/bn_bridge.h"
#include "security/toolkit/der_header.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// Parses private and public keys from DER into a KeyRecord and compares a private key with a
// public one. Both key-info parsers enter the outer SEQUENCE, let ReadKeyAlgorithm identify the
// key and load its DSA or EC parameters, and then decode the key itself, which depends on those
// parameters. For DSA and EC private keys the public value is computed here, so that
// KeyMatchesCertificate can compare public values alone. Records under construction are held by an
// owner that frees them on an early return.
enum Function : uint32_t {
  kFnPrivateInfo = 1,
  kFnPublicInfo = 2,
  kFnRSAPrivate = 3,
  kFnDSAParams = 4,
  kFnAlgorithm = 5,
  kFnMatch = 6,
  kFnECPrivate = 7,
};

void Fail(uint32_t code, uint32_t module, uint32_t function) { ToolkitSetError(code, module, function, nullptr); }

struct KeyFree {
  void operator()(KeyRecord* k) const { FreeKeyRecord(k); }
};
using Key = std::unique_ptr<KeyRecord, KeyFree>;

// calloc leaves each pointer null, so FreeKeyRecord can be run on a record at any stage of
// parsing. Kind 0 stands in until the algorithm is known.
Key NewKey(int32_t kind) {
  Key k(static_cast<KeyRecord*>(calloc(1, sizeof(KeyRecord))));
  if (!k) Fail(kErrNoMemory, kModRSA, kFnPrivateInfo);
  else k->kind = kind;
  return k;
}

// A new big integer read from the INTEGER at q, q stepped over it.
BigInt* ReadBig(const uint8_t*& q, const uint8_t* end) {
  BigInt* v = BigIntCreate();
  int32_t size = 0;
  if (!v || ReadDERInteger(q, end, &size, v) < 0) {
    BigIntFree(v);
    return nullptr;
  }
  q += size;
  return v;
}

// The content of the definite SEQUENCE at p: [*inner, *innerEnd).
bool EnterSequence(const uint8_t* p, const uint8_t* end, const uint8_t** inner, const uint8_t** innerEnd,
                   uint32_t module, uint32_t function) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, function)) return false;
  // An indefinite length is refused because the end of the content is computed from the header's
  // length.
  if (h.tag != 0x30 || h.indefinite) {
    Fail(kErrStructure, module, function);
    return false;
  }
  *inner = p + h.headerSize;
  *innerEnd = *inner + h.length;
  return true;
}

// AlgorithmIdentifier of a key: its code and, for DSA and EC keys, their
// parameters read into the record.
int32_t ReadKeyAlgorithm(const uint8_t* p, const uint8_t* end, KeyRecord* key, uint32_t function) {
  const uint8_t *q, *stop;
  if (!EnterSequence(p, end, &q, &stop, kModDER, function)) return -1;
  int32_t code = OIDToCode(q, stop);
  if (code < 0) return -1;
  const uint8_t* params = DERSkip(q, stop, nullptr);
  if (!params) return -1;
  // RSA has no parameters to load, so whatever follows the identifier is not looked at.
  if (code == kOidRSA) return code;
  if (code == kOidDSA) {
    key->dsa = params < stop ? ParseDSAParams(params, stop) : nullptr;
    if (!key->dsa) {
      // An error is set here only when the parameters are missing; if parsing them failed, the
      // parser's own error stays in place.
      if (params >= stop) Fail(kErrStructure, kModDSA, function);
      return -1;
    }
    return code;
  }
  if (code == kOidECPublicKey) {
    key->curve = params < stop ? ParseECParameters(params, stop) : nullptr;
    if (!key->curve) {
      if (params >= stop) Fail(kErrStructure, kModECDSA, function);
      return -1;
    }
    return code;
  }
  Fail(kErrAlgorithm, kModDER, function);
  return -1;
}

int32_t ECSize(const ECCurve* curve) { return curve->pBits / 8; }

// d of an EC private key: a bare INTEGER, or the ECPrivateKey SEQUENCE of
// RFC 5915, whose public key, when present, must be d·G.
bool ReadECPrivate(const uint8_t* p, const uint8_t* end, KeyRecord* key) {
  key->scalar = BigIntCreate();
  key->point = ECPointNew();
  if (!key->scalar || !key->point) return false;
  // Tag 0x02 is the bare INTEGER form; anything else has to be the SEQUENCE form.
  if (p < end && p[0] == 0x02) {
    if (ReadDERInteger(p, end, nullptr, key->scalar) < 0) return false;
  } else {
    const uint8_t *q, *stop;
    if (!EnterSequence(p, end, &q, &stop, kModECDSA, kFnECPrivate)) return false;
    int32_t size = 0;
    if (DERReadInteger(q, stop, &size, 0) != 1) {
      Fail(kErrVersionRange, kModECDSA, kFnECPrivate);
      return false;
    }
    q += size;
    uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (DERReadOctetString(q, stop, &size, &bytes, &length, 0) < 0) return false;
    int32_t rc = BigIntFromBytes(bytes, length, key->scalar);
    // The buffer holds the private scalar, so it is wiped before it is freed, and that is done
    // before rc is tested so that a failed conversion is covered too.
    Wipe(bytes, size_t(length));
    free(bytes);
    if (rc < 0) return false;
    q += size;
    // The optional [0] element is stepped over; the curve is the one already loaded from the
    // algorithm identifier.
    if (q < stop && q[0] == 0xA0) {
      q = DERSkip(q, stop, nullptr);
      if (!q) return false;
    }
    if (q < stop && q[0] == 0xA1) {
      // DERNext steps inside the [1] wrapper to the BIT STRING, whose content is an encoded point.
      const uint8_t* bits = DERNext(q, stop, nullptr);
      uint8_t* encoded = nullptr;
      int32_t count = 0;
      if (!bits || DERReadBitString(bits, stop, nullptr, &encoded, &count, nullptr, 0) < 0) return false;
      ECPoint* stated = DecodePoint(key->curve, encoded, count);
      free(encoded);
      if (!stated) return false;
      // ECScalarMultiply gives an affine point and DecodePoint sets Z to 1, so the coordinate-wise
      // comparison is valid here.
      if (ECScalarMultiply(key->curve, key->curve->g, key->scalar, key->point) < 0 ||
          ECPointCompare(stated, key->point) != 0) {
        ECPointFree(stated);
        Fail(kErrStructure, kModECDSA, kFnECPrivate);
        return false;
      }
      ECPointFree(stated);
    }
  }
  // d must lie in 1 to n - 1. Zero would give infinity as the public key, and values from n
  // upwards repeat smaller ones.
  if (!key->scalar->used || BigIntCompare(key->scalar, key->curve->n) >= 0) {
    Fail(kErrRange, kModECDSA, kFnECPrivate);
    return false;
  }
  if (ECScalarMultiply(key->curve, key->curve->g, key->scalar, key->point) < 0) return false;
  key->size = ECSize(key->curve);
  return true;
}

// y = g^x mod p on libcrypto, in constant time for the secret x; p of
// any size the record holds.
bool DSAPublicValue(const DSAParams* params, const BigInt* x, BigInt* y) {
  BN p = BigIntToBN(params->p), g = BigIntToBN(params->g), e = BigIntToBN(x), r(BN_new());
  BNCtx ctx = NewBNCtx();
  if (!p || !g || !e || !r || !ctx) {
    Fail(kErrNoMemory, kModDSA, kFnPrivateInfo);
    return false;
  }
  // A prime modulus is odd; an even or negative one is no DSA key.
  if (!BN_is_odd(p.get()) || BN_is_negative(p.get()) || BN_is_one(p.get())) {
    Fail(kErrRange, kModDSA, kFnPrivateInfo);
    return false;
  }
  // The exponent is the private key; the flag asks libcrypto for code paths whose timing does not
  // depend on it.
  BN_set_flags(e.get(), BN_FLG_CONSTTIME);
  // The base is reduced first, as the exponentiation expects a value below p.
  if (!BN_nnmod(g.get(), g.get(), p.get(), ctx.get()) ||
      !BN_mod_exp_mont_consttime(r.get(), g.get(), e.get(), p.get(), ctx.get(), nullptr)) {
    Fail(kErrNoMemory, kModDSA, kFnPrivateInfo);
    return false;
  }
  return BigIntFromBN(r.get(), y, kFnPrivateInfo) == 0;
}

// Returns 0 only if each pair is equal, otherwise the first difference. A missing number gives -1,
// so two absent values do not count as a match.
int32_t CompareAll(std::initializer_list<std::pair<const BigInt*, const BigInt*>> pairs) {
  for (auto [a, b] : pairs) {
    if (!a || !b) return -1;
    if (int32_t c = BigIntCompare(a, b)) return c;
  }
  return 0;
}

}  // namespace

DSAParams* ParseDSAParams(const uint8_t* p, const uint8_t* end) {
  auto* params = static_cast<DSAParams*>(calloc(1, sizeof(DSAParams)));
  if (!params) {
    Fail(kErrNoMemory, kModDSA, kFnDSAParams);
    return nullptr;
  }
  // Owns the structure through the reads below, so a failure at g also frees p, q and the copied
  // encoding.
  std::unique_ptr<DSAParams, void (*)(DSAParams*)> owner(params, FreeDSAParams);
  const uint8_t* q = p;
  const uint8_t* stop = end;
  // With a SEQUENCE the whole encoding is copied, header included, as stop - p counts from the
  // tag. Without one, the three INTEGERs are read directly from p and der stays null.
  if (p && p < end && p[0] == 0x30) {
    if (!EnterSequence(p, end, &q, &stop, kModDSA, kFnDSAParams)) return nullptr;
    params->derLength = int32_t(stop - p);
    params->der = static_cast<uint8_t*>(malloc(size_t(params->derLength)));
    if (!params->der) {
      Fail(kErrNoMemory, kModDSA, kFnDSAParams);
      return nullptr;
    }
    std::memcpy(params->der, p, size_t(params->derLength));
  }
  // The order p, q, g is that of the encoding, and || keeps it: each read starts where the last
  // one ended.
  if (!(params->p = ReadBig(q, stop)) || !(params->q = ReadBig(q, stop)) || !(params->g = ReadBig(q, stop)))
    return nullptr;
  if (!params->p->used || !params->q->used) {
    Fail(kErrRange, kModDSA, kFnDSAParams);
    return nullptr;
  }
  return owner.release();
}

void FreeDSAParams(DSAParams* params) {
  if (!params) return;
  BigIntFree(params->p);
  BigIntFree(params->q);
  BigIntFree(params->g);
  free(params->der);
  free(params);
}

// Takes ownership of der, which must come from malloc, on success and on failure alike; the caller
// must not touch it afterwards.
KeyRecord* ParseRSAPrivateKey(uint8_t* der, int32_t length) {
  Key key = NewKey(kKeyRSAPrivate);
  if (!key) {
    free(der);
    return nullptr;
  }
  key->der = der;
  key->derLength = length;
  const uint8_t* end = der ? der + length : nullptr;
  const uint8_t *q, *stop;
  if (!der || length < 2 || !EnterSequence(der, end, &q, &stop, kModRSA, kFnRSAPrivate)) return nullptr;
  int32_t size = 0;
  int32_t version = DERReadInteger(q, stop, &size, 0);
  // -1 can be a failed read or an INTEGER that really holds -1. If the tag is not INTEGER, the
  // read failed; otherwise the value goes on to the version check.
  if (version == -1 && (q >= stop || q[0] != 0x02)) return nullptr;
  const uint8_t* n = q + size;
  // The modulus has at least 64 bytes.
  if (stop - n < 2 || n[0] != 0x02 || n[1] < 0x40) {
    Fail(kErrStructure, kModRSA, kFnRSAPrivate);
    return nullptr;
  }
  if (version != 0) {
    Fail(kErrVersionRange, kModRSA, kFnRSAPrivate);
    return nullptr;
  }
  key->version = version;
  q = n;
  // The list follows the field order of RSAPrivateKey; changing it would put numbers into the
  // wrong fields without an error.
  for (BigInt** field : {&key->n, &key->e, &key->d, &key->p, &key->q, &key->dP, &key->dQ, &key->qInv}) {
    *field = ReadBig(q, stop);
    if (!*field) {
      // Keeps the error code set by the reader and changes only the module and function, so that
      // the failure is reported as one of RSA parsing.
      ToolkitSetErrorPlace(kModRSA, kFnRSAPrivate);
      return nullptr;
    }
  }
  key->size = BigIntByteLength(key->n);
  return key.release();
}

KeyRecord* ParsePrivateKeyInfo(const uint8_t* p, const uint8_t* end) {
  const uint8_t *q, *stop;
  if (!EnterSequence(p, end, &q, &stop, kModDER, kFnPrivateInfo)) return nullptr;
  int32_t size = 0;
  if (DERReadInteger(q, stop, &size, 0) != 0) {
    Fail(kErrVersion, kModDER, kFnPrivateInfo);
    return nullptr;
  }
  q += size;
  Key key = NewKey(0);
  if (!key) return nullptr;
  int32_t code = ReadKeyAlgorithm(q, stop, key.get(), kFnPrivateInfo);
  if (code < 0) return nullptr;
  q = DERSkip(q, stop, nullptr);
  uint8_t* content = nullptr;
  int32_t length = 0;
  if (!q || DERReadOctetString(q, stop, &size, &content, &length, 0) < 0) return nullptr;
  // content is handed over here, before the guard below exists; otherwise it would be freed twice.
  if (code == kOidRSA) return ParseRSAPrivateKey(content, length);
  // For DSA and EC keys the copied key bytes are needed only during parsing, so the guard wipes
  // and frees them on each way out.
  struct Secret {
    uint8_t* p;
    int32_t n;
    ~Secret() {
      Wipe(p, size_t(n));
      free(p);
    }
  } secret{content, length};
  const uint8_t* c = content;
  const uint8_t* cEnd = content + length;
  if (code == kOidDSA) {
    key->kind = kKeyDSAPrivate;
    if (!(key->x = ReadBig(c, cEnd)) || !(key->y = BigIntCreate())) return nullptr;
    // x must lie in 1 to q - 1, and this is checked before the public value is computed from it.
    if (!key->x->used || BigIntCompare(key->x, key->dsa->q) >= 0) {
      Fail(kErrRange, kModDSA, kFnPrivateInfo);
      return nullptr;
    }
    if (!DSAPublicValue(key->dsa, key->x, key->y)) return nullptr;
    key->size = BigIntByteLength(key->dsa->p);
    return key.release();
  }
  key->kind = kKeyECPrivate;
  if (!ReadECPrivate(c, cEnd, key.get())) return nullptr;
  return key.release();
}

KeyRecord* ParsePublicKeyInfo(const uint8_t* p, const uint8_t* end) {
  const uint8_t *q, *stop;
  if (!EnterSequence(p, end, &q, &stop, kModDER, kFnPublicInfo)) return nullptr;
  Key key = NewKey(0);
  if (!key) return nullptr;
  int32_t code = ReadKeyAlgorithm(q, stop, key.get(), kFnPublicInfo);
  if (code < 0) return nullptr;
  q = DERSkip(q, stop, nullptr);
  if (!q) return nullptr;
  if (q >= stop || q[0] != 0x03) {
    Fail(kErrBitString, kModDER, kFnPublicInfo);
    return nullptr;
  }
  uint8_t* bits = nullptr;
  int32_t count = 0;
  if (DERReadBitString(q, stop, nullptr, &bits, &count, nullptr, 0) < 0) return nullptr;
  // The decoded bits are a temporary copy; the numbers and the point are read out of it, and it is
  // freed on return.
  std::unique_ptr<uint8_t, void (*)(void*)> owner(bits, free);
  const uint8_t* c = bits;
  const uint8_t* cEnd = bits + count;
  if (code == kOidRSA) {
    key->kind = kKeyRSAPublic;
    const uint8_t *r, *rEnd;
    // An RSA public key is a SEQUENCE of n and e inside the BIT STRING, while a DSA key is a
    // single INTEGER there and an EC key the raw encoded point.
    if (!EnterSequence(c, cEnd, &r, &rEnd, kModRSA, kFnPublicInfo) || !(key->n = ReadBig(r, rEnd)) ||
        !(key->e = ReadBig(r, rEnd)))
      return nullptr;
    key->size = BigIntByteLength(key->n);
  } else if (code == kOidDSA) {
    key->kind = kKeyDSAPublic;
    if (!(key->y = ReadBig(c, cEnd))) return nullptr;
    key->size = BigIntByteLength(key->y);
  } else {
    key->kind = kKeyECPublic;
    key->point = DecodePoint(key->curve, bits, count);
    if (!key->point) return nullptr;
    key->size = ECSize(key->curve);
  }
  return key.release();
}

// Accepts null and partly filled records, and releases the parameters, the curve and the point
// along with the key.
void FreeKeyRecord(KeyRecord* key) {
  if (!key) return;
  for (BigInt* v : {key->n, key->e, key->d, key->p, key->q, key->dP, key->dQ, key->qInv, key->y, key->x, key->scalar})
    BigIntFree(v);
  // For RSA private keys der holds the whole key, so it is wiped before it is freed. A length that
  // is not positive counts as 0, since a negative one would turn into a huge size.
  Wipe(key->der, size_t(key->derLength > 0 ? key->derLength : 0));
  free(key->der);
  FreeDSAParams(key->dsa);
  ECPointFree(key->point);
  FreeECCurve(key->curve);
  Wipe(key, sizeof *key);
  free(key);
}

// Returns 0 when the keys belong together and something else when they do not. -1 can mean an
// error or an ordinary mismatch, so callers should test for 0.
int32_t KeyMatchesCertificate(const KeyRecord* privateKey, const KeyRecord* publicKey) {
  if (!privateKey || !publicKey) {
    Fail(kErrMissing, kModKeyMatch, kFnMatch);
    return -1;
  }
  int32_t kind = privateKey->kind;
  if (kind != kKeyRSAPrivate && kind != kKeyDSAPrivate && kind != kKeyECPrivate) {
    Fail(kErrAlgorithm, kModKeyMatch, kFnMatch);
    return -1;
  }
  // The code relies on the numbering of the kinds: each public kind is one less than its private
  // kind.
  if (publicKey->kind != kind - 1) return -1;
  if (kind == kKeyRSAPrivate) return CompareAll({{privateKey->n, publicKey->n}, {privateKey->e, publicKey->e}});
  if (kind == kKeyDSAPrivate) {
    if (!privateKey->dsa || !publicKey->dsa) return -1;
    return CompareAll({{privateKey->y, publicKey->y},
                       {privateKey->dsa->p, publicKey->dsa->p},
                       {privateKey->dsa->g, publicKey->dsa->g},
                       {privateKey->dsa->q, publicKey->dsa->q}});
  }
  const ECCurve *a = privateKey->curve, *b = publicKey->curve;
  if (!a || !b || !privateKey->point || !publicKey->point) return -1;
  // Points are compared first and the curve after them, because equal coordinates mean the same
  // key only on the same p, n, a, b and base point. The result may be a mask from ECPointCompare,
  // not just -1 or 1.
  if (int32_t c = ECPointCompare(privateKey->point, publicKey->point)) return c;
  if (int32_t c = CompareAll({{a->p, b->p}, {a->n, b->n}, {a->a, b->a}, {a->b, b->b}})) return c;
  return ECPointCompare(a->g, b->g);
}

}  // namespace ZADADU
