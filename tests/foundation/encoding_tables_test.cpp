// The code tables against independent references: Python's cp1252 codec
// and the PDFDocEncoding decoder of poppler's pdfinfo.
#include "foundation/encoding_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/text_convert.h"
#include "support/test_paths.h"

using namespace ZADADU;

namespace {

// Returns what the command printed. A command that cannot run gives an empty or short text, so
// callers judge by the content.
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Expects well-formed input and does not validate it. For E2 82 AC, extra is 2 and the lead byte
// keeps its low four bits, 2; two steps of six bits then give 0x82 and 0x20AC.
std::vector<uint32_t> DecodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<uint8_t>(s[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    // The bound on i + k keeps a sequence cut off at the end from reading past the string.
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3F);
    out.push_back(cp);
    i += 1 + extra;
  }
  return out;
}

// Windows-1252 code -> Unicode for the codes cp1252 defines.
std::map<int, uint32_t> Cp1252() {
  std::string text = Run(
      "/usr/bin/python3 -c \"\nfor b in range(256):\n"
      "  try: print(b, ord(bytes([b]).decode('cp1252')))\n"
      "  except UnicodeDecodeError: pass\"");
  std::map<int, uint32_t> table;
  int b;
  unsigned u;
  // Reads one pair per line and stops at the first text that is not a pair, so without Python the
  // table is empty.
  for (const char* p = text.c_str(); std::sscanf(p, "%d %u", &b, &u) == 2;) {
    table[b] = u;
    p = std::strchr(p, '\n');
    if (!p) break;
    ++p;
  }
  return table;
}

// The codes that the cp1252 codec refuses to decode.
const std::set<int> kUndefined1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

TEST(EncodingTables, WinAnsiAgreesWithCp1252) {
  std::map<int, uint32_t> cp = Cp1252();
  // 256 codes less the five undefined ones; any other size means that the reference did not run
  // properly.
  if (cp.size() != 251) GTEST_SKIP() << "python3 cp1252 codec not available";
  for (int b = 0; b < 256; ++b) {
    // Python decodes 7F as a control character, but the table shows a bullet, U+2022, for it as
    // for the undefined codes.
    if (b == 0x7F || kUndefined1252.count(b)) {
      EXPECT_EQ(WinAnsiToUnicode[b], 0x2022) << b;
    } else {
      EXPECT_EQ(WinAnsiToUnicode[b], cp[b]) << b;
    }
  }
  // The reverse pairs are the upper half in reverse, sorted for the search.
  for (size_t i = 1; i < kUnicodeToWinAnsiCount; ++i) {
    // Strictly rising codes also rule out duplicates.
    EXPECT_LT(UnicodeToWinAnsi[i - 1].code, UnicodeToWinAnsi[i].code);
  }
  for (int b = 0x80; b < 256; ++b) {
    // A0 and AD do not come back as themselves: the reverse lookup turns them into a plain space
    // and a hyphen, checked below.
    if (kUndefined1252.count(b) || b == 0xA0 || b == 0xAD) continue;
    EXPECT_EQ(UnicodeToWinAnsiByte(static_cast<char16_t>(cp[b])), b) << b;
  }
  EXPECT_EQ(UnicodeToWinAnsiByte(0x20AC), 0x80);
  EXPECT_EQ(UnicodeToWinAnsiByte(0x00A0), 0x20);
  EXPECT_EQ(UnicodeToWinAnsiByte(0x00AD), 0x2D);
  EXPECT_EQ(UnicodeToWinAnsiByte(0x0100), '?');
}

// Writes a one-page PDF whose /Title holds the given PDFDocEncoding bytes
// and reads the title back decoded by pdfinfo.
std::vector<uint32_t> DecodeWithPdfinfo(const std::string& bytes) {
  std::string escaped;
  for (char c : bytes) {
    // An unescaped parenthesis or backslash would change where the PDF string ends or what it
    // contains.
    if (c == '(' || c == ')' || c == '\\') escaped += '\\';
    escaped += c;
  }
  const std::string objects[] = {
      "<</Type/Catalog/Pages 2 0 R>>",
      "<</Type/Pages/Kids[3 0 R]/Count 1>>",
      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>",
      "<</Title(" + escaped + ")>>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 4; ++i) {
    // Taken before the object is appended, because the cross-reference table must point at its
    // first byte.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  char line[32];
  for (size_t o : offsets) {
    // A cross-reference entry is exactly 20 bytes long, with the space before the newline
    // included.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<</Size 5/Root 1 0 R/Info 4 0 R>>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  std::string path = (zizi_test::ScratchDir() / "pdfdoc.pdf").string();
  // The temporary stream closes at the end of this statement, so the file is complete before qpdf
  // opens it. Binary mode keeps the offsets true.
  std::ofstream(path, std::ios::binary) << pdf;
  EXPECT_EQ(std::system(("qpdf --check " + path + " >/dev/null 2>&1").c_str()), 0);
  std::string info = Run("pdfinfo -enc UTF-8 " + path + " 2>/dev/null");
  size_t at = info.find("Title:");
  if (at == std::string::npos) return {};
  // Skips the six characters of "Title:" and the padding. Leading spaces of the title itself would
  // be lost too, so the caller's bytes must not start with one.
  at = info.find_first_not_of(' ', at + 6);
  return DecodeUtf8(info.substr(at, info.find('\n', at) - at));
}

TEST(EncodingTables, PdfDocTablesAgreeWithTheStandardDecoding) {
  if (std::system("command -v pdfinfo qpdf >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdfinfo or qpdf not installed";
  }
  // Every PDFDocEncoding code that names a character, except the controls.
  std::vector<int> codes;
  for (int p = 0x18; p < 256; ++p) {
    if (p == 0x7F || p == 0x9F || p == 0xAD) continue;
    codes.push_back(p);
  }
  std::string bytes;
  for (int p : codes) bytes += static_cast<char>(p);
  std::vector<uint32_t> unicode = DecodeWithPdfinfo(bytes);
  // Codes and characters are paired by position, so one lost or extra character would shift every
  // pair after it.
  ASSERT_EQ(unicode.size(), codes.size());
  std::map<int, uint32_t> pdfdoc;
  for (size_t i = 0; i < codes.size(); ++i) pdfdoc[codes[i]] = unicode[i];

  // PdfDocToWinAnsi gives the Windows-1252 code of the same character,
  // except where Windows-1252 has no place for it.
  const std::map<int, int> kOwn = {{0x18, 0x18}, {0x19, 0x19}, {0x1B, 0x1B}, {0x1C, 0x1C},
                                   {0x1D, 0x1D}, {0x1E, 0x1E}, {0x87, 0x81}, {0x8A, 0x8D},
                                   {0x93, 0x8F}, {0x94, 0x90}, {0x95, 0x9D}, {0x9A, 0},
                                   {0x9B, 0}};
  // Five characters without a Windows-1252 code are placed on the five codes it leaves undefined,
  // such as 87 on 81, so they survive a round trip. 9A and 9B find no place and give 0.
  for (const auto& [p, u] : pdfdoc) {
    auto own = kOwn.find(p);
    if (own != kOwn.end()) {
      EXPECT_EQ(PdfDocToWinAnsi[p], own->second) << p;
    } else {
      // Goes through both tables: PDFDocEncoding A0 gives Windows-1252 80, which gives U+20AC, the
      // euro sign that pdfinfo reports.
      EXPECT_EQ(WinAnsiToUnicode[PdfDocToWinAnsi[p]], u) << p;
    }
  }
  EXPECT_EQ(PdfDocToWinAnsi[0x9F], 0);
  EXPECT_EQ(PdfDocToWinAnsi[0xAD], 0xAD);

  // WinAnsiToPdfDoc gives the PDFDocEncoding code of the same character.
  const std::map<int, int> kWinOwn = {{0x81, 0x87}, {0x8D, 0x8A}, {0x8F, 0x93}, {0x90, 0x94},
                                      {0x9D, 0x95}, {0xA0, 0x20}, {0xAD, 0xAD}};
  for (int w = 0; w < 256; ++w) {
    auto own = kWinOwn.find(w);
    if (own != kWinOwn.end()) {
      EXPECT_EQ(WinAnsiToPdfDoc[w], own->second) << w;
    } else if (w < 0x80) {
      EXPECT_EQ(WinAnsiToPdfDoc[w], w) << w;
    } else {
      EXPECT_EQ(pdfdoc[WinAnsiToPdfDoc[w]], WinAnsiToUnicode[w]) << w;
    }
    // The two tables invert each other on the upper half.
    if (w >= 0x80 && w != 0xA0) {
      EXPECT_EQ(PdfDocToWinAnsi[WinAnsiToPdfDoc[w]], w) << w;
    }
  }
}

}  // namespace
