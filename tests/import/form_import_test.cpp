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
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

std::filesystem::path SourceDir() { return FixtureDir().parent_path(); }

// Text fields, check boxes (one checked), a combo box and a text area on
// two pages, exported with their form fields.
std::filesystem::path OfficeForm() {
  return OfficeExport("form", R"(<!DOCTYPE html>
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
)");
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

// A one-page form: text fields beside their labels "Name:" and "City:",
// a link under "Visit site".
std::string HandForm() {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 5 0 R >> >> >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R 7 0 R 8 0 R] >>");
  b.Add(Stream("BT /F1 12 Tf 20 250 Td (Name:) Tj ET BT /F1 12 Tf 20 220 Td (City:) Tj ET "
               "BT /F1 12 Tf 20 190 Td (Visit site) Tj ET"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.Add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [70 245 200 265] /P 3 0 R /F 4 "
        "/DA (/Helv 10 Tf 0 g) >>");
  b.Add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /Rect [70 215 200 235] /P 3 0 R /F 4 "
        "/DA (/Helv 10 Tf 0 g) >>");
  b.Add("<< /Type /Annot /Subtype /Link /Rect [18 186 80 202] /Border [0 0 0] "
        "/A << /S /URI /URI (http://example.com/) >> >>");
  return b.Build();
}

// The same in an office suite's form export, made once.
std::filesystem::path OfficeLinkedForm() {
  static const std::filesystem::path made = OfficeExport("linked-form", R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Form</title></head><body><form>
<p>Name: <input type="text" name="name" size="20"></p>
<p>City: <input type="text" name="city" size="20"></p>
</form><p><a href="http://example.com/">Visit site</a></p></body></html>
)");
  return made;
}

// A page imported as page content at half size (ImportFlags | bit 31, and
// | bit 30 for the links): each field and link stays beside its text,
// whatever size the content comes in at.
TEST(FormImport, PageContentAtAScaleKeepsWidgetsBesideTheirLabels) {
  const std::filesystem::path hand = WriteScratchFile("linked-form-hand.pdf", HandForm());
  const std::filesystem::path office = OfficeLinkedForm();
  const uint32_t roads[] = {0x80000000u, 0xC0000000u};
  for (const std::filesystem::path& source : {hand, office}) {
    if (source.empty()) continue;  // soffice cannot export the form
    for (uint32_t bits : roads) {
      SCOPED_TRACE(source.filename().string() + " " + std::to_string(bits >> 30));
      ImportOutput out("linked-form-" + source.stem().string() + "-" + std::to_string(bits >> 30) + ".pdf");
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
      pdfSetImportFlags(out.pdf, static_cast<int32_t>(static_cast<uint32_t>(pdfGetImportFlags(out.pdf)) | bits));
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_GE(pdfImportPageEx(out.pdf, 1, 0.5, 0.5), 0) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      EXPECT_EQ(QpdfCheck(out.path).status, 0);
      const ToolResult placed = RunTool(
          {"/usr/bin/python3", (SourceDir() / "import/rect_place_check.py").string(), out.path.string(), "1"});
      ASSERT_EQ(placed.status, 0) << placed.output;
      EXPECT_NE(placed.output.find("Widget Name:\nWidget City:\n"), std::string::npos) << placed.output;
      if (bits == 0xC0000000u) {
        EXPECT_NE(placed.output.find("Link Visit\n"), std::string::npos) << placed.output;
      }
      EXPECT_EQ(placed.output.find("alone"), std::string::npos) << placed.output;
    }
  }
}

}  // namespace
}  // namespace zizi_test
