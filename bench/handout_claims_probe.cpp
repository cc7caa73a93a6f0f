// Time and peak memory of handing out (pdfParseContent with a DrawImage
// callback, flags 0 and 0x10) and measuring (pdfComputeBBox, flag 2) one
// page whose image claims far more pixels than its data: 200 KB of Group 4
// fax data claiming 60000 x 60000. The claim is refused before anything is
// allocated for it; one case per run, so the peak is the case's own
// (`small`: the same data claiming 16 x 16, the run's baseline):
//   bench_handout_claims [OUT.pdf [small]]
#include <cstdio>
#include <string>

#include "kestrova.h"
#include "probe_measure.h"
#include "support/content_pdf.h"

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "/tmp/bench-handout-claims.pdf";
  const std::string source = out + ".source.pdf";
  const bool small = argc > 2 && std::string(argv[2]) == "small";
  const std::string side = small ? "16" : "60000";
  // All-white Group 4 rows: one bit each.
  zizi_test::ContentPdfSpec page;
  page.width = page.height = 600;
  page.resources = "/XObject << /Im 5 0 R >>";
  page.objects.push_back(zizi_test::StreamObject(
      "/Type /XObject /Subtype /Image /Width " + side + " /Height " + side +
          " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
          side + " >>",
      std::string(200000, '\xFF')));
  const std::string pdfBytes = zizi_test::ContentPdf("q 500 0 0 500 50 50 cm /Im Do Q", page);
  if (FILE* f = std::fopen(source.c_str(), "wb")) {
    std::fwrite(pdfBytes.data(), 1, pdfBytes.size(), f);
    std::fclose(f);
  }
  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  int32_t handed[2] = {-9, -9}, boxed = -9, closed = 0, calls = 0;
  if (pdfCreateNewPDFA(pdf, out.c_str()) == 1 && pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr) == 0) {
    pdfSetImportFlags(pdf, pdfGetImportFlags(pdf) | static_cast<int32_t>(0x80000000u));
    if (pdfAppend(pdf) == 1 && pdfImportPageEx(pdf, 1, 1.0, 1.0) >= 0) {
      TPDFParseInterface t{};
      t.DrawImage = [](void* d, TPDFImage*) {
        ++*static_cast<int32_t*>(d);
        return 0;
      };
      handed[0] = pdfParseContent(pdf, &calls, &t, 0);
      handed[1] = pdfParseContent(pdf, &calls, &t, 0x10);
      TPDFRect box{};
      boxed = pdfComputeBBox(pdf, &box, 2);
      pdfEndPage(pdf);
    }
    closed = pdfCloseFile(pdf);
  }
  pdfDeletePDF(pdf);
  const double seconds = measure.Seconds();
  std::printf("ccitt %s x %s in %zu bytes: hand-outs %d %d (callbacks %d), box %d, file written %d, %.3f s, "
              "peak RSS %.1f MB\n",
              side.c_str(), side.c_str(), pdfBytes.size(), handed[0], handed[1], calls, boxed, closed, seconds, zizi_bench::ProbeMeasure::PeakRssMb());
  return calls == (small ? 2 : 0) && closed == 1 ? 0 : 1;
}
