// Replays every file of the folders (or files) given on the command line
// through one fuzz target, so its seed corpus runs under CTest:
//   zizi_fuzz_replay <target> <folder or file>...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_targets.h"

using Target = int (*)(const uint8_t* data, size_t size);

static int RunFile(Target run, const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  run(bytes.data(), bytes.size());
  return 1;
}

int main(int argc, char** argv) {
  Target run = nullptr;
  if (argc > 1)
    for (const auto& t : kZiziFuzzTargets)
      if (std::strcmp(t.name, argv[1]) == 0) run = t.run;
  if (!run) {
    std::fprintf(stderr, "usage: %s <target> <folder or file>...\ntargets:", argv[0]);
    for (const auto& t : kZiziFuzzTargets) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  int ran = 0;
  for (int i = 2; i < argc; ++i) {
    std::filesystem::path arg = argv[i];
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(arg))
        if (e.is_regular_file()) ran += RunFile(run, e.path());
    } else if (std::filesystem::is_regular_file(arg, ec)) {
      ran += RunFile(run, arg);
    }
  }
  // An empty input must be handled too.
  run(nullptr, 0);
  std::printf("replayed %d inputs\n", ran);
  return 0;
}
