// Surfaces painted in a host's words: every format holds the same frame as the default
// 0x00RRGGBB words, pixel for pixel, and the RGBA surface is R, G, B, 255 in memory.

#include <cstring>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "Dotlume/DotSource.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;

// Levels from rows of characters: '.' 0, '#' 255, 'h' 128, 'q' 64.
class TLevelRows final : public TDotSource {
public:
    explicit TLevelRows(Rows rows) : rows_(std::move(rows)) {}
    TDotSize Size() const override { return {static_cast<int>(rows_[0].size()), static_cast<int>(rows_.size())}; }
    TDotDepth Depth() const override { return TDotDepth::Levels; }
    void ReadDots(TBitmap& dots) override
    {
        for (int y = 0; y < std::min(dots.Height(), Size().Rows); ++y)
            for (int x = 0; x < std::min(dots.Width(), Size().Columns); ++x)
                SetLit(dots, x, y, Level(x, y) != 0);
    }
    void ReadLevels(const TDotLevels& levels) override
    {
        for (int y = 0; y < std::min(levels.Rows, Size().Rows); ++y)
            for (int x = 0; x < std::min(levels.Columns, Size().Columns); ++x)
                levels.Row(y)[x] = Level(x, y);
    }
    TRect TakeDamage() override { return {0, 0, Size().Columns, Size().Rows}; }

private:
    std::uint8_t Level(int x, int y) const
    {
        switch (rows_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
        case '#': return 255;
        case 'h': return 128;
        case 'q': return 64;
        default: return 0;
        }
    }
    Rows rows_;
};

// The bytes one default word becomes in memory in each format.
std::array<std::uint8_t, 4> Expected(std::uint32_t xrgb, TSurfaceFormat format)
{
    const auto r = static_cast<std::uint8_t>(xrgb >> 16), g = static_cast<std::uint8_t>(xrgb >> 8),
               b = static_cast<std::uint8_t>(xrgb);
    switch (format) {
    case sfRgba8: return {r, g, b, 0xFF};
    case sfArgb32: return {b, g, r, 0xFF};
    case sfXrgb32: break;
    }
    return {b, g, r, 0};
}

// Where the frame in format differs from the default one, the first such pixel; "" if nowhere.
std::string FirstDifference(const TBitmap& xrgb, const TBitmap& other, TSurfaceFormat format)
{
    if (xrgb.Width() != other.Width() || xrgb.Height() != other.Height())
        return "sizes differ";
    for (int y = 0; y < xrgb.Height(); ++y)
        for (int x = 0; x < xrgb.Width(); ++x) {
            const auto want = Expected(xrgb.Row32(y)[x], format);
            if (std::memcmp(want.data(), other.ScanLine(y) + 4 * x, 4) != 0)
                return "pixel " + std::to_string(x) + ", " + std::to_string(y);
        }
    return "";
}

struct TLookCase {
    const char* Theme;
    TPixelShape Shape;
    TDotStyle Style;
    int Dot, Spacing, BorderSpace;
    TLCDBorder Border;
    bool Levels;
};
const TLookCase kLooks[] = {
    {"classic", psSquare, dsFlat, 2, 1, 3, bsLowered, false},
    {"classic", psRound, dsFlat, 7, 1, 2, bsRaised, false},
    {"led-amber", psSquare, dsSmooth, 6, 2, 0, bsLowered, false},
    {"led-red", psRound, dsGlow, 6, 3, 4, bsNone, false},
    {"vfd-cyan", psSquare, dsGlow, 3, 1, 1, bsLowered, true},
    {"led-green", psRound, dsSmooth, 5, 1, 2, bsRaised, true},
    {"classic", psSquare, dsFlat, 4, 1, 2, bsLowered, true},
    {"classic", psSquare, dsFlat, 1, 0, 0, bsNone, false},
    {"classic", psSquare, dsGlow, 5, -1, 1, bsLowered, false},
};

void Look(TDotlume& d, const TLookCase& c)
{
    d.SetTheme(c.Theme);
    d.SetPixelSize(pixCustom);
    d.SetPixelWidth(static_cast<std::int8_t>(c.Dot));
    d.SetPixelHeight(static_cast<std::int8_t>(c.Dot));
    d.SetPixelSpacing(static_cast<std::int8_t>(c.Spacing));
    d.SetPixelShape(c.Shape);
    d.SetDotStyle(c.Style);
    d.SetBorderStyle(c.Border);
    d.SetBorderSpace(static_cast<std::int8_t>(c.BorderSpace));
    const int pitch = c.Dot + c.Spacing;
    d.SetBounds(0, 0, 11 * pitch - c.Spacing + 2 * c.BorderSpace, 4 * pitch - c.Spacing + 2 * c.BorderSpace);
}

class SurfaceFormats : public PlatformTest {};

TEST_F(SurfaceFormats, EveryFormatPaintsTheDefaultFrameInItsOwnWords)
{
    TLevelRows levels({"#hq.#.h#q.#", ".#h.q#..#hq", "q..#h.#q.h#", "#q#.h.q#h.#"});
    TLevelRows oneBit({"#.#..#.##.#", ".##..#..#.#", "#..##.#..##", "##.#..#.#.#"});
    for (const TLookCase& c : kLooks) {
        SCOPED_TRACE(std::string(c.Theme) + " dot " + std::to_string(c.Dot) + " spacing " +
                     std::to_string(c.Spacing) + " style " + std::to_string(static_cast<int>(c.Style)) +
                     (c.Levels ? " at levels" : ""));
        TDotlume xrgb(nullptr);
        Look(xrgb, c);
        xrgb.SetDotSource(c.Levels ? &levels : &oneBit);
        xrgb.Paint();
        TBitmap xrgbScaled;
        xrgb.PaintScaled(xrgbScaled, 3);
        for (const TSurfaceFormat format : {sfArgb32, sfRgba8}) {
            SCOPED_TRACE(static_cast<int>(format));
            TDotlume d(nullptr);
            d.SetSurfaceFormat(format);
            Look(d, c);
            d.SetDotSource(c.Levels ? &levels : &oneBit);
            d.Paint();
            EXPECT_EQ(FirstDifference(xrgb.Surface(), d.Surface(), format), "");
            TBitmap scaled;
            d.PaintScaled(scaled, 3);
            EXPECT_EQ(FirstDifference(xrgbScaled, scaled, format), "");
            d.SetEnabled(false);
            xrgb.SetEnabled(false);
            d.Paint();
            xrgb.Paint();
            EXPECT_EQ(FirstDifference(xrgb.Surface(), d.Surface(), format), "") << "drawn blank";
            xrgb.SetEnabled(true);
            xrgb.Paint();
        }
    }
}

TEST_F(SurfaceFormats, TextFromTheDisplaysOwnLinesAndAChangeOfFormatKeepTheFrame)
{
    TDotlume xrgb(nullptr), rgba(nullptr);
    rgba.SetSurfaceFormat(sfRgba8);
    for (TDotlume* d : {&xrgb, &rgba}) {
        d->SetBounds(0, 0, 200, 40);
        d->SetTheme("led-amber");
        d->SetDotStyle(dsSmooth);
        d->Lines().SetStrings({"Hi <bl>there"});
        d->Paint();
    }
    EXPECT_EQ(FirstDifference(xrgb.Surface(), rgba.Surface(), sfRgba8), "");
    // Converting a painted surface gives the frame a paint in the new format would.
    rgba.SetSurfaceFormat(sfArgb32);
    EXPECT_EQ(FirstDifference(xrgb.Surface(), rgba.Surface(), sfArgb32), "");
    rgba.SetSurfaceFormat(sfXrgb32);
    EXPECT_EQ(FirstDifference(xrgb.Surface(), rgba.Surface(), sfXrgb32), "");
}

// Canvas operations write the format's words; reading them back gives the colours drawn.
TEST_F(SurfaceFormats, CanvasOperationsAndCopiesKeepColoursAcrossFormats)
{
    const TColor orange = RGB(0xF0, 0x80, 0x10);
    for (const TSurfaceFormat format : {sfXrgb32, sfArgb32, sfRgba8}) {
        SCOPED_TRACE(static_cast<int>(format));
        TBitmap b;
        b.SetSurfaceFormat(format);
        b.Canvas().Brush().Color = clBlue;
        b.SetSize(6, 4); // grown in the brush colour
        EXPECT_EQ(b.Pixel(5, 3), clBlue);
        b.Canvas().Brush().Color = orange;
        b.Canvas().FillRect({0, 0, 2, 2});
        b.Canvas().Pen().Color = clRed;
        b.Canvas().Polyline(std::vector<TPoint>{{0, 3}, {6, 3}});
        EXPECT_EQ(b.Pixel(1, 1), orange);
        EXPECT_EQ(b.Pixel(4, 3), clRed);
        EXPECT_EQ(b.Row32(0)[0] & 0xFF000000u, OpaqueBits(format));

        // From one bit: white and black in the format's words.
        const TBitmap mono = MonoImage({"#.", ".#"});
        b.Canvas().CopyRect({4, 0, 6, 2}, mono.Canvas(), {0, 0, 2, 2});
        EXPECT_EQ(b.Pixel(4, 0), clBlack);
        EXPECT_EQ(b.Pixel(5, 0), clWhite);
        EXPECT_EQ(b.Row32(0)[4], ToPixel(clBlack, format));

        // Into an image of the default format: each pixel keeps its colour.
        TBitmap plain(6, 4, pf32bit);
        plain.Canvas().CopyRect({0, 0, 6, 4}, b.Canvas(), {0, 0, 6, 4});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(plain.Pixel(x, y), b.Pixel(x, y)) << x << ", " << y;
    }
}

} // namespace
} // namespace dotlume
