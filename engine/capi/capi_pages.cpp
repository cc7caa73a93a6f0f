// Exports of the page operations.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

ZIZI_API int32_t pdfAppend(PPDF pdf) {
  return capi::Succeeds(pdf, "Append", [](CPDF& d) { return d.Append(); });
}
ZIZI_API int32_t pdfEndPage(PPDF pdf) {
  // The engine method takes the operation name as an argument, which has to match the name given
  // to the wrapper, and a switch that this export fixes at true. Callers of the C interface cannot
  // choose that switch.
  return capi::Succeeds(pdf, "EndPage", [](CPDF& d) { return d.EndPage("EndPage", true); });
}
// The page number is handed on as given; the engine's result decides whether the call counts as a
// success.
ZIZI_API int32_t pdfEditPage(PPDF pdf, int32_t page) {
  return capi::Succeeds(pdf, "EditPage", [&](CPDF& d) { return d.EditPage(page); });
}
ZIZI_API int32_t pdfGetPageCount(PPDF pdf) {
  return capi::Value(pdf, "GetPageCount", [](CPDF& d) { return d.GetPageCount(); });
}
ZIZI_API int32_t pdfGetPageNum(PPDF pdf) {
  return capi::Value(pdf, "GetPageNum", [](CPDF& d) { return d.GetPageNum(); });
}
// The lambda returns a double, and capi::Value carries it through unrounded. The size setters
// below return an int32_t status instead.
ZIZI_API double pdfGetPageWidth(PPDF pdf) {
  return capi::Value(pdf, "GetPageWidth", [](CPDF& d) { return d.GetPageWidth(); });
}
ZIZI_API double pdfGetPageHeight(PPDF pdf) {
  return capi::Value(pdf, "GetPageHeight", [](CPDF& d) { return d.GetPageHeight(); });
}
ZIZI_API int32_t pdfSetPageWidth(PPDF pdf, double width) {
  return capi::Succeeds(pdf, "SetPageWidth", [&](CPDF& d) { return d.SetPageWidth(width); });
}
ZIZI_API int32_t pdfSetPageHeight(PPDF pdf, double height) {
  return capi::Succeeds(pdf, "SetPageHeight", [&](CPDF& d) { return d.SetPageHeight(height); });
}
ZIZI_API int32_t pdfSetPageFormat(PPDF pdf, int32_t format) {
  return capi::Succeeds(pdf, "SetPageFormat", [&](CPDF& d) { return d.SetPageFormat(format); });
}
// The order is left, bottom, right, top. All four are doubles, so a call that puts top before
// bottom compiles and describes a different box.
ZIZI_API int32_t pdfSetBBox(PPDF pdf, int32_t boundary, double left, double bottom, double right, double top) {
  return capi::Succeeds(pdf, "SetBBox", [&](CPDF& d) { return d.SetBBox(boundary, left, bottom, right, top); });
}
ZIZI_API int32_t pdfGetBBox(PPDF pdf, int32_t boundary, TPDFRect* rect) {
  // The engine fills a plain array of four doubles, 4 * 8 = 32 bytes. This stops the build if
  // TPDFRect ever gets another size, since the cast below would then write past its end or leave
  // part of it untouched.
  static_assert(sizeof(TPDFRect) == 4 * sizeof(double));
  return capi::Succeeds(pdf, "GetBBox",
                        [&](CPDF& d) { return d.GetBBox(boundary, reinterpret_cast<double*>(rect)); });
}
// Uses capi::Value where pdfGetBBox uses capi::Succeeds: besides filling rect, the engine returns
// a number of its own that the caller gets to see.
ZIZI_API int32_t pdfComputeBBox(PPDF pdf, TPDFRect* rect, int32_t flags) {
  return capi::Value(pdf, "ComputeBBox", [&](CPDF& d) {
    // This cast rests on the same layout as the one in pdfGetBBox, whose assertion covers it too.
    // The flags keep their 32 bits on the way to unsigned, so -1 arrives as 0xFFFFFFFF.
    return d.ComputeBBox(reinterpret_cast<double*>(rect), static_cast<uint32_t>(flags));
  });
}
ZIZI_API int32_t pdfIsEmptyPage(PPDF pdf) {
  return capi::Value(pdf, "IsEmptyPage", [](CPDF& d) { return d.IsEmptyPage(); });
}
// grayIsColor is a C truth value: 0 is false, and any other number, such as 2 or -1, is true.
ZIZI_API int32_t pdfIsColorPage(PPDF pdf, int32_t grayIsColor) {
  return capi::Value(pdf, "IsColorPage", [&](CPDF& d) { return d.IsColorPage(grayIsColor != 0); });
}
ZIZI_API int32_t pdfSetOrientation(PPDF pdf, int32_t degrees) {
  return capi::Succeeds(pdf, "SetOrientation", [&](CPDF& d) { return d.SetOrientation(degrees); });
}
ZIZI_API int32_t pdfGetOrientation(PPDF pdf) {
  return capi::Value(pdf, "GetOrientation", [](CPDF& d) { return d.GetOrientation(); });
}
// Has the same signature as pdfSetOrientation but leads to a different engine method, so the two
// cannot be merged or exchanged at this level. Both take degrees and leave the checking of the
// angle to the engine.
ZIZI_API int32_t pdfSetOrientationEx(PPDF pdf, int32_t degrees) {
  return capi::Succeeds(pdf, "SetOrientationEx", [&](CPDF& d) { return d.SetOrientationEx(degrees); });
}
ZIZI_API int32_t pdfSetPageCoords(PPDF pdf, int32_t mode) {
  return capi::Succeeds(pdf, "SetPageCoords", [&](CPDF& d) { return d.SetPageCoords(mode); });
}
ZIZI_API int32_t pdfGetPageCoords(PPDF pdf) {
  return capi::Value(pdf, "GetPageCoords", [](CPDF& d) { return d.GetPageCoords(); });
}
// The calculation is a static method that uses no document state, which is why the lambda leaves
// its CPDF parameter unnamed. The call still passes through capi::Value with the handle, like the
// other exports.
ZIZI_API double pdfCalcWidthHeight(PPDF pdf, double w0, double h0, double w, double h) {
  return capi::Value(pdf, "CalcWidthHeight", [&](CPDF&) { return CPDF::CalcWidthHeight(w0, h0, w, h); });
}
// Returns the engine's number through capi::Value, while moving and exchanging pages report a
// status. A caller must not test all three results in the same way.
ZIZI_API int32_t pdfDeletePage(PPDF pdf, int32_t page) {
  return capi::Value(pdf, "DeletePage", [&](CPDF& d) { return d.DeletePage(page); });
}
// Source and target have the same type but different roles, so their order matters, and the
// compiler cannot catch a swap.
ZIZI_API int32_t pdfMovePage(PPDF pdf, int32_t source, int32_t target) {
  return capi::Succeeds(pdf, "MovePage", [&](CPDF& d) { return d.MovePage(source, target); });
}
ZIZI_API int32_t pdfExchangePages(PPDF pdf, int32_t first, int32_t second) {
  return capi::Succeeds(pdf, "ExchangePages", [&](CPDF& d) { return d.ExchangePages(first, second); });
}

}  // extern "C"
