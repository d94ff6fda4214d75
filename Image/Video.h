#pragma once
// A display's frames as a video: WebM (VP9), MP4 (H.264) or Matroska (either), each frame shown
// for its own delay (millisecond timestamps, a variable frame rate), or sampled at a constant
// rate when asked. Lossy by default, for players and editors; lossless keeps every pixel (VP9
// and H.264 in RGB, which browsers do not all play).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Image/Formats.h"
#include "Image/Image.h"
#include "Platform/Graphics.h"

namespace dotlume {

enum class TVideoCodec : std::uint8_t {
    cdDefault, // the container's: VP9 for WebM and Matroska, H.264 for MP4
    cdVp9,     // libvpx; WebM, Matroska and MP4
    cdH264,    // libx264; MP4 and Matroska
};
using enum TVideoCodec;

enum class TVideoCompression : std::uint8_t {
    vzLossy,    // 4:2:0, BT.709 colours, the quality below
    vzLossless, // every pixel exact: VP9 lossless in planar RGB, H.264 at qp 0 in RGB
};
using enum TVideoCompression;

struct TVideoOptions {
    TVideoContainer Container = vcFromPath;
    TVideoCodec Codec = cdDefault;
    TVideoCompression Compression = vzLossy;
    // 0 to 100, lossy only: mapped onto the codec's constant-quality scale (100: best).
    int Quality = 50;
    // 0: each frame shown for its delay. 1 to 1000: frames at this constant rate, each showing
    // the display's frame of that moment, so frames shorter than a period may be left out.
    int Fps = 0;
};

// At the size of its first frame: a later frame of another size is cut or padded with black at
// its right and bottom. Lossy H.264 needs even sizes: an odd width or height is padded by one
// column or row repeating the frame's edge. At most 16384 pixels each way for VP9 and 8192 for
// H.264; VP9 takes a frame under 8 pixels wide or high only while it is small (2048 pixels in
// blocks of 8), as libvpx overruns its buffer on thin wide frames. Errors are EImageError naming the output; after one the writer takes no more frames
// and the output is dropped.
class TVideoWriter {
public:
    // Writes to sink, which must outlive the writer or its Close. With vcFromPath the container
    // comes from the sink's Name().
    explicit TVideoWriter(TImageSink& sink, TVideoOptions options = {});
    // Through a temporary file beside path, renamed into place by Close.
    explicit TVideoWriter(const std::string& path, TVideoOptions options = {});
    // Without Close the sink is discarded, and a file's target stays as it was.
    ~TVideoWriter();
    TVideoWriter(const TVideoWriter&) = delete;
    TVideoWriter& operator=(const TVideoWriter&) = delete;

    // delayMs: how long the frame shows; 0 counts as 1. changed, when given, holds every pixel
    // that differs from the frame before of the same size: only it is converted, and nothing
    // when it is empty. The video is the same with it as without.
    void AddFrame(const TBitmap& frame, std::uint32_t delayMs, const std::optional<TRect>& changed = std::nullopt);
    // Finishes the stream, writes the index and commits; a video needs a frame.
    void Close();
    // Frames added; with Fps the video may hold more or fewer.
    int FrameCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace dotlume
