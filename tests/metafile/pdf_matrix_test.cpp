// PDFMatrix and PDFRect.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/pdf_matrix.h"
#include "foundation/stream.h"

using namespace ZADADU;

namespace {

// Compares value by value instead of with operator==, so rounding up to 1e-12 passes and a failure
// names the value that differs.
void ExpectNear(const PDFMatrix& m, const PDFMatrix& want) {
  EXPECT_NEAR(m.a, want.a, 1e-12);
  EXPECT_NEAR(m.b, want.b, 1e-12);
  EXPECT_NEAR(m.c, want.c, 1e-12);
  EXPECT_NEAR(m.d, want.d, 1e-12);
  EXPECT_NEAR(m.e, want.e, 1e-12);
  EXPECT_NEAR(m.f, want.f, 1e-12);
}

}  // namespace

TEST(PDFMatrix, ProductOrders) {
  const PDFMatrix scale(2, 0, 0, 3, 0, 0);
  const PDFMatrix move(1, 0, 0, 1, 10, 20);
  // Multiply and PostConcat apply the argument after this matrix.
  PDFMatrix m = scale;
  m.Multiply(move);
  ExpectNear(m, PDFMatrix(2, 0, 0, 3, 10, 20));
  m = scale;
  m.PostConcat(1, 0, 0, 1, 10, 20);
  ExpectNear(m, PDFMatrix(2, 0, 0, 3, 10, 20));
  // PreMultiply and Concat apply it before.
  m = scale;
  m.PreMultiply(move);
  // The offset now runs through the scale, 10 * 2 = 20 and 20 * 3 = 60; in the other order it was
  // added unscaled.
  ExpectNear(m, PDFMatrix(2, 0, 0, 3, 20, 60));
  m = scale;
  m.Concat(1, 0, 0, 1, 10, 20);
  ExpectNear(m, PDFMatrix(2, 0, 0, 3, 20, 60));

  // The general PostConcat formula with every term in play.
  m = PDFMatrix(1, 2, 3, 4, 5, 6);
  m.PostConcat(7, 8, 9, 10, 11, 12);
  // Works out to (25, 28, 57, 64, 100, 112).
  ExpectNear(m, PDFMatrix(1 * 7 + 2 * 9, 1 * 8 + 2 * 10, 3 * 7 + 4 * 9, 3 * 8 + 4 * 10,
                          5 * 7 + 6 * 9 + 11, 5 * 8 + 6 * 10 + 12));
}

TEST(PDFMatrix, TransformPointUsesTheOldCoordinates) {
  const PDFMatrix m(0, 1, -1, 0, 5, 7);  // quarter turn and a move
  double x = 2, y = 3;
  m.TransformPoint(x, y);
  EXPECT_DOUBLE_EQ(x, -3 + 5);
  EXPECT_DOUBLE_EQ(y, 2 + 7);
}

TEST(PDFMatrix, Measures) {
  EXPECT_NEAR(PDFMatrix(2, 0, 0, 2, 9, 9).GetMeanScale(), 2.0, 1e-12);
  // Unequal scales are averaged as squares: (1 + 9) / 2 = 5, then the root.
  EXPECT_NEAR(PDFMatrix(1, 0, 0, 3, 0, 0).GetMeanScale(), std::sqrt(5.0), 1e-12);
  EXPECT_NEAR(PDFMatrix(0, 1, -1, 0, 0, 0).GetAngle(), M_PI / 2, 1e-12);
  // So small an angle has to come back as exactly 0, hence EXPECT_EQ; the plain arctangent would
  // be about 0.00005.
  EXPECT_EQ(PDFMatrix(1, 0.00005, 0, 1, 0, 0).GetAngle(), 0.0);
  EXPECT_DOUBLE_EQ(PDFMatrix(1, 0.5, 0, 2, 0, 0).GetYScale(), 0.5 + 2 - 1);
  EXPECT_DOUBLE_EQ(PDFMatrix(1, -0.5, 0, -2, 0, 0).GetYScale(), -0.5 - 2 + 1);
}

TEST(PDFMatrix, RotationSnapsTinyTerms) {
  PDFMatrix m(9, 9, 9, 9, 9, 9);
  m.SetRotation(M_PI / 2);
  // The cosine of M_PI / 2 is about 6e-17 in doubles, so this exact comparison needs it snapped to
  // 0. The starting 9s show that the offset is overwritten too.
  EXPECT_EQ(m, PDFMatrix(0, 1, -1, 0, 0, 0));
  m.SetRotation(M_PI / 6);
  EXPECT_NEAR(m.a, std::sqrt(3.0) / 2, 1e-12);
  EXPECT_NEAR(m.c, -0.5, 1e-12);
  EXPECT_EQ(m.SetIdentity(), PDFMatrix());
}

TEST(PDFMatrix, WritesThroughTheStream) {
  CStream s(64);
  // The stream's %f drops needless zeros: 1 and 10.5, where printf would give 1.000000 and
  // 10.500000.
  PDFMatrix(1, 0, 0, -1, 10.5, 842).Write(s, "%f %f %f %f %f %f cm\n");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize()),
            "1 0 0 -1 10.5 842 cm\n");
}

TEST(PDFRect, TransformOrdersTheCorners) {
  PDFRect r{0, 0, 10, 20};
  // The corners land on (0, 0) and (-10, -40), so both pairs have to be swapped to keep x1 <= x2
  // and y1 <= y2.
  r.Transform(PDFMatrix(-1, 0, 0, -2, 0, 0));
  EXPECT_EQ(r.x1, -10);
  EXPECT_EQ(r.y1, -40);
  EXPECT_EQ(r.x2, 0);
  EXPECT_EQ(r.y2, 0);
}
