#include "Tools/Terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

namespace dotlume::render {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void NoteSignal(int sig) { caught = sig; }

int EnvNumber(const char* name)
{
    const char* text = std::getenv(name);
    if (!text)
        return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *end == '\0' && n > 0 && n < 100000 ? static_cast<int>(n) : 0;
}

std::uint32_t Rgb(const std::uint32_t sum[3], std::uint32_t count)
{
    return ((sum[0] + count / 2) / count) << 16 | ((sum[1] + count / 2) / count) << 8 | ((sum[2] + count / 2) / count);
}

// The mean colour of the scale by scale block at block column bx, row by; 0x00RRGGBB.
std::uint32_t Mean(const RgbImage& image, int bx, int by, int scale)
{
    std::uint32_t sum[3] = {0, 0, 0}, count = 0;
    const int x1 = std::min(image.Width, (bx + 1) * scale), y1 = std::min(image.Height, (by + 1) * scale);
    for (int y = by * scale; y < y1; ++y)
        for (int x = bx * scale; x < x1; ++x) {
            const std::uint8_t* p = image.Row(y) + static_cast<std::size_t>(x) * 3;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++count;
        }
    return Rgb(sum, count);
}

void AppendColor(std::string& out, int layer, std::uint32_t rgb)
{
    out += "\x1b[" + std::to_string(layer) + ";2;" + std::to_string(rgb >> 16) + ";" +
           std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

} // namespace

TerminalSize QueryTerminalSize(int fd)
{
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        return {ws.ws_col, ws.ws_row};
    TerminalSize size;
    if (const int c = EnvNumber("COLUMNS"))
        size.Columns = c;
    if (const int r = EnvNumber("LINES"))
        size.Rows = r;
    return size;
}

int FitScale(int width, int height, TerminalSize size)
{
    const long long columns = std::max(1, size.Columns), pixelRows = 2LL * std::max(1, size.Rows - 1);
    const long long across = (width + columns - 1) / columns, down = (height + pixelRows - 1) / pixelRows;
    return static_cast<int>(std::max({1LL, across, down}));
}

std::string HalfBlocks(const RgbImage& image, int scale)
{
    const int columns = (image.Width + scale - 1) / scale, pixelRows = (image.Height + scale - 1) / scale;
    std::string out;
    for (int row = 0; row < pixelRows; row += 2) {
        // A colour is said again only when it changes along the row.
        std::int64_t fg = -1, bg = -1;
        for (int col = 0; col < columns; ++col) {
            const std::uint32_t upper = Mean(image, col, row, scale);
            if (upper != fg)
                AppendColor(out, 38, upper);
            fg = upper;
            if (row + 1 < pixelRows) {
                const std::uint32_t lower = Mean(image, col, row + 1, scale);
                if (lower != bg)
                    AppendColor(out, 48, lower);
                bg = lower;
            } else if (bg != -2) {
                out += "\x1b[49m"; // an odd last pixel row: the terminal's own background below
                bg = -2;
            }
            out += "\u2580";
        }
        out += "\x1b[0m\n";
    }
    return out;
}

TerminalView::TerminalView(std::FILE* out, TerminalSize size) : out_(out), size_(size)
{
    caught = 0;
    struct sigaction action{};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // A signal ignored (a job in the background) stays ignored.
    for (auto [sig, old] : {std::pair{SIGINT, &oldInt_}, std::pair{SIGTERM, &oldTerm_}})
        if (::sigaction(sig, nullptr, old) == 0 && old->sa_handler != SIG_IGN)
            ::sigaction(sig, &action, nullptr);
    std::fputs("\x1b[?25l", out_); // the cursor hidden, so that it does not flicker over the picture
    std::fflush(out_);
}

TerminalView::~TerminalView() { Restore(); }

void TerminalView::Show(const RgbImage& frame, std::uint32_t delayMs)
{
    if (scale_ == 0)
        scale_ = FitScale(frame.Width, frame.Height, size_);
    // Short sleeps, so that a signal is seen at once: sleep_for would sleep on through it.
    for (Clock::time_point now = Clock::now(); now < due_ && !caught; now = Clock::now()) {
        const auto left = std::min<Clock::duration>(due_ - now, std::chrono::milliseconds(20));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec ts{static_cast<std::time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        ::nanosleep(&ts, nullptr);
    }
    if (caught)
        return;
    std::string text;
    if (rows_ > 0)
        text = "\r\x1b[" + std::to_string(rows_) + "A"; // back to the top of the last frame
    text += HalfBlocks(frame, scale_);
    rows_ = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    due_ = Clock::now() + std::chrono::milliseconds(delayMs);
}

bool TerminalView::Interrupted() const { return caught != 0; }

int TerminalView::Signal() const { return caught; }

void TerminalView::Restore()
{
    if (restored_)
        return;
    restored_ = true;
    std::fputs("\x1b[0m\x1b[?25h", out_);
    std::fflush(out_);
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
}

} // namespace dotlume::render
