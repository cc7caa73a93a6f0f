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

#include "import/every_road.h"
#include "import/unended_data.h"
#include "kestrova.h"

namespace zizi_test {
namespace {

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
    ExpectEveryRoadGoesOn(std::string("inline-refused-") + image.name, RefusalPageFile(Drawn(image), "", true), RoadCase{});
  }
  ExpectEveryRoadGoesOn("inline-refused-in-form", RefusalPageFile("/Fm Do", Drawn(images.front()), true), RoadCase{});
}

// An inline JPEG without its end marker takes none of the content behind
// its EI: no record holds the square or the text, and every road goes on.
TEST(InlineImageRefusal, JpegCutShortEndsAtItsEI) {
  // The start of a baseline JPEG: its marker, APP0 and a quantization table.
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB\x00\x43\x00", 25);
  jpeg += std::string(64, '\x10');
  const std::string first = "q 30 0 0 30 20 60 cm BI /W 8 /H 8 /BPC 8 /CS /G /F /DCT ID " + jpeg + "\nEI Q";
  ExpectEveryRoadGoesOn("inline-jpeg-cut-short", RefusalPageFile(first, "", false), RoadCase{false});
}

// Inline data whose filter finds no end of its own (and data cut short)
// end at the image's EI on every road: the image is handed out as far as
// its EI or refused, and nothing behind its EI is taken for its data.
TEST(InlineImageRefusal, DataWithoutTheirEndStopAtTheirEI) {
  const std::string samples = Samples64();
  const std::string gray = "/W 8 /H 8 /BPC 8 /CS /G ";
  const std::string mask = "/W 64 /H 64 /IM true /F /CCF /DP << /K 0 /Columns 64 >>";
  const struct {
    const char* name;
    std::string dict, data;
    bool handed;  // handed out (as far as its EI) before the small images
    bool lzw = false;  // the PDF/A check refuses LZW inline data
  } cases[] = {
      {"a85-short", gray + "/F /A85", A85(samples.substr(0, 16), false), true},
      {"run-length", gray + "/F /RL", RunLength(samples, false), true},
      {"hex", gray + "/F /AHx", Hex(samples, false), true},
      {"flate-flushed", gray + "/F /Fl", FlateFlushed(samples), true},
      {"lzw", gray + "/F /LZW", LzwLiterals(samples, false), true, true},
      {"fax-16-rows", mask, FaxWhiteRows(16, false), true},
      {"a85-jpeg", gray + "/F [/A85 /DCT]", A85(GrayJpeg(0x90), false), true},
      // Controls: the data with their ends.
      {"a85-whole", gray + "/F /A85", A85(samples, true), true},
      {"fax-64-rows", mask, FaxWhiteRows(64, true), true},
      {"lzw-ended", gray + "/F /LZW", LzwLiterals(samples, true), true, true},
  };
  for (const auto& c : cases) {
    RoadCase road;
    road.refusalReported = !c.handed;
    road.firstImages = c.handed ? 1 : 0;
    road.lzwInline = c.lzw;
    ExpectEveryRoadGoesOn(std::string("inline-unended-") + c.name,
                          RefusalPageFile("q 30 0 0 30 20 60 cm BI " + c.dict + " ID " + c.data + "\nEI Q", "", true),
                          road);
  }
}

// Noise samples of a 16 x 16 gray image (their zlib stream, too dense to
// compress, holds them as they are) searched until the compressed bytes
// hold " EI " well before the stream's end; the same bytes as a run-length
// record with its end code. Each is a whole image whose data end at their
// filter's own end behind that word: every road hands it out with its
// samples and goes on behind its real EI, and the page imported whole is
// written qpdf-clean and drawn as its source.
TEST(InlineImageRefusal, DataHoldingAnEIWordEndAtTheirFiltersEnd) {
  std::string samples, flate;
  for (uint32_t seed = 1; seed < 1000 && flate.empty(); ++seed) {
    uint32_t x = seed;
    samples.clear();
    for (int i = 0; i < 256; ++i) {
      x = x * 1103515245u + 12345u;
      samples.push_back(static_cast<char>(x >> 23));
    }
    samples.replace(40, 4, " EI ");
    const std::string deflated = FlateWhole(samples);
    const size_t at = deflated.find(" EI ");
    if (at != std::string::npos && at + 64 < deflated.size()) flate = deflated;
  }
  ASSERT_FALSE(flate.empty());
  const std::string gray = "/W 16 /H 16 /BPC 8 /CS /G ";
  const struct {
    const char* name;
    std::string dict, data;
  } cases[] = {
      {"flate", gray + "/F /Fl", flate},
      {"run-length", gray + "/F /RL", RunLength(samples, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.data.find(" EI "), std::string::npos);
    const std::string name = std::string("inline-ei-in-data-") + c.name;
    const std::string file =
        RefusalPageFile("q 30 0 0 30 20 60 cm BI " + c.dict + " ID " + c.data + "\nEI Q", "", true);
    RoadCase road;
    road.refusalReported = false;
    road.firstImages = 1;
    ExpectEveryRoadGoesOn(name, file, road);
    const std::filesystem::path source = WriteScratchFile(name + "-source.pdf", file);
    {
      ImportOutput out(name + "-samples.pdf");
      ASSERT_NO_FATAL_FAILURE(OpenImportedPage(out, source));
      int32_t result = -9;
      const std::vector<HandedImage> images = HandedImages(out.pdf, 0, &result);
      EXPECT_EQ(result, 1) << out.Last();
      ASSERT_EQ(images.size(), 3u);
      EXPECT_EQ(images[0].filter, 0);
      EXPECT_EQ(images[0].data, samples);
    }
    const ImportedFile whole = ImportEveryPage(source, name + "-whole.pdf");
    EXPECT_TRUE(whole.messages.empty()) << whole.messages.front();
    const ToolResult check = QpdfCheck(whole.path);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_LT(MeanDifference(source, whole.path), 0.01);
  }
}

// Data without their end followed by a whole inline image under the same
// filter: that image's end marker (A85 "~>", a JPEG's end) is not theirs.
// The first image ends at its own EI and the second is handed out too.
TEST(InlineImageRefusal, DataWithoutTheirEndTakeNoLaterImage) {
  const std::string samples = Samples64();
  const std::string gray = "/W 8 /H 8 /BPC 8 /CS /G ";
  std::string jpegStart("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB\x00\x43\x00", 25);
  jpegStart += std::string(64, '\x10');
  const struct {
    const char* name;
    std::string dict, first, second;
    bool firstHanded;
  } cases[] = {
      {"a85", gray + "/F /A85", A85(samples.substr(0, 16), false), A85(samples, true), true},
      {"jpeg", gray + "/F /DCT", jpegStart, GrayJpeg(0x90), false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.second.find("EI"), std::string::npos) << c.name;
    const std::string drawn = "q 30 0 0 30 20 60 cm BI " + c.dict + " ID " + c.first + "\nEI Q\nq 30 0 0 30 20 60 cm BI " +
                              c.dict + " ID " + c.second + "\nEI Q";
    RoadCase road;
    road.refusalReported = !c.firstHanded;
    road.firstImages = c.firstHanded ? 2 : 1;
    ExpectEveryRoadGoesOn(std::string("inline-unended-then-whole-") + c.name, RefusalPageFile(drawn, "", true), road);
  }
}

// A chain whose stage behind the first makes nothing of its data (LZW fed
// 40 bytes of 0xFF; run-length or LZW data that end at once, which a walk
// would otherwise hand out as the last filter's data) is refused, inline
// and as an XObject, and the text behind it is walked; a chain that
// decodes hands out its 64 samples.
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
               {"run-length-ending-at-once", "[/Fl /RL]", Deflate("\x80"), true},
               {"lzw-ending-at-once", "[/Fl /LZW]", Deflate("\x80\x40\x40"), true},
               {"hex-flate", "[/AHx /Fl]", hex(Deflate(samples)), false},
               {"flate-run-length", "[/Fl /RL]", Deflate('\x3F' + samples + '\x80'), false}};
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
