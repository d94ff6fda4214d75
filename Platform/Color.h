#pragma once
// Colours: 0x00BBGGRR, or a system colour (top bit set, low byte the index into the scheme).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dotlume {

using TColor = std::uint32_t;

constexpr TColor kSystemColorFlag = 0x80000000u;

// Indexes of the system scheme.
enum class TSysColor : std::uint8_t {
    WindowText = 8,
    InactiveBorder = 11,
    BtnFace = 15,
    BtnShadow = 16,
    BtnHighlight = 20,
};

constexpr TColor SystemColor(TSysColor index) { return kSystemColorFlag | static_cast<std::uint8_t>(index); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor clWindowText = SystemColor(TSysColor::WindowText);
constexpr TColor clInactiveBorder = SystemColor(TSysColor::InactiveBorder);
constexpr TColor clBtnFace = SystemColor(TSysColor::BtnFace);
constexpr TColor clBtnShadow = SystemColor(TSysColor::BtnShadow);
constexpr TColor clBtnHighlight = SystemColor(TSysColor::BtnHighlight);

constexpr std::uint8_t GetRValue(TColor c) { return c & 0xFF; }
constexpr std::uint8_t GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t GetBValue(TColor c) { return (c >> 16) & 0xFF; }
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

// The system colour scheme: 256 entries of plain 0x00BBGGRR colours.
using TColorScheme = std::array<TColor, 256>;

// The classic light desktop scheme used when no host installs one.
const TColorScheme& ClassicColorScheme();
// The scheme of the services in force (Platform/Services.h).
const TColorScheme& CurrentColorScheme();

// Resolves a system colour through the current scheme; plain colours pass unchanged.
TColor ColorToRGB(TColor c);

// How a 32-bit image holds a colour in its words. sfXrgb32 is 0x00RRGGBB, so that hosts can
// show rows without conversion; sfArgb32 is the same opaque (0xFFRRGGBB, Qt's RGB32 and
// premultiplied ARGB32); sfRgba8 is the bytes R, G, B, 255 in memory (0xFFBBGGRR on a
// little-endian machine), as the web's ImageData and NumPy arrays take them. Every format keeps
// red, green and blue each in a byte of its own, so mixing words byte by byte works in all.
enum class TSurfaceFormat : std::uint8_t { sfXrgb32, sfArgb32, sfRgba8 };
using enum TSurfaceFormat;

constexpr std::uint32_t ToPixel(TColor rgb, TSurfaceFormat format = sfXrgb32)
{
    const std::uint32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    switch (format) {
    case sfArgb32: return 0xFF000000u | (r << 16) | (g << 8) | b;
    case sfRgba8: return 0xFF000000u | (b << 16) | (g << 8) | r;
    case sfXrgb32: break;
    }
    return (r << 16) | (g << 8) | b;
}
constexpr TColor FromPixel(std::uint32_t px, TSurfaceFormat format = sfXrgb32)
{
    if (format == sfRgba8)
        return px & 0xFFFFFFu;
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}
// The bits of a word that hold no colour: what every pixel of the format has there.
constexpr std::uint32_t OpaqueBits(TSurfaceFormat format) { return format == sfXrgb32 ? 0u : 0xFF000000u; }

// The one-bit rule: white exactly when r + g + b >= 383 (after resolving system colours).
constexpr bool IsWhitePixel(std::uint32_t px)
{
    return ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF) >= 383;
}

// Names of the named and system colours ("clLime"), both ways.
std::optional<TColor> ColorFromName(std::string_view name);
std::optional<std::string> ColorName(TColor c);
// Every colour name, for suggestions.
std::vector<std::string_view> ColorNames();

} // namespace dotlume
