#pragma once
// Frames as plain 8-bit RGB pictures, PNG files and pixel comparison.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Graphics.h"

namespace dotlume::render {

// A failure that ends the run with exit code 1; the message names the file.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest picture a reference may declare.
constexpr long long kMaxReadPixels = 1LL << 26;

// Width by Height pixels, three bytes each (red, green, blue), rows top to bottom, no padding.
struct RgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;

    static RgbImage Of(const TBitmap& bitmap);
    std::uint32_t At(int x, int y) const; // 0x00RRGGBB
    friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

class OutputFile;

// Writes the picture as an 8-bit RGB PNG and commits the file.
void WritePng(OutputFile& out, const RgbImage& image);
void WritePng(const std::string& path, const RgbImage& image);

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

} // namespace dotlume::render
