#include "TestSupport.h"

#include "Dotlume/Board.h"
#include "Dotlume/Description.h"

namespace dotlume {
namespace {

// Upper ticks every 100 ms and fails at its third line; Lower every 60 ms, for good.
const std::string kTwo = R"({"components": [
  {"name": "Fails", "class": "TVEDIridozav", "properties": {
    "Code": ["[HorzScroll(-1); ]", "[HorzScroll(-1); ]", "[HorzScroll(x); ]"]}},
  {"name": "Runs", "class": "TVEDIridozav", "properties": {"Code": ["[HorzScroll(1); ]"]}},
  {"name": "Upper", "class": "TDotlume", "properties": {
    "AnimationDelay": 100, "VEDIridozav": "Fails", "AnimationRepeating": true, "AnimationEnabled": true}},
  {"name": "Lower", "class": "TDotlume", "properties": {
    "AnimationDelay": 60, "VEDIridozav": "Runs", "AnimationRepeating": true, "AnimationEnabled": true}}]})";

struct Loaded {
    explicit Loaded(TTimerChoice choice, const std::string& text = kTwo) : board(choice, "two.json")
    {
        board.Services().SetFontEngine(std::make_shared<TFixedFontEngine>(6, 10));
        board.Load(text);
        board.SetOnTickError([this](const TTickError& e) { errors.push_back(e); });
        upper = board.FindDisplay("Upper");
        lower = board.FindDisplay("Lower");
        upper->VEDIridozav()->SetOnLineExecuted([this](TVEDIridozav*, std::uint16_t) { ++upperTicks; });
        lower->VEDIridozav()->SetOnLineExecuted([this](TVEDIridozav*, std::uint16_t) { ++lowerTicks; });
    }
    TBoard board;
    std::vector<TTickError> errors;
    TDotlume* upper = nullptr;
    TDotlume* lower = nullptr;
    int upperTicks = 0, lowerTicks = 0; // lines that ran
};

TEST(Board, FindsItsComponentsByName)
{
    Loaded l(tcAll);
    ASSERT_TRUE(l.upper && l.lower);
    EXPECT_EQ(l.board.FindDisplay(""), l.upper); // the first display
    EXPECT_EQ(l.board.Find("Runs")->Name(), "Runs");
    EXPECT_EQ(l.board.FindDisplay("Runs"), nullptr); // an animator, no display
    EXPECT_EQ(l.board.Find("Nobody"), nullptr);
    EXPECT_EQ(l.board.Displays(), (std::vector<TDotlume*>{l.upper, l.lower}));
    EXPECT_EQ(l.board.Components().size(), 4u);
    EXPECT_EQ(TBoard::Of(*l.lower), &l.board);
    EXPECT_EQ(&l.upper->Services(), &l.board.Services());
    const TDotlume alone(nullptr);
    EXPECT_EQ(TBoard::Of(alone), nullptr);
}

TEST(Board, ALoadThatFailsLoadsNothingAndSaysWhere)
{
    TBoard board;
    try {
        board.Load(R"({"components": [{"name": "A", "class": "TDotlume", "properties": {"Tpo": 1}}]})");
        FAIL() << "loaded";
    } catch (const EDescriptionError& e) {
        EXPECT_EQ(e.Component(), "A");
        EXPECT_EQ(e.Property(), "Tpo");
    }
    EXPECT_TRUE(board.Components().empty());
}

TEST(Board, TicksTheTimersItChose)
{
    struct Case {
        TTimerChoice Choice;
        bool ChooseLower;
        int UpperTicks, LowerTicks; // in the first 300 ms
    };
    for (const Case c : {Case{tcAll, false, 2, 4}, Case{tcChosen, true, 0, 4}, Case{tcChosen, false, 0, 0}}) {
        Loaded l(c.Choice);
        if (c.ChooseLower)
            l.board.Choose(*l.lower);
        l.board.Chosen();
        // Upper fails at its third tick, at 300 ms; the ticks up to then are counted.
        EXPECT_EQ(l.board.AdvanceTo(299), static_cast<std::size_t>(c.UpperTicks + c.LowerTicks));
        EXPECT_EQ(l.board.Now(), 299u);
        EXPECT_EQ(l.upperTicks, c.UpperTicks) << static_cast<int>(c.Choice);
        EXPECT_EQ(l.lowerTicks, c.LowerTicks) << static_cast<int>(c.Choice);
    }
}

TEST(Board, StepsToTheNextInstantAnyTickingDisplayIsDueAt)
{
    Loaded l(tcAll);
    std::uint64_t at = 0;
    std::vector<TDotlume*> due;
    ASSERT_TRUE(l.board.NextDue(at, &due));
    EXPECT_EQ(at, 60u);
    EXPECT_EQ(due, std::vector<TDotlume*>{l.lower});
    const std::uint64_t expected[] = {60, 100, 120, 180, 200, 240, 300};
    for (const std::uint64_t t : expected) {
        ASSERT_TRUE(l.board.Step());
        EXPECT_EQ(l.board.Now(), t);
    }
    // At 300 both were due; Upper's script failed and stopped it.
    ASSERT_TRUE(l.board.StepDisplay(*l.lower));
    EXPECT_EQ(l.board.Now(), 360u);
    EXPECT_FALSE(l.board.StepDisplay(*l.upper));
}

TEST(Board, AnErrorOfATickNamesItsLineOnce)
{
    Loaded l(tcChosen);
    l.board.Choose(*l.upper);
    l.board.Chosen();
    while (l.board.Step()) {
    }
    EXPECT_EQ(l.board.Now(), 300u);
    ASSERT_EQ(l.errors.size(), 1u);
    const TTickError& e = l.errors[0];
    ASSERT_EQ(e.Places.size(), 1u);
    EXPECT_EQ(e.Places[0].Display, "Upper");
    EXPECT_EQ(e.Places[0].Animator, "Fails");
    EXPECT_EQ(e.Places[0].Line, 2);
    EXPECT_TRUE(e.Places[0].Stopped);
    EXPECT_EQ(e.Text(), "two.json: Upper: Fails line 2: 'x' is not an integer");
    EXPECT_THROW(std::rethrow_exception(e.Error), EConvertError);
    EXPECT_EQ(l.board.TickErrors(), 1u);
}

TEST(Board, DisplaysDueAtOneInstantAreNamedTogether)
{
    Loaded l(tcAll);
    l.board.AdvanceTo(300);
    ASSERT_EQ(l.errors.size(), 1u);
    const TTickError& e = l.errors[0];
    ASSERT_EQ(e.Places.size(), 2u);
    EXPECT_TRUE(e.Places[0].Stopped);
    EXPECT_FALSE(e.Places[1].Stopped);
    EXPECT_EQ(e.Text(), "two.json: Upper: Fails line 2 or Lower: Runs line 0: 'x' is not an integer");
}

TEST(Board, OwnClocksMoveForTheirDisplayAlone)
{
    Loaded l(tcOwnClocks);
    ASSERT_TRUE(l.board.StepDisplay(*l.lower));
    ASSERT_TRUE(l.board.StepDisplay(*l.lower));
    EXPECT_EQ(l.board.ClockOf(*l.lower).Now(), 120u);
    EXPECT_EQ(l.board.ClockOf(*l.upper).Now(), 0u);
    EXPECT_EQ(l.lowerTicks, 2);
    EXPECT_EQ(l.upperTicks, 0);
    std::uint64_t at = 0;
    EXPECT_FALSE(l.board.NextDue(at)); // no clock is the board's
    for (int i = 0; i < 3; ++i)
        l.board.StepDisplay(*l.upper);
    ASSERT_EQ(l.errors.size(), 1u);
    EXPECT_EQ(l.errors[0].Text(), "two.json: Upper: Fails line 2: 'x' is not an integer");
}

TEST(Board, AClearedBoardLoadsAnewWithNothingChosen)
{
    Loaded l(tcChosen);
    l.board.Choose(*l.upper);
    l.board.Chosen();
    l.board.Clear();
    EXPECT_TRUE(l.board.Components().empty());
    l.board.Load(kTwo);
    TDotlume* lower = l.board.FindDisplay("Lower");
    l.board.Choose(*lower);
    l.board.Chosen();
    std::vector<TDotlume*> due;
    std::uint64_t at = 0;
    ASSERT_TRUE(l.board.NextDue(at, &due));
    EXPECT_EQ(due, std::vector<TDotlume*>{lower});
    EXPECT_EQ(l.board.AdvanceBy(200), 3u); // Lower's, and no other display's
}

TEST(Board, MessagesGoToTheHost)
{
    Loaded l(tcAll);
    std::vector<std::string> shown;
    l.board.SetOnMessage([&](const std::string& text) { shown.push_back(text); });
    const TServicesScope scope(l.board.SharedServices());
    EXPECT_EQ(MessageDlg("hello", mtInformation, {mbOK}), mrOk);
    EXPECT_EQ(shown, std::vector<std::string>{"hello"});
}

} // namespace
} // namespace dotlume
