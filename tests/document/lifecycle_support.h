// Helpers of the life-cycle, settings and Unicode tests: a recorder of the
// error callback and readers of written files through the PDF tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrova.h"
#include "support/pdf_check.h"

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

// "qpdf --check" of a file: true when qpdf finds no error or warning.
inline bool QpdfChecks(const std::filesystem::path& file, std::string* output) {
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
  *output = check.output;
  return check.status == 0 && output->find("No syntax or stream encoding errors") != std::string::npos;
}

// The object a trailer entry ("Root", "Info") refers to, as qpdf shows it;
// "no /key in: " and the trailer when there is none.
inline std::string TrailerObject(const std::filesystem::path& file, const std::string& key) {
  const std::string trailer = zizi_test::RunTool({"qpdf", "--show-object=trailer", file.string()}).output;
  std::smatch ref;
  if (!std::regex_search(trailer, ref, std::regex("/" + key + " (\\d+) 0 R"))) return "no /" + key + " in: " + trailer;
  return zizi_test::RunTool({"qpdf", "--show-object=" + ref[1].str(), file.string()}).output;
}

// The catalog object of a file as qpdf shows it.
inline std::string CatalogOf(const std::filesystem::path& file) { return TrailerObject(file, "Root"); }

// "pdfinfo" of a file with its options before the file name.
inline std::string PdfInfo(const std::filesystem::path& file, std::vector<std::string> options = {}) {
  options.insert(options.begin(), "pdfinfo");
  options.push_back(file.string());
  return zizi_test::RunTool(options).output;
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
