#pragma once
// Pictures from image files for the core, which decodes none itself: a program that links an
// image library installs a loader here (Dotlume::Image's InstallImageLoader), and the display's
// description and tools reach it through LoadImageFile.

#include <cstdint>
#include <string>

#include "Platform/Graphics.h"

namespace dotlume {

// How a picture becomes lit and unlit dots: lit below a threshold of luminance, by error
// diffusion (Floyd–Steinberg), or by an ordered (Bayer) pattern.
enum class TDither : std::uint8_t { ditherThreshold, ditherFloydSteinberg, ditherOrdered };
using enum TDither;

struct TImageRequest {
    std::string Path;
    TDither Dither = ditherFloydSteinberg;
    int Threshold = 128; // 0..255: with ditherThreshold, a dot is lit where the luminance is below it
};

// A one-bit picture of the file's first frame, a 0 bit lit (dark pixels lit, as SetBitmap reads
// a picture). Throws an Exception naming the file and the reason when it cannot.
using TImageLoader = TBitmap (*)(const TImageRequest& request);

// The loader in force for the whole process; nullptr removes it.
void SetImageLoader(TImageLoader loader);
TImageLoader ImageLoader();
// Through the loader in force; an Exception "no image loader in this program" without one.
TBitmap LoadImageFile(const TImageRequest& request);

// While it lives, relative picture paths (a description's {"File": ...}) are read from folder,
// on this thread: the folder of the description being loaded. The file is the user's own, so
// it is read as it is named, an absolute path or one that leaves the folder included.
class TImageFolderScope {
public:
    explicit TImageFolderScope(std::string folder);
    ~TImageFolderScope();
    TImageFolderScope(const TImageFolderScope&) = delete;
    TImageFolderScope& operator=(const TImageFolderScope&) = delete;

private:
    std::string previous_;
};
// path from the folder in force: as it is when absolute or when no folder is.
std::string ResolveImagePath(const std::string& path);

} // namespace dotlume
