#include "output/pdf_date.h"

#include <cstdio>

#include "foundation/local_time.h"

namespace ZADADU {

namespace {

thread_local bool clockFixed = false;
thread_local time_t fixedClock = 0;

}  // namespace

int32_t FormatDateFields(char* out, size_t size, const struct tm& local, int32_t offset,
                         DateStyle style) {
  if (size == 0) return -1;
  struct Forms {
    const char* stamp;
    const char* ahead;   // east of UTC
    const char* behind;  // west of UTC
  };
  static const Forms kPdf = {"D:%04d%02d%02d%02d%02d%02d", "+%02d'%02d'", "-%02d'%02d'"};
  static const Forms kXmp = {"%04d-%02d-%02dT%02d:%02d:%02d", "+%02d:%02d", "-%02d:%02d"};
  const Forms& forms = style == DateStyle::kPdf ? kPdf : kXmp;
  // The engine's formatter has no field widths, so the padded fields come
  // from snprintf, which also bounds the text for any year.
  const int hours = offset / 3600;
  const int minutes = offset % 3600;
  int n = std::snprintf(out, size, forms.stamp, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour, local.tm_min, local.tm_sec);
  if (n > 0 && static_cast<size_t>(n) < size) {
    const size_t used = static_cast<size_t>(n);
    // Only whole hours decide the zone form; a minutes-only offset is UTC.
    if (hours > 0)
      n += std::snprintf(out + used, size - used, forms.ahead, hours, minutes);
    else if (hours < 0)
      n += std::snprintf(out + used, size - used, forms.behind, -hours, minutes < 0 ? -minutes : minutes);
    else
      n += std::snprintf(out + used, size - used, "Z");
  }
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = 0;
    return -1;
  }
  return n;
}

int32_t FormatDateText(char* out, size_t size, time_t t, DateStyle style) {
  if (size > 0) out[0] = 0;
  struct tm local {};
  int32_t offset = 0;
  if (!LocalTimeWithOffset(&local, t, &offset)) return -1;
  return FormatDateFields(out, size, local, offset, style);
}

time_t DocumentClockNow() noexcept { return clockFixed ? fixedClock : time(nullptr); }

namespace clock_seam {

void Fix(time_t t) noexcept {
  clockFixed = true;
  fixedClock = t;
}

void Reset() noexcept { clockFixed = false; }

}  // namespace clock_seam

}  // namespace ZADADU
