// Time, peak memory and output size of one costly metafile placed on a
// page through pdfInsertMetafileExtEx; one case per run, so the peak is
// that case's own:
//   bench_metafile_limits png-text|saves|ellipses|overlapping-ellipses|long-path|region-only|clip-or|clip-restore|
//                         offset-300|restore-300|offset-3000|path-or-2000|path-or-4000|path-diff-3000|
//                         exclude-500|ellipse-intersect-2000|ellipse-copy-3000|wmf-exclude-500|
//                         deep-saves|comb-or|comb-xor|comb-diff|crossed-paths|crossed-paths-control|
//                         crossed-regions|crossed-regions-control|bezier-clip|narrowing-saves|
//                         narrowing-saves-control|narrowing-saves-wmf|narrowing-saves-wmf-control|
//                         ellipse-2000|metargn-2000|offset-1000|frame-offset-1000|path-xor-2000|region-xor-2000|
//                         path-diff-2000|ellipse-holes-2000 [OUT.pdf] [vectors|bitmap]
// With "vectors" or "bitmap" the print job's settings apply, on the vectors
// or on the whole-page bitmap (the clip cases then end with an R2_NOT
// SETROP2 record, so that the bitmap is taken).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kestrova.h"
#include "probe_measure.h"
#include "support/costly_metafiles.h"

// Looks the case name up in a table of generators, builds that one metafile in memory, and inserts
// it from there into a fresh one-page document. The picture is made before the clock starts, so
// the printed seconds cover engine work from creating the document to deleting it. Calls into the
// engine run in a fixed order: create, append a page, settings and page size, insert, end page,
// close, delete. Exit code 2 means a missing or unknown case, 1 a failed insert or close, and 0 a
// written file.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CASE [OUT.pdf] [vectors|bitmap]\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const std::string out = argc > 2 ? argv[2] : "/tmp/bench-metafile-limits.pdf";
  const bool bitmap = argc > 3 && std::strcmp(argv[3], "bitmap") == 0;
  // Any other third word leaves both flags false, and the engine then keeps its default settings.
  // To pass a mode, OUT.pdf has to be given too, since arguments are read by position.
  const bool printJob = bitmap || (argc > 3 && std::strcmp(argv[3], "vectors") == 0);
  using namespace zizi_test;
  // Each picture, and whether it goes on the square page of 750 points (the
  // pictures of square rounds are 1000 units on a side, the crossed combs
  // 2004) or on a page of 595 x 476.
  using Picture = std::function<std::vector<uint8_t>()>;
  struct Case {
    // Deferred, so that building the table creates no picture. Only the chosen case allocates its
    // bytes, which keeps the others out of the peak.
    Picture make;
    bool squarePage;
  };
  // Lambdas with [=] copy the bitmap flag into the picture; those with [] build the same bytes in
  // every mode. A control case repeats its partner's size with one argument changed, for example
  // 100000 saves with true against 100000 with false, so the two runs can be compared. Keys must
  // stay unique: std::map keeps the first of two equal names and drops the other silently.
  const std::map<std::string, Case> pictures = {
      {"png-text", {[] { return PngTextClaimEmf(0x45000000); }, false}},
      {"saves", {[] { return SavesUnderRegionEmf(50, 40, 100000); }, false}},
      {"ellipses", {[] { return HugeClipEllipsesEmf(512); }, true}},
      {"overlapping-ellipses", {[] { return OverlappingClipEllipsesEmf(512); }, false}},
      {"long-path", {[] { return LongPathEmf(10000000); }, false}},
      {"region-only", {[=] { return ClipReselectedEmf(4000, ClipRound::kOr, 1, true, bitmap); }, false}},
      {"clip-or", {[=] { return ClipReselectedEmf(4000, ClipRound::kOr, 2000, true, bitmap); }, false}},
      {"clip-restore", {[=] { return ClipReselectedEmf(4000, ClipRound::kNullCopy, 4000, true, bitmap); }, false}},
      {"offset-300", {[=] { return ClipReselectedEmf(300, ClipRound::kOffset, 300, false, bitmap); }, false}},
      {"restore-300", {[=] { return ClipReselectedEmf(300, ClipRound::kNullCopy, 150, false, bitmap); }, false}},
      {"offset-3000", {[=] { return ClipReselectedEmf(3000, ClipRound::kOffset, 10000, false, bitmap); }, false}},
      {"path-or-2000", {[=] { return SquareRoundsEmf(SquareRounds::kPathOr, 2000, bitmap); }, true}},
      {"path-or-4000", {[=] { return SquareRoundsEmf(SquareRounds::kPathOr, 4000, bitmap); }, true}},
      {"path-diff-2000", {[=] { return SquareRoundsEmf(SquareRounds::kPathDiff, 2000, bitmap); }, true}},
      {"ellipse-holes-2000", {[=] { return SquareRoundsEmf(SquareRounds::kEllipseHoles, 2000, bitmap); }, true}},
      {"path-diff-3000", {[=] { return SquareRoundsEmf(SquareRounds::kPathDiff, 3000, bitmap); }, true}},
      {"path-xor-2000", {[=] { return SquareRoundsEmf(SquareRounds::kPathXor, 2000, bitmap); }, true}},
      {"region-xor-2000", {[=] { return SquareRoundsEmf(SquareRounds::kRegionXor, 2000, bitmap); }, true}},
      {"exclude-500", {[=] { return SquareRoundsEmf(SquareRounds::kExclude, 500, bitmap); }, true}},
      {"ellipse-intersect-2000", {[=] { return SquareRoundsEmf(SquareRounds::kEllipseIntersect, 2000, bitmap); }, true}},
      {"ellipse-copy-3000", {[=] { return SquareRoundsEmf(SquareRounds::kEllipseCopy, 3000, bitmap); }, true}},
      {"ellipse-2000", {[=] { return SquareRoundsEmf(SquareRounds::kEllipse, 2000, bitmap); }, true}},
      {"metargn-2000", {[=] { return SquareRoundsEmf(SquareRounds::kEllipseMetaRgn, 2000, bitmap); }, true}},
      {"offset-1000", {[=] { return SquareRoundsEmf(SquareRounds::kEllipseOffset, 1000, bitmap); }, true}},
      {"frame-offset-1000", {[=] { return SquareRoundsEmf(SquareRounds::kFrameOffset, 1000, bitmap); }, true}},
      {"wmf-exclude-500", {[=] { return ExclusionRoundsWmf(500, true, bitmap); }, true}},
      {"deep-saves", {[] { return SavesThenSquareEmf(300000); }, false}},
      {"narrowing-saves", {[=] { return NarrowingSavesEmf(100000, true, bitmap); }, true}},
      {"narrowing-saves-control", {[=] { return NarrowingSavesEmf(100000, false, bitmap); }, true}},
      {"narrowing-saves-wmf", {[=] { return NarrowingSavesWmf(60000, true, bitmap); }, true}},
      {"narrowing-saves-wmf-control", {[=] { return NarrowingSavesWmf(60000, false, bitmap); }, true}},
      {"comb-or", {[] { return CombClipEmf(CombForm::kPath, 2); }, false}},
      {"comb-xor", {[] { return CombClipEmf(CombForm::kPath, 3); }, false}},
      {"comb-diff", {[] { return CombClipEmf(CombForm::kPath, 4); }, false}},
      {"crossed-paths", {[=] { return CrossedCombsEmf(CrossedCombs::kPaths, bitmap); }, true}},
      {"crossed-paths-control", {[=] { return CrossedCombsEmf(CrossedCombs::kPathControl, bitmap); }, true}},
      {"crossed-regions", {[=] { return CrossedCombsEmf(CrossedCombs::kRegions, bitmap); }, true}},
      {"crossed-regions-control", {[=] { return CrossedCombsEmf(CrossedCombs::kRegionControl, bitmap); }, true}},
      {"bezier-clip", {[=] { return BezierClipPathEmf(2000, bitmap); }, true}},
  };
  const auto found = pictures.find(name);
  // Returns before any document is created, so a mistyped name leaves an earlier output file
  // untouched.
  if (found == pictures.end()) return 2;
  const std::vector<uint8_t> emf = found->second.make();
  const bool squares = found->second.squarePage;
  // The picture itself, to look at with other tools.
  if (const char* keep = std::getenv("ZIZI_PROBE_KEEP_EMF")) {
    // Written before the clock starts, so keeping a copy does not add to the time. A path that
    // cannot be opened is skipped and the measurement still runs.
    if (std::FILE* f = std::fopen(keep, "wb")) {
      std::fwrite(emf.data(), 1, emf.size(), f);
      std::fclose(f);
    }
  }
  // The clock starts at construction, after the picture is built. The peak is different: it is the
  // highest value since the process began, so it includes the generator's work and the metafile's
  // own bytes.
  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  // These values remain if creating the document or appending the page fails, and they make the
  // exit code 1.
  int32_t inserted = -1, closed = 0;
  if (pdfCreateNewPDFA(pdf, out.c_str()) == 1 && pdfAppend(pdf) == 1) {
    if (printJob) {
      pdfSetResolution(pdf, 150);
      pdfSetCompressionFilter(pdf, 0);
      pdfSetPageCoords(pdf, 1);
      // The two values differ only in bit 0x2000000, which is set for vectors and clear for the
      // bitmap.
      pdfSetMetaConvFlags(pdf, bitmap ? 0x1004 : 0x2001004);
    }
    // The page matches the 750 x 750 given to the insert, so a picture 1000 units wide comes out
    // at 0.75 points a unit. For the other cases the page size is not set here.
    if (squares) {
      pdfSetPageWidth(pdf, 750);
      pdfSetPageHeight(pdf, 750);
    }
    inserted = pdfInsertMetafileExtEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), nullptr, 0, 0,
                                      squares ? 750 : 595, squares ? 750 : 476);
    pdfEndPage(pdf);
    // Closed even after a negative insert result, so the report line still shows what was written.
    closed = pdfCloseFile(pdf);
  }
  pdfDeletePDF(pdf);
  // Taken after the delete, so freeing the document counts, but before the output file is
  // examined.
  const double seconds = measure.Seconds();
  std::error_code ec;
  // With the error code overload a missing output does not throw; ec is set and the size prints as
  // 0. Otherwise bytes are divided by 1048576, so 3145728 bytes print as 3.000 MB.
  const auto size = std::filesystem::file_size(out, ec);
  std::printf("%s: metafile %zu bytes, insert %d, file written %d, %.3f s, peak RSS %.1f MB, output %.3f MB\n",
              name.c_str(), emf.size(), inserted, closed, seconds, zizi_bench::ProbeMeasure::PeakRssMb(),
              ec ? 0.0 : static_cast<double>(size) / (1 << 20));
  return inserted >= 0 && closed == 1 ? 0 : 1;
}
