#include "TestSupport.h"

#include <climits>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Platform/Files.h"

namespace dotlume {
namespace {

using PlatformGraphics = PlatformTest;

TEST(MulDivTest, RoundsHalfAwayFromZero)
{
    EXPECT_EQ(MulDiv(128, 170, 255), 85);   // 85.33
    EXPECT_EQ(MulDiv(128, -127, 255), -64); // -63.75
    EXPECT_EQ(MulDiv(255, -127, 255), -127);
    EXPECT_EQ(MulDiv(-11, 72, 96), -8);     // -8.25
    EXPECT_EQ(MulDiv(8, 96, 72), 11);       // 10.67
    EXPECT_EQ(MulDiv(2147483647, 96, 72), -1); // beyond an int, as the platform answers
    EXPECT_EQ(MulDiv(1, 2, 0), -1);
    TFont f;
    f.SetSize(-2147483647 - 1); // no height can hold it: the platform's -1 negated
    EXPECT_EQ(f.Height(), 1);
    f.SetHeight(-2147483647 - 1);
    EXPECT_EQ(f.Size(), 1610612736);
}

TEST(RectTest, UnitedHoldsBothAndAnEmptyOneAddsNothing)
{
    constexpr TRect a{1, 2, 4, 3}, b{3, 0, 5, 1}, empty{9, 9, 9, 12};
    static_assert(a.United(b) == TRect{1, 0, 5, 3});
    static_assert(a.United(empty) == a && empty.United(a) == a);
    static_assert(empty.United(TRect{}).IsEmpty());
    EXPECT_EQ(b.United(a), a.United(b));
}

TEST_F(PlatformGraphics, SystemColoursResolveThroughTheReplaceableScheme)
{
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clBtnHighlight), clWhite);
    EXPECT_EQ(ColorToRGB(clLime), clLime);
    TColorScheme s = ClassicColorScheme();
    s[static_cast<int>(TSysColor::WindowText)] = 0x123456;
    services->SetColorScheme(s);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x123456u);
    EXPECT_EQ(ColorFromName("clBtnFace"), clBtnFace);
    EXPECT_EQ(ColorName(clTeal), "clTeal");
    EXPECT_FALSE(ColorFromName("clNope"));
}

TEST_F(PlatformGraphics, OneBitRowsPackLeftmostPixelInTheTopBit)
{
    TBitmap b = MonoImage({"#.......#", "........."});
    EXPECT_EQ(b.ScanLine(0)[0], 0x7F);
    EXPECT_EQ(b.ScanLine(0)[1] & 0x80, 0x00);
    EXPECT_EQ(b.ScanLine(1)[0], 0xFF);
}

TEST_F(PlatformGraphics, GrowingKeepsPixelsAndFillsWithTheBrush)
{
    TBitmap b(2, 1);
    b.SetPixel(0, 0, clRed);
    b.Canvas().Brush().Color = clBlue;
    b.SetSize(3, 2);
    EXPECT_EQ(b.Pixel(0, 0), clRed);
    EXPECT_EQ(b.Pixel(1, 0), clWhite);
    EXPECT_EQ(b.Pixel(2, 0), clBlue);
    EXPECT_EQ(b.Pixel(0, 1), clBlue);
    b.SetHeight(0);
    EXPECT_TRUE(b.Empty());
}

TEST_F(PlatformGraphics, ReservedRoomGrowsLikeAPlainImage)
{
    // The same steps on an image with room reserved and one without give the same pixels.
    for (TPixelFormat format : {pf32bit, pf1bit}) {
        TBitmap plain(0, 0, format), roomy(0, 0, format);
        roomy.Reserve(40, 6);
        struct Step { int w, h; TColor brush; };
        const Step steps[] = {{3, 2, clBlack}, {11, 2, clWhite}, {11, 4, clBlack}, {5, 3, clWhite},
                              {19, 5, clBlack}, {0, 0, clWhite}, {9, 3, clBlack}, {50, 7, clWhite}, {17, 8, clBlack}};
        int k = 0;
        for (const Step& st : steps) {
            for (TBitmap* b : {&plain, &roomy}) {
                b->Canvas().Brush().Color = st.brush;
                b->SetSize(st.w, st.h);
                b->SetPixel(k % std::max(1, st.w), k % std::max(1, st.h), st.brush == clBlack ? clWhite : clBlack);
            }
            ++k;
            ASSERT_EQ(Picture(roomy), Picture(plain)) << int(format) << " step " << k;
            EXPECT_GE(roomy.Pitch(), plain.Pitch());
        }
    }
}

TEST_F(PlatformGraphics, CopyToOneBitFollowsTheNearerColourRule)
{
    struct Case { TColor colour; bool white; };
    const Case cases[] = {{clBlack, false}, {clWhite, true}, {RGB(128, 128, 127), true},
                          {RGB(128, 127, 127), false}, {clSilver, true}, {clGray, true}, {clMaroon, false}};
    for (const Case& c : cases) {
        TBitmap src(1, 1);
        src.SetPixel(0, 0, c.colour);
        TBitmap dst(1, 1, pf1bit);
        dst.Canvas().CopyRect({0, 0, 1, 1}, src.Canvas(), {0, 0, 1, 1});
        EXPECT_EQ(dst.Pixel(0, 0) == clWhite, c.white) << std::hex << c.colour;
    }
}

TEST_F(PlatformGraphics, SrcAndKeepsWhiteOnlyWhereBothAreWhite)
{
    TBitmap dst = MonoImage({"##..", "##.."});
    const TBitmap src = MonoImage({"#.#.", "#.#."});
    dst.Canvas().SetCopyMode(SRCAND);
    dst.Canvas().CopyRect({0, 0, 4, 2}, src.Canvas(), {0, 0, 4, 2});
    EXPECT_EQ(Picture(dst), (std::vector<std::string>{"###.", "###."}));
}

TEST_F(PlatformGraphics, CopiesClipToBothImages)
{
    const TBitmap src = MonoImage({"###", "###", "###"});
    TBitmap dst(4, 4, pf1bit);
    dst.Canvas().CopyRect({-2, 3, 1, 6}, src.Canvas(), {0, 0, 3, 3});
    EXPECT_EQ(Picture(dst), (std::vector<std::string>{"....", "....", "....", "#..."}));
    TBitmap wide(4, 1, pf1bit);
    wide.Canvas().CopyRect({1, 0, 4, 1}, src.Canvas(), {2, 0, 5, 1}); // source runs past its right edge
    EXPECT_EQ(Picture(wide), (std::vector<std::string>{".#.."}));
}

// Origins and sizes of any int: moving one origin by another passes an int (UBSan shows it).
TEST_F(PlatformGraphics, BlockCopiesAtTheEndsOfAnIntClipWithoutOverflow)
{
    constexpr int kMin = INT_MIN, kMax = INT_MAX;
    const TBitmap src = MonoImage({"###", "###", "###"});
    const struct {
        int X, Y, W, H, Sx, Sy;
        std::vector<std::string> Seen;
    } cases[] = {
        {kMin, 0, 3, 3, 0, 0, {"....", "....", "....", "...."}},
        {kMax, kMax, 3, 3, 0, 0, {"....", "....", "....", "...."}},
        {0, 0, 3, 3, kMin, kMin, {"....", "....", "....", "...."}},
        {kMin, kMin, kMax, kMax, kMin, kMin, {"....", "....", "....", "...."}},
        {0, 0, kMax, kMax, kMax, 0, {"....", "....", "....", "...."}},
        {-1, 2, kMax, kMax, 0, 0, {"....", "....", "##..", "##.."}},
        {1, 1, kMax, 1, -1, 0, {"....", "..##", "....", "...."}},
    };
    for (const auto& c : cases) {
        TBitmap dst(4, 4, pf1bit);
        BitBlt(dst.Canvas(), c.X, c.Y, c.W, c.H, src.Canvas(), c.Sx, c.Sy);
        EXPECT_EQ(Picture(dst), c.Seen) << c.X << "," << c.Y << " " << c.W << "x" << c.H << " from " << c.Sx << ","
                                        << c.Sy;
    }
}

TEST_F(PlatformGraphics, PolylineCoversEachStartButNotTheLastPoint)
{
    TBitmap b(4, 3);
    b.Canvas().Pen().Color = clBlack;
    const TPoint pts[] = {{3, 0}, {3, 2}, {-1, 2}};
    b.Canvas().Polyline(pts);
    EXPECT_EQ(Picture(b), (std::vector<std::string>{"...#", "...#", "####"}));
}

TEST_F(PlatformGraphics, EllipseIsInscribedAndLeavesTheCornersOfRoundDots)
{
    TBitmap b(5, 5);
    b.Canvas().Pen().Color = clBlack;
    b.Canvas().Brush().Color = clBlack;
    b.Canvas().Ellipse({0, 0, 5, 5});
    EXPECT_EQ(Picture(b), (std::vector<std::string>{".###.", "#####", "#####", "#####", ".###."}));
    TBitmap small(3, 3);
    small.Canvas().Pen().Color = clBlack;
    small.Canvas().Brush().Color = clBlack;
    small.Canvas().Ellipse({0, 0, 3, 3});
    EXPECT_EQ(Picture(small), (std::vector<std::string>{".#.", "###", ".#."}));
}

TEST_F(PlatformGraphics, ReduceToMonochromeKeepsOnlyPureWhite)
{
    TBitmap b(3, 1);
    b.SetPixel(0, 0, clWhite);
    b.SetPixel(1, 0, RGB(254, 255, 255));
    b.SetPixel(2, 0, clBlack);
    b.ReduceToMonochrome();
    EXPECT_EQ(b.PixelFormat(), pf1bit);
    EXPECT_EQ(Picture(b), (std::vector<std::string>{".##"}));
}

TEST(StringListTest, NotifiesAfterEachChangeOrOnceForAGroup)
{
    TStringList l;
    int notices = 0;
    l.SetOnChange([&](TObject*) { ++notices; });
    l.Add("a");
    l.Insert(0, "b");
    l.Put(1, "c");
    l.Delete(0);
    EXPECT_EQ(notices, 4);
    l.BeginUpdate();
    l.Add("x");
    l.BeginUpdate();
    l.Add("y");
    l.EndUpdate();
    EXPECT_EQ(notices, 4);
    l.EndUpdate();
    EXPECT_EQ(notices, 5);
    l.Assign(TStringList{"p", "q"});
    EXPECT_EQ(notices, 6);
    EXPECT_EQ(l.Items(), (std::vector<std::string>{"p", "q"}));
    EXPECT_THROW(l.Delete(5), std::out_of_range);
}

struct Watcher : TComponent {
    using TComponent::TComponent;
    std::vector<TComponent*> removed;
    void Notification(TComponent* c, TOperation op) override
    {
        TComponent::Notification(c, op);
        if (op == opRemove)
            removed.push_back(c);
    }
};

TEST(ComponentTest, OwnerDestroysItsComponentsAndNoticesGoToTheOthers)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* a = new Watcher(owner.get());
    auto* b = new TComponent(owner.get());
    delete b;
    ASSERT_EQ(a->removed.size(), 1u);
    EXPECT_EQ(a->removed[0], b);
    EXPECT_EQ(owner->ComponentCount(), 1);

    Watcher outsider(nullptr);
    auto* c = new TComponent(owner.get());
    outsider.FreeNotification(c);
    owner.reset(); // destroys a and c
    ASSERT_EQ(outsider.removed.size(), 1u);
    EXPECT_EQ(outsider.removed[0], c);
}

TEST_F(PlatformGraphics, ManualClockFiresArmedTimersAndRestartsCountdowns)
{
    TManualTimerService& clock = ManualTimerService();
    std::vector<std::uint64_t> ticks;
    {
        TTimer t(nullptr);
        t.SetInterval(100);
        t.SetOnTimer([&](TObject*) { ticks.push_back(clock.Now()); });
        clock.Advance(250);
        EXPECT_EQ(ticks, (std::vector<std::uint64_t>{100, 200}));
        t.SetInterval(50); // restarts from 250
        clock.Advance(60);
        EXPECT_EQ(ticks.back(), 300u);
        t.SetInterval(0);
        clock.Advance(1000);
        EXPECT_EQ(ticks.size(), 3u);
        t.SetInterval(10);
        t.SetEnabled(false);
        EXPECT_FALSE(clock.AdvanceToNextTick());
        t.SetEnabled(true);
        EXPECT_TRUE(clock.AdvanceToNextTick());
        EXPECT_EQ(ticks.back(), clock.Now());
    }
    EXPECT_FALSE(clock.AdvanceToNextTick()); // a destroyed timer never fires
}

TEST_F(PlatformGraphics, AnErrorInATickReachesTheApplicationHandler)
{
    TManualTimerService& clock = ManualTimerService();
    TTimer t(nullptr);
    t.SetInterval(5);
    t.SetOnTimer([](TObject*) { throw EConvertError("bad"); });
    std::string shown;
    Application().SetOnException([&](const std::exception&, const std::string& text) { shown = text; });
    clock.Advance(5);
    EXPECT_EQ(shown, "bad.");
}

} // namespace
} // namespace dotlume

namespace dotlume {
namespace {

TEST_F(PlatformGraphics, HeadlessRecordsKeepTheNewestAndCountAll)
{
    TApplication app;
    for (int i = 0; i < 250; ++i) {
        app.HandleException(std::runtime_error("error " + std::to_string(i)));
        app.ShowMessageDlg({"dialog " + std::to_string(i), mtError, {mbOK}});
    }
    ASSERT_EQ(app.RecordedErrors().size(), TApplication::kMaxRecorded);
    EXPECT_EQ(app.RecordedErrors().front(), "error 150");
    EXPECT_EQ(app.RecordedErrors().back(), "error 249");
    EXPECT_EQ(app.RecordedErrorCount(), 250u);
    ASSERT_EQ(app.RecordedDialogs().size(), TApplication::kMaxRecorded);
    EXPECT_EQ(app.RecordedDialogs().back().Text, "dialog 249");
    EXPECT_EQ(app.RecordedDialogCount(), 250u);
    app.ClearRecordedErrors();
    EXPECT_EQ(app.RecordedErrorCount(), 0u);
}

TEST(FileReadTest, ReadsAWholeFileOrSaysWhyNot)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("dotlume-read-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    const std::string text(70000, 'x'); // more than one read
    struct Case {
        std::string Path;
        std::size_t Limit;
        TReadError Error;
        int Errno;
        std::uint64_t Size;
    };
    for (const Case& c : {Case{write("whole", text), 70000, reNone, 0, 0},
                          Case{write("large", text), 69999, reTooLarge, 0, 70000},
                          Case{(dir / "missing").string(), 10, reOpen, ENOENT, 0},
                          Case{dir.string(), 10, reDirectory, 0, 0}}) {
        const TFileText r = ReadWholeFile(c.Path, c.Limit);
        EXPECT_EQ(r.Error, c.Error) << c.Path;
        EXPECT_EQ(r.Errno, c.Errno) << c.Path;
        EXPECT_EQ(r.Size, c.Size) << c.Path;
        EXPECT_EQ(r.Text, c.Error == reNone ? text : "") << c.Path;
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace dotlume
