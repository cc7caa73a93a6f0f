#include "foundation/local_time.h"

#include <cstring>

namespace ZADADU {

bool LocalTimeWithOffset(struct tm* tmOut, time_t time, int32_t* offsetOut) {
  std::memset(tmOut, 0, sizeof *tmOut);
  *offsetOut = 0;
  struct tm local {};
  if (!localtime_r(&time, &local)) return false;
  *tmOut = local;
  struct tm utc {};
  if (!gmtime_r(&time, &utc)) return true;
  int32_t hours = local.tm_hour - utc.tm_hour;
  // A different calendar day moves the hour difference by a whole day.
  if (local.tm_year != utc.tm_year ? local.tm_year > utc.tm_year : local.tm_yday > utc.tm_yday) {
    hours += 24;
  } else if (local.tm_year != utc.tm_year || local.tm_yday != utc.tm_yday) {
    hours -= 24;
  }
  // Hours and minutes carry the same sign (-3:30 is -3 * 3600 - 30), so
  // callers can split the value with / and % by 3600.
  int32_t minutes = hours * 60 + (local.tm_min - utc.tm_min);
  *offsetOut = minutes / 60 * 3600 + minutes % 60;
  return true;
}

}  // namespace ZADADU
