// The print road over a folder of metafiles through the exported functions:
// one document, one page per metafile, written to a file. Prints pages per
// second, the output size and the peak memory of the process.
//
//   bench_print_path [FOLDER [OUTPUT [ROUNDS]]]
//
// FOLDER defaults to the shared corpus of EMF files. The clock and the
// random source are fixed, so runs on any number of cores can be compared
// byte for byte (bench/print_job_cores.py does).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "output/pdf_date.h"
#include "security/random_source.h"
#include "support/print_job_page.h"

namespace fs = std::filesystem;

namespace {

int32_t Quiet(void*, int32_t, const char*, int32_t) { return 0; }

// One job as the front end runs it; the number of pages inserted.
int RunJob(const std::vector<fs::path>& files, const fs::path& output) {
  PPDF pdf = pdfNewPDF();
  pdfSetOnErrorProc(pdf, nullptr, Quiet);
  zizi_test::SetPrintJobSettings(pdf);
  int inserted = 0;
  if (pdfCreateNewPDFA(pdf, output.c_str())) {
    for (const fs::path& file : files) {
      if (!pdfAppend(pdf)) break;
      TRectL r{};
      pdfGetLogMetafileSize(pdf, file.c_str(), &r);
      pdfSetOrientationEx(pdf, r.right >= r.bottom ? 90 : 0);
      inserted += pdfInsertMetafile(pdf, file.c_str(), 0, 0, pdfGetPageWidth(pdf), pdfGetPageHeight(pdf));
      pdfEndPage(pdf);
    }
    pdfCloseFile(pdf);
  }
  pdfDeletePDF(pdf);
  return inserted;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(ZIZI_SHARED_DIR) / "corpus" / "emf";
  const fs::path output = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "bench_print_path.pdf";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no metafiles in %s\n", folder.c_str());
    return 1;
  }
  uintmax_t inputBytes = 0;
  for (const fs::path& f : files) inputBytes += fs::file_size(f);

  ZADADU::clock_seam::Fix(1700000000);
  double best = 1e300;
  int inserted = 0;
  for (int round = 0; round < rounds; ++round) {
    ZADADU::random_seam::Fix(81);
    const auto start = std::chrono::steady_clock::now();
    inserted = RunJob(files, output);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("metafiles      %zu (%ju bytes)\n", files.size(), inputBytes);
  std::printf("pages inserted %d\n", inserted);
  std::printf("best of %d     %.3f s, %.1f pages/s\n", rounds, best, static_cast<double>(files.size()) / best);
  std::printf("output         %ju bytes\n", static_cast<uintmax_t>(fs::exists(output) ? fs::file_size(output) : 0));
  std::printf("peak memory    %ld KiB\n", usage.ru_maxrss);
  return 0;
}
