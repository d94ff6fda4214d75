// The script language: one line into command records.
//
// Brackets, parentheses and separators are never checked as such: a line means exactly what
// these cuts make of it, so a malformed line does nothing unless an argument fails to convert.

#include "Dotlume/Script.h"

namespace dotlume {

namespace {

// Text from 1-based position start with at most count characters; empty when start lies
// behind the end or count is below 1.
std::string Copy(const std::string& s, long long start, long long count)
{
    if (start < 1 || count < 1 || start > static_cast<long long>(s.size()))
        return {};
    const auto from = static_cast<std::size_t>(start - 1);
    return s.substr(from, static_cast<std::size_t>(std::min<long long>(count, static_cast<long long>(s.size() - from))));
}

} // namespace

int CountChar(const std::string& s, char c)
{
    int n = 0;
    for (char x : s)
        n += x == c;
    return n;
}

std::string CommandName(const std::string& command)
{
    const std::size_t open = command.find('(');
    if (open == std::string::npos || open == 0)
        return {};
    return Trim(std::string_view(command).substr(0, open));
}

std::int32_t CommandArgument(const std::string& command)
{
    const auto wordLength = static_cast<long long>(CommandName(command).size());
    const std::size_t close = command.find(')');
    const long long closePos = close == std::string::npos ? 0 : static_cast<long long>(close) + 1;
    return StrToInt(Copy(command, wordLength + 2, closePos - wordLength - 2));
}

void ParseCodeLine(const std::string& line, TAnimCommand* commands, std::uint8_t count)
{
    // The first and last characters go unseen: by convention "[" and "]". Only what the count
    // reaches is read, and without copies, so a line of millions of commands costs its first
    // count of them.
    const std::string_view inner = line.size() >= 3 ? std::string_view(line).substr(1, line.size() - 2) : std::string_view();
    std::string_view rest = TrimView(inner);
    for (std::uint8_t i = 0; i < count; ++i) {
        const std::size_t semicolon = rest.find(';');
        const std::string command =
            semicolon == std::string::npos ? std::string() : LowerCase(TrimView(rest.substr(0, semicolon + 1)));
        std::string name = CommandName(command);
        if (name.size() > TAnimCommand::kMaxNameLength)
            name.resize(TAnimCommand::kMaxNameLength);
        // Converted before anything is stored: a failing command leaves its record as it was.
        const std::int32_t arg = CommandArgument(command);
        commands[i].Name = std::move(name);
        commands[i].Arg = arg;
        rest = TrimView(rest.substr(command.size()));
    }
}

} // namespace dotlume
