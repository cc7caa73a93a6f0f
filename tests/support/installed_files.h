// Files the test machine's packages install: faces (fonts-dejavu,
// fonts-urw-base35) and the sRGB profile (icc-profiles-free). Tests skip
// where one is missing.
#pragma once

#include <filesystem>

namespace zizi_test {

inline const std::filesystem::path kSRGB = "/usr/share/color/icc/sRGB.icc";  // version 2
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kNimbusSansOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

}  // namespace zizi_test
