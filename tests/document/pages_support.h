// A document made through the exported functions for page and drawing
// tests: its reports are collected, and it is written to a scratch file
// that qpdf must accept.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {

struct Report {
  int32_t index;
  std::string message;
  int32_t category;
};

class ExportDocument {
 public:
  ExportDocument() : pdf_(pdfNewPDF()) { pdfSetOnErrorProc(pdf_, &reports, Collect); }
  ~ExportDocument() { pdfDeletePDF(pdf_); }
  ExportDocument(const ExportDocument&) = delete;
  ExportDocument& operator=(const ExportDocument&) = delete;

  PPDF operator*() const { return pdf_; }
  // A new document written to the scratch folder by Close.
  void Create(const std::string& name) {
    path = ScratchDir() / name;
    ASSERT_EQ(pdfCreateNewPDFA(pdf_, path.c_str()), 1);
  }
  // Writes the file and checks it with qpdf.
  void Close() {
    ASSERT_EQ(pdfCloseFile(pdf_), 1) << LastMessage();
    const ToolResult check = QpdfCheck(path);
    EXPECT_EQ(check.status, 0) << check.output;
  }
  std::string LastMessage() const { return reports.empty() ? "" : reports.back().message; }
  // Since the first `before` reports, message (a number of 100 or more)
  // was reported once; 0: nothing was reported.
  void ExpectReportedSince(size_t before, int32_t message) const {
    if (message == 0) {
      EXPECT_EQ(reports.size(), before);
      return;
    }
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.back().index, message - 100);
  }

  std::vector<Report> reports;
  std::filesystem::path path;

 private:
  static int32_t Collect(void* data, int32_t index, const char* message, int32_t category) {
    static_cast<std::vector<Report>*>(data)->push_back({index, message, category});
    return 0;
  }
  PPDF pdf_;
};

// What "pdfinfo -box" says of page 1: a box ("MediaBox", "ArtBox", ...)
// as x1 y1 x2 y2, and the rotation.
struct PageInfo {
  std::map<std::string, std::vector<double>> boxes;
  int rotation = -1;
  std::string text;
};
inline PageInfo ReadPageInfo(const std::filesystem::path& pdf) {
  PageInfo info;
  info.text = RunTool({"pdfinfo", "-box", pdf.string()}).output;
  std::istringstream lines(info.text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    std::istringstream values(line.substr(colon + 1));
    if (key == "Page rot") {
      values >> info.rotation;
    } else if (key.size() > 3 && key.compare(key.size() - 3, 3, "Box") == 0) {
      double v;
      while (values >> v) info.boxes[key].push_back(v);
    }
  }
  return info;
}

struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// pdftotext -bbox: the words of one page (0: of all) in points, y from the top.
inline std::vector<Word> ReadWords(const std::filesystem::path& pdf, int page = 0) {
  std::vector<std::string> argv = {"pdftotext", "-bbox"};
  if (page > 0) argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  argv.insert(argv.end(), {pdf.string(), "-"});
  std::vector<Word> out;
  const std::string html = RunTool(argv).output;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    Word w;
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &w.xMin,
                    &w.yMin, &w.xMax, &w.yMax) != 4)
      continue;
    const size_t start = html.find('>', at) + 1;
    w.text = html.substr(start, html.find('<', start) - start);
    out.push_back(w);
  }
  return out;
}

// The text of the page-text walk's Unicode runs over the open page, step
// after step.
inline std::u16string WalkedPageText(PPDF pdf) {
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  EXPECT_EQ(pdfInitStack(pdf, &stack), 1);
  std::u16string text;
  while (pdfGetPageText(pdf, &stack) == 1)
    for (int32_t i = 0; i < stack.URunCount; ++i)
      text.append(reinterpret_cast<const char16_t*>(stack.URuns[i].Text), static_cast<size_t>(stack.URuns[i].Length));
  return text;
}

}  // namespace zizi_test
