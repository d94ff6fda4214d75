// The animator component: its properties and the clamping script position.

#include "TestSupport.h"

namespace dotlume {
namespace {

TStringList Script(const std::vector<std::string>& lines)
{
    TStringList l;
    l.SetStrings(lines);
    return l;
}

TEST(Animator, StartsEmptyAtLineZero)
{
    TComponent owner(nullptr);
    auto* a = new TVEDIridozav(&owner);
    EXPECT_EQ(a->Owner(), &owner);
    EXPECT_EQ(a->Code().Count(), 0);
    EXPECT_FALSE(a->CodeErrorFound());
    EXPECT_EQ(a->CurrentLine(), 0);
    EXPECT_FALSE(a->OnEndCode());
    EXPECT_FALSE(a->OnLineExecuted());
    a->SetAbout("other");
    EXPECT_EQ(a->About(), "About VEDIridozav");
}

TEST(Animator, SettingCodeCopiesIntoTheOwnList)
{
    TVEDIridozav a(nullptr);
    TStrings* const list = &a.Code();
    TStringList source = Script({"[HorzScroll(1); ]", "[VertScroll(1); ]"});
    a.SetCode(source);
    source.Add("later");
    EXPECT_EQ(&a.Code(), list);
    EXPECT_EQ(a.Code().Count(), 2);
    a.SetCode(a.Code());
    EXPECT_EQ(a.Code().Count(), 2);
}

TEST(Animator, CurrentLineClampsFromTheLineCountUp)
{
    struct Case { int lines; std::int16_t start, set, expected; };
    const Case cases[] = {
        {4, 1, 1, 1}, {4, 1, 10, 3}, {4, 1, 4, 3}, {4, 1, 2, 2}, {4, 1, 3, 3},
        {4, 1, -1, -1}, {4, 1, -32768, -32768}, {4, 1, 32767, 3},
        {0, 0, 0, 0}, {0, 0, 5, 0}, {0, 0, 32767, 0}, {0, 0, -2, -2},
        {1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        TVEDIridozav a(nullptr);
        a.SetCode(Script(std::vector<std::string>(static_cast<std::size_t>(c.lines), "[HorzScroll(1); ]")));
        a.SetCurrentLine(c.start);
        a.SetCurrentLine(c.set);
        EXPECT_EQ(a.CurrentLine(), c.expected) << c.lines << " lines, set " << c.set;
    }
}

TEST(Animator, ChangingCodeLeavesTheLineWhereItWas)
{
    TVEDIridozav a(nullptr);
    a.SetCode(Script({"a", "b", "c", "d", "e"}));
    a.SetCurrentLine(4);
    a.SetCode(Script({"a"}));
    EXPECT_EQ(a.CurrentLine(), 4);
    a.Code().Clear();
    EXPECT_EQ(a.CurrentLine(), 4);
}

TEST(Animator, LinesBeyondTheAddressableRangeKeepTheLineInSixteenBits)
{
    TVEDIridozav a(nullptr);
    a.SetCode(Script(std::vector<std::string>(40000, "")));
    a.SetCurrentLine(32767);
    EXPECT_EQ(a.CurrentLine(), 32767);
    a.SetCurrentLine(-32768);
    EXPECT_EQ(a.CurrentLine(), -32768);
}

} // namespace
} // namespace dotlume
