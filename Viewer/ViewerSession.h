#pragma once
// A description shown live: read from its file, read again whenever the file changes, run on a
// clock of its own and exported as pictures. The window only shows it and passes on what the
// user chooses, so all of this runs and is tested without one.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include "Dotlume/Dotlume.h"

namespace dotlume::view {

// Why the text on disk is not what is shown.
struct LoadError {
    QString Message; // whole, with the file's name first
    int Line = 0;    // from 1; 0 when the error has no place in the text
    int Column = 0;
};

// What an export wrote.
struct ExportResult {
    bool Ok = false;
    QString Message; // the error, or a note such as an animation that stopped early
    int Frames = 0;
};

// A picture (the window's, for --screenshot) as a PNG file written whole or not at all: a failed
// write leaves what was there. Qt encodes it; the message names the file and the reason.
ExportResult WritePngFile(const QImage& image, const QString& path);

// What an export writes, from its file's extension: the current frame as PNG, or frames of the
// animation as GIF, animated WebP or a video (WebM, MP4, Matroska).
enum class ExportFormat { efPng, efGif, efWebp, efVideo };
using enum ExportFormat;
// The format of path's extension, in any case; nullopt for another one.
std::optional<ExportFormat> ExportFormatOf(const QString& path);
// The extensions, as a message lists them: ".png, .gif, ... or .mkv".
QString ExportExtensions();

// How much of the animation an export takes: ticks after the current frame, or milliseconds of
// the board's clock (the last frame shown for what is left of them).
enum class ExportUnit { euTicks, euMilliseconds };
using enum ExportUnit;
struct ExportLength {
    ExportUnit Unit = euTicks;
    int Amount = 0;
};
// The longest export in milliseconds: an hour.
constexpr int kMaxExportMs = 3600 * 1000;

class FrameWriter;

// The dot styles by the viewer's names: the table's (Dotlume/Enumerations.h) without their
// prefix, in lower case ("flat"); all of them as "flat, smooth or glow".
std::string DotStyleName(TDotStyle style);
std::optional<TDotStyle> DotStyleNamed(std::string_view name);
std::string DotStyleList();

class ViewerSession : public QObject {
    Q_OBJECT

public:
    explicit ViewerSession(QObject* parent = nullptr);
    ~ViewerSession() override;

    // Reads and shows path, and watches it from then on, even when it cannot be shown yet.
    // False when it cannot be shown: Error() says why, and what was shown stays.
    bool Open(const QString& path);
    // Shows a trace or VCD file of a character LCD on a panel (a preset name) with a ROM
    // ("A00", "A02"), and watches it as a description is watched.
    bool OpenTrace(const QString& path, const QString& panel, const QString& rom);
    // Reads the file again (the watcher does it by itself), and the traces it plays.
    bool Reload();
    // The trace files the panels of the description play, watched beside it.
    const QStringList& Traces() const { return traces_; }
    // Shows text as if the file held it; source names it in messages.
    bool LoadText(const QByteArray& text, const QString& source);

    const QString& Path() const { return path_; }
    // A description is shown (the last good one, when the file went wrong since).
    bool HasState() const { return state_ != nullptr; }
    const std::optional<LoadError>& Error() const { return error_; }
    // Good loads so far.
    int Generation() const { return generation_; }

    // The displays shown, in the order written.
    std::vector<TDotlume*> Displays() const;
    // Every visible display at its place (Left, Top) over the background, displays written
    // later over earlier ones; what is pending is painted first. Null when nothing is shown.
    QImage Scene();

    // Time: the clock runs only while playing, at the speed chosen, or by single steps.
    void Play();
    void Pause();
    bool Playing() const { return playTimer_.isActive(); }
    void SetSpeed(double factor);
    double Speed() const { return speed_; }
    // Moves the clock by ms of real time at the speed chosen (what playing does, a frame at a
    // time).
    void AdvanceRealTime(qint64 ms);
    // 0, the default: play at real time, a frame whenever the screen takes one. N: N frames a
    // second, each moving the clock by exactly a frame's time (frame k ends k * 1000 / N ms
    // after the first, times the speed), so that a slow panel shows the same trail every time.
    void SetFrameRate(int fps);
    int FrameRate() const { return fps_; }
    // One frame of the fixed rate, as playing does.
    void AdvanceFrame();
    // Moves the clock to the next tick of any display and runs it; false when nothing ticks.
    bool Step();
    std::uint64_t Now() const;

    // Looks for every display, kept across reloads. An empty name, or nullopt: as described.
    bool SetTheme(const QString& name);
    const QString& Theme() const { return theme_; }
    void SetDotStyle(std::optional<TDotStyle> style);
    std::optional<TDotStyle> DotStyle() const { return dotStyle_; }

    // The current frame of one display (index into Displays()), or of the scene for -1.
    ExportResult ExportPng(const QString& path, int display);
    // The current frame and then one per tick, ticks of them, as a GIF that loops. Of one
    // display: its ticks, each frame shown for the AnimationDelay in force, as dotlume-render
    // writes them. Of the scene (-1): every tick of any display. The clock moves on with them.
    ExportResult ExportGif(const QString& path, int display, int ticks);
    // The format from path's extension: PNG the current frame (length not read), the others the
    // current frame and those after it, as ExportGif takes them. A format this build lacks
    // (WebP, video) is an error that says so, and no file is made.
    ExportResult Export(const QString& path, int display, ExportLength length);

signals:
    // A new frame to show.
    void Changed();
    // A new description is shown (the displays may differ).
    void Loaded();
    // Error() changed.
    void ErrorChanged();
    // An error in an animation tick or a message a component showed.
    void Message(const QString& text);
    // A script's error stopped a display; also said as a Message.
    void ScriptStopped(const QString& text);

private:
    struct State;
    class Host;

    std::unique_ptr<State> NewState(const QByteArray& text, const QString& source);
    static LoadError LoadErrorOf(const std::exception& e, const QByteArray& text, const QString& source);
    void Start(State& state);
    ExportResult ExportAnimation(ExportFormat format, const QString& path, int display, ExportLength length);
    QString DisplayFrames(FrameWriter& out, TDotlume& display, int ticks);
    QString SceneFrames(FrameWriter& out, int ticks);
    void DisplayFramesFor(FrameWriter& out, TDotlume& display, int ms);
    void SceneFramesFor(FrameWriter& out, int ms);
    std::optional<QByteArray> ReadFile(LoadError& error) const;
    void SetError(std::optional<LoadError> error);
    void ApplyLooks(State& state);
    void PaintPending();
    void NotifyChanged();
    void Watch();
    void WatchTraces();
    void FileChanged();
    void ReloadFromDisk();
    void PlayFrame();
    // Paints the displays whose dots are still on their way: they change between their ticks.
    void RepaintMoving();

    QString path_;
    std::unique_ptr<State> state_;
    std::optional<LoadError> error_;
    int generation_ = 0;
    QString theme_;
    std::optional<TDotStyle> dotStyle_;
    double speed_ = 1.0;
    double carryMs_ = 0; // the part of a millisecond that the clock has not moved yet
    int fps_ = 0;
    std::uint64_t frames_ = 0; // played at the fixed rate since it was set
    bool changePending_ = false;
    QTimer playTimer_;
    QElapsedTimer sincePlayFrame_;
    QFileSystemWatcher watcher_;
    QTimer reloadTimer_;
    int reloadRetries_ = 0;
    QStringList traces_;
    QByteArray traceDescription_; // what a trace opened alone is shown on; empty otherwise
    bool forceReload_ = false;    // a trace changed: the same description loads anew
};

} // namespace dotlume::view
