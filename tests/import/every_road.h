// A page whose first item cannot be drawn (an image or other resource the
// import left out, inline data that cannot be read) and every road over
// it: each must go on with the rest of the page.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"

namespace zizi_test {

inline const std::string kRefusalEight("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

// A 400 x 500 page: `first` (the content drawing the item, or "/Fm Do" for
// form 7 holding formContent), then a 4 x 2 XObject at [50 50 90 70], a
// 4 x 2 inline image at [100 80 140 100], a red square at
// [300 384 340 424] and "Hello". resources: more resource entries of the
// page; objects: more objects, numbered from 8 on; xobjects and fonts:
// more entries of /XObject and /Font.
inline std::string RefusalPageFile(const std::string& first, const std::string& formContent, bool withSmallImages,
                                   const std::string& resources = "", const std::vector<std::string>& objects = {},
                                   const std::string& xobjects = "", const std::string& fonts = "") {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R /Resources << /Font << /F1 5 0 R " +
        fonts + " >> /XObject << /Im 6 0 R /Fm 7 0 R " + xobjects + " >> " + resources + " >> >>");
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
  for (const std::string& o : objects) b.Add(o);
  return b.Build();
}

struct HandedImage {
  int32_t filter = -1, width = 0;
  std::string data;
};

// The images pdfParseContent hands out with flags (forms entered), and
// its result.
inline std::vector<HandedImage> HandedImages(PPDF pdf, int32_t flags, int32_t* result) {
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
inline std::vector<std::string> TextSteps(PPDF pdf) {
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  std::vector<std::string> steps;
  if (pdfInitStack(pdf, &stack) != 1) return steps;
  while (pdfGetPageText(pdf, &stack) == 1)
    steps.emplace_back(reinterpret_cast<const char*>(stack.Text), static_cast<size_t>(std::max(stack.TextLen, 0)));
  return steps;
}

inline std::string OpenPageContent(PPDF pdf) {
  char* buffer = nullptr;
  const int32_t n = pdfGetContent(pdf, &buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// What the roads over a refusal page may show.
struct RoadCase {
  bool smallImages = true;  // the page draws the two 4 x 2 images
  // The hand-out reports the refused image once the walk went through
  // (result 0); otherwise it may succeed (1) without a report.
  bool refusalReported = true;
  int32_t firstImages = 0;  // readable images the first item hands out before the small ones
  bool lzwInline = false;   // the PDF/A check refuses the page's LZW inline image (381)
};

// Every road over the page goes past the first item: the hand-out (the
// 4 x 2 images with their samples), the measure, the empty and colour
// checks, the page text, the colour conversion and the conformance check,
// with the page open and after it is closed.
inline void ExpectEveryRoadGoesOn(const std::string& name, const std::string& file, const RoadCase& road) {
  SCOPED_TRACE(name);
  const std::filesystem::path source = WriteScratchFile(name + "-source.pdf", file);
  ImportOutput out(name + ".pdf");
  ASSERT_NO_FATAL_FAILURE(OpenImportedPage(out, source));
  for (int32_t flags : {0, 0x02}) {
    SCOPED_TRACE(flags);
    out.reports.clear();
    int32_t result = -9;
    std::vector<HandedImage> images = HandedImages(out.pdf, flags, &result);
    if (road.refusalReported) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out.reports.size(), 1u);
    } else {
      EXPECT_TRUE((result == 1 && out.reports.empty()) || (result == 0 && out.reports.size() == 1u))
          << result << " " << out.Last();
    }
    ASSERT_EQ(images.size(), (road.smallImages ? 2u : 0u) + static_cast<size_t>(road.firstImages));
    for (const HandedImage& image : images) {
      EXPECT_EQ(image.data.find("re f"), std::string::npos);
      EXPECT_EQ(image.data.find("Hello"), std::string::npos);
    }
    images.erase(images.begin(), images.begin() + road.firstImages);
    for (const HandedImage& image : images) {
      EXPECT_EQ(image.width, 4);
      EXPECT_EQ(image.filter, 0);
      EXPECT_EQ(image.data, kRefusalEight);
    }
  }
  out.reports.clear();
  TPDFRect box{};
  ASSERT_EQ(pdfComputeBBox(out.pdf, &box, 0), 1) << out.Last();
  // The first item's rectangle [20 60 50 90] may count or not.
  const bool counted = std::abs(box.Left - 20) <= 1;
  if (counted || road.smallImages) {
    EXPECT_TRUE(counted || std::abs(box.Left - 50) <= 1) << box.Left;
    EXPECT_NEAR(box.Bottom, road.smallImages ? 50 : 60, 1);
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
  auto expectConformance = [&] {
    const int32_t conformance = pdfCheckConformance(out.pdf, 0, 0x10, nullptr, nullptr, nullptr);
    if (road.lzwInline) {
      EXPECT_EQ(-conformance & 0xFFFF, 381) << out.Last();
      return;
    }
    EXPECT_GE(conformance, 0) << out.Last();
    EXPECT_LE(conformance, 3);
  };
  expectConformance();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  expectConformance();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace zizi_test
