#pragma once
// Loads a description, runs its display's animation on a manual clock and hands out frames.
// Each renderer runs on services of its own, so several may live in one process. Only the
// rendered display's timer is on the clock: the other displays of the description never tick,
// unless all of them are rendered together, each at its place, on one shared clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dotlume/Board.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/FrameBuffer.h"
#include "Image/Image.h"
#include "Tools/Options.h"

namespace dotlume::devices {
class TGraphicPanelController;
class TLcdController;
} // namespace dotlume::devices

namespace dotlume::render {

// One painted frame and the AnimationDelay in force when it was painted.
struct Frame {
    RgbImage Image;
    std::uint32_t DelayMs = 0;
    // The pixels that changed from the frame before, when the display could tell.
    std::optional<TRect> Changed;
};

// How a run ended.
struct RunEnd {
    std::uint32_t Ticks = 0; // that ran
    bool NotTicking = false; // the display's timer was not running when a tick was asked for
    bool Stopped = false;    // the animation stopped by itself
};


// Trace events closer than this share a frame.
constexpr std::uint64_t kTraceMergeNs = 10'000'000;
// How long a graphic panel's picture still moves by itself (a scroll) after the trace's last
// event.
constexpr std::uint64_t kTraceTailNs = 1'000'000'000;

// The largest side of a picture of all the displays.
constexpr long long kMaxComposedSide = 65535;

class Renderer {
public:
    // source names the description in messages.
    Renderer(std::string source, std::string text);
    ~Renderer();

    // Loads the description and picks the display; ToolError on failure. With all, every
    // display of the description is rendered, at its Left and Top, in one picture on the face
    // colour of the window (clBtnFace), as large as the displays reach from its top left corner;
    // the picked one still takes the sets.
    void Load(const std::string& displayName, bool all = false);
    // Sets one property from its value text: JSON, or a bare word taken as a string. A value that
    // starts like JSON ({, [, ", a digit, -, true, false, null) must be JSON.
    void Set(const std::string& property, const std::string& value);
    // The start frame, then one frame per tick until ticks have run or the animation stops. With
    // all, a tick goes to the next instant any display is due at; the run stops when all do.
    // A display fed by a character LCD or a graphic panel that plays a trace runs the trace
    // instead: a frame at the start and at each change (an event, the cursor's blink while the
    // trace lasts and one period after, a scroll's steps until kTraceTailNs after it), changes
    // less than kTraceMergeNs apart in one frame, each frame shown until the next one; the last
    // for a second. A graphic panel's warnings are said after the run, with their lines.
    // With fps above 0, frames are taken at a fixed rate on the display's clock instead: frame k
    // at k * 1000 / fps ms (integer division) from the start, the ticks running between them as
    // they fall due, until the first frame at or after the last tick; each frame lasts until the
    // next. A slow panel's dots then show how far they have come at each frame.
    RunEnd Run(std::uint32_t ticks, const std::function<void(const Frame&)>& sink, std::uint32_t fps = 0);
    // Plays a trace or VCD file of the user's on the character LCD or graphic panel that feeds
    // the display; ToolError with the reader's place when it cannot be read, or when none feeds it.
    void PlayTrace(const std::string& path, const std::string& pinMap);
    // Shows a framebuffer file of the user's in layout on the graphic panel that feeds the
    // display; ToolError when it cannot be read or does not fit, or when no panel feeds it.
    void ShowFrameBuffer(const std::string& path, TFrameBufferLayout layout);

    TDotlume& Display() { return *display_; }
    // Errors shown from animation ticks so far.
    std::size_t TickErrors() const { return board_->TickErrors(); }
    TServices& Services() { return board_->Services(); }
    // Runs before each message the renderer prints, as one that clears a progress line.
    void SetBeforeMessage(std::function<void()> hook) { beforeMessage_ = std::move(hook); }

private:
    // The display's surface as a frame, with what changed since the last one.
    Frame ShownFrame(std::uint32_t delayMs);
    Frame PaintFrame();
    devices::TLcdController* FeedingController() const;
    devices::TGraphicPanelController* FeedingPanel() const;
    RunEnd RunTrace(devices::TLcdController& lcd, const std::function<void(const Frame&)>& sink);
    RunEnd RunTrace(devices::TGraphicPanelController& panel, const std::function<void(const Frame&)>& sink);
    // Frames of a trace: events, the times the trace has; selfChange(last event, frame time)
    // the next change the panel makes by itself.
    RunEnd RunEvents(const std::vector<std::uint64_t>& events, const std::function<void(std::uint64_t)>& advance,
                     const std::function<std::uint64_t(std::uint64_t, std::uint64_t)>& selfChange,
                     const std::function<void(const Frame&)>& sink);
    void SayTraceWarnings(const devices::TGraphicPanelController& panel);
    RunEnd RunAll(std::uint32_t ticks, const std::function<void(const Frame&)>& sink);
    RunEnd RunAtRate(std::uint32_t ticks, std::uint32_t fps, const std::function<void(const Frame&)>& sink);
    // The frame of every display shown, painted at the clock's time.
    RgbImage PaintedImage();
    bool Animating() const;
    RgbImage Compose() const;
    Frame ComposedFrame() const;
    // The earliest instant any display is due at, UINT64_MAX for none; due gets the displays due then.
    std::uint64_t NextDue(std::vector<TDotlume*>* due) const;

    std::string source_;
    std::string text_;
    std::unique_ptr<TBoard> board_;
    std::uint64_t framePresents_ = 0; // the display's PresentCount at the last frame, 0 before it
    TManualTimerService& clock_;
    TDotlume* display_ = nullptr;
    std::vector<TDotlume*> all_; // with all: every display, in the order loaded
    std::function<void()> beforeMessage_;
};

// Reads a description file, or standard input for "-"; refuses what exceeds the loader's limit.
std::string ReadDescription(const std::string& path);

} // namespace dotlume::render
