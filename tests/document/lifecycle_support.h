// Helpers of the life-cycle, settings and Unicode tests: a recorder of the
// error callback and runners of the PDF tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrova.h"

namespace lifecycle_test {

struct Report {
  int32_t index;
  std::string message;
  int32_t category;
};

// Records every report of a document handle.
struct ErrorLog {
  std::vector<Report> reports;

  static int32_t Callback(void* data, int32_t index, const char* message, int32_t category) {
    static_cast<ErrorLog*>(data)->reports.push_back({index, message != nullptr ? message : "", category});
    return 0;
  }
  void Attach(PPDF pdf) { pdfSetOnErrorProc(pdf, this, &ErrorLog::Callback); }
  const Report* Last() const { return reports.empty() ? nullptr : &reports.back(); }
};

// Runs a shell command; its standard output and exit status.
inline std::string Shell(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// "qpdf --check" of a file: true when qpdf finds no error or warning.
inline bool QpdfChecks(const std::filesystem::path& file, std::string* output) {
  int status = 0;
  *output = Shell("qpdf --check " + Quote(file) + " 2>&1", &status);
  return status == 0 && output->find("No syntax or stream encoding errors") != std::string::npos;
}

// The catalog object of a file as qpdf shows it.
inline std::string CatalogOf(const std::filesystem::path& file) {
  int status = 0;
  const std::string trailer = Shell("qpdf --show-object=trailer " + Quote(file) + " 2>&1", &status);
  std::smatch root;
  if (!std::regex_search(trailer, root, std::regex("/Root (\\d+) 0 R"))) return "no /Root in: " + trailer;
  return Shell("qpdf --show-object=" + root[1].str() + " " + Quote(file) + " 2>&1", &status);
}

// A document object with its reports recorded.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = pdfNewPDF();
    ASSERT_NE(pdf, nullptr);
    log.Attach(pdf);
  }
  void TearDown() override { pdfDeletePDF(pdf); }

  PPDF pdf = nullptr;
  ErrorLog log;
};

}  // namespace lifecycle_test
