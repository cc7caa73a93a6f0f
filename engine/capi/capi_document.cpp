// Exports of the document life cycle.
#include <new>

#include "capi/capi.h"
#include "foundation/alloc.h"

using namespace ZADADU;

extern "C" {

// Creates and destroys the CPDF object behind a PPDF handle. The nothrow new yields null when
// memory runs out, so no std::bad_alloc from that allocation crosses the C boundary.
ZIZI_API PPDF pdfNewPDF(void) {
  if (!MemMayAllocate()) return nullptr;
  return HandleOf(new (std::nothrow) CPDF());
}

// After a return of 1 the handle is dead; pdfFreePDF, by contrast, calls a method and leaves the
// object allocated.
ZIZI_API int32_t pdfDeletePDF(PPDF pdf) {
  CPDF* document = DocumentOf(pdf);
  if (document == nullptr) return 0;
  delete document;
  return 1;
}

ZIZI_API int32_t pdfFreePDF(PPDF pdf) {
  return capi::Succeeds(pdf, "FreePDF", [](CPDF& d) { return d.FreePDF(); });
}

}  // extern "C"
