// Fonts of imported pages: files with each kind of font imported page by
// page, compared with their sources by the PDF tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/cff_builder.h"
#include "support/pdf_builder.h"
#include "support/sfnt_builder.h"
#include "support/type1_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

using Output = ImportOutput;

// Stands both as a source of its own and as the input Rewritten hands to gs and pdftocairo, so on
// a machine without this file three of the six parameters skip: libtasn1, pdfwrite and pdftocairo.
const char* const kLibtasn1 = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

// Each source: a shipped file or one a tool makes; empty when not there.
struct FontSource {
  // Becomes part of the output file's name, of the font listing's name and of the test's own name.
  // It must therefore be unique among the sources and made of letters, digits and underscores,
  // which is what GoogleTest accepts in a parameter name.
  const char* name;
  // Called from the test body, not when the suite is registered, so the external tools run just
  // for the tests that are really selected. An empty path is no failure: the test turns it into a
  // skip.
  std::function<std::filesystem::path()> make;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// report would show the raw bytes of the struct.
void PrintTo(const FontSource& source, std::ostream* os) { *os << source.name; }

// Turns a missing file into the empty path that PagesKeepTheirFonts reads as "skip", so a machine
// without the documentation packages still passes.
std::filesystem::path Shipped(const char* path) {
  return std::filesystem::exists(path) ? std::filesystem::path(path) : std::filesystem::path();
}

// A copy of the pdfTeX file made by another writer (Type 1C programs).
std::filesystem::path Rewritten(const char* tool) {
  // Both the input and the tool must be there before anything runs; otherwise the empty path skips
  // the test instead of failing it.
  if (!std::filesystem::exists(kLibtasn1) || !HaveTool(tool)) return {};
  // The tool's name is part of the file name, so the gs copy and the pdftocairo copy can stand
  // side by side in the scratch directory.
  const std::filesystem::path out = ScratchDir() / (std::string("fonts-") + tool + ".pdf");
  // Either branch stops after page 6, by -dLastPage=6 or by -l 6, which bounds the work of the
  // page-by-page import and of the comparison that follows.
  if (std::string(tool) == "gs")
    RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dLastPage=6",
             "-sOutputFile=" + out.string(), kLibtasn1});
  else
    RunTool({"pdftocairo", "-pdf", "-l", "6", kLibtasn1, out.string()});
  // The tool's exit status is not consulted; whether the output file exists decides between a
  // source to test and a skip.
  return std::filesystem::exists(out) ? out : std::filesystem::path();
}

// Shaped text drawn with glyph outlines as a Type 3 font.
std::filesystem::path ShapedText() {
  const char* face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // hb-view shapes with the face given by path, so the font file itself is needed, not just an
  // installed family name.
  if (!HaveTool("hb-view") || !std::filesystem::exists(face)) return {};
  const std::filesystem::path out = ScratchDir() / "fonts-hb-view.pdf";
  RunTool({"hb-view", "--output-format=pdf", "--output-file=" + out.string(), face, "Imported glyphs"});
  return std::filesystem::exists(out) ? out : std::filesystem::path();
}

// A slide with Chinese text in WenQuanYi Zen Hei, exported by Impress and
// written again by pdftocairo, which makes its font an Identity-H
// CIDFontType2.
std::filesystem::path ChineseSlide() {
  // fc-list prints nothing when no installed font matches, so empty output means the font is
  // missing. Without this test Impress would put another font in its place and the case would no
  // longer cover the one it names.
  if (!HaveTool("soffice") || !HaveTool("pdftocairo") || RunTool({"fc-list", "WenQuanYi Zen Hei"}).output.empty())
    return {};
  const std::filesystem::path dir = ScratchDir() / "cjk-slide";
  std::filesystem::create_directories(dir);
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the slide before soffice opens it below.
  std::ofstream(dir / "slide.fodp") << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3"
 office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:font-face-decls><style:font-face style:name="WQY" svg:font-family="'WenQuanYi Zen Hei'"/></office:font-face-decls>
<office:automatic-styles><style:style style:name="P1" style:family="paragraph"><style:text-properties
 style:font-name="WQY" style:font-name-asian="WQY" fo:font-size="32pt" style:font-size-asian="32pt"/></style:style>
</office:automatic-styles>
<office:body><office:presentation><draw:page draw:name="page1"><draw:frame svg:x="2cm" svg:y="3cm" svg:width="22cm"
 svg:height="4cm"><draw:text-box><text:p text:style-name="P1">文泉驿正黑 中文幻灯片</text:p></draw:text-box></draw:frame>
</draw:page></office:presentation></office:body></office:document>
)";
  // The profile directory of its own keeps this run apart from an office instance already open on
  // the user's profile, which could otherwise take over the request or block it.
  RunTool({"soffice", "--headless", "--norestore",
           "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--convert-to", "pdf",
           "--outdir", dir.string(), (dir / "slide.fodp").string()});
  // The second step needs the first one's result, so a failed conversion ends here as a skip and
  // pdftocairo is not started on a file that does not exist.
  if (!std::filesystem::exists(dir / "slide.pdf")) return {};
  RunTool({"pdftocairo", "-pdf", (dir / "slide.pdf").string(), (dir / "slide-cairo.pdf").string()});
  return std::filesystem::exists(dir / "slide-cairo.pdf") ? dir / "slide-cairo.pdf" : std::filesystem::path();
}

// One line per font pdfEnumDocFonts passes: base name, embedded, flags
// and what fntGetFont says of standard fonts.
int32_t ListFont(void* data, PFNT font, int32_t, const char* baseFont, const char*, int32_t embedded, int32_t,
                 uint32_t flags) {
  // Runs once per listed font, with data being the stream PagesKeepTheirFonts opened. It has to
  // use EXPECT_EQ, since the ASSERT macros return without a value and cannot stand in a function
  // returning int32_t. A failed query still writes its row, with the zeros info started with.
  TPDFFontInfo info{};
  EXPECT_EQ(fntGetFont(font, &info), 1);
  *static_cast<std::ofstream*>(data) << baseFont << '\t' << embedded << '\t' << flags << '\t' << info.IsStdFont
                                     << '\n';
  // Zero lets the walk go on to the next font.
  return 0;
}

class FontImports : public ::testing::TestWithParam<FontSource> {};

// Works in three stages: import each page onto a page of its own, list the fonts while the
// document is still open, then close it and let qpdf and the Python script judge the written file.
// The script gets the source, the output, a scratch directory and the listing, so it can set what
// the engine reported against what the files hold.
TEST_P(FontImports, PagesKeepTheirFonts) {
  const std::filesystem::path source = GetParam().make();
  if (source.empty()) GTEST_SKIP() << GetParam().name << " is not available";
  Output out(std::string("font-import-") + GetParam().name + ".pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  const int32_t pages = pdfGetInPageCount(out.pdf);
  // Source pages count from 1, so the last one is pages itself. Each needs its own pdfAppend
  // before the import and pdfEndPage after it; ASSERT stops at the first page that fails, with its
  // number in the message.
  for (int32_t page = 1; page <= pages; ++page) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << "page " << page << ": " << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
  const std::filesystem::path listed = ScratchDir() / (std::string("fonts-listed-") + GetParam().name + ".tsv");
  {
    // The inner block ends the stream's life before the script is started. Without it the last
    // rows could still be in the buffer when Python reads the listing.
    std::ofstream file(listed);
    const int32_t passed = pdfEnumDocFonts(out.pdf, 0, &file, ListFont);
    EXPECT_GE(passed, 0);
    // With neither data nor callback the same call is used for its return value alone, which may
    // not be less than the number of fonts passed to ListFont.
    EXPECT_GE(pdfEnumDocFonts(out.pdf, 0, nullptr, nullptr), passed);
  }
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  // The structure is checked with qpdf before the fonts are compared, so a malformed file shows up
  // with qpdf's own message and not just as a difference between fonts.
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const std::filesystem::path script = FixtureDir().parent_path() / "import/font_import_check.py";
  // The script reports through its exit status, 0 for a match, and its output becomes the failure
  // message.
  const ToolResult compared = RunTool({"/usr/bin/python3", script.string(), source.string(), out.path.string(),
                                       ScratchDir().string(), listed.string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FontImports,
    ::testing::Values(FontSource{"reportlab", [] { return Shipped("/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf"); }},
                      FontSource{"libtasn1", [] { return Shipped(kLibtasn1); }},
                      FontSource{"pdfwrite", [] { return Rewritten("gs"); }},
                      FontSource{"pdftocairo", [] { return Rewritten("pdftocairo"); }},
                      FontSource{"type3", [] { return ShapedText(); }},
                      FontSource{"chinese_slide", [] { return ChineseSlide(); }}),
    [](const ::testing::TestParamInfo<FontSource>& info) { return std::string(info.param.name); });


// Copies by iterators, so zero bytes inside a font program survive; building the string from a
// char pointer would stop at the first one.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A stream object of the program with more dictionary entries.
std::string ProgramStream(const Bytes& program, const std::string& extra) {
  // /Length counts the program bytes alone. The newline written before endstream is not part of
  // the data, so a reader gets back exactly program.size() bytes, which the byte comparison later
  // relies on.
  return "<< /Length " + std::to_string(program.size()) + " " + extra + " >>\nstream\n" + Text(program) +
         "\nendstream";
}

// file is a whole dictionary entry such as "/FontFile2 7 0 R", because the key itself tells the
// kind of program: /FontFile for Type 1, /FontFile2 for TrueType and /FontFile3 for the CFF forms.
std::string Descriptor(const std::string& name, const std::string& file) {
  return "<< /Type /FontDescriptor /FontName /" + name +
         " /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 " +
         file + " >>";
}

// One font asked for in two ways, by its object and by its handle. The results start at 0, so a
// query that was not made fails the later comparison with 1.
struct HandedOut {
  TPDFFontInfo byObject{}, byHandle{};
  int32_t objectResult = 0, handleResult = 0;
};

// Records are filed under the base name, which is why every listed font in the test file has a
// different one: a second font of the same name would overwrite the first. The order of the two
// calls matters, since the handle for pdfGetFontEx comes out of the record fntGetFont has just
// filled.
int32_t KeepFont(void* data, PFNT font, int32_t, const char* baseFont, const char*, int32_t, int32_t, uint32_t) {
  auto& fonts = *static_cast<std::pair<PPDF, std::map<std::string, HandedOut>>*>(data);
  HandedOut& h = fonts.second[baseFont];
  h.objectResult = fntGetFont(font, &h.byObject);
  h.handleResult = pdfGetFontEx(fonts.first, h.byObject.Handle, &h.byHandle);
  return 0;
}

// Imported fonts hand out the program the file embeds, with its lengths
// (together never more than the program holds), and without a program loaded the
// descriptor's metrics; fonts without a program hand out none.
TEST(FontRecordsHandedOut, ImportedFontsGiveTheirEmbeddedPrograms) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  const Bytes sfnt = BuildSfnt(MinimalFontTables());
  Type1Spec spec;
  spec.fontName = "KType1";
  spec.form = Type1Form::kBinary;
  spec.glyphs = {{".notdef", BoxGlyph(0, 500, 0).bytes()}, {"A", BoxGlyph(50, 600, 700).bytes()}};
  const Bytes type1 = BuildType1(spec);
  // The clear part runs through the line end after eexec, hence 6 bytes past the place found. The
  // trailer is 8 * 65 + 12 = 532 bytes, the size of eight lines of 64 zeros with a newline each
  // plus "cleartomark" and its newline. What lies between the two is the encrypted part, so
  // /Length1 to /Length3 add up to the program's size exactly.
  const size_t clear = Text(type1).find("eexec\n") + 6, trailer = 8 * 65 + 12;
  CffSpec cffSpec;
  // Glyph 0 is nothing but endchar (14). Glyph 1 starts with 500 0 0 rmoveto (21): the move takes
  // two numbers, so the extra one in front is the width. Then come a line (7) and endchar.
  cffSpec.charStrings = {Type2().Op(14).bytes(), Type2().N(500).N(0).N(0).Op(21).N(100).N(700).Op(7).Op(14).bytes()};
  const Bytes cff = BuildCff(cffSpec);
  // The same spec is built a second time as a CID-keyed font. The charset leaves out glyph 0, so
  // its single entry gives glyph 1 the CID 1, the one the content's <0001> selects.
  cffSpec.cidKeyed = true;
  cffSpec.charset = {1};
  const Bytes cidCff = BuildCff(cffSpec);
  const std::string type1Lengths = "/Length1 " + std::to_string(clear) + " /Length2 " +
                                   std::to_string(type1.size() - clear - trailer) + " /Length3 " +
                                   std::to_string(trailer);

  // Objects are numbered in the order of the Add calls, as the trailing numbers show. An object
  // put in between shifts all later ones and with them each "n 0 R" that points at them; new
  // objects belong at the end.
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");                                                     // 1
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");                                             // 2
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R /Resources << /Font << "
        "/F1 5 0 R /F2 8 0 R /F3 12 0 R /F4 15 0 R /F5 18 0 R /F6 21 0 R /F7 22 0 R /F8 24 0 R "
        "/F9 28 0 R /F10 31 0 R >> >> >>");  // 3
  // The two composite fonts, F2 and F8, use Identity-H and take the two-byte code <0001>; the
  // simple fonts take the one-byte code A.
  const std::string content = "BT /F1 12 Tf 10 10 Td (A) Tj /F2 12 Tf <0001> Tj /F3 12 Tf (A) Tj "
                              "/F4 12 Tf (A) Tj /F5 12 Tf (A) Tj /F6 12 Tf (A) Tj /F7 12 Tf (A) Tj "
                              "/F8 12 Tf <0001> Tj /F9 12 Tf (A) Tj /F10 12 Tf (A) Tj ET";
  b.Add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");  // 4
  b.Add("<< /Type /Font /Subtype /TrueType /BaseFont /KTiny /FirstChar 65 /LastChar 65 /Widths [600] "
        "/FontDescriptor 6 0 R >>");                                                                // 5
  b.Add(Descriptor("KTiny", "/FontFile2 7 0 R"));                                                  // 6
  b.Add(ProgramStream(sfnt, "/Length1 " + std::to_string(sfnt.size())));                         // 7
  b.Add("<< /Type /Font /Subtype /Type0 /BaseFont /KTinyCID /Encoding /Identity-H /DescendantFonts [9 0 R] >>");  // 8
  b.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /KTinyCID /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 10 0 R /DW 600 /CIDToGIDMap /Identity >>");  // 9
  b.Add(Descriptor("KTinyCID", "/FontFile2 11 0 R"));                                             // 10
  b.Add(ProgramStream(sfnt, "/Length1 " + std::to_string(sfnt.size())));                        // 11
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /KType1 /FirstChar 65 /LastChar 65 /Widths [600] "
        "/FontDescriptor 13 0 R >>");                                                               // 12
  b.Add(Descriptor("KType1", "/FontFile 14 0 R"));                                                 // 13
  b.Add(ProgramStream(type1, type1Lengths));                                                       // 14
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /KClaims /FirstChar 65 /LastChar 65 /Widths [600] "
        "/FontDescriptor 16 0 R >>");                                                               // 15
  b.Add(Descriptor("KClaims", "/FontFile 17 0 R"));                                                // 16
  // Declares far more encrypted bytes than the stream holds, after a correct /Length1. The
  // reported /Length2 has to shrink to what is left behind the clear part.
  b.Add(ProgramStream(type1, "/Length1 " + std::to_string(clear) + " /Length2 99999999 /Length3 0"));  // 17
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /KCff /FirstChar 65 /LastChar 65 /Widths [500] "
        "/FontDescriptor 19 0 R >>");                                                               // 18
  b.Add(Descriptor("KCff", "/FontFile3 20 0 R"));                                                  // 19
  b.Add(ProgramStream(cff, "/Subtype /Type1C"));                                                   // 20
  // Has neither descriptor nor program, so it stands for the listed fonts that must hand out a
  // null pointer.
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");                                 // 21
  b.Add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /A 23 0 R >> /Encoding << /Type /Encoding /Differences [65 /A] >> /FirstChar 65 "
        "/LastChar 65 /Widths [1000] /Resources << >> >>");                                          // 22
  b.Add(Stream("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"));                                     // 23
  b.Add("<< /Type /Font /Subtype /Type0 /BaseFont /KCid0 /Encoding /Identity-H /DescendantFonts [25 0 R] >>");  // 24
  b.Add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KCid0 /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 26 0 R /DW 500 >>");                 // 25
  b.Add(Descriptor("KCid0", "/FontFile3 27 0 R"));                                                  // 26
  b.Add(ProgramStream(cidCff, "/Subtype /CIDFontType0C"));                                        // 27
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /KOver /FirstChar 65 /LastChar 65 /Widths [600] "
        "/FontDescriptor 29 0 R >>");                                                               // 28
  b.Add(Descriptor("KOver", "/FontFile 30 0 R"));                                                  // 29
  // Here the first length alone exceeds the program. It is cut to the whole size, which leaves
  // nothing for the two 5s: both come back as 0.
  b.Add(ProgramStream(type1, "/Length1 99999999 /Length2 5 /Length3 5"));                          // 30
  // A Type 3 font whose glyph space is text space: its descriptor counts in it.
  b.Add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /A 33 0 R >> "
        "/Encoding << /Type /Encoding /Differences [65 /A] >> /FirstChar 65 /LastChar 65 /Widths [1] "
        "/Resources << >> /FontDescriptor 32 0 R >>");                                               // 31
  b.Add("<< /Type /FontDescriptor /FontName /KGlyphs /Flags 32 /FontBBox [0 -0.2 1 0.8] /ItalicAngle 0 "
        "/Ascent 0.8 /Descent -0.2 /CapHeight 0.7 /StemV 0 >>");                                     // 32
  b.Add(Stream("1 0 0 0 1 1 d1 0 0 1 1 re f"));                                                    // 33
  const std::string source = b.Build();
  // The handmade file is checked before the import, so a mistake in the objects above is not
  // mistaken for a failure of the engine.
  const ToolResult sourceCheck = QpdfCheckBytes(source);
  ASSERT_EQ(sourceCheck.status, 0) << sourceCheck.output;
  const std::filesystem::path sourcePath = WriteScratchFile("fonts-handed-out.pdf", source);

  Output out("fonts-handed-out-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, sourcePath.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
  // The callback gets just one pointer, but KeepFont needs the document for the lookup by handle
  // as well as a place for its results; the pair carries both.
  std::pair<PPDF, std::map<std::string, HandedOut>> fonts{out.pdf, {}};
  EXPECT_GT(pdfEnumDocFonts(out.pdf, 0, &fonts, KeepFont), 0);

  struct Want {
    const char* baseFont;
    const Bytes* program;  // null: none
    uint32_t length1, length2, length3;
  };
  // The lengths are the stream's entries after cutting, not sizes measured from the program. With
  // a clear part of 300 bytes in a program of 2000, KClaims gives 300, 1700 and 0, and KOver gives
  // 2000, 0 and 0. The CFF streams have no length entries, so their zeros stand beside a program
  // that is there.
  const Want wants[] = {
      {"KTiny", &sfnt, static_cast<uint32_t>(sfnt.size()), 0, 0},
      {"KTinyCID", &sfnt, static_cast<uint32_t>(sfnt.size()), 0, 0},
      {"KType1", &type1, static_cast<uint32_t>(clear), static_cast<uint32_t>(type1.size() - clear - trailer),
       static_cast<uint32_t>(trailer)},
      // Each length gets only what the earlier ones leave of the program.
      {"KClaims", &type1, static_cast<uint32_t>(clear), static_cast<uint32_t>(type1.size() - clear), 0},
      {"KOver", &type1, static_cast<uint32_t>(type1.size()), 0, 0},
      {"KCff", &cff, 0, 0, 0},
      {"KCid0", &cidCff, 0, 0, 0},
      {"Helvetica", nullptr, 0, 0, 0},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.baseFont);
    // Checked before the lookup below, because operator[] would quietly insert an empty record for
    // a font the walk did not pass.
    ASSERT_EQ(fonts.second.count(w.baseFont), 1u);
    const HandedOut& h = fonts.second[w.baseFont];
    EXPECT_EQ(h.objectResult, 1);
    EXPECT_EQ(h.handleResult, 1);
    for (const TPDFFontInfo* info : {&h.byObject, &h.byHandle}) {
      if (w.program == nullptr) {
        EXPECT_EQ(info->FontProgram, nullptr);
      } else {
        ASSERT_NE(info->FontProgram, nullptr);
        // The number of bytes to compare comes from the expected program, as the reported lengths
        // cannot serve: they are 0 for CFF.
        EXPECT_EQ(Bytes(info->FontProgram, info->FontProgram + w.program->size()), *w.program);
        // The descriptor's metrics at the font's size.
        EXPECT_GT(info->Ascent, 0);
        EXPECT_LT(info->Descent, 0);
      }
      EXPECT_EQ(info->Length1, w.length1);
      EXPECT_EQ(info->Length2, w.length2);
      EXPECT_EQ(info->Length3, w.length3);
      // A caller copies the three parts in a row: they never run past the program.
      if (w.program != nullptr) {
        // The first term is widened to 64 bits, so three large 32-bit lengths cannot wrap round to
        // a small sum and pass.
        EXPECT_LE(uint64_t{info->Length1} + info->Length2 + info->Length3, w.program->size());
      }
    }
  }

  // Type 3 fonts, which the walk leaves out, have no program to give.
  int32_t type3 = 0, described = 0;
  // Handles run from 0 to the font count less one. This loop reaches the Type 3 fonts by their
  // FontType, 4, since KeepFont did not see them.
  for (int32_t handle = 0; handle < pdfGetFontCount(out.pdf); ++handle) {
    TPDFFontInfo info{};
    if (pdfGetFontEx(out.pdf, handle, &info) != 1 || info.FontType != 4) continue;
    ++type3;
    EXPECT_EQ(info.FontProgram, nullptr);
    EXPECT_EQ(info.Length1 + info.Length2 + info.Length3, 0u);
    // The first Type 3 font has no descriptor and thus no heights; it is counted in type3 but not
    // in described.
    if (info.Ascent == 0 && info.Descent == 0) continue;
    // The descriptor's glyph-space heights through the font matrix, at the size.
    ++described;
    EXPECT_GT(info.Size, 0);
    // The matrix is the identity, so 0.8 in the descriptor means 0.8 of the size. Dividing by
    // 1000, as for the other font types, would give 0.0008 of it and fail.
    EXPECT_NEAR(info.Ascent, 0.8 * info.Size, 0.001);
    EXPECT_NEAR(info.Descent, -0.2 * info.Size, 0.001);
    EXPECT_NEAR(info.CapHeight, 0.7 * info.Size, 0.001);
  }
  // Two Type 3 fonts are in the file, F7 and F10, and F10 alone has a descriptor. The counts also
  // make sure that the loop above did check something.
  EXPECT_EQ(type3, 2);
  EXPECT_EQ(described, 1);

  // The document's own fonts keep none.
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  // A font set by the document itself, at size 10. Helvetica's standard ascender of 718 and
  // descender of -207 thousandths give the 7.18 and -2.07 expected below, so the metrics work
  // without an imported record.
  ASSERT_GE(pdfSetFontA(out.pdf, "Helvetica", 0, 10, 0, 2), 0);
  TPDFFontInfo own{};
  ASSERT_EQ(pdfGetFontEx(out.pdf, pdfGetActiveFont(out.pdf), &own), 1);
  EXPECT_EQ(own.FontProgram, nullptr);
  EXPECT_EQ(own.Length1, 0u);
  EXPECT_NEAR(own.Ascent, 7.18, 0.01);
  EXPECT_NEAR(own.Descent, -2.07, 0.01);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}
}  // namespace
}  // namespace zizi_test
