#include "Viewer/ViewerSession.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Dotlume/Description.h"
#include "Dotlume/Themes.h"
#include "Image/Image.h"
#include "Viewer/ErrorPlace.h"

namespace dotlume::view {

namespace {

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

struct ViewerSession::State {
    std::shared_ptr<TServices> services = std::make_shared<TServices>();
    std::unique_ptr<TComponent> root;
    std::vector<TDotlume*> displays;
    std::vector<DescribedLook> described;
    std::unique_ptr<Host> host;
    QByteArray text;
    TBitmap scene;
    std::vector<TDotlume*> stopped; // by an error in a tick, and reported

    ~State()
    {
        for (TDotlume* d : displays)
            d->SetHost(nullptr);
        const TServicesScope scope(services);
        root.reset();
    }
};

ViewerSession::ViewerSession(QObject* parent) : QObject(parent)
{
    playTimer_.setInterval(kPlayFrameMs);
    connect(&playTimer_, &QTimer::timeout, this, &ViewerSession::PlayFrame);
    reloadTimer_.setSingleShot(true);
    connect(&reloadTimer_, &QTimer::timeout, this, &ViewerSession::ReloadFromDisk);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &ViewerSession::FileChanged);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A file saved by rename, or made anew, is a new file: watched again from now.
        if (!watcher_.files().contains(path_) && QFileInfo::exists(path_))
            FileChanged();
    });
}

ViewerSession::~ViewerSession() = default;

bool ViewerSession::Open(const QString& path)
{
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
    const QFileInfo info(path_);
    const QString shown = QDir::toNativeSeparators(path_);
    if (!info.exists()) {
        error.Message = shown + ": no such file";
        return std::nullopt;
    }
    if (info.isDir()) {
        error.Message = shown + ": is a directory, not a description";
        return std::nullopt;
    }
    const auto tooLarge = [&](qint64 size) {
        error.Message = shown + QStringLiteral(": the file is %1 bytes, more than the %2 MiB a description may be")
                                    .arg(size)
                                    .arg(kMaxDescriptionSize >> 20);
    };
    if (info.size() > static_cast<qint64>(kMaxDescriptionSize)) {
        tooLarge(info.size());
        return std::nullopt;
    }
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        error.Message = shown + ": cannot open: " + file.errorString();
        return std::nullopt;
    }
    // A file that grows while it is read is still held to the limit.
    QByteArray text = file.read(static_cast<qint64>(kMaxDescriptionSize) + 1);
    if (file.error() != QFileDevice::NoError) {
        error.Message = shown + ": cannot read: " + file.errorString();
        return std::nullopt;
    }
    if (text.size() > static_cast<qsizetype>(kMaxDescriptionSize)) {
        tooLarge(text.size());
        return std::nullopt;
    }
    return text;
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
    if (state_ && *text == state_->text) {
        SetError(std::nullopt);
        return true;
    }
    return LoadText(*text, QDir::toNativeSeparators(path_));
}

bool ViewerSession::LoadText(const QByteArray& text, const QString& source)
{
    auto state = std::make_unique<State>();
    state->text = text;
    state->services->SetFontEngine(SharedFontEngine());
    state->host = std::make_unique<Host>(*this);
    TApplication& app = state->services->Application();
    State* const s = state.get();
    const std::string where = source.toStdString();
    app.SetMessageDlgHandler([this, where](const TMessageDlgCall& call) {
        emit Message(Q(where + ": message: " + call.Text));
        return mrOk;
    });
    // As dotlume-render says it: the display and the animator line, which stays current. A
    // script line that does not parse is the one error of a tick, and it stops its display:
    // that is the one stopped since the last error.
    app.SetOnException([this, s, where](const std::exception& error, const std::string&) {
        std::string at = where + ": ";
        for (TDotlume* d : s->displays) {
            const TVEDIridozav* a = d->VEDIridozav();
            if (!a || d->AnimationEnabled() || std::find(s->stopped.begin(), s->stopped.end(), d) != s->stopped.end())
                continue;
            s->stopped.push_back(d);
            int line = a->CurrentLine();
            if (line < 0 || line >= a->Code().Count())
                line = 0;
            at += d->Name() + ": " + a->Name() + " line " + std::to_string(line) + ": ";
            break;
        }
        emit Message(Q(at + EnglishMessage(error)));
    });

    std::vector<TComponent*> loaded;
    try {
        const TServicesScope scope(state->services);
        state->root = std::make_unique<TComponent>(nullptr);
        loaded = LoadDescription(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                                 state->root.get());
    } catch (const std::exception& e) {
        const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
        const TextPlace place = PlaceOfError(e.what(), view);
        LoadError error;
        error.Line = place.Line;
        error.Column = place.Column;
        error.Message = source;
        if (place.Line > 0)
            error.Message += QStringLiteral(":%1:%2").arg(place.Line).arg(place.Column);
        error.Message += ": ";
        if (!LooksLikeJsonObject(text))
            error.Message += "not a component description (that is JSON text, an object with \"components\"): ";
        error.Message += Q(e.what());
        SetError(error);
        return false;
    }
    for (TComponent* c : loaded)
        if (auto* d = dynamic_cast<TDotlume*>(c))
            state->displays.push_back(d);
    if (state->displays.empty()) {
        SetError(LoadError{source + ": holds no TDotlume, so there is nothing to show", 0, 0});
        return false;
    }

    for (TDotlume* d : state->displays)
        state->described.push_back({d->Color(), d->PixelOff(), d->PixelOn(), d->BorderStyle(), d->DotStyle(), d->PixelShape()});
    ApplyLooks(*state);
    // Every display with a script runs it, as dotlume-render runs the one it renders, whatever
    // AnimationEnabled the description holds.
    Guarded(state->services, [&] {
        for (TDotlume* d : state->displays) {
            if (d->VEDIridozav())
                d->SetAnimationEnabled(true);
            d->SetHost(state->host.get());
            d->Paint();
        }
    });

    state_ = std::move(state);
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
    Guarded(state_->services, [&] {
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
    int width = 1, height = 1;
    for (const TDotlume* d : s.displays)
        if (d->Visible()) {
            width = std::max(width, d->Left() + d->Surface().Width());
            height = std::max(height, d->Top() + d->Surface().Height());
        }
    width = std::min(width, TGraphicControl::kMaxSurfaceSide);
    height = std::min(height, TGraphicControl::kMaxSurfaceSide);
    const TServicesScope scope(s.services);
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

void ViewerSession::PlayFrame() { AdvanceRealTime(std::min(sincePlayFrame_.restart(), kMaxCatchUpMs)); }

void ViewerSession::AdvanceRealTime(qint64 ms)
{
    if (!state_ || ms <= 0)
        return;
    carryMs_ += static_cast<double>(ms) * speed_;
    const double whole = std::floor(carryMs_);
    carryMs_ -= whole;
    if (whole >= 1)
        state_->services->ManualClock().Advance(static_cast<std::uint64_t>(whole));
}

bool ViewerSession::Step()
{
    return state_ && state_->services->ManualClock().AdvanceToNextTick();
}

std::uint64_t ViewerSession::Now() const { return state_ ? state_->services->ManualClock().Now() : 0; }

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
    Guarded(s.services, [&] {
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

ExportResult ViewerSession::ExportGif(const QString& path, int display, int ticks)
{
    if (!state_)
        return {false, "nothing is shown", 0};
    if (display < -1 || display >= static_cast<int>(state_->displays.size()))
        return {false, QStringLiteral("there is no display %1").arg(display), 0};
    if (ticks < 0 || ticks > kMaxExportTicks)
        return {false, QStringLiteral("the ticks are 0 to %1, not %2").arg(kMaxExportTicks).arg(ticks), 0};
    TManualTimerService& clock = state_->services->ManualClock();
    ExportResult result{true, {}, 0};
    try {
        TGifAnimation gif(path.toStdString());
        if (display >= 0) {
            // A display's own ticks, as dotlume-render runs them.
            TDotlume& d = *state_->displays[static_cast<std::size_t>(display)];
            PaintPending();
            gif.AddFrame(d.Surface(), d.AnimationDelay());
            int ran = 0;
            for (; ran < ticks; ++ran) {
                std::uint64_t due = 0;
                if (!clock.NextDue(d.AnimationTimer(), due)) {
                    result.Message = "the animation does not tick";
                    break;
                }
                clock.Advance(due - clock.Now());
                gif.AddFrame(d.Surface(), d.AnimationDelay());
                if (!d.AnimationEnabled()) {
                    ++ran;
                    if (ran < ticks)
                        result.Message = QStringLiteral("the animation stopped by itself after %1 of %2 ticks").arg(ran).arg(ticks);
                    break;
                }
            }
        } else {
            // Every tick of the scene; a frame shows until the next one comes.
            Scene();
            TBitmap frame = state_->scene;
            std::uint64_t shownAt = clock.Now();
            int ran = 0;
            for (; ran < ticks && Step(); ++ran) {
                gif.AddFrame(frame, static_cast<std::uint32_t>(clock.Now() - shownAt));
                shownAt = clock.Now();
                Scene();
                frame = state_->scene;
            }
            if (ran < ticks)
                result.Message = "nothing ticks any more";
            std::uint64_t next = 0;
            bool ticking = false;
            for (const TDotlume* d : state_->displays) {
                std::uint64_t due = 0;
                if (clock.NextDue(d->AnimationTimer(), due) && (!ticking || due < next)) {
                    next = due;
                    ticking = true;
                }
            }
            gif.AddFrame(frame, ticking ? static_cast<std::uint32_t>(next - shownAt) : 0);
        }
        gif.Close();
        result.Frames = gif.FrameCount();
    } catch (const std::exception& e) {
        return {false, Q(e.what()), 0};
    }
    NotifyChanged();
    return result;
}

} // namespace dotlume::view
