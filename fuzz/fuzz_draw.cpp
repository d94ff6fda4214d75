// Drawing operations with coordinates from the input on a small one-bit picture and on padded
// levels: nothing may be written outside either picture.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Dotlume/Draw.h"
#include "Platform/DotFont.h"

using namespace dotlume;

namespace {

constexpr int kWidth = 37, kHeight = 19, kPitch = 41;

struct Reader {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
    bool More() const { return At < Size; }
    std::uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    // Small values mostly, and now and then the extremes of int.
    int Coordinate()
    {
        const std::uint8_t b = Byte();
        if (b == 0xFF)
            return INT32_MAX;
        if (b == 0xFE)
            return INT32_MIN;
        if (b >= 0xF0) {
            std::int32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 8 | Byte());
            return v;
        }
        return static_cast<int>(b) - 64;
    }
};

void Run(TDrawing& d, Reader& in, const TBitmap& sprite, const TLevelImage& levelSprite)
{
    static TDotFontEngine engine(nullptr);
    static const TFont font = [] {
        TFont f;
        f.SetName("Dotlume 5x7");
        return f;
    }();
    while (in.More()) {
        const std::uint8_t op = in.Byte();
        d.SetInk(static_cast<TInk>(op >> 6 < 3 ? op >> 6 : 2));
        const int a = in.Coordinate(), b = in.Coordinate(), c = in.Coordinate(), e = in.Coordinate();
        const int f = in.Coordinate(), g = in.Coordinate();
        switch (op % 16) {
        case 0: d.Pixel(a, b); break;
        case 1: d.HLine(a, b, c); break;
        case 2: d.VLine(a, b, c); break;
        case 3: d.Line(a, b, c, e); break;
        case 4: d.Rectangle({a, b, c, e}); break;
        case 5: d.FillRect({a, b, c, e}); break;
        case 6: d.RoundRect({a, b, c, e}, f); break;
        case 7: d.FillRoundRect({a, b, c, e}, f); break;
        case 8: d.Circle(a, b, c); break;
        case 9: d.FillCircle(a, b, c); break;
        case 10: d.Triangle({a, b}, {c, e}, {f, g}); break;
        case 11: d.FillTriangle({a, b}, {c, e}, {f, g}); break;
        case 12: d.Blit(a, b, sprite, static_cast<TTransparent>(c & 1 ? 1 : 0)); break;
        case 13: d.Blit(a, b, levelSprite, c & 0xFF); break;
        default: d.Text(a, b, std::string(1, static_cast<char>(c)) + "Ag", font, &engine); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    TBitmap sprite(5, 3, pf1bit);
    std::memset(sprite.ScanLine(0), 0x5A, static_cast<std::size_t>(sprite.Pitch()) * sprite.Height());
    TLevelImage levelSprite = TLevelImage::Unlit(3, 4);
    for (std::size_t i = 0; i < levelSprite.Levels.size(); ++i)
        levelSprite.Levels[i] = static_cast<std::uint8_t>(i * 37);

    TBitmap bits(kWidth, kHeight, pf1bit);
    std::memset(bits.ScanLine(0), 0xFF, static_cast<std::size_t>(bits.Pitch()) * kHeight);
    Reader in{data, size};
    TDrawing onBits(bits);
    Run(onBits, in, sprite, levelSprite);
    // The padding after each row's last dot keeps its bits.
    for (int y = 0; y < kHeight; ++y)
        for (int x = kWidth; x < bits.Pitch() * 8; ++x)
            if ((bits.ScanLine(y)[x >> 3] & (0x80 >> (x & 7))) == 0)
                std::abort();

    std::vector<std::uint8_t> store(static_cast<std::size_t>(kPitch) * (kHeight + 2), 0xA5);
    TDrawing onLevels(TDotLevels{store.data() + kPitch, kPitch, kWidth, kHeight});
    in.At = 0;
    Run(onLevels, in, sprite, levelSprite);
    for (std::size_t i = 0; i < store.size(); ++i) {
        const std::size_t row = i / kPitch, column = i % kPitch;
        if ((row == 0 || row > kHeight || column >= kWidth) && store[i] != 0xA5)
            std::abort();
    }
    return 0;
}
