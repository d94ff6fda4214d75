// The video writer encoding: valid options mostly, small frames (with the sizes at VP9's
// thin-frame limit now and then) of any later size, delays or a constant rate, into a sink that
// can seek or one that cannot (fragmented MP4). Every video either ends with an EImageError and
// an empty, uncommitted sink, or with a committed video. Opening an encoder costs milliseconds,
// about all of an input's time, so a video spans inputs: each adds its frames to the video open
// (after closing it and opening one with its own options now and then), and the inputs since
// that one opened are written out when the process dies, for DOTLUME_FUZZ_VIDEO_REPLAY=FILE to
// run them again in order. fuzz_encoders fuzzes the options and sizes the writer refuses.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "EncoderInput.h"

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

// Reaches the memory sink through a sink that cannot go back.
class TForwardSink final : public TImageSink {
public:
    explicit TForwardSink(TMemorySink& to) : to_(to) {}
    void Write(std::span<const std::uint8_t> bytes) override { to_.Write(bytes); }
    void Commit() override { to_.Commit(); }
    void Discard() override { to_.Discard(); }
    std::string Name() const override { return to_.Name(); }

private:
    TMemorySink& to_;
};

// Tiny sides mostly; now and then one at the thin-frame limit (2048 pixels in blocks of 8).
TBitmap Frame(FuzzedDataProvider& in)
{
    static constexpr int kThin[][2] = {{1, 256}, {7, 256}, {1, 257}, {8, 300}, {2, 255}};
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick >= 0xF6) {
        const auto& s = kThin[(pick - 0xF6) % 5];
        return (pick & 1) ? PatternFrame(in, s[1], s[0]) : PatternFrame(in, s[0], s[1]);
    }
    return PatternFrame(in, 1 + pick % 9, 1 + (pick / 9) % 9);
}

constexpr int kMaxInputsAVideo = 64; // which a finding's replay runs again

// One open video and the inputs it has taken.
struct TVideo {
    std::unique_ptr<TMemorySink> Memory;
    std::unique_ptr<TForwardSink> Forward;
    std::unique_ptr<TVideoWriter> Writer;
    int Inputs = 0;
    bool ConstantRate = false;
};

TVideo& Open()
{
    static TVideo video;
    return video;
}

// Closes the open video, which must then hold its bytes, committed.
void Finish(TVideo& v)
{
    if (!v.Writer)
        return;
    try {
        v.Writer->Close();
    } catch (const EImageError&) {
        CheckDropped(*v.Memory, "a video that failed to close left bytes");
        v = {};
        return;
    }
    if (!v.Memory->Committed() || v.Memory->Bytes().empty())
        Finding("a closed video without bytes");
    v = {};
}

void Start(TVideo& v, FuzzedDataProvider& in)
{
    TVideoOptions options = VideoOptions(in);
    // Mostly options the writer takes, so that the input reaches an encoder.
    if (in.ConsumeIntegralInRange(0, 7) != 0) {
        options.Quality = std::clamp(options.Quality, 0, 100);
        options.Fps = std::clamp(options.Fps, 0, 1000);
    }
    v.Memory = std::make_unique<TMemorySink>(VideoName(in));
    v.Forward = std::make_unique<TForwardSink>(*v.Memory);
    TImageSink& sink = in.ConsumeBool() ? static_cast<TImageSink&>(*v.Memory) : *v.Forward;
    try {
        v.Writer = std::make_unique<TVideoWriter>(sink, options);
        v.ConstantRate = options.Fps > 0;
    } catch (const EImageError&) {
        CheckDropped(*v.Memory, "a refused video left bytes");
        v = {};
    }
}

// Adds the input's frames; a failed writer must refuse its next frame and drop its output.
void AddFrames(TVideo& v, FuzzedDataProvider& in)
{
    try {
        for (int i = in.ConsumeIntegralInRange(1, 3); i > 0; --i)
            v.Writer->AddFrame(Frame(in), Delay(in, v.ConstantRate));
    } catch (const EImageError&) {
        try {
            v.Writer->AddFrame(TBitmap(2, 2, pf32bit), 1);
            Finding("a failed video took a frame");
        } catch (const EImageError&) {
        }
        CheckDropped(*v.Memory, "a failed video left bytes");
        v = {};
    }
}

// Where the open video's inputs are kept, each as its length (four bytes, little-endian) and its
// bytes, written as they come so that they outlive a crash.
int History()
{
    static const int fd = [] {
        const char* dir = std::getenv("TMPDIR");
        const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/dotlume-video-history-" +
                                 std::to_string(getpid());
        const int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        if (opened >= 0) {
            std::fprintf(stderr, "the open video's inputs are kept in %s\n", path.c_str());
            static const std::string kept = path;
            std::atexit([] { ::unlink(kept.c_str()); });
        }
        return opened;
    }();
    return fd;
}

void Keep(std::span<const std::uint8_t> input, bool first)
{
    const int fd = History();
    if (fd < 0)
        return;
    if (first && ::ftruncate(fd, 0) != 0)
        return;
    std::uint8_t record[4 + 48];
    const auto n = static_cast<std::uint32_t>(input.size());
    for (int i = 0; i < 4; ++i)
        record[i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(input.begin(), input.end(), record + 4);
    (void)!::write(fd, record, 4 + input.size());
}

void Run(std::span<const std::uint8_t> input, bool keep)
{
    FuzzedDataProvider in(input.data(), input.size());
    TVideo& v = Open();
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    const bool fresh = !v.Writer || pick < 8 || v.Inputs >= kMaxInputsAVideo;
    if (fresh)
        Finish(v);
    if (keep)
        Keep(input, fresh);
    if (fresh) {
        Start(v, in);
        if (!v.Writer)
            return;
    }
    ++v.Inputs;
    AddFrames(v, in);
}

void Replay(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    std::uint8_t length[4];
    std::vector<std::uint8_t> input;
    while (std::fread(length, 1, 4, f) == 4) {
        input.resize(std::min<std::uint32_t>(length[0] | length[1] << 8 | length[2] << 16, 48));
        if (std::fread(input.data(), 1, input.size(), f) != input.size())
            break;
        Run(input, false);
    }
    std::fclose(f);
    Finish(Open());
    std::fprintf(stderr, "replayed %s without a finding\n", path);
    std::exit(0);
}

} // namespace

// A video's memory outlives the input that made it, which libFuzzer's check for leaks after
// every input would take for a leak and scan the whole heap for: that check is left to the exit.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> args(*argv, *argv + *argc);
    static char noLeakCheck[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, noLeakCheck);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    av_log_set_level(AV_LOG_QUIET);
    if (const char* replay = std::getenv("DOTLUME_FUZZ_VIDEO_REPLAY"))
        Replay(replay);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 48) // longer inputs only repeat what three frames find
        return 0;
    try {
        Run({data, size}, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected: %s\n", e.what());
        std::abort();
    }
    return 0;
}
