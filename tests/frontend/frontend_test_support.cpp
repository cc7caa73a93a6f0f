/*
 * Locates the fake engine libraries, inspects shared libraries through the dynamic loader and
 * gives tests their files. CallLog and the fake engine share just the variable FAKE_ENGINE_LOG:
 * the constructor points it to a file in TestDir(), the engine appends to that file, and Lines()
 * rereads it at each call. CallLog and ScopedEnv unset their variable at the end and restore no
 * earlier value.
 */
#include "frontend_test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/test_paths.h"

namespace frontend_test {

std::string FakeEngine(const std::string& variant) {
  return std::string(FAKE_ENGINE_DIR) + "/libfake_engine_" + variant + ".so";
}

std::string MissingExports(const std::string& path, std::initializer_list<const char*> names) {
  void* h = dlopen(path.c_str(), RTLD_NOW);
  if (!h) return dlerror();
  std::string missing;
  for (const char* name : names)
    if (!dlsym(h, name)) missing += std::string(" ") + name;
  dlclose(h);
  return missing;
}

bool IsLoaded(const std::string& path) {
  // With RTLD_NOLOAD a hit still takes a reference, so dlclose must give it back.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

std::filesystem::path TestDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  // A slash, as in the names of parameterized tests, would otherwise create nested folders.
  for (char& c : name)
    if (c == '/') c = '_';
  auto dir = zizi_test::ScratchDir() / name;
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

CallLog::CallLog() : path_(TestDir() / "engine-calls.log") {
  // The engine appends, so lines of an earlier run would otherwise stay.
  std::filesystem::remove(path_);
  setenv("FAKE_ENGINE_LOG", path_.c_str(), 1);
}

CallLog::~CallLog() { unsetenv("FAKE_ENGINE_LOG"); }

std::vector<std::string> CallLog::Lines() const {
  std::vector<std::string> lines;
  std::ifstream in(path_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> CallLog::Matching(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : Lines())
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
ScopedEnv::~ScopedEnv() { unsetenv(name_.c_str()); }

}  // namespace frontend_test
