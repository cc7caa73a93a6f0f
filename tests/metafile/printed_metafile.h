// A generated metafile printed through the exports at the top left of an
// A4 page, on the vector road or forced to the whole-page bitmap, then
// rendered at 72 dpi.
#pragma once

#include <string>
#include <vector>

#include "support/drawn_document.h"
#include "support/emf_writer.h"

namespace zizi_test {

// The picture's records without their EOF; an XOR pen before the EOF
// sends the page to the bitmap (144 dpi). Images are Flate-compressed so
// that their pixels stay as they are (JPEG, the default, blurs them).
inline Pixels PrintedMetafile(EmfWriter w, const std::string& name, bool bitmapRoad, double side = 400) {
  if (bitmapRoad) w.Record(20, {7});
  w.Eof();
  const std::vector<uint8_t> emf = w.Bytes();
  DrawnDocument doc(name + (bitmapRoad ? "_bitmap.pdf" : "_vectors.pdf"));
  pdfSetResolution(doc.pdf, 144);
  EXPECT_EQ(pdfSetCompressionFilter(doc.pdf, 0), 1);
  EXPECT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
  EXPECT_EQ(pdfAppend(doc.pdf), 1);
  const int32_t r = pdfInsertMetafileEx(doc.pdf, emf.data(), uint32_t(emf.size()), 0, 0, side, side);
  EXPECT_EQ(r, bitmapRoad ? 0 : 1) << doc.LastMessage();  // the bitmap reports 0
  EXPECT_EQ(pdfEndPage(doc.pdf), 1);
  if (!doc.Close()) return Pixels();
  return doc.Render();
}

}  // namespace zizi_test
