#include "Viewer/ViewerSession.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "Devices/GraphicPanelController.h"
#include "Devices/LcdController.h"
#include "Dotlume/Board.h"
#include "Dotlume/Description.h"
#include "Dotlume/Themes.h"
#include "Image/Formats.h"
#include "Image/Image.h"
#include "Image/Video.h"
#include "Image/Webp.h"
#include "Image/OutputFile.h"
#include "Platform/Files.h"

namespace dotlume::view {

namespace {

// The files a device component plays or shows, watched beside its description.
std::vector<const std::string*> PlayedFiles(const TComponent& c)
{
    if (const auto* lcd = dynamic_cast<const devices::TLcdController*>(&c))
        return {&lcd->TraceFile()};
    if (const auto* panel = dynamic_cast<const devices::TGraphicPanelController*>(&c))
        return {&panel->TraceFile(), &panel->FrameBufferFile()};
    return {};
}

// How often playing moves the clock, and the most real time one frame may catch up on (after
// a suspend, say), so that a short animation delay cannot run thousands of ticks at once.
constexpr int kPlayFrameMs = 15;
constexpr qint64 kMaxCatchUpMs = 250;
// An editor that saves by rename leaves the path missing for a moment: how long to wait for it.
constexpr int kReloadSettleMs = 40;
constexpr int kReloadRetries = 50;
// As dotlume-render allows.
constexpr int kMaxExportTicks = 100000;

// One engine for every reload: finding the fonts again each time would make edits slow.
const std::shared_ptr<IFontEngine>& SharedFontEngine()
{
    static const std::shared_ptr<IFontEngine> engine = MakeSystemFontEngine();
    return engine;
}

// Runs f on the display's services; an error that escapes goes to their error handler.
template <typename F>
void Guarded(const std::shared_ptr<TServices>& services, F&& f)
{
    const TServicesScope scope(services);
    services->Application().Guard(f);
}

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Whether text could be a description at all: JSON text opens with a brace.
bool LooksLikeJsonObject(const QByteArray& text)
{
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '{';
    }
    return false;
}

} // namespace

std::string DotStyleName(TDotStyle style)
{
    std::string name(kDotStyleNames[static_cast<std::size_t>(style)].substr(2));
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

std::optional<TDotStyle> DotStyleNamed(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(kDotStyleNames); ++i)
        if (DotStyleName(static_cast<TDotStyle>(i)) == name)
            return static_cast<TDotStyle>(i);
    return std::nullopt;
}

std::string DotStyleList()
{
    const std::size_t n = std::size(kDotStyleNames);
    std::string list;
    for (std::size_t i = 0; i < n; ++i)
        list += (i == 0 ? "" : i + 1 < n ? ", " : " or ") + DotStyleName(static_cast<TDotStyle>(i));
    return list;
}

// The look a theme replaces, as the description gave it.
struct DescribedLook {
    TColor Color, PixelOff, PixelOn;
    TLCDBorder Border;
    TDotStyle Style;
    TPixelShape Shape;
};

// The host of every display shown: a repaint request is kept for the next scene, a new frame is
// passed on.
class ViewerSession::Host final : public IControlHost {
public:
    explicit Host(ViewerSession& session) : session_(session) {}
    void BoundsChanged(TGraphicControl&) override { session_.NotifyChanged(); }
    void Invalidate(TGraphicControl& control) override
    {
        pending.push_back(&control);
        session_.NotifyChanged();
    }
    void SurfaceChanged(TGraphicControl&) override { session_.NotifyChanged(); }

    std::vector<TGraphicControl*> pending;

private:
    ViewerSession& session_;
};

// A description shown: every timer of its board ticks, on the board's clock.
struct ViewerSession::State {
    explicit State(const std::string& source) : board(std::make_unique<TBoard>(tcAll, source)) {}
    ~State()
    {
        for (TDotlume* d : displays)
            d->SetHost(nullptr);
        board.reset();
    }
    const std::shared_ptr<TServices>& services() const { return board->SharedServices(); }

    std::unique_ptr<TBoard> board;
    std::vector<TDotlume*> displays;
    std::vector<DescribedLook> described;
    std::unique_ptr<Host> host;
    QByteArray text;
    TBitmap scene;
};

ViewerSession::ViewerSession(QObject* parent) : QObject(parent)
{
    playTimer_.setInterval(kPlayFrameMs);
    connect(&playTimer_, &QTimer::timeout, this, &ViewerSession::PlayFrame);
    reloadTimer_.setSingleShot(true);
    connect(&reloadTimer_, &QTimer::timeout, this, &ViewerSession::ReloadFromDisk);
    devices::RegisterDeviceClasses();
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& changed) {
        // A trace that changed loads its description anew, though its text is the same.
        if (changed != path_ || !traceDescription_.isEmpty())
            forceReload_ = true;
        FileChanged();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A file saved by rename, or made anew, is a new file: watched again from now.
        if (!watcher_.files().contains(path_) && QFileInfo::exists(path_))
            FileChanged();
    });
}

ViewerSession::~ViewerSession() = default;

bool ViewerSession::OpenTrace(const QString& path, const QString& panel, const QString& rom)
{
    // Beside the trace, so that the panel's Trace names it by its file name.
    const std::string trace = QFileInfo(path).fileName().toStdString();
    nlohmann::ordered_json d;
    if (devices::FindGraphicPanel(panel.toStdString())) {
        // A graphic panel gives the display its own look.
        d = {{"components",
              {{{"name", "Panel"}, {"class", "TDotlume"}},
               {{"name", "Oled"},
                {"class", "TGraphicPanelController"},
                {"properties", {{"Panel", panel.toStdString()}, {"Trace", trace}, {"Display", "Panel"}}}}}}};
    } else {
        d = {{"components",
              {{{"name", "Panel"}, {"class", "TDotlume"}, {"properties", {{"Theme", "lcd-green"}, {"PixelSize", "pix3x3"}}}},
               {{"name", "Lcd"},
                {"class", "TLcdController"},
                {"properties",
                 {{"Panel", panel.toStdString()}, {"Rom", rom.toStdString()}, {"Trace", trace}, {"Display", "Panel"}}}}}}};
    }
    traceDescription_ = QByteArray::fromStdString(d.dump());
    path_ = QFileInfo(path).absoluteFilePath();
    Watch();
    return Reload();
}

void ViewerSession::WatchTraces()
{
    for (const QString& trace : traces_)
        if (trace != path_)
            watcher_.removePath(trace);
    traces_.clear();
    if (!state_)
        return;
    for (TComponent* c : state_->board->Components())
        for (const std::string* file : PlayedFiles(*c))
            if (!file->empty())
                traces_.push_back(QFileInfo(QString::fromStdString(*file)).absoluteFilePath());
    for (const QString& trace : traces_)
        if (trace != path_ && QFileInfo::exists(trace))
            watcher_.addPath(trace);
}

bool ViewerSession::Open(const QString& path)
{
    traceDescription_.clear();
    path_ = QFileInfo(path).absoluteFilePath();
    Watch();
    return Reload();
}

void ViewerSession::Watch()
{
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    const QString dir = QFileInfo(path_).absolutePath();
    if (QFileInfo(dir).isDir())
        watcher_.addPath(dir);
    if (QFileInfo::exists(path_))
        watcher_.addPath(path_);
}

std::optional<QByteArray> ViewerSession::ReadFile(LoadError& error) const
{
    if (!traceDescription_.isEmpty())
        return traceDescription_;
    const QString shown = QDir::toNativeSeparators(path_);
    // The main thread reads: a FIFO or a device put in the file's place must not hold it.
    TFileText file = ReadWholeFile(QFile::encodeName(path_).toStdString(), kMaxDescriptionSize, fkRegularOnly);
    switch (file.Error) {
    case reNone: return QByteArray(file.Text.data(), static_cast<qsizetype>(file.Text.size()));
    case reOpen:
        error.Message = file.Errno == ENOENT ? shown + ": no such file" : shown + ": cannot open: " + std::strerror(file.Errno);
        break;
    case reDirectory: error.Message = shown + ": is a directory, not a description"; break;
    case reNotRegular: error.Message = shown + ": is no regular file (a FIFO, a device or a socket), not a description"; break;
    case reRead: error.Message = shown + ": cannot read: " + std::strerror(file.Errno); break;
    case reTooLarge:
        error.Message = shown + QStringLiteral(": the file is %1 bytes, more than the %2 MiB a description may be")
                                    .arg(file.Size)
                                    .arg(kMaxDescriptionSize >> 20);
        break;
    }
    return std::nullopt;
}

bool ViewerSession::Reload()
{
    LoadError error;
    const std::optional<QByteArray> text = ReadFile(error);
    if (!text) {
        SetError(error);
        return false;
    }
    // The same text again (a save without changes) keeps the animation where it is.
    if (state_ && *text == state_->text && !std::exchange(forceReload_, false)) {
        SetError(std::nullopt);
        return true;
    }
    return LoadText(*text, QDir::toNativeSeparators(path_));
}

std::unique_ptr<ViewerSession::State> ViewerSession::NewState(const QByteArray& text, const QString& source)
{
    auto state = std::make_unique<State>(source.toStdString());
    state->text = text;
    state->board->Services().SetFontEngine(SharedFontEngine());
    state->host = std::make_unique<Host>(*this);
    const std::string where = source.toStdString();
    state->board->SetOnMessage([this, where](const std::string& shown) { emit Message(Q(where + ": message: " + shown)); });
    // As dotlume-render says it: the display and the animator line, which stays current. A
    // script line that does not parse is the one error of a tick, and it stops its display:
    // that is the one named.
    state->board->SetOnTickError([this](const TTickError& error) {
        TTickError named = error;
        named.Places.clear();
        for (const TScriptPlace& place : error.Places)
            if (!place.Animator.empty() && place.Stopped) {
                named.Places.push_back(place);
                break;
            }
        emit Message(Q(named.Text()));
        if (!named.Places.empty())
            emit ScriptStopped(Q(named.Text()));
    });
    return state;
}

LoadError ViewerSession::LoadErrorOf(const std::exception& e, const QByteArray& text, const QString& source)
{
    LoadError error;
    if (const auto* d = dynamic_cast<const EDescriptionError*>(&e)) {
        error.Line = d->Line();
        error.Column = d->Column();
    }
    error.Message = source;
    if (error.Line > 0)
        error.Message += QStringLiteral(":%1:%2").arg(error.Line).arg(error.Column);
    error.Message += ": ";
    if (!LooksLikeJsonObject(text))
        error.Message += "not a component description (that is JSON text, an object with \"components\"): ";
    QString what = Q(e.what());
    // The place leads the message; the core's own mention of it at the end goes.
    const QString place = QStringLiteral(" (at line %1, column %2)").arg(error.Line).arg(error.Column);
    if (error.Line > 0 && what.endsWith(place))
        what.chop(place.size());
    error.Message += what;
    return error;
}

void ViewerSession::Start(State& state)
{
    for (TDotlume* d : state.displays)
        state.described.push_back({d->Color(), d->PixelOff(), d->PixelOn(), d->BorderStyle(), d->DotStyle(), d->PixelShape()});
    ApplyLooks(state);
    // Every display with a script runs it, as dotlume-render runs the one it renders, whatever
    // AnimationEnabled the description holds.
    Guarded(state.services(), [&] {
        for (TDotlume* d : state.displays) {
            if (d->VEDIridozav())
                d->SetAnimationEnabled(true);
            d->SetHost(state.host.get());
            d->Paint();
        }
    });
}

bool ViewerSession::LoadText(const QByteArray& text, const QString& source)
{
    std::unique_ptr<State> state = NewState(text, source);
    try {
        state->board->Load(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const std::exception& e) {
        SetError(LoadErrorOf(e, text, source));
        return false;
    }
    state->displays = state->board->Displays();
    if (state->displays.empty()) {
        SetError(LoadError{source + ": holds no TDotlume, so there is nothing to show", 0, 0});
        return false;
    }
    Start(*state);

    state_ = std::move(state);
    WatchTraces();
    forceReload_ = false;
    carryMs_ = 0;
    ++generation_;
    SetError(std::nullopt);
    emit Loaded();
    NotifyChanged();
    return true;
}

void ViewerSession::SetError(std::optional<LoadError> error)
{
    const bool same = error.has_value() == error_.has_value() &&
                      (!error || (error->Message == error_->Message && error->Line == error_->Line));
    error_ = std::move(error);
    if (!same)
        emit ErrorChanged();
}

void ViewerSession::FileChanged()
{
    // Several notices come for one save; the text is read once they settle.
    reloadRetries_ = 0;
    reloadTimer_.start(kReloadSettleMs);
}

void ViewerSession::ReloadFromDisk()
{
    if (!QFileInfo::exists(path_) && reloadRetries_ < kReloadRetries) {
        ++reloadRetries_; // saved by rename: the new file comes in a moment
        reloadTimer_.start(kReloadSettleMs);
        return;
    }
    // A file replaced by another is no longer the one watched.
    if (QFileInfo::exists(path_) && !watcher_.files().contains(path_))
        watcher_.addPath(path_);
    Reload();
}

std::vector<TDotlume*> ViewerSession::Displays() const
{
    return state_ ? state_->displays : std::vector<TDotlume*>{};
}

void ViewerSession::NotifyChanged()
{
    if (changePending_)
        return;
    changePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            changePending_ = false;
            emit Changed();
        },
        Qt::QueuedConnection);
}

void ViewerSession::PaintPending()
{
    if (!state_ || state_->host->pending.empty())
        return;
    std::vector<TGraphicControl*> pending;
    pending.swap(state_->host->pending);
    Guarded(state_->services(), [&] {
        for (TDotlume* d : state_->displays)
            if (std::find(pending.begin(), pending.end(), d) != pending.end())
                d->Paint();
    });
}

QImage ViewerSession::Scene()
{
    if (!state_)
        return {};
    PaintPending();
    State& s = *state_;
    // In 64 bits: a display at Left 2147483647 reaches past an int, and the scene stops at the
    // largest surface anyway.
    std::int64_t right = 1, bottom = 1;
    for (const TDotlume* d : s.displays)
        if (d->Visible()) {
            right = std::max<std::int64_t>(right, std::int64_t{d->Left()} + d->Surface().Width());
            bottom = std::max<std::int64_t>(bottom, std::int64_t{d->Top()} + d->Surface().Height());
        }
    const int width = static_cast<int>(std::min<std::int64_t>(right, TGraphicControl::kMaxSurfaceSide));
    const int height = static_cast<int>(std::min<std::int64_t>(bottom, TGraphicControl::kMaxSurfaceSide));
    const TServicesScope scope(s.services());
    s.scene.SetSize(width, height);
    TCanvas& canvas = s.scene.Canvas();
    canvas.Brush().Color = ColorToRGB(clBtnFace);
    canvas.FillRect({0, 0, width, height});
    for (const TDotlume* d : s.displays)
        if (d->Visible() && d->Surface().PixelFormat() == pf32bit)
            BitBlt(canvas, d->Left(), d->Top(), d->Surface().Width(), d->Surface().Height(), d->Surface().Canvas(), 0, 0);
    // Rows are 0x00RRGGBB words; RGB32 wants the top byte set.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* from = s.scene.Row32(y);
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = from[x] | 0xFF000000u;
    }
    return image;
}

void ViewerSession::Play()
{
    if (Playing())
        return;
    sincePlayFrame_.start();
    playTimer_.start();
}

void ViewerSession::Pause() { playTimer_.stop(); }

void ViewerSession::SetSpeed(double factor) { speed_ = std::clamp(factor, 1.0 / 64, 64.0); }

void ViewerSession::PlayFrame()
{
    if (fps_ > 0)
        AdvanceFrame();
    else
        AdvanceRealTime(std::min(sincePlayFrame_.restart(), kMaxCatchUpMs));
}

void ViewerSession::SetFrameRate(int fps)
{
    fps_ = std::clamp(fps, 0, 1000);
    frames_ = 0;
    playTimer_.setInterval(fps_ > 0 ? 1000 / fps_ : kPlayFrameMs);
}

void ViewerSession::AdvanceFrame()
{
    if (fps_ <= 0)
        return;
    const auto end = [this](std::uint64_t k) { return static_cast<qint64>(k * 1000 / static_cast<std::uint64_t>(fps_)); };
    ++frames_;
    AdvanceRealTime(end(frames_) - end(frames_ - 1));
}

void ViewerSession::RepaintMoving()
{
    bool painted = false;
    Guarded(state_->services(), [&] {
        for (TDotlume* d : state_->displays)
            if (!d->MovingDots().IsEmpty()) {
                d->Paint();
                painted = true;
            }
    });
    if (painted)
        NotifyChanged();
}

void ViewerSession::AdvanceRealTime(qint64 ms)
{
    if (!state_ || ms <= 0)
        return;
    carryMs_ += static_cast<double>(ms) * speed_;
    const double whole = std::floor(carryMs_);
    carryMs_ -= whole;
    if (whole >= 1) {
        state_->board->AdvanceBy(static_cast<std::uint64_t>(whole));
        RepaintMoving();
    }
}

bool ViewerSession::Step()
{
    return state_ && state_->board->Step();
}

std::uint64_t ViewerSession::Now() const { return state_ ? state_->board->Now() : 0; }

bool ViewerSession::SetTheme(const QString& name)
{
    if (!name.isEmpty() && !FindTheme(name.toStdString()))
        return false;
    theme_ = name;
    if (state_)
        ApplyLooks(*state_);
    return true;
}

void ViewerSession::SetDotStyle(std::optional<TDotStyle> style)
{
    dotStyle_ = style;
    if (state_)
        ApplyLooks(*state_);
}

void ViewerSession::ApplyLooks(State& s)
{
    const TTheme* theme = theme_.isEmpty() ? nullptr : FindTheme(theme_.toStdString());
    Guarded(s.services(), [&] {
        for (std::size_t i = 0; i < s.displays.size(); ++i) {
            TDotlume& d = *s.displays[i];
            if (theme) {
                d.SetTheme(theme->Name);
            } else {
                const DescribedLook& look = s.described[i];
                d.SetColor(look.Color);
                d.SetPixelOff(look.PixelOff);
                d.SetPixelOn(look.PixelOn);
                d.SetBorderStyle(look.Border);
                d.SetDotStyle(look.Style);
                d.SetPixelShape(look.Shape);
            }
            if (dotStyle_)
                d.SetDotStyle(*dotStyle_);
            // Setters leave a running animation to its next tick; the viewer shows a change at once.
            if (d.Host() == s.host.get())
                s.host->Invalidate(d);
        }
    });
}

ExportResult WritePngFile(const QImage& image, const QString& path)
{
    if (path.isEmpty())
        return {false, "the path is empty", 0};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {false, path + ": the picture cannot be encoded as PNG", 0};
    try {
        image::OutputFile out(QFile::encodeName(path).toStdString());
        out.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        out.Commit();
    } catch (const std::exception& e) {
        return {false, Q(e.what()), 0};
    }
    return {true, {}, 1};
}

ExportResult ViewerSession::ExportPng(const QString& path, int display)
{
    if (!state_)
        return {false, "nothing is shown", 0};
    if (display < -1 || display >= static_cast<int>(state_->displays.size()))
        return {false, QStringLiteral("there is no display %1").arg(display), 0};
    try {
        if (display < 0) {
            Scene();
            SavePng(state_->scene, path.toStdString());
        } else {
            PaintPending();
            SavePng(state_->displays[static_cast<std::size_t>(display)]->Surface(), path.toStdString());
        }
    } catch (const std::exception& e) {
        return {false, Q(e.what()), 0};
    }
    return {true, {}, 1};
}

namespace {

struct FormatOfExtension {
    const char* Extension;
    ExportFormat Format;
};
constexpr FormatOfExtension kExtensions[] = {
    {".png", efPng}, {".gif", efGif}, {".webp", efWebp}, {".webm", efVideo}, {".mp4", efVideo}, {".mkv", efVideo},
};

} // namespace

std::optional<ExportFormat> ExportFormatOf(const QString& path)
{
    for (const FormatOfExtension& e : kExtensions)
        if (path.endsWith(QLatin1String(e.Extension), Qt::CaseInsensitive))
            return e.Format;
    return std::nullopt;
}

QString ExportExtensions()
{
    QString list;
    const std::size_t n = std::size(kExtensions);
    for (std::size_t i = 0; i < n; ++i)
        list += QString(i == 0 ? "" : i + 1 < n ? ", " : " or ") + kExtensions[i].Extension;
    return list;
}

// Where the frames of an animated export go, whichever the format.
class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    virtual void Add(const TBitmap& frame, std::uint32_t delayMs) = 0;
    virtual void Close() = 0;
    virtual int Frames() const = 0;
};

namespace {

template <typename Writer>
class WriterOf final : public FrameWriter {
public:
    explicit WriterOf(const std::string& path) : writer_(path) {}
    void Add(const TBitmap& frame, std::uint32_t delayMs) override { writer_.AddFrame(frame, delayMs); }
    void Close() override { writer_.Close(); }
    int Frames() const override { return writer_.FrameCount(); }

private:
    Writer writer_;
};

// Why this build cannot write path in format, or empty.
QString Unsupported(ExportFormat format, const QString& path)
{
    if (format == efWebp && !WebpSupported())
        return path + ": this build writes no WebP (it was built without libwebp)";
    if (format == efVideo && !VideoSupported(VideoContainerOf(path.toStdString())))
        return path + ": this build writes no video of this kind (it was built without FFmpeg's libraries or "
                      "their encoder)";
    return {};
}

std::unique_ptr<FrameWriter> MakeWriter(ExportFormat format, const QString& path)
{
    const std::string file = QFile::encodeName(path).toStdString();
    switch (format) {
    case efWebp:
        return std::make_unique<WriterOf<TWebpAnimation>>(file);
    case efVideo:
        return std::make_unique<WriterOf<TVideoWriter>>(file);
    default:
        return std::make_unique<WriterOf<TGifAnimation>>(file);
    }
}

} // namespace

ExportResult ViewerSession::ExportGif(const QString& path, int display, int ticks)
{
    return ExportAnimation(efGif, path, display, {euTicks, ticks});
}

ExportResult ViewerSession::Export(const QString& path, int display, ExportLength length)
{
    const std::optional<ExportFormat> format = ExportFormatOf(path);
    if (!format)
        return {false, path + ": the extension says no format: " + ExportExtensions(), 0};
    if (*format == efPng)
        return ExportPng(path, display);
    return ExportAnimation(*format, path, display, length);
}

ExportResult ViewerSession::ExportAnimation(ExportFormat format, const QString& path, int display, ExportLength length)
{
    if (!state_)
        return {false, "nothing is shown", 0};
    if (display < -1 || display >= static_cast<int>(state_->displays.size()))
        return {false, QStringLiteral("there is no display %1").arg(display), 0};
    if (length.Unit == euTicks && (length.Amount < 0 || length.Amount > kMaxExportTicks))
        return {false, QStringLiteral("the ticks are 0 to %1, not %2").arg(kMaxExportTicks).arg(length.Amount), 0};
    if (length.Unit == euMilliseconds && (length.Amount < 1 || length.Amount > kMaxExportMs))
        return {false, QStringLiteral("the length is 1 to %1 ms, not %2").arg(kMaxExportMs).arg(length.Amount), 0};
    if (const QString why = Unsupported(format, path); !why.isEmpty())
        return {false, why, 0};
    ExportResult result{true, {}, 0};
    try {
        const std::unique_ptr<FrameWriter> out = MakeWriter(format, path);
        TDotlume* d = display >= 0 ? state_->displays[static_cast<std::size_t>(display)] : nullptr;
        if (length.Unit == euMilliseconds && d)
            DisplayFramesFor(*out, *d, length.Amount);
        else if (length.Unit == euMilliseconds)
            SceneFramesFor(*out, length.Amount);
        else
            result.Message = d ? DisplayFrames(*out, *d, length.Amount) : SceneFrames(*out, length.Amount);
        out->Close();
        result.Frames = out->Frames();
    } catch (const std::exception& e) {
        return {false, Q(e.what()), 0};
    }
    NotifyChanged();
    return result;
}

QString ViewerSession::DisplayFrames(FrameWriter& out, TDotlume& d, int ticks)
{
    // A display's own ticks, as dotlume-render runs them.
    PaintPending();
    out.Add(d.Surface(), d.AnimationDelay());
    for (int ran = 0; ran < ticks; ++ran) {
        if (!state_->board->StepDisplay(d))
            return "the animation does not tick";
        out.Add(d.Surface(), d.AnimationDelay());
        if (!d.AnimationEnabled()) {
            ++ran;
            if (ran < ticks)
                return QStringLiteral("the animation stopped by itself after %1 of %2 ticks").arg(ran).arg(ticks);
            break;
        }
    }
    return {};
}

QString ViewerSession::SceneFrames(FrameWriter& out, int ticks)
{
    // Every tick of the scene; a frame shows until the next one comes.
    TBoard& board = *state_->board;
    QString message;
    Scene();
    TBitmap frame = state_->scene;
    std::uint64_t shownAt = board.Now();
    int ran = 0;
    for (; ran < ticks && Step(); ++ran) {
        out.Add(frame, static_cast<std::uint32_t>(board.Now() - shownAt));
        shownAt = board.Now();
        Scene();
        frame = state_->scene;
    }
    if (ran < ticks)
        message = "nothing ticks any more";
    std::uint64_t next = 0;
    const bool ticking = board.NextDue(next);
    out.Add(frame, ticking ? static_cast<std::uint32_t>(next - shownAt) : 0);
    return message;
}

void ViewerSession::DisplayFramesFor(FrameWriter& out, TDotlume& d, int ms)
{
    // Each frame for the delay it was painted with, while the next tick comes inside the
    // length; the last for the rest of it, also when the animation stops or does not tick.
    PaintPending();
    TBitmap frame = d.Surface();
    std::int64_t shown = 0;
    for (int ran = 0; ran < kMaxExportTicks; ++ran) {
        const std::uint32_t delay = d.AnimationDelay();
        if (delay == 0 || !d.AnimationEnabled() || shown + delay >= ms || !state_->board->StepDisplay(d))
            break;
        out.Add(frame, delay);
        shown += delay;
        frame = d.Surface();
    }
    out.Add(frame, static_cast<std::uint32_t>(ms - shown));
}

void ViewerSession::SceneFramesFor(FrameWriter& out, int ms)
{
    TBoard& board = *state_->board;
    const std::uint64_t start = board.Now();
    Scene();
    TBitmap frame = state_->scene;
    std::uint64_t shownAt = start, next = 0;
    for (int ran = 0; ran < kMaxExportTicks && board.NextDue(next) && next - start < static_cast<std::uint64_t>(ms) && Step();
         ++ran) {
        out.Add(frame, static_cast<std::uint32_t>(board.Now() - shownAt));
        shownAt = board.Now();
        Scene();
        frame = state_->scene;
    }
    out.Add(frame, static_cast<std::uint32_t>(start + ms - shownAt));
}

} // namespace dotlume::view
