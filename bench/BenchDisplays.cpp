#include "bench/BenchDisplays.h"

#include <cmath>

namespace dotlume::bench {

namespace {

// A 60 by 63 line drawing: a ring, its two diagonals and a frame.
TBitmap DemoPicture()
{
    TBitmap pic(60, 63, pf1bit);
    pic.Canvas().Brush().Color = clWhite;
    pic.Canvas().FillRect(pic.Canvas().ClipRect());
    for (int y = 0; y < 63; ++y)
        for (int x = 0; x < 60; ++x) {
            const double r = std::hypot(x - 29.5, y - 31.0);
            const bool ring = r > 22.0 && r < 24.5;
            const bool diagonal = std::abs(x - y * 60 / 63) < 2 || std::abs(59 - x - y * 60 / 63) < 2;
            const bool frame = x == 0 || y == 0 || x == 59 || y == 62;
            if (ring || (diagonal && r < 23) || frame)
                pic.SetPixel(x, y, clBlack);
        }
    return pic;
}

} // namespace

const std::vector<std::string>& DemoLines()
{
    static const std::vector<std::string> lines = {
        "",
        std::string(24, ' ') + "<u><b>TDotlume</b> <i>Demo</i></u> <s>v3.0</s>",
        "",
        std::string(20, ' ') + "<bl>by</bl> <inv><u>dotlume@example.org</u></inv>",
        "",
        "",
    };
    return lines;
}

std::unique_ptr<TDotlume> MakeDemoDisplay(TPixelSize size, TPixelShape shape)
{
    auto d = std::make_unique<TDotlume>(nullptr);
    d->SetBounds(4, 144, 755, 215);
    d->SetAnimationDelay(51);
    d->SetAnimationRepeating(true);
    const TBitmap pic = DemoPicture();
    d->SetBitmap(&pic);
    d->SetBitmapCopyMode(cmTransparent);
    d->SetBorderSpace(3);
    d->SetColor(clBlack);
    d->SetDisplayMode(dmBoth);
    d->Font().SetName("Arial");
    d->Font().SetHeight(-11);
    d->Font().SetColor(clLime);
    d->SetIntensity(127);
    d->Lines().SetStrings(DemoLines());
    d->SetLinesAnimMode(amStatic);
    d->SetPixelOff(clGreen);
    d->SetPixelSize(size);
    d->SetPixelShape(shape);
    d->SetPixelSpacing(1);
    d->Paint();
    return d;
}

std::unique_ptr<TDotlume> MakeLargeDisplay()
{
    auto d = std::make_unique<TDotlume>(nullptr);
    d->SetBorderSpace(0);
    d->SetPixelSize(pix1x1);
    d->SetPixelSpacing(0);
    d->SetBounds(0, 0, 3840, 2160);
    TBitmap pic(3840, 2160, pf1bit);
    unsigned seed = 1;
    for (int y = 0; y < pic.Height(); ++y) {
        std::uint8_t* row = pic.ScanLine(y);
        for (int i = 0; i < pic.Pitch(); ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = static_cast<std::uint8_t>(seed >> 16);
        }
    }
    d->SetBitmap(&pic);
    d->SetDisplayMode(dmBitmap);
    d->SetColor(clBlack);
    d->SetPixelOff(clGreen);
    d->Font().SetColor(clLime);
    d->Paint();
    return d;
}

std::vector<std::vector<bool>> LitDots(const TDotlume& d)
{
    const TBitmap& s = d.Surface();
    const int px = d.PixelWidth() + d.PixelSpacing(), py = d.PixelHeight() + d.PixelSpacing();
    const TColor on = ColorToRGB(d.DotOnColor());
    std::vector<std::vector<bool>> rows(d.DotRows(), std::vector<bool>(d.DotColumns()));
    for (int r = 0; r < d.DotRows(); ++r)
        for (int c = 0; c < d.DotColumns(); ++c) {
            // The centre of the dot is lit for every shape.
            const int x = d.BorderSpace() + c * px + d.PixelWidth() / 2;
            const int y = d.BorderSpace() + r * py + d.PixelHeight() / 2;
            rows[r][c] = s.Pixel(x, y) == on;
        }
    return rows;
}

} // namespace dotlume::bench
