// Colour operators of page content rewritten in place as gray ones.
// No byte is inserted or removed, so every other operator keeps its place.
#include <algorithm>
#include <cstring>

#include "foundation/format.h"
#include "import/content_consumers.h"
#include "output/color_space.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Spaces whose colours are gray already, and the Pattern space, whose
// operators name a pattern: left as they are.
bool KeepsItsColors(int32_t space, CColorSpace* object) {
  if (space == kCsDeviceGray || space == kCsCalGray || space == kCsPattern) return true;
  return object != nullptr && object->type == kCsICCBased && object->GetComponentCount() == 1;
}

// The gray of a colour by 0.3 R + 0.59 G + 0.11 B (CMYK: 1 less those
// weights of C, M, Y and K); false when the space cannot convert it.
bool GrayOf(int32_t space, CColorSpace* object, const double* c, int32_t count, double* gray) {
  if (space == kCsDeviceRGB) {
    if (count != 3) return false;
    *gray = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
    return true;
  }
  if (space == kCsDeviceCMYK) {
    if (count != 4) return false;
    *gray = 1 - std::min(1.0, 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2] + c[3]);
    return true;
  }
  if (object == nullptr || count != object->GetComponentCount() || count > 6) return false;
  float components[6] = {};
  for (int32_t i = 0; i < count; ++i) components[i] = static_cast<float>(c[i]);
  uint8_t rgb[CColorSpace::kMaxComponents] = {};
  if (ContentColorToRGB(object, components, count, rgb) < 3) return false;
  *gray = (0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]) / 255.0;
  return true;
}

}  // namespace

void CColorConvertConsumer::SetFillColor(const double* components, int32_t count, const uint8_t* operandStart,
                                         uint8_t* operatorEnd) {
  CContentConsumer::SetFillColor(components, count, operandStart, operatorEnd);
  Rewrite(true, components, count, operandStart, operatorEnd);
}

void CColorConvertConsumer::SetStrokeColor(const double* components, int32_t count, const uint8_t* operandStart,
                                           uint8_t* operatorEnd) {
  CContentConsumer::SetStrokeColor(components, count, operandStart, operatorEnd);
  Rewrite(false, components, count, operandStart, operatorEnd);
}

// A space selected by name starts with its initial colour (every tint 1 for
// Separation and DeviceN, else all 0): written as that gray.
void CColorConvertConsumer::ColorSpaceSelected(bool fill, const uint8_t* nameStart, uint8_t* operatorEnd) {
  if (!(ConvertFlags & 1)) return;
  const int32_t space = fill ? State.fillSpace : State.strokeSpace;
  CColorSpace* object = fill ? State.fillSpaceObject : State.strokeSpaceObject;
  if (KeepsItsColors(space, object)) return;
  int32_t count = space == kCsDeviceRGB ? 3 : space == kCsDeviceCMYK ? 4 : 0;
  if (object != nullptr) count = std::clamp(object->GetComponentCount(), 0, 6);
  const bool tints = space == kCsSeparation || space == kCsDeviceN || space == kCsNChannel;
  double initial[6] = {};
  if (tints) std::fill(initial, initial + 6, 1.0);
  double gray = 0;
  if (!GrayOf(space, object, initial, count, &gray)) return;
  WriteGray(fill, gray, nameStart, operatorEnd);
}

void CColorConvertConsumer::Rewrite(bool fill, const double* c, int32_t count, const uint8_t* operandStart,
                                    uint8_t* operatorEnd) {
  // Operators with an end only: not the components before a pattern name.
  if (operatorEnd == nullptr || operandStart == nullptr || count <= 0) return;
  const int32_t space = fill ? State.fillSpace : State.strokeSpace;
  if (!(ConvertFlags & 1)) {
    // Only near-white and near-black RGB become gray.
    if (space != kCsDeviceRGB || count != 3) return;
    if (c[0] > 0.995 && c[1] > 0.995 && c[2] > 0.995)
      WriteGray(fill, 1, operandStart, operatorEnd);
    else if (c[0] < 0.011 && c[1] < 0.011 && c[2] < 0.011)
      WriteGray(fill, 0, operandStart, operatorEnd);
    return;
  }
  CColorSpace* object = fill ? State.fillSpaceObject : State.strokeSpaceObject;
  if (KeepsItsColors(space, object)) return;
  double gray = 0;
  if (GrayOf(space, object, c, count, &gray)) WriteGray(fill, gray, operandStart, operatorEnd);
}

// "gray g" over the operator and its operands, padded with spaces; the
// fewest digits dropped that make it fit.
void CColorConvertConsumer::WriteGray(bool fill, double gray, const uint8_t* from, uint8_t* to) {
  uint8_t* start = const_cast<uint8_t*>(from);
  if (to <= start) return;
  const size_t region = static_cast<size_t>(to - start);
  gray = std::clamp(gray, 0.0, 1.0);
  char text[24] = {};
  size_t n = static_cast<size_t>(FormatText(text, text + sizeof text - 1, fill ? "%f g\n" : "%f G\n", gray));
  static const char* const kShorter[2][4] = {{"%.4f g\n", "%.4f g", "%.2f g", "%.1f g"},
                                             {"%.4f G\n", "%.4f G", "%.2f G", "%.1f G"}};
  for (const char* format : kShorter[fill ? 0 : 1]) {
    if (n <= region) break;
    n = static_cast<size_t>(FormatText(text, text + sizeof text - 1, format, gray));
  }
  // A number shorter than "0.x" is written without its leading zero.
  if (n > region && n > 2 && text[0] == '0' && text[1] == '.') {
    std::memmove(text, text + 1, n - 1);
    --n;
  }
  if (n > region) throw CDrvException(kBadContentOperator);
  std::memcpy(start, text, n);
  std::memset(start + n, ' ', region - n);
}

}  // namespace ZADADU
