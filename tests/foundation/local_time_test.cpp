/*
 * Checks the conversion of a UTC time to local time together with the zone's offset. Each row sets
 * TZ through a guard, converts a fixed moment and compares the hour and the offset; the guard then
 * puts the old zone back.
 */
#include "foundation/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace ZADADU;

namespace {

// Sets TZ for the life of the guard.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    // Copied because the setenv below may invalidate the pointer from getenv.
    if (old) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    // A variable that was not set is removed again rather than left empty.
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

// Independent of TZ, so the table can be built before a guard sets the zone.
time_t Utc(int year, int month, int day, int hour, int minute) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return timegm(&t);
}

TEST(LocalTime, OffsetAcrossDaysAndHalfHours) {
  struct {
    const char* zone;
    time_t when;
    // Hours times 3600 plus plain minutes, not seconds: 5:30 east is 18030. TZ counts west as
    // positive, so "IST-5:30" lies east.
    int32_t offset;
    int hour;
  } const cases[] = {
      {"EET-2", Utc(2024, 3, 9, 22, 30), 2 * 3600, 0},           // next day locally
      {"IST-5:30", Utc(2024, 3, 10, 10, 0), 5 * 3600 + 30, 15},
      {"NST3:30", Utc(2024, 1, 1, 1, 0), -(3 * 3600 + 30), 21},  // previous year locally
      {"XXX0:30", Utc(2024, 6, 1, 12, 10), -30, 11},
      {"UTC0", Utc(2024, 12, 31, 23, 59), 0, 23},
      {"XXX-14", Utc(2023, 12, 31, 12, 0), 14 * 3600, 2},
  };
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    struct tm local {};
    int32_t offset = 12345;
    ASSERT_TRUE(LocalTimeWithOffset(&local, c.when, &offset)) << c.zone;
    EXPECT_EQ(offset, c.offset) << c.zone;
    EXPECT_EQ(local.tm_hour, c.hour) << c.zone;
    // Callers split with / and % by 3600: both parts carry the sign.
    int32_t hours = offset / 3600, minutes = offset % 3600;
    EXPECT_TRUE((hours <= 0 && minutes <= 0) || (hours >= 0 && minutes >= 0)) << c.zone;
    EXPECT_LT(std::abs(minutes), 60);
  }
}

TEST(LocalTime, FailedConversionZeroesTheResult) {
  struct tm local;
  local.tm_year = 99;
  int32_t offset = 7;
  const time_t far = static_cast<time_t>(INT64_MAX);
  // The year of this moment does not fit tm_year, but a library that still converts it leaves no
  // failure to check.
  if (LocalTimeWithOffset(&local, far, &offset)) GTEST_SKIP() << "the C library converts it";
  EXPECT_EQ(local.tm_year, 0);
  EXPECT_EQ(offset, 0);
}

}  // namespace
