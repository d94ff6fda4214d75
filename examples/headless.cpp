// Paints one frame of a display without any window and writes it as a PNG picture.
//
//   headless [OUT.png]     (default: frame.png)

#include <cstdio>

#include "Dotlume/Dotlume.h"
#include "Image/Image.h"

int main(int argc, char** argv)
{
    using namespace dotlume;
    const char* path = argc > 1 ? argv[1] : "frame.png";

    TDotlume display(nullptr);
    display.SetBounds(0, 0, 300, 70);
    display.SetPixelSize(pix3x3);
    display.SetColor(clBlack);
    display.SetPixelOff(0x003000); // dark green, 0x00BBGGRR
    display.Font().SetName("Liberation Sans");
    display.Font().SetHeight(-11);
    display.Font().SetColor(clLime);
    display.SetSpecialEffects({spBold, spUnderline}); // the markup shows only the effects chosen
    display.SetLinesYOffset(1);
    display.Lines().SetStrings({" <b>Hello</b>, <u>dots</u>!"});

    // A paint fits the size to whole dots first, then draws the whole frame at that size.
    display.Paint();
    try {
        SavePng(display.Surface(), path); // or SaveGif
    } catch (const EImageError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%s: %dx%d pixels, %dx%d dots\n", path, display.Width(), display.Height(), display.DotColumns(),
                display.DotRows());
    return 0;
}
