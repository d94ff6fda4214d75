// A graphic controller's visible picture as a display's dots, at the levels its drive gives.

#include "Devices/GraphicSource.h"

#include <algorithm>
#include <cmath>

#include "Devices/DeviceComponent.h"
#include "Dotlume/Dotlume.h"

namespace dotlume::devices {

namespace {

// The contrast register of an OLED model; the MAX7219 has none.
int ContrastOf(const TGraphicModel::TModel& m)
{
    return std::visit(
        [](const auto& d) -> int {
            if constexpr (requires { d.Contrast(); })
                return d.Contrast();
            else
                return 255;
        },
        m);
}

// The share of the controller's most drive that picture value v gives, 0 to 1.
double DriveShare(const TGraphicModel& model, unsigned v, int maxLevel)
{
    if (v == 0)
        return 0;
    const double contrast = (ContrastOf(model.Model()) + 1) / 256.0;
    switch (model.Controller()) {
    case TGraphicController::Ssd1327:
        return contrast * std::get<TSsd1327>(model.Model()).Brightness(static_cast<int>(v)) / 255.0;
    case TGraphicController::Max7219:
        return std::min(1.0, v / 31.0); // a duty in 32nds, 31 the most
    default:
        return maxLevel > 0 ? contrast * v / maxLevel : contrast;
    }
}

} // namespace

TGraphicSource::TGraphicSource(const TGraphicModel& model, TBrightnessCurve curve) : model_(model), curve_(curve)
{
    model_.Visible(time_, picture_);
}

TDotDepth TGraphicSource::Depth() const
{
    const TGraphicController c = model_.Controller();
    const bool oneBit = (c == TGraphicController::Ssd1306 || c == TGraphicController::Sh1106) &&
                        ContrastOf(model_.Model()) == 255;
    return oneBit ? TDotDepth::OneBit : TDotDepth::Levels;
}

void TGraphicSource::TakePicture()
{
    model_.Visible(time_, picture_);
    const int maxLevel = std::max(1, picture_.MaxLevel);
    std::vector<std::uint8_t> lut(static_cast<std::size_t>(std::max(256, maxLevel + 1)), 0);
    for (int v = 0; v <= maxLevel && v < static_cast<int>(lut.size()); ++v) {
        const double share = DriveShare(model_, static_cast<unsigned>(v), maxLevel);
        const double level = curve_ == TBrightnessCurve::Perceived ? std::pow(share, 1 / 2.2) : share;
        lut[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::lround(255 * std::clamp(level, 0.0, 1.0)));
    }
    levels_.resize(picture_.Levels.size());
    for (std::size_t i = 0; i < levels_.size(); ++i)
        levels_[i] = lut[std::min<std::size_t>(picture_.Levels[i], lut.size() - 1)];
}

TRect TGraphicSource::TakeDamage()
{
    TakePicture();
    const int w = picture_.Width, h = picture_.Height;
    TRect damage;
    if (first_ || shown_.size() != levels_.size()) {
        damage = {0, 0, w, h};
    } else {
        for (int y = 0; y < h; ++y) {
            const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            const auto a = levels_.begin() + static_cast<std::ptrdiff_t>(row), b = shown_.begin() + static_cast<std::ptrdiff_t>(row);
            const auto diff = std::mismatch(a, a + w, b);
            if (diff.first == a + w)
                continue;
            int last = w - 1;
            while (levels_[row + static_cast<std::size_t>(last)] == shown_[row + static_cast<std::size_t>(last)])
                --last;
            damage = damage.United({static_cast<int>(diff.first - a), y, last + 1, y + 1});
        }
    }
    first_ = false;
    shown_ = levels_;
    return damage;
}

void TGraphicSource::ReadDots(TBitmap& dots)
{
    if (levels_.size() != picture_.Levels.size())
        TakePicture();
    const int columns = std::min(picture_.Width, dots.Width()), rows = std::min(picture_.Height, dots.Height());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (levels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.Width) + static_cast<std::size_t>(x)])
                SetLit(dots, x, y, true);
}

void TGraphicSource::ReadLevels(const TDotLevels& levels)
{
    if (levels_.size() != picture_.Levels.size())
        TakePicture();
    const int columns = std::min(picture_.Width, levels.Columns), rows = std::min(picture_.Height, levels.Rows);
    for (int y = 0; y < rows; ++y)
        std::copy_n(levels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.Width), columns,
                    levels.Row(y));
}

void ApplyGraphicPanel(TDotlume& display, const TGraphicPanel& panel)
{
    const TPanelLook& look = panel.Look;
    const auto color = [](std::uint32_t rgb) {
        return RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
    };
    const auto dot = static_cast<std::int8_t>(std::clamp(look.DotSize, 1, 127));
    const auto spacing = static_cast<std::int8_t>(std::clamp(look.DotSpacing, -127, 127));
    display.SetPixelSize(pixCustom);
    display.SetPixelWidth(dot);
    display.SetPixelHeight(dot);
    display.SetPixelSpacing(spacing);
    display.SetPixelShape(look.Shape == TDotShape::Round ? psRound : psSquare);
    display.SetPixelOn(color(look.Lit));
    display.SetPixelOff(color(look.Unlit));
    display.SetColor(color(look.Background));
    display.SetLitBands(PanelLitBands(look));
    const int border = display.BorderSpace();
    const auto span = [&](int dots) { return dots <= 0 ? 2 * border : dots * dot + (dots - 1) * spacing + 2 * border; };
    display.SetBounds(display.Left(), display.Top(), span(panel.Columns), span(panel.Rows));
}

} // namespace dotlume::devices
