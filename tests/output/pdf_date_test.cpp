// PDF and XMP date texts in several zones, including zones that move the
// calendar day and zones offset by minutes only.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "document/pdf.h"
#include "file_writer_fixture.h"
#include "output/pdf_date.h"

using namespace ZADADU;
using writer_test::FixedWorld;
using writer_test::kFixedTime;

TEST(PdfDate, TextsInEachZone) {
  struct Case {
    const char* zone;  // POSIX zone: the sign is the reverse of the offset
    const char* pdf;
    const char* xmp;
  };
  const Case cases[] = {
      {"UTC0", "D:20261214093000Z", "2026-12-14T09:30:00Z"},
      {"CET-1", "D:20261214103000+01'00'", "2026-12-14T10:30:00+01:00"},
      {"IST-5:30", "D:20261214150000+05'30'", "2026-12-14T15:00:00+05:30"},
      {"NST3:30", "D:20261214060000-03'30'", "2026-12-14T06:00:00-03:30"},
      {"LNT-14", "D:20261214233000+14'00'", "2026-12-14T23:30:00+14:00"},
      {"BIT12", "D:20261213213000-12'00'", "2026-12-13T21:30:00-12:00"},
      // Whole hours decide the zone form: a minutes-only offset reads as UTC.
      {"XMT0:30", "D:20261214090000Z", "2026-12-14T09:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    FixedWorld world(c.zone);
    char text[kDateTextSize];
    EXPECT_EQ(FormatDateText(text, sizeof text, kFixedTime, DateStyle::kPdf), static_cast<int32_t>(strlen(c.pdf)));
    EXPECT_STREQ(text, c.pdf);
    EXPECT_EQ(FormatDateText(text, sizeof text, kFixedTime, DateStyle::kXmp), static_cast<int32_t>(strlen(c.xmp)));
    EXPECT_STREQ(text, c.xmp);
  }
}

TEST(PdfDate, FieldsKeepTheirWidthsAndStayBounded) {
  struct tm local {};
  local.tm_year = 5 - 1900;  // year 5
  local.tm_mon = 0;
  local.tm_mday = 2;
  local.tm_hour = 3;
  local.tm_min = 4;
  local.tm_sec = 5;
  char text[kDateTextSize];
  FormatDateFields(text, sizeof text, local, 2 * 3600 + 5, DateStyle::kPdf);
  EXPECT_STREQ(text, "D:00050102030405+02'05'");
  local.tm_year = 123456 - 1900;
  FormatDateFields(text, sizeof text, local, -(1 * 3600 + 45), DateStyle::kXmp);
  EXPECT_STREQ(text, "123456-01-02T03:04:05-01:45");
  // Too little room gives no text rather than a cut one.
  char tiny[10];
  EXPECT_EQ(FormatDateFields(tiny, sizeof tiny, local, 0, DateStyle::kPdf), -1);
  EXPECT_STREQ(tiny, "");
}

TEST(PdfDate, TimeThatCannotBeConvertedGivesNoText) {
  char text[kDateTextSize] = "old";
  EXPECT_EQ(FormatDateText(text, sizeof text, static_cast<time_t>(LLONG_MAX), DateStyle::kPdf), -1);
  EXPECT_STREQ(text, "");
  CPDF pdf;
  EXPECT_EQ(pdf.FormatPDFDate(LLONG_MAX), nullptr);
  FixedWorld world;
  EXPECT_STREQ(pdf.FormatPDFDate(kFixedTime), "D:20261214093000Z");
}

TEST(PdfDate, DocumentClockFollowsTheSeam) {
  clock_seam::Fix(12345);
  EXPECT_EQ(DocumentClockNow(), 12345);
  clock_seam::Reset();
  const time_t now = time(nullptr);
  EXPECT_LE(now - DocumentClockNow(), 1);
}
