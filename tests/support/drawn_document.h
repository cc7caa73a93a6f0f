// A document drawn through the exports into a scratch file: its reports
// are recorded, and Finish writes it, checks it with qpdf and renders a
// page, so that tests look at pixels in PDF coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/lifecycle_support.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {

// Packed RGB colours.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0, kWhite = 0xFFFFFF,
                   kYellow = 0x00FFFF;

class DrawnDocument {
 public:
  explicit DrawnDocument(const std::string& name) : pdf(pdfNewPDF()), path(ScratchDir() / name) {
    log.Attach(pdf);
    EXPECT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
  }
  ~DrawnDocument() { pdfDeletePDF(pdf); }
  DrawnDocument(const DrawnDocument&) = delete;
  DrawnDocument& operator=(const DrawnDocument&) = delete;

  // Writes the file; true when it was written and qpdf accepts it.
  bool Close() {
    if (pdfCloseFile(pdf) != 1) {
      ADD_FAILURE() << "CloseFile: " << LastMessage();
      return false;
    }
    const ToolResult check = QpdfCheck(path);
    EXPECT_EQ(check.status, 0) << check.output;
    return check.status == 0;
  }
  // Page n of the written file at 72 dpi (one pixel per unit).
  Pixels Render(int page = 1) const { return RenderPage(path, page, 72); }
  std::string LastMessage() const { return log.Last() != nullptr ? log.Last()->message : ""; }

  PPDF pdf;
  lifecycle_test::ErrorLog log;
  std::filesystem::path path;
};

// The pixel at PDF point (x, y) of a page 842 units high, as 0xRRGGBB.
inline uint32_t ColorAt(const Pixels& p, int x, int y, int pageHeight = 842) {
  if (p.width == 0) return 0xDEAD;
  const uint8_t* px = p.At(x, pageHeight - y);
  return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
}

// How often what occurs in text.
inline size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// True when every channel is within tolerance of want (0xRRGGBB).
inline bool Near(uint32_t got, uint32_t want, int tolerance = 8) {
  for (int shift : {16, 8, 0}) {
    const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

}  // namespace zizi_test
