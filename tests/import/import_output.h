// A new document for page imports through the exported functions, with its
// reports collected and written to a scratch file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {

struct ImportOutput {
  explicit ImportOutput(const std::string& name) : pdf(pdfNewPDF()), path(ScratchDir() / name) {
    pdfSetOnErrorProc(pdf, &reports, Collect);
    pdfCreateNewPDFA(pdf, path.c_str());
  }
  ~ImportOutput() { pdfDeletePDF(pdf); }
  ImportOutput(const ImportOutput&) = delete;
  ImportOutput& operator=(const ImportOutput&) = delete;
  std::string Last() const { return reports.empty() ? "" : reports.back(); }

  static int32_t Collect(void* data, int32_t, const char* message, int32_t) {
    static_cast<std::vector<std::string>*>(data)->push_back(message);
    return 0;
  }

  PPDF pdf;
  std::filesystem::path path;
  std::vector<std::string> reports;
};

// A measured box within tolerance of the one expected.
inline void ExpectBoxNear(const TPDFRect& box, double left, double bottom, double right, double top,
                          double tolerance) {
  EXPECT_NEAR(box.Left, left, tolerance);
  EXPECT_NEAR(box.Bottom, bottom, tolerance);
  EXPECT_NEAR(box.Right, right, tolerance);
  EXPECT_NEAR(box.Top, top, tolerance);
}

// A stream object with its data and more dictionary entries.
inline std::string Stream(const std::string& data, const std::string& extra = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

// A file of one 200 x 100 page drawing content with the given resources;
// more objects from number 5 on.
inline std::string OnePage(const std::string& resources, const std::string& content,
                           const std::vector<std::string>& objects = {}, const std::string& pageKeys = "") {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << " + resources +
        " >> " + pageKeys + " >>");
  b.Add(Stream(content));
  for (const std::string& o : objects) b.Add(o);
  return b.Build();
}

// Page `page` of source imported onto a new page of the document, which
// stays open.
inline void OpenImportedPage(ImportOutput& out, const std::filesystem::path& source, int32_t page = 1) {
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << out.Last();
}

// html exported by the office suite with its form fields, as
// office-NAME/NAME.pdf; empty when soffice cannot make it.
inline std::filesystem::path OfficeExport(const std::string& name, const std::string& html) {
  if (!HaveTool("soffice")) return {};
  const std::filesystem::path dir = ScratchDir() / ("office-" + name);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / (name + ".html")) << html;
  RunTool({"soffice", "--headless", "--norestore",
           "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--infilter=HTML (StarWriter)",
           "--convert-to", "pdf:writer_pdf_Export", "--outdir", dir.string(), (dir / (name + ".html")).string()});
  const std::filesystem::path pdf = dir / (name + ".pdf");
  return std::filesystem::exists(pdf) ? pdf : std::filesystem::path();
}

// tests/import/NAME: a script that makes or reads forms.
inline std::string ImportScript(const std::string& name) {
  return (FixtureDir().parent_path() / "import" / name).string();
}

// The form that `script make FORM OUT` makes, in the scratch folder as
// PREFIX_FORM.pdf.
inline std::filesystem::path MakeScriptForm(const std::string& script, const std::string& prefix,
                                            const std::string& form) {
  const std::filesystem::path path = ScratchDir() / (prefix + "_" + form + ".pdf");
  const ToolResult made = RunTool({"/usr/bin/python3", ImportScript(script), "make", form, path.string()});
  EXPECT_EQ(made.status, 0) << made.output;
  return path;
}

// FDF field entries (the contents of /Fields) loaded from NAME.fdf:
// pdfLoadFDFDataA's result.
inline int32_t LoadFdfFields(ImportOutput& out, const std::string& name, const std::string& fields) {
  const auto fdf = WriteScratchFile(name + ".fdf", "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [" + fields +
                                                       "] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
  return pdfLoadFDFDataA(out.pdf, fdf.c_str(), nullptr, 0);
}

// Closes the document: it is written without a report and passes qpdf.
inline void CloseWithoutReports(ImportOutput& out) {
  const size_t before = out.reports.size();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(out.reports.size(), before) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

// Where the written file's links, bookmarks and open action lead, its
// labels and /XYZ positions, as targets_check.py prints them.
inline std::string ReadTargets(const std::filesystem::path& pdf) {
  const ToolResult r = RunTool(
      {"/usr/bin/python3", (FixtureDir().parent_path() / "import" / "targets_check.py").string(), pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// Page page of the open import file onto a new page of the document.
inline void AppendImportedPage(ImportOutput& out, int32_t page) {
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << "page " << page << ": " << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
}

// Page page of source as the content of a new open page (ImportFlags bit
// 31), for walks and measures of that page.
inline void OpenAsPageContent(ImportOutput& out, const std::filesystem::path& source, int32_t page,
                              const char* password = nullptr) {
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, password), 0) << out.Last();
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << "page " << page << ": " << out.Last();
}

// The first page of source imported as the content of a new page (not a
// template), which stays open.
inline void ImportAsContent(ImportOutput& out, const std::filesystem::path& source) {
  OpenAsPageContent(out, source, 1);
}

// Every page of source imported onto a new page of its own.
inline void ImportPages(ImportOutput& out, const std::filesystem::path& source) {
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  const int32_t pages = pdfGetInPageCount(out.pdf);
  ASSERT_GT(pages, 0);
  for (int32_t page = 1; page <= pages && !::testing::Test::HasFatalFailure(); ++page) AppendImportedPage(out, page);
}

// The same, then the file closed.
inline void ImportAll(ImportOutput& out, const std::filesystem::path& source) {
  ImportPages(out, source);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
}

// What importing a file reported, with the categories of the reports, and
// the file written.
struct ImportedFile {
  std::filesystem::path path;
  std::vector<std::string> messages;
  std::vector<int32_t> categories;

  static int32_t Collect(void* data, int32_t, const char* message, int32_t category) {
    static_cast<ImportedFile*>(data)->messages.push_back(message);
    static_cast<ImportedFile*>(data)->categories.push_back(category);
    return 0;
  }
};

// Every page of source imported with pdfImportPageEx onto a page of its
// own, written to name in the scratch folder.
inline ImportedFile ImportEveryPage(const std::filesystem::path& source, const std::string& name) {
  ImportedFile out;
  out.path = ScratchDir() / name;
  PPDF pdf = pdfNewPDF();
  pdfSetOnErrorProc(pdf, &out, ImportedFile::Collect);
  pdfCreateNewPDFA(pdf, out.path.c_str());
  EXPECT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, ""), 0);
  const int32_t pages = pdfGetInPageCount(pdf);
  EXPECT_GT(pages, 0);
  for (int32_t page = 1; page <= pages; ++page) {
    EXPECT_EQ(pdfAppend(pdf), 1);
    EXPECT_GE(pdfImportPageEx(pdf, page, 1.0, 1.0), 0)
        << "page " << page << ": " << (out.messages.empty() ? "" : out.messages.back());
    EXPECT_EQ(pdfEndPage(pdf), 1);
  }
  EXPECT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  return out;
}

// The mean difference of a page's renderings at 50 dpi; 255 when their
// sizes differ or either is missing.
inline double MeanDifference(const std::filesystem::path& a, const std::filesystem::path& b, int page = 1) {
  const Pixels x = RenderPage(a, page, 50), y = RenderPage(b, page, 50);
  if (x.rgb.empty() || x.width != y.width || x.height != y.height) return 255;
  double sum = 0;
  for (size_t i = 0; i < x.rgb.size(); ++i) sum += std::abs(int(x.rgb[i]) - int(y.rgb[i]));
  return sum / static_cast<double>(x.rgb.size());
}

// The ink of a rendering: the box of its pixels that are not white, and
// whether any is coloured.
struct Ink {
  bool any = false;
  double l = 1e9, b = 1e9, r = -1e9, t = -1e9;
  bool colored = false;
};

// The rendering at 72 dpi: one pixel a point, rows from the top.
inline Ink InkOf(const Pixels& p) {
  Ink ink;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.At(x, y);
      if (px[0] < 250 || px[1] < 250 || px[2] < 250) {
        ink.any = true;
        ink.l = std::min<double>(ink.l, x);
        ink.r = std::max<double>(ink.r, x + 1);
        ink.t = std::max<double>(ink.t, p.height - y);
        ink.b = std::min<double>(ink.b, p.height - y - 1);
      }
      if (std::abs(px[0] - px[1]) > 16 || std::abs(px[1] - px[2]) > 16) ink.colored = true;
    }
  return ink;
}

}  // namespace zizi_test
