// Exports of templates.
#include "capi/capi.h"
#include "foundation/pdf_matrix.h"

using namespace ZADADU;

extern "C" {

ZIZI_API int32_t pdfBeginTemplate(PPDF pdf, double width, double height) {
  return capi::Value(pdf, "BeginTemplate", [&](CPDF& d) { return d.BeginTemplate(width, height); });
}

ZIZI_API int32_t pdfBeginTemplateEx(PPDF pdf, const TPDFRect* bbox, const TPDFMatrix* matrix) {
  return capi::Value(pdf, "BeginTemplateEx", [&](CPDF& d) {
    // Without a box the matrix is dropped too: a call with a null bbox and a given matrix reaches
    // BeginTemplateEx as two nulls.
    if (bbox == nullptr) return d.BeginTemplateEx(nullptr, nullptr);
    // The members are read by name, so the order left, bottom, right, top holds whatever the
    // layout of TPDFRect. Left 10, Bottom 20, Right 110, Top 70 gives {10, 20, 110, 70}: edges,
    // not a width of 100 and a height of 50.
    const double box[4] = {bbox->Left, bbox->Bottom, bbox->Right, bbox->Top};
    if (matrix == nullptr) return d.BeginTemplateEx(box, nullptr);
    // m and box live in this lambda, so their addresses are good only until BeginTemplateEx
    // returns.
    const PDFMatrix m(matrix->a, matrix->b, matrix->c, matrix->d, matrix->x, matrix->y);
    return d.BeginTemplateEx(box, &m);
  });
}

ZIZI_API int32_t pdfEndTemplate(PPDF pdf) {
  return capi::Succeeds(pdf, "EndTemplate", [](CPDF& d) { return d.EndTemplate(); });
}

ZIZI_API int32_t pdfPlaceTemplate(PPDF pdf, int32_t handle, double x, double y, double width, double height) {
  return capi::Succeeds(pdf, "PlaceTemplate",
                        [&](CPDF& d) { return d.PlaceTemplate(handle, x, y, width, height); });
}

// Unlike pdfPlaceTemplate, this takes only the handle; position and size are not arguments.
ZIZI_API int32_t pdfPlaceTemplByMatrix(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "PlaceTemplByMatrix", [&](CPDF& d) { return d.PlaceTemplByMatrix(handle); });
}

ZIZI_API int32_t pdfDeleteTemplate(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "DeleteTemplate", [&](CPDF& d) { return d.DeleteTemplate(handle); });
}

// The same operation under a second name.
ZIZI_API int32_t pdfDeleteTemplateEx(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "DeleteTemplate", [&](CPDF& d) { return d.DeleteTemplate(handle); });
}

// Takes the same arguments in the same order as pdfPlaceTemplate but runs a different engine
// method, so a call to the wrong one compiles unnoticed.
ZIZI_API int32_t pdfAutoTemplate(PPDF pdf, int32_t handle, double x, double y, double width, double height) {
  return capi::Succeeds(pdf, "AutoTemplate", [&](CPDF& d) { return d.AutoTemplate(handle, x, y, width, height); });
}

ZIZI_API int32_t pdfClearAutoTemplates(PPDF pdf) {
  return capi::Succeeds(pdf, "ClearAutoTemplates", [](CPDF& d) { return d.ClearAutoTemplates(); });
}

ZIZI_API int32_t pdfGetTemplCount(PPDF pdf) {
  return capi::Value(pdf, "GetTemplCount", [](CPDF& d) { return d.GetTemplCount(); });
}

ZIZI_API int32_t pdfGetTemplHandle(PPDF pdf) {
  return capi::Value(pdf, "GetTemplHandle", [](CPDF& d) { return d.GetTemplHandle(); });
}

ZIZI_API double pdfGetTemplWidth(PPDF pdf, int32_t handle) {
  return capi::Value(pdf, "GetTemplWidth", [&](CPDF& d) { return d.GetTemplWidth(handle); });
}

ZIZI_API double pdfGetTemplHeight(PPDF pdf, int32_t handle) {
  return capi::Value(pdf, "GetTemplHeight", [&](CPDF& d) { return d.GetTemplHeight(handle); });
}

}  // extern "C"
