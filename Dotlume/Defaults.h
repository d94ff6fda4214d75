#pragma once
// The values of a new display, in one place: its state starts from them, the property table
// gives them as its defaults and the classic theme is made of its looks. Internal: not installed.

#include <cstdint>

#include "Dotlume/Dotlume.h"

namespace dotlume::defaults {

// Asked for by the constructor; the grid fits the width to 143.
constexpr int kWidth = 145;
constexpr int kFittedWidth = 143;
constexpr int kHeight = 65;

constexpr std::uint32_t kAnimationDelay = 251;
// The timer's interval until the delay is first set.
constexpr std::uint32_t kTimerInterval = 250;
constexpr TBitmapCopyMode kBitmapCopyMode = cmNotTransparent;
constexpr TAnimMode kAnimMode = amDynamic;
constexpr std::int8_t kBorderSpace = 3;
constexpr TLCDBorder kBorderStyle = bsLowered;
constexpr TColor kColor = clInactiveBorder;
// The contrast that leaves the colours as they are set.
constexpr std::int8_t kContrast = 50;
constexpr TDisplayMode kDisplayMode = dmText;
constexpr TDotStyle kDotStyle = dsFlat;
constexpr TColor kFontColor = clWindowText;
constexpr std::int8_t kIntensity = 127;
constexpr TColor kPixelOff = 0xAAAAAA;
constexpr TColor kPixelOn = clNone;
constexpr TPixelShape kPixelShape = psSquare;
constexpr TPixelSize kPixelSize = pix2x2;
// What the dot size gives the custom dimensions.
constexpr std::int8_t kPixelDimension = 2;
constexpr std::int8_t kPixelSpacing = 1;

} // namespace dotlume::defaults
