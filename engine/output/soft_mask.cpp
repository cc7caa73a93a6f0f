/*
 * Numbers a soft mask, then the group and transfer function it refers to, passing the running
 * counter along; a negative counter stops further numbering.
 */
#include "output/soft_mask.h"

#include "document/pdf.h"
#include "images/pdf_image.h"
#include "output/page.h"
#include "output/pdf_function.h"

namespace ZADADU {

int32_t CSoftMask::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  next = id.AssignNumber(next, mark, assign);
  // An explicit group object rules out both template and image.
  if (groupObject == nullptr && groupTemplate != nullptr && next >= 0)
    next = groupTemplate->AssignNumbers(document, next, mark, assign);
  if (groupObject == nullptr && groupImage != nullptr && next >= 0)
    next = groupImage->AssignNumbers(document, next, mark, assign);
  // A transfer function given by name has no object to number.
  if (transfer && !transfer->HasName() && transfer->object != nullptr && next >= 0)
    next = static_cast<CPDFFunction*>(transfer->object)->AssignNumbers(next, mark, assign);
  return next;
}

}  // namespace ZADADU
