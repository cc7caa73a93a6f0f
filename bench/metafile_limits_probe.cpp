// Time, peak memory and output size of one costly metafile placed on a
// page through pdfInsertMetafileExtEx; one case per run, so the peak is
// that case's own:
//   bench_metafile_limits png-text|saves|ellipses|overlapping-ellipses|long-path [OUT.pdf]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "probe_measure.h"
#include "support/costly_metafiles.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s png-text|saves|ellipses|overlapping-ellipses|long-path [OUT.pdf]\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const std::string out = argc > 2 ? argv[2] : "/tmp/bench-metafile-limits.pdf";
  std::vector<uint8_t> emf;
  if (name == "png-text")
    emf = zizi_test::PngTextClaimEmf(0x45000000);
  else if (name == "saves")
    emf = zizi_test::SavesUnderRegionEmf(50, 40, 100000);
  else if (name == "ellipses")
    emf = zizi_test::HugeClipEllipsesEmf(512);
  else if (name == "overlapping-ellipses")
    emf = zizi_test::OverlappingClipEllipsesEmf(512);
  else if (name == "long-path")
    emf = zizi_test::LongPathEmf(10000000);
  else
    return 2;

  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  int32_t inserted = -1, closed = 0;
  if (pdfCreateNewPDFA(pdf, out.c_str()) == 1 && pdfAppend(pdf) == 1) {
    inserted = pdfInsertMetafileExtEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), nullptr, 0, 0, 595, 476);
    pdfEndPage(pdf);
    closed = pdfCloseFile(pdf);
  }
  pdfDeletePDF(pdf);
  const double seconds = measure.Seconds();
  std::error_code ec;
  const auto size = std::filesystem::file_size(out, ec);
  std::printf("%s: metafile %zu bytes, insert %d, file written %d, %.3f s, peak RSS %.1f MB, output %.3f MB\n",
              name.c_str(), emf.size(), inserted, closed, seconds, zizi_bench::ProbeMeasure::PeakRssMb(),
              ec ? 0.0 : static_cast<double>(size) / (1 << 20));
  return inserted >= 0 && closed == 1 ? 0 : 1;
}
