// Affine matrices and rectangles in PDF order, shared by the document
// operations, the content writer, the metafile converter and import.
#pragma once

namespace ZADADU {

class CStream;

// Six doubles a b c d e f; a point (x, y) maps to
// (a*x + c*y + e, b*x + d*y + f). Products read left to right in the order
// the transforms apply: "A x B" is A first, then B. Never throws.
struct PDFMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  PDFMatrix() = default;
  constexpr PDFMatrix(double a0, double b0, double c0, double d0, double e0, double f0)
      : a(a0), b(b0), c(c0), d(d0), e(e0), f(f0) {}

  PDFMatrix& SetIdentity();
  void Reset() { SetIdentity(); }
  // this := this x other (other applied after this).
  void Multiply(const PDFMatrix& other);
  // this := other x this (other applied before this).
  void PreMultiply(const PDFMatrix& other);
  // this := (a..f) x this, the rule of the "cm" operator.
  void Concat(double a0, double b0, double c0, double d0, double e0, double f0);
  // this := this x (a..f).
  void PostConcat(double a0, double b0, double c0, double d0, double e0, double f0);
  void TransformPoint(double& x, double& y) const;
  // Formatted write of a..f through the stream's memory printf; the format
  // takes six doubles ("%f %f %f %f %f %f cm\n"). Returns the printf result.
  int Write(CStream& stream, const char* format) const;
  // Length of the image of (1/sqrt 2, 1/sqrt 2).
  double GetMeanScale() const;
  // Angle of the image of the unit x vector in radians; |angle| < 0.0001 gives 0.
  double GetAngle() const;
  // Vertical scale of a text matrix from b and d.
  double GetYScale() const;
  // cos sin -sin cos 0 0; a sine or cosine under 0.0001 in size is 0.
  void SetRotation(double radians);
  void CopyTo(PDFMatrix& target) const { target = *this; }
  void Assign(const PDFMatrix& source) { *this = source; }

  bool operator==(const PDFMatrix&) const = default;
};

// Four doubles; Transform keeps x1 <= x2 and y1 <= y2.
struct PDFRect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  void Transform(const PDFMatrix& m);
};

}  // namespace ZADADU
