#pragma once
// A display's frames as an animated WebP that loops forever, each frame shown for its own delay.
// Lossless by default: every pixel as it was, and far smaller than a GIF of the same frames.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Image/Formats.h"
#include "Image/Image.h"
#include "Platform/Graphics.h"

namespace dotlume {

enum class TWebpCompression : std::uint8_t { wcLossless, wcLossy };
using enum TWebpCompression;

struct TWebpOptions {
    TWebpCompression Compression = wcLossless;
    // 0 to 100. Lossy: the picture's quality. Lossless: the effort spent making it small.
    float Quality = 75;
    // 0 (fastest) to 6 (smallest).
    int Method = 4;
};

// At the size of its first frame, at most 16383 pixels each way (one frame, or frames that are
// all alike, make a still picture): a later frame of another size
// is cut or padded with black at its right and bottom. Errors are EImageError naming the output;
// after one the encoder takes no more frames and the output is dropped.
class TWebpAnimation {
public:
    // Writes to sink, which must outlive the animation or its Close.
    explicit TWebpAnimation(TImageSink& sink, TWebpOptions options = {});
    // Through a temporary file beside path, renamed into place by Close.
    explicit TWebpAnimation(const std::string& path, TWebpOptions options = {});
    // Without Close the sink is discarded, and a file's target stays as it was.
    ~TWebpAnimation();
    TWebpAnimation(const TWebpAnimation&) = delete;
    TWebpAnimation& operator=(const TWebpAnimation&) = delete;

    // delayMs: how long the frame shows; 0 counts as 1. The whole animation at most 2^31 - 1 ms.
    // changed, when given, holds every pixel that differs from the frame before of the same
    // size: only it is read, and a frame that did not change lengthens the one before. The file
    // is the same with it as without.
    void AddFrame(const TBitmap& frame, std::uint32_t delayMs, const std::optional<TRect>& changed = std::nullopt);
    // Encodes, writes and commits; an animation needs a frame.
    void Close();
    int FrameCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace dotlume
