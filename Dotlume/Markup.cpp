// The markup stage: lines into cells.

#include "Dotlume/Stages.h"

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
TCellLine ParseLine(std::string_view s, TCellAttributes& open)
{
    TCellLine cells;
    std::size_t p = 0;
    while (p < s.size() && s[p] != '\0') {
        if (s[p] == '<') {
            if (const TMarkupTag* tag = TagAt(s.substr(p))) {
                open = tag->Opens ? open + tag->Attribute : open - tag->Attribute;
                p += tag->Text.size();
                continue;
            }
        }
        cells.push_back({static_cast<std::uint8_t>(s[p]), open.bits()});
        ++p;
        if (cells.size() == static_cast<std::size_t>(kMaxLineCells))
            break;
    }
    return cells;
}

} // namespace

TCellLines ParseMarkup(const TStrings& lines)
{
    TCellLines cells;
    TCellAttributes open;
    const int count = std::min(lines.Count(), kMaxLines);
    cells.reserve(static_cast<std::size_t>(count));
    for (int L = 0; L < count; ++L)
        cells.push_back(ParseLine(lines.Strings(L), open));
    return cells;
}

} // namespace dotlume
