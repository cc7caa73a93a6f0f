/*
 * Hands out object numbers through a halftone and what it owns, threading the next free number
 * through each call; a negative value is an error code.
 */
#include "output/halftone.h"

#include "output/pdf_function.h"

namespace ZADADU {

CHalftone::~CHalftone() = default;

int32_t CHalftone::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  next = id.AssignNumber(next, mark, assign);
  // A transfer or spot function given by name needs no object, so only function objects take
  // numbers.
  if (type == 1 && spotFunction && !spotFunction->HasName() && spotFunction->object != nullptr)
    next = static_cast<CPDFFunction*>(spotFunction->object)->AssignNumbers(next, mark, assign);
  if (type == 5) {
    // Stops at an error, so a failed step is not numbered past.
    if (defaultHalftone && next >= 0) next = defaultHalftone->AssignNumbers(document, next, mark, assign);
    for (HalftoneComponent* component : components)
      if (component->halftone && next >= 0) next = component->halftone->AssignNumbers(document, next, mark, assign);
  }
  if (transfer && !transfer->HasName() && transfer->object != nullptr)
    next = static_cast<CPDFFunction*>(transfer->object)->AssignNumbers(next, mark, assign);
  return next;
}

}  // namespace ZADADU
