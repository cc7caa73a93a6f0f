// Exports of the structure tree and tagged content.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

ZIZI_API int32_t pdfCreateStructureTree(PPDF pdf) {
  return capi::Succeeds(pdf, "CreateStructureTree", [](CPDF& d) { return d.CreateStructureTree(); });
}

ZIZI_API int32_t pdfOpenTagA(PPDF pdf, int32_t tagType, const char* lang, const char* altText,
                             const char* expansion) {
  return capi::Succeeds(pdf, "OpenTag", [&](CPDF& d) { return d.OpenTagA(tagType, lang, altText, expansion); });
}

// Only altText and expansion are wide; lang stays a char string as in pdfOpenTagA, and both
// exports use the operation name OpenTag.
ZIZI_API int32_t pdfOpenTagW(PPDF pdf, int32_t tagType, const char* lang, const uint16_t* altText,
                             const uint16_t* expansion) {
  return capi::Succeeds(pdf, "OpenTag", [&](CPDF& d) {
    // uint16_t and char16_t are distinct types in C++, so the pointers need a cast; the 16-bit
    // units themselves are not converted, and a null pointer stays null.
    return d.OpenTagW(tagType, lang, reinterpret_cast<const char16_t*>(altText),
                      reinterpret_cast<const char16_t*>(expansion));
  });
}

ZIZI_API int32_t pdfCloseTag(PPDF pdf) {
  return capi::Succeeds(pdf, "CloseTag", [](CPDF& d) { return d.CloseTag(); });
}

}  // extern "C"
