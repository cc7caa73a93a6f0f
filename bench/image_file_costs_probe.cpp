// Time and peak memory of inserting one small image file that costs far
// more than its bytes, one case per run so that the peak is the case's own:
//   bench_image_file_costs CASE [FILTER]
// rle8, rle4: a 64-byte RLE BMP claiming 16384 x 16384, placed 100 x 100;
// bitfields16, bitfields32: a 70-byte bit-field BMP claiming the same;
// tiff-tile: a 231-byte 8 x 1 gray TIFF whose tile is 0xA8A8A8A8 wide,
//   placed 100 x 100;
// png-tall: a 1 x 400,000 RGBA PNG of zeros (2 KB), placed 500 x 100;
// rle8-runs: an RLE8 BMP claiming 15600 x 15700 with 60,000 bytes of runs;
// rle8-small: 4096 x 4096 from 64 bytes;
// tiff-codec, tiff-zstd: a 10-byte strip claiming 16384 x 15000 gray under
//   compression 12345 or ZSTD; tiff-codec-rgb16: 32 KB claiming 16384 x
//   16000 16-bit RGB under 12345.
// FILTER is the document's compression filter (pdfSetCompressionFilter,
// default 0, Flate). Prints the insert's result, whether a document was
// still open, the page and the file closed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kestrova.h"
#include "probe_measure.h"
#include "support/claim_images.h"

namespace {

struct CostRun {
  int32_t inserted = -9, open = 0, ended = 0, closed = 0;
  std::string last;
};

int32_t CollectCostMessage(void* data, int32_t, const char* message, int32_t) {
  static_cast<CostRun*>(data)->last = message;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "rle8";
  const int32_t filter = argc > 2 ? std::atoi(argv[2]) : 0;
  std::string bytes, extension;
  double width = 100, height = 100;
  if (name == "rle8" || name == "rle4") {
    bytes = zizi_test::ClaimingRleBmp(name == "rle8" ? 8 : 4, 16384);
    extension = ".bmp";
  } else if (name == "bitfields16" || name == "bitfields32") {
    bytes = zizi_test::ClaimingBitfieldsBmp(name == "bitfields16" ? 16 : 32, 16384);
    extension = ".bmp";
  } else if (name == "tiff-tile") {
    bytes = zizi_test::TiledTiff(0xA8A8A8A8u);
    extension = ".tif";
  } else if (name == "rle8-runs") {
    bytes = zizi_test::RunsRleBmp(15600, 15700, 60000);
    extension = ".bmp";
  } else if (name == "rle8-small") {
    bytes = zizi_test::ClaimingRleBmp(8, 4096);
    extension = ".bmp";
  } else if (name == "tiff-codec" || name == "tiff-zstd" || name == "tiff-codec-rgb16") {
    const bool rgb = name == "tiff-codec-rgb16";
    bytes = zizi_test::StripTiff(16384, rgb ? 16000 : 15000, rgb ? 3 : 1, rgb ? 16 : 8,
                                 name == "tiff-zstd" ? 50000 : 12345, rgb ? 32768 : 10);
    extension = ".tif";
  } else if (name == "png-tall") {
    bytes = zizi_test::TallPng(400000);
    extension = ".png";
    width = 500;
  } else {
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    return 2;
  }
  const std::string out = "/tmp/bench-image-file-costs-" + name + ".pdf", image = out + extension;
  std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  CostRun run;
  pdfSetOnErrorProc(pdf, &run, CollectCostMessage);
  if (pdfCreateNewPDFA(pdf, out.c_str()) == 1 && pdfSetCompressionFilter(pdf, filter) == 1 && pdfAppend(pdf) == 1) {
    run.inserted = pdfInsertImage(pdf, 0, 0, width, height, image.c_str());
    run.open = pdfHaveOpenDoc(pdf);
    run.ended = pdfEndPage(pdf);
    run.closed = pdfCloseFile(pdf);
  }
  pdfDeletePDF(pdf);
  std::printf("%s (%zu bytes, filter %d): insert %d, open %d, page ended %d, file written %d, %.3f s, peak RSS %.1f MB%s%s\n",
              name.c_str(), bytes.size(), filter, run.inserted, run.open, run.ended, run.closed, measure.Seconds(),
              zizi_bench::ProbeMeasure::PeakRssMb(), run.last.empty() ? "" : "; last report: ", run.last.c_str());
  return run.closed == 1 ? 0 : 1;
}
