#include "Tools/Options.h"

#include <charconv>

#include "Dotlume/Themes.h"

namespace dotlume::render {

const char* const kUsage =
    "usage: dotlume-render [OPTIONS] DESCRIPTION\n"
    "Renders a display of a component description to PNG or animated GIF.\n"
    "\n"
    "  DESCRIPTION        a component description file, or - for standard input\n"
    "  --display NAME     the display to render (default: the first TDotlume in the file)\n"
    "  --theme NAME       apply a theme to that display after loading, before any --set;\n"
    "                     --theme list prints the themes, one a line, the name first\n"
    "  --set PROP=VALUE   set a property of that display after loading; VALUE in the\n"
    "                     description's syntax (a JSON value; a bare word is a string);\n"
    "                     repeatable, applied in order\n"
    "  --ticks N          run N animation ticks of that display after loading (default 0,\n"
    "                     at most 100000); ends early when the animation stops by itself\n"
    "  --png FILE         write the last frame as PNG\n"
    "  --frames DIR       write every frame, the start frame first, as DIR/frame-000000.png, ...;\n"
    "                     frames of an earlier run in DIR are removed\n"
    "  --gif FILE         write every frame as an animated GIF that loops\n"
    "  --check FILE       compare the last frame with a reference PNG; when any pixel differs or\n"
    "                     the sizes do, write FILE.diff.png marking them and exit 1\n"
    "  --help             show this text\n"
    "\n"
    "Files are written whole or not at all: a failed run leaves what was there.\n"
    "Exit status: 0 success, 1 bad input or a failed check, 2 usage error.\n";

namespace {

std::uint32_t ParseTicks(const std::string& text)
{
    std::uint32_t n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || ec != std::errc() || ptr != end || n > kMaxTicks)
        throw UsageError("--ticks takes a whole number from 0 to " + std::to_string(kMaxTicks) + ", not '" + text + "'");
    return n;
}

} // namespace

Options ParseOptions(const std::vector<std::string>& args)
{
    Options o;
    bool haveDescription = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a == "-" || a.rfind("--", 0) != 0) {
            if (haveDescription)
                throw UsageError("more than one description given ('" + o.Description + "', '" + a + "')");
            o.Description = a;
            haveDescription = true;
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help") {
            o.Help = true;
            continue;
        }
        std::string name = a;
        std::optional<std::string> value;
        if (const auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        }
        std::string* target = nullptr;
        if (name == "--display")
            target = &o.Display;
        else if (name == "--png")
            target = &o.Png;
        else if (name == "--frames")
            target = &o.FramesDir;
        else if (name == "--gif")
            target = &o.Gif;
        else if (name == "--check")
            target = &o.Check;
        else if (name == "--theme")
            target = &o.Theme;
        else if (name != "--set" && name != "--ticks")
            throw UsageError("unknown option '" + name + "'");
        if (!value) {
            if (i + 1 >= args.size())
                throw UsageError(name + " needs a value");
            value = args[++i];
        }
        if (value->empty())
            throw UsageError(name + " needs a value");
        if (name == "--set") {
            const auto eq = value->find('=');
            if (eq == std::string::npos || eq == 0)
                throw UsageError("--set takes PROP=VALUE, not '" + *value + "'");
            o.Sets.emplace_back(value->substr(0, eq), value->substr(eq + 1));
        } else if (name == "--ticks") {
            o.Ticks = ParseTicks(*value);
        } else {
            *target = *value;
        }
    }
    if (!o.Theme.empty() && o.Theme != "list" && !FindTheme(o.Theme))
        throw UsageError("unknown theme '" + o.Theme + "' (--theme list prints the themes)");
    if (!o.Help && o.Theme != "list" && !haveDescription)
        throw UsageError("no description given");
    return o;
}

} // namespace dotlume::render
