#pragma once
// Frames as plain 8-bit RGB pictures, PNG files and pixel comparison.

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

// Width by Height pixels, three bytes each (red, green, blue), rows top to bottom, no padding.
struct RgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;

    static RgbImage Of(const TBitmap& bitmap);
    std::uint32_t At(int x, int y) const; // 0x00RRGGBB
    friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

void WritePng(const std::string& path, const RgbImage& image);
// Any PNG, converted to 8-bit RGB; refuses pictures of more than kMaxReadPixels.
RgbImage ReadPng(const std::string& path);
constexpr long long kMaxReadPixels = 1LL << 26;

struct Comparison {
    long long Differing = 0; // pixels that differ, counting those outside the common area
    RgbImage Marked;         // the frame faded, every differing pixel pure red
};

// Compares over the larger of the two sizes; a pixel that only one image has differs.
Comparison Compare(const RgbImage& frame, const RgbImage& reference);

} // namespace dotlume::render
