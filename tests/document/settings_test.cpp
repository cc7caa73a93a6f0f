// The document settings through the exported functions: defaults, range
// checks with their errors, and the plain switches and records.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "lifecycle_support.h"
#include "kestrova.h"


namespace {

using SettingsTest = lifecycle_test::DocumentTest;

// Runs document settings through their exported setters and getters. Two tables pair each setter
// with its getter and the expected values, and one loop per table applies the same steps to every
// row, so a similar setting needs only a new row. Settings with more than one value have tests of
// their own. The fixture supplies the document handle and a log of error reports; defaults are
// read before anything is set, so those checks must stay first.
struct CheckedSetting {
  const char* name;
  int32_t (*set)(PPDF, int32_t);
  int32_t (*get)(PPDF);
  int32_t defaultValue;
  // Must not be empty, and its last entry matters: it is the value still stored when the refused
  // ones are tried.
  std::vector<int32_t> accepted;  // each boundary, and a value inside
  std::vector<int32_t> refused;   // one beyond each boundary
  // Selects the expected text, 115 for an invalid value and otherwise the one for an undefined
  // enum constant. The reported index is this number less 100, so 115 is reported as 15 and 234 as
  // 134.
  int32_t message;
  int32_t category;
};

// Not every setting takes one unbroken range. The compression filter takes 0 to 3 and 7 but
// refuses 4 and 6, and the JPEG quality takes -1000 to -1 and 1 to 1000 but refuses 0.
const CheckedSetting kChecked[] = {
    {"SetPDFVersion", pdfSetPDFVersion, pdfGetPDFVersion, 4, {0, 14, 7}, {-1, 15}, 115, PDF_ERR_ARGUMENT},
    {"SetCompressionFilter", pdfSetCompressionFilter, pdfGetCompressionFilter, 1, {0, 3, 7, 2},
     {-1, 4, 6, 8}, 234, PDF_ERR_ARGUMENT},
    {"SetCompressionLevel", pdfSetCompressionLevel, pdfGetCompressionLevel, 1, {0, 3, 2}, {-1, 4}, 115,
     PDF_ERR_ARGUMENT},
    {"SetJPEGQuality", pdfSetJPEGQuality, pdfGetJPEGQuality, 70, {1, 1000, -1, -1000, -50},
     {0, 1001, -1001, INT_MIN}, 115, PDF_ERR_ARGUMENT},
    {"SetResolution", pdfSetResolution, pdfGetResolution, 150, {72, 4800, 600}, {71, 4801, -1, INT_MIN}, 115,
     PDF_ERR_ARGUMENT},
    {"SetDefBitsPerPixel", pdfSetDefBitsPerPixel, pdfGetDefBitsPerPixel, 24, {4, 24, 8}, {3, 25}, 115,
     PDF_ERR_ARGUMENT},
    {"SetTabLen", pdfSetTabLen, pdfGetTabLen, 3, {1, 256, 8}, {0, 257}, 115, PDF_ERR_ARGUMENT},
    {"SetBidiMode", pdfSetBidiMode, pdfGetBidiMode, 2, {0, 2, 1}, {-1, 3}, 234, PDF_ERR_ARGUMENT},
};

TEST_F(SettingsTest, CheckedSettersTakeTheirRangeAndRefuseWhatIsBeyond) {
  for (const CheckedSetting& c : kChecked) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.get(pdf), c.defaultValue);
    for (int32_t value : c.accepted) {
      EXPECT_EQ(c.set(pdf, value), 1) << value;
      EXPECT_EQ(c.get(pdf), value);
    }
    // A refused call must leave the earlier value in place, for example 7 for SetPDFVersion and
    // -50 for SetJPEGQuality.
    const int32_t kept = c.accepted.back();
    const std::string text =
        std::string(c.name) + (c.message == 115 ? ": Invalid value!" : ": Enum constant is not defined!");
    for (int32_t value : c.refused) {
      // Emptied before each refused value, so that the size check below counts the reports of this
      // one call.
      log.reports.clear();
      EXPECT_EQ(c.set(pdf, value), 0) << value;
      EXPECT_EQ(c.get(pdf), kept) << value;
      ASSERT_EQ(log.reports.size(), 1u) << value;
      EXPECT_EQ(log.reports[0].index, c.message - 100);
      EXPECT_EQ(log.reports[0].category, c.category);
      EXPECT_EQ(log.reports[0].message, text);
    }
  }
}

struct PlainSetting {
  const char* name;
  int32_t (*set)(PPDF, int32_t);
  int32_t (*get)(PPDF);
  int32_t defaultValue;
  int32_t given, stored;  // a non-zero Boolean is stored as 1
};

// Each stored value differs from the default, so a setter that did nothing would be noticed. The
// -1 for PageLayout shows that even a negative number is kept as given.
const PlainSetting kPlain[] = {
    {"PageLayout", pdfSetPageLayout, pdfGetPageLayout, 6, -1, -1},
    {"PageMode", pdfSetPageMode, pdfGetPageMode, 0, 5, 5},
    {"LinkHighlightMode", pdfSetLinkHighlightMode, pdfGetLinkHighlightMode, 0, 3, 3},
    {"DrawDirection", pdfSetDrawDirection, pdfGetDrawDirection, 0, 1, 1},
    {"NeedAppearance", pdfSetNeedAppearance, pdfGetNeedAppearance, 0, 7, 1},
    {"SaveNewImageFormat", pdfSetSaveNewImageFormat, pdfGetSaveNewImageFormat, 1, 0, 0},
    {"UseTransparency", pdfSetUseTransparency, pdfGetUseTransparency, 1, 0, 0},
    {"UseVisibleCoords", pdfSetUseVisibleCoords, pdfGetUseVisibleCoords, 0, 2, 1},
};

TEST_F(SettingsTest, PlainSettersStoreWithoutChecks) {
  for (const PlainSetting& c : kPlain) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.get(pdf), c.defaultValue);
    EXPECT_EQ(c.set(pdf, c.given), 1);
    EXPECT_EQ(c.get(pdf), c.stored);
  }
  // The table only switched this one off, so the change of a non-zero value to 1 is checked here.
  EXPECT_EQ(pdfSetUseTransparency(pdf, 2), 1);
  EXPECT_EQ(pdfGetUseTransparency(pdf), 1);
  EXPECT_TRUE(log.reports.empty());
}

TEST_F(SettingsTest, TrappedAndGraphicsStateFlags) {
  EXPECT_EQ(pdfGetTrapped(pdf), 0);
  pdfSetTrapped(pdf, 5);
  EXPECT_EQ(pdfGetTrapped(pdf), 1);
  pdfSetTrapped(pdf, 0);
  EXPECT_EQ(pdfGetTrapped(pdf), 0);

  EXPECT_EQ(pdfGetGStateFlags(pdf), 0);
  // With 0 as the last argument the flags are added to those already set, 0x5 and 0x10 giving
  // 0x15; with 1 they replace them, leaving just 0x2.
  pdfSetGStateFlags(pdf, 0x5, 0);
  pdfSetGStateFlags(pdf, 0x10, 0);
  EXPECT_EQ(pdfGetGStateFlags(pdf), 0x15);
  pdfSetGStateFlags(pdf, 0x2, 1);
  EXPECT_EQ(pdfGetGStateFlags(pdf), 0x2);
}

// Both masks are combined with the earlier ones: 0x1 and 0x80 give 0x81, 0x8 and 0x2 give 0xA. A
// first mask of 0 clears both, and the 0x40 passed along with it is not stored.
TEST_F(SettingsTest, ViewerPreferencesAccumulateUntilClearedByZero) {
  int32_t prefs = -1, values = -1;
  EXPECT_EQ(pdfGetViewerPrefrences(pdf, &prefs, &values), 1);
  EXPECT_EQ(prefs, 0);
  EXPECT_EQ(values, 0);
  EXPECT_EQ(pdfSetViewerPreferences(pdf, 0x1, 0x8), 1);
  EXPECT_EQ(pdfSetViewerPreferences(pdf, 0x80, 0x2), 1);
  pdfGetViewerPrefrences(pdf, &prefs, &values);
  EXPECT_EQ(prefs, 0x81);
  EXPECT_EQ(values, 0xA);
  EXPECT_EQ(pdfSetViewerPreferences(pdf, 0, 0x40), 1);
  pdfGetViewerPrefrences(pdf, &prefs, &values);
  EXPECT_EQ(prefs, 0);
  EXPECT_EQ(values, 0);
}

TEST_F(SettingsTest, PrintSettingsAreCopiedAndReportedBack) {
  TPDFPrintSettings unset;
  // Filled with a pattern first, so that a field the getter left untouched would not pass for a
  // correct value.
  std::memset(&unset, 0x5A, sizeof unset);
  ASSERT_EQ(pdfGetPrintSettings(pdf, &unset), 1);
  EXPECT_EQ(unset.NumCopies, -1) << "no number of copies chosen";
  EXPECT_EQ(unset.PickTrayByPDFSize, -1);

  int32_t ranges[] = {1, 3, 7, 9};
  // The count is in ranges, not in numbers: 2 ranges take 4 integers, a first and a last page
  // each, which is why index 3 is still valid below.
  EXPECT_EQ(pdfSetPrintSettings(pdf, 2, 1, 4, 1, ranges, 2), 1);
  ranges[0] = 99;  // the engine keeps its own copy

  TPDFPrintSettings settings;
  std::memset(&settings, 0x5A, sizeof settings);
  EXPECT_EQ(pdfGetPrintSettings(pdf, &settings), 1);
  EXPECT_EQ(settings.DuplexMode, 2);
  EXPECT_EQ(settings.NumCopies, 4);
  EXPECT_EQ(settings.PickTrayByPDFSize, 1);
  EXPECT_EQ(settings.PrintScaling, 1);
  ASSERT_EQ(settings.PrintRangesCount, 2);
  ASSERT_NE(settings.PrintRanges, nullptr);
  EXPECT_EQ(settings.PrintRanges[0], 1);
  EXPECT_EQ(settings.PrintRanges[3], 9);
  // The getter has to clear the reserved bytes too, since the record held 0x5A throughout before
  // the call.
  for (uint8_t b : settings.Reserved) EXPECT_EQ(b, 0);

  // No ranges (null, or a count of 0) removes the stored ones.
  EXPECT_EQ(pdfSetPrintSettings(pdf, 1, -1, 2, 0, ranges, 0), 1);
  EXPECT_EQ(pdfGetPrintSettings(pdf, &settings), 1);
  EXPECT_EQ(settings.PrintRanges, nullptr);
  EXPECT_EQ(settings.PrintRangesCount, 0);
  EXPECT_EQ(settings.DuplexMode, 1);

  // A null record is refused with an error report, and the stored settings are not involved.
  EXPECT_EQ(pdfGetPrintSettings(pdf, nullptr), 0);
  ASSERT_NE(log.Last(), nullptr);
  EXPECT_EQ(log.Last()->message, "GetPrintSettings: Pointer cannot be NULL!");
  EXPECT_EQ(log.Last()->category, PDF_ERR_ARGUMENT);
}

TEST_F(SettingsTest, LanguageIsCopiedAndRemovedByEmptyText) {
  EXPECT_EQ(pdfGetLanguage(pdf), nullptr);
  char language[] = "de-CH";
  EXPECT_EQ(pdfSetLanguage(pdf, language), 1);
  // Changing the caller's buffer after the call must not show in the document, which keeps its own
  // copy.
  language[0] = 'x';
  EXPECT_STREQ(pdfGetLanguage(pdf), "de-CH");
  EXPECT_EQ(pdfSetLanguage(pdf, "fr"), 1);
  EXPECT_STREQ(pdfGetLanguage(pdf), "fr");
  EXPECT_EQ(pdfSetLanguage(pdf, ""), 1);
  EXPECT_EQ(pdfGetLanguage(pdf), nullptr);
  // A language is set again first, so that the null text has something to remove.
  EXPECT_EQ(pdfSetLanguage(pdf, "en"), 1);
  EXPECT_EQ(pdfSetLanguage(pdf, nullptr), 1);
  EXPECT_EQ(pdfGetLanguage(pdf), nullptr);
}

// The setter takes kilobytes while the getter answers in bytes, so 64 reads back as 65536. Zero
// and negative numbers become 1 KB. The largest number taken as given is 2097151, whose 2147482624
// bytes still fit a signed 32-bit integer; one more would make 2^31 and overflow, so from there on
// the size is 1048576 bytes.
TEST_F(SettingsTest, AllocByTakesKilobytesWithinItsLimits) {
  EXPECT_EQ(pdfGetAllocBy(pdf), 16192);
  struct Case {
    int32_t kb, result, bytes;
  } cases[] = {{0, 1, 1024},       {-5, 1, 1024},        {64, 64, 65536},
               {2097151, 2097151, 2097151 * 1024}, {2097152, 1000, 1048576}, {5000000, 1000, 1048576}};
  for (const Case& c : cases) {
    EXPECT_EQ(pdfSetAllocBy(pdf, c.kb), c.result) << c.kb;
    EXPECT_EQ(pdfGetAllocBy(pdf), c.bytes) << c.kb;
  }
}

// The compression level, JPEG quality and resolution outlive pdfFreePDF, while page layout, page
// mode, language, print settings and viewer preferences go back to their defaults. The values set
// first all differ from the defaults, so both outcomes can be told apart.
TEST_F(SettingsTest, FreePDFKeepsTheSettingsButResetsTheCatalog) {
  pdfSetCompressionLevel(pdf, 3);
  pdfSetJPEGQuality(pdf, 40);
  pdfSetResolution(pdf, 300);
  pdfSetPageLayout(pdf, 2);
  pdfSetPageMode(pdf, 3);
  pdfSetLanguage(pdf, "en");
  const int32_t ranges[] = {2, 4};
  pdfSetPrintSettings(pdf, 3, 1, 2, 1, ranges, 1);
  pdfSetViewerPreferences(pdf, 0x10, 0x8);
  EXPECT_EQ(pdfFreePDF(pdf), 1);
  EXPECT_EQ(pdfGetCompressionLevel(pdf), 3);
  EXPECT_EQ(pdfGetJPEGQuality(pdf), 40);
  EXPECT_EQ(pdfGetResolution(pdf), 300);
  EXPECT_EQ(pdfGetPageLayout(pdf), 6);
  EXPECT_EQ(pdfGetPageMode(pdf), 0);
  EXPECT_EQ(pdfGetLanguage(pdf), nullptr);
  TPDFPrintSettings settings;
  EXPECT_EQ(pdfGetPrintSettings(pdf, &settings), 1);
  EXPECT_EQ(settings.DuplexMode, 0);
  EXPECT_EQ(settings.PrintRanges, nullptr);
  EXPECT_EQ(settings.PickTrayByPDFSize, -1);
  int32_t prefs = -1, values = -1;
  pdfGetViewerPrefrences(pdf, &prefs, &values);
  EXPECT_EQ(prefs, 0);
  EXPECT_EQ(values, 0);
}

// With a null handle, functions returning a number give 0 and those returning a pointer give null.
TEST(SettingsExportsTest, NullHandleGivesZero) {
  EXPECT_EQ(pdfSetPDFVersion(nullptr, 5), 0);
  EXPECT_EQ(pdfGetJPEGQuality(nullptr), 0);
  EXPECT_EQ(pdfGetLanguage(nullptr), nullptr);
  EXPECT_EQ(pdfGetPrintSettings(nullptr, nullptr), 0);
  EXPECT_EQ(pdfSetAllocBy(nullptr, 64), 0);
  EXPECT_EQ(pdfSetUseSwapFile(nullptr, 1, 10), 0);
  EXPECT_EQ(pdfConvToUnicode(nullptr, "a", 2), nullptr);
  EXPECT_EQ(pdfSelfTest(nullptr), 0);
  // These two return nothing, so the test is only that the calls come back.
  pdfSetTrapped(nullptr, 1);
  pdfSetGStateFlags(nullptr, 1, 1);
}

}  // namespace
