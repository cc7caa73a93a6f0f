// FDF values loaded into a large form through the exported functions:
// 100,000 values against 25,000 text fields (every field named four
// times, and names the form lacks).
#include <benchmark/benchmark.h>

#include <string>

#include "kestrova.h"

namespace {

constexpr int kFields = 25000;
constexpr int kValues = 100000;

std::string FieldName(int i) { return "field" + std::to_string(i); }

// The FDF file: one /Fields array of kValues entries.
std::string FdfData() {
  std::string fields;
  for (int i = 0; i < kValues; ++i) {
    const int n = i % 10 == 9 ? kFields + i : (i * 7919) % kFields;
    fields += "<< /T (" + FieldName(n) + ") /V (value " + std::to_string(i) + ") >>\n";
  }
  std::string fdf = "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [\n" + fields + "] >> >>\nendobj\n";
  fdf += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  return fdf;
}

void LoadFdfIntoLargeForm(benchmark::State& state) {
  PPDF pdf = pdfNewPDF();
  pdfCreateNewPDFA(pdf, nullptr);
  for (int page = 0; page < kFields / 100; ++page) {
    pdfAppend(pdf);
    pdfSetFontA(pdf, "Helvetica", 0, 10, 0, 0);
    for (int i = 0; i < 100; ++i)
      pdfCreateTextField(pdf, FieldName(page * 100 + i).c_str(), -1, 0, 0, 10 + (i % 10) * 50, 10 + (i / 10) * 70,
                         40, 20);
    pdfEndPage(pdf);
  }
  const std::string fdf = FdfData();
  for (auto _ : state)
    benchmark::DoNotOptimize(pdfLoadFDFDataEx(pdf, fdf.data(), static_cast<uint32_t>(fdf.size()), nullptr, 0));
  pdfDeletePDF(pdf);
}
BENCHMARK(LoadFdfIntoLargeForm)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
