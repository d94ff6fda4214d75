#include "Tools/Progress.h"

#include <string>

namespace dotlume::render {

namespace {

// A run shorter than this shows nothing; after it the line changes at most this often.
constexpr auto kFirstAfter = std::chrono::milliseconds(500);
constexpr auto kEvery = std::chrono::milliseconds(250);

std::string Duration(double seconds)
{
    char text[32];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds) / 60,
                      static_cast<unsigned>(seconds) % 60);
    return text;
}

} // namespace

Progress::Progress(std::FILE* stream, bool shown, std::uint32_t ticks, bool countFrames)
    : stream_(stream), enabled_(shown && ticks > 0), total_(ticks), countFrames_(countFrames), start_(Clock::now()),
      next_(start_ + kFirstAfter)
{
}

void Progress::Update(std::uint32_t ticks, std::size_t frames)
{
    ticks_ = ticks;
    frames_ = frames;
    if (!enabled_)
        return;
    const Clock::time_point now = Clock::now();
    if (now < next_)
        return;
    next_ = now + kEvery;
    Draw(false);
}

void Progress::Draw(bool last)
{
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    std::string line = "dotlume-render: tick " + std::to_string(ticks_) + " of " + std::to_string(total_) + ", ";
    if (countFrames_)
        line += std::to_string(frames_) + (frames_ == 1 ? " frame" : " frames") + " written, ";
    line += Duration(elapsed);
    if (!last && ticks_ > 0 && ticks_ < total_)
        line += ", about " + Duration(elapsed * (total_ - ticks_) / ticks_) + " left";
    // Back to the line's start, the new text, and the rest of the old one erased.
    std::fprintf(stream_, "\r%s\x1b[K", line.c_str());
    std::fflush(stream_);
    drawn_ = true;
    everShown_ = true;
}

void Progress::Clear()
{
    if (!drawn_)
        return;
    std::fputs("\r\x1b[K", stream_);
    std::fflush(stream_);
    drawn_ = false;
    next_ = Clock::now(); // drawn again at the next tick, under the message
}

void Progress::Finish()
{
    if (!everShown_)
        return;
    Draw(true);
    std::fputc('\n', stream_);
    std::fflush(stream_);
    drawn_ = false;
    everShown_ = false;
}

} // namespace dotlume::render
