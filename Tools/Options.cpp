/*
 * Turns the command line into a checked Options and writes the help text. ParseOptions borrows the
 * thread's CLI11 grammar, lets Split sort the arguments into it, then reads the options back as
 * text, checks them and fills Options; a broken rule is thrown as UsageError. The table behind
 * OutputKinds() drives the outputs' options, their usage lines and the list of them in messages,
 * and a row's position identifies a chosen output. The order is help first, then stray arguments,
 * then single values, and last the rules between options, which need those values in place.
 */
#include "Tools/Options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <span>

#include <CLI/CLI.hpp>

#include "Devices/CharacterPanels.h"
#include "Devices/CharacterRom.h"
#include "Devices/GraphicPanels.h"
#include "Dotlume/FrameBuffer.h"
#include "Dotlume/Properties.h"
#include "Dotlume/Themes.h"
#include "Tools/Crop.h"
#include "Tools/Sinks.h"

namespace dotlume::render {

namespace {

// The usage around the outputs' lines, which come from the table of outputs.
const char* const kUsageBefore =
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
    "                     description's syntax (a JSON value; 0x1F a number; a bare\n"
    "                     word a string); repeatable, applied in order; one that changes\n"
    "                     nothing is warned of\n"
    "  --ticks N          run N animation ticks of that display after loading (default 0,\n"
    "                     at most 100000); ends early when the animation stops by itself\n"
    "  --strict           an error in an animation tick fails the run (exit 1), after the\n"
    "                     outputs are written\n"
    "  --bitmap FILE      a PNG or GIF (its first frame) as that display's bitmap, after the\n"
    "                     sets, dark pixels lit; shown with DisplayMode dmBitmap unless the\n"
    "                     display shows dmBoth\n"
    "  --dither MODE      how --bitmap becomes dots: fs (Floyd-Steinberg, the default),\n"
    "                     ordered (Bayer 8x8) or threshold[=N] (lit below luminance N, 128)\n"
    "  --trace FILE       render a trace or VCD file of a character LCD or graphic panel\n"
    "                     instead of a description: a frame at each change, the GIF with\n"
    "                     the trace's own timing (changes closer than 10 ms in one frame)\n"
    "  --panel NAME       the panel of --trace (default 16x2) or --framebuffer (default\n"
    "                     ssd1306-128x64); one of\n";
const char* const kUsageTrace =
    "  --rom A00|A02      the character ROM of --trace (default A00)\n"
    "  --pin-map MAP      the signals of a VCD file: RS=rs,E=en,D=data, SDA=..,SCL=.., or\n"
    "                     SCLK=..,MOSI=..,CS=..,DC=..\n"
    "  --framebuffer FILE  render the raw bytes of a graphic panel's framebuffer instead\n"
    "                     of a description, exactly as many as the panel takes in --layout\n"
    "  --layout NAME      how --framebuffer lays out dots (default mono1-pages): mono1-msb,\n"
    "                     mono1-lsb, mono1-pages, grey2, grey4 or grey8\n";
const char* const kUsageCrop =
    "  --crop X,Y,W,H     show and write only W by H dots of the display, from column X\n"
    "                     and row Y (0,0 the top-left dot): every output takes that part\n";
const char* const kUsageAfter =
    "  --help, -h         show this text\n"
    "  --version          show the version\n"
    "\n";
const char* const kUsageEnd =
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

// The graphic panels' names, in lines of the usage's width after indent ("" for one line).
std::string GraphicPanelList(const std::string& indent)
{
    std::string text, line;
    const std::vector<std::string_view> names = devices::GraphicPanelNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string word = std::string(names[i]) + (i + 1 < names.size() ? "," : "");
        // The test counts the indent, the line so far, one blank and the next word with its comma:
        // after an indent of 21 columns a line holds 65 characters. A line that is still empty
        // takes the word whatever its length, and an empty indent turns breaking off, because the
        // caller then wants one line for an error message.
        if (!indent.empty() && !line.empty() && indent.size() + line.size() + 1 + word.size() > 86) {
            text += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return indent.empty() ? line : text + indent + line + "\n";
}

// The outputs' options as a list: "--png, --frames or --check", with the last word given.
std::string OutputList(const char* last)
{
    const std::span<const OutputKind> kinds = OutputKinds();
    std::string list;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0)
            list += i + 1 < kinds.size() ? ", " : std::string(" ") + last + " ";
        list += kinds[i].Option;
    }
    return list;
}

// The usage as --help shows it before the properties.
std::string Usage()
{
    std::string text = kUsageBefore;
    text += "                     " + devices::CharacterPanelNames() + ",\n";
    text += GraphicPanelList("                     ");
    text += kUsageTrace;
    for (const OutputKind& kind : OutputKinds())
        text += kind.Usage;
    text += kUsageCrop;
    text += kUsageAfter;
    text += "At least one of " + OutputList("and") + " is needed.\n";
    return text + kUsageEnd;
}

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
        return "colour: a name such as clLime, #RRGGBB, or a number 0x00BBGGRR (decimal or 0x...)";
    case TPropertyKind::Font:
        return "font: an object of any of its attributes";
    case TPropertyKind::Strings:
        return "lines: a list of strings";
    case TPropertyKind::Bitmap:
        return "bitmap: {\"Rows\": [\"#..#\", ...]}, '#' a black pixel, or a picture file: {\"File\": "
               "\"logo.png\", \"Dither\": \"ditherFloydSteinberg\", \"Threshold\": 128}";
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
    // Pads the term to the column, or by two blanks when the term is too long for it. With column
    // 14, "  PixelSize" has 11 characters and gets 3 blanks.
    line.resize(std::max(column, line.size() + 2), ' ');
    bool first = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        // first is true while the line holds no word of the text yet, so a word longer than the
        // width is written where it stands instead of leaving an empty line before it.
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
    // Objects and arrays are rebuilt element by element, because AppendEntry can only wrap at
    // blanks. Nested values pass top as false, so strings inside keep their quotes; keys go
    // through TJson for the same quoting and escaping.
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
    // An empty string falls through to dump(), which shows it as a pair of quotes; returned bare,
    // the help would end in "default" and nothing.
    if (top && v.is_string() && !v.get_ref<const std::string&>().empty())
        return v.get<std::string>();
    // A colour default of 65280 comes out as "65280 (0x0000FF00)".
    if (p.Kind == TPropertyKind::Color && v.is_number_unsigned()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08llX", static_cast<unsigned long long>(v.get<std::uint64_t>()));
        return v.dump() + " (" + hex + ")";
    }
    return v.dump();
}

// Reads the whole of text as a number from 0 to max, both included. from_chars takes no leading
// blank, no plus and, for an unsigned type, no minus, and ptr has to reach the end, so "-1", "+5"
// and "12x" are refused. A number too large for 32 bits comes back as an error in ec and does not
// wrap.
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
        // Only the first "=" counts, and it has to be the last character. "--set=Text=" passes,
        // because its first "=" stands earlier and the empty part is the property's value. An
        // unknown name is left for RefuseStrays to report.
        if (a.starts_with("--") && a.size() > 3 && a.find('=') == a.size() - 1 &&
            app.get_option_no_throw(OptionName(a)))
            throw UsageError(OptionName(a) + " needs a value");
    }
}

// CLI11 leaves an option without its value when another option follows it ("--png --gif x.gif"),
// and the value meant for the next is then taken as a second description.
void RefuseMissingValues(const CLI::App& app, const std::vector<std::string>& args)
{
    // The last argument has no successor to look at; an option that ends the line without its
    // value is caught in Split, when CLI11 runs out of arguments.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--")
            return;
        const CLI::Option* option = args[i].starts_with("--") && args[i].find('=') == std::string::npos
                                        ? app.get_option_no_throw(args[i])
                                        : nullptr;
        const std::string& next = args[i + 1];
        // get_expected_min() tells options with a value from flags, for which it is 0. The next
        // argument counts as an option only when the grammar knows its name, so a value that
        // merely starts with two dashes is let through here.
        if (option && option->get_expected_min() > 0 && next.starts_with("--") &&
            (next == "--" || app.get_option_no_throw(OptionName(next))))
            throw UsageError(option->get_name() + " needs a value");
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

// The options CLI11 knows, made once a thread: making them costs twenty times a parse. They are
// made in the order they always were, each output's option where it stood among the others, so
// that CLI11 lists and meets them as before.
struct Grammar {
    CLI::App app;
    CLI::Option *help, *version, *strict, *update, *all, *lossless;
    CLI::Option *display, *theme, *set, *ticks, *tolerance, *fps, *bitmap, *dither, *trace, *panel, *rom, *pinMap, *frameBuffer,
        *layout;
    CLI::Option* crop = nullptr;
    std::vector<CLI::Option*> outputs; // one per row of OutputKinds()
    std::vector<CLI::Option*> flags;   // that take no value, outputs' included
    std::vector<std::string> descriptions;

    Grammar()
    {
        // Called without a name, this removes CLI11's built-in help flag, so that -h is an
        // ordinary flag whose count ParseOptions reads, not an exception thrown from parse().
        app.set_help_flag();
        // Unknown options are then kept in app.remaining() for RefuseStrays, which words the
        // error.
        app.allow_extras();
        const auto flag = [&](std::string_view name) { return app.add_flag(std::string(name)); };
        // TakeAll keeps every value of a repeated option. Sets needs them all, Last takes the
        // final one, and ChosenOutputs has to see a second path to refuse it; by default CLI11
        // itself would reject the repetition.
        const auto value = [&](std::string_view name) {
            return app.add_option(std::string(name))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        };
        help = flag("-h,--help");
        version = flag("--version");
        strict = flag("--strict");
        update = flag("--update");
        all = flag("--all");
        lossless = flag("--lossless");
        // help is left out because ParseOptions returns on it before RefuseStrays looks at this
        // list.
        flags = {version, strict, update, all, lossless};
        // Sized before the two loops that fill it, so outputs[i] belongs to row i of OutputKinds()
        // although flags and path options are made at different points. Each row has to match one
        // of the two loops, since ChosenOutputs uses every entry.
        outputs.resize(OutputKinds().size());
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (OutputKinds()[i].Takes == OutputValue::None)
                flags.push_back(outputs[i] = flag(OutputKinds()[i].Option));
        display = value("--display");
        theme = value("--theme");
        set = value("--set");
        ticks = value("--ticks");
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (OutputKinds()[i].Takes == OutputValue::Path)
                outputs[i] = value(OutputKinds()[i].Option);
        tolerance = value("--tolerance");
        fps = value("--fps");
        bitmap = value("--bitmap");
        dither = value("--dither");
        trace = value("--trace");
        panel = value("--panel");
        rom = value("--rom");
        pinMap = value("--pin-map");
        frameBuffer = value("--framebuffer");
        layout = value("--layout");
        crop = value("--crop");
        // CLI11 keeps a reference to descriptions, so a Grammar has to stay where it was built.
        // The vector takes more than one value so that RefuseStrays can name both when a second is
        // given.
        app.add_option("DESCRIPTION", descriptions);
    }
};

// Gives the thread's one grammar, emptied of the parse before. clear() resets the options' results
// but not the variable bound to DESCRIPTION, which is why descriptions is emptied separately. The
// next call on the same thread empties what this reference shows, so the values have to be copied
// out first, as ParseOptions does.
Grammar& FreshGrammar()
{
    thread_local Grammar g;
    g.app.clear();
    g.descriptions.clear();
    return g;
}

// CLI11 splits the line; the values are taken as text and checked after, so that each error is
// said in one line of our own and -h wins over errors in values.
void Split(Grammar& g, const std::vector<std::string>& args)
{
    RefuseEmptyValues(g.app, args);
    RefuseMissingValues(g.app, args);
    try {
        // parse() on a vector takes the arguments last first, hence the reverse iterators.
        g.app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ArgumentMismatch& e) {
        // Out of arguments: an option that takes a value came last.
        if (const CLI::Option* opt = args.empty() ? nullptr : g.app.get_option_no_throw(args.back()))
            throw UsageError(opt->get_name() + " needs a value");
        throw UsageError(e.what());
    } catch (const CLI::Error& e) {
        throw UsageError(e.what());
    }
}

// Flags given a value, unknown options and a second description.
void RefuseStrays(const Grammar& g)
{
    // A flag given a value ("--strict=1") keeps it as its result.
    for (const CLI::Option* f : g.flags)
        for (const std::string& r : f->results())
            if (r != "true")
                throw UsageError(f->get_name() + " takes no value");
    // Of "--foo=3" only "--foo" is named. Cutting "--=x" at its "=" would leave just "--", so that
    // one is quoted whole.
    for (const std::string& extra : g.app.remaining())
        if (extra != "--") // the end of the options is listed too
            throw UsageError("unknown option '" + (extra.starts_with("--=") ? extra : OptionName(extra)) + "'");
    if (g.descriptions.size() > 1)
        throw UsageError("more than one description given ('" + g.descriptions[0] + "', '" + g.descriptions[1] +
                         "')");
}

// Collects the outputs asked for in the order of the OutputKinds() table, not of the command line.
// Each keeps its row number as Kind, by which RequireRun looks the row up again. A flag output is
// added once however often it is given, while a path option given twice is refused.
std::vector<ChosenOutput> ChosenOutputs(const Grammar& g)
{
    std::vector<ChosenOutput> chosen;
    for (std::size_t i = 0; i < g.outputs.size(); ++i) {
        if (OutputKinds()[i].Takes == OutputValue::None) {
            if (g.outputs[i]->count() > 0)
                chosen.push_back({i, {}});
        } else if (const std::vector<std::string>& given = g.outputs[i]->results(); given.size() > 1) {
            // Each output writes one file: which of two to write, or to check, is no guess to make.
            throw UsageError(std::string(OutputKinds()[i].Option) + " given twice ('" + given[0] + "', '" + given[1] +
                             "')");
        } else if (std::string value = Last(g.outputs[i]); !value.empty()) {
            chosen.push_back({i, std::move(value)});
        }
    }
    return chosen;
}

// Splits each --set at its first "=", keeping the order given. "Caption=a=b" becomes Caption with
// the value "a=b", "Caption=" gives an empty value, and "=b" is refused for want of a name.
// Whether the property exists is not checked here.
std::vector<std::pair<std::string, std::string>> Sets(const CLI::Option* set)
{
    std::vector<std::pair<std::string, std::string>> sets;
    for (const std::string& pair : set->results()) {
        const auto eq = pair.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("--set takes PROP=VALUE, not '" + pair + "'");
        sets.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    }
    return sets;
}

// --dither's MODE: fs, ordered, threshold or threshold=N.
void ParseDither(const std::string& text, Options& o)
{
    if (text == "fs" || text == "ordered" || text == "threshold") {
        // Stored as a number: 0 for threshold, 1 for fs, 2 for ordered. Plain "threshold" leaves
        // o.Threshold at its initial value.
        o.Dither = text == "fs" ? 1 : text == "ordered" ? 2 : 0;
        return;
    }
    if (!text.starts_with("threshold="))
        throw UsageError("--dither takes fs, ordered or threshold[=N], not '" + text + "'");
    o.Dither = 0;
    // substr(10) skips "threshold=", so "threshold=200" stores 200. ParseCount refuses an empty
    // rest and a number above 255.
    o.Threshold = static_cast<int>(ParseCount("--dither threshold", text.substr(10), 255));
}

// What a run needs beyond valid options: a description, an output, and --check for its settings.
void RequireRun(const Options& o)
{
    if (o.Outputs.empty())
        throw UsageError("no output: give " + OutputList("or"));
    const bool check = std::any_of(o.Outputs.begin(), o.Outputs.end(),
                                   [](const ChosenOutput& c) { return OutputKinds()[c.Kind].Option == "--check"; });
    // Only a tolerance above 0 asks for --check: "--tolerance 0" passes alone.
    if (!check && (o.Update || o.Tolerance > 0))
        throw UsageError(std::string(o.Update ? "--update" : "--tolerance") + " needs --check");
    const bool video = std::any_of(o.Outputs.begin(), o.Outputs.end(),
                                   [](const ChosenOutput& c) { return OutputKinds()[c.Kind].Option == "--video"; });
    if (!video && o.Lossless)
        throw UsageError("--lossless needs --video");
    if (o.Fps > 0 && !o.Trace.empty())
        throw UsageError("--fps does not go with --trace: a trace's frames are its changes");
}

// What needs --trace or --framebuffer, named when given without either.
void RefuseWithoutInput(const Grammar& g)
{
    if (g.panel->count() > 0)
        throw UsageError("--panel needs --trace or --framebuffer");
    if (g.rom->count() > 0 || g.pinMap->count() > 0)
        throw UsageError(std::string(g.rom->count() > 0 ? "--rom" : "--pin-map") + " needs --trace");
    if (g.layout->count() > 0)
        throw UsageError("--layout needs --framebuffer");
}

// --layout's NAME as a TFrameBufferLayout.
int ParseLayout(const std::string& name)
{
    // Tries the six layout values 0 to 5 and returns the number of the one whose LayoutName
    // matches. A further layout would need a higher bound here and a place in the message below.
    for (int i = 0; i < 6; ++i)
        if (LayoutName(static_cast<TFrameBufferLayout>(i)) == name)
            return i;
    throw UsageError("unknown layout '" + name + "' (mono1-msb, mono1-lsb, mono1-pages, grey2, grey4 or grey8)");
}

// The panel of --trace or --framebuffer, and what only some panels take.
void PanelOptions(const Grammar& g, Options& o)
{
    // Relies on TraceOptions having set Panel, Trace and FrameBuffer. The name is looked up among
    // the graphic panels first, and the rules below turn on that answer: a framebuffer needs a
    // graphic panel, and a graphic panel takes no --rom.
    const bool graphic = devices::FindGraphicPanel(o.Panel) != nullptr;
    if (!graphic && !devices::FindCharacterPanel(o.Panel))
        throw UsageError("unknown panel '" + o.Panel + "' (one of " + devices::CharacterPanelNames() + ", " +
                         GraphicPanelList("") + ")");
    if (!o.FrameBuffer.empty() && !graphic)
        throw UsageError("--framebuffer needs a graphic panel, not the character LCD '" + o.Panel + "'");
    if (graphic && g.rom->count() > 0)
        throw UsageError("--rom is for character LCD panels, not '" + o.Panel + "'");
    if (!o.Trace.empty() && g.layout->count() > 0)
        throw UsageError("--layout needs --framebuffer");
}

// --trace or --framebuffer and what goes with them: a panel and a ROM that exist, and no
// description beside them.
void TraceOptions(const Grammar& g, Options& o)
{
    o.Trace = Last(g.trace);
    o.FrameBuffer = Last(g.frameBuffer);
    if (o.Trace.empty() && o.FrameBuffer.empty())
        return RefuseWithoutInput(g);
    if (!o.Trace.empty() && !o.FrameBuffer.empty())
        throw UsageError("--trace and --framebuffer exclude each other");
    const char* input = o.Trace.empty() ? "--framebuffer" : "--trace";
    if (!g.descriptions.empty())
        throw UsageError(std::string(input) + " takes the place of a description; '" + g.descriptions[0] +
                         "' given as well");
    // Without --panel a trace keeps the panel Options starts with, while a framebuffer gets a
    // graphic one, since PanelOptions accepts no character LCD for it.
    if (g.panel->count() > 0)
        o.Panel = Last(g.panel);
    else if (!o.FrameBuffer.empty())
        o.Panel = "ssd1306-128x64";
    if (g.rom->count() > 0)
        o.Rom = Last(g.rom);
    o.PinMap = g.pinMap->count() > 0 ? Last(g.pinMap) : std::string();
    if (!o.FrameBuffer.empty() && g.pinMap->count() > 0)
        throw UsageError("--pin-map needs --trace");
    // A trace file names its pins itself: a map beside one would be dropped unsaid.
    const std::string ext = std::filesystem::path(o.Trace).extension().string();
    // --framebuffer with a pin map was refused above, so o.Trace is the file in question here. The
    // extension is compared as written: ".vcd" and ".VCD" pass, ".Vcd" does not.
    if (g.pinMap->count() > 0 && ext != ".vcd" && ext != ".VCD")
        throw UsageError("--pin-map is for a VCD file (.vcd), not '" + o.Trace + "'");
    if (g.layout->count() > 0)
        o.Layout = ParseLayout(Last(g.layout));
    PanelOptions(g, o);
    // Checked with or without --rom. A graphic panel arrives with the ROM Options starts with, as
    // PanelOptions refuses --rom for it.
    if (!devices::CharacterRomFromName(o.Rom))
        throw UsageError("unknown ROM '" + o.Rom + "' (A00 or A02)");
}

// --crop: its dots, and one display to take them from.
void CropOption(const Grammar& g, Options& o)
{
    if (g.crop->count() == 0)
        return;
    o.Crop = ParseCrop(Last(g.crop));
    if (o.All)
        throw UsageError("--crop takes the dots of one display, not of --all's picture");
}

} // namespace

const char* const kUsageHint = " (dotlume-render --help shows the usage)";

std::string DisplayName(const std::string& source) { return source == "-" ? "<stdin>" : source; }

std::string UsageText()
{
    std::string text = Usage();
    text += "\nProperties for --set, with the values they take and their defaults:\n";
    std::vector<const TPropertyInfo*> properties;
    std::size_t column = 0;
    for (const TPropertyInfo& p : DisplayClass().Properties) {
        properties.push_back(&p);
        // Two blanks before the name and two after it: a longest name of 12 characters makes the
        // column 16.
        column = std::max(column, p.Name.size() + 4);
    }
    std::sort(properties.begin(), properties.end(),
              [](const TPropertyInfo* a, const TPropertyInfo* b) { return a->Name < b->Name; });
    for (const TPropertyInfo* p : properties) {
        AppendEntry(text, column, std::string(p->Name), KindText(*p) + "; default " + DefaultText(*p, p->Default));
    }
    return text;
}

// Throws UsageError at the first rule broken, so the order of the steps decides which message a
// line with several errors gets. Strays and single values come first, then the input, then what a
// run needs. Values leave the grammar as copies in o, because the next call on this thread clears
// it.
Options ParseOptions(const std::vector<std::string>& args)
{
    Grammar& g = FreshGrammar();
    Split(g, args);
    Options o;
    o.Help = g.help->count() > 0;
    // Returns before the values are checked, so "--ticks x -h" still shows the help. A missing
    // value is different: Split has already refused it.
    if (o.Help)
        return o;
    RefuseStrays(g);
    o.Version = g.version->count() > 0;
    o.Strict = g.strict->count() > 0;
    o.Update = g.update->count() > 0;
    o.All = g.all->count() > 0;
    o.Display = Last(g.display);
    o.Theme = Last(g.theme);
    o.Outputs = ChosenOutputs(g);
    // count() is asked first because Last gives "" for an absent option, which ParseCount would
    // refuse; the field then keeps its initial value.
    if (g.ticks->count() > 0)
        o.Ticks = ParseCount("--ticks", Last(g.ticks), kMaxTicks);
    if (g.tolerance->count() > 0)
        o.Tolerance = ParseCount("--tolerance", Last(g.tolerance), UINT32_MAX);
    o.Lossless = g.lossless->count() > 0;
    if (g.fps->count() > 0) {
        o.Fps = ParseCount("--fps", Last(g.fps), 1000);
        // ParseCount accepts 0, so it is refused here; RequireRun can then take an Fps above 0 as
        // the sign that --fps was given.
        if (o.Fps == 0)
            throw UsageError("--fps takes 1 to 1000 frames a second");
    }
    o.Sets = Sets(g.set);
    o.Bitmap = Last(g.bitmap);
    if (g.dither->count() > 0) {
        if (o.Bitmap.empty())
            throw UsageError("--dither needs --bitmap");
        ParseDither(Last(g.dither), o);
    }
    if (!o.Theme.empty() && o.Theme != "list" && !FindTheme(o.Theme))
        throw UsageError("unknown theme '" + o.Theme + "' (--theme list prints the themes)");
    // These two render nothing, so neither a description nor an output is asked for. The values
    // above were checked all the same: "--version --ticks x" is an error.
    if (o.Version || o.Theme == "list")
        return o;
    TraceOptions(g, o);
    if (g.descriptions.empty() && o.Trace.empty() && o.FrameBuffer.empty())
        throw UsageError("no description given");
    if (!o.Trace.empty() || !o.FrameBuffer.empty())
        o.Description = o.Trace.empty() ? o.FrameBuffer : o.Trace;
    else
        o.Description = g.descriptions[0];
    if (o.Description.empty())
        throw UsageError("the description's path is empty");
    RequireRun(o);
    CropOption(g, o);
    return o;
}

} // namespace dotlume::render
