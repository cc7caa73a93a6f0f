// Big integers: the toolkit's fixed-capacity record. Products, quotients,
// powers and inverses run on libcrypto's BN (constant-time powers for odd
// moduli); the record's limits and codes stay the toolkit's own.
#include <openssl/bn.h>
#include <openssl/err.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "security/toolkit.h"
#include "security/toolkit/bn_bridge.h"
#include "security/toolkit/der_header.h"
#include "security/toolkit/library_context.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// Implements signed arithmetic on fixed-capacity word arrays by copying operands into libcrypto
// BIGNUMs, running the operation there and copying the result back. OnBN is the common path for
// the arithmetic; division and inversion make the same round trip by hand because their results or
// failures need separate treatment. Comparing, copying, bit tests and byte or DER conversion work
// on the words directly. The code relies on values being right-aligned in their array, on the top
// used word being nonzero, and on zero having used 0. Failures record a code and a function number
// in the thread's error word and return -1 or null.
enum Function : uint32_t {
  kFnNew = 1,
  kFnFromBytes = 2,
  kFnToBytes = 3,
  kFnReadDER = 4,
  kFnAdd = 5,
  kFnSub = 6,
  kFnMul = 7,
  kFnDivide = 8,
  kFnShift = 9,
  kFnModular = 10,
  kFnModExp = 11,
  kFnModInverse = 12,
  kFnCopy = 13,
};

// Equals kBigIntWords * 4, the bytes of a full-size record.
constexpr int32_t kMaxFromBytes = 516;
constexpr int32_t kMaxToBytes = 515;
// Limit on the operands' used words taken together, one below a full record: two 64-word
// (2048-bit) factors pass, 65 and 64 do not.
constexpr int32_t kProductWords = 128;

int32_t Fail(uint32_t code, uint32_t function) {
  ToolkitSetError(code, kModBigInt, function, nullptr);
  return -1;
}

// Despite the name, this points at the most significant used word, from which `used` words run
// down to the least significant. With capacity 129 and used 2 it gives words + 127.
const uint32_t* LowWords(const BigInt* a) { return a->words + (a->capacity - a->used); }

// Restores the invariant after words were written directly: the first nonzero word from the top
// fixes `used`. A zero value also loses its sign, so no negative zero remains.
void Recount(BigInt* a) {
  int32_t used = 0;
  for (int32_t i = 0; i < a->capacity; ++i)
    if (a->words[i]) {
      used = a->capacity - i;
      break;
    }
  a->used = used;
  if (!used) a->sign = 0;
}

// The magnitude as big-endian bytes, `used` * 4 of them.
void MagnitudeBytes(const BigInt* a, uint8_t* out) {
  const uint32_t* w = LowWords(a);
  for (int32_t i = 0; i < a->used; ++i) {
    out[4 * i] = uint8_t(w[i] >> 24);
    out[4 * i + 1] = uint8_t(w[i] >> 16);
    out[4 * i + 2] = uint8_t(w[i] >> 8);
    out[4 * i + 3] = uint8_t(w[i]);
  }
}

}  // namespace

// Returns null both when the value exceeds the stack buffer and when libcrypto cannot allocate;
// OnBN reports either as kErrNoMemory.
BN BigIntToBN(const BigInt* a) {
  uint8_t bytes[kBigIntWords * 4 + 4] = {};
  int32_t n = a->used * 4;
  if (n > int32_t(sizeof bytes)) return nullptr;
  MagnitudeBytes(a, bytes);
  BN b(BN_bin2bn(bytes, n, nullptr));
  // The stack copy may hold key material, so it is cleared before the frame is left.
  Wipe(bytes, size_t(n));
  if (b && a->sign && a->used) BN_set_negative(b.get(), 1);
  return b;
}

// Stores b right-aligned in r, whatever r's capacity. Both size checks come before the first
// write, so r keeps its old value on overflow.
int32_t BigIntFromBN(const BIGNUM* b, BigInt* r, uint32_t function) {
  int n = BN_num_bytes(b);
  if (n > r->capacity * 4) return Fail(kErrOverflow, function);
  uint8_t bytes[kBigIntWords * 4 + 4] = {};
  if (n > int(sizeof bytes)) return Fail(kErrOverflow, function);
  BN_bn2bin(b, bytes);
  std::memset(r->words, 0, size_t(r->capacity) * 4);
  for (int i = 0; i < n; ++i) {
    int from = n - 1 - i;  // byte i from the least significant end
    // For a 5-byte number, bytes 0 to 3 fill the last word and byte 4 lands in the low bits of the
    // word before it.
    r->words[r->capacity - 1 - i / 4] |= uint32_t(bytes[from]) << (8 * (i % 4));
  }
  Wipe(bytes, size_t(n));
  Recount(r);
  r->sign = r->used && BN_is_negative(b) ? 1 : 0;
  return 0;
}

BNCtx NewBNCtx() { return BNCtx(BN_CTX_new_ex(ToolkitLibraryContext())); }

namespace {

// Runs op on BN copies of the operands and stores its result in r.
// Word and shift operations pass no b.
template <class Op>
int32_t OnBN(const BigInt* a, const BigInt* b, BigInt* r, uint32_t function, Op op,
             bool needB = true) {
  // Callers without a second operand pass needB false; op then receives an empty BIGNUM as y,
  // which it ignores.
  if (!a || !r || (needB && !b)) return Fail(kErrMissing, function);
  BN x = BigIntToBN(a);
  BN y = b ? BigIntToBN(b) : BN(BN_new());
  BN z(BN_new());
  BNCtx ctx = NewBNCtx();
  if (!x || !y || !z || !ctx) return Fail(kErrNoMemory, function);
  // A false return from op is reported as kErrNoMemory whatever the cause, so conditions that
  // deserve their own code must be tested before OnBN is called.
  if (!op(z.get(), x.get(), y.get(), ctx.get())) return Fail(kErrNoMemory, function);
  // r is first written here, after the operands were copied and the result is complete, so r may
  // be the same record as a or b.
  return BigIntFromBN(z.get(), r, function);
}

}  // namespace

BigInt* BigIntNew(int32_t n) {
  if (n <= 0 || n > kBigIntWords) {
    Fail(kErrRange, kFnNew);
    return nullptr;
  }
  auto* a = static_cast<BigInt*>(calloc(1, sizeof(BigInt)));
  // Zeroed words together with the zeroed record already form a valid value 0.
  uint32_t* words = static_cast<uint32_t*>(calloc(size_t(n), sizeof(uint32_t)));
  if (!a || !words) {
    free(a);
    free(words);
    Fail(kErrNoMemory, kFnNew);
    return nullptr;
  }
  a->words = words;
  a->capacity = n;
  return a;
}

BigInt* BigIntCreate() { return BigIntNew(kBigIntWords); }

BigInt* BigIntClone(const BigInt* a) {
  if (!a) {
    Fail(kErrMissing, kFnCopy);
    return nullptr;
  }
  BigInt* r = BigIntNew(a->capacity);
  // The result can be ignored: r has a's capacity, so the copy cannot overflow.
  if (r) BigIntCopy(a, r);
  return r;
}

void BigIntFree(BigInt* a) {
  if (!a) return;
  // Wipes the whole capacity, not just `used`, since larger earlier values may have left words
  // above the current ones.
  Wipe(a->words, size_t(a->capacity) * sizeof(uint32_t));
  free(a->words);
  free(a);
}

int32_t BigIntZero(BigInt* a) {
  if (!a) return Fail(kErrMissing, kFnCopy);
  std::memset(a->words, 0, size_t(a->capacity) * sizeof(uint32_t));
  a->used = 0;
  a->sign = 0;
  return 0;
}

int32_t BigIntSetWord(BigInt* a, uint32_t value) {
  if (BigIntZero(a) < 0) return -1;
  a->words[a->capacity - 1] = value;
  a->used = value ? 1 : 0;
  return 0;
}

int32_t BigIntCopy(const BigInt* a, BigInt* r) {
  if (!a || !r) return Fail(kErrMissing, kFnCopy);
  // Needed because BigIntZero(r) below would otherwise erase the source.
  if (a == r) return 0;
  // What counts is the used words, not the capacity, so a small value fits from a large record
  // into a small one.
  if (a->used > r->capacity) return Fail(kErrOverflow, kFnCopy);
  BigIntZero(r);
  std::memcpy(r->words + (r->capacity - a->used), LowWords(a), size_t(a->used) * 4);
  r->used = a->used;
  r->sign = a->sign;
  return 0;
}

int32_t BigIntFromBytes(const uint8_t* bytes, int32_t n, BigInt* r) {
  if (!r || (n > 0 && !bytes)) return Fail(kErrMissing, kFnFromBytes);
  // Leading zero bytes count towards the limit here; ReadDERInteger strips them first for that
  // reason.
  if (n < 0 || n > kMaxFromBytes || n > r->capacity * 4) return Fail(kErrRange, kFnFromBytes);
  BigIntZero(r);
  for (int32_t i = 0; i < n; ++i) {
    int32_t k = n - 1 - i;  // byte k from the least significant end
    r->words[r->capacity - 1 - k / 4] |= uint32_t(bytes[i]) << (8 * (k % 4));
  }
  Recount(r);
  return 0;
}

BigInt* BigIntFromBytesNew(const uint8_t* bytes, int32_t n) {
  BigInt* r = BigIntCreate();
  if (r && BigIntFromBytes(bytes, n, r) < 0) {
    BigIntFree(r);
    return nullptr;
  }
  return r;
}

// Writes exactly n big-endian bytes, zero-filled on the left: 0x1234 with n 4 gives 00 00 12 34.
// The sign is not written, and bytes of the value above the lowest n are left out without an
// error.
int32_t BigIntToBytes(const BigInt* a, uint8_t* out, int32_t n) {
  if (!a || (n > 0 && !out)) return Fail(kErrMissing, kFnToBytes);
  if (n < 0 || n > kMaxToBytes) return Fail(kErrRange, kFnToBytes);
  for (int32_t i = 0; i < n; ++i) {
    int32_t k = n - 1 - i;  // byte k from the least significant end
    out[i] = k / 4 < a->used ? uint8_t(a->words[a->capacity - 1 - k / 4] >> (8 * (k % 4))) : 0;
  }
  return 0;
}

// Takes the content as an unsigned magnitude, so r is never negative. On success `size` covers the
// whole element, including zero bytes that were skipped.
int32_t ReadDERInteger(const uint8_t* p, const uint8_t* end, int32_t* size, BigInt* r) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnReadDER)) {
    ToolkitSetErrorPlace(kModBigInt, kFnReadDER);
    return -1;
  }
  if (p[0] != 0x02) return Fail(kErrInteger, kFnReadDER);
  const uint8_t* c = p + h.headerSize;
  int32_t n = h.length;
  // Leading zero bytes carry nothing; the value itself must fit.
  while (n > 0 && *c == 0) {
    ++c;
    --n;
  }
  if (BigIntFromBytes(c, n, r) < 0) {
    // BigIntFromBytes has already recorded the code; only the place is changed to this reader.
    ToolkitSetErrorPlace(kModBigInt, kFnReadDER);
    return -1;
  }
  if (size) *size = h.headerSize + h.length;
  return 0;
}

int32_t WriteDERInteger(const BigInt* a, uint8_t* out, int32_t* size) {
  if (!a) return Fail(kErrMissing, kFnToBytes);
  int32_t n = BigIntByteLength(a);
  // A DER INTEGER is signed, so a value whose top bit fills its byte needs a zero in front, and
  // zero itself needs one content byte. For 128 the bit length is 8, so lead is 1 and the element
  // is 02 02 00 80, size 4.
  int32_t lead = (n == 0 || BigIntBitLength(a) % 8 == 0) ? 1 : 0;
  int32_t content = n + lead;
  // Length field sizes: one byte below 128, 81 and one byte below 256, otherwise 82 and two bytes.
  int32_t field = content < 0x80 ? 1 : content < 0x100 ? 2 : 3;
  if (out) {
    out[0] = 0x02;
    DERWriteLength(content, out + 1, &field);
    if (lead) out[1 + field] = 0;
    if (BigIntToBytes(a, out + 1 + field + lead, n) < 0) return -1;
  }
  if (size) *size = 1 + field + content;
  return 0;
}

int32_t BigIntByteLength(const BigInt* a) { return (BigIntBitLength(a) + 7) / 8; }

int32_t BigIntBitLength(const BigInt* a) {
  if (!a || !a->used) return 0;
  uint32_t top = LowWords(a)[0];
  // __builtin_clz is undefined for 0, so this depends on the top used word being nonzero. Two used
  // words with a top word of 1 give 32 + 1 = 33 bits.
  return (a->used - 1) * 32 + (32 - __builtin_clz(top));
}

// Bits are numbered from 1 at the least significant end: bit 33 is the lowest bit of the second
// word. Positions outside the used words read as 0.
int32_t BigIntTestBit(const BigInt* a, int32_t bit) {
  if (!a || bit < 1 || bit > a->used * 32) return 0;
  int32_t k = bit - 1;
  return (a->words[a->capacity - 1 - k / 32] >> (k % 32)) & 1;
}

int32_t BigIntCompareMagnitude(const BigInt* a, const BigInt* b) {
  // More used words means a larger magnitude only because leading zero words are never counted.
  // Neither pointer is checked for null here.
  if (a->used != b->used) return a->used < b->used ? -1 : 1;
  const uint32_t* x = LowWords(a);
  const uint32_t* y = LowWords(b);
  for (int32_t i = 0; i < a->used; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

int32_t BigIntCompare(const BigInt* a, const BigInt* b) {
  bool na = a->sign && a->used, nb = b->sign && b->used;
  if (na != nb) return na ? -1 : 1;
  int32_t m = BigIntCompareMagnitude(a, b);
  // Between two negatives the larger magnitude is the smaller number, hence the flip.
  return na ? -m : m;
}

int32_t BigIntAdd(const BigInt* a, const BigInt* b, BigInt* r) {
  return OnBN(a, b, r, kFnAdd,
              [](BIGNUM* z, BIGNUM* x, BIGNUM* y, BN_CTX*) { return BN_add(z, x, y); });
}

int32_t BigIntSub(const BigInt* a, const BigInt* b, BigInt* r) {
  return OnBN(a, b, r, kFnSub,
              [](BIGNUM* z, BIGNUM* x, BIGNUM* y, BN_CTX*) { return BN_sub(z, x, y); });
}

int32_t BigIntAddMagnitude(const BigInt* a, const BigInt* b, BigInt* r) {
  return OnBN(a, b, r, kFnAdd,
              [](BIGNUM* z, BIGNUM* x, BIGNUM* y, BN_CTX*) { return BN_uadd(z, x, y); });
}

int32_t BigIntSubMagnitude(const BigInt* a, const BigInt* b, BigInt* r) {
  // BN_usub fails when a is smaller, which OnBN would report as kErrNoMemory; testing first gives
  // kErrRange. Null operands fall through to OnBN's own check.
  if (a && b && BigIntCompareMagnitude(a, b) < 0) return Fail(kErrRange, kFnSub);
  return OnBN(a, b, r, kFnSub,
              [](BIGNUM* z, BIGNUM* x, BIGNUM* y, BN_CTX*) { return BN_usub(z, x, y); });
}

int32_t BigIntAddWord(const BigInt* a, uint32_t w, BigInt* r) {
  return OnBN(a, nullptr, r, kFnShift, [w](BIGNUM* z, BIGNUM* x, BIGNUM*, BN_CTX*) {
    // BN_add_word changes its argument in place, so the operand is copied into z first. The sum is
    // signed: -3 plus 5 gives 2.
    return BN_copy(z, x) && BN_add_word(z, w);
  }, false);
}

int32_t BigIntSubWord(const BigInt* a, uint32_t w, BigInt* r) {
  return OnBN(a, nullptr, r, kFnShift, [w](BIGNUM* z, BIGNUM* x, BIGNUM*, BN_CTX*) {
    return BN_copy(z, x) && BN_sub_word(z, w);
  }, false);
}

int32_t BigIntMul(const BigInt* a, const BigInt* b, BigInt* r) {
  if (a && b && a->used + b->used > kProductWords) return Fail(kErrOverflow, kFnMul);
  return OnBN(a, b, r, kFnMul,
              [](BIGNUM* z, BIGNUM* x, BIGNUM* y, BN_CTX* c) { return BN_mul(z, x, y, c); });
}

// The kProductWords limit applies to a counted twice, so at most 64 used words can be squared.
int32_t BigIntSqr(const BigInt* a, BigInt* r) { return BigIntMul(a, a, r); }

int32_t BigIntMulWord(const BigInt* a, uint32_t w, BigInt* r) {
  return OnBN(a, nullptr, r, kFnShift, [w](BIGNUM* z, BIGNUM* x, BIGNUM*, BN_CTX*) {
    return BN_copy(z, x) && BN_mul_word(z, w);
  }, false);
}

// Either output may be null when it is not wanted. The quotient is stored first, so if the
// remainder then does not fit its record, q has already changed. For -7 / 2 the results are -3 and
// -1.
int32_t BigIntDivide(const BigInt* a, const BigInt* b, BigInt* q, BigInt* r) {
  if (!a || !b) return Fail(kErrMissing, kFnDivide);
  if (!b->used) return Fail(kErrTooLong, kFnDivide);
  BN x = BigIntToBN(a), y = BigIntToBN(b), dq(BN_new()), dr(BN_new());
  BNCtx ctx = NewBNCtx();
  if (!x || !y || !dq || !dr || !ctx) return Fail(kErrNoMemory, kFnDivide);
  // Truncating division: the remainder takes the dividend's sign.
  if (!BN_div(dq.get(), dr.get(), x.get(), y.get(), ctx.get())) return Fail(kErrNoMemory, kFnDivide);
  if (q && BigIntFromBN(dq.get(), q, kFnDivide) < 0) return -1;
  if (r && BigIntFromBN(dr.get(), r, kFnDivide) < 0) return -1;
  return 0;
}

int32_t BigIntShiftLeft(const BigInt* a, int32_t bits, BigInt* r) {
  if (bits < 0 || bits > 32) return Fail(kErrRange, kFnShift);
  return OnBN(a, nullptr, r, kFnShift, [bits](BIGNUM* z, BIGNUM* x, BIGNUM*, BN_CTX*) {
    return BN_lshift(z, x, bits);
  }, false);
}

int32_t BigIntShiftRight(const BigInt* a, int32_t bits, BigInt* r) {
  if (bits < 0 || bits > 32) return Fail(kErrRange, kFnShift);
  return OnBN(a, nullptr, r, kFnShift, [bits](BIGNUM* z, BIGNUM* x, BIGNUM*, BN_CTX*) {
    // Shifts the magnitude and keeps the sign, so it rounds towards zero: -5 shifted by 1 gives
    // -2.
    return BN_rshift(z, x, bits);
  }, false);
}

int32_t BigIntAddMod(const BigInt* a, const BigInt* b, const BigInt* m, BigInt* r) {
  if (!m) return Fail(kErrMissing, kFnModular);
  if (!m->used) return Fail(kErrTooLong, kFnModular);
  // OnBN carries only two operands, so the modulus is converted here and captured by the lambda,
  // which runs before n is released.
  BN n = BigIntToBN(m);
  if (!n) return Fail(kErrNoMemory, kFnModular);
  return OnBN(a, b, r, kFnModular, [&n](BIGNUM* z, BIGNUM* x, BIGNUM* y, BN_CTX* c) {
    return BN_mod_add(z, x, y, n.get(), c);
  });
}

int32_t BigIntSubMod(const BigInt* a, const BigInt* b, const BigInt* m, BigInt* r) {
  if (!m) return Fail(kErrMissing, kFnModular);
  if (!m->used) return Fail(kErrTooLong, kFnModular);
  BN n = BigIntToBN(m);
  if (!n) return Fail(kErrNoMemory, kFnModular);
  return OnBN(a, b, r, kFnModular, [&n](BIGNUM* z, BIGNUM* x, BIGNUM* y, BN_CTX* c) {
    // The result is never negative: 3 - 5 modulo 7 gives 5.
    return BN_mod_sub(z, x, y, n.get(), c);
  });
}

int32_t BigIntMulMod(const BigInt* a, const BigInt* b, const BigInt* m, BigInt* r) {
  if (!a || !b || !m) return Fail(kErrMissing, kFnModular);
  if (a->used + b->used > kProductWords) return Fail(kErrOverflow, kFnModular);
  if (!m->used) return Fail(kErrTooLong, kFnModular);
  BN n = BigIntToBN(m);
  if (!n) return Fail(kErrNoMemory, kFnModular);
  // Product, then the truncating remainder.
  return OnBN(a, b, r, kFnModular, [&n](BIGNUM* z, BIGNUM* x, BIGNUM* y, BN_CTX* c) {
    // The remainder keeps the product's sign, unlike the sum and difference above: -3 * 5 modulo 7
    // gives -1, not 6.
    return BN_mul(z, x, y, c) && BN_div(nullptr, z, z, n.get(), c);
  });
}

int32_t BigIntSqrMod(const BigInt* a, const BigInt* m, BigInt* r) { return BigIntMulMod(a, a, m, r); }

int32_t BigIntModExp(const BigInt* base, const BigInt* e, const BigInt* m, BigInt* r) {
  if (!base || !e || !m || !r) return Fail(kErrMissing, kFnModExp);
  // Limits the modulus to 64 words (2048 bits), so that a product of two reduced values stays
  // within kProductWords.
  if (2 * m->used > kProductWords) return Fail(kErrOverflow, kFnModExp);
  if (!m->used) return Fail(kErrTooLong, kFnModExp);
  if (e->sign && e->used) return Fail(kErrRange, kFnModExp);
  BN n = BigIntToBN(m);
  if (!n) return Fail(kErrNoMemory, kFnModExp);
  BN_set_negative(n.get(), 0);
  return OnBN(base, e, r, kFnModExp, [&n](BIGNUM* z, BIGNUM* x, BIGNUM* y, BN_CTX* c) {
    // Brings the base into 0 to m - 1, also when it is negative. x is OnBN's copy, so the caller's
    // base stays as it was.
    if (!BN_nnmod(x, x, n.get(), c)) return 0;
    // Montgomery reduction needs an odd modulus; an even one takes the general routine, which is
    // not the constant-time one.
    if (BN_is_odd(n.get())) return BN_mod_exp_mont_consttime(z, x, y, n.get(), c, nullptr);
    return BN_mod_exp(z, x, y, n.get(), c);
  });
}

// Returns 0 for success even when no inverse exists, so callers must test r for zero. Modulo 7, 3
// gives 5; modulo 4, 2 gives 0.
int32_t BigIntModInverse(const BigInt* a, const BigInt* m, BigInt* r) {
  if (!a || !m || !r) return Fail(kErrMissing, kFnModInverse);
  BN x = BigIntToBN(a), n = BigIntToBN(m), z(BN_new());
  BNCtx ctx = NewBNCtx();
  if (!x || !n || !z || !ctx) return Fail(kErrNoMemory, kFnModInverse);
  BN_set_negative(n.get(), 0);
  // No inverse (or no modulus) gives 0, as the toolkit always did.
  if (BN_is_zero(n.get()) || !BN_mod_inverse(z.get(), x.get(), n.get(), ctx.get())) {
    // Drops libcrypto's queued error, since a missing inverse is an ordinary result here.
    ERR_clear_error();
    BN_zero(z.get());
  }
  return BigIntFromBN(z.get(), r, kFnModInverse);
}

}  // namespace ZADADU
