#pragma once
// An animated GIF that loops, written frame by frame.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Image/Image.h"
#include "Image/OutputFile.h"

struct GifFileType;

namespace dotlume::image {

// Up to 256 colours and the index of every pixel of one frame. Frames of more colours are
// mapped onto a fixed colour cube (6 levels of red, 7 of green, 6 of blue), and are not Exact.
struct IndexedImage {
    std::vector<std::uint32_t> Palette; // 0x00RRGGBB
    std::vector<std::uint8_t> Indices;
    bool Exact = true;
};
IndexedImage Index(const RgbImage& image);

// A rectangle of a GIF's canvas, Right and Bottom exclusive.
struct GifRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

class GifWriter {
public:
    // Every frame is shown at the size of the first; a later frame of another size is cut or
    // padded with black at its right and bottom. Each frame after the first is stored as the
    // rectangle of what changed over the one before, its unchanged pixels transparent. Opens
    // the output now; EImageError when it cannot.
    explicit GifWriter(std::string path);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // delayMs: how long the frame shows; GIF counts in hundredths of a second. changed, when
    // given, holds every pixel that differs from the frame before: only it is compared.
    void AddFrame(const RgbImage& frame, std::uint32_t delayMs, const std::optional<GifRect>& changed = std::nullopt);
    // Finishes the file; without it no file is left at the path (see OutputFile).
    void Close();
    int FrameCount() const { return frames_; }
    // The frames of more than 256 colours, which show on the colour cube: the writer of the
    // file warns of them (a GIF frame holds 256 colours; a PNG keeps every one).
    int ReducedFrames() const { return reduced_; }

    // The delay as GIF stores it: rounded to centiseconds, at least 2 (viewers slow shorter
    // delays down to 10) and at most 65535.
    static std::uint16_t Centiseconds(std::uint32_t delayMs);

private:
    void Open(int width, int height, const std::vector<std::uint32_t>& palette);
    // A frame after the first: the rectangle of what changed over shown_.
    void PutChange(const IndexedImage& indexed, const std::vector<std::uint32_t>& shown, const GifRect& compared,
                   std::uint32_t delayMs);
    void PutFrame(const GifRect& rect, const std::vector<std::uint8_t>& indices,
                  const std::vector<std::uint32_t>* localPalette, int transparent, std::uint32_t delayMs);
    // Whether the colours are all global ones and the global map has an entry spare.
    bool FitsGlobal(const std::vector<std::uint32_t>& colours) const;
    [[noreturn]] void Fail(const std::string& what, int code);
    static int Put(GifFileType* gif, const unsigned char* bytes, int size);

    std::string path_;
    OutputFile out_;
    std::exception_ptr writeError_; // of the output, which giflib only sees as a short write
    GifFileType* gif_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> global_;
    std::vector<std::uint32_t> shown_; // the colour of every pixel as the last frame left it
    int frames_ = 0;
    int reduced_ = 0;
};

} // namespace dotlume::image
