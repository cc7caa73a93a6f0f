// A metafile placed on a new page as the print job places it: the front
// end's engine settings (frontend/Settings.h), the page turned when the
// picture is at least as wide as tall, the picture filling the page
// (frontend/PDFGeneratorUnit.cpp).
#pragma once

#include "kestrova.h"

namespace zizi_test {

// The front end's engine settings, in its order.
inline void SetPrintJobSettings(PPDF pdf) {
  pdfSetCompressionFilter(pdf, 0);
  pdfSetCompressionLevel(pdf, 1);
  pdfSetJPEGQuality(pdf, 70);
  pdfSetResolution(pdf, 150);
  pdfSetColorSpace(pdf, 0);
  pdfSetMetaConvFlags(pdf, 0x1004);
  pdfSetPageCoords(pdf, 1);
  pdfSetPageMode(pdf, 0);
  pdfSetPageLayout(pdf, 0);
  pdfSetPageFormat(pdf, 1);
}

// The settings, then the metafile on a new page: pdfInsertMetafile's
// result; -1 when no page could be added.
inline int32_t InsertAsPrintJob(PPDF pdf, const char* file) {
  SetPrintJobSettings(pdf);
  if (pdfAppend(pdf) != 1) return -1;
  TRectL bounds{};
  pdfGetLogMetafileSize(pdf, file, &bounds);
  pdfSetOrientationEx(pdf, bounds.right < bounds.bottom ? 0 : 90);
  return pdfInsertMetafile(pdf, file, 0, 0, pdfGetPageWidth(pdf), pdfGetPageHeight(pdf));
}

}  // namespace zizi_test
