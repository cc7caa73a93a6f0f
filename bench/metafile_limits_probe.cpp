// Time, peak memory and output size of one costly metafile placed on a
// page through pdfInsertMetafileExtEx; one case per run, so the peak is
// that case's own:
//   bench_metafile_limits png-text|saves|ellipses|overlapping-ellipses|long-path|region-only|clip-or|clip-restore|
//                         offset-300|restore-300|offset-3000|path-or-2000|path-or-4000|path-diff-3000|
//                         exclude-500|ellipse-intersect-2000|ellipse-copy-3000|wmf-exclude-500|
//                         deep-saves|comb-or|comb-xor|comb-diff [OUT.pdf] [vectors|bitmap]
// With "vectors" or "bitmap" the print job's settings apply, on the vectors
// or on the whole-page bitmap (the clip cases then end with an R2_NOT
// SETROP2 record, so that the bitmap is taken).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "probe_measure.h"
#include "support/costly_metafiles.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CASE [OUT.pdf] [vectors|bitmap]\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const std::string out = argc > 2 ? argv[2] : "/tmp/bench-metafile-limits.pdf";
  const bool bitmap = argc > 3 && std::strcmp(argv[3], "bitmap") == 0;
  const bool printJob = bitmap || (argc > 3 && std::strcmp(argv[3], "vectors") == 0);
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
  else if (name == "region-only")
    emf = zizi_test::ClipReselectedEmf(4000, zizi_test::ClipRound::kOr, 1, true, bitmap);
  else if (name == "clip-or")
    emf = zizi_test::ClipReselectedEmf(4000, zizi_test::ClipRound::kOr, 2000, true, bitmap);
  else if (name == "clip-restore")
    emf = zizi_test::ClipReselectedEmf(4000, zizi_test::ClipRound::kNullCopy, 4000, true, bitmap);
  else if (name == "offset-300")
    emf = zizi_test::ClipReselectedEmf(300, zizi_test::ClipRound::kOffset, 300, false, bitmap);
  else if (name == "restore-300")
    emf = zizi_test::ClipReselectedEmf(300, zizi_test::ClipRound::kNullCopy, 150, false, bitmap);
  else if (name == "offset-3000")
    emf = zizi_test::ClipReselectedEmf(3000, zizi_test::ClipRound::kOffset, 10000, false, bitmap);
  else if (name == "path-or-2000")
    emf = zizi_test::SquareRoundsEmf(zizi_test::SquareRounds::kPathOr, 2000, bitmap);
  else if (name == "path-or-4000")
    emf = zizi_test::SquareRoundsEmf(zizi_test::SquareRounds::kPathOr, 4000, bitmap);
  else if (name == "path-diff-3000")
    emf = zizi_test::SquareRoundsEmf(zizi_test::SquareRounds::kPathDiff, 3000, bitmap);
  else if (name == "exclude-500")
    emf = zizi_test::SquareRoundsEmf(zizi_test::SquareRounds::kExclude, 500, bitmap);
  else if (name == "ellipse-intersect-2000")
    emf = zizi_test::SquareRoundsEmf(zizi_test::SquareRounds::kEllipseIntersect, 2000, bitmap);
  else if (name == "ellipse-copy-3000")
    emf = zizi_test::SquareRoundsEmf(zizi_test::SquareRounds::kEllipseCopy, 3000, bitmap);
  else if (name == "wmf-exclude-500")
    emf = zizi_test::ExclusionRoundsWmf(500, true, bitmap);
  else if (name == "deep-saves")
    emf = zizi_test::SavesThenSquareEmf(300000);
  else if (name == "comb-or")
    emf = zizi_test::CombClipEmf(zizi_test::CombForm::kPath, 2);
  else if (name == "comb-xor")
    emf = zizi_test::CombClipEmf(zizi_test::CombForm::kPath, 3);
  else if (name == "comb-diff")
    emf = zizi_test::CombClipEmf(zizi_test::CombForm::kPath, 4);
  else
    return 2;
  // The pictures of square rounds are 1000 units on a side, on a page of
  // 750 points.
  const bool squares = name.rfind("path-", 0) == 0 || name.rfind("exclude", 0) == 0 ||
                       name.rfind("ellipse", 0) == 0 || name.rfind("wmf", 0) == 0;

  // The picture itself, to look at with other tools.
  if (const char* keep = std::getenv("ZIZI_PROBE_KEEP_EMF")) {
    if (std::FILE* f = std::fopen(keep, "wb")) {
      std::fwrite(emf.data(), 1, emf.size(), f);
      std::fclose(f);
    }
  }
  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  int32_t inserted = -1, closed = 0;
  if (pdfCreateNewPDFA(pdf, out.c_str()) == 1 && pdfAppend(pdf) == 1) {
    if (printJob) {
      pdfSetResolution(pdf, 150);
      pdfSetCompressionFilter(pdf, 0);
      pdfSetPageCoords(pdf, 1);
      pdfSetMetaConvFlags(pdf, bitmap ? 0x1004 : 0x2001004);
    }
    if (squares) {
      pdfSetPageWidth(pdf, 750);
      pdfSetPageHeight(pdf, 750);
    }
    inserted = pdfInsertMetafileExtEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), nullptr, 0, 0,
                                      squares ? 750 : 595, squares ? 750 : 476);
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
