#include "bench/BenchDisplays.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Dotlume/Description.h"

namespace dotlume::bench {

TDemo MakeDemo(TPixelSize size, TPixelShape shape)
{
    std::ifstream in(DOTLUME_DEMO_DESCRIPTION, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " DOTLUME_DEMO_DESCRIPTION);
    std::ostringstream text;
    text << in.rdbuf();
    TDemo demo{std::make_unique<TComponent>(nullptr), nullptr};
    LoadDescription(text.str(), demo.Owner.get());
    demo.Display = dynamic_cast<TDotlume*>(demo.Owner->FindComponent("Dotlume1"));
    if (!demo.Display)
        throw std::runtime_error("the demo description holds no Dotlume1");
    demo.Display->SetPixelSize(size);
    demo.Display->SetPixelShape(shape);
    demo.Display->Paint();
    return demo;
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
