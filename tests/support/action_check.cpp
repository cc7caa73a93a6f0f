/*
 * Runs the Python checkers on a PDF and picks single facts out of their text reports. A check
 * returns the whole report, and the line and word helpers narrow it down. The scripts are found
 * relative to this source file, so the source tree must be present at run time.
 */
#include "support/action_check.h"

#include <gtest/gtest.h>

#include "support/pdf_check.h"

namespace zizi_test {

std::string ActionCheck(const std::filesystem::path& pdf, const std::string& mode) {
  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "action_check.py").string();
  const ToolResult result = RunTool({"/usr/bin/python3", script, pdf.string(), mode});
  EXPECT_EQ(result.status, 0) << result.output;
  return result.output;
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack a newline.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::string AnnotCheck(const std::filesystem::path& pdf) {
  const std::string script =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "document" / "annot_check.py").string();
  const ToolResult result = RunTool({"/usr/bin/python3", script, pdf.string()});
  EXPECT_EQ(result.status, 0) << result.output;
  return result.output;
}

std::string AnnotLine(const std::string& text, const std::string& position) {
  // The added space keeps p1.1 from matching p1.10.
  const auto lines = LinesStarting(text, position + " ");
  return lines.empty() ? std::string() : lines[0];
}

bool HasWord(const std::string& line, const std::string& part) {
  // Padding with spaces lets the first and last words match too.
  return (" " + line + " ").find(" " + part + " ") != std::string::npos;
}

}  // namespace zizi_test
