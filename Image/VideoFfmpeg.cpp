// Video through FFmpeg's libraries: libavcodec encodes (libvpx-vp9, libx264, libx264rgb),
// libswscale turns the frames into the encoder's pixels, and libavformat muxes into the sink
// through an AVIOContext of our own. The encoder opens on the first frame, when the size is
// known; the container's header is written then, its index on Close.
#include "Image/Video.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "Image/FormatsFrame.h"

namespace dotlume {

namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct IoFree {
    void operator()(AVIOContext* io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatFree {
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};

constexpr long long kMaxDurationMs = INT_MAX;
constexpr long long kMaxConstantRateFrames = 10'000'000;
constexpr int kIoBuffer = 1 << 16;
constexpr std::size_t kScaleSlack = 256; // pixels

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The sink as libavformat sees it: a position and a size, and the sink's error kept as text,
// since an exception must not cross FFmpeg's C frames.
struct SinkIo {
    TImageSink* Sink = nullptr;
    std::int64_t Position = 0;
    std::int64_t Size = 0;
    std::string Error;

    static int Write(void* opaque, std::uint8_t* buf, int size)
    {
        auto* io = static_cast<SinkIo*>(opaque);
        try {
            io->Sink->Write({buf, static_cast<std::size_t>(size)});
        } catch (const std::exception& e) {
            io->Error = e.what();
            return AVERROR(EIO);
        }
        io->Position += size;
        io->Size = std::max(io->Size, io->Position);
        return size;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* io = static_cast<SinkIo*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return io->Size;
        const std::int64_t to = whence == SEEK_SET ? offset
                                : whence == SEEK_CUR ? io->Position + offset
                                : whence == SEEK_END ? io->Size + offset
                                                     : -1;
        if (to < 0 || to > io->Size)
            return AVERROR(EINVAL);
        try {
            io->Sink->Seek(static_cast<std::uint64_t>(to));
        } catch (const std::exception& e) {
            io->Error = e.what();
            return AVERROR(EIO);
        }
        return io->Position = to;
    }
};

// What a container and codec become in FFmpeg's terms.
struct Plan {
    const char* Muxer = nullptr;
    const char* Encoder = nullptr;
    AVPixelFormat Pixels = AV_PIX_FMT_NONE;
    int MaxSide = 0;
    int Crf = 0;        // lossy only
    bool Even = false;  // the pixel format halves the chroma both ways
    bool Thin = false;  // see kMaxThinBlocks
};

// libvpx sizes its output buffer by the frame's pixels (at least 8 KiB) but codes whole 8 by 8
// blocks: a frame a few pixels high and wide enough codes to more than that buffer, which it
// overruns (seen from 512x2). Frames that thin are refused unless their blocks are few.
// Lossless codes a noisy one to twice its samples and more (255x2 overran: 13 KB of a frame and
// its alt-ref), so fewer there.
constexpr long long kMaxThinBlocks = 2048;
constexpr long long kMaxThinBlocksLossless = 512;

long long RoundUp8(int side) { return (static_cast<long long>(side) + 7) / 8 * 8; }

const char* MuxerOf(TVideoContainer container)
{
    switch (container) {
    case vcWebm: return "webm";
    case vcMp4: return "mp4";
    case vcMatroska: return "matroska";
    case vcFromPath: break;
    }
    return nullptr;
}

TVideoCodec CodecFor(TVideoContainer container, TVideoCodec codec)
{
    if (codec != cdDefault)
        return codec;
    return container == vcMp4 ? cdH264 : cdVp9;
}

const char* EncoderOf(TVideoCodec codec, TVideoCompression compression)
{
    if (codec == cdVp9)
        return "libvpx-vp9";
    return compression == vzLossless ? "libx264rgb" : "libx264";
}

// Empty when the combination is one we make; else why not.
std::string Refusal(TVideoContainer container, TVideoCodec codec, const TVideoOptions& options)
{
    if (container == vcWebm && codec != cdVp9)
        return "WebM holds VP9 here, not H.264";
    if (options.Compression == vzLossy && (options.Quality < 0 || options.Quality > 100))
        return "quality must be 0 to 100, not " + std::to_string(options.Quality);
    if (options.Fps < 0 || options.Fps > 1000)
        return "fps must be 1 to 1000, or 0 for each frame's own delay, not " + std::to_string(options.Fps);
    if (!av_guess_format(MuxerOf(container), nullptr, nullptr))
        return std::string("this FFmpeg has no ") + MuxerOf(container) + " muxer";
    if (!avcodec_find_encoder_by_name(EncoderOf(codec, options.Compression)))
        return std::string("this FFmpeg has no ") + EncoderOf(codec, options.Compression) + " encoder";
    return {};
}

Plan PlanFor(TVideoContainer container, TVideoCodec codec, const TVideoOptions& options)
{
    Plan plan;
    plan.Muxer = MuxerOf(container);
    plan.Encoder = EncoderOf(codec, options.Compression);
    const bool lossless = options.Compression == vzLossless;
    if (codec == cdVp9) {
        plan.Pixels = lossless ? AV_PIX_FMT_GBRP : AV_PIX_FMT_YUV420P;
        plan.MaxSide = 16384;
        plan.Crf = (100 - options.Quality) * 63 / 100;
        plan.Thin = true;
    } else {
        plan.Pixels = lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
        plan.MaxSide = 8192;
        plan.Crf = (100 - options.Quality) * 51 / 100;
        // x264 refuses odd sizes in 4:2:0; VP9 codes them as they are.
        plan.Even = !lossless;
    }
    return plan;
}

// A change in one row reaches the chroma rows of the rows beside it, up to three away, through
// the scaler's vertical chroma filter.
constexpr int kChromaReach = 4;
// Rows converted beyond those kept, so that the filter's edge at either end of the picture the
// scaler is given lies outside them.
constexpr int kFilterMargin = 8;

// Which rows to hand the scaler as the top of a picture, [Start, End), so that it gives rows
// [Keep, KeepEnd) exactly as the whole frame would.
struct RowPlan {
    int Start = 0;
    int End = 0;
    int Keep = 0;
    int KeepEnd = 0;
};

// For source rows [top, bottom) that changed, of a frame height rows high, in a pixel format
// whose chroma has 2^chromaShift rows to one.
RowPlan PlanRows(int top, int bottom, int height, int chromaShift)
{
    if (chromaShift == 0)
        return {top, bottom, top, bottom};
    const int keep = std::max(0, top - kChromaReach) & ~1;
    const int keepEnd = std::min(height, (bottom + kChromaReach + 1) & ~1);
    const int end = std::min(height, keepEnd + kFilterMargin);
    // The chroma filter repeats every two rows only when the height halves exactly, and the last
    // rows come out only with the bottom of the picture: else convert from the top.
    const int start = height % 2 == 0 && end < height ? std::max(0, keep - kFilterMargin) & ~1 : 0;
    return {start, end, keep, keepEnd};
}

} // namespace

struct TVideoWriter::Impl {
    std::unique_ptr<TImageSink> Owned; // the file of a path
    TImageSink* Sink = nullptr;         // none once closed or failed
    std::string Name;
    TVideoOptions Options;
    Plan Plan_;
    SinkIo Io;
    std::unique_ptr<AVIOContext, IoFree> Avio;
    std::unique_ptr<AVFormatContext, FormatFree> Format;
    std::unique_ptr<AVCodecContext, CodecContextFree> Codec;
    std::unique_ptr<AVFrame, FrameFree> Frame;
    std::unique_ptr<AVPacket, PacketFree> Packet;
    std::unique_ptr<SwsContext, SwsFree> Scale;
    AVStream* Stream = nullptr;
    int Width = 0;  // of the frames as given
    int Height = 0;
    long long ElapsedMs = 0;
    long long Emitted = 0; // frames sent at a constant rate
    int Frames = 0;
    std::map<std::int64_t, std::int64_t> Durations; // by pts, in the codec's time base
    std::unique_ptr<AVFrame, FrameFree> Scratch; // the scaler's rows when they start below the top
    int ChromaShift = 0;
    int LastWidth = 0; // of the frame given before
    int LastHeight = 0;
    // The frame as given, at the coded size (its last column and row repeated where the codec
    // pads), with room past its end; kept from frame to frame, refreshed where a frame changed.
    std::vector<std::uint32_t> Argb;

    [[noreturn]] void Fail(const std::string& reason)
    {
        Drop();
        throw EImageError("cannot write " + Name + ": " + reason);
    }
    void Check(int code, const char* what)
    {
        if (code < 0)
            Fail(Io.Error.empty() ? std::string(what) + ": " + AvError(code) : Io.Error);
    }
    void Drop();
    void Ready() const;
    void Open(TImageSink& sink, const TVideoOptions& options);

    void Start(int width, int height);
    void OpenEncoder(int width, int height);
    void OpenMuxer();
    // The rows of plane p are 2^PlaneShift(p) rows of the picture each.
    int PlaneShift(int p) const { return p == 1 || p == 2 ? ChromaShift : 0; }
    void Convert(const TBitmap& frame, const std::optional<TRect>& changed);
    void PadEdge(const TRect& refreshed);
    void ConvertRows(int top, int bottom);
    void CopyRows(const AVFrame& from, int top, int bottom);
    void Encode(std::int64_t pts, std::int64_t duration);
    void Send(AVFrame* frame);
};

void TVideoWriter::Impl::Drop()
{
    // The muxer goes before the sink it writes to.
    Format.reset();
    Avio.reset();
    if (Sink)
        Sink->Discard();
    Sink = nullptr;
}

void TVideoWriter::Impl::Ready() const
{
    if (!Sink)
        throw EImageError("cannot write " + Name + ": the video is closed or failed");
}

void TVideoWriter::Impl::Start(int width, int height)
{
    const int side = Plan_.MaxSide;
    if (width < 1 || height < 1 || width > side || height > side)
        Fail(std::string(Plan_.Encoder) + " takes 1 to " + std::to_string(side) + " pixels each way, not " +
             std::to_string(width) + "x" + std::to_string(height));
    const long long thin = Options.Compression == vzLossless ? kMaxThinBlocksLossless : kMaxThinBlocks;
    if (Plan_.Thin && (width < 8 || height < 8) && RoundUp8(width) * RoundUp8(height) > thin)
        Fail(std::string(Plan_.Encoder) + " takes a frame under 8 pixels wide or high only up to " +
             std::to_string(thin) + " pixels in blocks of 8, not " + std::to_string(width) + "x" +
             std::to_string(height));
    Width = width;
    Height = height;
    const int codedWidth = Plan_.Even ? (width + 1) & ~1 : width;
    const int codedHeight = Plan_.Even ? (height + 1) & ~1 : height;
    OpenEncoder(codedWidth, codedHeight);
    OpenMuxer();
    Frame.reset(av_frame_alloc());
    Packet.reset(av_packet_alloc());
    if (!Frame || !Packet)
        Fail("out of memory");
    Frame->format = Plan_.Pixels;
    Frame->width = codedWidth;
    Frame->height = codedHeight;
    Check(av_frame_get_buffer(Frame.get(), 0), "cannot make a frame");
    Scale.reset(sws_getContext(codedWidth, codedHeight, AV_PIX_FMT_BGRA, codedWidth, codedHeight, Plan_.Pixels,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
    if (!Scale)
        Fail("cannot convert the frames to " + std::string(av_get_pix_fmt_name(Plan_.Pixels)));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(Scale.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    ChromaShift = av_pix_fmt_desc_get(Plan_.Pixels)->log2_chroma_h;
    // libswscale reads whole vectors of pixels, past the end of a narrow frame's last row.
    Argb.assign(static_cast<std::size_t>(codedWidth) * codedHeight + kScaleSlack, 0xFF000000);
}

void TVideoWriter::Impl::OpenEncoder(int width, int height)
{
    // The encoders greet on the standard error at FFmpeg's default level; a program that chose a
    // level of its own keeps it.
    static const bool quiet = [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    const AVCodec* codec = avcodec_find_encoder_by_name(Plan_.Encoder);
    Codec.reset(avcodec_alloc_context3(codec));
    if (!codec || !Codec)
        Fail(std::string("no ") + Plan_.Encoder + " encoder");
    AVCodecContext* c = Codec.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = Plan_.Pixels;
    c->time_base = Options.Fps > 0 ? AVRational{1, Options.Fps} : AVRational{1, 1000};
    c->framerate = Options.Fps > 0 ? AVRational{Options.Fps, 1} : AVRational{0, 1};
    c->gop_size = 240;
    // Threads cost more than they bring to a small frame.
    c->thread_count = static_cast<long long>(width) * height >= 320 * 240 ? 0 : 1;
    const bool lossless = Options.Compression == vzLossless;
    const bool rgb = Plan_.Pixels != AV_PIX_FMT_YUV420P;
    c->colorspace = rgb ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
    c->color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    AVDictionary* opts = nullptr;
    if (std::strcmp(Plan_.Encoder, "libvpx-vp9") == 0) {
        c->bit_rate = 0; // constant quality
        av_dict_set(&opts, lossless ? "lossless" : "crf", lossless ? "1" : std::to_string(Plan_.Crf).c_str(), 0);
        av_dict_set(&opts, "deadline", "good", 0);
        av_dict_set(&opts, "cpu-used", "4", 0);
        av_dict_set(&opts, "row-mt", "1", 0);
        // Sharp dots on flat ground are screen content, which libvpx codes with tools of its own.
        av_dict_set(&opts, "tune-content", "screen", 0);
    } else {
        av_dict_set(&opts, lossless ? "qp" : "crf", lossless ? "0" : std::to_string(Plan_.Crf).c_str(), 0);
        av_dict_set(&opts, "preset", "medium", 0);
        // x264 reports its statistics on the standard error at FFmpeg's default level: errors only.
        av_dict_set(&opts, "x264-params", "log=0", 0);
    }
    if (av_guess_format(Plan_.Muxer, nullptr, nullptr)->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(c, codec, &opts);
    av_dict_free(&opts);
    Check(opened, "the encoder refuses the frames");
}

void TVideoWriter::Impl::OpenMuxer()
{
    AVFormatContext* format = nullptr;
    Check(avformat_alloc_output_context2(&format, nullptr, Plan_.Muxer, nullptr), "no muxer");
    Format.reset(format);
    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    const bool seekable = Sink->CanSeek();
    Avio.reset(avio_alloc_context(buffer, kIoBuffer, 1, &Io, nullptr, &SinkIo::Write,
                                  seekable ? &SinkIo::Seek : nullptr));
    if (!buffer || !Avio) {
        av_free(buffer);
        Fail("out of memory");
    }
    Avio->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    format->pb = Avio.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    Stream = avformat_new_stream(format, nullptr);
    if (!Stream)
        Fail("out of memory");
    Stream->time_base = Codec->time_base;
    Check(avcodec_parameters_from_context(Stream->codecpar, Codec.get()), "cannot describe the stream");
    AVDictionary* opts = nullptr;
    if (std::strcmp(Plan_.Muxer, "mp4") == 0) {
        // MP4 without a way back: fragments, each with its own index.
        if (!seekable)
            av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        // Milliseconds as they are, so that a long frame fits the 32 bits of a sample's duration.
        if (Options.Fps == 0)
            av_dict_set(&opts, "video_track_timescale", "1000", 0);
    }
    const int written = avformat_write_header(format, &opts);
    av_dict_free(&opts);
    Check(written, "cannot start the container");
}

// Only what changed is converted; an unchanged frame leaves the encoder's frame as it is.
void TVideoWriter::Impl::Convert(const TBitmap& frame, const std::optional<TRect>& changed)
{
    const bool sameSize = frame.Width() == LastWidth && frame.Height() == LastHeight;
    LastWidth = frame.Width();
    LastHeight = frame.Height();
    const TRect r = formats::RefreshOf(sameSize ? changed : std::nullopt, Width, Height);
    if (r.IsEmpty())
        return;
    formats::FrameArgb(frame, Width, Height, r, Argb.data(), static_cast<std::size_t>(Codec->width));
    PadEdge(r);
    ConvertRows(r.Top, r.Bottom == Height ? Codec->height : r.Bottom);
}

// The coded frame's extra column and row repeat the frame's last ones.
void TVideoWriter::Impl::PadEdge(const TRect& refreshed)
{
    const std::size_t stride = static_cast<std::size_t>(Codec->width);
    if (Codec->width > Width && refreshed.Right == Width)
        for (int y = refreshed.Top; y < refreshed.Bottom; ++y)
            Argb[y * stride + Width] = Argb[y * stride + Width - 1];
    if (Codec->height > Height && refreshed.Bottom == Height) {
        const auto last = Argb.begin() + static_cast<std::ptrdiff_t>((Height - 1) * stride);
        std::copy(last, last + static_cast<std::ptrdiff_t>(stride), last + static_cast<std::ptrdiff_t>(stride));
    }
}

// Source rows [top, bottom) changed: the scaler converts them with the rows its filters need and
// the encoder's frame takes the rows they reach.
void TVideoWriter::Impl::ConvertRows(int top, int bottom)
{
    const RowPlan plan = PlanRows(top, bottom, Codec->height, ChromaShift);
    Check(av_frame_make_writable(Frame.get()), "cannot make a frame");
    if (plan.Start > 0 && !Scratch) {
        Scratch.reset(av_frame_alloc());
        if (!Scratch)
            Fail("out of memory");
        Scratch->format = Frame->format;
        Scratch->width = Frame->width;
        Scratch->height = Frame->height;
        Check(av_frame_get_buffer(Scratch.get(), 0), "cannot make a frame");
    }
    // From the top the scaler's rows are all exact; from further down only the kept ones are.
    AVFrame& into = plan.Start == 0 ? *Frame : *Scratch;
    std::uint8_t* dst[AV_NUM_DATA_POINTERS] = {};
    for (int p = 0; p < AV_NUM_DATA_POINTERS && into.data[p]; ++p)
        dst[p] = into.data[p] + static_cast<std::ptrdiff_t>(into.linesize[p]) * (plan.Start >> PlaneShift(p));
    const int stride = Codec->width * 4;
    const auto* src = reinterpret_cast<const std::uint8_t*>(Argb.data() + static_cast<std::size_t>(plan.Start) * Codec->width);
    sws_scale(Scale.get(), &src, &stride, 0, plan.End - plan.Start, dst, into.linesize);
    if (plan.Start > 0)
        CopyRows(*Scratch, plan.Keep, plan.KeepEnd);
}

// Rows [top, bottom) of the picture, top even where chroma is halved.
void TVideoWriter::Impl::CopyRows(const AVFrame& from, int top, int bottom)
{
    for (int p = 0; p < AV_NUM_DATA_POINTERS && from.data[p]; ++p) {
        const int shift = PlaneShift(p);
        const int first = top >> shift;
        const int rows = ((bottom + (1 << shift) - 1) >> shift) - first;
        const int bytes = av_image_get_linesize(Plan_.Pixels, Frame->width, p);
        av_image_copy_plane(Frame->data[p] + static_cast<std::ptrdiff_t>(Frame->linesize[p]) * first, Frame->linesize[p],
                            from.data[p] + static_cast<std::ptrdiff_t>(from.linesize[p]) * first, from.linesize[p], bytes,
                            rows);
    }
}

void TVideoWriter::Impl::Encode(std::int64_t pts, std::int64_t duration)
{
    Frame->pts = pts;
    Durations[pts] = duration;
    Send(Frame.get());
}

// One frame in (none to drain the encoder), and every packet it has ready out to the muxer.
void TVideoWriter::Impl::Send(AVFrame* frame)
{
    Check(avcodec_send_frame(Codec.get(), frame), "the encoder refuses a frame");
    for (;;) {
        const int got = avcodec_receive_packet(Codec.get(), Packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return;
        Check(got, "the encoder failed");
        const auto known = Durations.find(Packet->pts);
        if (known != Durations.end()) {
            Packet->duration = known->second;
            Durations.erase(known);
        }
        av_packet_rescale_ts(Packet.get(), Codec->time_base, Stream->time_base);
        Packet->stream_index = Stream->index;
        Check(av_interleaved_write_frame(Format.get(), Packet.get()), "cannot write a frame");
    }
}

namespace {

const char* const kNoContainer = "the extension names no video container: use .webm, .mp4 or .mkv";

} // namespace

void TVideoWriter::Impl::Open(TImageSink& sink, const TVideoOptions& options)
{
    Sink = &sink;
    Name = sink.Name();
    Options = options;
    const TVideoContainer container = options.Container == vcFromPath ? VideoContainerOf(Name) : options.Container;
    if (container == vcFromPath)
        Fail(kNoContainer);
    const TVideoCodec codec = CodecFor(container, options.Codec);
    if (const std::string refusal = Refusal(container, codec, options); !refusal.empty())
        Fail(refusal);
    Plan_ = PlanFor(container, codec, options);
    Io.Sink = Sink;
}

TVideoWriter::TVideoWriter(TImageSink& sink, TVideoOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->Open(sink, options);
}

TVideoWriter::TVideoWriter(const std::string& path, TVideoOptions options) : impl_(std::make_unique<Impl>())
{
    // The container is checked before the file is made.
    if (options.Container == vcFromPath && VideoContainerOf(path) == vcFromPath)
        throw EImageError("cannot write " + path + ": " + kNoContainer);
    impl_->Owned = std::make_unique<TFileSink>(path);
    impl_->Open(*impl_->Owned, options);
}

TVideoWriter::~TVideoWriter()
{
    if (impl_)
        impl_->Drop();
}

void TVideoWriter::AddFrame(const TBitmap& frame, std::uint32_t delayMs, const std::optional<TRect>& changed)
{
    Impl& d = *impl_;
    d.Ready();
    if (d.Frames == 0)
        d.Start(frame.Width(), frame.Height());
    const long long delay = std::max<std::uint32_t>(delayMs, 1);
    if (d.ElapsedMs + delay > kMaxDurationMs)
        d.Fail("the video is longer than " + std::to_string(kMaxDurationMs) + " ms");
    d.Convert(frame, changed);
    const long long start = d.ElapsedMs;
    d.ElapsedMs += delay;
    ++d.Frames;
    if (d.Options.Fps == 0)
        return d.Encode(start, delay);
    // The frames of the constant rate that fall while this one shows: k / fps in [start, end).
    const long long fps = d.Options.Fps;
    const long long last = (d.ElapsedMs * fps + 999) / 1000;
    if (last > kMaxConstantRateFrames)
        d.Fail("at " + std::to_string(fps) + " fps the video would hold more than " +
               std::to_string(kMaxConstantRateFrames) + " frames");
    for (; d.Emitted < last; ++d.Emitted)
        d.Encode(d.Emitted, 1);
}

void TVideoWriter::Close()
{
    Impl& d = *impl_;
    d.Ready();
    if (d.Frames == 0)
        d.Fail("a video needs a frame");
    d.Send(nullptr);
    d.Check(av_write_trailer(d.Format.get()), "cannot finish the container");
    avio_flush(d.Avio.get());
    d.Check(d.Avio->error, "cannot write");
    d.Format.reset();
    d.Avio.reset();
    try {
        d.Sink->Commit();
    } catch (...) {
        d.Drop();
        throw;
    }
    d.Sink = nullptr;
}

int TVideoWriter::FrameCount() const { return impl_->Frames; }

bool VideoSupported(TVideoContainer container)
{
    if (container == vcFromPath)
        return VideoSupported(vcWebm) || VideoSupported(vcMp4) || VideoSupported(vcMatroska);
    const TVideoCodec codec = CodecFor(container, cdDefault);
    return Refusal(container, codec, {}).empty();
}

} // namespace dotlume
