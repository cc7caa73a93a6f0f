// Formatted text through the exported functions: a long word without breaks
// in a narrow column, the case that cuts one word over many lines.
#include <benchmark/benchmark.h>

#include <string>

#include "kestrova.h"

namespace {

void LongWordInNarrowColumn(benchmark::State& state) {
  std::string word;
  for (int64_t i = 0; i < state.range(0); ++i) word += static_cast<char>('a' + (i * 7) % 26);
  for (auto _ : state) {
    PPDF pdf = pdfNewPDF();
    pdfCreateNewPDFA(pdf, nullptr);
    pdfAppend(pdf);
    pdfSetFontA(pdf, "Liberation Sans", 0, 10, 1, 2);
    // Measuring only: the layout is the same, nothing is written.
    benchmark::DoNotOptimize(pdfGetFTextHeightExA(pdf, 40, 0, word.c_str()));
    pdfEndPage(pdf);
    pdfDeletePDF(pdf);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(LongWordInNarrowColumn)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
