// Exports of encryption.
#include "document/capi.h"

using namespace ZADADU;

extern "C" {

// Passwords, key length and restrictions are handed to CloseFileEx unchanged; no value is checked
// or defaulted in this export.
ZIZI_API int32_t pdfCloseFileEx(PPDF pdf, const char* openPwd, const char* ownerPwd, int32_t keyLen,
                                int32_t restrictions) {
  return capi::Succeeds(pdf, "CloseFileEx",
                        [&](CPDF& d) { return d.CloseFileEx(openPwd, ownerPwd, keyLen, restrictions); });
}

}  // extern "C"
