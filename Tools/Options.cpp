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
    "                     repeatable, applied in order; one that changes nothing is warned of\n"
    "  --ticks N          run N animation ticks of that display after loading (default 0,\n"
    "                     at most 100000); ends early when the animation stops by itself\n"
    "  --strict           an error in an animation tick fails the run (exit 1), after the\n"
    "                     outputs are written\n"
    "  --png FILE         write the last frame as PNG\n"
    "  --frames DIR       write every frame, the start frame first, as DIR/frame-000000.png, ...;\n"
    "                     frames of an earlier run in DIR are removed\n"
    "  --gif FILE         write every frame as an animated GIF that loops\n"
    "  --check FILE       compare the last frame with a reference PNG; when more pixels differ\n"
    "                     than --tolerance allows, or the sizes do, write FILE.diff.png marking\n"
    "                     them and exit 1; a pass removes a FILE.diff.png of an earlier run\n"
    "  --tolerance N      with --check: up to N differing pixels still pass (default 0)\n"
    "  --update           with --check: write the last frame as the reference FILE instead\n"
    "  --help, -h         show this text\n"
    "  --version          show the version\n"
    "\n"
    "At least one of --png, --frames, --gif and --check is needed.\n"
    "Files are written whole or not at all: a failed run leaves what was there.\n"
    "Exit status 0: success, a check that passes or is updated included.\n"
    "Exit status 1: bad input, a failed write or check, or with --strict an error in a tick.\n"
    "Exit status 2: a usage error, said in one line.\n"
    "\n"
    "Examples:\n"
    "  dotlume-render --ticks 12 --gif waving.gif Main/Form1.json\n"
    "  dotlume-render --theme led-amber --set PixelSize=pix6x6 --png amber.png Main/Form1.json\n"
    "  dotlume-render --ticks 5 --check examples/board.png --tolerance 10 examples/board.json\n";

const char* const kUsageHint = " (dotlume-render --help shows the usage)";

namespace {

std::uint32_t ParseCount(const std::string& option, const std::string& text, std::uint32_t max)
{
    std::uint32_t n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || ec != std::errc() || ptr != end || n > max)
        throw UsageError(option + " takes a whole number from 0 to " + std::to_string(max) + ", not '" + text + "'");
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
        if (optionsEnded || a == "-" || (a.rfind("--", 0) != 0 && a != "-h")) {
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
        if (a == "--help" || a == "-h") {
            o.Help = true;
            continue;
        }
        if (a == "--version") {
            o.Version = true;
            continue;
        }
        if (a == "--strict" || a == "--update") {
            (a == "--strict" ? o.Strict : o.Update) = true;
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
        else if (name != "--set" && name != "--ticks" && name != "--tolerance")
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
            o.Ticks = ParseCount(name, *value, kMaxTicks);
        } else if (name == "--tolerance") {
            o.Tolerance = ParseCount(name, *value, UINT32_MAX);
        } else {
            *target = *value;
        }
    }
    if (!o.Theme.empty() && o.Theme != "list" && !FindTheme(o.Theme))
        throw UsageError("unknown theme '" + o.Theme + "' (--theme list prints the themes)");
    if (o.Help || o.Version || o.Theme == "list")
        return o;
    if (!haveDescription)
        throw UsageError("no description given");
    if (o.Png.empty() && o.FramesDir.empty() && o.Gif.empty() && o.Check.empty())
        throw UsageError("no output: give --png, --frames, --gif or --check");
    if (o.Check.empty() && (o.Update || o.Tolerance > 0))
        throw UsageError(std::string(o.Update ? "--update" : "--tolerance") + " needs --check");
    return o;
}

} // namespace dotlume::render
