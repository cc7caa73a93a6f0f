// Time and peak memory of importing a tagged file whose structure elements
// are nested directly inside each other, LEVELS deep (default 20000, about
// 320 KB), with the default import flags (structure tree included):
//   bench_struct_nesting [LEVELS] [OUT.pdf]
// Prints the import's result, whether the tree came along, and checks the
// written file with qpdf when it is installed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kestrova.h"
#include "probe_measure.h"
#include "support/pdf_builder.h"

namespace {

std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A page with one tagged paragraph whose element sits at the bottom of
// levels directly nested /Div elements.
std::string NestedFile(int levels) {
  zizi_test::PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /StructParents 0 "
        "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.Add(Stream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 250 Td (Deep down) Tj ET EMC"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.Add("<< /Type /StructTreeRoot /K [7 0 R] /ParentTree 8 0 R >>");
  std::string nested;
  nested.reserve(static_cast<size_t>(levels) * 16 + 64);
  for (int i = 0; i < levels; ++i) nested += "<</S/Div/P 7 0 R/K ";
  nested += "9 0 R";
  for (int i = 0; i < levels; ++i) nested += ">>";
  b.Add("<< /Type /StructElem /S /Document /P 6 0 R /K " + nested + " >>");
  b.Add("<< /Nums [0 [9 0 R]] >>");
  b.Add("<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K 0 >>");
  return b.Build();
}

}  // namespace

int main(int argc, char** argv) {
  const int levels = argc > 1 ? std::atoi(argv[1]) : 20000;
  const std::string out = argc > 2 ? argv[2] : "/tmp/bench-struct-nesting.pdf";
  const std::string source = out + ".source.pdf";
  const std::string bytes = NestedFile(levels);
  std::ofstream(source, std::ios::binary) << bytes;

  zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  pdfCreateNewPDFA(pdf, out.c_str());
  const int32_t opened = pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr);
  const int32_t imported = opened == 0 ? pdfImportPDFFile(pdf, 1, 1.0, 1.0) : opened;
  const int32_t closed = pdfCloseFile(pdf);
  pdfDeletePDF(pdf);
  const double seconds = measure.Seconds();

  std::string written;
  if (std::ifstream in{out, std::ios::binary}) written.assign(std::istreambuf_iterator<char>(in), {});
  const bool tree = written.find("/StructTreeRoot") != std::string::npos;
  const std::string check = "qpdf --check " + out + " >/dev/null 2>&1";
  const int qpdf = std::system(check.c_str());
  std::printf("%d levels (%zu bytes): import %d, file written %d, tree %s, qpdf %s, %.3f s, peak RSS %.1f MB\n",
              levels, bytes.size(), imported, closed, tree ? "kept" : "left behind", qpdf == 0 ? "ok" : "failed",
              seconds, zizi_bench::ProbeMeasure::PeakRssMb());
  return closed == 1 && qpdf == 0 ? 0 : 1;
}
