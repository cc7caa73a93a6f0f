// Exports of encryption: at the close, and of existing files in place.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

// Closes with encryption settings. The two passwords stand next to each other with the same type,
// open password first, so exchanging them compiles and gives each the role of the other.
ZIZI_API int32_t pdfCloseFileEx(PPDF pdf, const char* openPwd, const char* ownerPwd, int32_t keyLen,
                                int32_t restrictions) {
  return capi::Succeeds(pdf, "CloseFileEx",
                        [&](CPDF& d) { return d.CloseFileEx(openPwd, ownerPwd, keyLen, restrictions); });
}

// Runs under the name EncryptPDF without a suffix, while the wide variant uses EncryptPDFW. Code
// that matches operation names has to allow for that difference.
ZIZI_API int32_t pdfEncryptPDFA(PPDF pdf, const char* fileName, const char* openPwd, const char* ownerPwd,
                                int32_t keyLen, int32_t restrictions) {
  return capi::Value(pdf, "EncryptPDF",
                     [&](CPDF& d) { return d.EncryptPDFA(fileName, openPwd, ownerPwd, keyLen, restrictions); });
}

// Unlike the wide import exports, this one takes the passwords as 16-bit text too, so all three
// pointers need the cast.
ZIZI_API int32_t pdfEncryptPDFW(PPDF pdf, const uint16_t* fileName, const uint16_t* openPwd,
                                const uint16_t* ownerPwd, int32_t keyLen, int32_t restrictions) {
  return capi::Value(pdf, "EncryptPDFW", [&](CPDF& d) {
    // The casts change the pointer types alone. The strings are neither converted nor copied, and
    // a null password is still null when it reaches the engine.
    return d.EncryptPDFW(reinterpret_cast<const char16_t*>(fileName), reinterpret_cast<const char16_t*>(openPwd),
                         reinterpret_cast<const char16_t*>(ownerPwd), keyLen, restrictions);
  });
}

// pwdType describes the password that follows it and is passed on without being interpreted. The
// engine's number comes back through capi::Value, not a plain status.
ZIZI_API int32_t pdfDecryptPDFA(PPDF pdf, const char* fileName, int32_t pwdType, const char* password) {
  return capi::Value(pdf, "DecryptPDFA", [&](CPDF& d) { return d.DecryptPDFA(fileName, pwdType, password); });
}

ZIZI_API int32_t pdfDecryptPDFW(PPDF pdf, const uint16_t* fileName, int32_t pwdType, const uint16_t* password) {
  return capi::Value(pdf, "DecryptPDFW", [&](CPDF& d) {
    return d.DecryptPDFW(reinterpret_cast<const char16_t*>(fileName), pwdType,
                         reinterpret_cast<const char16_t*>(password));
  });
}

// The order separates old from new: pwdType and password belong to the existing file, then come
// the new open and the new owner password with the new key length. Three adjacent strings of one
// type mean that a mistake in the order goes unnoticed by the compiler.
ZIZI_API int32_t pdfReEncryptPDFA(PPDF pdf, const char* fileName, int32_t pwdType, const char* password,
                                  const char* newOpenPwd, const char* newOwnerPwd, int32_t newKeyLen,
                                  int32_t restrictions) {
  return capi::Value(pdf, "ReEncryptPDFA", [&](CPDF& d) {
    return d.ReEncryptPDFA(fileName, pwdType, password, newOpenPwd, newOwnerPwd, newKeyLen, restrictions);
  });
}

ZIZI_API int32_t pdfReEncryptPDFW(PPDF pdf, const uint16_t* fileName, int32_t pwdType, const uint16_t* password,
                                  const uint16_t* newOpenPwd, const uint16_t* newOwnerPwd, int32_t newKeyLen,
                                  int32_t restrictions) {
  return capi::Value(pdf, "ReEncryptPDFW", [&](CPDF& d) {
    // Four strings are cast here, the file name and three passwords. pwdType stays between the
    // first two, as in the narrow variant.
    return d.ReEncryptPDFW(reinterpret_cast<const char16_t*>(fileName), pwdType,
                           reinterpret_cast<const char16_t*>(password), reinterpret_cast<const char16_t*>(newOpenPwd),
                           reinterpret_cast<const char16_t*>(newOwnerPwd), newKeyLen, restrictions);
  });
}

// Reads importPermissions as it stands, so the answer concerns the import side and reflects the
// state at the time of the call. The bits are returned in a signed integer, which is negative when
// the top bit is set, so they should be tested with masks.
ZIZI_API int32_t pdfGetUserRights(PPDF pdf) {
  return capi::Value(pdf, "GetUserRights", [](CPDF& d) { return static_cast<int32_t>(d.importPermissions); });
}

ZIZI_API int32_t pdfSetUseExactPwd(PPDF pdf, int32_t value) {
  return capi::Succeeds(pdf, "SetUseExactPwd", [&](CPDF& d) {
    // Normalizes the C truth value: storing 5 leaves true, and pdfGetUseExactPwd then reports 1.
    // The setting is kept in the document's flags, so it lasts beyond this call.
    d.flags.useExactPwd = value != 0;
    return 0;
  });
}

ZIZI_API int32_t pdfGetUseExactPwd(PPDF pdf) {
  return capi::Value(pdf, "GetUseExactPwd", [](CPDF& d) -> int32_t { return d.flags.useExactPwd ? 1 : 0; });
}

}  // extern "C"
