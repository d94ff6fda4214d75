#include "DisplayFixture.h"

#include <cstring>

namespace dotlume {
namespace {

class Markup : public DisplayTest {
protected:

    void Parse(const std::vector<std::string>& lines) { d->Lines().SetStrings(lines); }

    // The characters of a line.
    std::string Text(int line) const
    {
        std::string s;
        if (static_cast<std::size_t>(line) < d->Cells().size())
            for (const TCharCell c : d->Cells()[static_cast<std::size_t>(line)])
                s += static_cast<char>(c.Ch);
        return s;
    }

    // One attribute byte per character of Text(line).
    std::vector<int> Attrs(int line) const
    {
        std::vector<int> a;
        if (static_cast<std::size_t>(line) < d->Cells().size())
            for (const TCharCell c : d->Cells()[static_cast<std::size_t>(line)])
                a.push_back(c.Attr);
        return a;
    }

    // Cells for the lines present and nothing more; no cell is empty.
    bool HoldsOnlyTheLines() const
    {
        if (d->Cells().size() != static_cast<std::size_t>(std::min(d->Lines().Count(), kMaxLines)))
            return false;
        for (const TCellLine& line : d->Cells())
            for (const TCharCell c : line)
                if (c.Ch == 0)
                    return false;
        return true;
    }
};

std::vector<int> Same(std::size_t n, int attr) { return std::vector<int>(n, attr); }

std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(Markup, DemoLinesGiveTheirCells)
{
    Parse({"", std::string(24, ' ') + "<u><b>TDotlume</b> <i>Demo</i></u> <s>v3.0</s>", "",
           std::string(20, ' ') + "<bl>by</bl> <inv><u>dotlume@example.org</u></inv>", "", ""});

    EXPECT_EQ(Text(1), std::string(24, ' ') + "TDotlume Demo v3.0");
    EXPECT_EQ(Attrs(1), Join({Same(24, 0), Same(8, 0x05), Same(1, 0x01), Same(4, 0x09), Same(1, 0), Same(4, 0x02)}));
    EXPECT_EQ(Text(3), std::string(20, ' ') + "by dotlume@example.org");
    EXPECT_EQ(Attrs(3), Join({Same(20, 0), Same(2, 0x10), Same(1, 0), Same(19, 0x21)}));
    for (int empty : {0, 2, 4, 5})
        EXPECT_EQ(Text(empty), "");
    EXPECT_TRUE(HoldsOnlyTheLines());
}

TEST_F(Markup, TagsMatchExactlyAndNeitherCountNorNest)
{
    struct Case { std::string line, text; std::vector<int> attrs; };
    const Case cases[] = {
        {"a<c>b", "a<c>b", Same(5, 0)},
        {"<U>x", "<U>x", Same(4, 0)},
        {"< u>x<b >", "< u>x<b >", Same(9, 0)},
        {"x < y", "x < y", Same(5, 0)},
        {"<b><b>x</b>y", "xy", {0x04, 0}},
        {"<b><i>x</b>y</i>", "xy", {0x0C, 0x08}},
        {"</b>x", "x", {0}},
        {"ends with <bl", "ends with <bl", Same(13, 0)},
        {"<u><s><b><i><bl><inv>x</inv></bl></i></b></s></u>y", "xy", {0x3F, 0}},
        {"<<b>>", "<>", {0, 0x04}},
        {"a\xE9\x80\xFF", "a\xE9\x80\xFF", Same(4, 0)},
    };
    for (const Case& c : cases) {
        Parse({c.line});
        EXPECT_EQ(Text(0), c.text) << c.line;
        EXPECT_EQ(Attrs(0), c.attrs) << c.line;
    }
}

TEST_F(Markup, AttributesCarryOverLineEndsButNotParses)
{
    Parse({"<b>Hot", "Cold</b> tea", "<i>", "x"});
    EXPECT_EQ(Attrs(0), Same(3, 0x04));
    EXPECT_EQ(Text(1), "Cold tea");
    EXPECT_EQ(Attrs(1), Join({Same(4, 0x04), Same(4, 0)}));
    EXPECT_EQ(Text(2), "");
    EXPECT_EQ(Attrs(3), Same(1, 0x08)); // opened by a line of nothing but the tag

    // The italic left open at the end does not reach the next parse.
    const TCellLines first = d->Cells();
    d->Lines().Put(0, "<b>Hot");
    EXPECT_EQ(first, d->Cells());
    Parse({"plain"});
    EXPECT_EQ(Attrs(0), Same(5, 0));
    EXPECT_TRUE(HoldsOnlyTheLines());
}

TEST_F(Markup, LinesAndCharactersBeyondTheBufferAreIgnored)
{
    std::vector<std::string> lines(257, "x");
    lines[255] = "last";
    lines[256] = "ignored";
    lines[0] = std::string(254, 'a') + "<b>b</b>" + "c<i>d"; // the tags after the 255th are not read
    lines[1] = "<b>" + std::string(300, 'e');
    lines[2] = std::string("ab\0cd", 5);
    Parse(lines);

    EXPECT_EQ(Text(0), std::string(254, 'a') + "b");
    EXPECT_EQ(d->Cells()[0][254].Attr, 0x04);
    EXPECT_EQ(Text(1), std::string(255, 'e'));
    EXPECT_EQ(d->Cells()[1][254].Attr, 0x04);
    EXPECT_EQ(Text(2), "ab");
    EXPECT_EQ(Text(3), "x");
    EXPECT_EQ(Attrs(3), Same(1, 0x04)); // bold from line 1 still open; line 0's italic never was
    EXPECT_EQ(Text(255), "last");
    EXPECT_TRUE(HoldsOnlyTheLines());
}

TEST_F(Markup, EveryChangeReparsesRebuildsAndRepaints)
{
    Parse({"ab", "c"});
    EXPECT_EQ(d->TextImage().Width(), 12);
    EXPECT_EQ(d->TextImage().Height(), 20);
    const auto painted = d->PresentCount();

    d->Lines().Clear();
    EXPECT_EQ(Text(0), "");
    EXPECT_TRUE(HoldsOnlyTheLines());
    EXPECT_TRUE(d->TextImage().Empty());
    EXPECT_EQ(d->PresentCount(), painted + 1);

    d->SetAnimationEnabled(true);
    d->Lines().Add("while animating");
    EXPECT_EQ(Text(0), "while animating");
    EXPECT_EQ(d->PresentCount(), painted + 1); // the next tick paints
}

} // namespace
} // namespace dotlume
