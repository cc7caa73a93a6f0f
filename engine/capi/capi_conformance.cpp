// The conformance check's export.
#include "capi/capi.h"
#include "kestrova.h"

using namespace ZADADU;

// Runs the document's conformance check, handing it the caller's options, two callbacks and the
// userData pointer, and returns its integer result.
ZIZI_API int32_t pdfCheckConformance(PPDF pdf, int32_t type, int32_t options, void* userData,
                                     TOnFontNotFoundProc onFont, TOnReplaceICCProfile onIcc) {
  return capi::Value(pdf, "CheckConformance",
                     [&](CPDF& d) { return d.CheckConformance(type, options, userData, onFont, onIcc); });
}
