// Files that readers open and draw without complaint, made here, whose
// pages import went wrong: each is imported page by page onto new pages,
// written, checked by qpdf and drawn like its source (at 50 dpi, a mean
// difference under 2 of 255).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "import/import_support.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

// Compared with the first entry of ImportedFile::categories, so a fault reported under another
// category fails the test even if the import goes on.
constexpr int32_t kWarning = 0x02000000;

using Imported = ImportedFile;

// The count comes from pdfinfo's "Pages" field. When that field is missing the result is 0, which
// the check for more than 0 pages in ExpectImportsLikeSource then reports.
int PageCount(const std::filesystem::path& pdf) {
  const ToolResult info = RunTool({"pdfinfo", pdf.string()});
  EXPECT_EQ(info.status, 0) << info.output;
  const auto fields = InfoFields(info.output);
  return fields.count("Pages") ? std::atoi(fields.at("Pages").c_str()) : 0;
}

// The source opens and draws, imports without error, the output passes
// qpdf --check and every page draws like the source's.
Imported ExpectImportsLikeSource(const std::filesystem::path& source, const std::string& name) {
  // The source's count bounds the drawing loop below. An output that loses pages therefore fails
  // the count check instead of quietly shortening the comparison.
  const int pages = PageCount(source);
  EXPECT_GT(pages, 0);
  EXPECT_FALSE(RenderPage(source, 1, 50).rgb.empty());
  Imported out = ImportEveryPage(source, name);
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_TRUE(DanglingReferences(out.path).empty());
  EXPECT_EQ(PageCount(out.path), pages);
  // The mean covers the whole page, so a fault has to change enough of the area to show. That is
  // why the sources here paint large flat areas.
  for (int page = 1; page <= pages; ++page) EXPECT_LT(MeanDifference(source, out.path, page), 2.0) << "page " << page;
  return out;
}

// A copy of plain encrypted by qpdf with an empty user password: "rc4" or
// "aes" of 128 bits.
std::filesystem::path Encrypted(const std::filesystem::path& plain, const std::string& kind) {
  // The kind is part of the name, as in inherited-resources-rc4.pdf, so the two encrypted copies
  // overwrite neither each other nor the plain file.
  const std::filesystem::path out = ScratchDir() / (plain.stem().string() + "-" + kind + ".pdf");
  // qpdf takes the user password, the owner password and the key length in that order, and "--"
  // ends the encryption options. At 128 bits --use-aes chooses between AES and RC4, and
  // --allow-weak-crypto lets qpdf write the RC4 form.
  const ToolResult made = RunTool({"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128",
                                   kind == "aes" ? "--use-aes=y" : "--use-aes=n", "--", plain.string(), out.string()});
  EXPECT_LE(made.status, 3) << made.output;
  return out;
}

TEST(PageImportFaults, InheritedResourcesDecryptWithTheirNodesNumber) {
  // Two pages under two nodes: the root's inline resources and a kid's
  // resources in an object of their own, each with an indexed space whose
  // lookup string only the node's key decrypts.
  PdfBuilder b;
  // Objects are numbered in the order they are added, the catalog being 1. References such as 2 0
  // R and 7 0 R are written by hand, so adding or moving an object means renumbering them.
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  // The highest index 1 means two entries of three bytes: FF0000 is red and 00A0FF a light blue.
  // The string lies inside object 2, so encryption keys it by number 2.
  b.Add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 200 100] "
        "/Resources << /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000A0FF>] >> >> >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  // Both pages share this content: index 0 on the left half, index 1 on the right. What /CS0 means
  // depends on the resources each page inherits, so mixing up the nodes changes the colours.
  b.Add(Stream("/CS0 cs 0 sc 0 0 100 100 re f 1 sc 100 0 100 100 re f"));
  // This node's /Resources hide the root's for page 6, while the media box still comes from the
  // root two levels up.
  b.Add("<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 /Resources 7 0 R >>");
  b.Add("<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>");
  // The doubled backslashes leave octal escapes for the PDF reader: 000 200 000 is a dark green
  // and 377 377 000 yellow. As object 7 this string is keyed by 7, not by the number of node 5
  // that refers to it.
  b.Add("<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 (\\000\\200\\000\\377\\377\\000)] >> >>");
  const std::filesystem::path plain = WriteScratchFile("inherited-resources.pdf", b.Build());
  ExpectImportsLikeSource(plain, "inherited-resources-out.pdf");
  // The plain file has been imported above, so a failure in this loop alone points at decryption.
  // A wrong key garbles the lookup bytes, which shows as wrong colours in the drawing comparison.
  for (const std::string kind : {"rc4", "aes"}) {
    SCOPED_TRACE(kind);
    const std::filesystem::path source = Encrypted(plain, kind);
    // The pages still inherit: only the nodes hold /Resources.
    const std::string objects = QpdfObjects(source);
    const std::regex resources("/Resources");
    // One is in object 2 and one in object 5. Had qpdf copied the resources down into the pages
    // there would be more, and the import would no longer exercise inheritance.
    EXPECT_EQ(std::distance(std::sregex_iterator(objects.begin(), objects.end(), resources), std::sregex_iterator()),
              2);
    ExpectImportsLikeSource(source, "inherited-resources-" + kind + "-out.pdf");
  }
}

TEST(PageImportFaults, EachInheritedAttributeComesFromTheNearestNodeThatHasIt) {
  // Root: /Rotate 90, a media box and an art box; the kid: /Rotate 0 and a
  // crop box. The page is upright with the root's media box and the kid's
  // crop box.
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [5 0 R] /Count 1 /Rotate 90 /MediaBox [0 0 300 200] /ArtBox [0 0 50 50] >>");
  b.Add("<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>");
  // Red fills the left half and blue only the lower right quarter, so a page turned by mistake
  // cannot look like the upright one.
  b.Add(Stream("1 0 0 rg 0 0 150 200 re f 0 0 1 rg 150 0 150 100 re f"));
  b.Add("<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /Rotate 0 /CropBox [10 20 290 190] >>");
  const std::filesystem::path source = WriteScratchFile("inherited-attributes.pdf", b.Build());

  PPDF pdf = pdfNewPDF();
  pdfCreateNewPDFA(pdf, nullptr);
  ASSERT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, ""), 0);
  // The kid's /Rotate 0 is a value, not an absence: a search that takes 0 for "not set" would go
  // on to the root and give 90.
  EXPECT_EQ(pdfGetInOrientation(pdf, 1), 0);
  struct Box {
    int32_t code;
    TPDFRect rect;
  };
  // Code 4 expects the root's media box, 2 the kid's crop box and 0 the root's art box. Code 1
  // asks for a box that no node sets, which comes back as zeros and not as an error.
  const Box boxes[] = {{4, {0, 0, 300, 200}}, {2, {10, 20, 290, 190}}, {0, {0, 0, 50, 50}}, {1, {0, 0, 0, 0}}};
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.code);
    // Filled with -1 so that a call which leaves the rectangle untouched cannot pass for the
    // all-zero answer expected of the missing box.
    TPDFRect rect{-1, -1, -1, -1};
    ASSERT_GE(pdfGetInBBox(pdf, 1, box.code, &rect), 0);
    EXPECT_EQ(rect.Left, box.rect.Left);
    EXPECT_EQ(rect.Bottom, box.rect.Bottom);
    EXPECT_EQ(rect.Right, box.rect.Right);
    EXPECT_EQ(rect.Top, box.rect.Top);
  }
  pdfDeletePDF(pdf);
  ExpectImportsLikeSource(source, "inherited-attributes-out.pdf");
}

// The counter arrives through the data pointer given to pdfSetOnErrorProc, so it has to live as
// long as the handler may be called.
int32_t CountAndAbort(void* data, int32_t, const char*, int32_t) {
  ++*static_cast<int*>(data);
  return 1;
}

// A page's /Rotate, its own or inherited, comes back within one turn, so
// that no value of the file reads as an error code; a page the file lacks
// still gives one, reported. The imported page turns as readers turn the
// source: every multiple of 90, and no other value.
TEST(PageImportFaults, EveryRotationReadsAsAnOrientation) {
  struct Case {
    int32_t rotate;
    int32_t upright;  // the turn in 0..359
    int32_t written;  // the turn a reader sees on the imported page
  };
  // -370 is ten short of a whole turn, hence 350 upright, but it is no multiple of 90 and is
  // written as 0. INT32_MIN leaves a remainder of -128 by 360, hence 232; it also catches code
  // that negates the value, which would overflow.
  const Case cases[] = {{0, 0, 0},       {90, 90, 90},     {-90, 270, 270},  {180, 180, 180}, {-180, 180, 180},
                        {270, 270, 270}, {-270, 90, 90},   {360, 0, 0},      {-360, 0, 0},    {450, 90, 90},
                        {-450, 270, 270}, {-810, 270, 270}, {-370, 350, 0},  {45, 45, 0},     {-400, 320, 0},
                        {7200, 0, 0},    {INT32_MIN, 232, 0}};
  for (const bool inherited : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.rotate) + (inherited ? " inherited" : " own"));
      const std::string rotate = "/Rotate " + std::to_string(c.rotate);
      PdfBuilder b;
      b.Add("<< /Type /Catalog /Pages 2 0 R >>");
      b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 " + (inherited ? rotate : "") + " >>");
      b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R " + (inherited ? "" : rotate) +
            " >>");
      b.Add(Stream("0 0 100 100 re f"));
      const std::filesystem::path source = WriteScratchFile("rotate-read.pdf", b.Build());
      PPDF pdf = pdfNewPDF();
      ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
      ASSERT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr), 0);
      int calls = 0;
      // Set after the file is opened, so the count covers only what the calls below report.
      pdfSetOnErrorProc(pdf, &calls, CountAndAbort);
      const int32_t got = pdfGetInOrientation(pdf, 1);
      // The lower bound keeps angles apart from error codes: a missing page is expected to give a
      // value below -360.
      EXPECT_GT(got, -360);
      // The remainder keeps the sign in C++, so a turn is added before the second one: -90 becomes
      // 270, and 90 becomes 450 and then 90 again.
      EXPECT_EQ((got % 360 + 360) % 360, c.upright) << got;
      // The check above accepts 270 as well as -90. This one pins the sign, so a negative turn
      // must come back negative.
      if (c.rotate == -90) {
        EXPECT_EQ(got, -90);
      }
      EXPECT_EQ(calls, 0);
      EXPECT_EQ(pdfGetInPageCount(pdf), 1);
      // The file has one page, so page 2 is missing. This must follow the check for zero calls,
      // since the failed read raises the count to 1.
      if (!inherited && (c.rotate == -450 || c.rotate == -90)) {
        EXPECT_LT(pdfGetInOrientation(pdf, 2), -360);
        EXPECT_EQ(calls, 1);
      }
      pdfDeletePDF(pdf);

      ImportOutput out("rotate-written.pdf");
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
      // The file has to be closed before qpdf and pdfinfo read it from disk.
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      const ToolResult check = QpdfCheck(out.path);
      EXPECT_EQ(check.status, 0) << check.output;
      std::smatch turn;
      const std::string info = RunTool({"pdfinfo", out.path.string()}).output;
      ASSERT_TRUE(std::regex_search(info, turn, std::regex("Page rot: +(\\d+)"))) << info;
      EXPECT_EQ(std::stoi(turn[1]), c.written);
    }
  }
}

TEST(PageImportFaults, AnUnreadableResourceIsLeftOutWithAWarning) {
  // The length is given because the data holds zero bytes, at the first of which a plain literal
  // would end. The 12 bytes are 2 x 2 pixels of three: red, blue, green and yellow.
  const std::string image = Stream(std::string("\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00\xFF\xFF\x00", 12),
                                   "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                   "/ColorSpace /DeviceRGB");
  // The entries of objects follow the page's own four, so the first is object 5 and the second 6,
  // as the resource strings name them.
  struct Case {
    const char* name;
    std::string resources;
    std::string content;
    std::vector<std::string> objects;
  };
  // The page draws only what is sound: a reader may stop at the rest.
  const Case cases[] = {
      {"unknown filter", "/XObject << /Im0 5 0 R /Im1 6 0 R >>", "q 100 0 0 100 0 0 cm /Im0 Do Q",
       {image, Stream("xxxx", "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceRGB /Filter /NoSuchDecode")}},
      {"unknown colour space", "/XObject << /Im0 5 0 R >> /ColorSpace << /Bad [/NoSuchFamily] >>",
       "q 100 0 0 100 0 0 cm /Im0 Do Q", {image}},
      {"image without data", "/XObject << /Im0 5 0 R /Im1 6 0 R >>", "q 100 0 0 100 0 0 cm /Im0 Do Q",
       {image, Stream("", "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceRGB")}},
      {"shading of no type", "/XObject << /Im0 5 0 R >> /Shading << /Sh0 << /ShadingType 9 >> >>",
       "q 100 0 0 100 0 0 cm /Im0 Do Q", {image}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path source =
        WriteScratchFile("unreadable-resource.pdf", OnePage(c.resources, c.content, c.objects));
    const Imported out = ExpectImportsLikeSource(source, "unreadable-resource-out.pdf");
    // Exactly one report is expected for each case. The assertion stops the test before index 0 is
    // read from an empty list.
    ASSERT_EQ(out.categories.size(), 1u);
    EXPECT_EQ(out.categories[0], kWarning);
    EXPECT_NE(out.messages[0].find("ImportPageEx"), std::string::npos) << out.messages[0];
  }
}

TEST(PageImportFaults, JpxImageWithoutDepthOrColourSpace) {
  // The picture is coded at run time by an outside tool; without that tool the test is skipped,
  // not failed.
  if (!HaveTool("opj_compress")) GTEST_SKIP() << "opj_compress is not installed";
  // An 8 x 8 picture, red on the left and blue on the right.
  std::string ppm = "P6\n8 8\n255\n";
  // Each row is four red and four blue pixels, 192 bytes in all. The explicit length 3 keeps the
  // zero bytes.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ppm += x < 4 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
  const std::filesystem::path picture = WriteScratchFile("jpx-picture.ppm", ppm);
  const std::filesystem::path jp2 = ScratchDir() / "jpx-picture.jp2";
  // Removes the file of an earlier run, so that a stale picture cannot stand in for one the tool
  // failed to write.
  std::filesystem::remove(jp2);
  // One resolution is asked for because the picture is so small: 8 samples can be halved only
  // three times, fewer than the tool's default calls for.
  const ToolResult made = RunTool({"opj_compress", "-n", "1", "-i", picture.string(), "-o", jp2.string()});
  ASSERT_EQ(made.status, 0) << made.output;
  // Neither /BitsPerComponent nor /ColorSpace is given. For JPXDecode both may be left to the
  // image data.
  const std::string image = Stream(ReadWholeFile(jp2), "/Type /XObject /Subtype /Image /Width 8 /Height 8 "
                                                       "/Filter /JPXDecode");
  const std::filesystem::path source =
      WriteScratchFile("jpx-image.pdf", OnePage("/XObject << /Im0 5 0 R >>", "q 100 0 0 100 0 0 cm /Im0 Do Q", {image}));
  const Imported out = ExpectImportsLikeSource(source, "jpx-image-out.pdf");
  const std::string written = ReadWholeFile(out.path);
  // The stream must stay JPEG 2000, and the missing depth must not be filled in. Both searches run
  // over the raw file, so they rely on dictionaries written uncompressed and without a space
  // between names.
  EXPECT_NE(written.find("/Filter/JPXDecode"), std::string::npos);
  EXPECT_EQ(written.find("/BitsPerComponent"), std::string::npos);
}

TEST(PageImportFaults, ShadingWithOneFunctionPerComponent) {
  const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [%0] /C1 [%1] /N 1 >>";
  // Fills the two placeholders, each two characters long: function("1", "0") gives /C0 [1] /C1
  // [0], a falling ramp.
  auto function = [&](const char* c0, const char* c1) {
    std::string text = fn;
    text.replace(text.find("%0"), 2, c0);
    text.replace(text.find("%1"), 2, c1);
    return text;
  };
  // Red rises, green falls, blue stays at half, across the page; the
  // functions direct and by reference.
  const std::filesystem::path source = WriteScratchFile(
      "shading-functions.pdf",
      OnePage("/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
              "/Function [5 0 R " + function("1", "0") + " 6 0 R] /Extend [true true] >> >>",
              "/Sh0 sh", {function("0", "1"), function("0.5", "0.5")}));
  const Imported out = ExpectImportsLikeSource(source, "shading-functions-out.pdf");
  // The middle function was direct in the source, yet three references are expected: the import
  // gives it an object of its own and keeps the array's order.
  EXPECT_TRUE(std::regex_search(ReadWholeFile(out.path), std::regex("/Function\\[\\d+ 0 R \\d+ 0 R \\d+ 0 R\\]")));
}

TEST(PageImportFaults, PostScriptXObjectsThumbnailsAndMixingHintsComeAlong) {
  const std::string thumb = Stream(std::string(12, '\x80'), "/Width 2 /Height 2 /BitsPerComponent 8 "
                                                            "/ColorSpace /DeviceRGB");
  // The two tints stay on the stack and two zeros are pushed after them, so the page's 1 0.5
  // becomes CMYK 1 0.5 0 0.
  const std::string tint = Stream("{ 0 0 }", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]");
  // The extra objects are 5 the PostScript, 6 the thumbnail, 7 the tint function and 8 the dot
  // gain function. The last argument goes into the page's own dictionary.
  const std::string source = OnePage(
      "/XObject << /PS0 5 0 R >> /ColorSpace << /CS0 [/DeviceN [/Cyan /Magenta] /DeviceCMYK 7 0 R "
      "<< /MixingHints << /Solidities << /Cyan 0.5 >> /PrintingOrder [/Magenta /Cyan] "
      "/DotGain << /Cyan 8 0 R /Magenta 8 0 R >> >> >>] >>",
      "/PS0 Do /CS0 cs 1 0.5 sc 0 0 100 100 re f",
      {Stream("%!PS\n0 0 moveto 100 100 lineto stroke", "/Type /XObject /Subtype /PS"), thumb, tint,
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1.2 >>"},
      "/Thumb 6 0 R");
  const std::filesystem::path path = WriteScratchFile("ps-thumb-hints.pdf", source);
  const Imported out = ExpectImportsLikeSource(path, "ps-thumb-hints-out.pdf");
  const std::string written = ReadWholeFile(out.path);
  EXPECT_NE(written.find("/Subtype/PS"), std::string::npos);
  // Looked up in qpdf's listing of the objects, so the check does not hang on how the stream is
  // coded in the file.
  EXPECT_NE(QpdfObjects(out.path).find("%!PS\n0 0 moveto 100 100 lineto stroke"), std::string::npos);
  EXPECT_TRUE(std::regex_search(written, std::regex("/Thumb \\d+ 0 R")));
  // The back reference asks that /Cyan and /Magenta name the same object, as both name 8 in the
  // source; a function copied twice fails. The pattern takes 0.5 or .5.
  EXPECT_TRUE(std::regex_search(written, std::regex("/MixingHints<</Solidities<</Cyan 0?\\.5>>/PrintingOrder"
                                                    "\\[/Magenta/Cyan\\]/DotGain<</Cyan (\\d+) 0 R/Magenta \\1 0 R>>>>")))
      << written;
}

// A JBIG2 page stream of one 16 x 16 region coded with MMR, all white, and
// globals of one extension segment, which decoders pass over.
std::string Segment(uint32_t number, uint8_t type, const std::string& data) {
  // The header is 11 bytes: number, type, referred count, page and data length, the four-byte
  // numbers high byte first. The types used here fit the low six bits of their byte, which leaves
  // the flag for a four-byte page number clear.
  std::string s;
  for (int k = 3; k >= 0; --k) s += static_cast<char>(number >> (8 * k));
  s += static_cast<char>(type);
  s += '\0';  // no referred segments
  s += '\1';  // page 1
  for (int k = 3; k >= 0; --k) s += static_cast<char>(data.size() >> (8 * k));
  return s + data;
}

std::string Be32(uint32_t v) {
  std::string s;
  for (int k = 3; k >= 0; --k) s += static_cast<char>(v >> (8 * k));
  return s;
}

TEST(PageImportFaults, Jbig2GlobalsBecomeAStreamOfTheOutput) {
  // Put together by hand because Segment always writes page 1, while a global segment belongs to
  // page 0. It comes to 15 bytes: 11 of header and 4 of data.
  std::string globals;
  for (int k = 0; k < 4; ++k) globals += '\0';
  globals += '\x3E';                          // extension
  globals += std::string("\0\0", 2);         // no referred segments, global
  globals += Be32(4) + std::string(4, '\0');  // its data
  // Segment 1 describes the page and segment 2 the region, whose flag byte 1 selects MMR. In MMR a
  // row equal to the one above takes a single 1 bit, so 16 white rows are 16 bits, the two FF
  // bytes.
  const std::string page = Segment(1, 48, Be32(16) + Be32(16) + Be32(0) + Be32(0) + std::string(3, '\0')) +
                           Segment(2, 38, Be32(16) + Be32(16) + Be32(0) + Be32(0) + std::string(1, '\0') +
                                              std::string(1, '\1') + std::string(2, '\xFF'));
  // The filter gives white as 1, and with /Decode [1 0] a mask paints where the sample is 1. The
  // all-white picture therefore fills its whole square with colour, and an image lost in the
  // import shows in the drawing.
  const std::string imageKeys = "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true /Decode [1 0] "
                                "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 7 0 R >>";
  const std::filesystem::path source = WriteScratchFile(
      "jbig2-globals.pdf",
      OnePage("/XObject << /Im0 5 0 R /Im1 6 0 R >>",
              "q 1 0 0 rg 100 0 0 100 0 0 cm /Im0 Do Q q 0 0 1 rg 100 0 0 100 100 0 cm /Im1 Do Q",
              {Stream(page, imageKeys), Stream(page, imageKeys), Stream(globals)}));
  const Imported out = ExpectImportsLikeSource(source, "jbig2-globals-out.pdf");
  // Both images name one globals stream of the output, holding the bytes.
  const std::string written = ReadWholeFile(out.path);
  const std::regex named("/JBIG2Globals (\\d+) 0 R");
  std::vector<std::string> numbers;
  for (auto it = std::sregex_iterator(written.begin(), written.end(), named); it != std::sregex_iterator(); ++it)
    numbers.push_back((*it)[1].str());
  // One name from each image. A globals stream copied per image would give two different numbers.
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0], numbers[1]);
  EXPECT_EQ(ShowObject(out.path, numbers[0], true), globals);
  // The same reading of the source's object 7 shows that ShowObject returns a stream's exact
  // bytes, zeros included.
  EXPECT_EQ(ShowObject(source, "7", true), globals);
}

TEST(PageImportFaults, ASoftMaskWhoseGroupIsAnImageComesAlong) {
  const std::string mask = Stream(std::string(4, '\x80'), "/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                                          "/BitsPerComponent 8 /ColorSpace /DeviceGray");
  const std::filesystem::path source = WriteScratchFile(
      "soft-mask-image.pdf",
      OnePage("/ExtGState << /GS0 << /SMask << /S /Luminosity /G 5 0 R >> >> >>", "/GS0 gs 0 0 1 rg 0 0 90 90 re f",
              {mask}));
  // Imported without the drawing comparison: this test looks at the objects written instead.
  const Imported out = ImportEveryPage(source, "soft-mask-image-out.pdf");
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(out.messages.empty()) << out.messages.front();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_TRUE(DanglingReferences(out.path).empty());
  const std::string written = ReadWholeFile(out.path);
  std::smatch group;
  // The mask dictionary is inline in the source but is expected as an object of its own in the
  // output.
  ASSERT_TRUE(std::regex_search(written, group, std::regex("/SMask\\s*(\\d+) 0 R")));
  const std::string maskDict = ShowObject(out.path, group[1].str());
  const int image = ReferenceAfter(maskDict, "/G");
  ASSERT_GT(image, 0) << maskDict;
  // The space belongs to the way ShowObject prints a dictionary; the raw file has none between
  // names.
  EXPECT_NE(ShowObject(out.path, std::to_string(image)).find("/Subtype /Image"), std::string::npos);
}

}  // namespace
}  // namespace zizi_test
