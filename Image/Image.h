#pragma once
// A display's frames as picture files: a Surface() as a PNG or a GIF in one call, or a series of
// frames as an animated GIF that loops. Each file is written under a temporary name beside its
// target and renamed into place once complete, so a failed write leaves the target as it was.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Graphics.h"
#include "Platform/SysUtils.h"

namespace dotlume {

namespace render {
class GifWriter;
}

// A picture that could not be written; the message names the file and says why.
class EImageError : public Exception {
public:
    using Exception::Exception;
};

// An 8-bit RGB PNG of the bitmap.
void SavePng(const TBitmap& bitmap, const std::string& path);
// A GIF of the bitmap alone; more than 256 colours are mapped onto a fixed colour cube.
void SaveGif(const TBitmap& bitmap, const std::string& path);

// An animated GIF that loops, at the size of its first frame: a later frame of another size is
// cut or padded with black at its right and bottom.
class TGifAnimation {
public:
    explicit TGifAnimation(const std::string& path);
    // Without Close the file is not made, and the target stays as it was.
    ~TGifAnimation();
    TGifAnimation(const TGifAnimation&) = delete;
    TGifAnimation& operator=(const TGifAnimation&) = delete;

    // delayMs: how long the frame shows; GIF keeps hundredths of a second, at least 2.
    void AddFrame(const TBitmap& frame, std::uint32_t delayMs);
    // Finishes the file and puts it in place.
    void Close();
    int FrameCount() const;

private:
    std::unique_ptr<render::GifWriter> writer_;
};

} // namespace dotlume
