// Exports of signing and signature fields.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

// Runs the same CloseAndSignFileCommon as pdfCloseAndSignFileEx, with false as the first argument
// and null passwords, key length 0 and restrictions 0 filling the places that only the Ex export
// lets a caller set.
ZIZI_API int32_t pdfCloseAndSignFile(PPDF pdf, const char* certFile, const char* password, const char* reason,
                                     const char* location) {
  return capi::Succeeds(pdf, "CloseAndSignFile", [&](CPDF& d) {
    return d.CloseAndSignFileCommon(false, nullptr, nullptr, 0, 0, certFile, password, reason, location);
  });
}

// The leading true is fixed here, even if openPwd and ownerPwd are both null, so the choice of
// export and not the passwords sets this argument. The operation name is the same as in
// pdfCloseAndSignFile, so it does not tell the two apart.
ZIZI_API int32_t pdfCloseAndSignFileEx(PPDF pdf, const char* openPwd, const char* ownerPwd, int32_t keyLen,
                                       int32_t restrictions, const char* certFile, const char* password,
                                       const char* reason, const char* location) {
  return capi::Succeeds(pdf, "CloseAndSignFile", [&](CPDF& d) {
    return d.CloseAndSignFileCommon(true, openPwd, ownerPwd, keyLen, restrictions, certFile, password, reason,
                                    location);
  });
}

ZIZI_API int32_t pdfCreateSigField(PPDF pdf, const char* name, int32_t parent, double posX, double posY,
                                   double width, double height) {
  return capi::Value(pdf, "CreateSigField",
                     [&](CPDF& d) { return d.CreateSigField(name, parent, posX, posY, width, height); });
}

ZIZI_API int32_t pdfCreateSigFieldAP(PPDF pdf, int32_t sigField) {
  return capi::Value(pdf, "CreateSigFieldAP", [&](CPDF& d) { return d.CreateSigFieldAP(sigField); });
}

ZIZI_API int32_t pdfPlaceSigFieldValidateIcon(PPDF pdf, int32_t sigField, double posX, double posY, double width,
                                              double height) {
  return capi::Succeeds(pdf, "PlaceSigFieldValidateIcon", [&](CPDF& d) {
    return d.PlaceSigFieldValidateIcon(sigField, posX, posY, width, height);
  });
}

}  // extern "C"
