// Subset programs against hb-subset (package
// libharfbuzz-bin) on the same glyphs of the same font: the time of one
// subset and the size of the program ("bytes"). hb-subset runs as its own
// process, so its time includes starting it; layout tables are dropped on
// its side since the engine's programs carry none. Skips without it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/font.h"
#include "foundation/alloc.h"

extern char** environ;

using namespace ZADADU;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::u16string kText =
    u"The quick brown fox jumps over the lazy dog. 0123456789 \u00C5ngstr\u00F6m caf\u00E9 "
    u"\u00DF\u00E6\u0153 \u2013\u2014\u201C\u201D \u05E9\u05DC\u05D5\u05DD \u0391\u03B2\u03B3 \u0416\u0436";

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Loads the font, shows the text and builds the subset program; its size,
// or -1. glyphs receives the source glyph ids of the subset.
int64_t OwnSubset(const std::vector<uint8_t>& program, std::vector<uint16_t>* glyphs) {
  CFont font;
  if (font.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size())) < 0) return -1;
  if (font.LoadTrueTypeFromBuffer(0, 0, true, 65) < 0) return -1;
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  double width = 0;
  int32_t spaces = 0;
  const int32_t shown = font.WriteTextW(kText.data(), static_cast<int32_t>(kText.size()), &buffer, &capacity, &width,
                                        0, 0, 100, &spaces);
  MemFree(buffer);
  if (shown < 0 || font.BuildFontProgram() < 0) return -1;
  if (glyphs != nullptr)
    for (uint16_t g : font.GetSubsetGlyphs()) glyphs->push_back(g);
  return font.GetProgram().GetBufferSize();
}

int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_SubsetEngine(benchmark::State& state) {
  const std::vector<uint8_t> program = ReadFile(kFont);
  if (program.empty()) return state.SkipWithError("DejaVu Sans is not installed");
  int64_t size = 0;
  for (auto _ : state) {
    size = OwnSubset(program, nullptr);
    if (size < 0) return state.SkipWithError("the subset failed");
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_SubsetHbSubset(benchmark::State& state) {
  const std::vector<uint8_t> program = ReadFile(kFont);
  std::vector<uint16_t> glyphs;
  if (program.empty() || OwnSubset(program, &glyphs) < 0) return state.SkipWithError("no engine subset to compare");
  if (Run({"hb-subset", "--version"}) != 0) return state.SkipWithError("hb-subset is not installed");
  std::string gids = "--gids=";
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (i) gids += ',';
    gids += std::to_string(glyphs[i]);
  }
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("subset-bench-" + std::to_string(getpid()) + ".ttf");
  const std::vector<std::string> args = {"hb-subset", std::string("--font-file=") + kFont, gids,
                                         "--drop-tables+=GSUB,GPOS,GDEF,kern", "--output-file=" + out.string()};
  for (auto _ : state)
    if (Run(args) != 0) return state.SkipWithError("hb-subset failed");
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
  std::filesystem::remove(out, ec);
}

}  // namespace

BENCHMARK(BM_SubsetEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubsetHbSubset)->Unit(benchmark::kMillisecond);
