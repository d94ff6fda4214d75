#pragma once
// A display's frames as picture files: a Surface() as a PNG or a GIF in one call, or a series of
// frames as an animated GIF that loops; PNG files read back as plain RGB pictures, and two
// pictures compared pixel by pixel. Each file is written under a temporary name beside its
// target and renamed into place once complete, so a failed write leaves the target as it was.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics.h"
#include "Platform/SysUtils.h"

namespace dotlume {

namespace image {
class GifWriter;
}

// A picture that could not be written or read. The message names the file and says why; File
// and Reason hold the two apart (both empty for an error made from a message alone).
class EImageError : public Exception {
public:
    using Exception::Exception;
    // "FILE: REASON"
    EImageError(std::string file, std::string reason);
    // A file that could not be opened, written or put in place: "cannot write FILE: REASON".
    static EImageError CannotWrite(std::string file, std::string reason);

    const std::string& File() const { return file_; }
    const std::string& Reason() const { return reason_; }

private:
    EImageError(std::string file, std::string reason, std::string message);

    std::string file_;
    std::string reason_;
};

// Width by Height pixels, three bytes each (red, green, blue), rows top to bottom, no padding.
struct RgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;

    static RgbImage Of(const TBitmap& bitmap);
    // Width by Height black pixels; a negative side is 0.
    static RgbImage Black(int width, int height);
    // Width by Height pixels of one colour (0x00BBGGRR); a negative side is 0.
    static RgbImage Filled(int width, int height, TColor color);
    // The picture over this one with its top-left pixel at (left, top), clipped to this one.
    void Place(const RgbImage& picture, long long left, long long top);
    std::uint32_t At(int x, int y) const; // 0x00RRGGBB
    // The first byte of row y; the row's pixels follow, three bytes each.
    std::uint8_t* Row(int y) { return Pixels.data() + static_cast<std::size_t>(y) * Width * 3; }
    const std::uint8_t* Row(int y) const { return Pixels.data() + static_cast<std::size_t>(y) * Width * 3; }
    friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// The largest picture ReadPng and DecodePng take unless told otherwise.
constexpr long long kMaxReadPixels = 1LL << 26;

// An 8-bit RGB PNG of the bitmap, or of the picture.
void SavePng(const TBitmap& bitmap, const std::string& path);
void SavePng(const RgbImage& image, const std::string& path);
// A GIF of the bitmap alone; more than 256 colours are mapped onto a fixed colour cube.
void SaveGif(const TBitmap& bitmap, const std::string& path);

// Any PNG as the values it stores, in 8-bit RGB: 16-bit samples v become v / 257 (rounded),
// palettes and greys are expanded, and alpha composites onto black. Gamma and colour space
// chunks are ignored. Refuses a picture that declares more than maxPixels, before decoding it.
// source names the bytes in messages.
RgbImage DecodePng(const std::uint8_t* data, std::size_t size, const std::string& source,
                   long long maxPixels = kMaxReadPixels);
RgbImage ReadPng(const std::string& path, long long maxPixels = kMaxReadPixels);

struct Comparison {
    bool SizesDiffer = false;
    long long Compared = 0;  // pixels both have: the overlap of the two sizes
    long long Differing = 0; // of those
    RgbImage Marked;         // the overlap of the frame, faded, every differing pixel pure red
};

// Compares the pixels both images have, from their top left corner.
Comparison Compare(const RgbImage& frame, const RgbImage& reference);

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
    void AddFrame(const RgbImage& frame, std::uint32_t delayMs);
    // Finishes the file and puts it in place.
    void Close();
    int FrameCount() const;

private:
    std::unique_ptr<image::GifWriter> writer_;
};

} // namespace dotlume
