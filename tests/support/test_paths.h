// Where tests find the shared corpus, their fixtures and the built library.
#pragma once

#include <filesystem>
#include <string>

namespace zizi_test {

// Folder with corpus/emf and corpus/emf-corrupted; may not exist.
std::filesystem::path SharedDir();
// True when SharedDir()/corpus exists.
bool HaveCorpus();
std::filesystem::path FixtureDir();
// The built libzizi.so.
std::filesystem::path LibraryPath();
// A fresh empty folder below the system temp folder, removed at exit.
std::filesystem::path ScratchDir();

}  // namespace zizi_test
