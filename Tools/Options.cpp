#include "Tools/Options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "Dotlume/Properties.h"
#include "Dotlume/Themes.h"

namespace dotlume::render {

const char* const kUsage =
    "usage: dotlume-render [OPTIONS] DESCRIPTION\n"
    "Renders a display of a component description to PNG or animated GIF.\n"
    "\n"
    "  DESCRIPTION        a component description file, or - for standard input\n"
    "  --display NAME     the display to render (default: the first TDotlume in the file)\n"
    "  --all              render every display at its Left and Top in one picture, as\n"
    "                     the window shows them, on its face colour (clBtnFace), as large\n"
    "                     as the displays reach; --theme and --set go to the display\n"
    "                     above; a tick goes to the next moment any display is due\n"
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
    "  --term             show the frames in the terminal on standard output, two pixels\n"
    "                     a character in 24-bit colour, shrunk to fit; with --ticks,\n"
    "                     animated in real time, each frame for its delay; Ctrl-C stops it\n"
    "  --check FILE       compare the last frame with a reference PNG; when more pixels differ\n"
    "                     than --tolerance allows, or the sizes do, write FILE.diff.png marking\n"
    "                     them and exit 1; a pass removes a FILE.diff.png of an earlier run\n"
    "  --tolerance N      with --check: up to N differing pixels still pass (default 0)\n"
    "  --update           with --check: write the last frame as the reference FILE instead\n"
    "  --help, -h         show this text\n"
    "  --version          show the version\n"
    "\n"
    "At least one of --png, --frames, --gif, --term and --check is needed.\n"
    "Files are written whole or not at all: a failed run leaves what was there.\n"
    "Exit status 0: success, a check that passes or is updated included.\n"
    "Exit status 1: bad input, a failed write or check, or with --strict an error in a tick.\n"
    "Exit status 2: a usage error, said in one line.\n"
    "Exit status 128+N: stopped by signal N (130 for Ctrl-C); no file is written.\n"
    "\n"
    "Examples:\n"
    "  dotlume-render --ticks 12 --gif waving.gif /usr/share/doc/Dotlume/Main/Form1.json\n"
    "  dotlume-render --theme led-amber --set PixelSize=pix6x6 --png amber.png "
    "/usr/share/doc/Dotlume/Main/Form1.json\n"
    "  dotlume-render --ticks 5 --check /usr/share/doc/Dotlume/examples/board.png --tolerance 10 "
    "/usr/share/doc/Dotlume/examples/board.json\n";

const char* const kUsageHint = " (dotlume-render --help shows the usage)";

namespace {

// What a value of the property is written as, in --set's syntax.
std::string KindText(const TPropertyInfo& p)
{
    const auto names = [&p] {
        std::string list;
        for (std::string_view n : p.ValueNames)
            list += (list.empty() ? "" : " ") + std::string(n);
        return list;
    };
    switch (p.Kind) {
    case TPropertyKind::Integer:
        return "integer from " + std::to_string(p.Min) + " to " + std::to_string(p.Max);
    case TPropertyKind::Boolean:
        return "true or false";
    case TPropertyKind::Enumeration:
        return "one of " + names();
    case TPropertyKind::Set:
        return "a list of any of " + names();
    case TPropertyKind::Color:
        return "colour: a name such as clLime, or a number 0x00BBGGRR";
    case TPropertyKind::Font:
        return "font: an object of any of its attributes";
    case TPropertyKind::Strings:
        return "lines: a list of strings";
    case TPropertyKind::Bitmap:
        return "bitmap: {\"Rows\": [\"#..#\", ...]}, '#' a black pixel";
    case TPropertyKind::Reference:
        return "the name of a " + std::string(p.TargetClass) + " of the description, or null";
    case TPropertyKind::Text:
        return "text";
    }
    return {};
}

// One entry of the help: the term, then its words wrapped under each other at column.
void AppendEntry(std::string& out, std::size_t column, const std::string& term, const std::string& text)
{
    constexpr std::size_t kWidth = 79;
    std::string line = "  " + term;
    line.resize(std::max(column, line.size() + 2), ' ');
    bool first = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (!first && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line = std::string(column, ' ');
            first = true;
        }
        line += (first ? "" : " ") + word;
        first = false;
    }
    out += line + "\n";
}

// A default as --set takes it, with blanks after the separators so that it wraps: a bare word
// as itself, a colour's number with its hexadecimal.
std::string DefaultText(const TPropertyInfo& p, const TJson& v, bool top = true)
{
    if (v.is_object() || v.is_array()) {
        std::string text;
        for (auto it = v.begin(); it != v.end(); ++it) {
            text += text.empty() ? "" : ", ";
            if (v.is_object())
                text += TJson(it.key()).dump() + ": ";
            text += DefaultText(p, *it, false);
        }
        return v.is_object() ? "{" + text + "}" : "[" + text + "]";
    }
    if (top && v.is_string() && !v.get_ref<const std::string&>().empty())
        return v.get<std::string>();
    if (p.Kind == TPropertyKind::Color && v.is_number_unsigned()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08llX", static_cast<unsigned long long>(v.get<std::uint64_t>()));
        return v.dump() + " (" + hex + ")";
    }
    return v.dump();
}

} // namespace

std::string UsageText()
{
    std::string text = kUsage;
    text += "\nProperties for --set, with the values they take and their defaults:\n";
    std::vector<const TPropertyInfo*> properties;
    std::size_t column = 0;
    for (const TPropertyInfo& p : DisplayClass().Properties) {
        properties.push_back(&p);
        column = std::max(column, p.Name.size() + 4);
    }
    std::sort(properties.begin(), properties.end(),
              [](const TPropertyInfo* a, const TPropertyInfo* b) { return a->Name < b->Name; });
    for (const TPropertyInfo* p : properties) {
        AppendEntry(text, column, std::string(p->Name), KindText(*p) + "; default " + DefaultText(*p, p->Default));
    }
    return text;
}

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

// The option an argument names, before any "=VALUE".
std::string OptionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// CLI11 takes "--png=" as "--png" and then the next argument as its value; an empty value is
// refused here instead, as it would be when written apart.
void RefuseEmptyValues(const CLI::App& app, const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--")
            return;
        if (a.starts_with("--") && a.size() > 3 && a.find('=') == a.size() - 1 &&
            app.get_option_no_throw(OptionName(a)))
            throw UsageError(OptionName(a) + " needs a value");
    }
}

// The value of an option given once or more: the last one wins; "" when not given.
std::string Last(const CLI::Option* option)
{
    if (option->count() == 0)
        return {};
    const std::string& value = option->results().back();
    if (value.empty())
        throw UsageError(option->get_name() + " needs a value");
    return value;
}

// The options CLI11 knows, made once a thread: making them costs twenty times a parse.
struct Grammar {
    CLI::App app;
    CLI::Option *help, *version, *strict, *update, *all, *term;
    CLI::Option *display, *theme, *set, *ticks, *png, *frames, *gif, *check, *tolerance;
    std::vector<std::string> descriptions;

    Grammar()
    {
        app.set_help_flag();
        app.allow_extras();
        const auto flag = [&](const char* name) { return app.add_flag(name); };
        const auto value = [&](const char* name) {
            return app.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        };
        help = flag("-h,--help");
        version = flag("--version");
        strict = flag("--strict");
        update = flag("--update");
        all = flag("--all");
        term = flag("--term");
        display = value("--display");
        theme = value("--theme");
        set = value("--set");
        ticks = value("--ticks");
        png = value("--png");
        frames = value("--frames");
        gif = value("--gif");
        check = value("--check");
        tolerance = value("--tolerance");
        app.add_option("DESCRIPTION", descriptions);
    }
};

Grammar& FreshGrammar()
{
    thread_local Grammar g;
    g.app.clear();
    g.descriptions.clear();
    return g;
}

} // namespace

Options ParseOptions(const std::vector<std::string>& args)
{
    // CLI11 splits the line; the values are taken as text and checked here, so that each error
    // is said in one line of our own and -h wins over errors in values.
    Grammar& g = FreshGrammar();
    CLI::App& app = g.app;
    CLI::Option *help = g.help, *version = g.version, *strict = g.strict, *update = g.update, *all = g.all,
                *term = g.term, *display = g.display, *theme = g.theme, *set = g.set, *ticks = g.ticks, *png = g.png,
                *frames = g.frames, *gif = g.gif, *check = g.check, *tolerance = g.tolerance;

    RefuseEmptyValues(app, args);
    try {
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ArgumentMismatch& e) {
        // Out of arguments: an option that takes a value came last.
        if (const CLI::Option* opt = args.empty() ? nullptr : app.get_option_no_throw(args.back()))
            throw UsageError(opt->get_name() + " needs a value");
        throw UsageError(e.what());
    } catch (const CLI::Error& e) {
        throw UsageError(e.what());
    }

    const std::vector<std::string>& descriptions = g.descriptions;
    Options o;
    o.Help = help->count() > 0;
    if (o.Help)
        return o;
    // A flag given a value ("--strict=1") keeps it as its result.
    for (const CLI::Option* f : {version, strict, update, all, term})
        for (const std::string& r : f->results())
            if (r != "true")
                throw UsageError(f->get_name() + " takes no value");
    o.Version = version->count() > 0;
    for (const std::string& extra : app.remaining())
        if (extra != "--") // the end of the options is listed too
            throw UsageError("unknown option '" + (extra.starts_with("--=") ? extra : OptionName(extra)) + "'");
    if (descriptions.size() > 1)
        throw UsageError("more than one description given ('" + descriptions[0] + "', '" + descriptions[1] + "')");
    o.Strict = strict->count() > 0;
    o.Update = update->count() > 0;
    o.All = all->count() > 0;
    o.Term = term->count() > 0;
    o.Display = Last(display);
    o.Theme = Last(theme);
    o.Png = Last(png);
    o.FramesDir = Last(frames);
    o.Gif = Last(gif);
    o.Check = Last(check);
    if (ticks->count() > 0)
        o.Ticks = ParseCount("--ticks", Last(ticks), kMaxTicks);
    if (tolerance->count() > 0)
        o.Tolerance = ParseCount("--tolerance", Last(tolerance), UINT32_MAX);
    for (const std::string& pair : set->results()) {
        const auto eq = pair.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("--set takes PROP=VALUE, not '" + pair + "'");
        o.Sets.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    }
    if (!o.Theme.empty() && o.Theme != "list" && !FindTheme(o.Theme))
        throw UsageError("unknown theme '" + o.Theme + "' (--theme list prints the themes)");
    if (o.Version || o.Theme == "list")
        return o;
    if (descriptions.empty())
        throw UsageError("no description given");
    o.Description = descriptions[0];
    if (o.Png.empty() && o.FramesDir.empty() && o.Gif.empty() && o.Check.empty() && !o.Term)
        throw UsageError("no output: give --png, --frames, --gif, --term or --check");
    if (o.Check.empty() && (o.Update || o.Tolerance > 0))
        throw UsageError(std::string(o.Update ? "--update" : "--tolerance") + " needs --check");
    return o;
}

} // namespace dotlume::render
