#pragma once
// Images and the canvas that draws on them.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/Color.h"
#include "Platform/Font.h"
#include "Platform/Types.h"

namespace dotlume {

class TBitmap;
class IFontEngine;

enum class TPixelFormat : std::uint8_t { pf1bit, pf32bit };
using enum TPixelFormat;

// Raster operation of CopyRect and BitBlt.
enum class TCopyMode : std::uint8_t { SrcCopy, SrcAnd };
constexpr TCopyMode SRCCOPY = TCopyMode::SrcCopy;
constexpr TCopyMode SRCAND = TCopyMode::SrcAnd;

struct TPen {
    TColor Color = clBlack;
};

struct TBrush {
    TColor Color = clWhite;
};

class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : target_(&target) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen& Pen() { return pen_; }
    TBrush& Brush() { return brush_; }
    const TBrush& Brush() const { return brush_; }
    TFont& Font() { return font_; }
    TCopyMode CopyMode() const { return copyMode_; }
    void SetCopyMode(TCopyMode mode) { copyMode_ = mode; }
    // The whole image.
    TRect ClipRect() const;
    TBitmap& Target() { return *target_; }
    const TBitmap& Target() const { return *target_; }

    // Every operation below is clipped to the image: nothing is written outside it.
    void FillRect(const TRect& r);
    // Outline one pixel wide in the pen colour, inside in the brush colour.
    void Rectangle(const TRect& r);
    // A filled ellipse inscribed in r, outline and inside in the pen and brush colours.
    void Ellipse(const TRect& r);
    // One-pixel lines in the pen colour; each segment covers its start point, not its end.
    void Polyline(std::span<const TPoint> points);
    TColor Pixels(int x, int y) const;
    void SetPixels(int x, int y, TColor color);

    // Copies source (of src) onto dest in the current CopyMode. Rectangles of unequal size
    // copy the common top-left part. Pixels outside either image are left out. Colours reaching
    // a one-bit image become white exactly when r + g + b >= 383.
    void CopyRect(const TRect& dest, const TCanvas& src, const TRect& source);

    // The engine text goes through: by default (nullptr) the font engine of the services in
    // force when the text is measured or drawn. A given one must outlive its use here.
    void SetFontEngine(IFontEngine* engine) { fontEngine_ = engine; }

    // Text in the canvas font through the font engine.
    int TextWidth(std::string_view text);
    int TextHeight(std::string_view text);
    // Fills the text's cell with the brush colour, then draws the glyphs in the font colour.
    void TextOut(int x, int y, std::string_view text);

private:
    TBitmap* target_;
    TPen pen_;
    TBrush brush_;
    TFont font_;
    TCopyMode copyMode_ = SRCCOPY;
    IFontEngine* fontEngine_ = nullptr;

    IFontEngine& Engine() const;
};

// A one-bit image (rows of packed bytes, leftmost pixel in the most significant bit, 0 black,
// 1 white) or a 32-bit colour image (rows of words in its surface format, 0x00RRGGBB unless
// told otherwise).
class TBitmap : public TObject {
public:
    // Refuses images of more pixels than this with EOutOfResources.
    static constexpr long long kMaxPixels = 1LL << 27;

    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pf32bit);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    ~TBitmap() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    // Growing keeps every pixel in place and fills the new area with the canvas brush colour.
    // Negative sizes count as 0.
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    void SetSize(int width, int height);
    // Room to grow up to width by height without moving the pixels, for an image grown a little
    // at a time. Changes neither the size nor a pixel, though Pitch may grow; a request beyond
    // kMaxPixels is ignored.
    void Reserve(int width, int height);

    TPixelFormat PixelFormat() const { return format_; }
    // Converts the pixels: to one bit by the r + g + b >= 383 rule, to colour as black and white.
    void SetPixelFormat(TPixelFormat format);

    // How the words of a 32-bit image hold colours; every canvas operation writes in it.
    TSurfaceFormat SurfaceFormat() const { return surfaceFormat_; }
    // Converts the pixels to the format's words: each keeps its colour.
    void SetSurfaceFormat(TSurfaceFormat format);

    // Bytes per row; rows are padded to whole 32-bit words.
    int Pitch() const { return pitch_; }
    std::uint8_t* ScanLine(int y) { return data_.data() + static_cast<std::size_t>(y) * pitch_; }
    const std::uint8_t* ScanLine(int y) const { return data_.data() + static_cast<std::size_t>(y) * pitch_; }
    std::uint32_t* Row32(int y) { return reinterpret_cast<std::uint32_t*>(ScanLine(y)); }
    const std::uint32_t* Row32(int y) const { return reinterpret_cast<const std::uint32_t*>(ScanLine(y)); }

    TCanvas& Canvas() { return *canvas_; }
    const TCanvas& Canvas() const { return *canvas_; }

    // Exchanges pixels, size and format with other; each keeps its own canvas.
    void Swap(TBitmap& other);
    // Copy of another picture, or empty (0 by 0) for none.
    void Assign(const TBitmap* other);
    // Pure white stays white, every other pixel becomes black; the result is one bit.
    void ReduceToMonochrome();

    // Reads a pixel as a plain colour (black or white for one-bit images); outside: clBlack.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

private:
    static int PitchFor(int width, TPixelFormat format);
    // SetSize within the reserved room: fills what is added, moves nothing.
    void ResizeInPlace(int width, int height);

    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
    TPixelFormat format_ = pf32bit;
    TSurfaceFormat surfaceFormat_ = sfXrgb32;
    std::vector<std::uint8_t> data_;
    std::unique_ptr<TCanvas> canvas_;
    bool reserved_ = false;
};

// Plain block copy of w by h pixels from src at (sx, sy) to dst at (x, y), clipped to both.
void BitBlt(TCanvas& dst, int x, int y, int w, int h, const TCanvas& src, int sx, int sy,
            TCopyMode mode = SRCCOPY);

} // namespace dotlume
