// Local time with the zone offset, for PDF and XMP dates.
#pragma once

#include <cstdint>
#include <ctime>

namespace ZADADU {

// Converts time to local broken-down time in tmOut (zeroed and false when
// that fails). offsetOut gets local minus UTC as hours * 3600 + minutes
// (minutes not multiplied by 60; split by / and % 3600, both signed), 0
// when the UTC conversion fails.
bool LocalTimeWithOffset(struct tm* tmOut, time_t time, int32_t* offsetOut);

}  // namespace ZADADU
