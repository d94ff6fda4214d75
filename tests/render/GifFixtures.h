#pragma once
// GIF files decoded as a viewer shows them, for checking what the writer stores.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "Tools/Image.h"

namespace dotlume::render::test {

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
    int error = 0;
    GifFileType* f = DGifOpenFileName(path.c_str(), &error);
    if (!f || DGifSlurp(f) == GIF_ERROR) {
        ADD_FAILURE() << "cannot read " << path;
        if (f)
            DGifCloseFile(f, &error);
        return out;
    }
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
    DGifCloseFile(f, &error);
    return out;
}

} // namespace dotlume::render::test
