#pragma once
// Pictures for a display from PNG and GIF files: the first frame or every frame of an animated
// GIF, fitted to the panel's grid if asked, and turned into dots, one bit (for SetBitmap) or
// levels (one byte a dot, for panels with grey levels).
//
// Luminance is Rec. 709 luma of the stored values: (54 R + 183 G + 19 B) / 256, no gamma.
// Alpha (PNG) and transparent pixels (GIF) show the unlit side beneath them. A fit shrinks by
// a box filter (the mean of the pixels a dot covers) and enlarges by repeating pixels, so small
// pictures stay crisp. Floyd–Steinberg runs serpentine (rows alternate direction), which keeps
// the diagonal streaks of one-way diffusion away.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Dotlume/Draw.h"
#include "Dotlume/ImageLoader.h"
#include "Image/Image.h"

namespace dotlume {

// Which pixels light dots: dark ones (a picture read as SetBitmap reads it: black ink lit) or
// bright ones (a photograph on an OLED).
enum class TLitFrom : std::uint8_t { litDark, litBright };
using enum TLitFrom;
enum class TBayer : std::uint8_t { bayer4x4, bayer8x8 };
using enum TBayer;
enum class TAspect : std::uint8_t { aspectKeep, aspectStretch };
using enum TAspect;

// The most frames ImportAnimation takes from a GIF.
constexpr int kMaxImportFrames = 1024;

struct TImportOptions {
    TDither Dither = ditherFloydSteinberg;
    int Threshold = 128; // ditherThreshold on one bit: lit where the luminance is below it (litDark)
    TBayer Bayer = bayer8x8;
    TLitFrom LitFrom = litDark;
    // Levels: how many, 2 to 256, evenly from 0 (unlit) to 255. One bit is 2.
    int Levels = 16;
    // Fit to Columns by Rows dots when both are above 0; with aspectKeep the picture is scaled
    // to fit inside and centred, the rest unlit.
    int Columns = 0;
    int Rows = 0;
    TAspect Aspect = aspectKeep;
    long long MaxPixels = kMaxReadPixels; // per frame, refused before decoding
    int MaxFrames = kMaxImportFrames;
};

// 8-bit luminance, Width by Height, rows without padding.
struct TGreyImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Luma;
};

struct TImportedFrame {
    TGreyImage Grey;
    std::uint32_t DelayMs = 0; // GIF frames; 0 for a PNG
};

enum class TFrames : std::uint8_t { framesFirst, framesAll };
using enum TFrames;

// The frames of a PNG or a GIF in memory as a viewer shows them (GIF disposal and transparency
// applied), fitted as the options ask. EImageError naming source for a file that is no PNG or
// GIF, is truncated or broken, declares more than MaxPixels or has more than MaxFrames frames.
std::vector<TImportedFrame> DecodeImport(const std::uint8_t* data, std::size_t size, const std::string& source,
                                         const TImportOptions& options, TFrames frames = framesFirst);
std::vector<TImportedFrame> ReadImport(const std::string& path, const TImportOptions& options,
                                       TFrames frames = framesFirst);

// Luminance to dots by the options' dither and LitFrom.
TBitmap ToBitmap(const TGreyImage& grey, const TImportOptions& options);
TLevelImage ToLevels(const TGreyImage& grey, const TImportOptions& options);

// A file's first frame.
TBitmap ImportBitmap(const std::string& path, const TImportOptions& options = {});
TLevelImage ImportLevels(const std::string& path, const TImportOptions& options = {});

// Makes ImportBitmap the core's image loader (Dotlume/ImageLoader.h), for descriptions.
void InstallImageLoader();

} // namespace dotlume
