// Colours and sizes of the status window.
#pragma once

#include <cstdint>

namespace GDIHelper {

// System colours as 0xRRGGBB.
inline constexpr uint32_t clBtnShadow = 0xA0A0A0;
inline constexpr uint32_t clBtnFace = 0xF0F0F0;

inline constexpr int kFormWidth = 250;
inline constexpr int kFormHeight = 130;
inline constexpr double kFormAlpha = 192.0 / 255.0;
inline constexpr int kAnimatorSize = 32;
inline constexpr int kProductNameHeight = 20;
inline constexpr int kMessageHeight = 16;
inline constexpr const char* kFontFamily = "Sans";
inline constexpr int kProductNamePoints = 11;

}  // namespace GDIHelper
