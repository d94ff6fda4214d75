// A caller's framebuffer read in place, in any of the layouts drawing code keeps.

#include "Dotlume/FrameBuffer.h"

#include <algorithm>
#include <array>
#include <string>

#include "Dotlume/Dotlume.h"

namespace dotlume {

namespace {

// The three mono layouts share the default of 1. Depth() tells one-bit from grey sources by this
// value, and MinimumStride turns it into bytes.
int BitsPerDot(TFrameBufferLayout layout)
{
    switch (layout) {
    case TFrameBufferLayout::Grey2: return 2;
    case TFrameBufferLayout::Grey4: return 4;
    case TFrameBufferLayout::Grey8: return 8;
    default: return 1;
    }
}

// Each byte with its bits in the other order.
constexpr std::array<std::uint8_t, 256> kReversed = [] {
    // Bit k of the index goes to bit 7 - k, so 0x06 becomes 0x60. LitByte uses the table to turn
    // least-significant-first rows into the order a bitmap row has.
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            t[b] = static_cast<std::uint8_t>(t[b] | (((b >> k) & 1u) << (7 - k)));
    return t;
}();

// Bit pageBit of eight bytes of a page as one byte of a row, the first in the most significant
// bit: the bits taken one byte apart, then gathered by one multiplication.
std::uint8_t GatherPageBits(const std::uint8_t* bytes, int pageBit)
{
    // Loading from byte 7 down leaves bytes[0] in the lowest byte of v, whatever the host's byte
    // order.
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k)
        v = v << 8 | bytes[k];
    // After the mask, byte k has its bit at position 8k. The multiplier's set bits are 9 apart,
    // and the one at 9 * (7 - k) carries it to 63 - k, so byte 0 ends in bit 7 of the result. No
    // two partial products meet in one position, so no carry disturbs the top byte.
    return static_cast<std::uint8_t>((((v >> pageBit) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

bool IsPaged(TFrameBufferLayout layout) { return layout == TFrameBufferLayout::Mono1Pages; }

// Rows of the buffer (pages for the paged layout) that width by height dots take.
long long BufferRows(int height, TFrameBufferLayout layout) { return IsPaged(layout) ? (height + 7) / 8 : height; }

// Whether dot x of a one-bit row (or column x of a page, at bit) is lit.
bool MonoLit(const std::uint8_t* row, int x, TFrameBufferLayout layout, int pageBit)
{
    switch (layout) {
    // Dot 10 is in byte 1, shifted down by 5.
    case TFrameBufferLayout::Mono1Msb: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case TFrameBufferLayout::Mono1Lsb: return (row[x >> 3] >> (x & 7)) & 1u;
    default: return (row[x] >> pageBit) & 1u;
    }
}

// Dot x of a grey row, scaled to 0..255 exactly (v * 255 / max, which is whole for 2, 4, 8 bits).
std::uint8_t GreyLevel(const std::uint8_t* row, int x, TFrameBufferLayout layout)
{
    switch (layout) {
    // Dot 5 is the second of byte 1: a shift of 4, and a value of 3 gives 255.
    case TFrameBufferLayout::Grey2: return static_cast<std::uint8_t>(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3u) * 85);
    case TFrameBufferLayout::Grey4: return static_cast<std::uint8_t>(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15u) * 17);
    default: return row[x];
    }
}

} // namespace

std::string_view LayoutName(TFrameBufferLayout layout)
{
    // The names stand in the order of the enumeration's values. The remainder keeps the index
    // inside the array for a value outside the enumeration, which the constructor passes here
    // before it has checked the layout.
    static constexpr std::array<std::string_view, 6> kNames = {"mono1-msb", "mono1-lsb", "mono1-pages",
                                                               "grey2",     "grey4",     "grey8"};
    return kNames[static_cast<std::size_t>(layout) % kNames.size()];
}

std::ptrdiff_t MinimumStride(int width, TFrameBufferLayout layout)
{
    if (width <= 0)
        return 0;
    // A page has one byte a column, each holding eight rows, so its width in bytes is its width in
    // dots.
    if (IsPaged(layout))
        return width;
    const int bits = BitsPerDot(layout);
    // Rounded up to whole bytes: 5 dots of Grey2 are 10 bits and take 2 bytes.
    return (static_cast<std::ptrdiff_t>(width) * bits + 7) / 8;
}

std::size_t FrameBufferBytes(int width, int height, TFrameBufferLayout layout, std::ptrdiff_t stride)
{
    if (width <= 0 || height <= 0)
        return 0;
    const std::ptrdiff_t row = MinimumStride(width, layout);
    if (stride == 0)
        stride = row;
    // The last row needs only its own bytes, not the padding up to the next. 128 by 64 dots in
    // pages at a stride of 132 need 7 * 132 + 128 = 1052 bytes.
    return static_cast<std::size_t>((BufferRows(height, layout) - 1) * stride + row);
}

// The damage starts as the whole buffer, so the first TakeDamage reports every dot.
TFrameBufferSource::TFrameBufferSource(const void* data, std::size_t size, int width, int height,
                                       TFrameBufferLayout layout, std::ptrdiff_t stride)
    : data_(static_cast<const std::uint8_t*>(data)), width_(width), height_(height), layout_(layout),
      stride_(stride == 0 ? MinimumStride(width, layout) : stride), damage_{0, 0, width, height}
{
    const std::string what = "A " + std::string(LayoutName(layout)) + " framebuffer of " + std::to_string(width) +
                             " by " + std::to_string(height) + " dots";
    if (width < 0 || height < 0 || width > 65535 || height > 65535)
        throw EFrameBufferError(what + " is not a size a display can show (0 to 65535 a side)");
    if (static_cast<unsigned>(layout) > static_cast<unsigned>(TFrameBufferLayout::Grey8))
        throw EFrameBufferError("A framebuffer layout of value " + std::to_string(static_cast<unsigned>(layout)) +
                                " is none of mono1-msb, mono1-lsb, mono1-pages, grey2, grey4, grey8");
    // Left before the stride and pointer checks, so an empty framebuffer may come with a null
    // pointer and any stride.
    if (width == 0 || height == 0) {
        stride_ = 0; // nothing to read
        return;
    }
    const std::ptrdiff_t least = MinimumStride(width, layout);
    if (stride_ < least)
        throw EFrameBufferError(what + " needs a stride of at least " + std::to_string(least) + " bytes, not " +
                                std::to_string(stride_));
    const std::size_t need = FrameBufferBytes(width, height, layout, stride_);
    // A null pointer counts as a buffer of 0 bytes, whatever size says.
    if (data_ == nullptr || size < need)
        throw EFrameBufferError(what + " with a stride of " + std::to_string(stride_) + " bytes needs " +
                                std::to_string(need) + " bytes, the buffer holds " +
                                std::to_string(data_ ? size : 0));
}

TDotDepth TFrameBufferSource::Depth() const { return BitsPerDot(layout_) == 1 ? TDotDepth::OneBit : TDotDepth::Levels; }

// Hands the collected damage over once: until the next Push or Changed, a second call gets the
// cleared rectangle.
TRect TFrameBufferSource::TakeDamage()
{
    const TRect d = damage_;
    damage_ = {};
    return d;
}

void TFrameBufferSource::ReadDots(TBitmap& dots) { ReadRows(dots, 0, height_); }

void TFrameBufferSource::ReadDotsIn(TBitmap& dots, const TRect& within)
{
    // Left and Right are not used: whole rows are read. ReadRows cuts Bottom to the buffer and the
    // bitmap.
    ReadRows(dots, std::max(0, within.Top), within.Bottom);
}

// Only clears bits, as a 0 bit is lit in the bitmap. The rows must therefore come in unlit, or
// dots lit earlier stay lit.
void TFrameBufferSource::ReadRows(TBitmap& dots, int top, int bottom) const
{
    const int columns = std::min(width_, dots.Width()), rows = std::min({height_, dots.Height(), bottom});
    if (columns <= 0 || rows <= 0)
        return;
    const int bytes = (columns + 7) / 8;
    // For 13 columns, bytes is 2 and the shift 3, which leaves 0xF8: the five dots the last byte
    // has.
    const auto lastMask = static_cast<std::uint8_t>(0xFFu << (8 * bytes - columns));
    for (int y = top; y < rows; ++y) {
        // Eight rows share a page: row 13 reads page 1, and y & 7 picks bit 5 of its bytes.
        const std::uint8_t* row = data_ + (IsPaged(layout_) ? y / 8 : y) * stride_;
        std::uint8_t* out = dots.ScanLine(y);
        // Eight dots at a time, lit bits 1 and the leftmost in the most significant bit; the
        // bits past the last column stay as they are.
        for (int i = 0; i < bytes; ++i) {
            const int n = std::min(8, columns - 8 * i);
            const auto lit = static_cast<std::uint8_t>(LitByte(row, 8 * i, n, y & 7) & (i == bytes - 1 ? lastMask : 0xFF));
            out[i] = static_cast<std::uint8_t>(out[i] & ~lit);
        }
    }
}

// For the one-bit row layouts x must be a multiple of 8, and the whole byte comes back, with
// whatever the buffer holds past n. ReadRows masks that off.
std::uint8_t TFrameBufferSource::LitByte(const std::uint8_t* row, int x, int n, int pageBit) const
{
    switch (layout_) {
    case TFrameBufferLayout::Mono1Msb: return row[x >> 3];
    case TFrameBufferLayout::Mono1Lsb: return kReversed[row[x >> 3]];
    case TFrameBufferLayout::Mono1Pages: {
        if (n == 8)
            return GatherPageBits(row + x, pageBit);
        // Fewer than eight columns are left, so they are taken one by one: GatherPageBits would
        // read eight bytes and could pass the end of the buffer.
        unsigned b = 0;
        for (int k = 0; k < n; ++k)
            b |= ((row[x + k] >> pageBit) & 1u) << (7 - k);
        return static_cast<std::uint8_t>(b);
    }
    default: {
        unsigned b = 0;
        // Any level above 0 counts as lit here; the shades come through ReadLevels alone.
        for (int k = 0; k < n; ++k)
            b |= (GreyLevel(row, x + k, layout_) != 0 ? 1u : 0u) << (7 - k);
        return static_cast<std::uint8_t>(b);
    }
    }
}

void TFrameBufferSource::ReadLevels(const TDotLevels& levels)
{
    // Where the sizes differ only the common part is written; levels beyond it keep what they had.
    const int columns = std::min(width_, levels.Columns), rows = std::min(height_, levels.Rows);
    if (columns <= 0 || rows <= 0)
        return;
    for (int y = 0; y < rows; ++y)
        ReadLevelRow(data_ + (IsPaged(layout_) ? y / 8 : y) * stride_, levels.Row(y), columns, y & 7);
}

// One row of levels, the layout chosen once a row and not once a dot.
void TFrameBufferSource::ReadLevelRow(const std::uint8_t* row, std::uint8_t* out, int columns, int pageBit) const
{
    switch (layout_) {
    case TFrameBufferLayout::Grey8:
        std::copy_n(row, columns, out);
        return;
    case TFrameBufferLayout::Grey4:
        // Two dots a byte, the high nibble first.
        for (int i = 0; i < columns / 2; ++i) {
            out[2 * i] = static_cast<std::uint8_t>((row[i] >> 4) * 17);
            out[2 * i + 1] = static_cast<std::uint8_t>((row[i] & 15u) * 17);
        }
        // With an odd count the last dot is alone in the high nibble of its byte: of 5 columns,
        // the loop wrote 0 to 3 and this writes 4.
        if (columns & 1)
            out[columns - 1] = GreyLevel(row, columns - 1, layout_);
        return;
    case TFrameBufferLayout::Grey2:
        for (int x = 0; x < columns; ++x)
            out[x] = GreyLevel(row, x, layout_);
        return;
    default:
        // One-bit layouts give only the two ends of the range, 255 for lit and 0 for unlit.
        for (int x = 0; x < columns; ++x)
            out[x] = MonoLit(row, x, layout_, pageBit) ? 255 : 0;
    }
}

void ShowFrameBuffer(TDotlume& display, TFrameBufferSource& source)
{
    const TDotSize size = source.Size();
    // There is one gap fewer than dots: 128 dots of 2 pixels with spacing 1 and border 4 take 256
    // + 127 + 8 = 391 pixels. Without dots only the two borders remain.
    const auto span = [](int dots, int dot, int spacing, int border) {
        return dots <= 0 ? 2 * border : dots * dot + (dots - 1) * spacing + 2 * border;
    };
    const bool custom = display.PixelSize() == pixCustom;
    // The ordinal of a fixed size is its side in pixels, pix2x2 being 2, so this relies on the
    // order of TPixelSize.
    const int pw = custom ? display.PixelWidth() : static_cast<int>(display.PixelSize());
    const int ph = custom ? display.PixelHeight() : static_cast<int>(display.PixelSize());
    const int spacing = display.PixelSpacing(), border = display.BorderSpace();
    display.SetBounds(display.Left(), display.Top(), span(size.Columns, pw, spacing, border),
                      span(size.Rows, ph, spacing, border));
    // Marks everything changed, since an earlier TakeDamage may have emptied the damage of a
    // source already in use.
    source.Push();
    display.SetDotSource(&source);
    display.Invalidate();
}

} // namespace dotlume
