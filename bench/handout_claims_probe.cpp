// Time and peak memory of handing out (pdfParseContent with a DrawImage
// callback, flags 0 and 0x10) and measuring (pdfComputeBBox, flag 2) one
// page whose image claims far more pixels than its data: 200 KB of Group 4
// fax data claiming 60000 x 60000. The claim is refused before anything is
// allocated for it; one case per run, so the peak is the case's own
// (`small`: the same data claiming 16 x 16, the run's baseline):
//   bench_handout_claims [OUT.pdf [small]]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kestrova.h"

namespace {

// A file of one page drawing one image XObject.
std::string OneImagePage(const std::string& dictionary, const std::string& data) {
  const std::string content = "q 500 0 0 500 50 50 cm /Im Do Q";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"};
  std::string file = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = file.size();
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    file += line;
  }
  file += "trailer << /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "/tmp/bench-handout-claims.pdf";
  const std::string source = out + ".source.pdf";
  const bool small = argc > 2 && std::string(argv[2]) == "small";
  const std::string side = small ? "16" : "60000";
  // All-white Group 4 rows: one bit each.
  const std::string pdfBytes = OneImagePage(
      "/Type /XObject /Subtype /Image /Width " + side + " /Height " + side +
          " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
          side + " >>",
      std::string(200000, '\xFF'));
  if (FILE* f = std::fopen(source.c_str(), "wb")) {
    std::fwrite(pdfBytes.data(), 1, pdfBytes.size(), f);
    std::fclose(f);
  }
  const auto start = std::chrono::steady_clock::now();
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
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("ccitt %s x %s in %zu bytes: hand-outs %d %d (callbacks %d), box %d, file written %d, %.3f s, "
              "peak RSS %.1f MB\n",
              side.c_str(), side.c_str(), pdfBytes.size(), handed[0], handed[1], calls, boxed, closed, seconds, usage.ru_maxrss / 1024.0);
  return calls == (small ? 2 : 0) && closed == 1 ? 0 : 1;
}
