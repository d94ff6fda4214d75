// The script language: one line into command records.

#include "Dotlume/Dotlume.h"

namespace dotlume {

int CountChar(const std::string& s, char c)
{
    int n = 0;
    for (char x : s)
        n += x == c;
    return n;
}

std::string CommandName(const std::string&) { return {}; }
std::int32_t CommandArgument(const std::string&) { return 0; }
void ParseCodeLine(const std::string&, TAnimCommand*, std::uint8_t) {}

} // namespace dotlume
