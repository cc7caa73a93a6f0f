// CTransparencyGroup: the group attributes of a page, template or soft
// mask (/S/Transparency with its colour space, isolation and knockout).
#pragma once

#include <cstdint>
#include <type_traits>

#include "output/object_id.h"

namespace ZADADU {

class CColorSpace;
class CPDF;

class CTransparencyGroup {
 public:
  CTransparencyGroup() noexcept = default;
  CTransparencyGroup(const CTransparencyGroup&) = delete;
  CTransparencyGroup& operator=(const CTransparencyGroup&) = delete;

  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign);
  // The group whose identity word a page's group entry points to.
  static CTransparencyGroup* FromId(ObjectId* id) noexcept { return reinterpret_cast<CTransparencyGroup*>(id); }

  ObjectId id;
  CColorSpace* colorSpace = nullptr;  // not owned; null: none
  int32_t isolated = 0x7FFFFFFF;      // unset
  int32_t knockout = 0x7FFFFFFF;
};

static_assert(std::is_standard_layout_v<CTransparencyGroup>, "the identity word is the first member");

}  // namespace ZADADU
