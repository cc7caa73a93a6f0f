// Type 1 fonts through the exports: URW programs as PFB, raw binary and
// PFA loaded from memory, and a PFB found in an added font folder, write
// text; the file embeds each program whole, with the AFM's widths, and the
// embedded program disassembles as its source does.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace {

using zizi_test::RunTool;

// Both folders end in a slash because file names are joined to them by plain string concatenation.
const std::string kUrw = "/usr/share/fonts/type1/urw-base35/";
const std::string kUrwPfb = "/usr/share/fonts/X11/Type1/";

// Binary mode keeps every byte of a font program as it is on disk. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Maps a character code to its advance width, taken from AFM lines such as "C 65 ; WX 667", which
// sets widths[65] to 667. Glyphs outside the font's own encoding carry code -1 and are left out,
// as are lines of another form.
std::map<int, int> AfmWidthsByCode(const std::string& afm) {
  std::map<int, int> widths;
  std::ifstream in(afm);
  std::string line;
  while (std::getline(in, line)) {
    int code = 0, wx = 0;
    if (std::sscanf(line.c_str(), "C %d ; WX %d", &code, &wx) == 2 && code >= 0) widths[code] = wx;
  }
  return widths;
}

// t1disasm's text of a program, without the width operators and the final
// cleartomark that the embedded form leaves out.
std::string Disassembly(const std::filesystem::path& program) {
  const zizi_test::ToolResult r = RunTool({"t1disasm", program.string()});
  // EXPECT, not ASSERT, since gtest's fatal checks cannot stand in a function that returns a
  // value.
  EXPECT_EQ(r.status, 0) << r.output;
  std::string out;
  size_t at = 0;
  while (at < r.output.size()) {
    size_t end = r.output.find('\n', at);
    // A last line without a newline runs to the end of the output; at then lies past the end and
    // the loop stops.
    if (end == std::string::npos) end = r.output.size();
    const std::string line = r.output.substr(at, end - at);
    at = end + 1;
    // The whole line goes, so side bearings take no part in the comparison either; the widths are
    // checked against the AFM instead.
    if (line.find("hsbw") != std::string::npos || line.find("sbw") != std::string::npos) continue;
    if (line == "cleartomark") continue;
    out += line + "\n";
  }
  return out;
}

// Expands a zlib stream whose unpacked size is not known beforehand. The buffer starts at four
// times the input plus 1024 bytes and doubles while zlib finds it too small: 1000 bytes of input
// try 5024, then 10048. Data that does not unpack gives an empty string, which the caller must
// check for.
std::string Inflate(const std::string& data) {
  std::string out(data.size() * 4 + 1024, '\0');
  for (;;) {
    // Holds the capacity going in and the unpacked length coming out, so it is set anew on each
    // try.
    uLongf n = out.size();
    const int r = uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
                             data.size());
    if (r == Z_BUF_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    if (r != Z_OK) return std::string();
    out.resize(n);
    return out;
  }
}

// The name has to match in several places: the row pdffonts prints, the font dictionary's
// /BaseFont and the scratch file of the embedded program.
struct Face {
  const char* name;
  std::filesystem::path source;  // what the document loads
  std::filesystem::path afm;
};

TEST(Type1Export, UrwProgramsEmbedWholeWithAfmWidths) {
  if (!std::filesystem::exists(kUrw + "NimbusSans-Regular.t1") ||
      !std::filesystem::exists(kUrwPfb + "NimbusRoman-Bold.pfb"))
    GTEST_SKIP() << "fonts-urw-base35 is not installed";
  for (const char* tool : {"t1ascii", "t1disasm", "pdffonts", "qpdf"})
    if (!zizi_test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::filesystem::path dir = zizi_test::ScratchDir() / "type1_export";
  // Starts from an empty folder, so that nothing left by an earlier run can satisfy the checks.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder");
  const std::filesystem::path pfa = dir / "NimbusMonoPS-Regular.pfa";
  ASSERT_EQ(RunTool({"t1ascii", kUrwPfb + "NimbusMonoPS-Regular.pfb", pfa.string()}).status, 0);
  // A PFB begins with a binary segment marker, so these two characters show that the conversion
  // gave the plain text form.
  ASSERT_EQ(ReadFile(pfa).substr(0, 2), "%!");
  std::filesystem::copy_file(kUrwPfb + "C059-Italic.pfb", dir / "folder" / "C059-Italic.pfb");

  // Order matters: the last entry is the one found through the font folder, and the loading loop
  // stops before it.
  const std::vector<Face> faces = {
      {"NimbusSans-Regular", kUrwPfb + "NimbusSans-Regular.pfb", kUrw + "NimbusSans-Regular.afm"},
      {"NimbusRoman-Bold", kUrw + "NimbusRoman-Bold.t1", kUrw + "NimbusRoman-Bold.afm"},
      {"NimbusMonoPS-Regular", pfa, kUrw + "NimbusMonoPS-Regular.afm"},
      {"C059-Italic", dir / "folder" / "C059-Italic.pfb", kUrw + "C059-Italic.afm"},
  };
  const std::string text = "Type 1 fonts: Quick brown fox, 0123456789 (Aa)!";
  const std::filesystem::path pdfPath = dir / "type1.pdf";
  PPDF pdf = pdfNewPDF();
  ASSERT_NE(pdf, nullptr);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, pdfPath.c_str()), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  double y = 750;
  // The first three faces are loaded from memory and written at 750, 710 and 670, which leaves y
  // at 630 for the folder's face.
  for (size_t i = 0; i + 1 < faces.size(); ++i) {
    const std::string bytes = ReadFile(faces[i].source);
    const int32_t handle = pdfLoadFont(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 12, 1, 2);
    ASSERT_GE(handle, 0) << faces[i].name;
    EXPECT_EQ(pdfWriteTextA(pdf, 50, y, text.c_str()), 1) << faces[i].name;
    y -= 40;
  }
  ASSERT_EQ(pdfAddFontSearchPathA(pdf, (dir / "folder").c_str(), 0), 1);
  ASSERT_GE(pdfSetFontA(pdf, "C059", PDF_FS_ITALIC, 12, 1, 2), 0);
  // The folder's face is listed as a Type 1 face that may be embedded.
  struct Listed {
    int32_t type1 = -1, embeddable = -1, style = -1;
  } listed;
  // The callback captures nothing, so that it converts to a plain function pointer; its result
  // travels through the data pointer. If the face is never listed, the fields stay -1 and the
  // checks below fail.
  pdfEnumHostFontsEx(pdf, &listed,
                     [](void* data, const uint16_t*, const char* fullName, int32_t style, int32_t isType1,
                        int32_t embeddable, const char*) -> int32_t {
                       if (std::string(fullName) != "C059-Italic") return 0;
                       *static_cast<Listed*>(data) = {isType1, embeddable, style};
                       return 1;
                     });
  EXPECT_EQ(listed.type1, 1);
  EXPECT_EQ(listed.embeddable, 1);
  EXPECT_EQ(listed.style, 1);
  EXPECT_EQ(pdfWriteTextA(pdf, 50, y, text.c_str()), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);

  const zizi_test::ToolResult check = zizi_test::QpdfCheck(pdfPath);
  EXPECT_EQ(check.status, 0) << check.output;
  const std::string shown = zizi_test::PdfToText(pdfPath, 1);
  size_t lines = 0;
  for (size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) ++lines;
  EXPECT_EQ(lines, faces.size()) << shown;

  // pdffonts: each face as Type 1, embedded whole.
  const std::string fonts = RunTool({"pdffonts", pdfPath.string()}).output;
  for (const Face& f : faces) {
    // The leading newline ties the name to the start of a row, so a name with a subset prefix does
    // not match. The closing "yes" and "no" are the columns for embedded and subset.
    const std::regex row(std::string("\\n") + f.name + " +Type 1 +\\S+ +yes +no ");
    EXPECT_TRUE(std::regex_search(fonts, row)) << f.name << "\n" << fonts;
  }

  // Each font dictionary's widths equal the AFM's; each program
  // disassembles as its source does.
  const std::string json = RunTool({"qpdf", "--json=1", "--json-key=objects", pdfPath.string()}).output;
  for (const Face& f : faces) {
    std::smatch m;
    // Excluding braces keeps the match inside a single object, and the quote after the name rules
    // out longer font names.
    const std::regex dict(std::string("\"\\d+ 0 R\": \\{[^{}]*\"/BaseFont\": \"/") + f.name + "\"[^{}]*\\}");
    ASSERT_TRUE(std::regex_search(json, m, dict)) << f.name;
    // A copy that outlives the matches below, which point into it.
    const std::string body = m[0].str();
    std::smatch first, widths, descriptor;
    ASSERT_TRUE(std::regex_search(body, first, std::regex("\"/FirstChar\": (\\d+)")));
    ASSERT_TRUE(std::regex_search(body, widths, std::regex("\"/Widths\": \\[([^\\]]*)\\]")));
    ASSERT_TRUE(std::regex_search(body, descriptor, std::regex("\"/FontDescriptor\": \"(\\d+) 0 R\"")));
    const std::map<int, int> afm = AfmWidthsByCode(f.afm);
    int code = std::stoi(first[1].str());
    const std::string list = widths[1].str();
    const std::regex number("-?\\d+");
    std::sregex_iterator it(list.begin(), list.end(), number), end;
    int compared = 0;
    // Entry 0 of the list belongs to /FirstChar and code advances with every entry, also the zero
    // ones skipped below. With /FirstChar 32, the third width is that of code 34.
    for (; it != end; ++it, ++code) {
      const int w = std::stoi(it->str());
      if (w == 0) continue;
      ASSERT_TRUE(afm.count(code)) << f.name << " code " << code;
      EXPECT_EQ(w, afm.at(code)) << f.name << " code " << code;
      ++compared;
    }
    // Keeps a list of mostly zeros from passing unnoticed; the text has 36 different characters.
    EXPECT_GE(compared, 25) << f.name;

    const std::string desc = zizi_test::ShowObject(pdfPath, descriptor[1].str());
    const int file = zizi_test::ReferenceAfter(desc, "/FontFile");
    ASSERT_GT(file, 0) << desc;
    const std::string fileDict = zizi_test::ShowObject(pdfPath, std::to_string(file));
    // No trailer of zeros and cleartomark is stored, which is why Disassembly drops that line from
    // both sides.
    EXPECT_NE(fileDict.find("/Length3 0"), std::string::npos) << fileDict;
    const std::string raw = RunTool({"qpdf", "--show-object=" + std::to_string(file), "--raw-stream-data",
                                     pdfPath.string()})
                                .output;
    const std::string program = Inflate(raw);
    ASSERT_FALSE(program.empty()) << f.name;
    const std::filesystem::path embedded = dir / (std::string(f.name) + ".embedded");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // t1disasm reads it.
    std::ofstream(embedded, std::ios::binary) << program;
    EXPECT_EQ(Disassembly(embedded), Disassembly(f.source)) << f.name;
  }
}


// A code page other than the font's own gets an encoding object that
// names the program's glyphs; a font with its own encoding keeps it.
TEST(Type1Export, OtherCodePagesAndSymbolFonts) {
  if (!std::filesystem::exists(kUrw + "StandardSymbolsPS.t1") ||
      !std::filesystem::exists(kUrwPfb + "NimbusSans-Regular.pfb"))
    GTEST_SKIP() << "fonts-urw-base35 is not installed";
  const std::filesystem::path pdfPath = zizi_test::ScratchDir() / "type1_code_pages.pdf";
  PPDF pdf = pdfNewPDF();
  ASSERT_EQ(pdfCreateNewPDFA(pdf, pdfPath.c_str()), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  const std::string sans = ReadFile(kUrwPfb + "NimbusSans-Regular.pfb");
  ASSERT_GE(pdfLoadFont(pdf, sans.data(), static_cast<uint32_t>(sans.size()), 0, 40, 0, 0), 0);
  // In Windows-1250 these bytes read "Łódź and Š". The literal is split before "d" because a hex
  // escape would otherwise take that letter in as another digit.
  EXPECT_EQ(pdfWriteTextA(pdf, 50, 700, "\xA3\xF3" "d\x9F" " and \x8A"), 1);  // Windows-1250
  const std::string symbol = ReadFile(kUrw + "StandardSymbolsPS.t1");
  ASSERT_GE(pdfLoadFont(pdf, symbol.data(), static_cast<uint32_t>(symbol.size()), 0, 40, 1, 2), 0);
  EXPECT_EQ(pdfWriteTextA(pdf, 50, 600, "abg"), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);

  const zizi_test::ToolResult check = zizi_test::QpdfCheck(pdfPath);
  EXPECT_EQ(check.status, 0) << check.output;
  const std::string fonts = RunTool({"pdffonts", pdfPath.string()}).output;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\\nNimbusSans-Regular +Type 1 +Custom +yes +no "))) << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\\nStandardSymbolsPS +Type 1 +Builtin +yes +no "))) << fonts;
  // The same words in UTF-8: byte A3 must come back as C5 81, and 9F as C5 BA.
  EXPECT_NE(zizi_test::PdfToText(pdfPath, 1).find("\xC5\x81\xC3\xB3" "d\xC5\xBA" " and \xC5\xA0"), std::string::npos)
      << zizi_test::PdfToText(pdfPath, 1);
  // The symbols are drawn: dark pixels in their line.
  const zizi_test::Pixels page = zizi_test::RenderPage(pdfPath, 1, 36);
  int dark = 0;
  // The band runs from 620 down to 590 points above the page's foot, around the baseline at 600
  // and clear of the line at 700. On an A4 page at 36 dpi, 421 pixels high, these are rows 111 to
  // 125.
  for (int y = page.height - 620 * page.height / 842; y < page.height - 590 * page.height / 842; ++y)
    for (int x = 0; x < page.width / 2; ++x) dark += page.At(x, y)[0] < 128;
  EXPECT_GT(dark, 20);
}

}  // namespace
