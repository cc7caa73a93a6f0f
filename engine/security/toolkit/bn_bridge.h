// Moving big integers between the toolkit's record and libcrypto's BIGNUM.
#pragma once

#include <openssl/bn.h>

#include <memory>

#include "security/toolkit.h"

namespace ZADADU {

struct BNFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct BNCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BN = std::unique_ptr<BIGNUM, BNFree>;
using BNCtx = std::unique_ptr<BN_CTX, BNCtxFree>;

// Null when out of memory.
BN BigIntToBN(const BigInt* a);
// Error 128 (module 1, the given function) when it does not fit r.
int32_t BigIntFromBN(const BIGNUM* b, BigInt* r, uint32_t function);
// A BN_CTX of the toolkit's library context.
BNCtx NewBNCtx();

}  // namespace ZADADU
