// Documents converted at once, one a thread, as the engine allows: each
// thread writes its own document of corpus pages, one that becomes a
// whole-page bitmap (drawn with its text through the raster sink) and one
// with text drawn as text. The engine's workers compress the pages' content
// and bitmaps of all eight documents at once while the walks go on. Built
// with ThreadSanitizer, which fails the run on a report.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/worker_pool.h"
#include "kestrova.h"

namespace {

// Pages of the whole-page bitmap with text, and pages with much text.
constexpr const char* kBitmapPages[] = {"test-039.emf", "test-142.emf", "test-175.emf", "test-040.emf"};
constexpr const char* kTextPages[] = {"test-068.emf", "test-156.emf", "test-174.emf", "test-076.emf"};
constexpr int kThreads = 8;
constexpr uint32_t kJobFlags = 0x1004;  // the print job's conversion flags

bool Convert(const std::string& corpus, const std::string& out, int index) {
  PPDF pdf = pdfNewPDF();
  if (pdf == nullptr) return false;
  bool ok = pdfCreateNewPDFA(pdf, out.c_str()) == 1 && pdfSetMetaConvFlags(pdf, kJobFlags) >= 0;
  for (const char* page : {kBitmapPages[index % 4], kTextPages[(index / 2) % 4]}) {
    if (!ok) break;
    const std::string file = corpus + "/" + page;
    // 0 is also the answer of a page drawn as one bitmap.
    ok = pdfAppend(pdf) == 1 && pdfInsertMetafile(pdf, file.c_str(), 0, 0, 595, 842) >= 0 && pdfEndPage(pdf) == 1;
  }
  ok = ok && pdfCloseFile(pdf) == 1;
  if (!ok) std::fprintf(stderr, "thread %d: %s\n", index, pdfGetErrorMessage(pdf));
  pdfDeletePDF(pdf);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string corpus = argv[1], out = argv[2];
  if (ZADADU::CWorkerPool::Shared().Workers() == 0)
    std::fprintf(stderr, "one core: streams are compressed on the documents' own threads\n");
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      if (!Convert(corpus, out + "/thread-" + std::to_string(i) + ".pdf", i)) ++failed;
    });
  for (std::thread& t : threads) t.join();
  return failed == 0 ? 0 : 1;
}
