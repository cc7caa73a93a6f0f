// Readers of numbers, number arrays, booleans and rendering intents for the
// object importers; each follows a reference standing at its position.
#include <vector>

#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_import.h"

namespace ZADADU {

// Moves p, end and holder to the object when a reference stands at p, and gives its cache entry.
// For a direct value cache is null and the other two stay. On false p has already moved past
// leading spaces.
bool CPDFImport::Deref(const uint8_t** p, const uint8_t** end, ObjectText* holder, ObjectCacheEntry** cache) {
  *cache = nullptr;
  const uint8_t* v = SkipSpacesAndComments(*p, *end);
  uint32_t n, g;
  *p = v;
  if (!ParseReference(v, *end, nullptr, &n, &g)) return true;
  ObjectText object;
  if (!GetObject(n, &object)) return false;
  *cache = CacheEntry(object.number);
  *holder = object;
  *p = object.body;
  *end = object.end;
  return true;
}

// Returns how many numbers were stored, or -1 when there is no array, so an empty array gives 0.
// Reading ends at the first element that is no number: "[1 2 /X 3]" gives 2. Slots behind the
// count are not touched.
template <typename Number>
int32_t CPDFImport::ReadNumberArray(const uint8_t* p, const uint8_t* end, Number* values, int32_t max) {
  if (!Follow(&p, &end, nullptr)) return -1;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return -1;
  const uint8_t* stop = SkipArray(p, end);
  int32_t count = 0;
  for (const uint8_t* q = p + 1; count < max;) {
    q = SkipSpacesAndComments(q, stop);
    double v;
    if (!ParseDouble(q, stop, &v, &q)) break;
    values[count++] = static_cast<Number>(v);
  }
  return count;
}

int32_t CPDFImport::ReadNumbers(const uint8_t* p, const uint8_t* end, float* values, int32_t max) {
  return ReadNumberArray(p, end, values, max);
}

int32_t CPDFImport::ReadNumbers(const uint8_t* p, const uint8_t* end, double* values, int32_t max) {
  return ReadNumberArray(p, end, values, max);
}

// Old values are replaced only once an array is found; on an earlier false they stay as they were.
bool CPDFImport::ReadFloatArray(const uint8_t* p, const uint8_t* end, CValueArray<float>& values) {
  if (!Follow(&p, &end, nullptr)) return false;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return false;
  const uint8_t* stop = SkipArray(p, end);
  // Gathered first and appended once: the array grows by a fixed step.
  std::vector<float> read;
  for (const uint8_t* q = p + 1;;) {
    q = SkipSpacesAndComments(q, stop);
    double v;
    if (!ParseDouble(q, stop, &v, &q)) break;
    read.push_back(static_cast<float>(v));
  }
  values.FreeData();
  return values.Append(read.data(), static_cast<int32_t>(read.size())) >= 0;
}

// True only if a number was read.
bool CPDFImport::ReadNumber(const uint8_t* p, const uint8_t* end, double* value) {
  if (!Follow(&p, &end, nullptr)) return false;
  return ParseDouble(SkipSpacesAndComments(p, end), end, value, &p);
}

// Anything but the word true gives false, so a caller can't tell a stored false from a broken
// value.
bool CPDFImport::ReadBoolean(const uint8_t* p, const uint8_t* end) {
  if (!Follow(&p, &end, nullptr)) return false;
  return IsKeywordAt("true", SkipSpacesAndComments(p, end), end);
}

// Returns the index in the table, with 4 for an unknown intent or an unresolved reference.
int32_t CPDFImport::ReadRenderingIntent(const uint8_t* p, const uint8_t* end) {
  static const char* const kIntents[] = {"/AbsoluteColorimetric", "/Perceptual", "/RelativeColorimetric",
                                         "/Saturation"};
  if (!Follow(&p, &end, nullptr)) return 4;
  p = SkipSpacesAndComments(p, end);
  for (int32_t i = 0; i < 4; ++i)
    if (IsKeywordAt(kIntents[i], p, end)) return i;
  return 4;
}

}  // namespace ZADADU
