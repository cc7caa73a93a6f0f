// Date texts of the written file: PDF dates ("D:20261214093000+01'00'") for
// the Info dictionary and annotations, XMP dates for the metadata packet,
// both in local time with the zone offset. The document clock gives the
// time the numbering pass stores for the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace ZADADU {

enum class DateStyle { kPdf, kXmp };

// Room for any date text of either style, with its terminating zero.
constexpr size_t kDateTextSize = 48;

// Writes the date text of t into out (size bytes, at least kDateTextSize).
// Returns its length, or -1 (out empty) when t cannot be converted.
int32_t FormatDateText(char* out, size_t size, time_t t, DateStyle style);

// The same from a broken-down local time and the zone offset code
// (hours * 3600 + minutes, one sign), for callers that convert themselves.
int32_t FormatDateFields(char* out, size_t size, const struct tm& local, int32_t offset,
                         DateStyle style);

// Seconds since 1970 for the file being written.
time_t DocumentClockNow() noexcept;

// Test seam: fixes the document clock on this thread so that written files
// can be compared byte for byte. Never used by the engine itself.
namespace clock_seam {
void Fix(time_t t) noexcept;
void Reset() noexcept;
}  // namespace clock_seam

}  // namespace ZADADU
