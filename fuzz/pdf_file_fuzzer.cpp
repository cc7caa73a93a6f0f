// Opens the input as an import file, asks every query of the exported
// interface, then locates and reads every object and stream it lists.
#include <cstdint>
#include <vector>

#include "foundation/stream.h"
#include "import/pdf_parser.h"
#include "kestrova.h"

using namespace ZADADU;

namespace {

class FuzzImport : public CPDFParser {
 public:
  void Walk() {
    for (uint32_t n = 1; n < GetObjectCount(); ++n) {
      ObjectText object;
      if (!GetObject(n, &object)) continue;
      if (object.body < object.end && *object.body == '<') {
        FilterBuffer data;
        // An empty stream hands back its block too.
        if (ReadStreamDict(n, data, false) >= 0) std::free(data.data);
      }
    }
    for (int32_t page = 0; page <= GetPageCount(); ++page) {
      double box[4];
      for (int32_t code = 0; code < 6; ++code) GetPageBBox(page, code, box);
      GetPageRotate(page);
    }
  }
};

void QueryExports(const std::vector<uint8_t>& in) {
  PPDF pdf = pdfNewPDF();
  if (pdf == nullptr) return;
  if (pdfOpenImportBuffer(pdf, in.data(), static_cast<uint32_t>(in.size()), 0, "") == 0) {
    const int32_t pages = pdfGetInPageCount(pdf);
    pdfGetInPDFVersion(pdf);
    for (int32_t page = 1; page <= pages && page <= 64; ++page) {
      TPDFRect rect;
      for (int32_t box = 0; box < 5; ++box) pdfGetInBBox(pdf, page, box, &rect);
      pdfGetInOrientation(pdf, page);
    }
    const int32_t infos = pdfGetInDocInfoCount(pdf);
    for (int32_t i = 0; i < infos; ++i) {
      int32_t key, unicode;
      const char* name;
      const void* value;
      pdfGetInDocInfoEx(pdf, i, &key, &name, &value, &unicode);
    }
    for (int32_t key = 0; key < 9; ++key) {
      uint16_t* value;
      pdfGetInDocInfo(pdf, key, &value);
    }
    TPDFPrintSettings settings;
    pdfGetInPrintSettings(pdf, &settings);
    pdfGetInIsCollection(pdf);
    pdfGetInIsXFAForm(pdf);
    pdfGetInIsSigned(pdf);
    const int32_t dests = pdfGetInNamedDestCount(pdf);
    for (int32_t i = 0; i < dests && i < 4096; ++i) {
      TPDFNamedDest dest;
      pdfGetInNamedDest(pdf, i, &dest);
    }
  }
  pdfDeletePDF(pdf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so a read one byte too far is caught.
  std::vector<uint8_t> in(data, data + size);
  FuzzImport importer;
  CStream stream(128);
  stream.SetBuffer(in.data(), static_cast<uint32_t>(in.size()));
  if (importer.Open(stream, 0, "", true) == 0) importer.Walk();
  QueryExports(in);
  return 0;
}
