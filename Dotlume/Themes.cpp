// The themes and how a display takes one.

#include "Dotlume/Themes.h"

#include <iterator>

#include "Dotlume/DotlumeImpl.h"

namespace dotlume {

namespace {

// Colours as panels of each kind show them: reflective and backlit LCDs with their faint unlit
// cells, emissive panels on black with unlit dots a dim shade of the lit colour.
constexpr TTheme kThemes[] = {
    {"classic", "the look of a new display: grey, lit colour blended from the font colour", defaults::kColor,
     defaults::kPixelOff, defaults::kPixelOn, defaults::kBorderStyle, defaults::kDotStyle, defaults::kPixelShape},
    {"lcd-green", "yellow-green reflective LCD, dark dots", RGB(170, 192, 62), RGB(156, 180, 56), RGB(36, 50, 14),
     bsLowered, dsFlat, psSquare},
    {"lcd-blue", "white on blue backlit LCD", RGB(22, 52, 196), RGB(34, 70, 226), RGB(234, 242, 255), bsLowered,
     dsFlat, psSquare},
    {"led-amber", "amber LED matrix", RGB(14, 9, 4), RGB(50, 30, 8), RGB(255, 172, 24), bsNone, dsGlow, psRound},
    {"led-red", "red LED matrix", RGB(14, 4, 4), RGB(54, 11, 9), RGB(255, 44, 30), bsNone, dsGlow, psRound},
    {"led-green", "green LED matrix", RGB(4, 12, 6), RGB(13, 46, 17), RGB(74, 255, 96), bsNone, dsGlow, psRound},
    {"oled-white", "white OLED", RGB(0, 0, 0), RGB(16, 16, 17), RGB(238, 242, 246), bsNone, dsFlat, psSquare},
    {"oled-blue", "blue OLED", RGB(0, 0, 0), RGB(7, 11, 20), RGB(64, 182, 255), bsNone, dsFlat, psSquare},
    {"vfd-cyan", "cyan vacuum-fluorescent display", RGB(4, 14, 14), RGB(14, 40, 40), RGB(122, 255, 236), bsNone,
     dsGlow, psRound},
};

constexpr std::string_view kThemeNames[] = {"classic",    "lcd-green", "lcd-blue", "led-amber", "led-red",
                                            "led-green",  "oled-white", "oled-blue", "vfd-cyan"};

constexpr bool NamesMatch()
{
    if (std::size(kThemeNames) != std::size(kThemes))
        return false;
    for (std::size_t i = 0; i < std::size(kThemes); ++i)
        if (kThemeNames[i] != kThemes[i].Name)
            return false;
    return true;
}
static_assert(NamesMatch(), "one name for every theme, in its order");

} // namespace

std::span<const TTheme> Themes() { return kThemes; }

TEnumNames ThemeNames() { return kThemeNames; }

const TTheme* FindTheme(std::string_view name)
{
    for (const TTheme& t : kThemes)
        if (t.Name == name)
            return &t;
    return nullptr;
}

void ApplyTheme(TDotlume& display, const TTheme& theme)
{
    TDotlume::TImpl& s = TDotlume::TImpl::Of(display);
    {
        // One repaint for the whole theme, made below even when nothing changed.
        const TRepaintHold hold(s);
        display.SetColor(theme.Background);
        display.SetPixelOff(theme.Unlit);
        display.SetPixelOn(theme.Lit);
        display.SetBorderStyle(theme.Border);
        display.SetDotStyle(theme.Style);
        display.SetPixelShape(theme.Shape);
    }
    s.Theme = &theme;
    RepaintUnlessAnimating(display);
}

std::string_view TDotlume::Theme() const { return d_->Theme->Name; }

void TDotlume::SetTheme(std::string_view name)
{
    const TTheme* theme = FindTheme(name);
    if (!theme)
        throw EConvertError("unknown theme \"" + std::string(name) + "\"");
    ApplyTheme(*this, *theme);
}

} // namespace dotlume
