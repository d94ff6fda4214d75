// A caller's framebuffer in each layout its drawing code keeps, read in place.

#include <cstring>
#include <vector>

#include "DisplayFixture.h"
#include "Dotlume/FrameBuffer.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;
using L = TFrameBufferLayout;

// 11 by 10: neither side a whole byte or page. '.' 0, '1' and '2' between, '#' the top level.
const Rows kPicture = {
    "#.........#", ".#.......#.", "..#12#21#..", "...#...#...", "....###....",
    "....#.#....", "...#2.1#...", "..#.....#..", ".#.......#.", "#.........#",
};

int ValueAt(int x, int y)
{
    const char ch = kPicture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    return ch == '#' ? 3 : ch == '.' ? 0 : ch - '0';
}

// The picture packed as the layout's drawing code would, padding bytes 0xFF so that reading
// them shows. One-bit layouts take any value above 0 as lit.
std::vector<std::uint8_t> Pack(L layout, std::ptrdiff_t stride)
{
    const int w = 11, h = 10;
    std::vector<std::uint8_t> b(FrameBufferBytes(w, h, layout, stride), 0xFF);
    const auto row = [&](int y) { return b.data() + y * stride; };
    const int bufferRows = layout == L::Mono1Pages ? (h + 7) / 8 : h;
    for (int y = 0; y < bufferRows; ++y)
        std::memset(row(y), 0, static_cast<std::size_t>(MinimumStride(w, layout)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned v = static_cast<unsigned>(ValueAt(x, y)), on = v ? 1u : 0u;
            switch (layout) {
            case L::Mono1Msb: row(y)[x / 8] |= static_cast<std::uint8_t>(on << (7 - x % 8)); break;
            case L::Mono1Lsb: row(y)[x / 8] |= static_cast<std::uint8_t>(on << (x % 8)); break;
            case L::Mono1Pages: row(y / 8)[x] |= static_cast<std::uint8_t>(on << (y % 8)); break;
            case L::Grey2: row(y)[x / 4] |= static_cast<std::uint8_t>(v << (6 - 2 * (x % 4))); break;
            case L::Grey4: row(y)[x / 2] |= static_cast<std::uint8_t>(v * 5 << (4 - 4 * (x % 2))); break;
            case L::Grey8: row(y)[x] = static_cast<std::uint8_t>(v * 85); break;
            }
        }
    return b;
}

Rows LevelPicture(TDotSource& source)
{
    const TDotSize size = source.Size();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.Columns * size.Rows), 7);
    source.ReadLevels({bytes.data(), size.Columns, size.Columns, size.Rows});
    Rows rows;
    for (int y = 0; y < size.Rows; ++y) {
        std::string r;
        for (int x = 0; x < size.Columns; ++x) {
            const int v = bytes[static_cast<std::size_t>(y * size.Columns + x)];
            r += v == 255 ? '#' : v == 0 ? '.' : v == 85 ? '1' : v == 170 ? '2' : '?';
        }
        rows.push_back(r);
    }
    return rows;
}

Rows DotsPicture(TDotSource& source)
{
    TBitmap dots(source.Size().Columns, source.Size().Rows, pf1bit);
    for (int y = 0; y < dots.Height(); ++y)
        std::memset(dots.ScanLine(y), 0xFF, static_cast<std::size_t>(dots.Pitch()));
    source.ReadDots(dots);
    Rows rows;
    for (int y = 0; y < dots.Height(); ++y) {
        std::string r;
        for (int x = 0; x < dots.Width(); ++x)
            r += IsLit(dots, x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

Rows OneBit(const Rows& picture)
{
    Rows r = picture;
    for (auto& row : r)
        for (char& ch : row)
            ch = ch == '.' ? '.' : '#';
    return r;
}

TEST(FrameBuffer, EveryLayoutReadsTheSamePictureAtAnyStride)
{
    const struct {
        L Layout;
        TDotDepth Depth;
    } cases[] = {{L::Mono1Msb, TDotDepth::OneBit}, {L::Mono1Lsb, TDotDepth::OneBit}, {L::Mono1Pages, TDotDepth::OneBit},
                 {L::Grey2, TDotDepth::Levels},    {L::Grey4, TDotDepth::Levels},    {L::Grey8, TDotDepth::Levels}};
    for (const auto& c : cases)
        for (const std::ptrdiff_t extra : {0, 3}) {
            SCOPED_TRACE(std::string(LayoutName(c.Layout)) + " stride +" + std::to_string(extra));
            const std::ptrdiff_t stride = MinimumStride(11, c.Layout) + extra;
            const std::vector<std::uint8_t> buffer = Pack(c.Layout, stride);
            TFrameBufferSource fb(buffer.data(), buffer.size(), 11, 10, c.Layout, stride);
            EXPECT_EQ(fb.Depth(), c.Depth);
            EXPECT_EQ(DotsPicture(fb), OneBit(kPicture));
            EXPECT_EQ(LevelPicture(fb), c.Depth == TDotDepth::Levels ? kPicture : OneBit(kPicture));
        }
}

TEST(FrameBuffer, GreyScalesToTheFullRangeExactly)
{
    const std::uint8_t grey4[] = {0x0F, 0x18, 0xF0};
    TFrameBufferSource fb(grey4, sizeof grey4, 6, 1, L::Grey4);
    std::uint8_t out[6] = {};
    fb.ReadLevels({out, 6, 6, 1});
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{0, 255, 17, 136, 255, 0}));
}

TEST(FrameBuffer, ABufferTooSmallOrAStrideTooShortIsRefused)
{
    std::vector<std::uint8_t> bytes(64);
    const struct {
        std::size_t Size;
        int Width, Height;
        L Layout;
        std::ptrdiff_t Stride;
        const char* Says;
    } cases[] = {
        {15, 11, 8, L::Mono1Msb, 0, "needs 16 bytes, the buffer holds 15"},
        {21, 11, 10, L::Mono1Pages, 0, "needs 22 bytes"},   // two pages for ten rows
        {29, 11, 10, L::Grey2, 0, "needs 30 bytes"},
        {64, 11, 2, L::Grey4, 5, "stride of at least 6 bytes, not 5"},
        {64, 8, 9, L::Grey8, 8, "needs 72 bytes"},
        {64, -1, 2, L::Grey8, 0, "not a size"},
        {64, 2, 2, static_cast<L>(9), 0, "none of mono1-msb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        try {
            TFrameBufferSource fb(bytes.data(), c.Size, c.Width, c.Height, c.Layout, c.Stride);
            ADD_FAILURE() << "accepted";
        } catch (const EFrameBufferError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(TFrameBufferSource(nullptr, 0, 1, 1, L::Grey8), EFrameBufferError);
    // No dots: nothing to read, whatever the pointer and stride.
    TFrameBufferSource empty(nullptr, 0, 0, 5, L::Grey8, -2);
    TBitmap dots(4, 5, pf1bit);
    empty.ReadDots(dots);
    std::uint8_t level = 9;
    empty.ReadLevels({&level, 1, 1, 1});
    EXPECT_EQ(level, 9);
}

TEST(FrameBuffer, DamageIsWhatWasPushedOrMarked)
{
    std::vector<std::uint8_t> bytes(16 * 4);
    TFrameBufferSource fb(bytes.data(), bytes.size(), 16, 4, L::Grey8);
    EXPECT_EQ(fb.TakeDamage(), (TRect{0, 0, 16, 4}));
    EXPECT_TRUE(fb.TakeDamage().IsEmpty());
    fb.Changed({2, 1, 3, 2});
    fb.Changed({14, 3, 20, 9}); // clipped to the buffer
    EXPECT_EQ(fb.TakeDamage(), (TRect{2, 1, 16, 4}));
    fb.Push();
    EXPECT_EQ(fb.TakeDamage(), (TRect{0, 0, 16, 4}));
}

class FrameBufferDisplay : public DisplayTest {};

TEST_F(FrameBufferDisplay, ShowsAPagedBufferFittedToItsDots)
{
    // Two pages of 11 columns: the top page's LSB is row 0.
    std::vector<std::uint8_t> buffer = Pack(L::Mono1Pages, 11);
    TFrameBufferSource fb(buffer.data(), buffer.size(), 11, 10, L::Mono1Pages);
    ShowFrameBuffer(*d, fb);
    d->Paint();
    EXPECT_EQ(d->DotColumns(), 11);
    EXPECT_EQ(d->DotRows(), 10);
    EXPECT_EQ(DotPicture(*d), OneBit(kPicture));
    // A change in the buffer shows at the next paint.
    buffer[0] = 0;
    fb.Changed({0, 0, 1, 8});
    d->Paint();
    EXPECT_EQ(DotPicture(*d)[0][0], '.');
}

// A panel one dot wide has no gap after its dot to read the spacing's colour from (the raster
// once read past its strip there, as AddressSanitizer shows).
TEST_F(FrameBufferDisplay, APanelOneDotWideShowsItsDotsInEveryDepth)
{
    for (const L layout : {L::Mono1Msb, L::Grey4})
        for (const std::int8_t dot : {1, 2, 3}) {
            std::vector<std::uint8_t> buffer = {0xF0, 0x00, 0xF0};
            TFrameBufferSource fb(buffer.data(), buffer.size(), 1, 3, layout);
            d->SetPixelSize(pixCustom);
            d->SetPixelWidth(dot);
            d->SetPixelHeight(dot);
            ShowFrameBuffer(*d, fb);
            d->Paint();
            EXPECT_EQ(DotPicture(*d), (std::vector<std::string>{"#", ".", "#"})) << int(dot);
            d->SetDotSource(nullptr);
        }
}

} // namespace
} // namespace dotlume
