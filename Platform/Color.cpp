#include "Platform/Color.h"

#include <utility>

#include "Platform/Services.h"

namespace dotlume {
namespace {

TColorScheme MakeClassic()
{
    TColorScheme s{};
    s.fill(clSilver);
    s[static_cast<int>(TSysColor::WindowText)] = clBlack;
    s[static_cast<int>(TSysColor::InactiveBorder)] = clSilver;
    s[static_cast<int>(TSysColor::BtnFace)] = clSilver;
    s[static_cast<int>(TSysColor::BtnShadow)] = clGray;
    s[static_cast<int>(TSysColor::BtnHighlight)] = clWhite;
    return s;
}

constexpr std::pair<std::string_view, TColor> kNames[] = {
    {"clBlack", clBlack},       {"clMaroon", clMaroon},   {"clGreen", clGreen},
    {"clOlive", clOlive},       {"clNavy", clNavy},       {"clPurple", clPurple},
    {"clTeal", clTeal},         {"clGray", clGray},       {"clSilver", clSilver},
    {"clRed", clRed},           {"clLime", clLime},       {"clYellow", clYellow},
    {"clBlue", clBlue},         {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
    {"clWhite", clWhite},       {"clWindowText", clWindowText},
    {"clInactiveBorder", clInactiveBorder},               {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow}, {"clBtnHighlight", clBtnHighlight},
};

} // namespace

const TColorScheme& ClassicColorScheme()
{
    static const TColorScheme classic = MakeClassic();
    return classic;
}

const TColorScheme& CurrentColorScheme() { return CurrentServices().ColorScheme(); }

TColor ColorToRGB(TColor c)
{
    if (c & kSystemColorFlag)
        return CurrentColorScheme()[c & 0xFF] & 0x00FFFFFF;
    return c;
}

std::optional<TColor> ColorFromName(std::string_view name)
{
    for (const auto& [n, c] : kNames)
        if (n == name)
            return c;
    return std::nullopt;
}

std::vector<std::string_view> ColorNames()
{
    std::vector<std::string_view> names;
    for (const auto& [n, c] : kNames)
        names.push_back(n);
    return names;
}

std::optional<std::string> ColorName(TColor c)
{
    for (const auto& [n, v] : kNames)
        if (v == c)
            return std::string(n);
    return std::nullopt;
}

} // namespace dotlume
