#include "Platform/Graphics.h"
#include "Platform/BitRow.h"
#include "Platform/SysUtils.h"

#include <algorithm>
#include <cstring>

namespace dotlume {

namespace {


// Sets bits from (inclusive) to to (exclusive) of a row, whole bytes at once between the ends.
void FillBits(std::uint8_t* row, int from, int to, bool white)
{
    while (from < to && (from & 7) != 0)
        SetBit(row, from++, white);
    const int whole = (to - from) / 8;
    if (whole > 0) {
        std::memset(row + (from >> 3), white ? 0xFF : 0x00, static_cast<std::size_t>(whole));
        from += whole * 8;
    }
    while (from < to)
        SetBit(row, from++, white);
}

} // namespace

TBitmap::TBitmap() : canvas_(std::make_unique<TCanvas>(*this)) {}

TBitmap::TBitmap(int width, int height, TPixelFormat format) : TBitmap()
{
    format_ = format;
    SetSize(width, height);
}

TBitmap::TBitmap(const TBitmap& other) : TBitmap() { Assign(&other); }

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    Assign(&other);
    return *this;
}

TBitmap::~TBitmap() = default;

int TBitmap::PitchFor(int width, TPixelFormat format)
{
    const long long bytes = format == pf1bit ? (static_cast<long long>(width) + 7) / 8 : width * 4LL;
    return static_cast<int>((bytes + 3) / 4 * 4);
}

void TBitmap::SetSize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == width_ && height == height_)
        return;
    if (static_cast<long long>(width) * height > kMaxPixels)
        throw EOutOfResources("Image of " + std::to_string(width) + " by " + std::to_string(height) +
                              " pixels is too large");

    const int newPitch = PitchFor(width, format_);
    // In place only within the reserved bytes: the reserved pitch times a height far beyond the
    // reserve (an empty band in a huge font after a wide line) would be gigabytes.
    if (reserved_ && newPitch <= pitch_ && static_cast<std::size_t>(pitch_) * height <= data_.capacity()) {
        ResizeInPlace(width, height);
        return;
    }
    reserved_ = false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(newPitch) * height);
    const TColor fill = ColorToRGB(canvas_->Brush().Color);
    const std::uint32_t px = ToPixel(fill, surfaceFormat_);
    const bool white = IsWhitePixel(px);

    // Rows of width 0 hold no bytes: an image of no columns but millions of rows costs nothing.
    for (int y = 0; newPitch > 0 && y < height; ++y) {
        std::uint8_t* row = data.data() + static_cast<std::size_t>(y) * newPitch;
        const int keep = y < height_ ? std::min(width, width_) : 0;
        if (format_ == pf32bit) {
            auto* r32 = reinterpret_cast<std::uint32_t*>(row);
            if (keep > 0)
                std::memcpy(r32, ScanLine(y), static_cast<std::size_t>(keep) * 4);
            std::fill(r32 + keep, r32 + width, px);
        } else {
            std::memset(row, white ? 0xFF : 0x00, static_cast<std::size_t>(newPitch));
            if (keep == 0)
                continue;
            const std::uint8_t* old = ScanLine(y);
            const int whole = keep / 8;
            std::memcpy(row, old, static_cast<std::size_t>(whole));
            for (int x = whole * 8; x < keep; ++x)
                SetBit(row, x, IsWhiteBit(old, x));
        }
    }
    data_ = std::move(data);
    width_ = width;
    height_ = height;
    pitch_ = newPitch;
}

void TBitmap::ResizeInPlace(int width, int height)
{
    const std::uint32_t px = ToPixel(ColorToRGB(canvas_->Brush().Color), surfaceFormat_);
    const bool white = IsWhitePixel(px);
    const int keptRows = std::min(height, height_), keptColumns = std::min(width, width_);
    data_.resize(static_cast<std::size_t>(pitch_) * height);
    // Kept rows need filling only when the image grows wider; growing taller touches new rows.
    const int firstRow = width > keptColumns ? 0 : keptRows;
    for (int y = firstRow; width > 0 && y < height; ++y) {
        const int from = y < keptRows ? keptColumns : 0;
        if (format_ == pf32bit) {
            std::fill(Row32(y) + from, Row32(y) + width, px);
        } else {
            FillBits(ScanLine(y), from, width, white);
        }
    }
    width_ = width;
    height_ = height;
}

void TBitmap::Reserve(int width, int height)
{
    width = std::max(width, width_);
    height = std::max(height, height_);
    if (static_cast<long long>(width) * height > kMaxPixels)
        return;
    const int pitch = std::max(pitch_, PitchFor(width, format_));
    if (pitch != pitch_) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(pitch) * height_);
        for (int y = 0; pitch_ > 0 && y < height_; ++y)
            std::memcpy(data.data() + static_cast<std::size_t>(y) * pitch, ScanLine(y), static_cast<std::size_t>(pitch_));
        data_ = std::move(data);
        pitch_ = pitch;
    }
    data_.reserve(static_cast<std::size_t>(pitch) * height);
    reserved_ = true;
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == format_)
        return;
    TBitmap converted;
    converted.format_ = format;
    converted.surfaceFormat_ = surfaceFormat_;
    converted.canvas_->Brush().Color = clWhite;
    converted.SetSize(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            converted.SetPixel(x, y, Pixel(x, y));
    data_ = std::move(converted.data_);
    pitch_ = converted.pitch_;
    format_ = format;
    reserved_ = false;
}

void TBitmap::SetSurfaceFormat(TSurfaceFormat format)
{
    if (format == surfaceFormat_)
        return;
    if (format_ == pf32bit)
        for (int y = 0; y < height_; ++y) {
            std::uint32_t* row = Row32(y);
            for (int x = 0; x < width_; ++x)
                row[x] = ToPixel(FromPixel(row[x], surfaceFormat_), format);
        }
    surfaceFormat_ = format;
}

void TBitmap::Swap(TBitmap& other)
{
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(pitch_, other.pitch_);
    std::swap(format_, other.format_);
    std::swap(surfaceFormat_, other.surfaceFormat_);
    std::swap(data_, other.data_);
    std::swap(reserved_, other.reserved_);
}

void TBitmap::Assign(const TBitmap* other)
{
    if (other == this)
        return;
    if (!other) {
        SetSize(0, 0);
        return;
    }
    width_ = other->width_;
    height_ = other->height_;
    pitch_ = other->pitch_;
    format_ = other->format_;
    surfaceFormat_ = other->surfaceFormat_;
    reserved_ = false;
    data_ = other->data_;
}

void TBitmap::ReduceToMonochrome()
{
    TBitmap mono;
    mono.format_ = pf1bit;
    mono.SetSize(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            SetBit(mono.ScanLine(y), x, Pixel(x, y) == clWhite);
    data_ = std::move(mono.data_);
    pitch_ = mono.pitch_;
    format_ = pf1bit;
    reserved_ = false;
}

TColor TBitmap::Pixel(int x, int y) const
{
    if (!Contains(x, y))
        return clBlack;
    if (format_ == pf1bit)
        return IsWhiteBit(ScanLine(y), x) ? clWhite : clBlack;
    return FromPixel(Row32(y)[x], surfaceFormat_);
}

void TBitmap::SetPixel(int x, int y, TColor color)
{
    if (!Contains(x, y))
        return;
    const std::uint32_t px = ToPixel(ColorToRGB(color), surfaceFormat_);
    if (format_ == pf1bit)
        SetBit(ScanLine(y), x, IsWhitePixel(px));
    else
        Row32(y)[x] = px;
}

} // namespace dotlume
