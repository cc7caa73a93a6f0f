// Time and peak memory of the walks of a page whose Helvetica fonts have
// costly ToUnicode maps, one case per run:
//   bench_tounicode_ranges [REPEATS [OUT.pdf]]
// one font whose map repeats the full range <0000> <FFFF> <0041> (a small
// stream naming 65536 codes each time) REPEATS times, 300 by default (7 KB
// of map; 1 gives the baseline of one range);
//   bench_tounicode_ranges long FONTS [own [OUT.pdf]]
// FONTS fonts (1 by default) sharing one map whose range <0000> <FFFF> has
// a destination of 512 units, or each with a map of its own ("own").
// Each case walks the page by pdfParseContent without (flags 0) and with
// Unicode text (flags 1), then by the page-text walk.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrova.h"
#include "probe_files.h"
#include "probe_measure.h"
#include "support/shared_object_files.h"

namespace {

const char* const kMapStart =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
const char* const kMapEnd = "endcmap CMapName currentdict /CMap defineresource pop end end";

std::string RepeatedRanges(int repeats) {
  std::string map = kMapStart;
  for (int done = 0; done < repeats; done += 100) {
    const int n = repeats - done < 100 ? repeats - done : 100;
    map += std::to_string(n) + " beginbfrange\n";
    for (int i = 0; i < n; ++i) map += "<0000> <FFFF> <0041>\n";
    map += "endbfrange\n";
  }
  return map + kMapEnd;
}

std::string LongDestination() {
  std::string map = std::string(kMapStart) + "1 beginbfrange\n<0000> <FFFF> <";
  for (int i = 0; i < 512; ++i) map += "0041";
  return map + ">\nendbfrange\n" + kMapEnd;
}

}  // namespace

int main(int argc, char** argv) {
  const bool longMaps = argc > 1 && std::strcmp(argv[1], "long") == 0;
  int fonts = 1, repeats = 300;
  bool ownMaps = false;
  std::string out = "/tmp/bench-tounicode-ranges.pdf";
  if (longMaps) {
    fonts = argc > 2 ? std::atoi(argv[2]) : 1;
    ownMaps = argc > 3 && std::strcmp(argv[3], "own") == 0;
    if (argc > 4) out = argv[4];
  } else {
    repeats = argc > 1 ? std::atoi(argv[1]) : 300;
    if (argc > 2) out = argv[2];
  }
  if (fonts < 1 || fonts > 1000) return 2;
  const std::string source = out + ".source.pdf";
  const std::string pdfBytes = zizi_test::HelveticaMapsFile(fonts, ownMaps, longMaps ? LongDestination() : RepeatedRanges(repeats));
  zizi_bench::WriteFile(source, pdfBytes);

  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  std::string last;
  pdfSetOnErrorProc(pdf, &last, zizi_bench::KeepLastReport);
  int32_t walkBytes = -9, walk = -9, stack = -9, steps = 0, closed = 0;
  size_t shown = 0, units = 0;
  double walkedBytes = 0, walked = 0;
  bool opened = false;
  if (zizi_bench::OpenPageContent(pdf, out, source, &opened)) {
    TPDFParseInterface bytes{};
    bytes.ShowTextBytes = [](void* d, int32_t, const double*, const uint8_t*, int32_t n, double) {
      *static_cast<size_t*>(d) += static_cast<size_t>(n);
      return 0;
    };
    walkBytes = pdfParseContent(pdf, &shown, &bytes, 0);
    walkedBytes = measure.Seconds();
    TPDFParseInterface t{};
    t.ShowTextUnicode = [](void* d, int32_t, const double*, const uint16_t*, int32_t n, double, uint8_t) {
      *static_cast<size_t*>(d) += static_cast<size_t>(n);
      return 0;
    };
    walk = pdfParseContent(pdf, &units, &t, 1);
    walked = measure.Seconds();
    steps = zizi_bench::PageTextSteps(pdf, &stack);
    pdfEndPage(pdf);
  }
  if (opened) closed = pdfCloseFile(pdf);
  pdfDeletePDF(pdf);
  if (longMaps)
    std::printf("%d fonts, %s 512-unit map (%zu bytes): ", fonts, ownMaps ? "each its own" : "one shared",
                pdfBytes.size());
  else
    std::printf("%d ranges (%zu bytes): ", repeats, pdfBytes.size());
  std::printf("byte walk %d (%zu bytes) at %.3f s, Unicode walk %d (%zu units) at %.3f s, page text %d (%d steps), "
              "file written %d, %.3f s, peak RSS %.1f MB%s%s\n",
              walkBytes, shown, walkedBytes, walk, units, walked, stack, steps, closed, measure.Seconds(),
              zizi_bench::ProbeMeasure::PeakRssMb(), last.empty() ? "" : "; last report: ", last.c_str());
  return closed == 1 ? 0 : 1;
}
