// The metafile settings of the document and measuring a metafile through
// the exports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "document/pdf.h"
#include "kestrova.h"
#include "output/content_writer.h"
#include "support/emf_writer.h"
#include "support/pdf_check.h"
#include "support/stream_text.h"
#include "support/test_paths.h"

using namespace ZADADU;
using lifecycle_test::ErrorLog;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;

namespace {

// Each test gets a new handle with an error log and no open document, so a test that inserts must
// first call pdfCreateNewPDFA and pdfAppend itself.
class MetafileSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = pdfNewPDF();
    // Attached before the test's first call, because several tests count the reports and would
    // miss earlier ones.
    log.Attach(pdf);
  }
  // GoogleTest runs this after a failed ASSERT too, and before the members are destroyed, so the
  // log still exists while the handle is deleted.
  void TearDown() override { pdfDeletePDF(pdf); }
  // Gives an empty string when nothing was reported, so it can be streamed into any assertion.
  std::string Last() const { return log.Last() ? log.Last()->message : ""; }

  PPDF pdf = nullptr;
  ErrorLog log;
};

// Header bounds far below three quarters of the frame and not matching it
// in device pixels, so that the bounds come from the frame.
EmfHeaderSpec FrameSpec() {
  // The frame is in hundredths of a millimetre: 25400 x 20320 is 10 x 8 inches, thus 1000 x 800
  // units at 100 dpi and 2000 x 1600 at 200 dpi. Neither can be confused with the 100 x 100 of the
  // bounds.
  EmfHeaderSpec spec;
  spec.bounds = {0, 0, 99, 99};
  spec.frame = {0, 0, 25400, 20320};
  return spec;
}

// A header and an end record with nothing drawn between, which is enough for measuring and for the
// matrix an insert writes.
std::vector<uint8_t> Emf(const EmfHeaderSpec& spec) { return EmfWriter(spec).Eof().Bytes(); }

}  // namespace

// The defaults must be read first, since the table below changes the same handle.
TEST_F(MetafileSettings, DefaultsAndRanges) {
  EXPECT_EQ(pdfGetMetaConvFlags(pdf), 0u);
  EXPECT_EQ(pdfGetEMFPatternDistance(pdf), 4.0);
  EXPECT_EQ(pdfGetWMFPixelPerInch(pdf), 2400u);
  EXPECT_EQ(pdfGetFontSelMode(pdf), 0);
  // Starting at -1 shows that the zeros were written by the getter.
  int32_t w = -1, h = -1;
  EXPECT_EQ(pdfGetWMFDefExtent(pdf, &w, &h), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  // The rows run in order on one handle, so the last accepted value of each setting is the one
  // checked after the loop. Pixels per inch include both ends, 2000 and 3000, while the pattern
  // distance must be above 1.0. NaN has its own row because every ordered comparison with it is
  // false, so a plain "too small" test would let it pass.
  struct Case {
    const char* name;
    std::function<int32_t()> set;
    int32_t result;
  } cases[] = {
      {"pixels 1999", [&] { return pdfSetWMFPixelPerInch(pdf, 1999); }, 0},
      {"pixels 3001", [&] { return pdfSetWMFPixelPerInch(pdf, 3001); }, 0},
      {"pixels 2000", [&] { return pdfSetWMFPixelPerInch(pdf, 2000); }, 1},
      {"pixels 3000", [&] { return pdfSetWMFPixelPerInch(pdf, 3000); }, 1},
      {"distance 1.0", [&] { return pdfSetEMFPatternDistance(pdf, 1.0); }, 0},
      {"distance NaN", [&] { return pdfSetEMFPatternDistance(pdf, std::nan("")); }, 0},
      {"distance 1.0001", [&] { return pdfSetEMFPatternDistance(pdf, 1.0001); }, 1},
      {"dpi 0 x", [&] { return pdfSetEMFFrameDPI(pdf, 0, 300); }, 0},
      {"dpi 0 y", [&] { return pdfSetEMFFrameDPI(pdf, 300, 0); }, 0},
      {"dpi 1 1", [&] { return pdfSetEMFFrameDPI(pdf, 1, 1); }, 1},
      {"font mode 2", [&] { return pdfSetFontSelMode(pdf, 2); }, 0},
      {"font mode -1", [&] { return pdfSetFontSelMode(pdf, -1); }, 0},
      {"font mode 1", [&] { return pdfSetFontSelMode(pdf, 1); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so that a count of one belongs to this call alone.
    log.reports.clear();
    EXPECT_EQ(c.set(), c.result);
    if (c.result == 0) {
      ASSERT_EQ(log.reports.size(), 1u);
      EXPECT_NE(log.reports[0].message.find(": Invalid value!"), std::string::npos) << log.reports[0].message;
      EXPECT_EQ(DocumentOf(pdf)->lastError, MakeError(kErrArgument, 115));
    }
  }
  // Rejected values left the accepted ones in place.
  EXPECT_EQ(pdfGetWMFPixelPerInch(pdf), 3000u);
  // Exact equality holds only if the value is kept as a double; a float would change 1.0001.
  EXPECT_EQ(pdfGetEMFPatternDistance(pdf), 1.0001);
  EXPECT_EQ(DocumentOf(pdf)->emfFrameDPIX, 1);
  EXPECT_EQ(DocumentOf(pdf)->emfFrameDPIY, 1);
  EXPECT_EQ(pdfGetFontSelMode(pdf), 1);

  // Flags and extents are stored as they are.
  EXPECT_EQ(pdfSetMetaConvFlags(pdf, 0xFFFFFFFFu), 1);
  EXPECT_EQ(pdfGetMetaConvFlags(pdf), 0xFFFFFFFFu);
  // A negative extent is accepted, unlike the ranged settings above.
  EXPECT_EQ(pdfSetWMFDefExtent(pdf, -20, 7), 1);
  EXPECT_EQ(pdfGetWMFDefExtent(pdf, &w, &h), 1);
  EXPECT_EQ(w, -20);
  EXPECT_EQ(h, 7);
  log.reports.clear();
  // Either missing pointer fails the call, and each failure adds its own report.
  EXPECT_EQ(pdfGetWMFDefExtent(pdf, nullptr, &h), 0);
  EXPECT_EQ(pdfGetWMFDefExtent(pdf, &w, nullptr), 0);
  ASSERT_EQ(log.reports.size(), 2u);
  EXPECT_EQ(log.reports[1].message, "GetWMFDefExtent: Pointer cannot be NULL!");
}

TEST_F(MetafileSettings, KeptAcrossDocuments) {
  // All three values differ from the defaults, so a reset by creating or freeing a document would
  // show.
  ASSERT_EQ(pdfSetMetaConvFlags(pdf, 0x1004), 1);
  ASSERT_EQ(pdfSetWMFPixelPerInch(pdf, 2500), 1);
  ASSERT_EQ(pdfSetEMFPatternDistance(pdf, 6.5), 1);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  ASSERT_EQ(pdfFreePDF(pdf), 1);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  EXPECT_EQ(pdfGetMetaConvFlags(pdf), 0x1004u);
  EXPECT_EQ(pdfGetWMFPixelPerInch(pdf), 2500u);
  EXPECT_EQ(pdfGetEMFPatternDistance(pdf), 6.5);
}

TEST_F(MetafileSettings, MeasuresWithoutADocument) {
  const std::vector<uint8_t> emf = Emf(EmfHeaderSpec{});
  const std::filesystem::path path =
      zizi_test::WriteScratchFile("measure.emf", std::string(reinterpret_cast<const char*>(emf.data()), emf.size()));
  // Filled with -1 so that a left and top of zero prove the rectangle was written.
  TRectL r{-1, -1, -1, -1};
  ASSERT_EQ(pdfGetLogMetafileSize(pdf, path.c_str(), &r), 1) << Last();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  // The header's bounds include their last unit, so a width of 1000 ends at 999.
  EXPECT_EQ(r.right, 999);
  EXPECT_EQ(r.bottom, 799);
  TRectL b{-1, -1, -1, -1};
  ASSERT_EQ(pdfGetLogMetafileSizeEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), &b), 1) << Last();
  EXPECT_EQ(std::vector<int32_t>({b.left, b.top, b.right, b.bottom}), std::vector<int32_t>({0, 0, 999, 799}));
}

TEST_F(MetafileSettings, MeasuringKeepsTheConvertersOwnFrameResolution) {
  // Flag 0x20000: bounds from the frame, 254 x 203.2 mm.
  ASSERT_EQ(pdfSetMetaConvFlags(pdf, 0x20000), 1);
  // Differs from the expected 100 dpi on purpose: if measuring used it, the result would be 2000 x
  // 1600.
  ASSERT_EQ(pdfSetEMFFrameDPI(pdf, 200, 200), 1);
  const std::vector<uint8_t> emf = Emf(FrameSpec());
  TRectL r{};
  ASSERT_EQ(pdfGetLogMetafileSizeEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), &r), 1) << Last();
  // 10 inches at 100 dpi. Bounds taken from the frame end at the full 1000, not at 999.
  EXPECT_EQ(r.right, 1000);  // at 100 dpi, not 200
  EXPECT_EQ(r.bottom, 800);

  // The insert uses the document's resolution: 2000 units onto 500 points.
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  // With a height of 0 the picture keeps its proportions: 500 / 2000 = 0.25 on both axes.
  ASSERT_EQ(pdfInsertMetafileEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), 0, 0, 500, 0), 1) << Last();
  // Read while the page is still open, straight from its content writer.
  CStream& s = *DocumentOf(pdf)->contentWriter->out;
  const std::string content = zizi_test::StreamText(s);
  // The negative fourth number turns the metafile's downward y axis to the page's upward one. The
  // search stops before the vertical offset, which is left unchecked.
  EXPECT_NE(content.find("q\n0.25 0 0 -0.25 0 "), std::string::npos) << content;
}

TEST_F(MetafileSettings, MeasuringFailures) {
  const std::vector<uint8_t> emf = Emf(EmfHeaderSpec{});
  std::vector<uint8_t> notEmf = emf;
  // The first record of an EMF must have type 1, so changing this byte is enough to spoil the
  // header.
  notEmf[0] = 2;  // neither an EMF header nor a WMF the translator takes
  const std::string missing = (zizi_test::ScratchDir() / "none.emf").string();
  TRectL r{};
  // The first row also fixes the order of checks: its file does not exist, yet the null rectangle
  // is what gets reported. The null buffer comes with a length of 200, so that its refusal is not
  // the one for a length of 99.
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    const char* message;
    EngineResult code;
  } cases[] = {
      {"null rect", [&] { return pdfGetLogMetafileSize(pdf, missing.c_str(), nullptr); },
       "GetLogMetafileSize: Pointer cannot be NULL!", MakeError(kErrArgument, 232)},
      {"missing file", [&] { return pdfGetLogMetafileSize(pdf, missing.c_str(), &r); },
       "GetLogMetafileSize: Cannot open file!", MakeError(kErrFile, 106)},
      {"null rect, buffer", [&] { return pdfGetLogMetafileSizeEx(pdf, emf.data(), 200, nullptr); },
       "GetLogMetafileSizeEx: Pointer cannot be NULL!", MakeError(kErrArgument, 232)},
      {"short buffer", [&] { return pdfGetLogMetafileSizeEx(pdf, emf.data(), 99, &r); },
       "GetLogMetafileSizeEx: Buffer length is shorter than expected!", MakeError(kErrArgument, 149)},
      {"null buffer", [&] { return pdfGetLogMetafileSizeEx(pdf, nullptr, 200, &r); },
       "GetLogMetafileSizeEx: Pointer cannot be NULL!", MakeError(kErrArgument, 232)},
      {"not a metafile",
       [&] { return pdfGetLogMetafileSizeEx(pdf, notEmf.data(), static_cast<uint32_t>(notEmf.size()), &r); },
       "GetLogMetafileSizeEx: GDI is unable to convert the WMF file to EMF!", MakeError(kErrFile, 258)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.reports.clear();
    EXPECT_EQ(c.call(), 0);
    ASSERT_EQ(log.reports.size(), 1u);
    EXPECT_EQ(log.reports[0].message, c.message);
    // The code is compared as well as the text, since callers can read either.
    EXPECT_EQ(DocumentOf(pdf)->lastError, c.code);
  }
  // A null handle is no document to report to.
  EXPECT_EQ(pdfGetLogMetafileSizeEx(nullptr, emf.data(), static_cast<uint32_t>(emf.size()), &r), 0);
}
