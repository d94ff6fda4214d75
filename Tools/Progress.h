#pragma once
// A line of progress on a terminal for long runs: ticks done of all asked for, frames written,
// time elapsed. Rewritten in place a few times a second, once the run has lasted long enough
// to need it; nothing at all when the stream is no terminal.

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace dotlume::render {

class Progress {
public:
    using Clock = std::chrono::steady_clock;

    // Shows on stream only when shown is true (the caller asks isatty). Frames are counted when
    // each is written (--frames, --gif), not only the last.
    Progress(std::FILE* stream, bool shown, std::uint32_t ticks, bool countFrames);
    // A run that ends by an exception leaves no line under the message that says why.
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Cheap enough for every tick: the line is redrawn only when it is due.
    void Update(std::uint32_t ticks, std::size_t frames);
    // Erases the line before another message; the next update draws it again.
    void Clear();
    // The last state and a newline, when the line was ever shown.
    void Finish();

private:
    void Draw(bool last); // the last leaves out the time left

    std::FILE* stream_;
    bool enabled_;
    std::uint32_t total_;
    bool countFrames_;
    std::uint32_t ticks_ = 0;
    std::size_t frames_ = 0;
    Clock::time_point start_;
    Clock::time_point next_;
    bool drawn_ = false;   // the line is on the terminal now
    bool everShown_ = false;
};

} // namespace dotlume::render
