// Elliptic curves: the curve record, named curves (every one libcrypto
// knows, its parameters taken from libcrypto), explicit prime-field
// parameters, encoded points and square roots. The point arithmetic runs on
// libcrypto's EC_GROUP made from the record.
#include <openssl/asn1.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>

#include <cstdlib>
#include <cstring>

#include "security/toolkit/der_header.h"
#include "security/toolkit/ec_group.h"
#include "security/toolkit/library_context.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// Builds curve records from a curve code, from DER parameters or from libcrypto's tables, decodes
// and encodes points, and does arithmetic on them. Both named routes end in NewCurveFromNid;
// explicit parameters are read field by field into a record whose nid stays 0, and that nid later
// decides how CurveGroup makes the EC_GROUP. Each arithmetic call makes a new group, turns the
// record points into group points, runs one libcrypto operation and writes an affine result back.
// Failures go into the toolkit's error word, and libcrypto's own error queue is cleared where its
// calls are expected to fail.
enum Function : uint32_t {
  kFnNew = 1,
  kFnParams = 2,
  kFnDecode = 3,
  kFnSqrt = 4,
  kFnGroup = 5,
  kFnArithmetic = 6,
};

// Shared by two cases: a compressed point whose x has no matching y, and a computed root that
// fails the check in ModSqrt.
constexpr uint32_t kErrNoRoot = 130;

// Returns -1 so that integer functions can fail in one statement; functions that return pointers
// call it and then return null themselves.
int32_t Fail(uint32_t code, uint32_t function) {
  ToolkitSetError(code, kModCurve, function, nullptr);
  return -1;
}

// The record starts as a prime-field curve with all five numbers allocated, while g, der and nid
// stay zero from calloc. Callers must set g themselves before the curve can be used for
// arithmetic.
ECCurve* NewCurve() {
  auto* c = static_cast<ECCurve*>(calloc(1, sizeof(ECCurve)));
  if (!c) {
    Fail(kErrNoMemory, kFnNew);
    return nullptr;
  }
  c->version = 1;
  c->fieldType = kOidPrimeField;
  c->a = BigIntCreate();
  c->b = BigIntCreate();
  c->p = BigIntCreate();
  c->n = BigIntCreate();
  c->h = BigIntCreate();
  if (!c->a || !c->b || !c->p || !c->n || !c->h) {
    // The record may be half built here, so FreeECCurve has to cope with members that are still
    // null.
    FreeECCurve(c);
    Fail(kErrNoMemory, kFnNew);
    return nullptr;
  }
  // The cofactor is optional in explicit parameters; when it is absent, this 1 is what remains.
  BigIntSetWord(c->h, 1);
  return c;
}

// Infinity has one fixed form, (1, 1, 0) with the flag set. ECPointCompare looks at the
// coordinates too, so two infinities compare equal only if both are written this way.
void SetInfinity(ECPoint* r) {
  BigIntSetWord(r->x, 1);
  BigIntSetWord(r->y, 1);
  BigIntZero(r->z);
  r->infinity = 1;
}

// y of a compressed point: a root of x^3 + ax + b with the given parity.
int32_t DecompressY(const ECCurve* c, const BigInt* x, int32_t parity, BigInt* y) {
  BN bx = BigIntToBN(x), ba = BigIntToBN(c->a), bb = BigIntToBN(c->b), bp = BigIntToBN(c->p), t(BN_new());
  BNCtx ctx = NewBNCtx();
  if (!bx || !ba || !bb || !bp || !t || !ctx) return Fail(kErrNoMemory, kFnDecode);
  // alpha = x^3 + a x + b mod p
  if (!BN_mod_sqr(t.get(), bx.get(), bp.get(), ctx.get()) || !BN_mod_add(t.get(), t.get(), ba.get(), bp.get(), ctx.get()) ||
      !BN_mod_mul(t.get(), t.get(), bx.get(), bp.get(), ctx.get()) || !BN_mod_add(t.get(), t.get(), bb.get(), bp.get(), ctx.get()))
    return Fail(kErrNoMemory, kFnDecode);
  BigInt* alpha = BigIntCreate();
  if (!alpha || BigIntFromBN(t.get(), alpha, kFnDecode) < 0) {
    BigIntFree(alpha);
    return -1;
  }
  // ModSqrt returns 1 when there is no root, which here means that no point has this x. A negative
  // result has already recorded its own error and is just passed on.
  int32_t rc = ModSqrt(alpha, c->p, y);
  BigIntFree(alpha);
  if (rc != 0) return rc < 0 ? -1 : Fail(kErrNoRoot, kFnDecode);
  // The two roots are y and p - y, and as p is odd they differ in parity. With p = 23, y = 7 and
  // parity 0 wanted, y becomes 16. A zero y is left alone, because p - 0 would give p, which is
  // not a reduced value.
  if ((BigIntTestBit(y, 1) ? 1 : 0) != parity && y->used) return BigIntSub(c->p, y, y);
  return 0;
}

// libcrypto's number of the curve named by the OBJECT IDENTIFIER at p;
// 0 when it names none.
int CurveNid(const uint8_t* p, const uint8_t* end) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnParams)) return 0;
  // d2i_ASN1_OBJECT advances the pointer it is given, so it works on a copy. The length handed to
  // it is the header plus the content, for example 2 + 8 = 10 bytes.
  const unsigned char* q = p;
  ASN1_OBJECT* object = d2i_ASN1_OBJECT(nullptr, &q, long(h.headerSize) + h.length);
  int nid = object ? OBJ_obj2nid(object) : NID_undef;
  ASN1_OBJECT_free(object);
  // A rejected object leaves entries in libcrypto's error queue; they are dropped because a result
  // of 0 already tells the caller.
  ERR_clear_error();
  return nid;
}

// The record of a named curve, its values read from libcrypto's group.
ECCurve* NewCurveFromNid(int nid, int32_t form) {
  // An unknown curve gives nid 0, which skips the lookup and ends in the same range error as a
  // curve that libcrypto cannot build.
  Group group(nid != NID_undef ? EC_GROUP_new_by_curve_name_ex(ToolkitLibraryContext(), nullptr, nid) : nullptr);
  ERR_clear_error();
  if (!group) {
    Fail(kErrRange, kFnNew);
    return nullptr;
  }
  // From here on the record belongs to the smart pointer, so each early return frees it with
  // whatever it holds by then.
  std::unique_ptr<ECCurve, void (*)(ECCurve*)> c(NewCurve(), FreeECCurve);
  BN p(BN_new()), a(BN_new()), b(BN_new()), x(BN_new()), y(BN_new());
  BNCtx ctx = NewBNCtx();
  if (!c || !p || !a || !b || !x || !y || !ctx) {
    Fail(kErrNoMemory, kFnNew);
    return nullptr;
  }
  // The generator, order and cofactor are borrowed from the group and must not be freed; the group
  // has to stay alive until they are copied below.
  const EC_POINT* generator = EC_GROUP_get0_generator(group.get());
  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  const BIGNUM* cofactor = EC_GROUP_get0_cofactor(group.get());
  c->g = ECPointNew();
  if (!c->g || !generator || !order || !cofactor ||
      !EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), ctx.get()) ||
      !EC_POINT_get_affine_coordinates(group.get(), generator, x.get(), y.get(), ctx.get())) {
    ERR_clear_error();
    Fail(kErrRange, kFnNew);
    return nullptr;
  }
  if (BigIntFromBN(p.get(), c->p, kFnNew) < 0 || BigIntFromBN(a.get(), c->a, kFnNew) < 0 ||
      BigIntFromBN(b.get(), c->b, kFnNew) < 0 || BigIntFromBN(order, c->n, kFnNew) < 0 ||
      BigIntFromBN(cofactor, c->h, kFnNew) < 0 || BigIntFromBN(x.get(), c->g->x, kFnNew) < 0 ||
      BigIntFromBN(y.get(), c->g->y, kFnNew) < 0)
    return nullptr;
  // The generator was read as affine coordinates, so Z is 1. ECPointNew left the point at
  // infinity, and the flag has to be cleared as well.
  BigIntSetWord(c->g->z, 1);
  c->g->infinity = 0;
  c->fieldType = EC_GROUP_get_field_type(group.get()) == NID_X9_62_characteristic_two_field ? kOidCharTwoField
                                                                                          : kOidPrimeField;
  // The degree is used and not the bit length of p, because on a binary field p holds the
  // reduction polynomial, which is one bit longer. For degree 368, FieldBytes gives 46, while 369
  // bits would give 47.
  c->pBits = EC_GROUP_get_degree(group.get());
  c->nBits = BigIntBitLength(c->n);
  c->form = form;
  // A nonzero nid makes CurveGroup look the curve up by number and ignore the numbers in the
  // record.
  c->nid = nid;
  return c.release();
}

// A compressed point of a named curve, decoded by its group: on a binary
// field y solves a quadratic, not a square root.
int32_t DecompressOnGroup(const ECCurve* curve, const uint8_t* bytes, int32_t length, ECPoint* r) {
  Group group = CurveGroup(curve);
  if (!group) return -1;
  GroupPoint point(EC_POINT_new(group.get()));
  BN x(BN_new()), y(BN_new());
  BNCtx ctx = NewBNCtx();
  if (!point || !x || !y || !ctx) return Fail(kErrNoMemory, kFnDecode);
  // The encoding goes in whole, form byte included, since libcrypto takes the choice between the
  // two y values from it.
  if (!EC_POINT_oct2point(group.get(), point.get(), bytes, size_t(length), ctx.get()) ||
      !EC_POINT_get_affine_coordinates(group.get(), point.get(), x.get(), y.get(), ctx.get())) {
    ERR_clear_error();
    return Fail(kErrNoRoot, kFnDecode);
  }
  // Only x and y are filled in; DecodePoint sets Z and clears the infinity flag afterwards.
  if (BigIntFromBN(x.get(), r->x, kFnDecode) < 0 || BigIntFromBN(y.get(), r->y, kFnDecode) < 0) return -1;
  return 0;
}

}  // namespace

// Rounds up to whole bytes: 256 bits give 32, and 521 bits give (521 + 7) / 8 = 66.
int32_t FieldBytes(const ECCurve* curve) { return (curve->pBits + 7) / 8; }

// The string belongs to libcrypto's object table and must not be freed.
const char* CurveName(const ECCurve* curve) { return curve->nid ? OBJ_nid2sn(curve->nid) : nullptr; }

// A new point is a valid infinity, not an undefined value; DecodePoint relies on this for the
// one-byte encoding of infinity.
ECPoint* ECPointNew() {
  auto* p = static_cast<ECPoint*>(calloc(1, sizeof(ECPoint)));
  if (!p) return nullptr;
  p->x = BigIntCreate();
  p->y = BigIntCreate();
  p->z = BigIntCreate();
  if (!p->x || !p->y || !p->z) {
    ECPointFree(p);
    Fail(kErrNoMemory, kFnNew);
    return nullptr;
  }
  SetInfinity(p);
  return p;
}

void ECPointFree(ECPoint* point) {
  if (!point) return;
  BigIntFree(point->x);
  BigIntFree(point->y);
  BigIntFree(point->z);
  free(point);
}

// The target must already own its three numbers, as ECPointNew leaves it. The flag is copied with
// them, because other code tests it before looking at Z.
void ECPointCopy(const ECPoint* p, ECPoint* r) {
  BigIntCopy(p->x, r->x);
  BigIntCopy(p->y, r->y);
  BigIntCopy(p->z, r->z);
  r->infinity = p->infinity;
}

// Returns 0 for equal, otherwise a mask with separate bits for x, y, z and the infinity flag: a
// larger x with a smaller y gives 1 | 8 = 9. It compares stored coordinates, so the same point
// held with a different Z counts as different; bring both to affine form first.
int32_t ECPointCompare(const ECPoint* p, const ECPoint* q) {
  int32_t mask = 0;
  if ((p->infinity != 0) != (q->infinity != 0)) mask |= 0x80;
  int32_t c = BigIntCompare(p->x, q->x);
  mask |= c > 0 ? 1 : c < 0 ? 2 : 0;
  c = BigIntCompare(p->y, q->y);
  mask |= c > 0 ? 4 : c < 0 ? 8 : 0;
  c = BigIntCompare(p->z, q->z);
  mask |= c > 0 ? 0x10 : c < 0 ? 0x20 : 0;
  return mask;
}

void FreeECCurve(ECCurve* curve) {
  if (!curve) return;
  BigIntFree(curve->a);
  BigIntFree(curve->b);
  BigIntFree(curve->p);
  BigIntFree(curve->n);
  BigIntFree(curve->h);
  ECPointFree(curve->g);
  free(curve->der);
  free(curve);
}

// Turns the toolkit's code into a DER object identifier and lets libcrypto recognise that, so no
// separate table from codes to nids is needed here.
ECCurve* NewNamedCurve(int32_t code) {
  uint8_t oid[64];
  int32_t size = 0;
  if (code <= 0 || CodeToOID(code, oid, &size) < 0) {
    Fail(kErrRange, kFnNew);
    return nullptr;
  }
  return NewCurveFromNid(CurveNid(oid, oid + size), code);
}

// Accepts either an object identifier (0x06) that names a curve or a SEQUENCE (0x30) that spells
// out a prime-field curve. The caller owns the record; null means failure.
ECCurve* ParseECParameters(const uint8_t* p, const uint8_t* end) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnParams)) return nullptr;
  if (p[0] == 0x06) {
    int32_t code = OIDToCode(p, end);
    if (code < 0) return nullptr;
    // A code of 0 is not a failure: the curve has no code in the toolkit but may still be known to
    // libcrypto, so it is recorded as kCurveNamedOther.
    return NewCurveFromNid(CurveNid(p, end), code ? code : kCurveNamedOther);
  }
  // The end of the content is computed from the header's length, so the indefinite form cannot be
  // used.
  if (p[0] != 0x30 || h.indefinite) {
    Fail(kErrStructure, kFnParams);
    return nullptr;
  }
  std::unique_ptr<ECCurve, void (*)(ECCurve*)> c(NewCurve(), FreeECCurve);
  if (!c) return nullptr;
  const uint8_t* q = p + h.headerSize;
  const uint8_t* stop = q + h.length;
  int32_t size = 0;
  if (DERReadInteger(q, stop, &size, 0) != 1) {
    Fail(kErrVersion, kFnParams);
    return nullptr;
  }
  q += size;
  // fieldID
  DERHeader field;
  if (!ReadDERHeader(q, stop, &field, kFnParams) || field.tag != 0x30) return nullptr;
  const uint8_t* f = q + field.headerSize;
  const uint8_t* fEnd = f + field.length;
  int32_t type = OIDToCode(f, fEnd);
  // Binary fields are told apart from unknown field types only to report a different error;
  // explicit parameters are accepted for prime fields alone.
  if (type == kOidCharTwoField) {
    Fail(kErrTagClass, kFnParams);
    return nullptr;
  }
  if (type != kOidPrimeField) {
    Fail(kErrRange, kFnParams);
    return nullptr;
  }
  f = DERSkip(f, fEnd, nullptr);
  if (!f || ReadDERInteger(f, fEnd, nullptr, c->p) < 0) return nullptr;
  // NewCurve leaves pBits at zero. FieldBytes and the size limits in CurveGroup depend on it, so
  // it is taken from p as soon as p is read.
  c->pBits = BigIntBitLength(c->p);
  // Moves on by the length of the enclosing SEQUENCE, so anything after the prime inside it is
  // passed over.
  q = fEnd;
  // curve: a, b and an optional seed
  DERHeader coefficients;
  if (!ReadDERHeader(q, stop, &coefficients, kFnParams) || coefficients.tag != 0x30) return nullptr;
  const uint8_t* k = q + coefficients.headerSize;
  const uint8_t* kEnd = k + coefficients.length;
  // a and b are OCTET STRINGs, not INTEGERs, so each is copied out, converted and released. The
  // order of the list is the order in the encoding.
  for (BigInt* value : {c->a, c->b}) {
    uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (!k || DERReadOctetString(k, kEnd, &size, &bytes, &length, 0) < 0) return nullptr;
    int32_t rc = BigIntFromBytes(bytes, length, value);
    free(bytes);
    if (rc < 0) return nullptr;
    k += size;
  }
  // Jumping to the end of the SEQUENCE skips the seed, if there is one, without reading it.
  q = kEnd;
  // base, order, cofactor
  uint8_t* base = nullptr;
  int32_t baseLength = 0;
  if (DERReadOctetString(q, stop, &size, &base, &baseLength, 0) < 0) return nullptr;
  q += size;
  if (ReadDERInteger(q, stop, &size, c->n) < 0) {
    free(base);
    return nullptr;
  }
  q += size;
  c->nBits = BigIntBitLength(c->n);
  // An INTEGER at this place is the cofactor. If the content ends here or another tag follows, h
  // keeps the 1 from NewCurve.
  if (q < stop && q[0] == 0x02 && ReadDERInteger(q, stop, &size, c->h) < 0) {
    free(base);
    return nullptr;
  }
  c->form = kCurveExplicitPrime;
  // The base point can only be decoded now: a compressed one is solved with p, a and b, which must
  // already be in the record.
  c->g = DecodePoint(c.get(), base, baseLength);
  free(base);
  if (!c->g) return nullptr;
  int32_t total = h.headerSize + h.length;
  // Keeps a private copy of the whole encoding, header included, so the record does not depend on
  // the caller's buffer; FreeECCurve releases it.
  c->der = static_cast<uint8_t*>(malloc(size_t(total)));
  if (!c->der) {
    Fail(kErrNoMemory, kFnParams);
    return nullptr;
  }
  std::memcpy(c->der, p, size_t(total));
  c->derLength = total;
  return c.release();
}

// The first byte selects the form: 0x00 is infinity, 0x02 and 0x03 carry x and the parity of y,
// and 0x04, 0x06 and 0x07 carry both coordinates. The caller owns the returned point.
ECPoint* DecodePoint(const ECCurve* curve, const uint8_t* bytes, int32_t length) {
  if (!curve || !bytes || length < 1) {
    Fail(kErrMissing, kFnDecode);
    return nullptr;
  }
  std::unique_ptr<ECPoint, void (*)(ECPoint*)> r(ECPointNew(), ECPointFree);
  if (!r) return nullptr;
  uint8_t form = bytes[0];
  if (form == 0x00) return r.release();
  int32_t rest = length - 1;
  if ((form == 0x02 || form == 0x03) && curve->fieldType == kOidCharTwoField) {
    if (DecompressOnGroup(curve, bytes, length, r.get()) < 0) return nullptr;
  } else if (form == 0x02 || form == 0x03) {
    // Subtracting 2 from the form byte gives the wanted parity of y: 0x02 asks for an even y, 0x03
    // for an odd one.
    if (BigIntFromBytes(bytes + 1, rest, r->x) < 0 || DecompressY(curve, r->x, form - 2, r->y) < 0)
      return nullptr;
  } else if (form == 0x04 || form == 0x06 || form == 0x07) {
    // Both halves must be there.
    int32_t half = rest / 2;
    // Integer division makes an odd count visible: 64 bytes split into 32 and 32, while 65 gives a
    // half of 32 and 2 * 32 is not 65, so the point is refused.
    if (rest != 2 * half || BigIntFromBytes(bytes + 1, half, r->x) < 0 ||
        BigIntFromBytes(bytes + 1 + half, half, r->y) < 0) {
      Fail(kErrRange, kFnDecode);
      return nullptr;
    }
  } else {
    Fail(kErrRange, kFnDecode);
    return nullptr;
  }
  BigIntSetWord(r->z, 1);
  r->infinity = 0;
  return r.release();
}

// Returns 0 with the root in r, 1 when there is none and -1 on an error. With p = 7, alpha = 9 is
// first reduced to 2, and a root such as 3 passes because 3 * 3 = 9 = 2 mod 7; alpha = 3 has no
// root and gives 1.
int32_t ModSqrt(const BigInt* alpha, const BigInt* p, BigInt* r) {
  if (!alpha || !p || !r) return Fail(kErrMissing, kFnSqrt);
  BN a = BigIntToBN(alpha), bp = BigIntToBN(p), root(BN_new()), check(BN_new());
  BNCtx ctx = NewBNCtx();
  if (!a || !bp || !root || !check || !ctx) return Fail(kErrNoMemory, kFnSqrt);
  // BN_mod_sqrt needs an odd modulus and the final comparison needs a reduced value, so both are
  // settled before the root is taken.
  if (BN_is_zero(bp.get()) || !BN_is_odd(bp.get()) || !BN_nnmod(a.get(), a.get(), bp.get(), ctx.get())) return 1;
  bool found = BN_mod_sqrt(root.get(), a.get(), bp.get(), ctx.get()) != nullptr;
  ERR_clear_error();
  // Every root is checked: a composite "prime" can give a wrong one.
  if (!found || !BN_mod_sqr(check.get(), root.get(), bp.get(), ctx.get()) || BN_cmp(check.get(), a.get()) != 0) {
    // The error word is set only if a root came back and proved wrong. For an ordinary missing
    // root it is left as it was, so callers must go by the return value.
    if (found) ToolkitSetError(kErrNoRoot, kModCurve, kFnSqrt, nullptr);
    return 1;
  }
  return BigIntFromBN(root.get(), r, kFnSqrt) < 0 ? -1 : 0;
}

// The point must be affine, since Z is not applied to x and y. With a 32-byte field the result has
// 65 bytes: the form byte, x from offset 1 and y from offset 33.
std::vector<uint8_t> EncodeUncompressed(const ECCurve* curve, const ECPoint* point) {
  if (point->infinity || !point->z->used) return {0x00};
  int32_t n = FieldBytes(curve);
  std::vector<uint8_t> out(size_t(1 + 2 * n));
  out[0] = 0x04;
  BigIntToBytes(point->x, out.data() + 1, n);
  BigIntToBytes(point->y, out.data() + 1 + n, n);
  return out;
}

Group CurveGroup(const ECCurve* curve) {
  // A named curve is built from its number alone. The caller owns the new group either way.
  if (curve->nid) {
    Group g(EC_GROUP_new_by_curve_name_ex(ToolkitLibraryContext(), nullptr, curve->nid));
    ERR_clear_error();
    if (!g) Fail(kErrRange, kFnGroup);
    return g;
  }
  // Explicit curves need a prime field, a generator and a field of 8 to 1024 bits; the generator
  // is encoded further down and has to exist.
  if (curve->fieldType != kOidPrimeField || !curve->g || curve->pBits < 8 || curve->pBits > 1024) {
    Fail(kErrRange, kFnGroup);
    return nullptr;
  }
  BN p = BigIntToBN(curve->p), a = BigIntToBN(curve->a), b = BigIntToBN(curve->b), n = BigIntToBN(curve->n),
     h = BigIntToBN(curve->h);
  // The builder keeps pointers to the strings and numbers pushed into it until
  // OSSL_PARAM_BLD_to_param copies them, so the vector, the BNs and fieldType must live past that
  // call.
  std::vector<uint8_t> generator = EncodeUncompressed(curve, curve->g);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  char fieldType[] = SN_X9_62_prime_field;
  if (bld && p && a && b && n && h &&
      OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_EC_FIELD_TYPE, fieldType, 0) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_EC_P, p.get()) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_EC_A, a.get()) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_EC_B, b.get()) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_EC_ORDER, n.get()) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_EC_COFACTOR, h.get()) &&
      OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_EC_GENERATOR, generator.data(), generator.size()))
    params = OSSL_PARAM_BLD_to_param(bld);
  Group g(params ? EC_GROUP_new_from_params(params, ToolkitLibraryContext(), nullptr) : nullptr);
  // The group holds its own copies of the values by now, so the parameters and the builder can go,
  // whether or not it was made.
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  ERR_clear_error();
  if (!g) Fail(kErrRange, kFnGroup);
  return g;
}

namespace {

// (X / Z^2, Y / Z^3) of a finite point.
bool AffineCoordinates(const ECCurve* curve, const ECPoint* point, BIGNUM* x, BIGNUM* y, BN_CTX* ctx) {
  BN z = BigIntToBN(point->z), p = BigIntToBN(curve->p), t(BN_new()), bx = BigIntToBN(point->x),
     by = BigIntToBN(point->y);
  if (!z || !p || !t || !bx || !by || !BN_copy(x, bx.get()) || !BN_copy(y, by.get())) return false;
  // With Z = 1 the stored x and y are already affine, which saves an inversion and is the one case
  // a binary-field point can pass.
  if (BN_is_one(z.get())) return true;
  // Jacobian coordinates are those of a prime field.
  if (curve->fieldType != kOidPrimeField) return false;
  if (!BN_mod_inverse(t.get(), z.get(), p.get(), ctx)) {
    ERR_clear_error();
    return false;
  }
  // t is the inverse of Z, applied twice to x and three times to y. With p = 23 and Z = 2, t is
  // 12: X = 8 goes to 4 and then 2, and Y = 16 goes to 8, 4 and then 2.
  return BN_mod_mul(x, x, t.get(), p.get(), ctx) && BN_mod_mul(x, x, t.get(), p.get(), ctx) &&
         BN_mod_mul(y, y, t.get(), p.get(), ctx) && BN_mod_mul(y, y, t.get(), p.get(), ctx) &&
         BN_mod_mul(y, y, t.get(), p.get(), ctx);
}

// A record point (Jacobian or affine) as a point of the group.
GroupPoint ToGroupPoint(const ECCurve* curve, const EC_GROUP* group, const ECPoint* point, BN_CTX* ctx) {
  GroupPoint r(EC_POINT_new(group));
  if (!r) return nullptr;
  if (point->infinity || !point->z->used) {
    EC_POINT_set_to_infinity(group, r.get());
    return r;
  }
  BN x(BN_new()), y(BN_new());
  if (!x || !y || !AffineCoordinates(curve, point, x.get(), y.get(), ctx)) return nullptr;
  // libcrypto refuses coordinates that do not satisfy the curve equation, so a point off the curve
  // stops here and becomes a range error in Arithmetic.
  if (!EC_POINT_set_affine_coordinates(group, r.get(), x.get(), y.get(), ctx)) return nullptr;
  return r;
}

// The result is written with Z = 1 or as the fixed infinity, so results of arithmetic can be
// passed directly to ECPointCompare.
int32_t FromGroupPoint(const EC_GROUP* group, const EC_POINT* point, ECPoint* r, BN_CTX* ctx) {
  if (EC_POINT_is_at_infinity(group, point)) {
    SetInfinity(r);
    return 0;
  }
  BN x(BN_new()), y(BN_new());
  if (!x || !y || !EC_POINT_get_affine_coordinates(group, point, x.get(), y.get(), ctx))
    return Fail(kErrNoMemory, kFnArithmetic);
  if (BigIntFromBN(x.get(), r->x, kFnArithmetic) < 0 || BigIntFromBN(y.get(), r->y, kFnArithmetic) < 0) return -1;
  BigIntSetWord(r->z, 1);
  r->infinity = 0;
  return 0;
}

// Runs op on the group points of p and q (q may be null) into r.
template <class Op>
int32_t Arithmetic(const ECCurve* curve, const ECPoint* p, const ECPoint* q, ECPoint* r, Op op) {
  if (!curve || !p || !r) return Fail(kErrMissing, kFnArithmetic);
  BNCtx ctx = NewBNCtx();
  if (!ctx) return Fail(kErrNoMemory, kFnArithmetic);
  Group group = CurveGroup(curve);
  if (!group) return -1;
  // The operands are copied into group points before r is written, so r may be the same record as
  // p or q.
  GroupPoint a = ToGroupPoint(curve, group.get(), p, ctx.get());
  GroupPoint b = q ? ToGroupPoint(curve, group.get(), q, ctx.get()) : nullptr;
  GroupPoint out(EC_POINT_new(group.get()));
  if (!a || (q && !b) || !out) {
    ERR_clear_error();
    return Fail(kErrRange, kFnArithmetic);
  }
  // b is null for operations with one operand, and op must not touch it then. op may change a and
  // b freely, as they are temporary.
  if (!op(group.get(), out.get(), a.get(), b.get(), ctx.get())) {
    ERR_clear_error();
    return Fail(kErrRange, kFnArithmetic);
  }
  return FromGroupPoint(group.get(), out.get(), r, ctx.get());
}

}  // namespace

int32_t ECPointAdd(const ECCurve* curve, const ECPoint* p, const ECPoint* q, ECPoint* r) {
  if (!q) return Fail(kErrMissing, kFnArithmetic);
  return Arithmetic(curve, p, q, r, [](EC_GROUP* g, EC_POINT* o, EC_POINT* a, EC_POINT* b, BN_CTX* c) {
    return EC_POINT_add(g, o, a, b, c);
  });
}

int32_t ECPointSubtract(const ECCurve* curve, const ECPoint* p, const ECPoint* q, ECPoint* r) {
  if (!q) return Fail(kErrMissing, kFnArithmetic);
  return Arithmetic(curve, p, q, r, [](EC_GROUP* g, EC_POINT* o, EC_POINT* a, EC_POINT* b, BN_CTX* c) {
    // Computes p + (-q). The inversion happens in place on the group's copy, so the caller's q
    // keeps its value.
    return EC_POINT_invert(g, b, c) && EC_POINT_add(g, o, a, b, c);
  });
}

int32_t ECPointDouble(const ECCurve* curve, const ECPoint* p, ECPoint* r) {
  return Arithmetic(curve, p, nullptr, r, [](EC_GROUP* g, EC_POINT* o, EC_POINT* a, EC_POINT*, BN_CTX* c) {
    return EC_POINT_dbl(g, o, a, c);
  });
}

int32_t ECScalarMultiply(const ECCurve* curve, const ECPoint* p, const BigInt* k, ECPoint* r) {
  if (!k) return Fail(kErrMissing, kFnArithmetic);
  BN scalar = BigIntToBN(k);
  if (!scalar) return Fail(kErrNoMemory, kFnArithmetic);
  return Arithmetic(curve, p, nullptr, r, [&scalar](EC_GROUP* g, EC_POINT* o, EC_POINT* a, EC_POINT*, BN_CTX* c) {
    // The null argument is the scalar for the generator; leaving it out gives k times p alone, not
    // a sum with a multiple of G.
    return EC_POINT_mul(g, o, nullptr, a, scalar.get(), c);
  });
}

// Works in place and needs only the curve's prime, so no group is made. A point with Z = 0 is
// rewritten as the fixed infinity even if its flag was not set.
int32_t ECPointToAffine(const ECCurve* curve, ECPoint* p) {
  if (!curve || !p) return Fail(kErrMissing, kFnArithmetic);
  if (p->infinity || !p->z->used) {
    SetInfinity(p);
    return 0;
  }
  BNCtx ctx = NewBNCtx();
  BN x(BN_new()), y(BN_new());
  if (!ctx || !x || !y) return Fail(kErrNoMemory, kFnArithmetic);
  if (!AffineCoordinates(curve, p, x.get(), y.get(), ctx.get())) return Fail(kErrRange, kFnArithmetic);
  if (BigIntFromBN(x.get(), p->x, kFnArithmetic) < 0 || BigIntFromBN(y.get(), p->y, kFnArithmetic) < 0) return -1;
  BigIntSetWord(p->z, 1);
  return 0;
}

}  // namespace ZADADU
