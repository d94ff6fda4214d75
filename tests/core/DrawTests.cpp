#include "TestSupport.h"

#include <climits>
#include <functional>
#include <random>

#include "Dotlume/Draw.h"
#include "Platform/DotFont.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;
using Shape = std::function<void(TDrawing&)>;

// An unlit one-bit picture (all 1 bits).
TBitmap Blank(int w, int h)
{
    TBitmap b(w, h, pf1bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetLit(b, x, y, false);
    return b;
}

Rows Drawn(int w, int h, const Shape& shape, TInk ink = inkLit)
{
    TBitmap b = Blank(w, h);
    TDrawing d(b);
    d.SetInk(ink);
    shape(d);
    return Picture(b);
}

struct Case {
    const char* Name;
    Shape Draw;
    Rows Expected;
};

// Each primitive on a small picture, and the same drawn with inkInvert onto an unlit picture:
// any dot drawn twice would come out unlit again.
TEST(Draw, PrimitivesAsPictures)
{
    const std::vector<Case> cases = {
        {"pixel and spans", [](TDrawing& d) { d.Pixel(0, 0); d.HLine(2, 1, 5); d.VLine(8, 0, 4); },
         {"#.......#", "..#####.#", "........#", "........#"}},
        {"line", [](TDrawing& d) { d.Line(0, 0, 8, 3); },
         {"##.......", "..##.....", "....###..", ".......##"}},
        {"steep line", [](TDrawing& d) { d.Line(1, 3, 0, 0); },
         {"#.", "#.", ".#", ".#"}},
        {"rectangle", [](TDrawing& d) { d.Rectangle({1, 0, 7, 4}); },
         {".######.", ".#....#.", ".#....#.", ".######."}},
        {"filled rectangle", [](TDrawing& d) { d.FillRect({1, 1, 4, 3}); },
         {"....", ".###", ".###"}},
        {"round rectangle", [](TDrawing& d) { d.RoundRect({0, 0, 11, 7}, 3); },
         {"..#######..", ".#.......#.", "#.........#", "#.........#", "#.........#", ".#.......#.", "..#######.."}},
        {"filled round rectangle", [](TDrawing& d) { d.FillRoundRect({0, 0, 9, 6}, 2); },
         {".#######.", "#########", "#########", "#########", "#########", ".#######."}},
        {"circle", [](TDrawing& d) { d.Circle(3, 3, 3); },
         {"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."}},
        {"filled circle", [](TDrawing& d) { d.FillCircle(3, 3, 3); },
         {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}},
        {"circles of radius 0 and 1", [](TDrawing& d) { d.Circle(0, 1, 0); d.Circle(3, 1, 1); },
         {"..###", "#.#.#", "..###"}},
        {"triangle", [](TDrawing& d) { d.Triangle({0, 0}, {6, 0}, {0, 4}); },
         {"#######", "#...##.", "#..#...", "###....", "#......"}},
        {"filled triangle", [](TDrawing& d) { d.FillTriangle({0, 0}, {6, 0}, {0, 4}); },
         {"#####..", "####...", "##.....", "#......", "......."}},
    };
    for (const Case& c : cases) {
        const int w = static_cast<int>(c.Expected[0].size()), h = static_cast<int>(c.Expected.size());
        EXPECT_EQ(Drawn(w, h, c.Draw), c.Expected) << c.Name;
        EXPECT_EQ(Drawn(w, h, c.Draw, inkInvert), c.Expected) << c.Name << " inverted";
    }
}

// Drawn on a small window of the picture, every shape is the window's part of the same shape
// drawn whole on a large picture: clipping at every edge loses and adds no dot.
TEST(Draw, ClippingKeepsTheDotsOfTheWholeShape)
{
    const std::vector<std::pair<const char*, std::function<void(TDrawing&, int, int)>>> shapes = {
        {"hline", [](TDrawing& d, int x, int y) { d.HLine(x - 3, y, 9); }},
        {"vline", [](TDrawing& d, int x, int y) { d.VLine(x, y - 4, 11); }},
        {"line", [](TDrawing& d, int x, int y) { d.Line(x - 9, y - 2, x + 7, y + 5); }},
        {"steep line", [](TDrawing& d, int x, int y) { d.Line(x + 2, y - 9, x - 3, y + 8); }},
        {"rectangle", [](TDrawing& d, int x, int y) { d.Rectangle({x - 4, y - 3, x + 5, y + 6}); }},
        {"round rectangle", [](TDrawing& d, int x, int y) { d.RoundRect({x - 6, y - 5, x + 5, y + 4}, 4); }},
        {"filled round rectangle", [](TDrawing& d, int x, int y) { d.FillRoundRect({x - 6, y - 5, x + 5, y + 4}, 3); }},
        {"circle", [](TDrawing& d, int x, int y) { d.Circle(x, y, 6); }},
        {"filled circle", [](TDrawing& d, int x, int y) { d.FillCircle(x, y, 5); }},
        {"triangle", [](TDrawing& d, int x, int y) { d.Triangle({x - 7, y - 2}, {x + 6, y - 6}, {x + 1, y + 8}); }},
        {"filled triangle", [](TDrawing& d, int x, int y) { d.FillTriangle({x - 7, y - 2}, {x + 6, y - 6}, {x + 1, y + 8}); }},
    };
    constexpr int kWindow = 8, kOffset = 20;
    for (const auto& [name, draw] : shapes)
        for (int y = -6; y <= kWindow + 6; y += 2)
            for (int x = -6; x <= kWindow + 6; x += 2) {
                TBitmap whole = Blank(kWindow + 2 * kOffset, kWindow + 2 * kOffset);
                TDrawing big(whole);
                draw(big, x + kOffset, y + kOffset);
                TBitmap window = Blank(kWindow, kWindow);
                TDrawing small(window);
                draw(small, x, y);
                for (int r = 0; r < kWindow; ++r)
                    for (int c = 0; c < kWindow; ++c)
                        ASSERT_EQ(IsLit(window, c, r), IsLit(whole, c + kOffset, r + kOffset))
                            << name << " at " << x << "," << y << " dot " << c << "," << r;
            }
}

TEST(Draw, ExtremeCoordinatesClipSafely)
{
    const std::vector<Case> cases = {
        {"line across the whole range", [](TDrawing& d) { d.Line(INT_MIN, INT_MIN, INT_MAX, INT_MAX); },
         {"#...", ".#..", "..#.", "...#"}},
        {"level line", [](TDrawing& d) { d.Line(INT_MAX, 2, INT_MIN, 2); d.HLine(-5, 0, INT_MAX); d.HLine(INT_MIN, 1, INT_MAX); },
         {"####", "....", "####", "...."}},
        {"vertical line", [](TDrawing& d) { d.Line(1, INT_MIN, 1, INT_MAX); d.VLine(3, -9, INT_MAX); d.VLine(2, INT_MIN, INT_MAX); },
         {".#.#", ".#.#", ".#.#", ".#.#"}},
        {"rectangle around everything", [](TDrawing& d) { d.Rectangle({INT_MIN, INT_MIN, INT_MAX, INT_MAX}); },
         {"....", "....", "....", "...."}},
        {"filled rectangle over everything", [](TDrawing& d) { d.FillRoundRect({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, INT_MAX); },
         {"####", "####", "####", "####"}},
        {"huge circle", [](TDrawing& d) { d.Circle(INT_MIN, INT_MIN, INT_MAX); d.FillCircle(INT_MAX, INT_MAX, INT_MAX); },
         {"....", "....", "....", "...."}},
        {"huge triangle", [](TDrawing& d) { d.FillTriangle({INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}); },
         {"####", ".###", "..##", "...#"}},
        {"triangle of far corners", [](TDrawing& d) { d.Triangle({INT_MIN, 0}, {INT_MAX, 0}, {0, INT_MAX}); },
         {"####", "....", "....", "...."}},
        {"far away", [](TDrawing& d) { d.Pixel(INT_MAX, 0); d.FillCircle(INT_MAX, 0, 5); d.Line(INT_MIN, 0, INT_MIN + 1, 9); },
         {"....", "....", "....", "...."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Drawn(4, 4, c.Draw), c.Expected) << c.Name;
}

// A jittered grid cut into triangles covers its rectangle exactly: with inkInvert a dot two
// triangles shared would come out unlit, and a dot none had would stay unlit.
TEST(Draw, AdjacentFilledTrianglesLeaveNoGapAndNoOverlap)
{
    std::mt19937 random(24);
    constexpr int kCells = 5, kStep = 7, kSize = kCells * kStep;
    for (int round = 0; round < 20; ++round) {
        TPoint p[kCells + 1][kCells + 1];
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i) {
                std::uniform_int_distribution<int> jitter(-3, 3);
                p[j][i] = {i * kStep + (i % kCells ? jitter(random) : 0), j * kStep + (j % kCells ? jitter(random) : 0)};
            }
        const Rows mesh = Drawn(kSize, kSize, [&](TDrawing& d) {
            for (int j = 0; j < kCells; ++j)
                for (int i = 0; i < kCells; ++i) {
                    d.FillTriangle(p[j][i], p[j][i + 1], p[j + 1][i + 1]);
                    d.FillTriangle(p[j][i], p[j + 1][i + 1], p[j + 1][i]);
                }
        }, inkInvert);
        EXPECT_EQ(mesh, Rows(kSize, std::string(kSize, '#'))) << "round " << round;
    }
}

TEST(Draw, TextInTheDotFont)
{
    TDotFontEngine engine(nullptr);
    TFont font;
    font.SetName("Dotlume 5x7");
    font.SetHeight(-7);
    EXPECT_EQ(Drawn(12, 9, [&](TDrawing& d) { d.Text(1, 1, "Hi", font, &engine); }),
              (Rows{"............",
                    ".#...#..#...",
                    ".#...#......",
                    ".#...#.##...",
                    ".#####..#...",
                    ".#...#..#...",
                    ".#...#..#...",
                    ".#...#.###..",
                    "............"}));
    // Cut at the left and the top, and far off the picture.
    EXPECT_EQ(Drawn(4, 3, [&](TDrawing& d) {
                  d.Text(-3, -4, "H", font, &engine);
                  d.Text(INT_MAX, INT_MIN, "H", font, &engine);
              }),
              (Rows{".#..", ".#..", ".#.."}));
}

TEST(Draw, BlitLeavesOutTheTransparentDots)
{
    const TBitmap source = MonoImage({"##.", "#.."});
    const Rows below = {"....", ".##.", ".##."};
    const auto blit = [&](TTransparent t, int x, int y) {
        TBitmap b = MonoImage(below);
        TDrawing d(b);
        d.Blit(x, y, source, t);
        return Picture(b);
    };
    EXPECT_EQ(blit(transparentNone, 1, 1), (Rows{"....", ".##.", ".#.."}));
    EXPECT_EQ(blit(transparentUnlit, 0, 0), (Rows{"##..", "###.", ".##."}));
    EXPECT_EQ(blit(transparentLit, 0, 1), (Rows{"....", ".#..", "...."}));
    EXPECT_EQ(blit(transparentNone, -1, 0), (Rows{"#...", "..#.", ".##."}));
    EXPECT_EQ(blit(transparentNone, INT_MIN, INT_MAX), below);
}

TEST(Draw, LevelPictures)
{
    TLevelImage levels = TLevelImage::Unlit(4, 2);
    TDrawing d(levels);
    d.SetLevel(100);
    d.FillRect({0, 0, 3, 2});
    d.SetInk(inkInvert);
    d.HLine(2, 1, 10);
    EXPECT_EQ(levels.Levels, (std::vector<std::uint8_t>{100, 100, 100, 0, 100, 100, 155, 255}));

    TLevelImage sprite = TLevelImage::Unlit(2, 1);
    sprite.Levels = {7, 200};
    d.Blit(-1, 0, sprite, 7);
    d.Blit(3, 0, sprite, 7);
    EXPECT_EQ(levels.Levels, (std::vector<std::uint8_t>{200, 100, 100, 0, 100, 100, 155, 255}));

    // Levels onto one bit: lit from 128 up.
    TBitmap bits = Blank(2, 1);
    TDrawing(bits).Blit(0, 0, sprite);
    EXPECT_EQ(Picture(bits), (Rows{".#"}));
}

} // namespace
} // namespace dotlume
