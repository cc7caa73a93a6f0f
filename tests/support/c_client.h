// C programs that use the library the way a caller does: compiled as strict
// C99 against the exported header and loading the built library at run time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/pdf_check.h"

namespace zizi_test {

// The project's source folder.
std::filesystem::path SourceDir();

// Compiles the C file source (relative to the source folder) to program;
// status 0 when it compiled. Sanitized builds link the client with the
// sanitizer runtime, which the library's references need loaded first.
ToolResult CompileCClient(const std::filesystem::path& source, const std::filesystem::path& program);

// Runs program with the library's path as its first argument, then args;
// leaks count as failures.
ToolResult RunCClient(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace zizi_test
