// Imported forms whose keys sit one, two and three levels above their
// widgets: each widget, written, reads its type, flags, value and options
// through its parents as a viewer does, and is drawn from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

std::string FormScript() { return (FixtureDir().parent_path() / "import" / "deep_fields.py").string(); }

std::filesystem::path MakeForm(const std::string& form) {
  const std::filesystem::path path = ScratchDir() / ("deep_" + form + ".pdf");
  const ToolResult made = RunTool({"/usr/bin/python3", FormScript(), "make", form, path.string()});
  EXPECT_EQ(made.status, 0) << made.output;
  return path;
}

// Widgets of the written file by full name: key=value entries, read through
// the widget's parents (deep_fields.py check).
using Widgets = std::multimap<std::string, std::map<std::string, std::string>>;

Widgets ReadWidgets(const std::filesystem::path& pdf) {
  const ToolResult read = RunTool({"/usr/bin/python3", FormScript(), "check", pdf.string()});
  EXPECT_EQ(read.status, 0) << read.output;
  Widgets widgets;
  std::istringstream lines(read.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream parts(line);
    std::string name, part;
    std::getline(parts, name, '|');
    std::map<std::string, std::string> keys;
    while (std::getline(parts, part, '|')) {
      const size_t eq = part.find('=');
      if (eq != std::string::npos) keys[part.substr(0, eq)] = part.substr(eq + 1);
    }
    widgets.emplace(name, keys);
  }
  return widgets;
}

// The one widget of that name.
std::map<std::string, std::string> Widget(const Widgets& widgets, const std::string& name) {
  EXPECT_EQ(widgets.count(name), 1u) << name;
  const auto at = widgets.find(name);
  return at == widgets.end() ? std::map<std::string, std::string>{} : at->second;
}

uint32_t Flags(const std::map<std::string, std::string>& widget) {
  const auto at = widget.find("Ff");
  return at == widget.end() ? 0 : static_cast<uint32_t>(std::strtoul(at->second.c_str(), nullptr, 10));
}

void ImportForm(ImportOutput& out, const std::filesystem::path& source, int32_t page = 1) {
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | 0x01000000);
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, page, 1.0, 1.0), 1) << out.Last();
}

void CloseAndCheck(ImportOutput& out) {
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

// Width of the ink between heights y0 and y1 (PDF points from the bottom of
// a 400 pt page) as pdftoppm draws it at 72 dpi.
int InkSpan(const std::filesystem::path& pdf, int page, double y0, double y1) {
  const Pixels pixels = RenderPage(pdf, page, 72);
  int left = pixels.width, right = -1;
  for (int y = static_cast<int>(400 - y1) + 2; y < static_cast<int>(400 - y0) - 1 && y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x)
      if (pixels.At(x, y)[0] < 128) left = std::min(left, x), right = std::max(right, x);
  return right < left ? 0 : right - left;
}

// Push button, combo box and comb with their /FT and /Ff on the top parent
// of three levels (and, as a control, on the middle one).
TEST(DeepFields, TypeAndFlagsFromAnyParentUp) {
  for (const char* form : {"deep_types", "middle_types"}) {
    SCOPED_TRACE(form);
    ImportOutput out(std::string("deep_out_") + form + ".pdf");
    ImportForm(out, MakeForm(form));
    if (HasFatalFailure()) return;
    CloseAndCheck(out);
    const Widgets widgets = ReadWidgets(out.path);
    const auto push = Widget(widgets, "g_push.push");
    EXPECT_EQ(push.at("FT"), "/Btn");
    EXPECT_NE(Flags(push) & 65536, 0u);
    EXPECT_EQ(push.at("CA"), "Press");
    const auto combo = Widget(widgets, "g_combo.combo");
    EXPECT_EQ(combo.at("FT"), "/Ch");
    EXPECT_NE(Flags(combo) & 131072, 0u);
    EXPECT_EQ(combo.at("V"), "Banana");
    const std::string text = PdfToText(out.path, 1);
    EXPECT_NE(text.find("Press"), std::string::npos) << text;
    EXPECT_NE(text.find("Banana"), std::string::npos) << text;
    EXPECT_EQ(text.find("Apple"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cherry"), std::string::npos) << text;
  }
}

// AB12CD in a 180 pt comb of six cells spreads over them, whichever level
// holds the comb flag and the length.
TEST(DeepFields, CombDrawnOverItsCellsFromAnyLevel) {
  struct Case {
    const char* form;
    const char* name;
    double y;
  };
  for (const Case& c : {Case{"deep_types", "g_comb.comb", 200}, Case{"deep_types", "comb2", 150},
                        Case{"middle_types", "comb1", 200}}) {
    SCOPED_TRACE(c.name);
    ImportOutput out(std::string("deep_comb_") + c.name + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    CloseAndCheck(out);
    const auto comb = Widget(ReadWidgets(out.path), c.name);
    EXPECT_EQ(comb.at("V"), "AB12CD");
    EXPECT_EQ(comb.at("MaxLen"), "6");
    EXPECT_GE(InkSpan(out.path, 1, c.y, c.y + 24), 100);
  }
}

}  // namespace
}  // namespace zizi_test
