// Paints one frame of a display without any window and writes it as a PPM picture.
//
//   example_headless [OUT.ppm]     (default: frame.ppm)

#include <cstdio>
#include <fstream>

#include "Dotlume/Dotlume.h"

int main(int argc, char** argv)
{
    using namespace dotlume;
    const char* path = argc > 1 ? argv[1] : "frame.ppm";

    TDotlume display(nullptr);
    display.SetBounds(0, 0, 300, 70);
    display.SetPixelSize(pix3x3);
    display.SetColor(clBlack);
    display.SetPixelOff(0x003000); // dark green, 0x00BBGGRR
    display.Font().SetName("Liberation Sans");
    display.Font().SetHeight(-11);
    display.Font().SetColor(clLime);
    display.SetSpecialEffects({spBold, spUnderline});
    display.SetLinesYOffset(1);
    display.Lines().SetStrings({" <b>Hello</b>, <u>dots</u>!"});

    // A paint fits the size to whole dots first, then draws the whole frame at that size.
    display.Paint();
    const TBitmap& frame = display.Surface();

    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << frame.Width() << ' ' << frame.Height() << "\n255\n";
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            const TColor c = frame.Pixel(x, y); // 0x00BBGGRR
            const char rgb[3] = {static_cast<char>(GetRValue(c)), static_cast<char>(GetGValue(c)),
                                 static_cast<char>(GetBValue(c))};
            out.write(rgb, 3);
        }
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", path);
        return 1;
    }
    std::printf("%s: %dx%d pixels, %dx%d dots\n", path, frame.Width(), frame.Height(), display.DotColumns(),
                display.DotRows());
    return 0;
}
