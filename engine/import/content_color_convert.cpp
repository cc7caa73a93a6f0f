// RGB colour operators of page content rewritten in place as gray ones.
// No byte is inserted or removed, so every other operator keeps its place.
#include <algorithm>
#include <cstring>

#include "foundation/format.h"
#include "import/content_consumers.h"
#include "output/page.h"

namespace ZADADU {

void CColorConvertConsumer::SetFillColor(const double* components, int32_t count, const uint8_t* operandStart,
                                         uint8_t* operatorEnd) {
  Rewrite(true, components, count, operandStart, operatorEnd);
}

void CColorConvertConsumer::SetStrokeColor(const double* components, int32_t count, const uint8_t* operandStart,
                                           uint8_t* operatorEnd) {
  Rewrite(false, components, count, operandStart, operatorEnd);
}

void CColorConvertConsumer::Rewrite(bool fill, const double* c, int32_t count, const uint8_t* operandStart,
                                    uint8_t* operatorEnd) {
  // Only rg and RG: sc, scn and cs give no operator end.
  if (operatorEnd == nullptr || operandStart == nullptr || count != 3) return;
  if ((fill ? State.fillSpace : State.strokeSpace) != 0) return;
  uint8_t* start = const_cast<uint8_t*>(operandStart);
  if (operatorEnd <= start) return;
  const size_t region = static_cast<size_t>(operatorEnd - start);
  char text[16] = {};
  size_t n = 0;
  if (ConvertFlags & 1) {
    const double gray = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
    n = static_cast<size_t>(FormatText(text, text + 11, fill ? "%f g\n" : "%f G\n", gray));
    if (n > region) n = static_cast<size_t>(FormatText(text, text + 11, fill ? "%.4f g\n" : "%.4f G\n", gray));
    if (n > region) throw CDrvException(kBadContentOperator);
  } else if (c[0] > 0.995 && c[1] > 0.995 && c[2] > 0.995) {
    n = 4;
    std::memcpy(text, fill ? "1 g\n" : "1 G\n", 4);
  } else if (c[0] < 0.011 && c[1] < 0.011 && c[2] < 0.011) {
    n = 4;
    std::memcpy(text, fill ? "0 g\n" : "0 G\n", 4);
  } else {
    return;
  }
  if (n > region) return;
  std::memcpy(start, text, n);
  std::memset(start + n, ' ', region - n);
}

}  // namespace ZADADU
