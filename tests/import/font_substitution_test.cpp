// Imported fonts without programs of their own become fonts the document
// writes itself (standard fonts, fonts it holds already), which the
// caller's text then shares; equal imported fonts are one font, and equal
// encodings one object, across import files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

// Counts matches that don't overlap, since each search resumes past the last hit. The needle must
// not be empty, or the position would never advance. It matches plain substrings, so "/BaseFont
// /Helvetica" is also found within "/BaseFont /Helvetica-Bold".
int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// Reads the document's own font list rather than the public interface, because the tests need
// GetImported to tell an imported font from a standard one. The pointers still belong to the
// document, and the tests use them before pdfCloseFile.
std::vector<ZADADU::CFont*> Fonts(PPDF pdf) {
  std::vector<ZADADU::CFont*> fonts;
  for (ZADADU::CFont* f : ZADADU::DocumentOf(pdf)->fonts) fonts.push_back(f);
  return fonts;
}

// Page 1 of a file holding the font as object 5 (more objects after it)
// imported onto a new page of out, showing "Abc".
void ImportFontPage(ImportOutput& out, const std::string& name, const std::vector<std::string>& objects) {
  // The content stream selects /F1, which is object 5, so objects[0] must be the font. A "6 0 R"
  // inside it then means objects[1], a descriptor, an encoding or a ToUnicode stream.
  const std::filesystem::path source =
      WriteScratchFile(name, OnePage("/Font << /F1 5 0 R >>", "BT /F1 20 Tf 10 40 Td (Abc) Tj ET", objects));
  // A failed ASSERT leaves only this helper, not the calling test; such checks also require the
  // helper to return void.
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  // Closing the source after each page means that two calls go through two separate opens, so
  // fonts found shared afterwards were matched across import files, not within one.
  pdfCloseImportFile(out.pdf);
}

TEST(FontSubstitution, StandardFontsWithoutProgramsLoadAsStandardFonts) {
  // No /FontFile key of any kind, so the font has metrics but no program. Flags 34 is 32
  // (nonsymbolic) + 2 (serif).
  const std::string descriptor =
      "<< /Type /FontDescriptor /FontName /Times-Roman /Flags 34 /FontBBox [-168 -218 1000 898] /ItalicAngle 0 "
      "/Ascent 683 /Descent -217 /CapHeight 662 /StemV 84 >>";
  const std::string symbolic =
      "<< /Type /FontDescriptor /FontName /Symbol /Flags 4 /FontBBox [-180 -293 1090 1010] /ItalicAngle 0 "
      "/Ascent 1010 /Descent -293 /CapHeight 673 /StemV 85 >>";
  struct Case {
    const char* name;
    std::vector<std::string> objects;
    const char* standard;  // null: the font stays imported
    // Compared with the code page pdfGetFontEx reports: 2 for the WinAnsi text fonts, 62 for
    // MacRoman, 63 for Courier without an encoding, 22 for Symbol and ZapfDingbats. Rows whose
    // font stays imported hold 0, which is not compared.
    int32_t codePage;
  };
  // A font is replaced only when the standard font would show the same characters: differences or
  // a ToUnicode map keep it imported. The ZapfDingbats row borrows Symbol's descriptor, so its
  // expected name can come only from /BaseFont, and its WinAnsi encoding must not change code page
  // 22.
  const Case cases[] = {
      {"Helvetica with WinAnsi", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
       "Helvetica", 2},
      {"an alias with MacRoman",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /Encoding /MacRomanEncoding >>"}, "Helvetica-Bold",
       62},
      {"Courier without encoding: the standard encoding", {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
       "Courier", 63},
      {"Symbol", {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}, "Symbol", 22},
      {"Times-Roman with a descriptor but no program",
       {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
        descriptor},
       "Times-Roman", 2},
      // As office programs write them: widths and a descriptor flagged
      // symbolic, but no program. The standard fonts show their own
      // encoding's characters, not Latin letters of a face found by name.
      {"Symbol with a descriptor but no program",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Symbol /FirstChar 65 /LastChar 67 /Widths [722 667 722] "
        "/FontDescriptor 6 0 R >>",
        symbolic},
       "Symbol", 22},
      {"ZapfDingbats with a descriptor and an encoding but no program",
       {"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
        symbolic},
       "ZapfDingbats", 22},
      {"Symbol with a descriptor and its own differences stays",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Symbol /Encoding << /Differences [65 /beta] >> "
        "/FontDescriptor 6 0 R >>",
        symbolic},
       nullptr, 0},
      {"with its own differences it stays",
       {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /B] >> >>"}, nullptr, 0},
      {"with a ToUnicode map it stays",
       {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
        Stream("1 beginbfchar <41> <0042> endbfchar")},
       nullptr, 0},
      {"a face nobody has stays",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Nobody /FirstChar 65 /LastChar 65 /Widths [500] >>"},
       nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("font-std-out.pdf");
    ImportFontPage(out, "font-std.pdf", c.objects);
    const std::vector<ZADADU::CFont*> fonts = Fonts(out.pdf);
    // Exactly one font: a standard font takes the imported one's place and is not added beside it.
    ASSERT_EQ(fonts.size(), 1u);
    TPDFFontInfo info{};
    ASSERT_EQ(pdfGetFontEx(out.pdf, fonts[0]->GetHandle(), &info), 1);
    if (c.standard == nullptr) {
      EXPECT_NE(fonts[0]->GetImported(), nullptr);
    } else {
      EXPECT_EQ(fonts[0]->GetImported(), nullptr);
      EXPECT_EQ(info.IsStdFont, 1);
      EXPECT_STREQ(info.PostScriptName, c.standard);
      EXPECT_EQ(info.CodePage, c.codePage);
    }
    // The checks below read the file from disk, so the document has to be closed first. The font
    // pointers and info are not used after this.
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    if (c.standard != nullptr) {
      const std::string objects = QpdfObjects(out.path);
      EXPECT_EQ(Count(objects, "/BaseFont /" + std::string(c.standard)), 1);
      // Holds also for the rows whose source font has a descriptor: it must not be carried over to
      // the standard font.
      EXPECT_EQ(Count(objects, "/FontDescriptor"), 0);
    }
  }
}

TEST(FontSubstitution, CallersTextAndLaterImportsShareTheStandardFont) {
  ImportOutput out("font-std-shared.pdf");
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  ImportFontPage(out, "font-std-a.pdf", {helvetica});
  ImportFontPage(out, "font-std-b.pdf", {helvetica});
  ASSERT_EQ(Fonts(out.pdf).size(), 1u);
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  // Asks for the face and code page 2 that the imported WinAnsi Helvetica already has, so the call
  // should find that font. Handle 0 and a count still at 1 show that no second font was made.
  const int32_t handle = pdfSetFontA(out.pdf, "Helvetica", 0, 12, 0, 2);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(pdfGetFontCount(out.pdf), 1);
  ASSERT_EQ(pdfWriteTextA(out.pdf, 10, 10, "Written"), 1);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  EXPECT_EQ(Count(QpdfObjects(out.path), "/BaseFont /Helvetica"), 1);
  // Pages 1 and 2 are the imports and page 3 the caller's own; reading text from all three shows
  // that the shared font serves each of them.
  EXPECT_NE(PdfToText(out.path, 1).find("Abc"), std::string::npos);
  EXPECT_NE(PdfToText(out.path, 2).find("Abc"), std::string::npos);
  EXPECT_NE(PdfToText(out.path, 3).find("Written"), std::string::npos);
}

// The caller's walk of the page is told the faces the file names, not the
// fonts that stand in for them.
TEST(FontSubstitution, TheCallersWalkIsToldTheFileFace) {
  // Flags 262178 is 262144 (force bold) + 32 + 2. The name Times-Roman says nothing of bold, so
  // the style 2 expected below has to come from this flag.
  const std::string times =
      "<< /Type /FontDescriptor /FontName /Times-Roman /Flags 262178 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
      "/Ascent 683 /Descent -217 /CapHeight 662 /StemV 84 >>";
  // Flags 96 is 64 (italic) + 32, and the name adds Bold, which together give the expected style
  // 3. The subset prefix and the ",Bold" suffix must both be gone from the reported name.
  const std::string garamond =
      "<< /Type /FontDescriptor /FontName /ABCDEF+Garamond,Bold /Flags 96 /FontBBox [0 0 1000 1000] "
      "/ItalicAngle -12 /Ascent 700 /Descent -200 /CapHeight 650 /StemV 80 >>";
  // The fonts are objects 5 to 7, followed by times as 8 and garamond as 9. Garamond is the second
  // font but its descriptor comes last, so reordering the list means changing the references.
  const std::filesystem::path source = WriteScratchFile(
      "file-face.pdf",
      OnePage("/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >>",
              "BT /F1 10 Tf 10 10 Td (a) Tj /F2 10 Tf (b) Tj /F3 10 Tf (c) Tj ET",
              {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /Encoding /WinAnsiEncoding >>",
               "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Garamond,Bold /FirstChar 32 /LastChar 32 "
               "/Widths [250] /FontDescriptor 9 0 R /Encoding /WinAnsiEncoding >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 32 /Widths [250] "
               "/FontDescriptor 8 0 R /Encoding /WinAnsiEncoding >>",
               times, garamond}));
  ImportOutput out("file-face-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  // Bit 31 brings the page in as page content, and must be set before the import. The unsigned
  // constant is cast because the value does not fit a positive int32_t.
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  // Zeroed so that every callback other than SetFont stays null.
  TPDFParseInterface t{};
  // The lambda captures nothing, so it can serve as a plain function pointer; the string to append
  // to arrives through the user data pointer instead. Each call adds one line of name, style and
  // embedded flag.
  t.SetFont = [](void* d, int32_t, int32_t, int32_t embedded, const char* name, int32_t style, double, void*) {
    *static_cast<std::string*>(d) += std::string(name != nullptr ? name : "(null)") + " " + std::to_string(style) +
                                     " " + std::to_string(embedded) + "\n";
    return 0;
  };
  std::string seen;
  // The walk runs while the page is still open, before pdfEndPage.
  ASSERT_EQ(pdfParseContent(out.pdf, &seen, &t, 0), 1) << out.Last();
  // One line per Tf operator, in content order. "Arial,Bold" becomes "Arial" with style 2, not
  // Helvetica-Bold, although that is the font standing in for it; the last 0 says that no program
  // is embedded.
  EXPECT_EQ(seen, "Arial 2 0\nGaramond 3 0\nTimes-Roman 2 0\n");
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
}

// Two files with the same font without a descriptor but with differences
// give one font; one whose widths differ is a font of its own, but its
// equal encoding is the same object.
TEST(FontSubstitution, EqualImportedFontsAndEncodingsAreOne) {
  // The encoding is an object of its own (6), so each file brings a separate copy that can be
  // merged independently of the font. Only the widths vary between calls.
  const auto font = [](const char* widths) {
    return std::vector<std::string>{
        "<< /Type /Font /Subtype /TrueType /BaseFont /Nobody /FirstChar 65 /LastChar 67 /Widths [" +
            std::string(widths) + "] /Encoding 6 0 R >>",
        "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>"};
  };
  ImportOutput out("font-equal-out.pdf");
  ImportFontPage(out, "font-equal-a.pdf", font("500 600 700"));
  ImportFontPage(out, "font-equal-b.pdf", font("500 600 700"));
  EXPECT_EQ(Fonts(out.pdf).size(), 1u);
  // Only the width of code 67 differs, 800 instead of 700. Sharing the earlier font here would
  // space C wrongly, so a second font is required.
  ImportFontPage(out, "font-equal-c.pdf", font("500 600 800"));
  EXPECT_EQ(Fonts(out.pdf).size(), 2u);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  const std::string objects = QpdfObjects(out.path);
  EXPECT_EQ(Count(objects, "/BaseFont /Nobody"), 2);
  // Three source files each held an encoding object, and the two fonts written both refer to a
  // single one.
  EXPECT_EQ(Count(objects, "/Type /Encoding"), 1);
  // Code 65 shows B; b and c come from the base encoding.
  for (int page = 1; page <= 3; ++page) EXPECT_NE(PdfToText(out.path, page).find("Bbc"), std::string::npos) << page;
}

}  // namespace
}  // namespace zizi_test
