// Time and peak memory of the measure (pdfComputeBBox, flags 8) and the page
// text of a page whose Type 0 font (no program) reads its string by an
// embedded CMap of many code space ranges, one case per run:
//   bench_cmap_code_spaces ranges [N]  N one-code four-byte ranges, each
//                                      code shown once (N defaults to 10000)
//   bench_cmap_code_spaces spaces [N]  N ranges <FFFFFFFF> <FFFFFFFF>, then
//                                      <FF> <FF> and cidrange <00> <FE> 1,
//                                      showing N zero bytes (20000; try 100000)
#include <cstdio>
#include <cstdlib>
#include <string>

#include <zlib.h>

#include "kestrova.h"
#include "probe_files.h"
#include "probe_measure.h"
#include "support/pdf_builder.h"

namespace {

std::string Hex8(unsigned v) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// Code space ranges in blocks of at most 100, as CMaps write them: one code
// each, distinct (0, 1, 2...) or all <FFFFFFFF>.
std::string SpaceBlocks(int n, bool distinct) {
  std::string out;
  for (int done = 0; done < n; done += 100) {
    const int count = n - done < 100 ? n - done : 100;
    out += std::to_string(count) + " begincodespacerange\n";
    for (int i = 0; i < count; ++i) {
      const std::string code = distinct ? Hex8(static_cast<unsigned>(done + i)) : "FFFFFFFF";
      out += "<" + code + "> <" + code + ">\n";
    }
    out += "endcodespacerange\n";
  }
  return out;
}

// A Flate stream object of the data, as small files hold such content.
std::string FlateStream(const std::string& entries, const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  packed.resize(size);
  return "<< " + entries + " /Filter /FlateDecode /Length " + std::to_string(size) + " >>\nstream\n" + packed +
         "\nendstream";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "ranges";
  const bool scattered = kind == "ranges";
  const int n = argc > 2 ? std::atoi(argv[2]) : scattered ? 10000 : 20000;
  if ((kind != "ranges" && kind != "spaces") || n <= 0 || (scattered && n > 65536)) {
    std::fprintf(stderr, "usage: bench_cmap_code_spaces ranges|spaces [N]\n");
    return 2;
  }
  const std::string out = "/tmp/bench-cmap-code-spaces.pdf";
  const std::string source = out + ".source.pdf";
  std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n";
  std::string shown;
  if (scattered) {
    cmap += SpaceBlocks(n, true) + "1 begincidrange <00000000> <0000FFFF> 0 endcidrange\n";
    for (int i = 0; i < n; ++i) shown += Hex8(static_cast<unsigned>(i));
  } else {
    cmap += SpaceBlocks(n, false) +
            "1 begincodespacerange <FF> <FF> endcodespacerange\n1 begincidrange <00> <FE> 1 endcidrange\n";
    shown.assign(2 * static_cast<size_t>(n), '0');
  }
  cmap += "endcmap CMapName currentdict /CMap defineresource pop end end";
  zizi_test::PdfBuilder file;
  file.Add("<< /Type /Catalog /Pages 2 0 R >>");
  file.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  file.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
           ">> >> >>");
  file.Add(FlateStream("", "BT /F1 0.01 Tf 10 100 Td <" + shown + "> Tj ET"));
  file.Add("<< /Type /Font /Subtype /Type0 /BaseFont /Nobody /Encoding 8 0 R /DescendantFonts [7 0 R] >>");
  file.Add("<< /Type /FontDescriptor /FontName /Nobody /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 "
           "/Descent -200 /CapHeight 700 /StemV 80 /Flags 4 >>");
  file.Add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Nobody /CIDSystemInfo << /Registry (Adobe) /Ordering "
           "(Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 >>");
  file.Add(FlateStream("/Type /CMap /CMapName /Many /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                       "/Supplement 0 >>",
                       cmap));
  const std::string pdfBytes = file.Build();
  zizi_bench::WriteFile(source, pdfBytes);

  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  std::string last;
  pdfSetOnErrorProc(pdf, &last, zizi_bench::KeepLastReport);
  int32_t box = -9, stack = -9, steps = 0, closed = 0;
  double measured = 0;
  TPDFRect rect{};
  bool opened = false;
  if (zizi_bench::OpenPageContent(pdf, out, source, &opened)) {
    box = pdfComputeBBox(pdf, &rect, 8);
    measured = measure.Seconds();
    steps = zizi_bench::PageTextSteps(pdf, &stack);
    pdfEndPage(pdf);
  }
  closed = zizi_bench::CloseAndDelete(pdf, opened);
  std::printf("%s %d (%zu bytes): box %d (right %.2f) at %.3f s, page text %d (%d steps), file written %d, "
              "%.3f s, peak RSS %.1f MB%s%s\n",
              kind.c_str(), n, pdfBytes.size(), box, rect.Right, measured, stack, steps, closed, measure.Seconds(),
              zizi_bench::ProbeMeasure::PeakRssMb(), last.empty() ? "" : "; last report: ", last.c_str());
  return closed == 1 ? 0 : 1;
}
