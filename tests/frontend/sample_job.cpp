// Writes a small spooled print job: a few EMF pages (one taller than wide,
// one wider than tall) and the list file naming them, one path a line.
// With "clip-rounds" the pages are instead pictures of many clip rounds
// (500 exclusions, 2000 and 3000 saved rounds under an elliptic region,
// 2000 of them with SETMETARGN, 1000 moves of that region, 2000 holes cut
// by XOR, 2000 holes cut under saves after a wider clip closed the
// region's level) and an RGN_AND that a wider clip follows under a save; with
// "clip-controls" the same squares without those rounds, and the AND as
// INTERSECTCLIPRECT.
// Usage: paperlark_sample_job FOLDER [clip-rounds|clip-controls]  (prints
// the list file's path)
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "support/costly_metafiles.h"
#include "support/emf_writer.h"

namespace fs = std::filesystem;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;

namespace {

constexpr uint32_t kRectangle = 43, kEllipse = 42, kMoveTo = 27, kLineTo = 54;

// A page of width x height units drawn at 100 dpi: a frame, a circle and a cross.
void WritePage(const fs::path& path, int32_t width, int32_t height) {
  EmfHeaderSpec spec;
  spec.bounds = {0, 0, width - 1, height - 1};
  spec.frame = {0, 0, width * 254 / 10, height * 254 / 10};
  EmfWriter emf(spec);
  emf.Record(kRectangle, {20, 20, width - 20, height - 20})
      .Record(kEllipse, {width / 4, height / 4, width * 3 / 4, height * 3 / 4})
      .Record(kMoveTo, {20, 20})
      .Record(kLineTo, {width - 20, height - 20})
      .Record(kMoveTo, {width - 20, 20})
      .Record(kLineTo, {20, height - 20})
      .Eof();
  emf.WriteTo(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  fs::create_directories(dir);
  const std::string kind = argc > 2 ? argv[2] : "";
  if (kind == "clip-rounds" || kind == "clip-controls") {
    using zizi_test::SquareRounds;
    const bool rounds = kind == "clip-rounds";
    using zizi_test::AndForm;
    const std::vector<uint8_t> pictures[] = {
        zizi_test::SquareRoundsEmf(rounds ? SquareRounds::kExclude : SquareRounds::kSquares, 500, false),
        zizi_test::SquareRoundsEmf(rounds ? SquareRounds::kEllipseIntersect : SquareRounds::kEllipse, 2000, false),
        zizi_test::SquareRoundsEmf(rounds ? SquareRounds::kEllipseCopy : SquareRounds::kSquares, 3000, false),
        zizi_test::SquareRoundsEmf(rounds ? SquareRounds::kEllipseMetaRgn : SquareRounds::kEllipse, 2000, false),
        zizi_test::SquareRoundsEmf(rounds ? SquareRounds::kEllipseOffset : SquareRounds::kEllipse, 1000, false),
        zizi_test::SquareRoundsEmf(rounds ? SquareRounds::kPathXor : SquareRounds::kSquares, 2000, false),
        zizi_test::SquareRoundsEmf(rounds ? SquareRounds::kEllipseHoles : SquareRounds::kEllipse, 2000, false),
        zizi_test::AndThenWiderEmf(rounds ? AndForm::kRegion : AndForm::kIntersect,
                                   zizi_test::AfterAnd::kWiderRestored, false)};
    const fs::path list = dir / "job.lst";
    std::ofstream out(list, std::ios::binary);
    int n = 0;
    for (const std::vector<uint8_t>& bytes : pictures) {
      const fs::path page = dir / ("page" + std::to_string(++n) + ".emf");
      std::ofstream(page, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      out << page.string() << "\r\n";
    }
    out.close();
    if (!out) return 1;
    std::printf("%s\n", list.c_str());
    return 0;
  }
  const struct {
    const char* name;
    int32_t width, height;
  } pages[] = {{"page1.emf", 800, 1100}, {"page2.emf", 1100, 800}, {"page3.emf", 800, 1100}};
  const fs::path list = dir / "job.lst";
  std::ofstream out(list, std::ios::binary);
  for (const auto& p : pages) {
    WritePage(dir / p.name, p.width, p.height);
    out << (dir / p.name).string() << "\r\n";
  }
  out.close();
  if (!out) return 1;
  std::printf("%s\n", list.c_str());
  return 0;
}
