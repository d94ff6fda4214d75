// Bytes read as a PNG or GIF through the import: the first byte picks the dither, the output and
// a fit; the rest is the file. Every frame must come out at its stated size with valid dots.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Image/Import.h"

using namespace dotlume;

namespace {

void CheckFrame(const TImportedFrame& f, const TImportOptions& o)
{
    const TGreyImage& g = f.Grey;
    if (g.Width <= 0 || g.Height <= 0 || g.Luma.size() != static_cast<std::size_t>(g.Width) * g.Height)
        std::abort();
    if (o.Columns > 0 && (g.Width != o.Columns || g.Height != o.Rows))
        std::abort();
    const TBitmap bits = ToBitmap(g, o);
    if (bits.Width() != g.Width || bits.Height() != g.Height)
        std::abort();
    const TLevelImage levels = ToLevels(g, o);
    const int step = 255 / (o.Levels - 1);
    for (std::uint8_t v : levels.Levels)
        if (v % step != 0)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t pick = data[0];
    TImportOptions o;
    o.Dither = static_cast<TDither>(pick % 3);
    o.Bayer = pick & 0x04 ? bayer8x8 : bayer4x4;
    o.LitFrom = pick & 0x08 ? litBright : litDark;
    o.Levels = pick & 0x10 ? 4 : 16;
    o.Threshold = pick;
    if (pick & 0x20) {
        o.Columns = 1 + pick % 13;
        o.Rows = 1 + pick % 7;
        o.Aspect = pick & 0x40 ? aspectStretch : aspectKeep;
    }
    // Larger pictures and longer animations only take longer through the same code.
    o.MaxPixels = 1 << 14;
    o.MaxFrames = 8;
    try {
        for (const TImportedFrame& f : DecodeImport(data + 1, size - 1, "input", o, pick & 0x80 ? framesAll : framesFirst))
            CheckFrame(f, o);
    } catch (const EImageError&) {
    }
    return 0;
}
