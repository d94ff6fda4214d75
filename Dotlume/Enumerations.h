#pragma once
// The enumerations of the display, each with the names of its values beside it.
//
// Every enumeration is one byte with fixed ordinals. Its count is the last value plus one, and
// the names array must have exactly that many entries: adding a value without its name, or a
// name without its value, does not compile. EnumNames(E{}) finds the names of E.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "Platform/Types.h"

namespace dotlume {

using TEnumNames = std::span<const std::string_view>;

enum class TPixelSize : std::uint8_t {
    pixCustom, pix1x1, pix2x2, pix3x3, pix4x4, pix5x5, pix6x6, pix7x7, pix8x8,
    pix9x9, pix10x10, pix11x11, pix12x12, pix13x13, pix14x14, pix15x15, pix16x16
};
using enum TPixelSize;
constexpr std::size_t kPixelSizeCount = static_cast<std::size_t>(pix16x16) + 1;
inline constexpr std::string_view kPixelSizeNames[] = {
    "pixCustom", "pix1x1", "pix2x2", "pix3x3", "pix4x4", "pix5x5", "pix6x6", "pix7x7", "pix8x8",
    "pix9x9", "pix10x10", "pix11x11", "pix12x12", "pix13x13", "pix14x14", "pix15x15", "pix16x16"};
static_assert(std::size(kPixelSizeNames) == kPixelSizeCount);
constexpr TEnumNames EnumNames(TPixelSize) { return kPixelSizeNames; }

enum class TPixelShape : std::uint8_t { psSquare, psRound };
using enum TPixelShape;
constexpr std::size_t kPixelShapeCount = static_cast<std::size_t>(psRound) + 1;
inline constexpr std::string_view kPixelShapeNames[] = {"psSquare", "psRound"};
static_assert(std::size(kPixelShapeNames) == kPixelShapeCount);
constexpr TEnumNames EnumNames(TPixelShape) { return kPixelShapeNames; }

enum class TLCDBorder : std::uint8_t { bsLowered, bsNone, bsRaised };
using enum TLCDBorder;
constexpr std::size_t kLCDBorderCount = static_cast<std::size_t>(bsRaised) + 1;
inline constexpr std::string_view kLCDBorderNames[] = {"bsLowered", "bsNone", "bsRaised"};
static_assert(std::size(kLCDBorderNames) == kLCDBorderCount);
constexpr TEnumNames EnumNames(TLCDBorder) { return kLCDBorderNames; }

enum class TSpecialEffect : std::uint8_t { spBlink, spBold, spInverse, spItalic, spUnderline, spStrike };
using enum TSpecialEffect;
using TSpecialEffects = TSet<TSpecialEffect>;
constexpr std::size_t kSpecialEffectCount = static_cast<std::size_t>(spStrike) + 1;
inline constexpr std::string_view kSpecialEffectNames[] = {"spBlink", "spBold", "spInverse", "spItalic", "spUnderline", "spStrike"};
static_assert(std::size(kSpecialEffectNames) == kSpecialEffectCount);
constexpr TEnumNames EnumNames(TSpecialEffect) { return kSpecialEffectNames; }

// amDynamic: moves with the animation's scroll offsets; amStatic: stays at its own offsets.
enum class TAnimMode : std::uint8_t { amDynamic, amStatic };
using enum TAnimMode;
constexpr std::size_t kAnimModeCount = static_cast<std::size_t>(amStatic) + 1;
inline constexpr std::string_view kAnimModeNames[] = {"amDynamic", "amStatic"};
static_assert(std::size(kAnimModeNames) == kAnimModeCount);
constexpr TEnumNames EnumNames(TAnimMode) { return kAnimModeNames; }

enum class TDisplayMode : std::uint8_t { dmText, dmBitmap, dmBoth };
using enum TDisplayMode;
constexpr std::size_t kDisplayModeCount = static_cast<std::size_t>(dmBoth) + 1;
inline constexpr std::string_view kDisplayModeNames[] = {"dmText", "dmBitmap", "dmBoth"};
static_assert(std::size(kDisplayModeNames) == kDisplayModeCount);
constexpr TEnumNames EnumNames(TDisplayMode) { return kDisplayModeNames; }

enum class TBitmapCopyMode : std::uint8_t { cmNotTransparent, cmTransparent };
using enum TBitmapCopyMode;
constexpr std::size_t kBitmapCopyModeCount = static_cast<std::size_t>(cmTransparent) + 1;
inline constexpr std::string_view kBitmapCopyModeNames[] = {"cmNotTransparent", "cmTransparent"};
static_assert(std::size(kBitmapCopyModeNames) == kBitmapCopyModeCount);
constexpr TEnumNames EnumNames(TBitmapCopyMode) { return kBitmapCopyModeNames; }

enum class TResetMode : std::uint8_t { rmDisplay, rmCode, rmDisplayAndCode };
using enum TResetMode;
constexpr std::size_t kResetModeCount = static_cast<std::size_t>(rmDisplayAndCode) + 1;
inline constexpr std::string_view kResetModeNames[] = {"rmDisplay", "rmCode", "rmDisplayAndCode"};
static_assert(std::size(kResetModeNames) == kResetModeCount);
constexpr TEnumNames EnumNames(TResetMode) { return kResetModeNames; }

enum class TCellAttribute : std::uint8_t { caUnderline, caStrike, caBold, caItalic, caBlink, caInverse };
using enum TCellAttribute;
using TCellAttributes = TSet<TCellAttribute>;
constexpr std::size_t kCellAttributeCount = static_cast<std::size_t>(caInverse) + 1;
inline constexpr std::string_view kCellAttributeNames[] = {"caUnderline", "caStrike", "caBold", "caItalic", "caBlink", "caInverse"};
static_assert(std::size(kCellAttributeNames) == kCellAttributeCount);
constexpr TEnumNames EnumNames(TCellAttribute) { return kCellAttributeNames; }

} // namespace dotlume
