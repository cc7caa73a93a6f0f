/*
 * Numbers the group first, then passes the running number, unless it is negative, on to a colour
 * space that is not a device one.
 */
#include "output/transparency_group.h"

#include "output/color_space.h"

namespace ZADADU {

int32_t CTransparencyGroup::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  next = id.AssignNumber(next, mark, assign);
  if (colorSpace != nullptr && !colorSpace->IsDeviceSpace() && next >= 0) {
    colorSpace->MarkInUse();
    next = colorSpace->AssignNumbers(document, next, mark, assign);
  }
  return next;
}

}  // namespace ZADADU
