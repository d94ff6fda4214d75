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

#include "Devices/GraphicPanelController.h"
#include "Devices/LcdController.h"
#include "Dotlume/Description.h"
#include "Dotlume/Properties.h"
#include "Platform/Files.h"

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

// 0x followed by hexadecimal digits only.
bool IsHexWord(std::string_view v)
{
    return v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X') &&
           v.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string_view::npos;
}

// VALUE of --set as description syntax: JSON as it stands, a hexadecimal word as its number, a
// bare word as a JSON string.
std::string AsJson(const std::string& value)
{
    if (IsHexWord(value)) {
        // Too long for 64 bits: left to the reader, which says what the value may be.
        if (value.size() <= 18)
            return std::to_string(std::stoull(value.substr(2), nullptr, 16));
        return nlohmann::json(value).dump();
    }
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
    TFileText file = ReadWholeFile(path, kMaxDescriptionSize);
    switch (file.Error) {
    case reNone: return std::move(file.Text);
    case reOpen: throw ToolError(shown + ": cannot open: " + std::strerror(file.Errno));
    case reDirectory: throw ToolError(shown + ": is a directory, not a description");
    case reRead: throw ToolError(shown + ": cannot read: " + std::strerror(file.Errno));
    case reNotRegular: throw ToolError(shown + ": is no regular file, not a description"); // not asked for
    case reTooLarge: break;
    }
    throw ToolError(shown + ": the description is larger than " + std::to_string(kMaxDescriptionSize >> 20) + " MiB");
}

Renderer::Renderer(std::string source, std::string text)
    : source_(DisplayName(source)), text_(std::move(text)), board_(std::make_unique<TBoard>(tcChosen, source_)),
      clock_(board_->Clock())
{
    devices::RegisterDeviceClasses();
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
        // --help lists every property: one a description never stores (About) is set directly.
        const TClassInfo* k = ClassOf(*display_);
        const TPropertyInfo* p = k ? FindProperty(*k, property) : nullptr;
        if (p && !p->Stored)
            SetProperty(*display_, *p, nlohmann::json::parse(AsJson(value)));
        else
            SetDescribedProperty(*display_, property, AsJson(value));
    } catch (const std::exception& e) {
        throw ToolError(source_ + ": --set " + property + "=" + value + ": " + e.what());
    }
    // A panel that feeds the display holds its dots at the dot size and spacing set now.
    if (devices::TLcdController* lcd = FeedingController())
        lcd->FitDisplay();
    else if (devices::TGraphicPanelController* panel = FeedingPanel())
        panel->FitDisplay();
}

Frame Renderer::ShownFrame(std::uint32_t delayMs)
{
    Frame frame{RgbImage::Of(display_->Surface()), delayMs, std::nullopt};
    // Known from one paint to the next: none, or the one whose damage the display holds.
    const std::uint64_t presents = display_->PresentCount();
    if (framePresents_ != 0 && presents == framePresents_)
        frame.Changed = TRect{};
    else if (framePresents_ != 0 && presents == framePresents_ + 1)
        frame.Changed = display_->LastDamage();
    framePresents_ = presents;
    return frame;
}

Frame Renderer::PaintFrame()
{
    display_->Paint();
    return ShownFrame(display_->AnimationDelay());
}

RunEnd Renderer::Run(std::uint32_t ticks, const std::function<void(const Frame&)>& sink, std::uint32_t fps)
{
    const TServicesScope scope(board_->SharedServices());
    if (fps > 0 && !FeedingController() && !FeedingPanel())
        return RunAtRate(ticks, fps, sink);
    if (!all_.empty())
        return RunAll(ticks, sink);
    if (devices::TLcdController* lcd = FeedingController(); lcd && !lcd->EventTimes().empty())
        return RunTrace(*lcd, sink);
    if (devices::TGraphicPanelController* panel = FeedingPanel(); panel && !panel->EventTimes().empty())
        return RunTrace(*panel, sink);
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
        sink(ShownFrame(display_->AnimationDelay()));
        if (!display_->AnimationEnabled()) {
            end.Stopped = true;
            ++end.Ticks;
            break;
        }
    }
    return end;
}

devices::TLcdController* Renderer::FeedingController() const
{
    for (TComponent* c : board_->Components())
        if (auto* lcd = dynamic_cast<devices::TLcdController*>(c); lcd && lcd->Display() == display_)
            return lcd;
    return nullptr;
}

devices::TGraphicPanelController* Renderer::FeedingPanel() const
{
    for (TComponent* c : board_->Components())
        if (auto* panel = dynamic_cast<devices::TGraphicPanelController*>(c); panel && panel->Display() == display_)
            return panel;
    return nullptr;
}

void Renderer::PlayTrace(const std::string& path, const std::string& pinMap)
{
    const TServicesScope scope(board_->SharedServices());
    devices::TLcdController* lcd = FeedingController();
    devices::TGraphicPanelController* panel = lcd ? nullptr : FeedingPanel();
    if (!lcd && !panel)
        throw ToolError(source_ + ": no character LCD or graphic panel feeds the display");
    try {
        if (lcd) {
            lcd->SetPinMap(pinMap);
            lcd->PlayTraceFile(path);
        } else {
            panel->SetPinMap(pinMap);
            panel->PlayTraceFile(path);
        }
    } catch (const std::exception& e) {
        throw ToolError(e.what());
    }
}

void Renderer::ShowFrameBuffer(const std::string& path, TFrameBufferLayout layout)
{
    const TServicesScope scope(board_->SharedServices());
    devices::TGraphicPanelController* panel = FeedingPanel();
    if (!panel)
        throw ToolError(source_ + ": no graphic panel feeds the display");
    try {
        panel->SetLayout(layout);
        panel->ShowFrameBufferFile(path);
    } catch (const std::exception& e) {
        throw ToolError(e.what());
    }
}

namespace {

// The first event not merged into the frame at time, UINT64_MAX for none.
std::uint64_t NextEvent(const std::vector<std::uint64_t>& events, std::size_t& next, std::uint64_t time)
{
    while (next < events.size() && events[next] < time + kTraceMergeNs)
        ++next;
    return next < events.size() ? events[next] : UINT64_MAX;
}

// An edge of a blinking cursor after the frame at time, while the trace lasts and one period
// after.
std::uint64_t NextBlink(devices::TLcdController& lcd, std::uint64_t lastEvent, std::uint64_t time)
{
    std::uint64_t at = UINT64_MAX;
    const std::uint64_t shown = time + kTraceMergeNs - 1;
    for (int i = 0; i < lcd.Lcd().ControllerCount(); ++i) {
        const devices::THd44780& c = lcd.Lcd().Controller(i);
        const std::uint64_t edge = c.BlinkOn() && c.DisplayOn() ? c.NextBlinkEdge(shown) : UINT64_MAX;
        if (edge <= lastEvent + c.BlinkPeriod())
            at = std::min(at, edge);
    }
    return at;
}

// A scroll step after the frame at time, while the trace lasts and a second after.
std::uint64_t NextScroll(const devices::TGraphicPanelController& panel, std::uint64_t lastEvent, std::uint64_t time)
{
    const std::uint64_t step = panel.NextChangeAfter(time + kTraceMergeNs - 1);
    return step <= lastEvent + kTraceTailNs ? step : UINT64_MAX;
}

} // namespace

RunEnd Renderer::RunTrace(devices::TLcdController& lcd, const std::function<void(const Frame&)>& sink)
{
    return RunEvents(
        lcd.EventTimes(), [&lcd](std::uint64_t t) { lcd.AdvanceTo(t); },
        [&lcd](std::uint64_t last, std::uint64_t time) { return NextBlink(lcd, last, time); }, sink);
}

RunEnd Renderer::RunTrace(devices::TGraphicPanelController& panel, const std::function<void(const Frame&)>& sink)
{
    const RunEnd end = RunEvents(
        panel.EventTimes(), [&panel](std::uint64_t t) { panel.AdvanceTo(t); },
        [&panel](std::uint64_t last, std::uint64_t time) { return NextScroll(panel, last, time); }, sink);
    SayTraceWarnings(panel);
    return end;
}

RunEnd Renderer::RunEvents(const std::vector<std::uint64_t>& events, const std::function<void(std::uint64_t)>& advance,
                           const std::function<std::uint64_t(std::uint64_t, std::uint64_t)>& selfChange,
                           const std::function<void(const Frame&)>& sink)
{
    RunEnd end;
    std::size_t next = 0;
    for (std::uint64_t time = 0;; ++end.Ticks) {
        advance(time + kTraceMergeNs - 1);
        display_->Paint();
        const std::uint64_t after = std::min(NextEvent(events, next, time), selfChange(events.back(), time));
        const std::uint64_t delayMs = after == UINT64_MAX ? 1000 : (after - time) / 1000000;
        sink(ShownFrame(static_cast<std::uint32_t>(std::min<std::uint64_t>(delayMs, UINT32_MAX))));
        if (after == UINT64_MAX || end.Ticks + 1 >= kMaxTicks)
            return end;
        time = after;
    }
}

void Renderer::SayTraceWarnings(const devices::TGraphicPanelController& panel)
{
    if (panel.WarningCount() == 0)
        return;
    if (beforeMessage_)
        beforeMessage_();
    const std::string file = DisplayName(panel.TraceFile().empty() ? source_ : panel.TraceFile());
    for (const devices::TTraceWarning& w : panel.Warnings()) {
        const std::string place = w.Line ? file + ":" + std::to_string(w.Line) : file;
        std::fprintf(stderr, "dotlume-render: %s: warning: %s\n", place.c_str(), w.Message.c_str());
    }
    if (const std::uint64_t more = panel.WarningCount() - panel.Warnings().size(); more > 0)
        std::fprintf(stderr, "dotlume-render: %s: %llu more warnings\n", file.c_str(), static_cast<unsigned long long>(more));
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
    RgbImage out = RgbImage::Filled(static_cast<int>(width), static_cast<int>(height), ColorToRGB(clBtnFace));
    // In the order loaded, as the window stacks them: a later display covers an earlier one.
    for (const TDotlume* d : all_)
        if (d->Visible())
            out.Place(RgbImage::Of(d->Surface()), d->Left(), d->Top());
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
    return {Compose(), static_cast<std::uint32_t>(std::min<std::uint64_t>(delay, UINT32_MAX)), std::nullopt};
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

RgbImage Renderer::PaintedImage()
{
    if (all_.empty()) {
        display_->Paint();
        return RgbImage::Of(display_->Surface());
    }
    for (TDotlume* d : all_)
        d->Paint();
    return Compose();
}

bool Renderer::Animating() const
{
    if (all_.empty())
        return display_->AnimationEnabled();
    return std::any_of(all_.begin(), all_.end(), [](const TDotlume* d) { return d->AnimationEnabled(); });
}

RunEnd Renderer::RunAtRate(std::uint32_t ticks, std::uint32_t fps, const std::function<void(const Frame&)>& sink)
{
    RunEnd end;
    const std::uint64_t start = clock_.Now();
    const auto at = [start, fps](std::uint64_t k) { return start + k * 1000 / fps; };
    const auto take = [&](std::uint64_t k) {
        sink({PaintedImage(), static_cast<std::uint32_t>(at(k + 1) - at(k)), std::nullopt});
    };
    take(0);
    if (ticks == 0)
        return end;
    for (TDotlume* d : all_.empty() ? std::vector<TDotlume*>{display_} : all_)
        d->SetAnimationEnabled(true);
    for (std::uint64_t k = 1;; ++k) {
        std::uint64_t due = 0;
        while (end.Ticks < ticks && board_->NextDue(due) && due <= at(k)) {
            board_->Step();
            ++end.Ticks;
            if (!Animating()) {
                end.Stopped = true;
                break;
            }
        }
        const bool done = end.Ticks >= ticks || end.Stopped;
        if (!done && !board_->NextDue(due)) {
            end.NotTicking = true;
            break;
        }
        if (done) // no tick past the last one: the clock moves on alone
            for (TDotlume* d : all_.empty() ? std::vector<TDotlume*>{display_} : all_)
                d->SetAnimationEnabled(false);
        board_->AdvanceTo(at(k));
        take(k);
        if (done)
            break;
    }
    return end;
}

} // namespace dotlume::render
