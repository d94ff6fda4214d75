// A script line through CountChar and ParseCodeLine, then a script through ticks of a linked
// display on the manual clock. A conversion error is an expected outcome.

#include <algorithm>
#include <vector>

#include "Dotlume/Script.h"
#include "FuzzSupport.h"

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

// Each tick runs a whole line and paints: the script ticked is at most kMaxScriptLines lines of
// at most kMaxScriptLineBytes, ticked a few times more than it has lines. The first line is
// parsed on its own whatever its length.
constexpr std::size_t kMaxScriptLines = 32;
constexpr std::size_t kMaxScriptLineBytes = 128;
constexpr int kLongRunTicks = 40;
constexpr int kShortRunTicks = 8;
constexpr int kDisplayWidth = 32;
constexpr int kDisplayHeight = 14;

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size() && lines.size() < kMaxScriptLines) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, std::min(end - start, kMaxScriptLineBytes)));
        start = end + 1;
    }
    return lines;
}

void ParseOneLine(const std::string& line)
{
    const int n = CountChar(line, ';');
    if (n < 0 || n > static_cast<int>(line.size()))
        std::abort();
    const auto count = static_cast<std::uint8_t>(std::min(n, 255));
    std::vector<TAnimCommand> commands(count);
    Expect([&] { ParseCodeLine(line, commands.data(), count); });
    for (const TAnimCommand& c : commands)
        if (c.Name.size() > TAnimCommand::kMaxNameLength)
            std::abort();
    Expect([&] {
        (void)CommandName(line);
        (void)CommandArgument(line);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = (InstallServices(), true);
    (void)installed;
    if (size < 3)
        return 0;
    const std::uint8_t flags = data[0];
    const auto start = static_cast<std::int16_t>(data[1] | (data[2] << 8));
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    ParseOneLine(std::string(text.substr(0, text.find('\n'))));
    const std::vector<std::string> lines = SplitLines(text);

    TComponent owner(nullptr);
    auto* display = new TDotlume(&owner);
    auto* animator = new TVEDIridozav(&owner);
    // Every tick paints, at a cost by the pixel: 9 by 3 dots are enough to scroll.
    display->SetBounds(0, 0, kDisplayWidth, kDisplayHeight);
    TStringList code;
    code.SetStrings(lines);
    animator->SetCode(code);
    animator->SetCurrentLine(start);
    // The handlers change the script or the link under the running tick.
    animator->SetOnLineExecuted([&](TVEDIridozav* a, std::uint16_t line) {
        switch ((flags >> 2) & 7) {
        case 1: a->Code().Clear(); break;
        case 2: a->SetCurrentLine(static_cast<std::int16_t>(line + 7)); break;
        case 3: if (line & 1) display->SetVEDIridozav(nullptr); break;
        case 4: if (a->Code().Count() > 0) a->Code().Delete(a->Code().Count() - 1); break;
        case 5: a->Code().Add(lines.back()); break;
        default: break;
        }
    });
    animator->SetOnEndCode([&](TVEDIridozav* a) {
        if (flags & 0x20)
            a->SetCurrentLine(-2);
        if (flags & 0x40)
            display->Reset(rmDisplayAndCode);
    });
    display->SetVEDIridozav(animator);
    display->SetAnimationRepeating(flags & 1);
    display->SetSpecialEffects(TSpecialEffects::FromBits(flags & 0x80 ? 0x01 : 0x00));
    display->SetAnimationDelay(1);
    display->SetAnimationEnabled(true);
    Ticks(flags & 2 ? kLongRunTicks : kShortRunTicks);
    return 0;
}
