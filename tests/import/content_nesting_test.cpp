// Content drawn inside other content: a Form XObject's state ends with it,
// and a Type 3 font's glyph procedures reach the caller's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"

namespace zizi_test {
namespace {

// A new document whose open page holds the imported page of a made file.
struct ImportedPage {
  ImportedPage(const std::string& name, const std::string& resources, const std::string& content,
               const std::vector<std::string>& objects)
      : out(name + ".pdf") {
    const std::filesystem::path source = WriteScratchFile(name + "-source.pdf", OnePage(resources, content, objects));
    EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(pdfAppend(out.pdf), 1);
    EXPECT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  }
  ImportOutput out;
};

TEST(ContentNesting, WhatAFormChangesEndsWithIt) {
  // The form sets a white fill, a tiny clip and a shrinking matrix; the
  // square the page fills afterwards is black, whole and where it says.
  const std::string form = Stream("1 g 0 0 1 1 re W n 0.1 0 0 0.1 0 0 cm 0 0 5 5 re f",
                                  "/Type /XObject /Subtype /Form /BBox [0 0 200 100]");
  ImportedPage page("form-state", "/XObject << /Fm 5 0 R >>", "/Fm Do 10 10 50 50 re f", {form});
  EXPECT_EQ(pdfIsEmptyPage(page.out.pdf), 0);
  EXPECT_EQ(pdfIsColorPage(page.out.pdf, 0), 0);
  TPDFRect box{};
  ASSERT_EQ(pdfComputeBBox(page.out.pdf, &box, 1), 1) << page.out.Last();
  ASSERT_EQ(pdfEndPage(page.out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(page.out.pdf), 1) << page.out.Last();
  const ToolResult check = QpdfCheck(page.out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const Ink ink = InkOf(RenderPage(page.out.path, 1, 72, false));
  ASSERT_TRUE(ink.any);
  EXPECT_NEAR(box.Left, ink.l, 1);
  EXPECT_NEAR(box.Bottom, ink.b, 1);
  EXPECT_NEAR(box.Right, ink.r, 1);
  EXPECT_NEAR(box.Top, ink.t, 1);
}

struct GlyphCalls {
  std::vector<std::vector<double>> rects;
  std::vector<std::vector<double>> matrices;
  int shows = 0;
};

TEST(ContentNesting, Type3GlyphProceduresReachTheCallersTable) {
  // Glyph "a" fills its 100 x 100 glyph box; at 10 points under a 0.01
  // font matrix it is a 10 point square at the text position.
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
      "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
      "/FirstChar 97 /LastChar 97 /Widths [100] /Resources << >> >>";
  const std::string procedure = Stream("100 0 0 0 100 100 d1 0 0 100 100 re f");
  ImportedPage page("type3-callbacks", "/Font << /T3 5 0 R >>", "BT /T3 10 Tf 20 30 Td (aa) Tj ET",
                    {font, procedure});
  TPDFParseInterface t{};
  t.Rectangle = [](void* d, int32_t, double x, double y, double w, double h) {
    static_cast<GlyphCalls*>(d)->rects.push_back({x, y, w, h});
    return 0;
  };
  t.ConcatMatrix = [](void* d, int32_t, const double* m) {
    static_cast<GlyphCalls*>(d)->matrices.emplace_back(m, m + 6);
    return 0;
  };
  t.ShowTextBytes = [](void* d, int32_t, const double*, const uint8_t*, int32_t, double) {
    ++static_cast<GlyphCalls*>(d)->shows;
    return 0;
  };
  GlyphCalls calls;
  ASSERT_EQ(pdfParseContent(page.out.pdf, &calls, &t, 0), 1) << page.out.Last();
  const std::vector<double> square{0, 0, 100, 100};
  EXPECT_EQ(calls.rects, (std::vector<std::vector<double>>{square, square}));
  ASSERT_EQ(calls.matrices.size(), 2u);
  const double expected[2][6] = {{0.1, 0, 0, 0.1, 20, 30}, {0.1, 0, 0, 0.1, 30, 30}};
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(calls.matrices[g][i], expected[g][i], 1e-6) << g << " " << i;
  EXPECT_EQ(calls.shows, 0);
  // With text as UTF-16 the show call comes instead.
  GlyphCalls unicode;
  t.ShowTextBytes = nullptr;
  t.ShowTextUnicode = [](void* d, int32_t, const double*, const uint16_t*, int32_t, double, uint8_t) {
    ++static_cast<GlyphCalls*>(d)->shows;
    return 0;
  };
  ASSERT_EQ(pdfParseContent(page.out.pdf, &unicode, &t, 1), 1) << page.out.Last();
  EXPECT_TRUE(unicode.rects.empty());
  EXPECT_EQ(unicode.shows, 1);
}

// What the file nests is what the PDF/A check counts: not the save around
// the page the import adds, nor the page's own "q ... Do Q" around the
// template the page became, nor the save a reader makes for a form.
TEST(ContentNesting, ConformanceCountsTheNestingOfTheImportedFile) {
  struct Case {
    int depth;
    bool passes;
  };
  for (const bool asContent : {false, true}) {
    for (const Case c : {Case{26, true}, Case{27, true}, Case{29, false}}) {
      SCOPED_TRACE(std::string(asContent ? "page content, " : "template, ") + std::to_string(c.depth) + " deep");
      std::string content;
      for (int i = 0; i < c.depth; ++i) content += "q\n";
      content += "0 0 m 100 100 l S\n";
      for (int i = 0; i < c.depth; ++i) content += "Q\n";
      const std::filesystem::path source =
          WriteScratchFile("nesting-source.pdf", OnePage("", content));
      ImportOutput out("nesting-out.pdf");
      if (asContent) pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | 1);
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
      const int32_t r = pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr);
      if (c.passes)
        EXPECT_GE(r, 0) << out.Last();
      else
        EXPECT_EQ(ZADADU::ErrorNumber(r), 384) << r << " " << out.Last();
    }
  }
}

// A million nested saves of an unchanged state cost one saved state: the
// walk and the measure go through. Saves of ever
// different states end at the bound with 384, the document kept.
TEST(ContentNesting, MillionNestedSavesAreWalkedAndMeasured) {
  std::string content;
  content.reserve(2100000);
  for (int i = 0; i < 1000000; ++i) content += "q\n";
  content += "2 w 10 20 m 110 70 l S\n";
  ImportedPage page("nesting-million", "", content, {});
  TPDFRect box{};
  ASSERT_EQ(pdfComputeBBox(page.out.pdf, &box, 14), 1) << page.out.Last();
  ExpectBoxNear(box, 9, 19, 111, 71, 1.5);
  TPDFParseInterface t{};
  t.SaveGraphicState = [](void* d) {
    ++*static_cast<int32_t*>(d);
    return 0;
  };
  int32_t saves = 0;
  EXPECT_EQ(pdfParseContent(page.out.pdf, &saves, &t, 0), 1) << page.out.Last();
  EXPECT_EQ(saves, 1000001);  // with the importer's save around the page

  std::string different;
  for (int i = 1; i <= 70000; ++i) different += "q " + std::to_string(i) + " w\n";
  ImportedPage deep("nesting-different", "", different, {});
  const int32_t r = pdfIsEmptyPage(deep.out.pdf);
  EXPECT_EQ(ZADADU::ErrorNumber(r), 384) << r << " " << deep.out.Last();
  EXPECT_EQ(pdfEndPage(deep.out.pdf), 1) << deep.out.Last();
}

}  // namespace
}  // namespace zizi_test
