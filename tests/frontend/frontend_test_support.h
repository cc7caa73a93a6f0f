// Helpers of the front-end tests: fake engines, their call logs, files.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace frontend_test {

// Path of a fake engine library: "full", "no_newpdf", "newpdf_null",
// "no_endpage" or "no_deletepdf".
std::string FakeEngine(const std::string& variant);

// The names among these that the library does not export, each after a
// blank; the loader's error when it cannot be loaded.
std::string MissingExports(const std::string& path, std::initializer_list<const char*> names);

// True while the library at path is loaded in this process.
bool IsLoaded(const std::string& path);

// A fresh folder for one test.
std::filesystem::path TestDir();

void WriteFile(const std::filesystem::path& path, const std::string& text);

// Sets FAKE_ENGINE_LOG to a fresh file for its life and reads it back.
class CallLog {
 public:
  CallLog();
  ~CallLog();
  std::vector<std::string> Lines() const;
  // The lines that start with prefix.
  std::vector<std::string> Matching(const std::string& prefix) const;

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for its life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
};

}  // namespace frontend_test
