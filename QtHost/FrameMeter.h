#pragma once
// Internal, header only (the viewer uses it without the Qt host library): the frame rate a
// user sees, for a status line. Every half second it reads how many frames were presented and
// the process's CPU time, and says the rate, the time from one frame to the next, and the CPU
// time a frame took (its ticks, its paint, its repaint).

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <ctime>
#include <functional>
#include <utility>

namespace dotlume {

class FrameMeter : public QObject {
public:
    // frames counts the frames presented so far; shown gets the text each time it is measured.
    FrameMeter(std::function<std::uint64_t()> frames, std::function<void(const QString&)> shown, QObject* parent)
        : QObject(parent), frames_(std::move(frames)), shown_(std::move(shown)), timer_(this)
    {
        lastFrames_ = frames_();
        lastCpu_ = std::clock();
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this] { Measure(); });
        timer_.start(500);
    }

    // "59.8 frames/s · 16.7 ms a frame · 0.21 ms CPU each", or "no frames" when none came.
    QString Text() const { return text_; }

private:
    void Measure()
    {
        const std::uint64_t frames = frames_();
        const std::clock_t cpu = std::clock();
        const double seconds = static_cast<double>(clock_.restart()) / 1000.0;
        const auto n = static_cast<double>(frames - lastFrames_);
        const double cpuMs = 1000.0 * static_cast<double>(cpu - lastCpu_) / CLOCKS_PER_SEC;
        lastFrames_ = frames;
        lastCpu_ = cpu;
        if (n <= 0 || seconds <= 0)
            text_ = QStringLiteral("no frames");
        else
            text_ = QStringLiteral("%1 frames/s · %2 ms a frame · %3 ms CPU each")
                        .arg(n / seconds, 0, 'f', 1)
                        .arg(1000.0 * seconds / n, 0, 'f', 2)
                        .arg(cpuMs / n, 0, 'f', 3);
        if (shown_)
            shown_(text_);
    }

    std::function<std::uint64_t()> frames_;
    std::function<void(const QString&)> shown_;
    QTimer timer_;
    QElapsedTimer clock_;
    std::uint64_t lastFrames_ = 0;
    std::clock_t lastCpu_ = 0;
    QString text_;
};

} // namespace dotlume
