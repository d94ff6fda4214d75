#pragma once
// A caller's framebuffer as a display's dots, read in place as its drawing code lays it out:
//
//   std::uint8_t buffer[128 * 64 / 8];                   // what an SSD1306 driver keeps
//   TFrameBufferSource fb(buffer, sizeof buffer, 128, 64, TFrameBufferLayout::Mono1Pages);
//   display.SetDotSource(&fb);                           // or ShowFrameBuffer(display, fb)
//   ... draw into buffer ...
//   fb.Push();                                           // or fb.Changed(rect), then paint
//
// The buffer is the caller's and must outlive the source; it is only read, during a paint.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Dotlume/DotSource.h"
#include "Platform/SysUtils.h"

namespace dotlume {

class TDotlume;

enum class TFrameBufferLayout : std::uint8_t {
    Mono1Msb,   // one bit a dot, rows, leftmost dot in the most significant bit; 1 lit
    Mono1Lsb,   // one bit a dot, rows, leftmost dot in the least significant bit (XBM); 1 lit
    Mono1Pages, // one bit a dot, pages of eight rows: byte x of a page is column x, top row LSB
    Grey2,      // four dots a byte, leftmost in the high bits; 0 unlit to 3 lit
    Grey4,      // two dots a byte, leftmost in the high nibble; 0 unlit to 15 lit
    Grey8,      // one byte a dot, 0 unlit to 255 lit
};

// "mono1-msb", "mono1-lsb", "mono1-pages", "grey2", "grey4", "grey8".
std::string_view LayoutName(TFrameBufferLayout layout);
// The least stride of the layout for width dots: the bytes of one row (of one page of eight
// rows for Mono1Pages).
std::ptrdiff_t MinimumStride(int width, TFrameBufferLayout layout);
// The bytes a buffer of width by height dots at stride (0: the least) must hold.
std::size_t FrameBufferBytes(int width, int height, TFrameBufferLayout layout, std::ptrdiff_t stride = 0);

// A framebuffer that cannot be read as given: its size, stride or dimensions.
class EFrameBufferError : public Exception {
public:
    using Exception::Exception;
};

class TFrameBufferSource final : public TDotSource {
public:
    // size bytes at data, width by height dots, stride bytes from one row (page) to the next,
    // 0 for the least. Throws EFrameBufferError when the buffer is too small for them, the
    // stride too short or a dimension negative; nothing is read then.
    TFrameBufferSource(const void* data, std::size_t size, int width, int height, TFrameBufferLayout layout,
                       std::ptrdiff_t stride = 0);

    TFrameBufferLayout Layout() const { return layout_; }
    std::ptrdiff_t Stride() const { return stride_; }
    // The whole buffer changed.
    void Push() { damage_ = {0, 0, width_, height_}; }
    // The dots of rect (in columns and rows) changed; added to what changed before.
    void Changed(const TRect& rect) { damage_ = damage_.United(rect.Intersected({0, 0, width_, height_})); }

    TDotSize Size() const override { return {width_, height_}; }
    TDotDepth Depth() const override;
    void ReadDots(TBitmap& dots) override;
    // Only the rows within reaches.
    void ReadDotsIn(TBitmap& dots, const TRect& within) override;
    void ReadLevels(const TDotLevels& levels) override;
    TRect TakeDamage() override;

private:
    // Dots x to x + n - 1 (n up to 8) of a buffer row as lit bits, dot x in the MSB.
    std::uint8_t LitByte(const std::uint8_t* row, int x, int n, int pageBit) const;
    void ReadLevelRow(const std::uint8_t* row, std::uint8_t* out, int columns, int pageBit) const;
    void ReadRows(TBitmap& dots, int top, int bottom) const;

    const std::uint8_t* data_;
    int width_, height_;
    TFrameBufferLayout layout_;
    std::ptrdiff_t stride_;
    TRect damage_;
};

// The framebuffer's dots on the display, its grid fitted to them at the display's dot size and
// spacing: SetDotSource, bounds for width by height dots, a repaint. The source must outlive
// its use by the display (SetDotSource(nullptr) ends it).
void ShowFrameBuffer(TDotlume& display, TFrameBufferSource& source);

} // namespace dotlume
