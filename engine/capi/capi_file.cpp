// Exports of writing the file.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

ZIZI_API int32_t pdfCloseFile(PPDF pdf) {
  return capi::Succeeds(pdf, "CloseFile", [](CPDF& d) { return d.CloseFile(); });
}

}  // extern "C"
