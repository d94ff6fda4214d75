#pragma once
// GIF files decoded as a viewer shows them, for checking what the writer stores.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "Image/Image.h"

namespace dotlume::image::test {

// A GIF file read whole; null (and a test failure) when it cannot be read.
using GifFile = std::unique_ptr<GifFileType, void (*)(GifFileType*)>;
inline GifFile ReadGifFile(const std::string& path)
{
    int error = 0;
    GifFile f(DGifOpenFileName(path.c_str(), &error), [](GifFileType* g) {
        int ignored = 0;
        DGifCloseFile(g, &ignored);
    });
    if (!f || DGifSlurp(f.get()) == GIF_ERROR) {
        ADD_FAILURE() << "cannot read " << path;
        f.reset();
    }
    return f;
}

// Every frame of a GIF as a viewer shows it: each image drawn over the canvas the one before
// left, its transparent pixels leaving what is beneath. Also the images' rectangles.
struct Composited {
    std::vector<RgbImage> Frames;
    std::vector<std::array<int, 4>> Rects; // left, top, width, height
    int LocalMaps = 0;
};

inline Composited Composite(const std::string& path)
{
    Composited out;
    const GifFile file = ReadGifFile(path);
    if (!file)
        return out;
    GifFileType* f = file.get();
    RgbImage canvas{f->SWidth, f->SHeight, std::vector<std::uint8_t>(static_cast<std::size_t>(f->SWidth) * f->SHeight * 3)};
    for (int i = 0; i < f->ImageCount; ++i) {
        const SavedImage& s = f->SavedImages[i];
        const GifImageDesc& d = s.ImageDesc;
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(f, i, &gcb);
        EXPECT_NE(gcb.DisposalMode, DISPOSE_BACKGROUND) << "frame " << i;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : f->SColorMap;
        EXPECT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= f->SWidth && d.Top + d.Height <= f->SHeight);
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = s.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
                if (index == gcb.TransparentColor)
                    continue;
                const GifColorType c = map->Colors[index];
                std::uint8_t* p = canvas.Pixels.data() + (static_cast<std::size_t>(d.Top + y) * canvas.Width + d.Left + x) * 3;
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
            }
        out.Frames.push_back(canvas);
        out.Rects.push_back({d.Left, d.Top, d.Width, d.Height});
        out.LocalMaps += d.ColorMap != nullptr;
    }
    return out;
}

} // namespace dotlume::image::test
