#pragma once
// Frames shown in a terminal: each character cell is two pixels, one above the other, as an
// upper half block (U+2580) in the upper pixel's colour on the lower one's, in 24-bit colour.
// A picture too large for the terminal is shrunk by a whole number of pixels each way.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Image/Image.h"

namespace dotlume::render {

struct TerminalSize {
    int Columns = 80;
    int Rows = 24;
};

// The size of the terminal on fd; else COLUMNS and LINES, else 80 by 24.
TerminalSize QueryTerminalSize(int fd);

// The smallest whole shrink that fits width by height pixels into size, one row kept free.
int FitScale(int width, int height, TerminalSize size);

// The picture shrunk by scale (each cell of scale by scale pixels their mean) as rows of half
// blocks, each row ending with the colours reset and a newline.
std::string HalfBlocks(const RgbImage& image, int scale);

// Shows frames in place on a terminal, each in turn after the delay of the one before, and
// puts the terminal back (colours reset, cursor shown) when done or interrupted. While it
// lives, SIGINT and SIGTERM only note that they came; the caller stops, lets it restore the
// terminal, then raises the signal again (Interrupted, Signal).
class TerminalView {
public:
    explicit TerminalView(std::FILE* out, TerminalSize size);
    ~TerminalView();
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    // Waits out the previous frame's delay, or until a signal comes, then draws over it.
    void Show(const RgbImage& frame, std::uint32_t delayMs);
    bool Interrupted() const;
    int Signal() const;
    // Colours reset, cursor shown, the signals' earlier actions back; once.
    void Restore();

    // Ends an interrupted run by unwinding to the caller, who raises the signal once the view is
    // gone.
    struct Interruption {
        int Signal = 0;
    };

private:
    using Clock = std::chrono::steady_clock;

    std::FILE* out_;
    TerminalSize size_;
    int scale_ = 0;  // set by the first frame
    int rows_ = 0;   // cells drawn by the last frame
    Clock::time_point due_{};
    bool restored_ = false;
    struct sigaction oldInt_{}, oldTerm_{};
};

} // namespace dotlume::render
