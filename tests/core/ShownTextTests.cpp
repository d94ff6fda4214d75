#include "TestSupport.h"

#include "Dotlume/ShownText.h"

namespace dotlume {
namespace {

class ShownTextTest : public PlatformTest {
protected:
    std::vector<std::string> Shown(const std::vector<std::string>& lines)
    {
        d.Lines().SetStrings(lines);
        return ShownLines(d);
    }

    TDotlume d{nullptr};
};

TEST_F(ShownTextTest, LinesWithoutMarkupAsTheyRead)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"tags removed", {"<b>Gate</b> <u>12</u>", "<i>on <s>time</s></i>"}, {"Gate 12", "on time"}},
        {"blink and inverse are text too", {"<bl>Boarding</bl> <inv>now</inv>"}, {"Boarding now"}},
        {"tags open across lines", {"<b>one", "two</b>"}, {"one", "two"}},
        {"not a tag stays", {"a < b <x> c"}, {"a < b <x> c"}},
        {"trailing blanks trimmed", {"  left  ", "   "}, {"  left"}},
        {"inner empty lines kept, trailing ones dropped", {"top", "", "<b></b>", "bottom", "", " "}, {"top", "", "", "bottom"}},
        {"only empty lines", {"", "  ", "<b></b>"}, {}},
        {"a NUL ends the line", {std::string("seen\0unseen", 11)}, {"seen"}},
        {"controls become blanks", {"a\tb\x7F" "c\x01"}, {"a b c"}},
        {"8-bit text as Windows-1252", {"caf\xE9 \x80" "5 \x93ok\x94"}, {"caf\xC3\xA9 \xE2\x82\xAC" "5 \xE2\x80\x9Cok\xE2\x80\x9D"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.lines), c.shown) << c.what;
}

TEST_F(ShownTextTest, TextJoinsTheLines)
{
    d.Lines().SetStrings({"<b>Platform 3</b>", "", "Next: 12:04  "});
    EXPECT_EQ(ShownText(d), "Platform 3\n\nNext: 12:04");
    d.Lines().SetStrings({});
    EXPECT_EQ(ShownText(d), "");
}

TEST_F(ShownTextTest, WhatTheDisplayModeShows)
{
    d.Lines().SetStrings({"Hello"});
    const struct {
        TDisplayMode mode;
        std::vector<std::string> shown;
    } cases[] = {{dmText, {"Hello"}}, {dmBitmap, {}}, {dmBoth, {"Hello"}}};
    for (const auto& c : cases) {
        d.SetDisplayMode(c.mode);
        EXPECT_EQ(ShownLines(d), c.shown) << EnumNames(TDisplayMode{})[static_cast<std::size_t>(c.mode)];
    }
}

TEST_F(ShownTextTest, HiddenOrDisabledShowsNothing)
{
    d.Lines().SetStrings({"Hello"});
    d.SetVisible(false);
    EXPECT_TRUE(ShownLines(d).empty());
    d.SetVisible(true);
    d.SetEnabled(false);
    EXPECT_TRUE(ShownLines(d).empty());
    d.SetEnabled(true);
    EXPECT_EQ(ShownText(d), "Hello");
}

TEST_F(ShownTextTest, ScrolledOrCutOffLinesStayWhole)
{
    d.SetBounds(0, 0, 40, 12); // far narrower than the line
    d.Lines().SetStrings({"A long message that scrolls by", "a second line below the grid"});
    SetScroll(d, -57, -11);
    d.Paint();
    EXPECT_EQ(ShownLines(d), (std::vector<std::string>{"A long message that scrolls by", "a second line below the grid"}));
}

} // namespace
} // namespace dotlume
