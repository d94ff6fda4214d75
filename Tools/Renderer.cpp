#include "Tools/Renderer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Files.h"
#include "Dotlume/Description.h"
#include "Dotlume/Themes.h"
#include "Dotlume/Version.h"
#include "Tools/GifWriter.h"
#include "Tools/Output.h"
#include "Tools/Progress.h"
#include "Tools/Terminal.h"

namespace dotlume::render {

namespace fs = std::filesystem;

namespace {

std::string DisplayName(const std::string& source) { return source == "-" ? "<stdin>" : source; }

// Whether the value text begins as a JSON value would; a bare word does not.
bool StartsLikeJson(std::string_view v)
{
    const auto first = v.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return false;
    v.remove_prefix(first);
    const char c = v.front();
    if (c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9'))
        return true;
    for (std::string_view word : {"true", "false", "null"})
        if (v.starts_with(word)) {
            const std::string_view rest = v.substr(word.size());
            const bool partOfWord = !rest.empty() && (std::isalnum(static_cast<unsigned char>(rest.front())) ||
                                                       rest.front() == '_');
            if (!partOfWord)
                return true;
        }
    return false;
}

// VALUE of --set as description syntax: JSON as it stands, a bare word as a JSON string.
std::string AsJson(const std::string& value)
{
    try {
        const nlohmann::json parsed = nlohmann::json::parse(value);
        (void)parsed; // only whether it parses matters: the value goes on as written
        return value;
    } catch (const nlohmann::json::parse_error& e) {
        if (StartsLikeJson(value)) {
            std::string why = e.what();
            // Without the library's tag: "[json.exception.parse_error.101] parse error at ...".
            if (const auto tag = why.find("] "); why.starts_with("[json.") && tag != std::string::npos)
                why.erase(0, tag + 2);
            throw std::invalid_argument("not valid JSON: " + why);
        }
    }
    try {
        return nlohmann::json(value).dump();
    } catch (const nlohmann::json::type_error&) {
        throw std::invalid_argument("not valid UTF-8");
    }
}

constexpr char kFramePrefix[] = "frame-";
constexpr char kFrameSuffix[] = ".png";
constexpr std::size_t kFrameDigits = 6;

std::string FramePath(const std::string& dir, std::size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%06zu%s", kFramePrefix, index, kFrameSuffix);
    return (fs::path(dir) / name).string();
}

// A name this tool gives its frames: frame-NNNNNN.png.
bool IsFrameName(const std::string& name)
{
    const std::size_t prefix = sizeof kFramePrefix - 1, suffix = sizeof kFrameSuffix - 1;
    if (name.size() != prefix + kFrameDigits + suffix || !name.starts_with(kFramePrefix) ||
        !name.ends_with(kFrameSuffix))
        return false;
    return std::all_of(name.begin() + prefix, name.end() - suffix, [](char c) { return c >= '0' && c <= '9'; });
}

// The frames an earlier run left: regular files of the tool's frame names, and nothing else.
void RemoveOldFrames(const std::string& dir)
{
    std::error_code ec;
    std::vector<fs::path> old;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (IsFrameName(it->path().filename().string()) && it->symlink_status(ec).type() == fs::file_type::regular)
            old.push_back(it->path());
    if (ec)
        throw ToolError(dir + ": cannot list the directory: " + ec.message());
    for (const fs::path& p : old)
        if (!fs::remove(p, ec) && ec)
            throw ToolError(p.string() + ": cannot remove the frame of an earlier run: " + ec.message());
}

// The same file twice on the command line would overwrite a reference with the frame it is
// checked against, or one output with another.
void CheckPaths(const Options& o)
{
    std::vector<std::pair<std::string, std::string>> named; // option, path
    if (!o.Png.empty())
        named.emplace_back("--png", o.Png);
    if (!o.Gif.empty())
        named.emplace_back("--gif", o.Gif);
    if (!o.Check.empty()) {
        named.emplace_back("--check", o.Check);
        named.emplace_back("the difference picture of --check", o.Check + ".diff.png");
    }
    for (std::size_t i = 0; i < named.size(); ++i)
        for (std::size_t j = i + 1; j < named.size(); ++j)
            if (SameFile(named[i].second, named[j].second))
                throw UsageError(named[i].first + " and " + named[j].first + " name the same file ('" +
                                 named[i].second + "', '" + named[j].second + "')");
    if (!o.FramesDir.empty())
        for (const auto& [option, path] : named) {
            const fs::path p(path);
            if (IsFrameName(p.filename().string()) &&
                SameFile(p.parent_path().empty() ? "." : p.parent_path().string(), o.FramesDir))
                throw UsageError(option + " names a file of --frames ('" + path + "')");
        }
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

// The difference picture of an earlier failed check, which a pass makes wrong.
void RemoveStaleDiff(const std::string& diff)
{
    std::error_code ec;
    if (fs::symlink_status(diff, ec).type() == fs::file_type::regular && !fs::remove(diff, ec) && ec)
        throw ToolError(diff + ": cannot remove the difference picture of an earlier check: " + ec.message());
}

} // namespace

std::string ReadDescription(const std::string& path)
{
    const std::string shown = DisplayName(path);
    TFileText file = ReadWholeFile(path, kMaxDescriptionSize);
    switch (file.Error) {
    case reNone: return std::move(file.Text);
    case reOpen: throw ToolError(shown + ": cannot open: " + std::strerror(file.Errno));
    case reDirectory: throw ToolError(shown + ": is a directory, not a description");
    case reRead: throw ToolError(shown + ": cannot read: " + std::strerror(file.Errno));
    case reTooLarge: break;
    }
    throw ToolError(shown + ": the description is larger than " + std::to_string(kMaxDescriptionSize >> 20) + " MiB");
}

Renderer::Renderer(std::string source, std::string text)
    : source_(DisplayName(source)), text_(std::move(text)), board_(std::make_unique<TBoard>(tcChosen, source_)),
      clock_(board_->Clock())
{
    board_->SetOnMessage([this](const std::string& message) {
        if (beforeMessage_)
            beforeMessage_();
        std::fprintf(stderr, "dotlume-render: %s: message: %s\n", source_.c_str(), message.c_str());
    });
    // An error in a tick (a script argument that is no integer) is shown and the run goes on,
    // as the display does in a program; said in English after where it was (the component's own
    // text is what a program's message box shows). With --all, the displays that tick at that
    // instant are named together.
    board_->SetOnTickError([this](const TTickError& error) {
        if (beforeMessage_)
            beforeMessage_();
        std::fprintf(stderr, "dotlume-render: %s\n", error.Text().c_str());
    });
}

Renderer::~Renderer() = default;

void Renderer::Load(const std::string& displayName, bool all)
{
    try {
        board_->Load(text_);
    } catch (const std::exception& e) {
        throw ToolError(source_ + ": " + e.what());
    }
    display_ = board_->FindDisplay(displayName);
    if (!display_)
        throw ToolError(source_ + (displayName.empty() ? ": holds no TDotlume"
                                                       : ": holds no TDotlume named '" + displayName + "'"));
    if (all)
        all_ = board_->Displays();
    if (all_.empty())
        board_->Choose(*display_);
    for (TDotlume* d : all_)
        board_->Choose(*d);
    board_->Chosen();
}

void Renderer::Set(const std::string& property, const std::string& value)
{
    const TServicesScope scope(board_->SharedServices());
    try {
        SetDescribedProperty(*display_, property, AsJson(value));
    } catch (const std::exception& e) {
        throw ToolError(source_ + ": --set " + property + "=" + value + ": " + e.what());
    }
}

Frame Renderer::PaintFrame()
{
    display_->Paint();
    return {RgbImage::Of(display_->Surface()), display_->AnimationDelay()};
}

RunEnd Renderer::Run(std::uint32_t ticks, const std::function<void(const Frame&)>& sink)
{
    const TServicesScope scope(board_->SharedServices());
    if (!all_.empty())
        return RunAll(ticks, sink);
    RunEnd end;
    sink(PaintFrame());
    if (ticks == 0)
        return end;
    display_->SetAnimationEnabled(true);
    for (; end.Ticks < ticks; ++end.Ticks) {
        if (!board_->Step()) {
            end.NotTicking = true; // not armed: a delay of 0 never ticks
            break;
        }
        sink({RgbImage::Of(display_->Surface()), display_->AnimationDelay()});
        if (!display_->AnimationEnabled()) {
            end.Stopped = true;
            ++end.Ticks;
            break;
        }
    }
    return end;
}

RgbImage Renderer::Compose() const
{
    // The bounding box of what the window shows, from its corner.
    long long width = 0, height = 0;
    for (const TDotlume* d : all_)
        if (d->Visible()) {
            width = std::max(width, static_cast<long long>(d->Left()) + d->Surface().Width());
            height = std::max(height, static_cast<long long>(d->Top()) + d->Surface().Height());
        }
    if (width <= 0 || height <= 0)
        throw ToolError(source_ + ": --all: no visible display of any size to show");
    if (width > kMaxComposedSide || height > kMaxComposedSide || width * height > kMaxReadPixels)
        throw ToolError(source_ + ": --all: the displays span " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels, more than a picture may hold (" + std::to_string(kMaxComposedSide) +
                        " a side, " + std::to_string(kMaxReadPixels) + " in all)");
    RgbImage out;
    out.Width = static_cast<int>(width);
    out.Height = static_cast<int>(height);
    const TColor face = ColorToRGB(clBtnFace);
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(face), static_cast<std::uint8_t>(face >> 8),
                                 static_cast<std::uint8_t>(face >> 16)};
    out.Pixels.resize(static_cast<std::size_t>(width * height) * 3);
    for (std::size_t i = 0; i < out.Pixels.size(); ++i)
        out.Pixels[i] = rgb[i % 3];
    // In the order loaded, as the window stacks them: a later display covers an earlier one.
    for (const TDotlume* d : all_) {
        if (!d->Visible())
            continue;
        const RgbImage image = RgbImage::Of(d->Surface());
        const long long left = d->Left(), top = d->Top();
        const long long x0 = std::max(0LL, -left), y0 = std::max(0LL, -top);
        const long long x1 = std::min<long long>(image.Width, width - left);
        const long long y1 = std::min<long long>(image.Height, height - top);
        for (long long y = y0; x0 < x1 && y < y1; ++y) {
            const std::uint8_t* from = &image.Pixels[static_cast<std::size_t>((y * image.Width + x0) * 3)];
            std::uint8_t* to = &out.Pixels[static_cast<std::size_t>(((y + top) * width + x0 + left) * 3)];
            std::copy(from, from + (x1 - x0) * 3, to);
        }
    }
    return out;
}

std::uint64_t Renderer::NextDue(std::vector<TDotlume*>* due) const
{
    std::uint64_t at = 0;
    return board_->NextDue(at, due) ? at : UINT64_MAX;
}

Frame Renderer::ComposedFrame() const
{
    // Shown until the next display ticks; the display of the messages' when none will.
    const std::uint64_t next = NextDue(nullptr);
    const std::uint64_t delay = next == UINT64_MAX ? display_->AnimationDelay() : next - clock_.Now();
    return {Compose(), static_cast<std::uint32_t>(std::min<std::uint64_t>(delay, UINT32_MAX))};
}

RunEnd Renderer::RunAll(std::uint32_t ticks, const std::function<void(const Frame&)>& sink)
{
    RunEnd end;
    for (TDotlume* d : all_) {
        d->Paint();
        if (ticks > 0)
            d->SetAnimationEnabled(true);
    }
    sink(ComposedFrame());
    for (; end.Ticks < ticks; ++end.Ticks) {
        // A tick goes to the next instant any display is due at and fires those due then, each
        // once: the clock never jumps by a long delay past a short one's many ticks.
        if (!board_->Step()) {
            end.NotTicking = true;
            break;
        }
        sink(ComposedFrame());
        if (std::none_of(all_.begin(), all_.end(), [](const TDotlume* d) { return d->AnimationEnabled(); })) {
            end.Stopped = true;
            ++end.Ticks;
            break;
        }
    }
    return end;
}

int RunTool(const std::vector<std::string>& args)
{
    Options o;
    try {
        o = ParseOptions(args);
        if (!o.Help)
            CheckPaths(o);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "dotlume-render: %s%s\n", e.what(), kUsageHint);
        return 2;
    }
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
    std::optional<TerminalView> term;
    try {
        Renderer r(o.Description, ReadDescription(o.Description));
        r.Load(o.Display, o.All);
        if (!o.Theme.empty())
            r.Set("Theme", o.Theme);
        for (const auto& [property, value] : o.Sets)
            r.Set(property, value);
        WarnOfIdleSets(o, r.Display());

        // Every output is opened before the run, so that a path that cannot be written fails at
        // once, and before the frames of an earlier run go.
        if (!o.FramesDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(o.FramesDir, ec);
            if (ec)
                throw ToolError(o.FramesDir + ": cannot create the directory: " + ec.message());
        }
        std::optional<GifWriter> gif;
        if (!o.Gif.empty())
            gif.emplace(o.Gif);
        std::optional<OutputFile> png;
        if (!o.Png.empty())
            png.emplace(o.Png);
        if (!o.FramesDir.empty())
            RemoveOldFrames(o.FramesDir);
        Frame last;
        std::size_t count = 0;
        // The picture is the progress on a terminal it is shown in.
        Progress progress(stderr, ::isatty(STDERR_FILENO) == 1 && !o.Term, o.Ticks, gif || !o.FramesDir.empty());
        r.SetBeforeMessage([&progress] { progress.Clear(); });
        if (o.Term)
            term.emplace(stdout, QueryTerminalSize(STDOUT_FILENO));
        const RunEnd end = r.Run(o.Ticks, [&](const Frame& f) {
            if (!o.FramesDir.empty())
                WritePng(FramePath(o.FramesDir, count), f.Image);
            if (gif)
                gif->AddFrame(f.Image, f.DelayMs);
            if (term) {
                term->Show(f.Image, f.DelayMs);
                if (term->Interrupted())
                    throw TerminalView::Interruption{};
            }
            last = f;
            ++count;
            progress.Update(static_cast<std::uint32_t>(count - 1), count);
        });
        progress.Finish();
        r.SetBeforeMessage({});
        if (term)
            term->Restore();
        if (gif)
            gif->Close();
        if (png)
            WritePng(*png, last.Image);
        const std::string shown = DisplayName(o.Description);
        const std::string written = std::to_string(count) + (count == 1 ? " frame" : " frames") + " written";
        if (end.NotTicking && o.All)
            std::fprintf(stderr, "dotlume-render: %s: no display's animation ticks; %s\n", shown.c_str(),
                         written.c_str());
        else if (end.NotTicking)
            std::fprintf(stderr, "dotlume-render: %s: the animation does not tick (%s); %s\n", shown.c_str(),
                         r.Display().AnimationDelay() == 0 ? "AnimationDelay is 0" : "its timer is not running",
                         written.c_str());
        else if (end.Stopped && end.Ticks < o.Ticks)
            std::fprintf(stderr, "dotlume-render: %s: the animation stopped by itself after %u of %u ticks; %s\n",
                         shown.c_str(), end.Ticks, o.Ticks, written.c_str());
        int code = 0;
        if (r.TickErrors() > 0 && o.Strict) {
            std::fprintf(stderr, "dotlume-render: %s: %zu %s in animation ticks (--strict)\n", shown.c_str(),
                         r.TickErrors(), r.TickErrors() == 1 ? "error" : "errors");
            code = 1;
        }
        if (!o.Check.empty()) {
            const std::string diff = o.Check + ".diff.png";
            if (o.Update) {
                WritePng(o.Check, last.Image);
                RemoveStaleDiff(diff);
                return code;
            }
            const RgbImage reference = ReadPng(o.Check);
            const Comparison c = Compare(last.Image, reference);
            if (c.Differing > static_cast<long long>(o.Tolerance) || c.SizesDiffer) {
                std::string marked = "; nothing in common to mark";
                if (c.Compared > 0) {
                    WritePng(diff, c.Marked);
                    marked = "; marked in " + diff;
                }
                std::string what = std::to_string(c.Differing) + " of " + std::to_string(c.Compared) + " pixels differ";
                if (c.SizesDiffer)
                    what = "the frame is " + std::to_string(last.Image.Width) + "x" + std::to_string(last.Image.Height) +
                           ", the reference " + std::to_string(reference.Width) + "x" +
                           std::to_string(reference.Height) + "; " + what + " in the " +
                           std::to_string(c.Marked.Width) + "x" + std::to_string(c.Marked.Height) + " both have";
                if (o.Tolerance > 0 && !c.SizesDiffer)
                    what += " (" + std::to_string(o.Tolerance) + " allowed)";
                std::fprintf(stderr, "dotlume-render: %s: %s%s\n", o.Check.c_str(), what.c_str(), marked.c_str());
                return 1;
            }
            RemoveStaleDiff(diff);
        }
        return code;
    } catch (const TerminalView::Interruption&) {
        // The outputs are gone unwritten; the terminal back as it was, the signal ends the run.
        const int sig = term->Signal();
        term.reset();
        std::fflush(stdout);
        ::raise(sig);
        return 128 + sig;
    } catch (const ToolError& e) {
        if (term)
            term->Restore();
        std::fprintf(stderr, "dotlume-render: %s\n", e.what());
    } catch (const std::exception& e) {
        if (term)
            term->Restore();
        std::fprintf(stderr, "dotlume-render: %s: %s\n", DisplayName(o.Description).c_str(), e.what());
    }
    return 1;
}

} // namespace dotlume::render
