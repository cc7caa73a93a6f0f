// A generated metafile printed through the exports on a page, on the
// vector road or forced to the whole-page bitmap, then rendered.
#pragma once

#include <string>
#include <vector>

#include "support/drawn_document.h"
#include "support/emf_writer.h"

namespace zizi_test {

// Where the picture goes on the page (points from the top left) and how
// the page is rendered.
struct PrintBox {
  double x = 0, y = 0, width = 400, height = 400;
  double pageWidth = 0, pageHeight = 0;  // 0: A4
  int dpi = 72;
  bool antialias = true;
};

// Metafile bytes (EMF or WMF) whose records say the road: the bitmap
// (144 dpi) reports 0, the vectors 1. Images are Flate-compressed so that
// their pixels stay as they are (JPEG, the default, blurs them).
inline Pixels PrintedBytes(const std::vector<uint8_t>& bytes, const std::string& name, bool bitmapRoad,
                           const PrintBox& box) {
  DrawnDocument doc(name + (bitmapRoad ? "_bitmap.pdf" : "_vectors.pdf"));
  pdfSetResolution(doc.pdf, 144);
  EXPECT_EQ(pdfSetCompressionFilter(doc.pdf, 0), 1);
  EXPECT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
  EXPECT_EQ(pdfAppend(doc.pdf), 1);
  if (box.pageWidth > 0) {
    EXPECT_EQ(pdfSetPageWidth(doc.pdf, box.pageWidth), 1);
    EXPECT_EQ(pdfSetPageHeight(doc.pdf, box.pageHeight), 1);
  }
  const int32_t r =
      pdfInsertMetafileEx(doc.pdf, bytes.data(), uint32_t(bytes.size()), box.x, box.y, box.width, box.height);
  EXPECT_EQ(r, bitmapRoad ? 0 : 1) << doc.LastMessage();
  EXPECT_EQ(pdfEndPage(doc.pdf), 1);
  if (!doc.Close()) return Pixels();
  return RenderPage(doc.path, 1, box.dpi, box.antialias);
}

// The picture's records without their EOF at the top left of an A4 page,
// rendered at 72 dpi; an XOR pen before the EOF sends the page to the
// bitmap.
inline Pixels PrintedMetafile(EmfWriter w, const std::string& name, bool bitmapRoad, double side = 400) {
  if (bitmapRoad) w.Record(20, {7});
  w.Eof();
  PrintBox box;
  box.width = box.height = side;
  return PrintedBytes(w.Bytes(), name, bitmapRoad, box);
}

}  // namespace zizi_test
