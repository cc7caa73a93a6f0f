// A curve record as libcrypto's EC_GROUP, and points between the two.
#pragma once

#include <openssl/ec.h>

#include <memory>
#include <vector>

#include "security/toolkit.h"
#include "security/toolkit/bn_bridge.h"

namespace ZADADU {

struct ECGroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct GroupPointFree {
  void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
};
using Group = std::unique_ptr<EC_GROUP, ECGroupFree>;
using GroupPoint = std::unique_ptr<EC_POINT, GroupPointFree>;

// Null with error 3 when libcrypto cannot make a group of the parameters.
Group CurveGroup(const ECCurve* curve);
// The name libcrypto knows a built-in curve by; null for explicit ones.
const char* CurveName(const ECCurve* curve);
// The field's size in bytes.
int32_t FieldBytes(const ECCurve* curve);
// 04 || x || y of an affine point (or 00 for infinity).
std::vector<uint8_t> EncodeUncompressed(const ECCurve* curve, const ECPoint* point);

}  // namespace ZADADU
