// dotlume-view: shows the displays of a component description live, as the file is edited.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include "Devices/CharacterPanels.h"
#include "Devices/GraphicPanels.h"
#include "Devices/CharacterRom.h"
#include "Dotlume/Themes.h"
#include "Dotlume/Version.h"
#include "Viewer/SceneView.h"
#include "Viewer/ViewerSession.h"
#include "Viewer/ViewerWindow.h"

namespace {

// The graphic panels' names, for the usage (in lines after indent) and its errors (one line).
std::string GraphicPanelNames(const std::string& indent = {})
{
    // text holds the finished lines and line the one being filled. Without an indent nothing wraps
    // and all names end up in line.
    std::string text, line;
    const auto names = dotlume::devices::GraphicPanelNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string word = std::string(names[i]) + (i + 1 < names.size() ? "," : "");
        // Wraps before a word that would pass column 88. With an indent of 20 and 60 characters in
        // the line, a word of 7 with its space just fits at 88 and one of 8 starts a new line. A
        // word too long for any line still gets one of its own, since an empty line is never
        // broken.
        if (!indent.empty() && !line.empty() && indent.size() + line.size() + 1 + word.size() > 88) {
            text += line + "\n" + indent;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return text + line;
}

std::string UsageText()
{
    // The ranges and defaults in this text are written by hand, apart from the panel names and dot
    // styles. Change them together with Options and the checks in Parse.
    return "usage: dotlume-view [OPTIONS] [DESCRIPTION]\n"
    "Shows the displays of a component description live, as the file is edited.\n"
    "\n"
    "Every display stands at its place and runs its animation; each save is shown anew.\n"
    "\n"
    "  DESCRIPTION        a component description file; shown again at each save, and when it\n"
    "                     does not load, its error with the line and column, over the last\n"
    "                     description that did\n"
    "  --trace FILE       show a trace or VCD file of a character LCD or graphic panel instead\n"
    "                     of a description, played on the viewer's clock; shown again at each\n"
    "                     save\n"
    "  --panel NAME       the panel of --trace (default 16x2): " + dotlume::devices::CharacterPanelNames() + ",\n"
    "                     " + GraphicPanelNames("                     ") + "\n"
    "  --rom A00|A02      the character ROM of --trace (default A00)\n"
    "  --zoom N           show each pixel as N by N (1 to 16, default 2)\n"
    "  --theme NAME       show every display in a theme; --theme list prints the themes\n"
    "  --dot-style STYLE  " + dotlume::view::DotStyleList() + ", for every display\n"
    "  --speed FACTOR     run the animations this many times as fast (default 1)\n"
    "  --fps N            show N frames a second (1 to 1000), each moving the clock by a\n"
    "                     frame's time however long it took, and repaint what is still fading\n"
    "  --paused           start paused\n"
    "  --screenshot FILE  save a picture of the window as PNG after --after milliseconds\n"
    "                     of playing, then quit\n"
    "  --after MS         with --screenshot: how long to play first (default 1000)\n"
    "  --export FILE      write the displays to FILE without a window, then quit: .png the\n"
    "                     first frame; .gif, .webp, .webm, .mp4 or .mkv the first --seconds\n"
    "                     of the animation on the board's clock, each frame for its delay\n"
    "  --seconds S        with --export: how long (0.001 to 3600, default 5)\n"
    "  --display NAME     with --export: that display alone, not every display at its place\n"
    "  --help, -h         show this text\n"
    "  --version          show the version\n"
    "\n"
    "Keys: Space plays and pauses, . runs one tick, Ctrl++ and Ctrl+- zoom, F5 reloads.\n"
    "Ctrl+E exports the frame as PNG, Ctrl+G the next ticks as an animated GIF, Ctrl+Shift+E\n"
    "the next seconds as GIF, WebP or video.\n"
    "Exit status 0: the window was closed, or the screenshot or export written.\n"
    "Exit status 1: the screenshot or export could not be written, or the file not shown.\n"
    "Exit status 2: a usage error, said in one line.\n"
    "\n"
    "Examples:\n"
    "  dotlume-view /usr/share/doc/Dotlume/examples/board.json\n"
    "  dotlume-view --theme led-amber --zoom 3 /usr/share/doc/Dotlume/Main/Form1.json\n"
    "  dotlume-view --export board.webm --seconds 10 /usr/share/doc/Dotlume/examples/board.json\n";
}

// What the command line asked for, filled by Parse. An empty string means the option was not
// given, so options for which that would be ambiguous refuse an empty value.
struct Options {
    std::string Description;
    std::string Trace;
    std::string Panel = "16x2";
    std::string Rom = "A00";
    int Zoom = 2;
    // Empty leaves the theme as described. "list" is no theme but a request, which main answers
    // before any session exists.
    std::string Theme;
    std::optional<dotlume::TDotStyle> DotStyle;
    double Speed = 1;
    // 0 means not given; --fps itself takes no less than 1.
    int Fps = 0;
    bool Paused = false;
    std::string Screenshot;
    int AfterMs = 1000;
    std::string Export; // a file to write instead of showing a window
    // Optional rather than preset to 5000, so that RequireExport can tell a --seconds that was
    // given from the default.
    std::optional<int> ExportMs; // 5 s when not given
    std::string ExportDisplay;
    bool Help = false;
    bool Version = false;
};

// Thrown anywhere in the parsing and caught once in main, which prints it in one line and exits
// with status 2.
struct UsageError {
    std::string Message;
};

// Accepts the text only if the whole of it is a number in range. "8x" yields 8 but stops at the x,
// so ptr is not end; a number too big for int sets ec; a leading plus or blank is refused by
// from_chars.
int ParseInt(const std::string& option, const std::string& text, int min, int max)
{
    int n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || ec != std::errc() || ptr != end || n < min || n > max)
        throw UsageError{option + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                         ", not '" + text + "'"};
    return n;
}

// --export, --seconds and --display.
void ParseExportOption(const std::string& option, const std::string& v, Options& o)
{
    if (option == "--export") {
        o.Export = v;
        // The format is judged by the extension alone, so a wrong one is refused before anything
        // is loaded.
        if (!dotlume::view::ExportFormatOf(QString::fromLocal8Bit(v)))
            throw UsageError{"--export writes " + dotlume::view::ExportExtensions().toStdString() + " files, not '" + v + "'"};
    } else if (option == "--seconds") {
        double s = 0;
        const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
        // The range is written as a negated "inside" test because from_chars reads "nan" as a
        // number, and every comparison with that is false; s < 0.001 || s > 3600 would let it
        // through. --speed is checked the same way.
        if (v.empty() || ec != std::errc() || ptr != v.data() + v.size() || !(s >= 0.001 && s <= 3600))
            throw UsageError{"--seconds takes 0.001 to 3600, not '" + v + "'"};
        // Always 1 to 3600000 after the check above, so it is never zero and fits an int.
        o.ExportMs = static_cast<int>(std::lround(s * 1000));
    } else {
        // Parse passes only the three export options here, so what is left is --display.
        o.ExportDisplay = v;
        if (v.empty())
            throw UsageError{"--display needs a name"};
    }
}

// What goes with --export, and what does not.
void RequireExport(const Options& o)
{
    // Called once all arguments are read, so --seconds may stand before --export on the command
    // line.
    if (o.Export.empty()) {
        if (o.ExportMs || !o.ExportDisplay.empty())
            throw UsageError{std::string(o.ExportMs ? "--seconds" : "--display") + " needs --export"};
        return;
    }
    if (!o.Screenshot.empty())
        throw UsageError{"--export and --screenshot: one of them at a time"};
    if (o.Description.empty() && o.Trace.empty())
        throw UsageError{"--export needs a description or --trace"};
}

// Writes o.Export from the session and says what went wrong; the exit status.
int RunExport(dotlume::view::ViewerSession& session, const Options& o)
{
    using namespace dotlume::view;
    if (!session.HasState())
        return 1; // its error is said already
    // -1 exports every display at its place, the same convention as the window's target list.
    int display = -1;
    if (!o.ExportDisplay.empty()) {
        const auto displays = session.Displays();
        std::string names;
        // Goes through the whole list even after a match, because the names are gathered for the
        // error below. Should two displays share the name, the later one is taken.
        for (std::size_t i = 0; i < displays.size(); ++i) {
            names += (i ? ", " : "") + displays[i]->Name();
            if (displays[i]->Name() == o.ExportDisplay)
                display = static_cast<int>(i);
        }
        if (display < 0) {
            std::fprintf(stderr, "dotlume-view: --display: no display is named '%s' (%s)\n", o.ExportDisplay.c_str(),
                         names.c_str());
            return 1;
        }
    }
    // 5000 is the default of 5 seconds that the usage text promises.
    const ExportResult r = session.Export(QString::fromLocal8Bit(o.Export), display, {euMilliseconds, o.ExportMs.value_or(5000)});
    if (!r.Ok) {
        std::fprintf(stderr, "dotlume-view: %s\n", r.Message.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

// Reads the arguments left to right and throws at the first that is wrong. A repeated option
// overwrites the earlier value, but a second description is an error. Rules between options wait
// until the loop is done.
Options Parse(const std::vector<std::string>& args)
{
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // a was bound before that and still names the option in messages. The value is taken as it
        // stands: after --trace, even "--paused" is a file name.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.Help = true;
        } else if (a == "--version") {
            o.Version = true;
        } else if (a == "--paused") {
            o.Paused = true;
        } else if (a == "--zoom") {
            o.Zoom = ParseInt(a, value(), 1, 16);
        } else if (a == "--fps") {
            o.Fps = ParseInt(a, value(), 1, 1000);
        } else if (a == "--after") {
            o.AfterMs = ParseInt(a, value(), 0, 600000);
        } else if (a == "--trace") {
            o.Trace = value();
        } else if (a == "--panel") {
            o.Panel = value();
            // A name may belong to either kind of panel. Checking it here makes a misspelling a
            // usage error that lists the choices, before any file is opened.
            if (!dotlume::devices::FindCharacterPanel(o.Panel) && !dotlume::devices::FindGraphicPanel(o.Panel))
                throw UsageError{"--panel: no panel is named '" + o.Panel + "' (" + dotlume::devices::CharacterPanelNames() +
                                 ", " + GraphicPanelNames() + ")"};
        } else if (a == "--rom") {
            o.Rom = value();
            if (!dotlume::devices::CharacterRomFromName(o.Rom))
                throw UsageError{"--rom takes A00 or A02, not '" + o.Rom + "'"};
        } else if (a == "--screenshot") {
            o.Screenshot = value();
            if (o.Screenshot.empty())
                throw UsageError{"--screenshot needs a file"};
        } else if (a == "--theme") {
            o.Theme = value();
            // "list" has to pass although no theme lookup finds it.
            if (o.Theme != "list" && !dotlume::FindTheme(o.Theme))
                throw UsageError{"--theme: no theme is named '" + o.Theme + "'"};
        } else if (a == "--dot-style") {
            const std::string& v = value();
            o.DotStyle = dotlume::view::DotStyleNamed(v);
            if (!o.DotStyle)
                throw UsageError{"--dot-style takes " + dotlume::view::DotStyleList() + ", not '" + v + "'"};
        } else if (a == "--speed") {
            const std::string& v = value();
            double s = 0;
            const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
            // The lower bound is exactly 1/64, or 0.015625, which the message gives rounded as
            // 0.016.
            if (v.empty() || ec != std::errc() || ptr != v.data() + v.size() || !(s >= 1.0 / 64 && s <= 64))
                throw UsageError{"--speed takes a factor from 0.016 to 64, not '" + v + "'"};
            o.Speed = s;
        } else if (a == "--export" || a == "--seconds" || a == "--display") {
            // All three take a value, so it is fetched here and the helper need not move the
            // index.
            ParseExportOption(a, value(), o);
        } else if (a.starts_with("-") && a != "-") {
            throw UsageError{"unknown option '" + a + "'"};
        } else if (o.Description.empty()) {
            o.Description = a;
        } else {
            throw UsageError{"one description at a time, not also '" + a + "'"};
        }
    }
    // Checked after the loop, because either of the two may come first.
    if (!o.Trace.empty() && !o.Description.empty())
        throw UsageError{"--trace takes the place of a description, not also '" + o.Description + "'"};
    RequireExport(o);
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    try {
        o = Parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "dotlume-view: %s (dotlume-view --help shows the usage)\n", e.Message.c_str());
        return 2;
    }
    // Help, version and the theme list are answered before any Qt application object exists, so
    // they work without a display. All arguments have been parsed by then, so a wrong one is
    // reported even next to --help.
    if (o.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (o.Version) {
        std::puts("dotlume-view " DOTLUME_VERSION);
        return 0;
    }
    if (o.Theme == "list") {
        // As dotlume-render lists them: the name, then what it looks like.
        for (const dotlume::TTheme& t : dotlume::Themes())
            std::printf("%-12s %s\n", std::string(t.Name).c_str(), std::string(t.Summary).c_str());
        return 0;
    }

    if (!o.Export.empty()) {
        // No window: no display server is needed.
        QCoreApplication app(argc, argv);
        // Declared after app, so it is destroyed before it, as Qt objects should be. The look is
        // set before opening, so it is in place when the file loads.
        dotlume::view::ViewerSession session;
        session.SetTheme(QString::fromStdString(o.Theme));
        session.SetDotStyle(o.DotStyle);
        const bool shown = o.Trace.empty() ? session.Open(QString::fromLocal8Bit(o.Description))
                                           : session.OpenTrace(QString::fromLocal8Bit(o.Trace), QString::fromStdString(o.Panel),
                                                               QString::fromStdString(o.Rom));
        // Relies on the session holding an error whenever opening returns false. RunExport then
        // finds no state and returns 1 without saying it again.
        if (!shown)
            std::fprintf(stderr, "dotlume-view: %s\n", session.Error()->Message.toLocal8Bit().constData());
        return RunExport(session, o);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("dotlume-view");
    // Declared before the window, which keeps a reference to it, so that the window is destroyed
    // first.
    dotlume::view::ViewerSession session;
    session.SetTheme(QString::fromStdString(o.Theme));
    session.SetDotStyle(o.DotStyle);
    session.SetSpeed(o.Speed);
    session.SetFrameRate(o.Fps);
    // At most one of this and the next open runs, since Parse refuses a trace together with a
    // description. With neither, the window shows its hint.
    if (!o.Trace.empty() && !session.OpenTrace(QString::fromLocal8Bit(o.Trace), QString::fromStdString(o.Panel),
                                               QString::fromStdString(o.Rom)))
        std::fprintf(stderr, "dotlume-view: %s\n", session.Error()->Message.toLocal8Bit().constData());
    // A failure does not end the program: the window opens with the error in it as well as on
    // stderr.
    if (!o.Description.empty() && !session.Open(QString::fromLocal8Bit(o.Description)))
        std::fprintf(stderr, "dotlume-view: %s\n", session.Error()->Message.toLocal8Bit().constData());
    dotlume::view::ViewerWindow window(session);
    window.SetZoom(o.Zoom);
    // Starts the session directly, not through the play button, so SyncControls has to follow to
    // make the button, speed and theme agree with it.
    if (!o.Paused)
        session.Play();
    window.SyncControls();
    window.show();
    // After show(), because only then does a visible load error count towards the height.
    window.FitToScene();

    int code = 0;
    // The time runs from here, so it includes any start-up before the event loop. The lambda
    // captures code, window and o by reference; all three live until main returns, after exec has
    // ended.
    if (!o.Screenshot.empty())
        QTimer::singleShot(o.AfterMs, &window, [&] {
            // Grabs the whole window, tool bars and status line included, not the scene alone.
            const dotlume::view::ExportResult written =
                dotlume::view::WritePngFile(window.grab().toImage(), QString::fromLocal8Bit(o.Screenshot));
            if (!written.Ok) {
                std::fprintf(stderr, "dotlume-view: %s\n", written.Message.toLocal8Bit().constData());
                code = 1;
            }
            QApplication::quit();
        });
    const int ran = QApplication::exec();
    // quit() ends the loop with 0, so a picture that could not be written shows only in code,
    // which therefore goes first.
    return code != 0 ? code : ran;
}
