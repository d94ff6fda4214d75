#pragma once
// Loads a description, runs its display's animation on a manual clock and hands out frames.
// Each renderer runs on services of its own, so several may live in one process. Only the
// rendered display's timer is on the clock: the other displays of the description never tick.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Dotlume/Dotlume.h"
#include "Tools/Image.h"
#include "Tools/Options.h"

namespace dotlume::render {

// One painted frame and the AnimationDelay in force when it was painted.
struct Frame {
    RgbImage Image;
    std::uint32_t DelayMs = 0;
};

// How a run ended.
struct RunEnd {
    std::uint32_t Ticks = 0; // that ran
    bool NotTicking = false; // the display's timer was not running when a tick was asked for
    bool Stopped = false;    // the animation stopped by itself
};

class SoleTimerService;

class Renderer {
public:
    // source names the description in messages.
    Renderer(std::string source, std::string text);
    ~Renderer();

    // Loads the description and picks the display; ToolError on failure.
    void Load(const std::string& displayName);
    // Sets one property from its value text: JSON, or a bare word taken as a string. A value that
    // starts like JSON ({, [, ", a digit, -, true, false, null) must be JSON.
    void Set(const std::string& property, const std::string& value);
    // The start frame, then one frame per tick until ticks have run or the animation stops.
    RunEnd Run(std::uint32_t ticks, const std::function<void(const Frame&)>& sink);

    TDotlume& Display() { return *display_; }
    // Errors shown from animation ticks so far.
    std::size_t TickErrors() const { return tickErrors_; }
    TServices& Services() { return *services_; }
    // Runs before each message the renderer prints, as one that clears a progress line.
    void SetBeforeMessage(std::function<void()> hook) { beforeMessage_ = std::move(hook); }

private:
    Frame PaintFrame();

    std::string source_;
    std::string text_;
    std::shared_ptr<TServices> services_;
    TManualTimerService& clock_;
    std::shared_ptr<SoleTimerService> timers_;
    std::unique_ptr<TComponent> root_;
    TDotlume* display_ = nullptr;
    std::size_t tickErrors_ = 0;
    std::function<void()> beforeMessage_;
};

// Reads a description file, or standard input for "-"; refuses what exceeds the loader's limit.
std::string ReadDescription(const std::string& path);

// The whole program: returns the exit code.
int RunTool(const std::vector<std::string>& args);

} // namespace dotlume::render
