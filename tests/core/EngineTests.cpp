// The animation engine: a display running its animator's script on the manual clock.

#include <climits>

#include "Dotlume/Script.h"
#include "TestSupport.h"

namespace dotlume {
namespace {

using Lines = std::vector<std::string>;

TStringList Script(const Lines& lines)
{
    TStringList l;
    l.SetStrings(lines);
    return l;
}

// Line i sets the intensity to 10 + i, so the intensity tells which line ran last.
Lines Numbered(int count)
{
    Lines lines;
    for (int i = 0; i < count; ++i)
        lines.push_back("[SetIntensity(" + std::to_string(10 + i) + "); ]");
    return lines;
}

class Engine : public PlatformTest {
protected:
    static constexpr std::uint32_t kDelay = 10;

    void SetUp() override
    {
        PlatformTest::SetUp();
        owner = std::make_unique<TComponent>(nullptr);
        d = new TDotlume(owner.get());
        a = new TVEDIridozav(owner.get());
        Record(a);
        d->SetVEDIridozav(a);
        d->SetAnimationDelay(kDelay);
    }
    void TearDown() override
    {
        owner.reset();
        PlatformTest::TearDown();
    }

    void Record(TVEDIridozav* animator)
    {
        animator->SetOnLineExecuted([this](TVEDIridozav* sender, std::uint16_t line) {
            senders.push_back(sender);
            log.push_back("line " + std::to_string(line));
        });
        animator->SetOnEndCode([this](TVEDIridozav* sender) {
            senders.push_back(sender);
            log.push_back("end");
            endLine = sender->CurrentLine();
            endEnabled = d->AnimationEnabled();
        });
    }
    void Load(const Lines& lines) { a->SetCode(Script(lines)); }
    void Start(bool repeating = true)
    {
        d->SetAnimationRepeating(repeating);
        d->SetAnimationEnabled(true);
    }
    void Ticks(int n) { clock.Advance(static_cast<std::uint64_t>(n) * kDelay); }
    // Paints wrap the scroll offsets; an invisible display never paints, so they stay raw sums.
    void Unwrapped() { d->SetVisible(false); }
    // The line the last tick ran, read back from the intensity of a Numbered script.
    int LastRun() const { return d->Intensity() - 10; }

    TManualTimerService& clock = services->ManualClock();
    std::unique_ptr<TComponent> owner;
    TDotlume* d = nullptr;
    TVEDIridozav* a = nullptr;
    Lines log;
    std::vector<TVEDIridozav*> senders;
    int endLine = -99;
    bool endEnabled = false;
};

TEST_F(Engine, WithoutAnAnimatorTicksChangeNothing)
{
    d->SetVEDIridozav(nullptr);
    d->SetSpecialEffects({spBlink});
    Start();
    const auto painted = d->PresentCount();
    Ticks(5);
    EXPECT_EQ(d->PresentCount(), painted);
    EXPECT_FALSE(d->BlinkPhase());
    EXPECT_TRUE(d->AnimationEnabled());
}

TEST_F(Engine, LinesRunInTurnReportingEachAndTheEnd)
{
    Load({"[HorzScroll(1); ]", "", "[VertScroll(2)]"}); // the last two run no command
    Start();
    const auto painted = d->PresentCount();
    Ticks(7);
    EXPECT_EQ(log, (Lines{"line 0", "line 1", "line 2", "end", "line 0", "line 1", "line 2", "end", "line 0"}));
    EXPECT_EQ(senders, std::vector<TVEDIridozav*>(9, a));
    EXPECT_EQ(endLine, 0);
    EXPECT_TRUE(endEnabled);
    EXPECT_EQ(a->CurrentLine(), 1);
    EXPECT_EQ(d->ScrollX(), 3);
    EXPECT_EQ(d->ScrollY(), 0);
    EXPECT_TRUE(d->BlinkPhase());
    EXPECT_EQ(d->PresentCount(), painted + 7); // also the ticks whose line did nothing
}

TEST_F(Engine, OneLineScriptEndsAtEveryTick)
{
    Load({"[HorzScroll(1); ]"});
    Start(true);
    Ticks(3);
    EXPECT_EQ(log, (Lines{"line 0", "end", "line 0", "end", "line 0", "end"}));
    EXPECT_EQ(a->CurrentLine(), 0);
    EXPECT_TRUE(d->AnimationEnabled());
}

TEST_F(Engine, WithoutRepeatingTheEndStopsTheAnimation)
{
    Load({"[HorzScroll(1); ]", "[HorzScroll(1); ]"});
    Start(false);
    const auto painted = d->PresentCount();
    Ticks(10);
    EXPECT_EQ(log, (Lines{"line 0", "line 1", "end"}));
    EXPECT_EQ(endLine, 0);
    EXPECT_FALSE(endEnabled); // already stopped when the event fires
    EXPECT_FALSE(d->AnimationEnabled());
    EXPECT_FALSE(d->AnimationTimer().Enabled());
    EXPECT_EQ(d->ScrollX(), 2);
    EXPECT_EQ(d->PresentCount(), painted + 2); // the stopping tick still paints
    EXPECT_FALSE(d->BlinkPhase());
}

TEST_F(Engine, EmptyCodeNeverReachesItsEnd)
{
    Start(false);
    const auto painted = d->PresentCount();
    Ticks(3);
    EXPECT_EQ(log, (Lines{"line 0", "line 0", "line 0"}));
    EXPECT_TRUE(d->AnimationEnabled());
    EXPECT_TRUE(d->BlinkPhase());
    EXPECT_EQ(d->PresentCount(), painted + 3);
}

TEST_F(Engine, CommandsTakeTheirArgumentsInTheirWidths)
{
    Unwrapped();
    struct Case { std::string line; std::int32_t x, y; int intensity; std::uint32_t delay; };
    const Case cases[] = {
        {"[HorzScroll(200); ]", -56, 0, 127, kDelay},
        {"[HorzScroll(256); ]", 0, 0, 127, kDelay},
        {"[HorzScroll(-129); ]", 127, 0, 127, kDelay},
        {"[VertScroll(255); VertScroll(1); ]", 0, 0, 127, kDelay},
        {"[VertScroll(-5); ]", 0, -5, 127, kDelay},
        {"[SetIntensity(300); ]", 0, 0, 44, kDelay},
        {"[SetIntensity(-1); ]", 0, 0, -1, kDelay},
        {"[AnimationDelay(-1); ]", 0, 0, 127, 4294967295u},
        {"[AnimationDelay($ffff); ]", 0, 0, 127, 65535},
        {"[HorzScroll(5); ResetDisplay(0); ]", 0, 0, 127, kDelay},
        {"[ResetDisplay(0); HorzScroll(5); ]", 5, 0, 127, kDelay},
        {"[horzscroll(1); HORZSCROLL(2); horzscrollx(4); horz(8); ]", 3, 0, 127, kDelay},
    };
    for (const Case& c : cases) {
        SetScroll(*d, 0, 0);
        d->SetIntensity(127);
        d->SetAnimationDelay(kDelay);
        Load({c.line});
        Tick(*d);
        EXPECT_EQ(d->ScrollX(), c.x) << c.line;
        EXPECT_EQ(d->ScrollY(), c.y) << c.line;
        EXPECT_EQ(d->Intensity(), c.intensity) << c.line;
        EXPECT_EQ(d->AnimationDelay(), c.delay) << c.line;
        EXPECT_EQ(d->AnimationTimer().Interval(), c.delay) << c.line;
    }
}

TEST_F(Engine, DelayZeroHoldsTheTicksUntilADelayIsSet)
{
    Load({"[HorzScroll(1); AnimationDelay(0); ]"});
    Start();
    Ticks(1);
    EXPECT_EQ(d->ScrollX(), 1);
    clock.Advance(100000);
    EXPECT_EQ(d->ScrollX(), 1);
    EXPECT_TRUE(d->AnimationEnabled());
    EXPECT_FALSE(clock.AdvanceToNextTick());
    d->SetAnimationDelay(kDelay);
    Ticks(1);
    EXPECT_EQ(d->ScrollX(), 2);
}

TEST_F(Engine, GotoLineChoosesTheNextLine)
{
    struct Case { int line; std::string text; std::string reported; bool ends; int next; };
    const auto jump = [](int line, const std::string& target) {
        return "[SetIntensity(" + std::to_string(10 + line) + "); GotoLine(" + target + "); ]";
    };
    const Case cases[] = {
        {0, jump(0, "0"), "line 0", false, 1}, // its own index: as without the command
        {2, jump(2, "2"), "line 2", false, 3},
        {0, jump(0, "3"), "line 3", false, 4},
        {1, jump(1, "0"), "line 0", false, 1}, // line 1 runs at every tick
        {3, jump(3, "1"), "line 1", false, 2},
        {2, jump(2, "5"), "line 5", true, 0},
        {2, jump(2, "100"), "line 5", true, 0},
        {2, jump(2, "2147483647"), "line 5", true, 0},
        {5, jump(5, "5"), "line 5", true, 0},
        {2, jump(2, "-1"), "line 65535", false, 0},
        {2, jump(2, "-3"), "line 65533", false, 0},
        {2, jump(2, "-100000"), "line 32768", false, 0}, // held at the 16-bit minimum
        {1, "[GotoLine(4); SetIntensity(11); GotoLine(2); ]", "line 2", false, 3},
    };
    for (const Case& c : cases) {
        Lines lines = Numbered(6);
        lines[static_cast<std::size_t>(c.line)] = c.text;
        Load(lines);
        a->SetCurrentLine(static_cast<std::int16_t>(c.line));
        log.clear();
        d->SetAnimationRepeating(true);
        Tick(*d);
        EXPECT_EQ(LastRun(), c.line) << c.text;
        const Lines events = c.ends ? Lines{c.reported, "end"} : Lines{c.reported};
        EXPECT_EQ(log, events) << c.text;
        Tick(*d);
        EXPECT_EQ(LastRun(), c.next) << c.text;
    }
}

TEST_F(Engine, ConversionErrorStopsTheAnimationAndReachesTheTimer)
{
    std::vector<std::string> shown;
    Application().SetOnException([&](const std::exception& e, const std::string& text) {
        EXPECT_NE(dynamic_cast<const EConvertError*>(&e), nullptr);
        shown.push_back(text);
    });
    Load({"[HorzScroll(1); ]", "[HorzScroll(1); VertScroll(1); GotoLine(0); SetIntensity(40);", "[HorzScroll(1); ]"});
    Start();
    Ticks(1);
    const auto painted = d->PresentCount();
    Ticks(1);
    EXPECT_EQ(shown, (Lines{"'' n'est pas une valeur entière correcte."}));
    EXPECT_EQ(log, (Lines{"line 0"}));
    EXPECT_EQ(a->CurrentLine(), 1);
    EXPECT_EQ(d->ScrollX(), 1);
    EXPECT_EQ(d->ScrollY(), 0);
    EXPECT_TRUE(d->BlinkPhase());
    EXPECT_EQ(d->PresentCount(), painted);
    EXPECT_FALSE(d->AnimationEnabled());
    Ticks(10);
    EXPECT_EQ(shown.size(), 1u);

    // Started again, the same line fails once more and stops again; the error is not swallowed.
    EXPECT_THROW(Tick(*d), EConvertError);
    d->SetAnimationEnabled(true);
    Ticks(3);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_FALSE(d->AnimationEnabled());
}

TEST_F(Engine, MalformedDemoScriptParsesLineByLine)
{
    Load({"[SetIntensity(0); ]", "", "[SetIntensity(10); ]", "SetIntensity(20); ]", "[SetIntensity(30);]",
          "[SetIntensity(40);", "[SetIntensity(50); ]", "[SetIntensity(60]", "[SetIntensity(70); ]",
          "[SetIntensity(80)]", "[SetIntensity(90); ]", "[SetIntensity(100); ]", "[SetIntensity(110); ]",
          "[SetIntensity(120); ]"});
    const int expected[] = {0, 0, 10, 10, 30, 30, 50, 50, 70, 70, 90, 100, 110, 120};
    for (int line = 0; line < 14; ++line) {
        ASSERT_EQ(a->CurrentLine(), line);
        if (line == 5) {
            EXPECT_THROW(Tick(*d), EConvertError);
            a->SetCurrentLine(6);
        } else {
            Tick(*d);
        }
        EXPECT_EQ(d->Intensity(), expected[line]) << "line " << line;
    }
    EXPECT_EQ(a->CurrentLine(), 0);
}

TEST_F(Engine, PositionsOutsideTheScriptRestartAtLineZero)
{
    Load(Numbered(4));
    a->SetCurrentLine(-5);
    Tick(*d);
    EXPECT_EQ(LastRun(), 0);
    EXPECT_EQ(log, (Lines{"line 0"}));
    EXPECT_EQ(a->CurrentLine(), 1);

    a->SetCurrentLine(3);
    a->Code().Delete(3);
    a->Code().Delete(2); // the position now lies behind the end
    Tick(*d);
    EXPECT_EQ(LastRun(), 0);
    EXPECT_EQ(a->CurrentLine(), 1);
}

TEST_F(Engine, ScriptsLongerThanTheLineRangeEndAtTheLastAddressableLine)
{
    Lines lines(32770, "[HorzScroll(1); ]");
    lines[0] = "[GotoLine(40000); ]";
    Load(lines);
    a->SetCurrentLine(32766);
    Tick(*d);
    Tick(*d);
    EXPECT_EQ(log, (Lines{"line 32766", "line 32767", "end"}));
    EXPECT_EQ(a->CurrentLine(), 0);
    log.clear();
    Tick(*d);
    EXPECT_EQ(log, (Lines{"line 32767", "end"}));
    EXPECT_EQ(a->CurrentLine(), 0);
}

TEST_F(Engine, ScrollOffsetsSaturateWhileNothingPaints)
{
    Unwrapped();
    Load({"[HorzScroll(100); VertScroll(-100); ]"});
    SetScroll(*d, INT_MAX - 1, INT_MIN + 1);
    Tick(*d);
    Tick(*d);
    EXPECT_EQ(d->ScrollX(), INT_MAX);
    EXPECT_EQ(d->ScrollY(), INT_MIN);
}

TEST_F(Engine, HandlersMayUnlinkReplaceOrDestroyTheAnimator)
{
    TVEDIridozav* const other = new TVEDIridozav(owner.get());
    other->SetCode(Script(Numbered(4)));
    other->SetCurrentLine(2);
    struct Case { std::string name; TLineExecutedEvent onLine; bool linkedAfter; };
    const Case cases[] = {
        {"unlink", [&](TVEDIridozav*, std::uint16_t) { d->SetVEDIridozav(nullptr); }, false},
        {"relink", [&](TVEDIridozav*, std::uint16_t) { d->SetVEDIridozav(other); }, false},
        {"destroy", [&](TVEDIridozav* s, std::uint16_t) { delete s; }, false},
        {"unlink and destroy", [&](TVEDIridozav* s, std::uint16_t) { d->SetVEDIridozav(nullptr); delete s; }, false},
        {"clear the code", [&](TVEDIridozav* s, std::uint16_t) { s->Code().Clear(); }, true},
        {"shorten the code", [&](TVEDIridozav* s, std::uint16_t) {
             while (s->Code().Count() > 1)
                 s->Code().Delete(s->Code().Count() - 1);
         }, true},
    };
    for (const Case& c : cases) {
        other->SetCurrentLine(2);
        a = new TVEDIridozav(owner.get());
        a->SetCode(Script({"[HorzScroll(1); ]", "[HorzScroll(1); ]", "[HorzScroll(1); ]"}));
        a->SetCurrentLine(1);
        a->SetOnLineExecuted(c.onLine);
        a->SetOnEndCode([&](TVEDIridozav*) { log.push_back("end"); });
        d->SetVEDIridozav(a);
        log.clear();
        const auto painted = d->PresentCount();
        const bool phase = d->BlinkPhase();
        Tick(*d);
        EXPECT_EQ(d->PresentCount(), painted + 1) << c.name;
        EXPECT_NE(d->BlinkPhase(), phase) << c.name;
        EXPECT_TRUE(log.empty()) << c.name;
        EXPECT_EQ(d->VEDIridozav() == a, c.linkedAfter) << c.name;
        if (c.linkedAfter) {
            EXPECT_EQ(a->CurrentLine(), 0) << c.name;
        }
        EXPECT_EQ(other->CurrentLine(), 2) << c.name;
        Tick(*d); // whatever is linked now runs safely
    }
    d->SetVEDIridozav(other);
    other->SetCurrentLine(2);
    Tick(*d);
    EXPECT_EQ(LastRun(), 2);
}

TEST_F(Engine, TheEndHandlerMayDestroyTheAnimator)
{
    Load({"[HorzScroll(1); ]"});
    a->SetOnEndCode([](TVEDIridozav* s) { delete s; });
    const auto painted = d->PresentCount();
    Tick(*d);
    EXPECT_EQ(d->VEDIridozav(), nullptr);
    EXPECT_EQ(d->PresentCount(), painted + 1);
}

TEST_F(Engine, ResetModesTouchTheirPartOnly)
{
    struct Case { TResetMode mode; bool linked; bool displayReset; bool codeReset; };
    const Case cases[] = {
        {rmDisplay, true, true, false},
        {rmCode, true, false, true},
        {rmDisplayAndCode, true, true, true},
        {rmCode, false, false, false},
        {rmDisplayAndCode, false, true, false},
    };
    Load(Numbered(4));
    for (const Case& c : cases) {
        for (bool running : {false, true}) {
            d->SetVEDIridozav(c.linked ? a : nullptr);
            d->SetAnimationEnabled(running);
            a->SetCurrentLine(2);
            SetScroll(*d, 5, 7);
            StateOf(*d).BlinkPhase = true;
            const auto painted = d->PresentCount();
            d->Reset(c.mode);
            const std::string what = std::to_string(int(c.mode)) + (c.linked ? " linked" : "") + (running ? " running" : "");
            EXPECT_EQ(d->ScrollX(), c.displayReset ? 0 : 5) << what;
            EXPECT_EQ(d->ScrollY(), c.displayReset ? 0 : 7) << what;
            EXPECT_EQ(a->CurrentLine(), c.codeReset ? 0 : 2) << what;
            EXPECT_EQ(d->PresentCount(), painted + (c.displayReset && !running ? 1 : 0)) << what;
            EXPECT_TRUE(d->BlinkPhase()) << what;
            EXPECT_EQ(d->AnimationEnabled(), running) << what;
        }
    }
}

TEST_F(Engine, ResetShowsTheSourcesAtTheirOwnOffsets)
{
    TBitmap picture = MonoImage({"#"});
    d->SetBitmap(&picture);
    d->SetDisplayMode(dmBitmap);
    d->SetBitmapXOffset(2);
    d->SetBitmapYOffset(1);
    Load({"[HorzScroll(3); VertScroll(2); ]"});
    Tick(*d);
    EXPECT_EQ(DotPicture(*d)[3][5], '#');
    d->Reset(rmDisplay);
    const auto dots = DotPicture(*d);
    EXPECT_EQ(dots[1][2], '#');
    EXPECT_EQ(dots[3][5], '.');
}

TEST_F(Engine, BlinkingTextFollowsThePhaseUnlessOnlyTheBitmapShows)
{
    d->SetSpecialEffects({spBlink});
    d->Lines().Add("<bl>a");
    const Lines steady = Picture(d->TextImage());
    Load({""});
    Tick(*d);
    EXPECT_TRUE(d->BlinkPhase());
    EXPECT_NE(Picture(d->TextImage()), steady);
    Tick(*d);
    EXPECT_EQ(Picture(d->TextImage()), steady);

    d->SetDisplayMode(dmBitmap);
    Tick(*d);
    EXPECT_TRUE(d->BlinkPhase());
    EXPECT_EQ(Picture(d->TextImage()), steady);
}

TEST_F(Engine, AHandlerMayDestroyTheDisplayOrItsOwner)
{
    // "Close the window when the script ends": the tick stops where its display went.
    struct Case { const char* name; bool atEnd; bool wholeTree; };
    const Case cases[] = {
        {"line handler deletes the display", false, false},
        {"line handler deletes the owner", false, true},
        {"end handler deletes the display", true, false},
        {"end handler deletes the owner", true, true},
    };
    for (const Case& c : cases) {
        auto tree = std::make_unique<TComponent>(nullptr);
        auto* display = new TDotlume(tree.get());
        auto* animator = new TVEDIridozav(tree.get());
        animator->Code().SetStrings({"[HorzScroll(1); ]", "[HorzScroll(1); ]"});
        display->SetVEDIridozav(animator);
        display->SetAnimationDelay(kDelay);
        display->SetAnimationRepeating(true);
        const auto destroy = [&, display] {
            if (c.wholeTree)
                tree.reset();
            else
                delete display;
        };
        if (c.atEnd)
            animator->SetOnEndCode([&](TVEDIridozav*) { destroy(); });
        else
            animator->SetOnLineExecuted([&](TVEDIridozav*, std::uint16_t) { destroy(); });
        display->SetAnimationEnabled(true);
        clock.Advance(2 * kDelay);
        if (c.wholeTree)
            EXPECT_EQ(tree, nullptr) << c.name;
        else
            EXPECT_EQ(tree->ComponentCount(), 1) << c.name; // the animator alone
        clock.Advance(5 * kDelay); // nothing is left to tick
    }
}

TEST_F(Engine, AHugeScriptLineCostsTheCommandsItRuns)
{
    // Three hundred thousand commands on one line: a tick runs the first 255.
    std::string line = "[";
    for (int i = 0; i < 300'000; ++i)
        line += "HorzScroll(1); ";
    line += "]";
    Load({line});
    Unwrapped();
    Tick(*d);
    EXPECT_EQ(d->ScrollX(), 255);
    std::vector<TAnimCommand> records(255);
    ParseCodeLine(line, records.data(), 255);
    EXPECT_EQ(records.back().Name, "horzscroll");
    EXPECT_EQ(records.back().Arg, 1);
}

TEST_F(Engine, BlinkPhasesBuiltOnceShowWhatABuildWouldGive)
{
    // Each phase's image is kept and swapped; after a tick in text mode, or a change, the image
    // is the one a fresh build of the current phase gives. A tick while only the bitmap shows
    // turns the phase and leaves the image as it was.
    d->SetSpecialEffects({spBlink});
    d->Lines().SetStrings({"<bl>ab</bl>c", "d<bl>e"});
    Load({"[HorzScroll(0); ]"});
    const auto fresh = [&] {
        TBitmap image(0, 0, pf1bit);
        BuildTextImage(ParseMarkup(d->Lines()), d->Font(), d->Services().FontEngine(), d->SpecialEffects(), d->BlinkPhase(), d->CharacterCells(), image);
        return Picture(image);
    };
    struct Step { std::function<void()> run; bool rebuilds; };
    const Step steps[] = {
        {[&] { Tick(*d); }, true},
        {[&] { Tick(*d); }, true},
        {[&] { Tick(*d); }, true},
        {[&] { d->SetDisplayMode(dmBitmap); Tick(*d); d->SetDisplayMode(dmText); }, false},
        {[&] { Tick(*d); }, true},
        {[&] { Tick(*d); }, true},
        {[&] { d->Lines().Put(1, "<bl>fg"); }, true},
        {[&] { Tick(*d); }, true},
        {[&] { Tick(*d); }, true},
        {[&] { d->SetSpecialEffects({spBlink, spBold}); Tick(*d); }, true},
    };
    int step = 0;
    for (const Step& st : steps) {
        const Lines before = Picture(d->TextImage());
        st.run();
        EXPECT_EQ(Picture(d->TextImage()), st.rebuilds ? fresh() : before) << "step " << step;
        ++step;
    }
}

TEST_F(Engine, LinkingAnotherAnimatorRestartsTheCountdown)
{
    TVEDIridozav* const other = new TVEDIridozav(owner.get());
    Record(other);
    Start();
    clock.Advance(kDelay - 2);
    d->SetVEDIridozav(other);
    clock.Advance(kDelay - 1);
    EXPECT_TRUE(log.empty());
    clock.Advance(1);
    EXPECT_EQ(senders, std::vector<TVEDIridozav*>{other});
}

// The demo's scripts, with the offsets reached after each line, counted from the start.
struct Step { std::string line; std::int32_t x, y; };

TEST_F(Engine, DemoScriptsReachTheirOffsetsInOnePass)
{
    std::vector<Step> cycle = {
        {"[HorzScroll(2); ]", 2, 0}, {"[HorzScroll(1); VertScroll(1); ]", 3, 1},
        {"[HorzScroll(1); VertScroll(1); ]", 4, 2}, {"[VertScroll(1); ]", 4, 3}, {"[VertScroll(1); ]", 4, 4},
        {"[HorzScroll(-1); VertScroll(1); ]", 3, 5}, {"[HorzScroll(-1); VertScroll(1); ]", 2, 6},
        {"[HorzScroll(-2); ]", 0, 6}, {"[HorzScroll(-2); ]", -2, 6}, {"[HorzScroll(-1); VertScroll(-1); ]", -3, 5},
        {"[HorzScroll(-1); VertScroll(-1); ]", -4, 4}, {"[VertScroll(-1); ]", -4, 3}, {"[VertScroll(-1); ]", -4, 2},
        {"[HorzScroll(1); VertScroll(-1); ]", -3, 1}, {"[HorzScroll(1); VertScroll(-1);]", -2, 0},
        {"[HorzScroll(2); ]", 0, 0},
    };
    std::vector<Step> wave = {
        {"[VertScroll(1); HorzScroll(2); ]", 2, 1}, {"[VertScroll(2); HorzScroll(2); ]", 4, 3},
        {"[VertScroll(3); HorzScroll(3); ]", 7, 6}, {"[VertScroll(2); HorzScroll(2); ]", 9, 8},
        {"[VertScroll(1); HorzScroll(2); ]", 11, 9}, {"[HorzScroll(2); ]", 13, 9},
        {"[VertScroll(-1); HorzScroll(2); ]", 15, 8}, {"[VertScroll(-2); HorzScroll(2); ]", 17, 6},
        {"[VertScroll(-3); HorzScroll(3); ]", 20, 3}, {"[VertScroll(-2); HorzScroll(2); ]", 22, 1},
        {"[VertScroll(-1); HorzScroll(2); ]", 24, 0}, {"[HorzScroll(2); ]", 26, 0},
    };
    std::vector<Step> gravity;
    const int fall[] = {1, 1, 2, 3, 4, -4, -3, -1, 1, 2, 2, 3, -2, -1, 1, 1, 1, -1, 1, 0, 0, 0};
    const int heights[] = {1, 2, 4, 7, 11, 7, 4, 3, 4, 6, 8, 11, 9, 8, 9, 10, 11, 10, 11, 11, 11, 11};
    for (std::size_t i = 0; i < std::size(fall); ++i)
        gravity.push_back({"[VertScroll(" + std::to_string(fall[i]) + "); ]", 0, heights[i]});
    std::vector<Step> flash = {{"[SetIntensity(-127); ]", 0, 0}, {"[SetIntensity(127); ]", 0, 0}};

    Unwrapped();
    Start();
    for (const std::vector<Step>* script : {&cycle, &wave, &gravity, &flash}) {
        Lines lines;
        for (const Step& s : *script)
            lines.push_back(s.line);
        Load(lines);
        a->SetCurrentLine(0);
        d->Reset(rmDisplay);
        const std::int32_t endX = script->back().x;
        const std::int32_t endY = script->back().y;
        // Two passes: the second starts where the first ended.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < script->size(); ++i) {
                log.clear();
                Ticks(1);
                const Step& s = (*script)[i];
                EXPECT_EQ(d->ScrollX(), pass * endX + s.x) << s.line << " line " << i;
                EXPECT_EQ(d->ScrollY(), pass * endY + s.y) << s.line << " line " << i;
                EXPECT_EQ(log.size(), i + 1 == script->size() ? 2u : 1u) << "line " << i;
                if (script == &flash) {
                    EXPECT_EQ(d->Intensity(), i == 0 ? -127 : 127);
                }
            }
    }
}

TEST_F(Engine, ArrowScriptsMoveByTheirStepAtEveryTick)
{
    const Step arrows[] = {
        {"[VertScroll(-1); ]", 0, -1}, {"[VertScroll(-2); ]", 0, -2}, {"[VertScroll(-4); ]", 0, -4},
        {"[VertScroll(1); ]", 0, 1}, {"[VertScroll(2); ]", 0, 2}, {"[VertScroll(4); ]", 0, 4},
        {"[HorzScroll(-1); ]", -1, 0}, {"[HorzScroll(-2); ]", -2, 0}, {"[HorzScroll(-4); ]", -4, 0},
        {"[HorzScroll(1); ]", 1, 0}, {"[HorzScroll(2); ]", 2, 0}, {"[HorzScroll(4); ]", 4, 0},
        {"[HorzScroll(-1); VertScroll(-1);]", -1, -1}, {"[HorzScroll(-2); VertScroll(-2);]", -2, -2},
        {"[HorzScroll(1); VertScroll(-1);]", 1, -1}, {"[HorzScroll(2); VertScroll(-2);]", 2, -2},
        {"[HorzScroll(-1); VertScroll(1);]", -1, 1}, {"[HorzScroll(-2); VertScroll(2);]", -2, 2},
        {"[HorzScroll(1); VertScroll(1);]", 1, 1}, {"[HorzScroll(2); VertScroll(2);]", 2, 2},
    };
    Unwrapped();
    Start();
    for (const Step& s : arrows) {
        d->Reset(rmDisplay);
        a->Code().Clear();
        a->Code().Add(s.line);
        Ticks(3);
        EXPECT_EQ(d->ScrollX(), 3 * s.x) << s.line;
        EXPECT_EQ(d->ScrollY(), 3 * s.y) << s.line;
        EXPECT_EQ(a->CurrentLine(), 0);
    }
}

} // namespace
} // namespace dotlume
