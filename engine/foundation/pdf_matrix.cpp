/*
 * Composes, applies and measures PDF transforms. The composing methods all go through Product and
 * differ in which operand comes first; Product builds a new matrix, so assigning to this cannot
 * disturb terms still being read.
 */
#include "foundation/pdf_matrix.h"

#include <cmath>
#include <utility>

#include "foundation/stream.h"

namespace ZADADU {

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;

// r := p x q (p applied first).
PDFMatrix Product(const PDFMatrix& p, const PDFMatrix& q) {
  return PDFMatrix(p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d,
                   p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d,
                   p.e * q.a + p.f * q.c + q.e, p.e * q.b + p.f * q.d + q.f);
}

}  // namespace

PDFMatrix& PDFMatrix::SetIdentity() {
  *this = PDFMatrix();
  return *this;
}

void PDFMatrix::Multiply(const PDFMatrix& other) { *this = Product(*this, other); }

void PDFMatrix::PreMultiply(const PDFMatrix& other) { *this = Product(other, *this); }

void PDFMatrix::Concat(double a0, double b0, double c0, double d0, double e0, double f0) {
  *this = Product(PDFMatrix(a0, b0, c0, d0, e0, f0), *this);
}

void PDFMatrix::PostConcat(double a0, double b0, double c0, double d0, double e0, double f0) {
  *this = Product(*this, PDFMatrix(a0, b0, c0, d0, e0, f0));
}

void PDFMatrix::TransformPoint(double& x, double& y) const {
  // Both inputs are saved because x is overwritten before y is computed.
  const double x0 = x, y0 = y;
  x = a * x0 + c * y0 + e;
  y = b * x0 + d * y0 + f;
}

int PDFMatrix::Write(CStream& stream, const char* format) const {
  return stream.PrintfMem(format, a, b, c, d, e, f);
}

double PDFMatrix::GetMeanScale() const {
  const double x = (a + c) * kSqrtHalf, y = (b + d) * kSqrtHalf;
  // With a = d = 2 and b = c = 0 both terms are about 1.414, and the result is 2.
  return std::sqrt(x * x + y * y);
}

double PDFMatrix::GetAngle() const {
  // The image of (1, 0) less the image of (0, 0) is (a, b).
  const double angle = std::atan2(b, a);
  return std::fabs(angle) < 0.0001 ? 0.0 : angle;
}

double PDFMatrix::GetYScale() const {
  // When b is 0 either branch returns d, and when d is 0 either returns b.
  if (b >= 0 || d >= 0) return b + d - b * d;
  return b + d + b * d;
}

void PDFMatrix::SetRotation(double radians) {
  double s = std::sin(radians), co = std::cos(radians);
  if (std::fabs(s) < 0.0001) s = 0;
  // The computed cosine of a quarter turn is a tiny nonzero number; clearing it keeps such residue
  // out of the matrix.
  if (std::fabs(co) < 0.0001) co = 0;
  *this = PDFMatrix(co, s, -s, co, 0, 0);
}

void PDFRect::Transform(const PDFMatrix& m) {
  m.TransformPoint(x1, y1);
  m.TransformPoint(x2, y2);
  // A mirroring or rotating matrix can reverse the corners, so each axis is put back in order.
  if (x2 - x1 < 0) std::swap(x1, x2);
  if (y2 - y1 < 0) std::swap(y1, y2);
}

}  // namespace ZADADU
