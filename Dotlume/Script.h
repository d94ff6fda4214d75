#pragma once
// The script language of TVEDIridozav: one bracketed line into command records.

#include <cstdint>
#include <string>

#include "Platform/SysUtils.h"

namespace dotlume {

// One parsed script command.
struct TAnimCommand {
    static constexpr std::size_t kMaxNameLength = 25;
    std::string Name;
    std::int32_t Arg = 0;
};

int CountChar(const std::string& s, char c);
std::string CommandName(const std::string& command);
std::int32_t CommandArgument(const std::string& command);
// Fills the first count records from line; raises EConvertError for an argument that is no
// integer, leaving that record and the later ones as they were.
void ParseCodeLine(const std::string& line, TAnimCommand* commands, std::uint8_t count);

} // namespace dotlume
