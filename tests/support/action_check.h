// What pikepdf and qpdf read back of a written file's actions, name trees,
// outline and article threads (action_check.py beside this file).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zizi_test {

// The script's output for a mode ("actions", "tree:KEY", "outlines",
// "counts", "threads"); a failed run fails the calling test.
std::string ActionCheck(const std::filesystem::path& pdf, const std::string& mode);
// The lines of text that start with prefix.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix);
// annot_check.py's report of a file's annotations, one line each; a failed
// run fails the calling test.
std::string AnnotCheck(const std::filesystem::path& pdf);
// The line of the annotation at position "p1.0" and the like; "" if none.
std::string AnnotLine(const std::string& text, const std::string& position);
// Whether part stands as a whole word in line.
bool HasWord(const std::string& line, const std::string& part);

}  // namespace zizi_test
