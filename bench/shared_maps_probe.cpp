// Time and peak memory of the walks of a page whose fonts share a costly
// CMap or ToUnicode map, of the conformance check over a ToUnicode range,
// and of a CMap of scattered code spaces; one case per run:
//   bench_shared_maps cmap-chain [FONTS [CHAIN]]   (50 fonts, a chain of 16 CMaps of 1 MiB)
//   bench_shared_maps levels [CHAIN [LINES]]       (a font over each of 16 CMaps of 1 MiB in a chain)
//   bench_shared_maps tounicode [FONTS [LINES]]    (10 fonts, 1,000,000 lines)
//   bench_shared_maps check LOW TEXT               (one bfrange <LOW> <FFFF> <TEXT>; TEXT "long": 512 units)
//   bench_shared_maps spaces [SCATTERED [BYTES]]   (256 ranges, 1,000,000 bytes)
//   bench_shared_maps mixed                        (one small map shared by fonts of three kinds)
//   bench_shared_maps make OUT CASE [...]          (only writes the file of CASE to OUT)
//   bench_shared_maps walk FILE                    (only imports FILE and walks its first page)
// make and walk measure as a user would: one program writes the file, another
// only reads it (run the walk under /usr/bin/time -v).
// The walks: pdfComputeBBox (flags 8), pdfParseContent (flags 3) and the
// page text; the check: import, pdfCheckConformance(0, 0x10000000) and
// pdfCloseFile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kestrova.h"
#include "probe_files.h"
#include "probe_measure.h"
#include "support/shared_object_files.h"

namespace {

int Arg(int argc, char** argv, int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; }

// The source file of a case whose name is argv[1], its numbers behind it;
// empty for an unknown case.
std::string CaseFile(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "cmap-chain") return zizi_test::CMapChainFile(Arg(argc, argv, 2, 50), Arg(argc, argv, 3, 16), 65536);
  if (kind == "levels") return zizi_test::CMapLevelsFile(Arg(argc, argv, 2, 16), Arg(argc, argv, 3, 65536), false);
  if (kind == "tounicode") return zizi_test::SharedToUnicodeFile(Arg(argc, argv, 2, 10), Arg(argc, argv, 3, 1000000));
  if (kind == "check" && argc > 3) {
    std::string text = argv[3];
    if (text == "long")
      for (text.clear(); text.size() < 2048;) text += "0041";
    return zizi_test::IdentityRangeFile(argv[2], text);
  }
  if (kind == "spaces") return zizi_test::ScatteredCodeSpaceFile(Arg(argc, argv, 2, 256), Arg(argc, argv, 3, 1000000));
  if (kind == "mixed") return zizi_test::MixedFontsMapFile();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "make" && argc > 3) {
    const std::string bytes = CaseFile(argc - 2, argv + 2);
    if (bytes.empty()) return 2;
    zizi_bench::WriteFile(argv[2], bytes);
    std::printf("%s: %zu bytes\n", argv[2], bytes.size());
    return 0;
  }
  const std::string out = "/tmp/bench-shared-maps.pdf";
  std::string source = out + ".source.pdf";
  std::string bytes;
  if (kind == "walk" && argc > 2) {
    source = argv[2];
  } else {
    bytes = CaseFile(argc, argv);
    if (bytes.empty()) {
      std::fprintf(stderr, "usage: bench_shared_maps cmap-chain|levels|tounicode|check LOW TEXT|spaces [...], "
                           "make OUT CASE [...], walk FILE\n");
      return 2;
    }
    zizi_bench::WriteFile(source, bytes);
  }

  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  std::string last;
  pdfSetOnErrorProc(pdf, &last, zizi_bench::KeepLastReport);
  int32_t box = -9, parsed = -9, stack = -9, steps = 0, checked = -9, closed = 0;
  bool opened = false;
  if (kind == "check") {
    opened = pdfCreateNewPDFA(pdf, out.c_str()) == 1 && pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr) == 0;
    if (opened && pdfAppend(pdf) == 1 && pdfImportPageEx(pdf, 1, 1.0, 1.0) >= 0 && pdfEndPage(pdf) == 1)
      checked = pdfCheckConformance(pdf, 0, 0x10000000, nullptr, nullptr, nullptr);
  } else if (zizi_bench::OpenPageContent(pdf, out, source, &opened)) {
    TPDFRect rect{};
    box = pdfComputeBBox(pdf, &rect, 8);
    TPDFParseInterface callbacks{};
    parsed = pdfParseContent(pdf, nullptr, &callbacks, 3);
    steps = zizi_bench::PageTextSteps(pdf, &stack);
    pdfEndPage(pdf);
  }
  closed = zizi_bench::CloseAndDelete(pdf, opened);
  std::printf("%s (%zu bytes): box %d, parse %d, page text %d (%d steps), check %d, file written %d, %.3f s, "
              "peak RSS %.1f MB%s%s\n",
              kind.c_str(), bytes.size(), box, parsed, stack, steps, checked, closed, measure.Seconds(),
              zizi_bench::ProbeMeasure::PeakRssMb(), last.empty() ? "" : "; last report: ", last.c_str());
  return closed == 1 ? 0 : 1;
}
