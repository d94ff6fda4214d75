// TDotlume: parsing the markup of the lines into the cell buffer.

#include "Dotlume/Dotlume.h"

#include <algorithm>
#include <string_view>

namespace dotlume {

namespace {

struct TMarkupTag {
    std::string_view Text;
    TCellAttribute Attribute;
    bool Opens;
};

// In the order they are tried: by length, so no tag is mistaken for the start of a longer one.
constexpr TMarkupTag kTags[] = {
    {"<u>", caUnderline, true},   {"<s>", caStrike, true},    {"<b>", caBold, true},
    {"<i>", caItalic, true},      {"<bl>", caBlink, true},    {"</u>", caUnderline, false},
    {"</s>", caStrike, false},    {"</b>", caBold, false},    {"</i>", caItalic, false},
    {"<inv>", caInverse, true},   {"</bl>", caBlink, false},  {"</inv>", caInverse, false},
};

const TMarkupTag* TagAt(std::string_view rest)
{
    for (const TMarkupTag& tag : kTags)
        if (rest.starts_with(tag.Text))
            return &tag;
    return nullptr;
}

// Parses one line into its cells; open carries the attributes over from line to line.
void ParseLine(std::string_view s, std::array<TCharCell, kCellsPerLine>& cells, TCellAttributes& open)
{
    int n = 1;
    std::size_t p = 0;
    while (p < s.size() && s[p] != '\0') {
        if (s[p] == '<') {
            if (const TMarkupTag* tag = TagAt(s.substr(p))) {
                open = tag->Opens ? open + tag->Attribute : open - tag->Attribute;
                p += tag->Text.size();
                continue;
            }
        }
        cells[static_cast<std::size_t>(n)] = {static_cast<std::uint8_t>(s[p]), open.bits()};
        ++n;
        ++p;
        if (n == kCellsPerLine)
            return;
    }
}

} // namespace

void TDotlume::LinesChanged(TObject*)
{
    for (auto& line : FCells)
        line.fill(TCharCell{});
    TCellAttributes open;
    const int count = std::min(FLines->Count(), kMaxLines);
    for (int L = 0; L < count; ++L)
        ParseLine(FLines->Strings(L), FCells[static_cast<std::size_t>(L)], open);
    BuildTextImage();
    RepaintUnlessAnimating();
}

} // namespace dotlume
