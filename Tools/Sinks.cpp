#include "Tools/Sinks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "Image/GifWriter.h"
#include "Image/Image.h"
#include "Image/OutputFile.h"
#include "Image/Png.h"
#include "Image/Video.h"
#include "Image/Webp.h"
#include "Tools/Terminal.h"

namespace dotlume::render {

namespace fs = std::filesystem;

namespace {

// The last frame as one PNG, its file opened before the run.
class PngSink : public Sink {
public:
    explicit PngSink(std::string path) : path_(std::move(path)) {}

    void Open() override { out_.emplace(path_); }
    void Add(const Frame&) override {}
    void Finish(const Frame& last) override { image::WritePng(*out_, last.Image); }
    std::vector<OutputPath> Paths() const override { return {{path_}}; }

private:
    std::string path_;
    std::optional<image::OutputFile> out_;
};

constexpr char kFramePrefix[] = "frame-";
constexpr char kFrameSuffix[] = ".png";
constexpr std::size_t kFrameDigits = 6;

// A name this tool gives its frames: frame-NNNNNN.png.
bool IsFrameName(const std::string& name)
{
    const std::size_t prefix = sizeof kFramePrefix - 1, suffix = sizeof kFrameSuffix - 1;
    if (name.size() != prefix + kFrameDigits + suffix || !name.starts_with(kFramePrefix) ||
        !name.ends_with(kFrameSuffix))
        return false;
    return std::all_of(name.begin() + prefix, name.end() - suffix, [](char c) { return c >= '0' && c <= '9'; });
}

// Every frame as DIR/frame-NNNNNN.png; the frames an earlier run left there go first.
class FramesSink : public Sink {
public:
    explicit FramesSink(std::string dir) : dir_(std::move(dir)) {}

    void Prepare() override
    {
        std::error_code ec;
        fs::create_directories(dir_, ec);
        if (ec)
            throw ToolError(dir_ + ": cannot create the directory: " + ec.message());
    }
    void Start() override { RemoveOldFrames(); }
    // The names are the tool's own, in a directory where a link or a FIFO of such a name may
    // lie: neither is written through. A frame that did not change is the last file again.
    void Add(const Frame& frame) override
    {
        image::OutputFile out(FramePath(count_++), image::Existing::Refuse);
        const bool same = frame.Changed && frame.Changed->IsEmpty() && frame.Image.Width == lastWidth_ &&
                          frame.Image.Height == lastHeight_;
        if (!same)
            last_ = image::EncodePng(frame.Image, out.Path());
        lastWidth_ = frame.Image.Width;
        lastHeight_ = frame.Image.Height;
        out.Write(last_.data(), last_.size());
        out.Commit();
    }
    bool WritesEveryFrame() const override { return true; }

    bool Claims(const std::string& path) const override
    {
        const fs::path p(path);
        return IsFrameName(p.filename().string()) &&
               image::SameFile(p.parent_path().empty() ? "." : p.parent_path().string(), dir_);
    }

private:
    std::string FramePath(std::size_t index) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "%s%06zu%s", kFramePrefix, index, kFrameSuffix);
        return (fs::path(dir_) / name).string();
    }

    // Regular files of the tool's frame names, and nothing else.
    void RemoveOldFrames() const
    {
        std::error_code ec;
        std::vector<fs::path> old;
        for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
            if (IsFrameName(it->path().filename().string()) && it->symlink_status(ec).type() == fs::file_type::regular)
                old.push_back(it->path());
        if (ec)
            throw ToolError(dir_ + ": cannot list the directory: " + ec.message());
        for (const fs::path& p : old)
            if (!fs::remove(p, ec) && ec)
                throw ToolError(p.string() + ": cannot remove the frame of an earlier run: " + ec.message());
    }

    std::string dir_;
    std::size_t count_ = 0;
    std::vector<std::uint8_t> last_; // the PNG of the frame before
    int lastWidth_ = 0;
    int lastHeight_ = 0;
};

// Every frame, each for its delay, in a GIF that loops.
class GifSink : public Sink {
public:
    explicit GifSink(std::string path) : path_(std::move(path)) {}

    void Open() override { gif_.emplace(path_); }
    void Add(const Frame& frame) override
    {
        std::optional<image::GifRect> changed;
        if (frame.Changed)
            changed = image::GifRect{frame.Changed->Left, frame.Changed->Top, frame.Changed->Right, frame.Changed->Bottom};
        gif_->AddFrame(frame.Image, frame.DelayMs, changed);
    }
    void Finish(const Frame&) override
    {
        gif_->Close();
        if (const int reduced = gif_->ReducedFrames())
            std::fprintf(stderr,
                         "dotlume-render: %s: warning: %d of %d frames have more than the 256 colours a GIF frame "
                         "holds and show on a cube of 252; --png and --frames keep every colour\n",
                         path_.c_str(), reduced, gif_->FrameCount());
    }
    std::vector<OutputPath> Paths() const override { return {{path_}}; }
    bool WritesEveryFrame() const override { return true; }

private:
    std::string path_;
    std::optional<image::GifWriter> gif_;
};

// The frames of a run as the encoders take them: one bitmap, refreshed where each frame changed.
class EncoderFrame {
public:
    // Takes the frame; what changed of the bitmap, none when all of it may have.
    std::optional<TRect> Take(const Frame& frame)
    {
        const RgbImage& image = frame.Image;
        std::optional<TRect> changed = frame.Changed;
        if (bitmap_.Width() != image.Width || bitmap_.Height() != image.Height) {
            bitmap_.SetPixelFormat(pf32bit);
            bitmap_.SetSize(image.Width, image.Height);
            changed.reset();
        }
        const TRect all{0, 0, image.Width, image.Height};
        const TRect r = changed ? changed->Intersected(all) : all;
        for (int y = r.Top; y < r.Bottom; ++y) {
            std::uint32_t* row = bitmap_.Row32(y);
            for (int x = r.Left; x < r.Right; ++x)
                row[x] = image.At(x, y);
        }
        return changed;
    }
    const TBitmap& Bitmap() const { return bitmap_; }

private:
    TBitmap bitmap_;
};

// Every frame, each for its delay, as an animated WebP: lossless, so every pixel as painted.
class WebpSink : public Sink {
public:
    explicit WebpSink(std::string path) : path_(std::move(path)) {}

    void Open() override { webp_.emplace(path_); }
    void Add(const Frame& frame) override
    {
        const std::optional<TRect> changed = frame_.Take(frame);
        webp_->AddFrame(frame_.Bitmap(), frame.DelayMs, changed);
    }
    void Finish(const Frame&) override { webp_->Close(); }
    std::vector<OutputPath> Paths() const override { return {{path_}}; }
    bool WritesEveryFrame() const override { return true; }

private:
    std::string path_;
    std::optional<TWebpAnimation> webp_;
    EncoderFrame frame_;
};

// Every frame as a video of the file's kind (.webm, .mp4, .mkv), each for its delay unless --fps
// asks for a constant rate.
class VideoSink : public Sink {
public:
    VideoSink(std::string path, const Options& o) : path_(std::move(path))
    {
        options_.Compression = o.Lossless ? vzLossless : vzLossy;
        options_.Fps = static_cast<int>(o.Fps);
    }

    void Open() override { video_.emplace(path_, options_); }
    void Add(const Frame& frame) override
    {
        const std::optional<TRect> changed = frame_.Take(frame);
        video_->AddFrame(frame_.Bitmap(), frame.DelayMs, changed);
    }
    void Finish(const Frame&) override { video_->Close(); }
    std::vector<OutputPath> Paths() const override { return {{path_}}; }
    bool WritesEveryFrame() const override { return true; }

private:
    std::string path_;
    TVideoOptions options_;
    std::optional<TVideoWriter> video_;
    EncoderFrame frame_;
};

// The frames on the terminal of standard output, in real time; a signal ends the run.
class TermSink : public Sink {
public:
    void Start() override { view_.emplace(stdout, QueryTerminalSize(STDOUT_FILENO)); }
    void Add(const Frame& frame) override
    {
        view_->Show(frame.Image, frame.DelayMs);
        if (view_->Interrupted())
            throw TerminalView::Interruption{view_->Signal()};
    }
    void Finish(const Frame&) override { view_->Restore(); }
    bool UsesTerminal() const override { return true; }

private:
    std::optional<TerminalView> view_;
};

// The difference picture of an earlier failed check, which a pass makes wrong.
void RemoveStaleDiff(const std::string& diff)
{
    std::error_code ec;
    if (fs::symlink_status(diff, ec).type() == fs::file_type::regular && !fs::remove(diff, ec) && ec)
        throw ToolError(diff + ": cannot remove the difference picture of an earlier check: " + ec.message());
}

// What a failed check says: how many pixels differ, and of what sizes.
std::string Difference(const Comparison& c, const RgbImage& frame, const RgbImage& reference, std::uint32_t tolerance)
{
    std::string what = std::to_string(c.Differing) + " of " + std::to_string(c.Compared) + " pixels differ";
    if (c.SizesDiffer)
        what = "the frame is " + std::to_string(frame.Width) + "x" + std::to_string(frame.Height) + ", the reference " +
               std::to_string(reference.Width) + "x" + std::to_string(reference.Height) + "; " + what + " in the " +
               std::to_string(c.Marked.Width) + "x" + std::to_string(c.Marked.Height) + " both have";
    if (tolerance > 0 && !c.SizesDiffer)
        what += " (" + std::to_string(tolerance) + " allowed)";
    return what;
}

// The last frame against a reference PNG, or written as the reference with --update.
class CheckSink : public Sink {
public:
    // With the options' --tolerance and --update.
    CheckSink(std::string path, const Options& o)
        : path_(std::move(path)), diff_(path_ + ".diff.png"), tolerance_(o.Tolerance), update_(o.Update)
    {
    }

    // Read before the run, so that a reference that cannot be read fails the run before any
    // other output replaces its file.
    void Open() override
    {
        if (!update_)
            reference_ = ReadPng(path_);
    }
    void Add(const Frame&) override {}
    int Verdict(const Frame& last) override
    {
        if (update_) {
            SavePng(last.Image, path_);
            RemoveStaleDiff(diff_);
            return 0;
        }
        const RgbImage& reference = reference_;
        const Comparison c = Compare(last.Image, reference);
        if (c.Differing <= static_cast<long long>(tolerance_) && !c.SizesDiffer) {
            RemoveStaleDiff(diff_);
            return 0;
        }
        std::string marked = "; nothing in common to mark";
        if (c.Compared > 0) {
            SavePng(c.Marked, diff_);
            marked = "; marked in " + diff_;
        }
        std::fprintf(stderr, "dotlume-render: %s: %s%s\n", path_.c_str(),
                     Difference(c, last.Image, reference, tolerance_).c_str(), marked.c_str());
        return 1;
    }
    std::vector<OutputPath> Paths() const override { return {{path_}, {diff_, "the difference picture"}}; }

private:
    std::string path_;
    std::string diff_;
    std::uint32_t tolerance_;
    bool update_;
    RgbImage reference_;
};

template <typename S>
std::unique_ptr<Sink> MakeWithPath(const Options&, const std::string& path)
{
    return std::make_unique<S>(path);
}

const std::array<OutputKind, 7> kOutputKinds = {{
    {"--png", OutputValue::Path, "  --png FILE         write the last frame as PNG\n", MakeWithPath<PngSink>},
    {"--frames", OutputValue::Path,
     "  --frames DIR       write every frame, the start frame first, as DIR/frame-000000.png, ...;\n"
     "                     frames of an earlier run in DIR are removed\n",
     MakeWithPath<FramesSink>},
    {"--gif", OutputValue::Path, "  --gif FILE         write every frame as an animated GIF that loops\n",
     MakeWithPath<GifSink>},
    {"--webp", OutputValue::Path, "  --webp FILE        write every frame as a lossless animated WebP that loops\n",
     MakeWithPath<WebpSink>},
    {"--video", OutputValue::Path,
     "  --video FILE       write every frame as a video: WebM (VP9) for .webm, MP4 (H.264) for\n"
     "                     .mp4, Matroska for .mkv; each frame shown for its delay\n"
     "  --lossless         with --video: every pixel exact (RGB; not every browser plays it)\n"
     "  --fps N            take N frames a second (1 to 1000) on the display's clock instead\n"
     "                     of a frame a tick, for every output; a slow panel's trail shows\n",
     [](const Options& o, const std::string& path) -> std::unique_ptr<Sink> {
         return std::make_unique<VideoSink>(path, o);
     }},
    {"--term", OutputValue::None,
     "  --term             show the frames in the terminal on standard output, two pixels\n"
     "                     a character in 24-bit colour, shrunk to fit; with --ticks,\n"
     "                     animated in real time, each frame for its delay; Ctrl-C stops it\n",
     [](const Options&, const std::string&) -> std::unique_ptr<Sink> { return std::make_unique<TermSink>(); }},
    {"--check", OutputValue::Path,
     "  --check FILE       compare the last frame with a reference PNG; when more pixels differ\n"
     "                     than --tolerance allows, or the sizes do, write FILE.diff.png marking\n"
     "                     them and exit 1; a pass removes a FILE.diff.png of an earlier run\n"
     "  --tolerance N      with --check: up to N differing pixels still pass (default 0)\n"
     "  --update           with --check: write the last frame as the reference FILE instead\n",
     [](const Options& o, const std::string& path) -> std::unique_ptr<Sink> {
         return std::make_unique<CheckSink>(path, o);
     }},
}};

} // namespace

std::span<const OutputKind> OutputKinds() { return kOutputKinds; }

Sinks::Sinks(const Options& options)
{
    for (const ChosenOutput& chosen : options.Outputs) {
        kinds_.push_back(&kOutputKinds[chosen.Kind]);
        sinks_.push_back(kOutputKinds[chosen.Kind].Make(options, chosen.Value));
    }
}

// The same file twice on the command line would overwrite a reference with the frame it is
// checked against, or one output with another.
void Sinks::CheckPaths() const
{
    struct Named {
        std::string Name;
        std::string Path;
    };
    std::vector<Named> named;
    for (std::size_t k = 0; k < sinks_.size(); ++k)
        for (const OutputPath& p : sinks_[k]->Paths()) {
            const std::string option(kinds_[k]->Option);
            named.push_back({p.Part.empty() ? option : p.Part + " of " + option, p.Path});
        }
    for (std::size_t i = 0; i < named.size(); ++i)
        for (std::size_t j = i + 1; j < named.size(); ++j)
            if (image::SameFile(named[i].Path, named[j].Path))
                throw UsageError(named[i].Name + " and " + named[j].Name + " name the same file ('" + named[i].Path +
                                 "', '" + named[j].Path + "')");
    for (std::size_t k = 0; k < sinks_.size(); ++k)
        for (const Named& n : named)
            if (sinks_[k]->Claims(n.Path))
                throw UsageError(n.Name + " names a file of " + std::string(kinds_[k]->Option) + " ('" + n.Path + "')");
}

void Sinks::Open()
{
    for (const auto& sink : sinks_)
        sink->Prepare();
    for (auto it = sinks_.rbegin(); it != sinks_.rend(); ++it)
        (*it)->Open();
    for (const auto& sink : sinks_)
        sink->Start();
}

void Sinks::Add(const Frame& frame)
{
    for (const auto& sink : sinks_)
        sink->Add(frame);
}

void Sinks::Finish(const Frame& last)
{
    for (auto it = sinks_.rbegin(); it != sinks_.rend(); ++it)
        (*it)->Finish(last);
}

int Sinks::Verdict(const Frame& last)
{
    int code = 0;
    for (const auto& sink : sinks_)
        code = std::max(code, sink->Verdict(last));
    return code;
}

bool Sinks::WriteEveryFrame() const
{
    return std::any_of(sinks_.begin(), sinks_.end(), [](const auto& s) { return s->WritesEveryFrame(); });
}

bool Sinks::UseTerminal() const
{
    return std::any_of(sinks_.begin(), sinks_.end(), [](const auto& s) { return s->UsesTerminal(); });
}

} // namespace dotlume::render
