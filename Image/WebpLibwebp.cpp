// Animated WebP through libwebp's animation encoder. Frames are encoded as they come (the
// encoder keeps only what it needs to compare the next one with) and the file is assembled on
// Close.
#include "Image/Webp.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>

#include "Image/FormatsFrame.h"

namespace dotlume {

struct TWebpAnimation::Impl {
    std::unique_ptr<TImageSink> Owned; // the file of a path
    TImageSink* Sink = nullptr;         // none once closed or failed
    std::string Name;
    TWebpOptions Options;
    WebPConfig Config{};
    WebPAnimEncoder* Encoder = nullptr;
    int Width = 0;
    int Height = 0;
    long long ElapsedMs = 0;
    int Frames = 0;
    int LastWidth = 0; // of the frame given before
    int LastHeight = 0;
    std::vector<std::uint32_t> Argb; // the frame at the animation's size, refreshed where it changed

    ~Impl()
    {
        Drop();
        if (Encoder)
            WebPAnimEncoderDelete(Encoder);
    }

    void Drop()
    {
        if (Sink)
            Sink->Discard();
        Sink = nullptr;
    }

    [[noreturn]] void Fail(const std::string& reason)
    {
        Drop();
        throw EImageError("cannot write " + Name + ": " + reason);
    }

    void Check() const
    {
        if (!Sink)
            throw EImageError("cannot write " + Name + ": the animation is closed or failed");
    }

    void Open(TImageSink& sink, const TWebpOptions& options);
    void Start(int width, int height);
    void Encode(long long atMs);
    TRect Refresh(const TBitmap& frame, const std::optional<TRect>& changed);
};

namespace {

// libwebp refuses a gap of 2^24 ms or more between two frames: a longer frame is given again
// at steps of this, and the encoder folds the repeats into one frame.
constexpr long long kLongestStepMs = 1 << 23;
// The encoder folds a frame like the one before into it, adding its time in steps; past 2^24 ms
// a frame is split where a step crosses that, so a frame given in fewer steps could come out
// otherwise. Before it, a frame that did not change need not be given at all.
constexpr long long kFoldedMs = 1 << 24;

WebPConfig ConfigOf(const TWebpOptions& options)
{
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = options.Compression == wcLossless ? 1 : 0;
    config.quality = options.Quality;
    config.method = options.Method;
    // Opaque frames: keep every pixel's colour as it is.
    config.exact = 1;
    return config;
}

} // namespace

void TWebpAnimation::Impl::Start(int width, int height)
{
    if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        Fail("WebP takes 1 to " + std::to_string(WEBP_MAX_DIMENSION) + " pixels each way, not " +
             std::to_string(width) + "x" + std::to_string(height));
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        Fail("libwebp's version does not match its headers");
    options.anim_params.loop_count = 0; // forever
    options.anim_params.bgcolor = 0xFF000000;
    Encoder = WebPAnimEncoderNew(width, height, &options);
    if (!Encoder)
        Fail("out of memory");
    Width = width;
    Height = height;
    Argb.assign(static_cast<std::size_t>(width) * height, 0xFF000000);
}

// What of the frame is new, read into Argb.
TRect TWebpAnimation::Impl::Refresh(const TBitmap& frame, const std::optional<TRect>& changed)
{
    const bool sameSize = frame.Width() == LastWidth && frame.Height() == LastHeight;
    LastWidth = frame.Width();
    LastHeight = frame.Height();
    const TRect r = formats::RefreshOf(sameSize ? changed : std::nullopt, Width, Height);
    formats::FrameArgb(frame, Width, Height, r, Argb.data(), static_cast<std::size_t>(Width));
    return r;
}

void TWebpAnimation::Impl::Encode(long long atMs)
{
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        Fail("libwebp's version does not match its headers");
    picture.use_argb = 1;
    picture.width = Width;
    picture.height = Height;
    // The encoder reads the pixels and does not keep them.
    picture.argb = Argb.data();
    picture.argb_stride = Width;
    const int ok = WebPAnimEncoderAdd(Encoder, &picture, static_cast<int>(atMs), &Config);
    WebPPictureFree(&picture);
    if (!ok)
        Fail(WebPAnimEncoderGetError(Encoder));
}

void TWebpAnimation::Impl::Open(TImageSink& sink, const TWebpOptions& options)
{
    Sink = &sink;
    Name = sink.Name();
    Options = options;
    Config = ConfigOf(options);
    // NaN passes libwebp's own range check.
    if (!(options.Quality >= 0 && options.Quality <= 100) || !WebPValidateConfig(&Config))
        Fail("quality must be 0 to 100 and method 0 to 6");
}

TWebpAnimation::TWebpAnimation(TImageSink& sink, TWebpOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->Open(sink, options);
}

TWebpAnimation::TWebpAnimation(const std::string& path, TWebpOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->Owned = std::make_unique<TFileSink>(path);
    impl_->Open(*impl_->Owned, options);
}

TWebpAnimation::~TWebpAnimation() = default;

void TWebpAnimation::AddFrame(const TBitmap& frame, std::uint32_t delayMs, const std::optional<TRect>& changed)
{
    impl_->Check();
    if (impl_->Frames == 0)
        impl_->Start(frame.Width(), frame.Height());
    delayMs = std::max<std::uint32_t>(delayMs, 1);
    if (impl_->ElapsedMs + delayMs > INT_MAX)
        impl_->Fail("the animation is longer than WebP's " + std::to_string(INT_MAX) + " ms");
    const bool unchanged = impl_->Refresh(frame, changed).IsEmpty();
    const long long start = impl_->ElapsedMs;
    if (!unchanged || start + delayMs >= kFoldedMs)
        for (long long at = start; at < start + delayMs; at += kLongestStepMs)
            impl_->Encode(at);
    impl_->ElapsedMs += delayMs;
    ++impl_->Frames;
}

void TWebpAnimation::Close()
{
    impl_->Check();
    if (impl_->Frames == 0)
        impl_->Fail("an animation needs a frame");
    if (!WebPAnimEncoderAdd(impl_->Encoder, nullptr, static_cast<int>(impl_->ElapsedMs), nullptr))
        impl_->Fail(WebPAnimEncoderGetError(impl_->Encoder));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(impl_->Encoder, &data))
        impl_->Fail(WebPAnimEncoderGetError(impl_->Encoder));
    try {
        impl_->Sink->Write({data.bytes, data.size});
        impl_->Sink->Commit();
    } catch (...) {
        WebPDataClear(&data);
        impl_->Drop();
        throw;
    }
    WebPDataClear(&data);
    impl_->Sink = nullptr;
}

int TWebpAnimation::FrameCount() const { return impl_->Frames; }

bool WebpSupported() { return true; }

} // namespace dotlume
