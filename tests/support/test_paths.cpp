/*
 * Gives tests their locations: three paths come from macros set at build time, and the scratch
 * folder is made at run time.
 */
#include "support/test_paths.h"

#include <cstdlib>
#include <memory>
#include <system_error>

namespace zizi_test {

std::filesystem::path SharedDir() { return ZIZI_SHARED_DIR; }

bool HaveCorpus() {
  std::error_code ec;
  // The error_code form returns false for a missing folder instead of throwing.
  return std::filesystem::is_directory(SharedDir() / "corpus", ec);
}

std::filesystem::path FixtureDir() { return ZIZI_FIXTURE_DIR; }

std::filesystem::path LibraryPath() { return ZIZI_LIBRARY_PATH; }

namespace {
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zizi-test-XXXXXX").string();
    // mkdtemp replaces the X's in place; if it fails, dir stays empty and nothing is removed
    // later.
    if (char* made = mkdtemp(tmpl.data())) dir = made;
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};
}  // namespace

std::filesystem::path ScratchDir() {
  static Scratch scratch;
  return scratch.dir;
}

}  // namespace zizi_test
