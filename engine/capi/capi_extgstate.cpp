// Exports of extended graphics states.
#include "capi/capi.h"
#include "output/ext_gstate.h"

using namespace ZADADU;

extern "C" {

// Fills a caller's record without needing a document, then lets a document create a state from
// such a record and select one by handle. A null record gives 0 from pdfInitExtGState, a filled
// one 1.
ZIZI_API int32_t pdfInitExtGState(ExtGStateRecord* record) {
  if (record == nullptr) return 0;
  InitExtGStateRecord(*record);
  return 1;
}

ZIZI_API int32_t pdfCreateExtGState(PPDF pdf, const ExtGStateRecord* record) {
  return capi::Value(pdf, "CreateExtGState", [&](CPDF& d) { return d.CreateExtGState(record); });
}

ZIZI_API int32_t pdfSetExtGState(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "SetExtGState", [&](CPDF& d) { return d.SetExtGState(handle); });
}

}  // extern "C"
