// A generated metafile printed through the exports on a page, on the
// vector road or forced to the whole-page bitmap, then rendered.
#pragma once

#include <filesystem>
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
  // The document's resolution and, when not negative, its conversion flags.
  int resolution = 144;
  int64_t convFlags = -1;
  // Inserted from a scratch file of this name rather than from memory.
  std::string fileName;
};

// Metafile bytes (EMF or WMF) whose records say the road: the bitmap
// reports 0, the vectors 1. Images are Flate-compressed so that their
// pixels stay as they are (JPEG, the default, blurs them). The reports
// made from the insert to the page's end go to insertReports when given.
inline Pixels PrintedBytes(const std::vector<uint8_t>& bytes, const std::string& name, bool bitmapRoad,
                           const PrintBox& box, std::vector<lifecycle_test::Report>* insertReports = nullptr) {
  DrawnDocument doc(name + (bitmapRoad ? "_bitmap.pdf" : "_vectors.pdf"));
  pdfSetResolution(doc.pdf, box.resolution);
  if (box.convFlags >= 0) {
    EXPECT_EQ(pdfSetMetaConvFlags(doc.pdf, static_cast<uint32_t>(box.convFlags)), 1);
  }
  EXPECT_EQ(pdfSetCompressionFilter(doc.pdf, 0), 1);
  EXPECT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
  EXPECT_EQ(pdfAppend(doc.pdf), 1);
  if (box.pageWidth > 0) {
    EXPECT_EQ(pdfSetPageWidth(doc.pdf, box.pageWidth), 1);
    EXPECT_EQ(pdfSetPageHeight(doc.pdf, box.pageHeight), 1);
  }
  const size_t before = doc.log.reports.size();
  int32_t r;
  if (box.fileName.empty()) {
    r = pdfInsertMetafileEx(doc.pdf, bytes.data(), uint32_t(bytes.size()), box.x, box.y, box.width, box.height);
  } else {
    const std::filesystem::path file =
        WriteScratchFile(box.fileName, std::string(bytes.begin(), bytes.end()));
    r = pdfInsertMetafile(doc.pdf, file.c_str(), box.x, box.y, box.width, box.height);
  }
  EXPECT_EQ(r, bitmapRoad ? 0 : 1) << doc.LastMessage();
  EXPECT_EQ(pdfEndPage(doc.pdf), 1);
  if (insertReports) insertReports->assign(doc.log.reports.begin() + static_cast<std::ptrdiff_t>(before), doc.log.reports.end());
  if (!doc.Close()) return Pixels();
  return RenderPage(doc.path, 1, box.dpi, box.antialias);
}

// The print job's settings on a 400-point square page: the vectors
// (conversion flags 0x2001004) or the whole-page bitmap (0x1004, taken when
// the records ask for it).
inline PrintBox JobBox(bool bitmapRoad) {
  PrintBox box;
  box.pageWidth = box.pageHeight = 400;
  box.resolution = 150;
  box.convFlags = bitmapRoad ? 0x1004 : 0x2001004;
  return box;
}

// A 400 x 400 unit picture at 72 units per inch.
inline EmfHeaderSpec Square400(uint16_t handles = 1) {
  EmfHeaderSpec spec;
  spec.bounds = {0, 0, 399, 399};
  spec.frame = {0, 0, 14111, 14111};
  spec.devicePx[0] = spec.devicePx[1] = 400;
  spec.deviceMm[0] = spec.deviceMm[1] = 141;
  spec.handles = handles;
  return spec;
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
