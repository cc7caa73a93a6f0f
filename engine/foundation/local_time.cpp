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
  *offsetOut = hours * 3600 + (local.tm_min - utc.tm_min);
  return true;
}

}  // namespace ZADADU
