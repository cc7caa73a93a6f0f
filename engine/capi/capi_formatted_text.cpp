// Exports of formatted text and its measures.
#include "capi/capi.h"

using namespace ZADADU;

namespace {

// Writes formatted text or returns its height, in A forms for char text and W forms for 16-bit
// text. Writing goes through capi::Succeeds with a status, measuring through capi::Value with a
// double. Units changes just the pointer type, so no text is copied here and null stays null.
const char16_t* Units(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

ZIZI_API int32_t pdfWriteFTextA(PPDF pdf, int32_t align, const char* text) {
  // The last argument is fixed at false in all four write exports, so a C caller has no way to
  // choose it.
  return capi::Succeeds(pdf, "WriteFText", [&](CPDF& d) { return d.WriteFormattedTextA(align, text, false); });
}
ZIZI_API int32_t pdfWriteFTextW(PPDF pdf, int32_t align, const uint16_t* text) {
  return capi::Succeeds(pdf, "WriteFText", [&](CPDF& d) { return d.WriteFormattedTextW(align, Units(text), false); });
}
ZIZI_API int32_t pdfWriteFTextExA(PPDF pdf, double x, double y, double width, double height, int32_t align,
                                  const char* text) {
  return capi::Succeeds(pdf, "WriteFText", [&](CPDF& d) {
    // The rectangle comes before align and text. All four write exports pass the operation name
    // "WriteFText", whereas each height export passes its own.
    return d.WriteFormattedTextExA(x, y, width, height, align, text, false);
  });
}
ZIZI_API int32_t pdfWriteFTextExW(PPDF pdf, double x, double y, double width, double height, int32_t align,
                                  const uint16_t* text) {
  return capi::Succeeds(pdf, "WriteFText", [&](CPDF& d) {
    return d.WriteFormattedTextExW(x, y, width, height, align, Units(text), false);
  });
}
ZIZI_API double pdfGetFTextHeightA(PPDF pdf, int32_t align, const char* text) {
  return capi::Value(pdf, "GetFTextHeightA", [&](CPDF& d) { return d.GetFTextHeightA(align, text); });
}
ZIZI_API double pdfGetFTextHeightW(PPDF pdf, int32_t align, const uint16_t* text) {
  return capi::Value(pdf, "GetFTextHeightW", [&](CPDF& d) { return d.GetFTextHeightW(align, Units(text)); });
}
ZIZI_API double pdfGetFTextHeightExA(PPDF pdf, double width, int32_t align, const char* text) {
  // width comes before align; numbers convert silently between double and int32_t, so a swap would
  // compile.
  return capi::Value(pdf, "GetFTextHeightExA", [&](CPDF& d) { return d.GetFTextHeightExA(width, align, text); });
}
ZIZI_API double pdfGetFTextHeightExW(PPDF pdf, double width, int32_t align, const uint16_t* text) {
  return capi::Value(pdf, "GetFTextHeightExW",
                     [&](CPDF& d) { return d.GetFTextHeightExW(width, align, Units(text)); });
}

}  // extern "C"
