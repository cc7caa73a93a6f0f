// Metafiles of hundreds of thousands of saves, EMF and WMF, printed within
// a bounded cost (the sanitizer allocator's peak, the same on every run)
// and drawn as the same picture without the saves; restores of saves past
// the depth that keeps states take back their clip levels first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/costly_metafiles.h"
#include "support/costly_wmfs.h"
#include "support/emf_writer.h"
#include "support/heap_watch.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/wmf_writer.h"

using namespace zizi_test;

namespace {

constexpr size_t kMiB = 1024 * 1024;

struct Printed {
  int32_t inserted = 0, closed = 0;
  size_t peak = 0;
  bool peakKnown = false;
  std::filesystem::path pdf;
};

// The metafile (a file of the given name) on a new page at (0, 0, 500, 500).
Printed Print(const std::vector<uint8_t>& bytes, const std::string& name, uint32_t convFlags = 0) {
  const std::filesystem::path file = ScratchDir() / name;
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  Printed p;
  p.pdf = ScratchDir() / (name + ".pdf");
  PPDF pdf = pdfNewPDF();
  if (pdfCreateNewPDFA(pdf, p.pdf.c_str()) == 1 && (convFlags == 0 || pdfSetMetaConvFlags(pdf, convFlags) >= 0) &&
      pdfAppend(pdf) == 1) {
    HeapWatch watch;
    p.inserted = pdfInsertMetafile(pdf, file.c_str(), 0, 0, 500, 500);
    p.peak = watch.PeakGrowth();
    p.peakKnown = watch.Known();
  }
  pdfEndPage(pdf);
  p.closed = pdfCloseFile(pdf);
  pdfDeletePDF(pdf);
  return p;
}

// The share of pixels more than 64 levels apart in some channel.
double Differing(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1;
  size_t differ = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > 64) {
        ++differ;
        break;
      }
  return static_cast<double>(differ) / static_cast<double>(a.rgb.size() / 3);
}

}  // namespace

TEST(DeepSaves, CostWhatTheyChangeAndDrawThePicture) {
  if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes, control;
  };
  const Case cases[] = {
      {"saves.wmf", SavesThenSquareWmf(300000, false), SavesThenSquareWmf(0, false)},
      {"saves.emf", SavesThenSquareEmf(300000), SavesThenSquareEmf(0)},
      {"saves-text-colours.wmf", SavesThenSquareWmf(200000, true), SavesThenSquareWmf(0, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed control = Print(c.control, std::string("control-") + c.name);
    ASSERT_EQ(control.inserted, 1);
    const Printed saves = Print(c.bytes, c.name);
    EXPECT_EQ(saves.inserted, 1);
    EXPECT_EQ(saves.closed, 1);
    if (saves.peakKnown) {
      // A copy of the state a save took 200 MB here.
      EXPECT_LT(saves.peak, 100 * kMiB) << saves.peak;
    }
    const ToolResult check = QpdfCheck(saves.pdf);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_LE(Differing(RenderPage(saves.pdf, 1, 36), RenderPage(control.pdf, 1, 36)), 0.005);
  }
}

TEST(DeepSaves, RestoresPastTheKeptDepthTakeBackTheirLevelsFirst) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  constexpr int32_t kDeep = 10005;  // past the depth that keeps states
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  auto picture = [](const std::function<void(EmfWriter&)>& records) {
    EmfHeaderSpec spec;
    spec.bounds = {0, 0, 1000, 1000};
    spec.frame = {0, 0, 25400, 25400};
    EmfWriter w(spec);
    records(w);
    w.Rectangle(100, 100, 600, 600).Eof();
    return w.Bytes();
  };
  // A clip set at the deepest level goes with its restore: the square is
  // drawn whole, black.
  const std::vector<uint8_t> clipGoes = picture([&](EmfWriter& w) {
    w.Select(0x80000004u);
    for (int32_t i = 0; i < kDeep; ++i) w.SaveDC();
    w.Record(30, {0, 0, 10, 10});  // INTERSECTCLIPRECT
    w.RestoreDC(-1);
  });
  // The black brush selected at the first level goes when every level is
  // restored: the square is white.
  const std::vector<uint8_t> brushGoes = picture([&](EmfWriter& w) {
    w.Select(0x80000000u);  // WHITE_BRUSH
    w.SaveDC();
    w.Select(0x80000004u);
    for (int32_t i = 1; i < kDeep; ++i) w.SaveDC();
    w.Record(30, {0, 0, 10, 10});
    w.RestoreDC(-kDeep);
  });
  const Printed black = Print(SavesThenSquareEmf(0), "deep-control.emf");
  const Printed clip = Print(clipGoes, "deep-clip.emf");
  const Printed brush = Print(brushGoes, "deep-brush.emf");
  ASSERT_EQ(clip.inserted, 1);
  ASSERT_EQ(brush.inserted, 1);
  const Pixels blackPage = RenderPage(black.pdf, 1, 36);
  EXPECT_LE(Differing(RenderPage(clip.pdf, 1, 36), blackPage), 0.005);
  const Pixels white = RenderPage(brush.pdf, 1, 36);
  ASSERT_GT(white.width, 0);
  // The black square would darken an eighth of the page; its outline alone
  // a few pixels.
  size_t dark = 0;
  for (size_t i = 0; i < white.rgb.size(); i += 3) dark += white.rgb[i] < 64;
  EXPECT_LT(dark, white.rgb.size() / 3 / 50) << "the square keeps the brush of before the saves";
}

// State records at a level past the kept depth go with its restore: the
// square is drawn as with a few saves, on both roads, EMF and WMF.
TEST(DeepSaves, StateSetPastTheKeptDepthGoesWithItsRestore) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  constexpr int32_t kDeep = 10005;
  // Black square: black brush before the saves; at the deepest level a
  // white brush, a shrinking transform, another map mode and text colour.
  auto emf = [](int32_t saves, bool invertFirst) {
    EmfHeaderSpec spec;
    spec.bounds = {0, 0, 1000, 1000};
    spec.frame = {0, 0, 25400, 25400};
    EmfWriter w(spec);
    if (invertFirst) {
      // An inverting record sends the picture to the whole-page bitmap.
      w.Record(20, {6});  // SETROP2 R2_NOT
      w.Rectangle(950, 950, 990, 990);
      w.Record(20, {13});  // R2_COPYPEN
    }
    w.Select(0x80000004u);
    for (int32_t i = 0; i < saves; ++i) w.SaveDC();
    w.Select(0x80000000u);
    w.SetWorldTransform(0.1f, 0, 0, 0.1f, 0, 0);
    w.SetMapMode(2);
    w.SetTextColor(0xFF);
    w.RestoreDC(-1);
    w.Rectangle(100, 100, 600, 600).Eof();
    return w.Bytes();
  };
  auto wmf = [](int32_t saves) {
    WmfWriter w(1);
    w.Window(0, 0, 1000, 1000);
    w.Brush(0).Select(0);
    for (int32_t i = 0; i < saves; ++i) w.Record(0x001E, {});  // SAVEDC
    w.Brush(0xFFFFFF).Select(1);
    w.Record(0x020B, {0, 0}).Record(0x020C, {10000, 10000});  // window
    w.Record(0x0127, {-1});                                    // RESTOREDC
    w.Rectangle(100, 100, 600, 600);
    return w.Placeable(0, 0, 1000, 1000, 1440);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> deep, control;
    uint32_t flags;
    int32_t inserted;  // the whole-page bitmap reports 0
  };
  const Case cases[] = {
      {"state-deep.emf", emf(kDeep, false), emf(3, false), 0, 1},
      {"state-deep-bitmap.emf", emf(kDeep, true), emf(3, true), 0x1004, 0},
      {"state-deep.wmf", wmf(kDeep), wmf(3), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed control = Print(c.control, std::string("control-") + c.name, c.flags);
    const Printed deep = Print(c.deep, c.name, c.flags);
    ASSERT_EQ(control.inserted, c.inserted);
    ASSERT_EQ(deep.inserted, c.inserted);
    const Pixels want = RenderPage(control.pdf, 1, 36);
    // The control draws the black square.
    size_t dark = 0;
    for (size_t i = 0; i < want.rgb.size(); i += 3) dark += want.rgb[i] < 64;
    EXPECT_GT(dark, want.rgb.size() / 3 / 20);
    EXPECT_LE(Differing(RenderPage(deep.pdf, 1, 36), want), 0.005);
  }
}

// Saves that each narrow the clip, deeper than the states kept (past a
// few thousand, each holding a region of its own), then restored one by
// one with a square drawn after each: every square keeps the clip of the
// level it is drawn at, on both roads, though the page nests only a bounded
// number of clip levels.
TEST(DeepSaves, NarrowingSavesPastTheKeptDepthRestoreTheirClip) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  constexpr int32_t kSaves = 8500, kRestores = 500;
  // The clip of the saves before level d is (0, 0, 1000 - (d - 1) / 10, 1000).
  auto width = [](int32_t d) { return 1000.0 - (d - 1) / 10; };
  for (const bool bitmap : {false, true}) {
    SCOPED_TRACE(bitmap ? "bitmap" : "vectors");
    EmfWriter w(SquarePictureSpec(1000, 2));
    w.CreateBrush(1, 0, 0x0000FF).Select(1).Select(0x80000008u);  // red, NULL_PEN
    for (int32_t i = 0; i < kSaves; ++i) w.SaveDC().Record(30, {0, 0, 1000 - i / 10, 1000});
    for (int32_t j = 0; j < kRestores; ++j) {
      const int32_t x = 25 + 15 * (j % 60), y = 25 + 15 * (j / 60);
      w.RestoreDC(-1).Rectangle(x, y, x + 10, y + 10);
    }
    if (bitmap) w.Record(20, {6});  // SETROP2 R2_NOT: the whole-page bitmap
    w.Eof();
    const Printed p = Print(w.Bytes(), bitmap ? "narrowing-unwound-b.emf" : "narrowing-unwound.emf",
                            bitmap ? 0x1004 : 0);
    ASSERT_EQ(p.closed, 1);
    if (p.peakKnown) {
      EXPECT_LT(p.peak, 100 * kMiB);
    }
    // The picture fills the page's lower left 500 points: a pixel a unit.
    const Pixels page = RenderPage(p.pdf, 1, 144);
    ASSERT_GE(page.width, 1000);
    ASSERT_GE(page.height, 1000);
    const int top = page.height - 1000;
    int wrong = 0, drawn = 0;
    for (int32_t j = 0; j < kRestores; ++j) {
      const int32_t x = 25 + 15 * (j % 60), y = top + 25 + 15 * (j / 60);
      int red = 0;
      for (int v = y + 2; v < y + 8; ++v)
        for (int u = x + 2; u < x + 8; ++u) red += page.At(u, v)[0] > 160 && page.At(u, v)[1] < 100;
      // Squares the clip's edge crosses count neither way.
      const double edge = width(kSaves - 1 - j);
      if (edge > x + 2 && edge < x + 10) continue;
      const bool want = edge >= x + 10;
      drawn += want;
      wrong += (red >= 29) != want;
    }
    EXPECT_GT(drawn, 50);
    EXPECT_EQ(wrong, 0);
  }
}
