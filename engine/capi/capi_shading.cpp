// Exports of shadings and patterns.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

// Coordinates and colours pass through unchanged; extend1 and extend2 come as C integers and
// become bools in the call, so 0 is false while 1 and -1 both count as true.
ZIZI_API int32_t pdfCreateAxialShading(PPDF pdf, double sx, double sy, double ex, double ey, double smoothness,
                                       uint32_t sColor, uint32_t eColor, int32_t extend1, int32_t extend2) {
  return capi::Value(pdf, "CreateAxialShading", [&](CPDF& d) {
    return d.CreateAxialShading(sx, sy, ex, ey, smoothness, sColor, eColor, extend1 != 0, extend2 != 0);
  });
}

// Each centre is followed by its own radius: sx, sy, r0, then ex, ey, r1. The seven leading
// numbers are all doubles, so the compiler cannot catch two of them being swapped.
ZIZI_API int32_t pdfCreateRadialShading(PPDF pdf, double sx, double sy, double r0, double ex, double ey, double r1,
                                        double smoothness, uint32_t sColor, uint32_t eColor, int32_t extend1,
                                        int32_t extend2) {
  return capi::Value(pdf, "CreateRadialShading", [&](CPDF& d) {
    return d.CreateRadialShading(sx, sy, r0, ex, ey, r1, smoothness, sColor, eColor, extend1 != 0, extend2 != 0);
  });
}

ZIZI_API int32_t pdfApplyShading(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "ApplyShading", [&](CPDF& d) { return d.ApplyShading(handle); });
}

// Both type numbers go to BeginPattern as they came; nothing here checks their range.
ZIZI_API int32_t pdfBeginPattern(PPDF pdf, int32_t patternType, int32_t tilingType, double width, double height) {
  return capi::Value(pdf, "BeginPattern",
                     [&](CPDF& d) { return d.BeginPattern(patternType, tilingType, width, height); });
}

ZIZI_API int32_t pdfEndPattern(PPDF pdf) {
  return capi::Succeeds(pdf, "EndPattern", [](CPDF& d) { return d.EndPattern(); });
}

// lineColor comes before backColor and both are uint32_t, so a swap of the two still compiles.
ZIZI_API int32_t pdfCreateStdPattern(PPDF pdf, int32_t pattern, double lineWidth, double distance,
                                     uint32_t lineColor, uint32_t backColor) {
  return capi::Value(pdf, "CreateStdPattern", [&](CPDF& d) {
    return d.CreateStdPattern(pattern, lineWidth, distance, lineColor, backColor);
  });
}

ZIZI_API int32_t pdfApplyPattern(PPDF pdf, int32_t handle, int32_t colorMode, uint32_t color) {
  return capi::Succeeds(pdf, "ApplyPattern", [&](CPDF& d) { return d.ApplyPattern(handle, colorMode, color); });
}

}  // extern "C"
