#include "Tools/Run.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "Devices/GraphicPanels.h"
#include "Dotlume/Themes.h"
#include "Dotlume/Version.h"
#include "Image/Image.h"
#include "Image/Import.h"
#include "Tools/Crop.h"
#include "Tools/Options.h"
#include "Tools/Progress.h"
#include "Tools/Renderer.h"
#include "Tools/Sinks.h"
#include "Tools/Terminal.h"

namespace dotlume::render {

namespace {

// What needs no description: the help, the version and the list of themes.
std::optional<int> ShowInformation(const Options& o)
{
    if (o.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (o.Version) {
        std::puts("dotlume-render " DOTLUME_VERSION);
        return 0;
    }
    if (o.Theme == "list") {
        for (const TTheme& t : Themes())
            std::printf("%-12s %s\n", std::string(t.Name).c_str(), std::string(t.Summary).c_str());
        return 0;
    }
    return std::nullopt;
}

// A custom dot size only counts under pixCustom: said once per property, after all the sets,
// since a later --set PixelSize=pixCustom makes it count.
void WarnOfIdleSets(const Options& o, const TDotlume& display)
{
    if (display.PixelSize() == pixCustom)
        return;
    std::vector<std::string> warned;
    for (const auto& [property, value] : o.Sets) {
        std::string lower = property;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if ((lower != "pixelwidth" && lower != "pixelheight") ||
            std::find(warned.begin(), warned.end(), lower) != warned.end())
            continue;
        warned.push_back(lower);
        std::fprintf(stderr, "dotlume-render: %s: warning: --set %s has no effect: PixelSize is %s, not pixCustom\n",
                     DisplayName(o.Description).c_str(), property.c_str(),
                     std::string(kPixelSizeNames[static_cast<std::size_t>(display.PixelSize())]).c_str());
    }
}

// The picture of --bitmap as the display's bitmap, and shown.
void LoadBitmap(TDotlume& display, const Options& o)
{
    TImportOptions import;
    import.Dither = static_cast<TDither>(o.Dither);
    import.Threshold = o.Threshold;
    const TBitmap picture = ImportBitmap(o.Bitmap, import);
    display.SetBitmap(&picture);
    if (display.DisplayMode() == dmText)
        display.SetDisplayMode(dmBitmap);
}

// A panel of --trace or --framebuffer: a character LCD on a display of the LCD look, or a
// graphic panel that gives a new display its own, as a description.
std::string TraceDescription(const Options& o)
{
    if (devices::FindGraphicPanel(o.Panel)) {
        const nlohmann::ordered_json d = {
            {"components",
             {{{"name", "Panel"}, {"class", "TDotlume"}},
              {{"name", "Oled"},
               {"class", "TGraphicPanelController"},
               {"properties", {{"Panel", o.Panel}, {"Display", "Panel"}}}}}}};
        return d.dump();
    }
    const nlohmann::ordered_json d = {
        {"components",
         {{{"name", "Panel"}, {"class", "TDotlume"}, {"properties", {{"Theme", "lcd-green"}, {"PixelSize", "pix3x3"}}}},
          {{"name", "Lcd"},
           {"class", "TLcdController"},
           {"properties", {{"Panel", o.Panel}, {"Rom", o.Rom}, {"Display", "Panel"}}}}}}};
    return d.dump();
}

// The display picked, its trace, its theme, its sets and its bitmap applied.
void Prepare(Renderer& r, const Options& o)
{
    r.Load(o.Display, o.All);
    if (!o.Trace.empty())
        r.PlayTrace(o.Trace, o.PinMap);
    if (!o.FrameBuffer.empty())
        r.ShowFrameBuffer(o.FrameBuffer, static_cast<TFrameBufferLayout>(o.Layout));
    if (!o.Theme.empty())
        r.Set("Theme", o.Theme);
    for (const auto& [property, value] : o.Sets)
        r.Set(property, value);
    WarnOfIdleSets(o, r.Display());
    if (!o.Bitmap.empty())
        LoadBitmap(r.Display(), o);
}

// The pixels of --crop's dots, from the grid the display fits to.
std::optional<TRect> CropRectOf(Renderer& r, const Options& o)
{
    if (!o.Crop)
        return std::nullopt;
    r.Display().CalcGrid();
    try {
        return CropPixels(r.Display(), *o.Crop);
    } catch (const ToolError& e) {
        throw ToolError(DisplayName(o.Description) + ": " + e.what());
    }
}

struct Ran {
    RunEnd End;
    Frame Last;
    std::size_t Frames = 0;
};

// Every frame to every sink, with a line of progress on a terminal that shows no picture.
Ran RunFrames(Renderer& r, const Options& o, Sinks& sinks, const std::optional<TRect>& crop)
{
    Ran ran;
    Progress progress(stderr, ::isatty(STDERR_FILENO) == 1 && !sinks.UseTerminal(), o.Ticks,
                      sinks.WriteEveryFrame());
    r.SetBeforeMessage([&progress] { progress.Clear(); });
    ran.End = r.Run(o.Ticks, [&](const Frame& painted) {
        // A cropped frame's changes are left for the sinks to find.
        const Frame f = crop ? Frame{Cropped(painted.Image, *crop), painted.DelayMs, std::nullopt} : painted;
        sinks.Add(f);
        ran.Last = f;
        ++ran.Frames;
        progress.Update(static_cast<std::uint32_t>(ran.Frames - 1), ran.Frames);
    }, o.Fps);
    progress.Finish();
    r.SetBeforeMessage({});
    sinks.Finish(ran.Last);
    return ran;
}

// A run that ended before its ticks says why.
void SayHowItEnded(const Options& o, Renderer& r, const Ran& ran)
{
    const std::string shown = DisplayName(o.Description);
    const std::string written = std::to_string(ran.Frames) + (ran.Frames == 1 ? " frame" : " frames") + " written";
    if (ran.End.NotTicking && o.All)
        std::fprintf(stderr, "dotlume-render: %s: no display's animation ticks; %s\n", shown.c_str(), written.c_str());
    else if (ran.End.NotTicking)
        std::fprintf(stderr, "dotlume-render: %s: the animation does not tick (%s); %s\n", shown.c_str(),
                     r.Display().AnimationDelay() == 0 ? "AnimationDelay is 0" : "its timer is not running",
                     written.c_str());
    else if (ran.End.Stopped && ran.End.Ticks < o.Ticks)
        std::fprintf(stderr, "dotlume-render: %s: the animation stopped by itself after %u of %u ticks; %s\n",
                     shown.c_str(), ran.End.Ticks, o.Ticks, written.c_str());
}

// With --strict, errors in ticks fail the run.
int StrictCode(const Options& o, Renderer& r)
{
    if (r.TickErrors() == 0 || !o.Strict)
        return 0;
    std::fprintf(stderr, "dotlume-render: %s: %zu %s in animation ticks (--strict)\n",
                 DisplayName(o.Description).c_str(), r.TickErrors(), r.TickErrors() == 1 ? "error" : "errors");
    return 1;
}

int Render(const Options& o, Sinks& sinks)
{
    const bool panel = !o.Trace.empty() || !o.FrameBuffer.empty();
    Renderer r(o.Description, panel ? TraceDescription(o) : ReadDescription(o.Description));
    Prepare(r, o);
    const std::optional<TRect> crop = CropRectOf(r, o);
    // Every output is opened before the run, so that a path that cannot be written fails at
    // once, and before the frames of an earlier run go.
    sinks.Open();
    const Ran ran = RunFrames(r, o, sinks, crop);
    SayHowItEnded(o, r, ran);
    const int code = StrictCode(o, r);
    return std::max(code, sinks.Verdict(ran.Last));
}

} // namespace

int RunTool(const std::vector<std::string>& args)
{
    // Picture files named in descriptions and by --bitmap.
    InstallImageLoader();
    Options o;
    Sinks sinks;
    try {
        o = ParseOptions(args);
        if (!o.Help) {
            sinks = Sinks(o);
            sinks.CheckPaths();
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "dotlume-render: %s%s\n", e.what(), kUsageHint);
        return 2;
    }
    if (const std::optional<int> code = ShowInformation(o))
        return *code;
    try {
        // The sinks go before any message below: unwritten outputs removed, the terminal back.
        Sinks running = std::move(sinks);
        return Render(o, running);
    } catch (const TerminalView::Interruption& interruption) {
        std::fflush(stdout);
        ::raise(interruption.Signal);
        return 128 + interruption.Signal;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "dotlume-render: %s\n", e.what());
    } catch (const EImageError& e) {
        std::fprintf(stderr, "dotlume-render: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dotlume-render: %s: %s\n", DisplayName(o.Description).c_str(), e.what());
    }
    return 1;
}

} // namespace dotlume::render
