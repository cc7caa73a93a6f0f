// A form made by an office suite from an HTML page, imported whole: the
// fields keep their names, types, values and widget states, every page
// draws like its source with its widgets, and importing a page again adds
// no field twice. Flattened, the form is gone and its widgets are drawn
// into the pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

std::filesystem::path SourceDir() { return FixtureDir().parent_path(); }

// Text fields, check boxes (one checked), a combo box and a text area on
// two pages, exported with their form fields.
std::filesystem::path OfficeForm() {
  if (!HaveTool("soffice")) return {};
  const std::filesystem::path dir = ScratchDir() / "office-form";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "form.html") << R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Form</title></head><body><form>
<p>Name: <input type="text" name="person" value="Alice"></p>
<p>City: <input type="text" name="city" value=""></p>
<p><input type="checkbox" name="tea" checked> Tea</p>
<p><input type="checkbox" name="coffee"> Coffee</p>
<p style="page-break-before: always">Colour: <select name="colour"><option>Red</option>
<option selected>Green</option><option>Blue</option></select></p>
<p><textarea name="notes" rows="4" cols="30">First line
Second line</textarea></p>
</form></body></html>
)";
  RunTool({"soffice", "--headless", "--norestore",
           "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--infilter=HTML (StarWriter)",
           "--convert-to", "pdf:writer_pdf_Export", "--outdir", dir.string(), (dir / "form.html").string()});
  return std::filesystem::exists(dir / "form.pdf") ? dir / "form.pdf" : std::filesystem::path();
}

TEST(FormImport, OfficeFormKeepsItsFields) {
  const std::filesystem::path source = OfficeForm();
  if (source.empty()) GTEST_SKIP() << "soffice cannot export the form";
  ImportOutput out("form-import.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), pdfGetInPageCount(out.pdf)) << out.Last();
  // The first page once more: its widgets are fields of the document already.
  AppendImportedPage(out, 1);
  if (HasFatalFailure()) return;
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();

  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult fields = RunTool({"qpdf", "--json", "--json-key=acroform", source.string()});
  const size_t count = [&] {
    size_t n = 0;
    for (size_t at = fields.output.find("\"fullname\":"); at != std::string::npos;
         at = fields.output.find("\"fullname\":", at + 1))
      ++n;
    return n;
  }();
  ASSERT_EQ(count, 6u) << fields.output;
  const ToolResult compared = RunTool({"/usr/bin/python3", (SourceDir() / "import/form_import_check.py").string(),
                                       source.string(), out.path.string(), "--fields", std::to_string(count)});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

// Flattened, the form leaves no field, widget or AcroForm behind, and every
// page renders as the imported form did, its widgets drawn: the values
// the form's own appearances leave to the viewer (it asks for appearances
// to be built) as well.
TEST(FormImport, FlattenedOfficeFormKeepsDrawingItsWidgets) {
  const std::filesystem::path source = OfficeForm();
  if (source.empty()) GTEST_SKIP() << "soffice cannot export the form";
  ImportOutput kept("form-kept.pdf"), flat("form-flattened.pdf");
  for (ImportOutput* out : {&kept, &flat}) {
    ASSERT_EQ(pdfOpenImportFileA(out->pdf, source.c_str(), 0, nullptr), 0) << out->Last();
    ASSERT_EQ(pdfImportPDFFile(out->pdf, 1, 1.0, 1.0), pdfGetInPageCount(out->pdf)) << out->Last();
  }
  ASSERT_EQ(pdfGetFieldCount(flat.pdf), 6);
  ASSERT_EQ(pdfFlattenForm(flat.pdf), 1) << flat.Last();
  EXPECT_EQ(pdfGetFieldCount(flat.pdf), 0);
  for (ImportOutput* out : {&kept, &flat}) ASSERT_EQ(pdfCloseFile(out->pdf), 1) << out->Last();

  const ToolResult check = QpdfCheck(flat.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult compared = RunTool({"/usr/bin/python3", (SourceDir() / "import/form_import_check.py").string(),
                                       source.string(), flat.path.string(), "--flattened", kept.path.string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

}  // namespace
}  // namespace zizi_test
