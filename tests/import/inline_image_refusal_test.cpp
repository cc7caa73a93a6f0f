// A page whose first image is an inline image that cannot be read (a bad
// PNG row tag, a size past the pixel cap, a JPEG cut short; on the page or
// in a form): every walk leaves that image out and goes on behind its EI
// with the rest of the page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"

namespace zizi_test {
namespace {

const std::string kRefusalEight("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

// A 400 x 500 page: `first` (content that draws the refused image, or
// "/Fm Do" for form 7 holding formContent), then a 4 x 2 XObject at
// [50 50 90 70], a 4 x 2 inline image at [100 80 140 100], a red square at
// [300 384 340 424] and "Hello".
std::string RefusalPageFile(const std::string& first, const std::string& formContent, bool withSmallImages) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        "/XObject << /Im 6 0 R /Fm 7 0 R >> >> >>");
  std::string content = first + "\n";
  if (withSmallImages)
    content += "q 40 0 0 20 50 50 cm /Im Do Q\nq 40 0 0 20 100 80 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " + kRefusalEight +
               "\nEI Q\n";
  content += "1 0 0 rg 300 384 40 40 re f\nBT /F1 12 Tf 60 200 Td (Hello) Tj ET\n";
  b.Add(Stream(content));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Add(Stream(kRefusalEight, "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8"));
  b.Add(Stream(formContent, "/Type /XObject /Subtype /Form /BBox [0 0 400 500]"));
  return b.Build();
}

struct HandedImage {
  int32_t filter = -1, width = 0;
  std::string data;
};

// The images pdfParseContent hands out with flags (forms entered), and
// whether it went through.
std::vector<HandedImage> HandedImages(PPDF pdf, int32_t flags, int32_t* result) {
  TPDFParseInterface t{};
  t.BeginForm = [](void*, int32_t, int32_t, const double*, const double*) { return 0; };
  t.DrawImage = [](void* d, TPDFImage* im) {
    HandedImage h;
    h.filter = im->Filter;
    h.width = im->Width;
    if (im->Buffer != nullptr) h.data.assign(static_cast<const char*>(im->Buffer), im->BufSize);
    static_cast<std::vector<HandedImage>*>(d)->push_back(h);
    return 0;
  };
  std::vector<HandedImage> images;
  *result = pdfParseContent(pdf, &images, &t, flags);
  return images;
}

// The page text walk's steps, as the bytes of each step's string.
std::vector<std::string> TextSteps(PPDF pdf) {
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  std::vector<std::string> steps;
  if (pdfInitStack(pdf, &stack) != 1) return steps;
  while (pdfGetPageText(pdf, &stack) == 1)
    steps.emplace_back(reinterpret_cast<const char*>(stack.Text), static_cast<size_t>(std::max(stack.TextLen, 0)));
  return steps;
}

std::string OpenPageContent(PPDF pdf) {
  char* buffer = nullptr;
  const int32_t n = pdfGetContent(pdf, &buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Every road over the page goes past the refused image: the hand-out (the
// 4 x 2 images with their samples, the refusal reported after the walk),
// the measure, the empty and colour checks, the page text, the colour
// conversion and the conformance check.
void ExpectEveryRoadGoesOn(const std::string& name, const std::string& file, bool withSmallImages) {
  SCOPED_TRACE(name);
  const std::filesystem::path source = WriteScratchFile(name + "-source.pdf", file);
  ImportOutput out(name + ".pdf");
  ASSERT_NO_FATAL_FAILURE(OpenImportedPage(out, source));
  for (int32_t flags : {0, 0x02}) {
    SCOPED_TRACE(flags);
    out.reports.clear();
    int32_t result = -9;
    const std::vector<HandedImage> images = HandedImages(out.pdf, flags, &result);
    // The refusal is the walk's report once it has gone through.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.reports.size(), 1u);
    ASSERT_EQ(images.size(), withSmallImages ? 2u : 0u);
    for (const HandedImage& image : images) {
      EXPECT_EQ(image.width, 4);
      EXPECT_EQ(image.filter, 0);
      EXPECT_EQ(image.data, kRefusalEight);
    }
    for (const HandedImage& image : images) {
      EXPECT_EQ(image.data.find("re f"), std::string::npos);
      EXPECT_EQ(image.data.find("Hello"), std::string::npos);
    }
  }
  out.reports.clear();
  TPDFRect box{};
  ASSERT_EQ(pdfComputeBBox(out.pdf, &box, 0), 1) << out.Last();
  // The refused image's rectangle [20 60 50 90] may count or not.
  const bool counted = std::abs(box.Left - 20) <= 1;
  if (counted || withSmallImages) {
    EXPECT_TRUE(counted || std::abs(box.Left - 50) <= 1) << box.Left;
    EXPECT_NEAR(box.Bottom, withSmallImages ? 50 : 60, 1);
  } else {
    // The text's left and its descent are the box's.
    EXPECT_NEAR(box.Left, 60, 1);
    EXPECT_GT(box.Bottom, 190);
  }
  EXPECT_NEAR(box.Right, 340, 1);
  EXPECT_NEAR(box.Top, 424, 1);
  EXPECT_EQ(pdfIsEmptyPage(out.pdf), 0) << out.Last();
  EXPECT_EQ(pdfIsColorPage(out.pdf, 0), 1) << out.Last();
  bool hello = false;
  for (const std::string& step : TextSteps(out.pdf)) hello = hello || step == "Hello";
  EXPECT_TRUE(hello);
  ASSERT_EQ(pdfConvertColors(out.pdf, 1), 1) << out.Last();
  EXPECT_EQ(OpenPageContent(out.pdf).find("1 0 0 rg"), std::string::npos);
  const int32_t conformance = pdfCheckConformance(out.pdf, 0, 0x10, nullptr, nullptr, nullptr);
  EXPECT_GE(conformance, 0) << out.Last();
  EXPECT_LE(conformance, 3);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
}

// The inline images refused: row tags of 72 under the PNG predictor, a
// 60000 x 60000 hex image and a 60000 x 60000 fax mask.
struct RefusedInline {
  const char* name;
  std::string dict, data;
};

std::vector<RefusedInline> RefusedInlines() {
  return {
      {"png-tag-72", "/W 4 /H 2 /BPC 8 /CS /G /F /Fl /DP << /Predictor 15 /Columns 4 >>",
       Deflate(std::string("\x48\x01\x02\x03\x04\x48\x05\x06\x07\x08", 10))},
      {"hex-60000", "/W 60000 /H 60000 /BPC 8 /CS /G /F /AHx", "00ff>"},
      {"fax-60000", "/W 60000 /H 60000 /IM true /F /CCF /DP << /K -1 /Columns 60000 >>", std::string(64, '\0')},
  };
}

std::string Drawn(const RefusedInline& image) {
  return "q 30 0 0 30 20 60 cm BI " + image.dict + " ID " + image.data + "\nEI Q";
}

TEST(InlineImageRefusal, EveryRoadGoesOnBehindTheRefusedImage) {
  const std::vector<RefusedInline> images = RefusedInlines();
  for (const RefusedInline& image : images) {
    ASSERT_EQ(image.data.find("EI"), std::string::npos) << image.name;
    ExpectEveryRoadGoesOn(std::string("inline-refused-") + image.name, RefusalPageFile(Drawn(image), "", true), true);
  }
  ExpectEveryRoadGoesOn("inline-refused-in-form", RefusalPageFile("/Fm Do", Drawn(images.front()), true), true);
}

// An inline JPEG without its end marker takes none of the content behind
// its EI: no record holds the square or the text, and every road goes on.
TEST(InlineImageRefusal, JpegCutShortEndsAtItsEI) {
  // The start of a baseline JPEG: its marker, APP0 and a quantization table.
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB\x00\x43\x00", 25);
  jpeg += std::string(64, '\x10');
  const std::string first = "q 30 0 0 30 20 60 cm BI /W 8 /H 8 /BPC 8 /CS /G /F /DCT ID " + jpeg + "\nEI Q";
  ExpectEveryRoadGoesOn("inline-jpeg-cut-short", RefusalPageFile(first, "", false), false);
}

// A chain whose stage behind the first makes nothing of its data (LZW fed
// 40 bytes of 0xFF) is refused, inline and as an XObject, and the text
// behind it is walked; a chain that decodes hands out its 64 samples.
TEST(InlineImageRefusal, ChainsThatCannotDecodeAreRefused) {
  const auto hex = [](const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
    return out + ">";
  };
  std::string samples;
  for (int i = 0; i < 64; ++i) samples += static_cast<char>(4 * i);
  const struct {
    const char* name;
    const char* filters;
    std::string data;
    bool refused;
  } cases[] = {{"lzw-of-nothing", "[/AHx /Fl /LZW /Fl]", hex(Deflate(std::string(40, '\xFF'))), true},
               {"hex-flate", "[/AHx /Fl]", hex(Deflate(samples)), false}};
  for (const auto& c : cases) {
    for (const bool inlined : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (inlined ? " inline" : " XObject"));
      PdfBuilder b;
      b.Add("<< /Type /Catalog /Pages 2 0 R >>");
      b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
      b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
            ">> /XObject << /Im 6 0 R >> >> >>");
      const std::string image = inlined ? std::string("BI /W 8 /H 8 /BPC 8 /CS /G /F ") + c.filters + " ID " + c.data +
                                              "\nEI"
                                        : "/Im Do";
      b.Add(Stream("q 30 0 0 30 20 60 cm " + image + " Q\nBT /F1 12 Tf 60 200 Td (Hello) Tj ET\n"));
      b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
      b.Add(Stream(c.data, std::string("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 8 /Filter ") + c.filters));
      const std::filesystem::path source =
          WriteScratchFile(std::string("chain-") + c.name + (inlined ? "-inline" : "-xobject") + ".pdf", b.Build());
      ImportOutput out(std::string("chain-") + c.name + (inlined ? "-inline" : "-xobject") + "-out.pdf");
      ASSERT_NO_FATAL_FAILURE(OpenImportedPage(out, source));
      int32_t result = -9;
      const std::vector<HandedImage> images = HandedImages(out.pdf, 0, &result);
      for (const HandedImage& handed : images) {
        EXPECT_EQ(handed.filter, 0);
        EXPECT_EQ(handed.data, samples);
      }
      if (c.refused) {
        EXPECT_TRUE(result == 0 || !out.reports.empty()) << result;
      } else {
        EXPECT_EQ(result, 1) << out.Last();
        EXPECT_EQ(images.size(), 1u);
      }
      bool hello = false;
      for (const std::string& step : TextSteps(out.pdf)) hello = hello || step == "Hello";
      EXPECT_TRUE(hello);
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      // qpdf warns of the refused stream, which is written as it came.
      if (c.refused) continue;
      const ToolResult check = QpdfCheck(out.path);
      EXPECT_EQ(check.status, 0) << check.output;
    }
  }
}

}  // namespace
}  // namespace zizi_test
