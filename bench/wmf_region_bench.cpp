// Time, peak memory and result of a small WMF that uses one region many
// times, placed on a page through pdfInsertMetafile (insert: at 595 x 595
// points; job: as the print job places a page, with its settings) or
// measured through pdfGetLogMetafileSize; one case per run, so the peak is
// that case's own:
//   bench_wmf_regions CASE insert|job|measure [DIR]
// select-clip: 48 KB, a 4,000-rectangle region selected as the clip 4,000
// times; select-object: 168 KB, 20,000 SELECTOBJECTs of a 2,000-rectangle
// region; in-turn: two 4,000-rectangle regions selected in turn 4,000
// times (refused with 258); saved-30, saved-200: a 30-rectangle region
// selected 50,000 times, a 200-rectangle one 10,000 times, each between
// SAVEDC and RESTOREDC; intersect-1000: a 1,000-rectangle region selected
// and cut by INTERSECTCLIPRECT 2,000 times; painted: 19 KB, a
// 4,000-rectangle region filled, painted and framed in turn, 240 records;
// saves: 1.8 MB, 300,000 SAVEDCs then a rectangle; saves-text-colours:
// 200,000 rounds of SETTEXTCOLOR and SAVEDC then a rectangle.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "probe_measure.h"
#include "support/costly_wmfs.h"
#include "support/print_job_page.h"
#include "support/wmf_writer.h"

int32_t KeepMessage(void* data, int32_t, const char* message, int32_t) {
  *static_cast<std::string*>(data) += std::string(message) + "\n";
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s select-clip|select-object|in-turn|saved-30|saved-200|intersect-1000|painted|saves|saves-text-colours "
                 "insert|job|measure [DIR]\n",
                 argv[0]);
    return 2;
  }
  const std::string name = argv[1], mode = argv[2];
  const std::filesystem::path dir = argc > 3 ? argv[3] : std::filesystem::temp_directory_path();
  std::vector<uint8_t> wmf;
  if (name == "select-clip")
    wmf = zizi_test::RegionSelectedAgainWmf(4000, 4000, false);
  else if (name == "select-object")
    wmf = zizi_test::RegionSelectedAgainWmf(2000, 20000, true);
  else if (name == "in-turn")
    wmf = zizi_test::RegionsInTurnWmf(4000, 4000);
  else if (name == "saved-30")
    wmf = zizi_test::ClipRegionReusedWmf(30, 50000, false);
  else if (name == "saved-200")
    wmf = zizi_test::ClipRegionReusedWmf(200, 10000, false);
  else if (name == "intersect-1000")
    wmf = zizi_test::ClipRegionReusedWmf(1000, 2000, true);
  else if (name == "painted")
    wmf = zizi_test::RegionPaintedWmf(4000, 240);
  else if (name == "saves")
    wmf = zizi_test::SavesThenSquareWmf(300000, false);
  else if (name == "saves-text-colours")
    wmf = zizi_test::SavesThenSquareWmf(200000, true);
  else
    return 2;
  const std::filesystem::path file = dir / ("bench-wmf-" + name + ".wmf"), out = dir / ("bench-wmf-" + name + ".pdf");
  zizi_test::WmfWriter::WriteTo(file, wmf);

  std::string reports;
  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  pdfSetOnErrorProc(pdf, &reports, KeepMessage);
  int32_t result = -1;
  if (mode == "measure") {
    TRectL r{};
    result = pdfGetLogMetafileSize(pdf, file.c_str(), &r);
  } else if (pdfCreateNewPDFA(pdf, out.c_str()) == 1) {
    if (mode == "job")
      result = zizi_test::InsertAsPrintJob(pdf, file.c_str());
    else if (pdfAppend(pdf) == 1)
      result = pdfInsertMetafile(pdf, file.c_str(), 0, 0, 595, 595);
    pdfEndPage(pdf);
    pdfCloseFile(pdf);
  }
  pdfDeletePDF(pdf);
  const double seconds = measure.Seconds();
  std::error_code ec;
  const auto size = mode != "measure" ? std::filesystem::file_size(out, ec) : 0;
  std::printf("%s %s: metafile %zu bytes, result %d, %.3f s, peak RSS %.1f MB, output %.3f MB%s%s\n", name.c_str(),
              mode.c_str(), wmf.size(), result, seconds, zizi_bench::ProbeMeasure::PeakRssMb(),
              ec ? 0.0 : static_cast<double>(size) / (1 << 20), reports.empty() ? "" : ", reports: ",
              reports.c_str());
  return 0;
}
