#include "Tools/Renderer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "Dotlume/Description.h"

namespace dotlume::render {

namespace {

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

} // namespace

std::string ReadDescription(const std::string& path)
{
    const std::string shown = DisplayName(path);
    int fd = 0;
    if (path != "-") {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw ToolError(shown + ": cannot open: " + std::strerror(errno));
    }
    struct Close {
        int Fd;
        ~Close()
        {
            if (Fd != 0)
                ::close(Fd);
        }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        throw ToolError(shown + ": is a directory, not a description");
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ToolError(shown + ": cannot read: " + std::strerror(errno));
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxDescriptionSize)
            throw ToolError(shown + ": the description is larger than " + std::to_string(kMaxDescriptionSize >> 20) +
                            " MiB");
    }
    return text;
}

Renderer::Renderer(std::string source, std::string text)
    : source_(DisplayName(source)), text_(std::move(text)), services_(std::make_shared<TServices>()),
      clock_(services_->ManualClock()), timers_(std::make_shared<TChosenTimerService>(clock_.shared_from_this()))
{
    services_->SetTimerService(timers_);
    TApplication& app = services_->Application();
    app.SetMessageDlgHandler([this](const TMessageDlgCall& call) {
        if (beforeMessage_)
            beforeMessage_();
        std::fprintf(stderr, "dotlume-render: %s: message: %s\n", source_.c_str(), call.Text.c_str());
        return mrOk;
    });
    // An error in a tick (a script argument that is no integer) is shown and the run goes on,
    // as the display does in a program; said in English after where it was (the component's own
    // text is what a program's message box shows).
    app.SetOnException([this](const std::exception& error, const std::string&) {
        ++tickErrors_;
        std::string where = source_ + ": ";
        // With --all, the displays that tick at this instant; several are named together.
        std::vector<TDotlume*> ticking = dueNow_;
        if (ticking.empty() && display_)
            ticking.push_back(display_);
        for (std::size_t i = 0; i < ticking.size(); ++i) {
            where += ticking[i]->Name();
            if (const TVEDIridozav* a = ticking[i]->VEDIridozav()) {
                // The line that failed stays current; one outside the script ran as line 0.
                int line = a->CurrentLine();
                if (line < 0 || line >= a->Code().Count())
                    line = 0;
                where += ": " + a->Name() + " line " + std::to_string(line);
            }
            where += i + 1 < ticking.size() ? " or " : ": ";
        }
        if (beforeMessage_)
            beforeMessage_();
        std::fprintf(stderr, "dotlume-render: %s%s\n", where.c_str(), EnglishMessage(error).c_str());
    });
}

Renderer::~Renderer() = default;

void Renderer::Load(const std::string& displayName, bool all)
{
    const TServicesScope scope(services_);
    auto root = std::make_unique<TComponent>(nullptr);
    std::vector<TComponent*> loaded;
    try {
        loaded = LoadDescription(text_, root.get());
    } catch (const std::exception& e) {
        throw ToolError(source_ + ": " + e.what());
    }
    for (TComponent* c : loaded) {
        auto* d = dynamic_cast<TDotlume*>(c);
        if (!d)
            continue;
        if (all)
            all_.push_back(d);
        if (!display_ && (displayName.empty() || d->Name() == displayName))
            display_ = d;
    }
    if (!display_)
        throw ToolError(source_ + (displayName.empty() ? ": holds no TDotlume"
                                                       : ": holds no TDotlume named '" + displayName + "'"));
    if (all_.empty())
        timers_->Choose(display_->AnimationTimer());
    for (TDotlume* d : all_)
        timers_->Choose(d->AnimationTimer());
    timers_->Chosen();
    root_ = std::move(root);
}

void Renderer::Set(const std::string& property, const std::string& value)
{
    const TServicesScope scope(services_);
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
    const TServicesScope scope(services_);
    if (!all_.empty())
        return RunAll(ticks, sink);
    RunEnd end;
    sink(PaintFrame());
    if (ticks == 0)
        return end;
    display_->SetAnimationEnabled(true);
    for (; end.Ticks < ticks; ++end.Ticks) {
        std::uint64_t due = 0;
        if (!clock_.NextDue(display_->AnimationTimer(), due)) {
            end.NotTicking = true; // not armed: a delay of 0 never ticks
            break;
        }
        clock_.Advance(due - clock_.Now());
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
    std::uint64_t earliest = UINT64_MAX;
    for (TDotlume* d : all_) {
        std::uint64_t t = 0;
        if (!clock_.NextDue(d->AnimationTimer(), t) || t > earliest)
            continue;
        if (due && t < earliest)
            due->clear();
        earliest = t;
        if (due)
            due->push_back(d);
    }
    return earliest;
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
        std::vector<TDotlume*> due;
        const std::uint64_t at = NextDue(&due);
        if (at == UINT64_MAX) {
            end.NotTicking = true;
            break;
        }
        dueNow_ = due;
        clock_.Advance(at - clock_.Now());
        dueNow_.clear();
        sink(ComposedFrame());
        if (std::none_of(all_.begin(), all_.end(), [](const TDotlume* d) { return d->AnimationEnabled(); })) {
            end.Stopped = true;
            ++end.Ticks;
            break;
        }
    }
    return end;
}

} // namespace dotlume::render
