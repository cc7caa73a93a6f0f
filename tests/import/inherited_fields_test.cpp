// Fields whose type and values sit on a parent over bare widgets, as form
// editors store a field with several widgets: imported whole, written, and
// filled from FDF, every widget reads its field's type and values through
// its parents.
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

// The script sits in the import folder beside the fixture folder; its first argument picks the
// job: make, check or button.
std::string FormScript() { return (FixtureDir().parent_path() / "import" / "inherited_fields.py").string(); }

// The argument goes both to the script and into the file name, so variants do not overwrite each
// other.
std::filesystem::path ParentValueForm(const std::string& dr) {
  const std::filesystem::path path = ScratchDir() / ("parent_values_" + dr + ".pdf");
  const ToolResult made = RunTool({"/usr/bin/python3", FormScript(), "make", path.string(), dr});
  EXPECT_EQ(made.status, 0) << made.output;
  return path;
}

// Widget lines of the checker: name|FT|V|DV|MaxLen|Ff|Opt, read through parents.
std::multimap<std::string, std::string> Widgets(const std::filesystem::path& pdf) {
  const ToolResult read = RunTool({"/usr/bin/python3", FormScript(), "check", pdf.string()});
  EXPECT_EQ(read.status, 0) << read.output;
  std::multimap<std::string, std::string> widgets;
  std::istringstream lines(read.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t bar = line.find('|');
    // Only the first bar splits the line; the rest keeps its bars for Without and ExpectFlag to
    // cut up. Two widgets of one field give two entries under one key, hence the multimap.
    if (bar != std::string::npos) widgets.emplace(line.substr(0, bar), line.substr(bar + 1));
  }
  return widgets;
}

// The source imported whole with its form fields.
void ImportForm(ImportOutput& out, const std::filesystem::path& source) {
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | 0x01000000);
  // A failed assertion leaves only this helper, so callers test HasFatalFailure() before they go
  // on.
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
}

void ExpectFlag(const std::string& line, uint32_t flag) {
  // FT|V|DV|MaxLen|Ff|Opt: the fifth entry.
  std::istringstream parts(line);
  std::string part;
  // Each read overwrites the last, so the fifth one stays. "/Ch|Banana|||131072|Apple,Banana"
  // gives /Ch, Banana, two empty entries, then 131072. An empty entry would convert to 0 and fail
  // the check.
  for (int i = 0; i < 5; ++i) std::getline(parts, part, '|');
  EXPECT_NE(std::strtoul(part.c_str(), nullptr, 10) & flag, 0u) << line;
}

std::string Without(const std::string& line, int index) {
  std::istringstream parts(line);
  std::string part, kept;
  // Indexes count from 0, and each entry is closed with a bar, the last one too. An empty entry at
  // the very end of the line is not read at all, which is why the expected text for addr stops
  // after the starred flags.
  for (int i = 0; std::getline(parts, part, '|'); ++i) kept += (i == index ? std::string("*") : part) + "|";
  return kept;
}

TEST(InheritedFields, ParentTypeAndValuesReachEveryWidget) {
  const std::filesystem::path source = ParentValueForm("helv");
  ImportOutput out("parent_values_out.pdf");
  ImportForm(out, source);
  if (HasFatalFailure()) return;
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;

  const auto widgets = Widgets(out.path);
  // The count comes first because a loop over no entries would pass without checking anything, and
  // find() on a missing name would return an end iterator that must not be dereferenced.
  ASSERT_EQ(widgets.count("addr"), 2u);
  for (auto [at, end] = widgets.equal_range("addr"); at != end; ++at)
    EXPECT_EQ(Without(at->second, 4), "/Tx|Paris|Lyon|20|*|") << at->second;
  ASSERT_EQ(widgets.count("fruit"), 1u);
  EXPECT_EQ(Without(widgets.find("fruit")->second, 4), "/Ch|Banana|||*|Apple,Banana|");
  // 131072 is the combo flag, which tells a combo box from a list box; both are /Ch. Only this bit
  // is tested, so other flags may differ.
  ExpectFlag(widgets.find("fruit")->second, 131072);
  ASSERT_EQ(widgets.count("agree"), 1u);
  EXPECT_EQ(widgets.find("agree")->second.substr(0, 9), "/Btn|/Yes");
  ASSERT_EQ(widgets.count("name"), 1u);
  EXPECT_EQ(widgets.find("name")->second.substr(0, 8), "/Tx|Jane");
  ASSERT_EQ(widgets.count("trip.city"), 1u);
  EXPECT_EQ(widgets.find("trip.city")->second.substr(0, 8), "/Tx|Oslo");
  // A list box, a push button and a signature stored the same way.
  ASSERT_EQ(widgets.count("letters"), 1u);
  // The default value is starred out, while the flags must be empty here.
  EXPECT_EQ(Without(widgets.find("letters")->second, 2), "/Ch|b|*|||a,b,c|");
  ASSERT_EQ(widgets.count("go"), 1u);
  EXPECT_EQ(widgets.find("go")->second.substr(0, 4), "/Btn");
  // 65536 is the push button flag; without it /Btn would be a check box.
  ExpectFlag(widgets.find("go")->second, 65536);
  ASSERT_EQ(widgets.count("sign"), 1u);
  EXPECT_EQ(widgets.find("sign")->second.substr(0, 4), "/Sig");
}

TEST(InheritedFields, FdfValuesReachParentFields) {
  const std::filesystem::path source = ParentValueForm("helv");
  ImportOutput out("parent_values_fdf.pdf");
  ImportForm(out, source);
  if (HasFatalFailure()) return;
  // The FDF names each field once, so the single addr entry has to reach both of its widgets.
  const auto fdf = WriteScratchFile("parent_values.fdf",
                                    "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (addr) /V (Rome) >> "
                                    "<< /T (name) /V (Bob) >>] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
  ASSERT_EQ(pdfLoadFDFDataA(out.pdf, fdf.c_str(), nullptr, 0), 1) << out.Last();
  const int32_t addr = pdfFindFieldA(out.pdf, "addr");
  ASSERT_GE(addr, 0);
  FieldRecord record{};
  ASSERT_EQ(pdfGetField(out.pdf, addr, &record), 1);
  ASSERT_NE(record.value, nullptr);
  // The text is built from pointer and length, so it does not depend on a terminating zero.
  EXPECT_EQ(std::string(static_cast<const char*>(record.value), static_cast<size_t>(record.valueLen)), "Rome");
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const auto widgets = Widgets(out.path);
  ASSERT_EQ(widgets.count("addr"), 2u);
  // Eight characters cover the type and the new value, "/Tx|Rome"; the entries after them are not
  // compared.
  for (auto [at, end] = widgets.equal_range("addr"); at != end; ++at)
    EXPECT_EQ(at->second.substr(0, 8), "/Tx|Rome") << at->second;
  ASSERT_EQ(widgets.count("name"), 1u);
  EXPECT_EQ(widgets.find("name")->second.substr(0, 7), "/Tx|Bob");
}


// A push button captioned without an appearance, whose /DA font is one of the
// form's default fonts: the caption is drawn in a font of the document and
// the file is written, whatever kind of font the form held.
TEST(InheritedFields, PushButtonCaptionedInTheFormsFont) {
  for (const char* dr : {"helv", "dejavu", "odd", "none"}) {
    SCOPED_TRACE(dr);
    const std::filesystem::path source = ScratchDir() / (std::string("button_") + dr + ".pdf");
    const ToolResult made = RunTool({"/usr/bin/python3", FormScript(), "button", source.string(), dr});
    ASSERT_EQ(made.status, 0) << made.output;
    ImportOutput out(std::string("button_out_") + dr + ".pdf");
    ImportForm(out, source);
    // This ends the whole test, so the variants still to come do not run.
    if (HasFatalFailure()) return;
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    // Type, flags and caption are read from the widget itself, not through a parent. A missing
    // entry raises an error in the script, and the comparison below then fails.
    const ToolResult widget = RunTool({"/usr/bin/python3", "-c",
                                       "import sys, pikepdf\n"
                                       "pdf = pikepdf.open(sys.argv[1])\n"
                                       "w = pdf.pages[0].Annots[0]\n"
                                       "print(w.FT, int(w.Ff) & 65536, w.MK.CA)\n",
                                       out.path.string()});
    EXPECT_EQ(widget.output, "/Btn 65536 Press\n");
    // The caption in /MK is only a stored string; finding it in the page's text shows that it was
    // drawn as well.
    EXPECT_NE(PdfToText(out.path, 1).find("Press"), std::string::npos);
  }
}

}  // namespace
}  // namespace zizi_test
