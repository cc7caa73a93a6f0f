// Exports of the drawing, path and graphics-state operations.
#include "capi/capi.h"
#include "foundation/pdf_matrix.h"

using namespace ZADADU;

namespace {

// Forwards path building, shapes, line style and coordinate changes to CPDF, mostly through
// capi::Succeeds, whose lambdas return 0 for no error. Style getters read the document's gstate
// fields directly and return them through capi::Value. Matrices cross the C boundary by pointer
// cast, not by copying, which is why this assertion stops the build if the two structs differ in
// size. It cannot see a changed field order, so both definitions must be edited together.
static_assert(sizeof(TPDFMatrix) == sizeof(PDFMatrix));

// The two overloads keep constness intact: a const input matrix cannot turn into a writable one,
// and an output matrix stays writable. Null remains null after the cast.
const PDFMatrix* Internal(const TPDFMatrix* m) { return reinterpret_cast<const PDFMatrix*>(m); }
PDFMatrix* Internal(TPDFMatrix* m) { return reinterpret_cast<PDFMatrix*>(m); }

}  // namespace

extern "C" {

ZIZI_API int32_t pdfMoveTo(PPDF pdf, double x, double y) {
  return capi::Succeeds(pdf, "MoveTo", [&](CPDF& d) { return d.MoveTo(x, y); });
}
ZIZI_API int32_t pdfLineTo(PPDF pdf, double x, double y) {
  return capi::Succeeds(pdf, "LineTo", [&](CPDF& d) { return d.LineTo(x, y); });
}
ZIZI_API int32_t pdfBezier_1_2_3(PPDF pdf, double x1, double y1, double x2, double y2, double x3, double y3) {
  return capi::Succeeds(pdf, "Bezier_1_2_3", [&](CPDF& d) { return d.Bezier_1_2_3(x1, y1, x2, y2, x3, y3); });
}
// Takes no x2 and y2, and pdfBezier_2_3 takes no x1 and y1. A cubic curve needs both control
// points, so the method has to derive the absent one.
ZIZI_API int32_t pdfBezier_1_3(PPDF pdf, double x1, double y1, double x3, double y3) {
  return capi::Succeeds(pdf, "Bezier_1_3", [&](CPDF& d) { return d.Bezier_1_3(x1, y1, x3, y3); });
}
ZIZI_API int32_t pdfBezier_2_3(PPDF pdf, double x2, double y2, double x3, double y3) {
  return capi::Succeeds(pdf, "Bezier_2_3", [&](CPDF& d) { return d.Bezier_2_3(x2, y2, x3, y3); });
}
// Takes a fillMode to choose how the closed path is painted, while pdfStrokePath has no such
// choice.
ZIZI_API int32_t pdfClosePath(PPDF pdf, int32_t fillMode) {
  return capi::Succeeds(pdf, "ClosePath", [&](CPDF& d) { return d.ClosePath(fillMode); });
}
ZIZI_API int32_t pdfStrokePath(PPDF pdf) {
  return capi::Succeeds(pdf, "StrokePath", [](CPDF& d) { return d.StrokePath(); });
}
ZIZI_API int32_t pdfClipPath(PPDF pdf, int32_t clipMode, int32_t fillMode) {
  return capi::Succeeds(pdf, "ClipPath", [&](CPDF& d) { return d.ClipPath(clipMode, fillMode); });
}
// Leaves the document untouched: the lambda ignores its argument and returns 0, the no-error
// value. The handle still goes through capi::Succeeds like in the other exports, so a caller sees
// the usual kind of result.
ZIZI_API int32_t pdfBeginClipPath(PPDF pdf) {
  return capi::Succeeds(pdf, "BeginClipPath", [](CPDF&) { return 0; });
}
ZIZI_API int32_t pdfRectangle(PPDF pdf, double x, double y, double width, double height, int32_t fillMode) {
  return capi::Succeeds(pdf, "Rectangle", [&](CPDF& d) { return d.Rectangle(x, y, width, height, fillMode); });
}
ZIZI_API int32_t pdfTriangle(PPDF pdf, double x1, double y1, double x2, double y2, double x3, double y3,
                             int32_t fillMode) {
  return capi::Succeeds(pdf, "Triangle", [&](CPDF& d) { return d.Triangle(x1, y1, x2, y2, x3, y3, fillMode); });
}
ZIZI_API int32_t pdfDrawCircle(PPDF pdf, double x, double y, double radius, int32_t fillMode) {
  return capi::Succeeds(pdf, "DrawCircle", [&](CPDF& d) { return d.DrawCircle(x, y, radius, fillMode); });
}
ZIZI_API int32_t pdfEllipse(PPDF pdf, double x, double y, double width, double height, int32_t fillMode) {
  return capi::Succeeds(pdf, "Ellipse", [&](CPDF& d) { return d.Ellipse(x, y, width, height, fillMode); });
}
ZIZI_API int32_t pdfDrawArc(PPDF pdf, double x, double y, double radius, double startAngle, double endAngle) {
  return capi::Succeeds(pdf, "DrawArc", [&](CPDF& d) { return d.DrawArc(x, y, radius, startAngle, endAngle); });
}
// Takes a width and height where pdfDrawArc takes one radius, which allows elliptical arcs. The
// angles follow in the same order, start before end.
ZIZI_API int32_t pdfDrawArcEx(PPDF pdf, double x, double y, double width, double height, double startAngle,
                              double endAngle) {
  return capi::Succeeds(pdf, "DrawArcEx",
                        [&](CPDF& d) { return d.DrawArcEx(x, y, width, height, startAngle, endAngle); });
}
ZIZI_API int32_t pdfDrawChord(PPDF pdf, double x, double y, double width, double height, double startAngle,
                              double endAngle, int32_t fillMode) {
  return capi::Succeeds(pdf, "DrawChord",
                        [&](CPDF& d) { return d.DrawChord(x, y, width, height, startAngle, endAngle, fillMode); });
}
ZIZI_API int32_t pdfDrawPie(PPDF pdf, double x, double y, double width, double height, double startAngle,
                            double endAngle, int32_t fillMode) {
  return capi::Succeeds(pdf, "DrawPie",
                        [&](CPDF& d) { return d.DrawPie(x, y, width, height, startAngle, endAngle, fillMode); });
}
// One radius serves both directions of a corner; pdfRoundRectEx takes rWidth and rHeight
// separately.
ZIZI_API int32_t pdfRoundRect(PPDF pdf, double x, double y, double width, double height, double radius,
                              int32_t fillMode) {
  return capi::Succeeds(pdf, "RoundRect",
                        [&](CPDF& d) { return d.RoundRect(x, y, width, height, radius, fillMode); });
}
ZIZI_API int32_t pdfRoundRectEx(PPDF pdf, double x, double y, double width, double height, double rWidth,
                                double rHeight, int32_t fillMode) {
  return capi::Succeeds(pdf, "RoundRectEx",
                        [&](CPDF& d) { return d.RoundRectEx(x, y, width, height, rWidth, rHeight, fillMode); });
}
// PDF content needs its saves and restores balanced, so pair this call with
// pdfRestoreGraphicState.
ZIZI_API int32_t pdfSaveGraphicState(PPDF pdf) {
  return capi::Succeeds(pdf, "SaveGraphicState", [](CPDF& d) { return d.SaveGraphicState(); });
}
ZIZI_API int32_t pdfRestoreGraphicState(PPDF pdf) {
  return capi::Succeeds(pdf, "RestoreGraphicState", [](CPDF& d) { return d.RestoreGraphicState(); });
}
ZIZI_API int32_t pdfSetLineCapStyle(PPDF pdf, int32_t style) {
  return capi::Succeeds(pdf, "SetLineCapStyle", [&](CPDF& d) { return d.SetLineCapStyle(style); });
}
// Reads the gstate field without a CPDF method in between, so renaming or retyping lineCap affects
// this export directly.
ZIZI_API int32_t pdfGetLineCapStyle(PPDF pdf) {
  return capi::Value(pdf, "GetLineCapStyle", [](CPDF& d) { return d.gstate.lineCap; });
}
ZIZI_API int32_t pdfSetLineJoinStyle(PPDF pdf, int32_t style) {
  return capi::Succeeds(pdf, "SetLineJoinStyle", [&](CPDF& d) { return d.SetLineJoinStyle(style); });
}
ZIZI_API int32_t pdfGetLineJoinStyle(PPDF pdf) {
  return capi::Value(pdf, "GetLineJoinStyle", [](CPDF& d) { return d.gstate.lineJoin; });
}
ZIZI_API int32_t pdfSetLineWidth(PPDF pdf, double width) {
  return capi::Succeeds(pdf, "SetLineWidth", [&](CPDF& d) { return d.SetLineWidth(width); });
}
// The cast makes the lambda's deduced result type double, matching the export, whatever type the
// field has.
ZIZI_API double pdfGetLineWidth(PPDF pdf) {
  return capi::Value(pdf, "GetLineWidth", [](CPDF& d) { return static_cast<double>(d.gstate.lineWidth); });
}
ZIZI_API int32_t pdfSetMiterLimit(PPDF pdf, double limit) {
  return capi::Succeeds(pdf, "SetMiterLimit", [&](CPDF& d) {
    // Rejects NaN and infinity before the limit can reach the graphics state. ReportError's result
    // becomes the lambda's own, so it must be a non-zero code for the caller to see a failure; its
    // type must also match the literal 0 below, as a lambda without a declared return type needs
    // matching returns.
    if (!AllFinite(limit)) return d.ReportError(kInvalidValue, "SetMiterLimit");
    // The limit is stored only once it is known to be finite. The call's result is not used, hence
    // the explicit 0 that follows.
    d.SetMiterLimit(limit);
    return 0;
  });
}
ZIZI_API double pdfGetMiterLimit(PPDF pdf) {
  return capi::Value(pdf, "GetMiterLimit", [](CPDF& d) { return static_cast<double>(d.gstate.miterLimit); });
}
// The method gets the caller's own struct through the cast, not a copy.
ZIZI_API int32_t pdfSetMatrix(PPDF pdf, const TPDFMatrix* matrix) {
  return capi::Succeeds(pdf, "SetMatrix", [&](CPDF& d) { return d.SetMatrix(Internal(matrix)); });
}
// Writes straight into the caller's struct, which works only while TPDFMatrix and PDFMatrix have
// the same layout.
ZIZI_API int32_t pdfGetMatrix(PPDF pdf, TPDFMatrix* matrix) {
  return capi::Succeeds(pdf, "GetMatrix", [&](CPDF& d) { return d.GetMatrix(Internal(matrix)); });
}
ZIZI_API int32_t pdfTranslateCoords(PPDF pdf, double originX, double originY) {
  return capi::Succeeds(pdf, "TranslateCoords", [&](CPDF& d) { return d.TranslateCoords(originX, originY); });
}
ZIZI_API int32_t pdfRotateCoords(PPDF pdf, double alpha, double originX, double originY) {
  return capi::Succeeds(pdf, "RotateCoords", [&](CPDF& d) { return d.RotateCoords(alpha, originX, originY); });
}
ZIZI_API int32_t pdfScaleCoords(PPDF pdf, double sx, double sy) {
  return capi::Succeeds(pdf, "ScaleCoords", [&](CPDF& d) { return d.ScaleCoords(sx, sy); });
}
ZIZI_API int32_t pdfSkewCoords(PPDF pdf, double alpha, double beta, double originX, double originY) {
  return capi::Succeeds(pdf, "SkewCoords",
                        [&](CPDF& d) { return d.SkewCoords(alpha, beta, originX, originY); });
}
// Needs no document handle, so failure shows only in the return value: 0 if one of the pointers is
// null, with out left unwritten.
ZIZI_API int32_t pdfMultiplyMatrix(const TPDFMatrix* m1, const TPDFMatrix* m2, TPDFMatrix* out) {
  if (m1 == nullptr || m2 == nullptr || out == nullptr) return 0;
  // The work is done in a local copy so that out may be the same matrix as m1 or m2. With out
  // equal to m1, for example, m1 is still intact when Multiply reads it, because out is written
  // last.
  PDFMatrix product = *Internal(m2);
  // Starts from m2 and multiplies by m1. Matrix products depend on order, so swapping the two
  // would change the result, for instance for a scaling combined with a translation.
  product.Multiply(*Internal(m1));
  *Internal(out) = product;
  return 1;
}

}  // extern "C"
