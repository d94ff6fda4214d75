// Luminance to dots: threshold, Floyd–Steinberg error diffusion and ordered (Bayer) dithering,
// to one bit or to N levels. All work on the intensity of a dot, 0 unlit to 255 fully lit.

#include "Image/Import.h"

#include <algorithm>

namespace dotlume {

namespace {

int FloorDiv(long long n, long long d) // d > 0
{
    return static_cast<int>(n >= 0 ? n / d : -((-n + d - 1) / d));
}

// The entry (x, y) of the Bayer matrix of side 2^order: 0 to 4^order - 1.
int BayerValue(int x, int y, int order)
{
    static constexpr int kTwo[4] = {0, 2, 3, 1}; // (0,0) (1,0) (0,1) (1,1)
    int v = 0;
    for (int s = 0; s < order; ++s)
        v = v * 4 + kTwo[(((y >> s) & 1) << 1) | ((x >> s) & 1)];
    return v;
}

// Level k of every dot (0 to n - 1) handed to put(x, y, k), row by row.
template <typename Put>
void Quantise(const TGreyImage& g, const TImportOptions& o, int n, Put put)
{
    const auto intensity = [&](int x, int y) -> int {
        const int l = g.Luma[static_cast<std::size_t>(y) * g.Width + x];
        return o.LitFrom == litDark ? 255 - l : l;
    };
    const auto nearest = [n](long long sixteenths) {
        return std::clamp(FloorDiv(sixteenths * (n - 1) + 255 * 8, 255 * 16), 0, n - 1);
    };
    if (o.Dither == ditherOrdered) {
        const int order = o.Bayer == bayer4x4 ? 2 : 3, cells = 1 << (2 * order);
        for (int y = 0; y < g.Height; ++y)
            for (int x = 0; x < g.Width; ++x) {
                const long long num = 2LL * intensity(x, y) * (n - 1) * cells + (2LL * BayerValue(x, y, order) + 1) * 255;
                put(x, y, std::min(n - 1, static_cast<int>(num / (2LL * 255 * cells))));
            }
    } else if (o.Dither == ditherFloydSteinberg) {
        // Errors in sixteenths of a level value; the dots past either end of a row take none.
        std::vector<int> here(static_cast<std::size_t>(g.Width) + 2), below(here.size());
        const bool dark = o.LitFrom == litDark;
        for (int y = 0; y < g.Height; ++y) {
            const std::uint8_t* luma = g.Luma.data() + static_cast<std::size_t>(y) * g.Width;
            const bool right = y % 2 == 0;
            const int step = right ? 1 : -1;
            for (int i = 0; i < g.Width; ++i) {
                const int x = right ? i : g.Width - 1 - i;
                const std::size_t at = static_cast<std::size_t>(x) + 1;
                const int value = (dark ? 255 - luma[x] : luma[x]) * 16 + here[at];
                // One bit: the nearest of 0 and 255 is 255 from half way up.
                const int k = n == 2 ? int(value >= 255 * 8) : nearest(value);
                put(x, y, k);
                const int error = value - 16 * (k * 255 / (n - 1));
                const int e7 = error * 7 / 16, e3 = error * 3 / 16, e5 = error * 5 / 16;
                here[at + step] += e7;
                below[at - step] += e3;
                below[at] += e5;
                below[at + step] += error - e7 - e3 - e5;
            }
            here.swap(below);
            std::fill(below.begin(), below.end(), 0);
        }
    } else {
        const int threshold = std::clamp(o.Threshold, 0, 256);
        for (int y = 0; y < g.Height; ++y)
            for (int x = 0; x < g.Width; ++x) {
                const int l = g.Luma[static_cast<std::size_t>(y) * g.Width + x];
                put(x, y, n == 2 ? int(o.LitFrom == litDark ? l < threshold : l >= threshold)
                                 : nearest(intensity(x, y) * 16LL));
            }
    }
}

} // namespace

TBitmap ToBitmap(const TGreyImage& grey, const TImportOptions& options)
{
    TBitmap bits(grey.Width, grey.Height, pf1bit);
    Quantise(grey, options, 2, [&](int x, int y, int k) { SetLit(bits, x, y, k == 1); });
    return bits;
}

TLevelImage ToLevels(const TGreyImage& grey, const TImportOptions& options)
{
    const int n = std::clamp(options.Levels, 2, 256);
    TLevelImage levels = TLevelImage::Unlit(grey.Width, grey.Height);
    Quantise(grey, options, n, [&](int x, int y, int k) {
        levels.Levels[static_cast<std::size_t>(y) * levels.Width + x] = static_cast<std::uint8_t>(k * 255 / (n - 1));
    });
    return levels;
}

} // namespace dotlume
