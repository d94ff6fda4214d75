#pragma once
// The enumerations of the display, each with the names of its values beside it.
//
// Every enumeration is one byte with fixed ordinals. EnumNames(E{}) finds the names of E; they
// are checked against its last value when compiled (NamesUpTo).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "Platform/Types.h"

namespace dotlume {

enum class TPixelSize : std::uint8_t {
    pixCustom, pix1x1, pix2x2, pix3x3, pix4x4, pix5x5, pix6x6, pix7x7, pix8x8,
    pix9x9, pix10x10, pix11x11, pix12x12, pix13x13, pix14x14, pix15x15, pix16x16
};
using enum TPixelSize;
inline constexpr std::string_view kPixelSizeNames[] = {
    "pixCustom", "pix1x1", "pix2x2", "pix3x3", "pix4x4", "pix5x5", "pix6x6", "pix7x7", "pix8x8",
    "pix9x9", "pix10x10", "pix11x11", "pix12x12", "pix13x13", "pix14x14", "pix15x15", "pix16x16"};
constexpr TEnumNames EnumNames(TPixelSize) { return NamesUpTo<pix16x16>(kPixelSizeNames); }

enum class TPixelShape : std::uint8_t { psSquare, psRound };
using enum TPixelShape;
inline constexpr std::string_view kPixelShapeNames[] = {"psSquare", "psRound"};
constexpr TEnumNames EnumNames(TPixelShape) { return NamesUpTo<psRound>(kPixelShapeNames); }

// dsFlat: the dots of PixelShape; dsSmooth: anti-aliased round dots, lit and unlit, on the
// background; dsGlow: smooth dots whose lit ones shine into the gaps and onto their neighbours;
// dsBloom: the dots of PixelShape, whose lit ones add their light around them, so that no pixel
// is darker than dsFlat draws it.
enum class TDotStyle : std::uint8_t { dsFlat, dsSmooth, dsGlow, dsBloom };
using enum TDotStyle;
inline constexpr std::string_view kDotStyleNames[] = {"dsFlat", "dsSmooth", "dsGlow", "dsBloom"};
constexpr TEnumNames EnumNames(TDotStyle) { return NamesUpTo<dsBloom>(kDotStyleNames); }

// How fast the dots follow their driven state (Dotlume/Glass.h): rtInstant at once, the others
// with the rise and fall time of a kind of panel.
enum class TResponse : std::uint8_t { rtInstant, rtPassiveLCD, rtActiveLCD, rtLED, rtOLED, rtVFD };
using enum TResponse;
inline constexpr std::string_view kResponseNames[] = {"rtInstant", "rtPassiveLCD", "rtActiveLCD",
                                                      "rtLED",     "rtOLED",       "rtVFD"};
constexpr TEnumNames EnumNames(TResponse) { return NamesUpTo<rtVFD>(kResponseNames); }

// The side of the glass a backlight's LEDs sit at, where it is brightest.
enum class TBacklightEdge : std::uint8_t { beLeft, beTop, beRight, beBottom };
using enum TBacklightEdge;
inline constexpr std::string_view kBacklightEdgeNames[] = {"beLeft", "beTop", "beRight", "beBottom"};
constexpr TEnumNames EnumNames(TBacklightEdge) { return NamesUpTo<beBottom>(kBacklightEdgeNames); }

enum class TLCDBorder : std::uint8_t { bsLowered, bsNone, bsRaised };
using enum TLCDBorder;
inline constexpr std::string_view kLCDBorderNames[] = {"bsLowered", "bsNone", "bsRaised"};
constexpr TEnumNames EnumNames(TLCDBorder) { return NamesUpTo<bsRaised>(kLCDBorderNames); }

enum class TSpecialEffect : std::uint8_t { spBlink, spBold, spInverse, spItalic, spUnderline, spStrike };
using enum TSpecialEffect;
using TSpecialEffects = TSet<TSpecialEffect>;
inline constexpr std::string_view kSpecialEffectNames[] = {"spBlink", "spBold", "spInverse", "spItalic", "spUnderline", "spStrike"};
constexpr TEnumNames EnumNames(TSpecialEffect) { return NamesUpTo<spStrike>(kSpecialEffectNames); }

// amDynamic: moves with the animation's scroll offsets; amStatic: stays at its own offsets.
enum class TAnimMode : std::uint8_t { amDynamic, amStatic };
using enum TAnimMode;
inline constexpr std::string_view kAnimModeNames[] = {"amDynamic", "amStatic"};
constexpr TEnumNames EnumNames(TAnimMode) { return NamesUpTo<amStatic>(kAnimModeNames); }

enum class TDisplayMode : std::uint8_t { dmText, dmBitmap, dmBoth };
using enum TDisplayMode;
inline constexpr std::string_view kDisplayModeNames[] = {"dmText", "dmBitmap", "dmBoth"};
constexpr TEnumNames EnumNames(TDisplayMode) { return NamesUpTo<dmBoth>(kDisplayModeNames); }

enum class TBitmapCopyMode : std::uint8_t { cmNotTransparent, cmTransparent };
using enum TBitmapCopyMode;
inline constexpr std::string_view kBitmapCopyModeNames[] = {"cmNotTransparent", "cmTransparent"};
constexpr TEnumNames EnumNames(TBitmapCopyMode) { return NamesUpTo<cmTransparent>(kBitmapCopyModeNames); }

enum class TResetMode : std::uint8_t { rmDisplay, rmCode, rmDisplayAndCode };
using enum TResetMode;
inline constexpr std::string_view kResetModeNames[] = {"rmDisplay", "rmCode", "rmDisplayAndCode"};
constexpr TEnumNames EnumNames(TResetMode) { return NamesUpTo<rmDisplayAndCode>(kResetModeNames); }

enum class TCellAttribute : std::uint8_t { caUnderline, caStrike, caBold, caItalic, caBlink, caInverse };
using enum TCellAttribute;
using TCellAttributes = TSet<TCellAttribute>;
inline constexpr std::string_view kCellAttributeNames[] = {"caUnderline", "caStrike", "caBold", "caItalic", "caBlink", "caInverse"};
constexpr TEnumNames EnumNames(TCellAttribute) { return NamesUpTo<caInverse>(kCellAttributeNames); }

} // namespace dotlume
