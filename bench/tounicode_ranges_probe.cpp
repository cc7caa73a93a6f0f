// Time and peak memory of the first walk and the page text of a page whose
// font's ToUnicode map repeats the full range <0000> <FFFF> <0041> (a small
// stream naming 65536 codes each time), one case per run:
//   bench_tounicode_ranges [REPEATS [OUT.pdf]]
// REPEATS defaults to 300 (7 KB of map); 1 gives the baseline of one range.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrova.h"
#include "probe_files.h"
#include "probe_measure.h"
#include "support/content_pdf.h"

namespace {

std::string ToUnicode(int repeats) {
  std::string map =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  for (int done = 0; done < repeats; done += 100) {
    const int n = repeats - done < 100 ? repeats - done : 100;
    map += std::to_string(n) + " beginbfrange\n";
    for (int i = 0; i < n; ++i) map += "<0000> <FFFF> <0041>\n";
    map += "endbfrange\n";
  }
  return map + "endcmap CMapName currentdict /CMap defineresource pop end end";
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::string out = argc > 2 ? argv[2] : "/tmp/bench-tounicode-ranges.pdf";
  const std::string source = out + ".source.pdf";
  // A simple font: its codes are read through the map as a Type 0 font's are.
  zizi_test::ContentPdfSpec page;
  page.width = page.height = 300;
  page.resources = "/Font << /F1 5 0 R >>";
  page.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>",
                  zizi_test::StreamObject("", ToUnicode(repeats))};
  const std::string pdfBytes = zizi_test::ContentPdf("BT /F1 12 Tf 10 100 Td (Hello) Tj ET", page);
  zizi_bench::WriteFile(source, pdfBytes);

  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  std::string last;
  pdfSetOnErrorProc(pdf, &last, zizi_bench::KeepLastReport);
  int32_t walk = -9, stack = -9, steps = 0, closed = 0;
  size_t units = 0;
  double walked = 0;
  bool opened = false;
  if (zizi_bench::OpenPageContent(pdf, out, source, &opened)) {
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
  std::printf("%d ranges (%zu bytes): walk %d (%zu units) at %.3f s, page text %d (%d steps), file written %d, "
              "%.3f s, peak RSS %.1f MB%s%s\n",
              repeats, pdfBytes.size(), walk, units, walked, stack, steps, closed, measure.Seconds(),
              zizi_bench::ProbeMeasure::PeakRssMb(), last.empty() ? "" : "; last report: ", last.c_str());
  return closed == 1 ? 0 : 1;
}
