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
