/*
 * Compiles a strict C99 program against the engine's headers and runs it with the library's path
 * as its first argument.
 */
#include "support/c_client.h"

#include "support/test_paths.h"

namespace zizi_test {

std::filesystem::path SourceDir() { return FixtureDir().parent_path().parent_path(); }

ToolResult CompileCClient(const std::filesystem::path& source, const std::filesystem::path& program) {
  std::vector<std::string> argv = {"cc", "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic-errors"};
#if defined(__SANITIZE_ADDRESS__)
  // Matches the sanitizers of this build, since an instrumented library needs their runtime in the
  // program that loads it.
  argv.push_back("-fsanitize=address,undefined");
#endif
  for (const std::string& a : {"-I" + (SourceDir() / "engine").string(), std::string("-o"), program.string(),
                               (SourceDir() / source).string(), std::string("-ldl")})
    argv.push_back(a);
  return RunTool(argv);
}

ToolResult RunCClient(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // env sets the variable for the child process alone.
  std::vector<std::string> argv = {"env", "ASAN_OPTIONS=detect_leaks=1", program.string(), LibraryPath().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

}  // namespace zizi_test
