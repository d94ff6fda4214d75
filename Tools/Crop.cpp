/*
 * Turns the text of --crop into a rectangle of dots, that into pixels of the display, and cuts
 * those pixels out of a picture. ParseCrop checks the form alone; CropPixels needs the display to
 * check the dots against its grid; Cropped then works on any picture with the resulting rectangle.
 */
#include "Tools/Crop.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Tools/Options.h"

namespace dotlume::render {

namespace {

// One whole number of --crop, from text up to a comma or the end; advances at past it.
bool ReadPart(const std::string& text, std::size_t& at, bool last, int& n)
{
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, n);
    // from_chars accepts a minus sign for an int, hence the test of n; a number too large for int
    // shows in ec.
    if (ptr == begin || ec != std::errc() || n < 0)
        return false;
    at = static_cast<std::size_t>(ptr - text.data());
    if (last)
        return ptr == end;
    if (ptr == end || *ptr != ',')
        return false;
    ++at;
    return true;
}

} // namespace

DotCrop ParseCrop(const std::string& text)
{
    DotCrop c;
    std::size_t at = 0;
    int* parts[] = {&c.X, &c.Y, &c.W, &c.H};
    // For "0,0,40,7" the position at moves through 0, 2, 4 and 7, and the last part has to end the
    // text.
    for (int i = 0; i < 4; ++i)
        if (!ReadPart(text, at, i == 3, *parts[i]))
            throw UsageError("--crop takes X,Y,W,H in dots, four whole numbers such as 0,0,40,7, not '" + text + "'");
    if (c.W == 0 || c.H == 0)
        throw UsageError("--crop takes a width and a height of at least one dot, not '" + text + "'");
    return c;
}

TRect CropPixels(const TDotlume& display, const DotCrop& crop)
{
    const int columns = display.DotColumns(), rows = display.DotRows();
    // Summed as long long, because X and W may each be as large as an int holds.
    if (crop.X + static_cast<long long>(crop.W) > columns || crop.Y + static_cast<long long>(crop.H) > rows)
        throw ToolError("--crop " + std::to_string(crop.X) + "," + std::to_string(crop.Y) + "," +
                        std::to_string(crop.W) + "," + std::to_string(crop.H) + " reaches past the display's " +
                        std::to_string(columns) + " by " + std::to_string(rows) + " dots");
    const bool custom = display.PixelSize() == pixCustom;
    const int pw = custom ? display.PixelWidth() : static_cast<int>(display.PixelSize());
    const int ph = custom ? display.PixelHeight() : static_cast<int>(display.PixelSize());
    const int spacing = display.PixelSpacing(), border = display.BorderSpace();
    const int left = border + crop.X * (pw + spacing), top = border + crop.Y * (ph + spacing);
    // The gap after the last dot is left out. With border 2, dots 6 wide, spacing 1, X 3 and W 4,
    // left is 2 + 3 * 7 = 23 and right is 23 + 28 - 1 = 50.
    const TRect dots{left, top, left + crop.W * (pw + spacing) - spacing, top + crop.H * (ph + spacing) - spacing};
    const TRect shown = dots.Intersected({0, 0, display.Width(), display.Height()});
    if (shown.IsEmpty())
        throw ToolError("--crop: those dots show no pixel of the display");
    return shown;
}

RgbImage Cropped(const RgbImage& image, const TRect& rect)
{
    const TRect r = rect.Intersected({0, 0, image.Width, image.Height});
    if (r.IsEmpty())
        return {};
    RgbImage out = RgbImage::Black(r.Width(), r.Height());
    for (int y = 0; y < out.Height; ++y)
        std::memcpy(out.Row(y), image.Row(r.Top + y) + static_cast<std::size_t>(r.Left) * 3,
                    static_cast<std::size_t>(out.Width) * 3);
    return out;
}

} // namespace dotlume::render
