// Opens the input as an import file and imports every page into a memory
// document, each onto a page of its own and then as a template, then the
// bookmarks and the catalog-level objects, and writes the document; every
// font that came along measures and translates a few codes from its records.
#include <cstdint>
#include <vector>

#include "kestrova.h"

namespace {

int32_t Measure(void*, PFNT font, int32_t, const char*, const char*, int32_t, int32_t, uint32_t) {
  static const uint8_t kCodes[] = {0, 1, 0x20, 0x41, 0xFF, 0xFE, 0x80};
  uint16_t out[16];
  fntGetTextWidth(font, kCodes, sizeof kCodes, 1, 2, 100);
  fntGetSpaceWidth(font, 12);
  fntTranslateString2(font, kCodes, sizeof kCodes, out, 16);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so a read one byte too far is caught.
  std::vector<uint8_t> in(data, data + size);
  PPDF pdf = pdfNewPDF();
  if (pdf == nullptr) return 0;
  if (pdfCreateNewPDFA(pdf, nullptr) == 1 &&
      pdfOpenImportBuffer(pdf, in.data(), static_cast<uint32_t>(in.size()), 0, "") == 0) {
    const int32_t pages = pdfGetInPageCount(pdf);
    for (int32_t page = 1; page <= pages && page <= 64; ++page) {
      if (pdfAppend(pdf) != 1) break;
      pdfImportPageEx(pdf, page, 1.0, 1.0);
      pdfEndPage(pdf);
      pdfImportPage(pdf, page);
    }
    pdfImportBookmarks(pdf);
    pdfImportCatalogObjects(pdf);
    pdfEnumDocFonts(pdf, 0, nullptr, Measure);
    pdfCloseFile(pdf);
  }
  pdfDeletePDF(pdf);
  return 0;
}
