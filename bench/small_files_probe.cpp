// Time and peak memory of small files that name one object many times or
// claim far more than they hold, one case per run:
//   bench_small_files ve LEVELS [once]            visibility arrays named twice (or once) a level
//   bench_small_files ve-chain LINKS              a chain of arrays read from its end, then from its head
//   bench_small_files separations COUNT SIZE BITS  Separation squares, Type 0 transforms
//   bench_small_files devicen COLORANTS SIDE BYTE  a DeviceN image, 2 samples an input
//   bench_small_files sect PARAGRAPHS PAGES        a Sect of P of page 2, pages 1..PAGES imported
//   bench_small_files pen WIDTH ROP2 [FRAME]       a 50-point polyline on the whole-page bitmap (frame FRAME wide)
// The PDF cases walk page 1 as a user does (ImportFlags 0x8FFFFFFE,
// pdfImportPageEx, pdfComputeBBox(8), pdfParseContent(3), pdfEndPage);
// sect imports its pages, then pdfImportCatalogObjects. Every case writes
// /tmp/bench-small-files.pdf and checks it with qpdf when installed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kestrova.h"
#include "probe_measure.h"
#include "support/small_costly_files.h"

namespace {

int Arg(int argc, char** argv, int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; }

struct Counts {
  int texts = 0, images = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "ve";
  const std::string out = "/tmp/bench-small-files.pdf";
  const std::string source = out + (kind == "pen" ? ".source.emf" : ".source.pdf");
  std::string bytes;
  if (kind == "ve") {
    bytes = zizi_test::SharedVisibilityFile(Arg(argc, argv, 2, 20), !(argc > 3 && std::strcmp(argv[3], "once") == 0));
  } else if (kind == "ve-chain") {
    bytes = zizi_test::ChainedVisibilityFile(Arg(argc, argv, 2, 200000));
  } else if (kind == "separations") {
    bytes = zizi_test::SeparationSquaresFile(Arg(argc, argv, 2, 3), Arg(argc, argv, 3, 5592405), Arg(argc, argv, 4, 32));
  } else if (kind == "devicen") {
    bytes = zizi_test::DeviceNImageFile(Arg(argc, argv, 2, 16), Arg(argc, argv, 3, 24),
                                        static_cast<uint8_t>(Arg(argc, argv, 4, 0x80)));
  } else if (kind == "sect") {
    bytes = zizi_test::TaggedSectFile(Arg(argc, argv, 2, 60000));
  } else if (kind == "pen") {
    const std::vector<uint8_t> emf = zizi_test::WidePenPolylineEmf(Arg(argc, argv, 2, 0x7FFFFFFF), Arg(argc, argv, 3, 7),
                                                                   Arg(argc, argv, 4, 25400));
    bytes.assign(emf.begin(), emf.end());
  } else {
    std::fprintf(stderr, "unknown case %s\n", kind.c_str());
    return 2;
  }
  std::ofstream(source, std::ios::binary) << bytes;

  zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  pdfCreateNewPDFA(pdf, out.c_str());
  std::string result;
  if (kind == "pen") {
    pdfAppend(pdf);
    result = "insert " + std::to_string(pdfInsertMetafile(pdf, source.c_str(), 50, 50, 500, 500));
    pdfEndPage(pdf);
  } else if (pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr) != 0) {
    result = "open failed";
  } else {
    pdfSetImportFlags(pdf, static_cast<int32_t>(0x8FFFFFFEu));
    const int pages = kind == "sect" ? Arg(argc, argv, 3, 1) : 1;
    for (int page = 1; page <= pages; ++page) {
      pdfAppend(pdf);
      result += "import " + std::to_string(pdfImportPageEx(pdf, page, 1.0, 1.0));
      if (kind != "sect") {
        TPDFRect box{};
        const int32_t measured = pdfComputeBBox(pdf, &box, 8);
        TPDFParseInterface t{};
        t.ShowTextUnicode = [](void* d, int32_t, const double*, const uint16_t*, int32_t, double, uint8_t) {
          ++static_cast<Counts*>(d)->texts;
          return 0;
        };
        t.ShowTextUnicodeArray = [](void* d, const TPDFTextRun*, const double*, const TPDFUnicodeRun*, int32_t,
                                    double, uint8_t) {
          ++static_cast<Counts*>(d)->texts;
          return 0;
        };
        t.DrawImage = [](void* d, TPDFImage*) {
          ++static_cast<Counts*>(d)->images;
          return 0;
        };
        Counts counts;
        const int32_t parsed = pdfParseContent(pdf, &counts, &t, 3);
        char line[200];
        std::snprintf(line, sizeof line, ", box %d [%g %g %g %g], parse %d (%d texts, %d images)", measured,
                      box.Left, box.Bottom, box.Right, box.Top, parsed, counts.texts, counts.images);
        result += line;
      }
      pdfEndPage(pdf);
      result += "; ";
    }
    if (kind == "sect") result += "catalog objects " + std::to_string(pdfImportCatalogObjects(pdf));
  }
  const int32_t closed = pdfCloseFile(pdf);
  pdfDeletePDF(pdf);
  const double seconds = measure.Seconds();

  std::ifstream written(out, std::ios::binary | std::ios::ate);
  const long long size = written ? static_cast<long long>(written.tellg()) : -1;
  const std::string check = "qpdf --check " + out + " >/dev/null 2>&1";
  const int qpdf = std::system(check.c_str());
  std::printf("%s (%zu bytes): %s; written %d (%lld bytes), qpdf %s, %.3f s, peak RSS %.1f MB\n", kind.c_str(),
              bytes.size(), result.c_str(), closed, size, qpdf == 0 ? "ok" : "failed", seconds,
              zizi_bench::ProbeMeasure::PeakRssMb());
  return closed == 1 && qpdf == 0 ? 0 : 1;
}
