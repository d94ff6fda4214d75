// Builds a display from the installed headers and library, paints it and checks the frame.

#include <cstdio>
#include <cstring>

#include "Dotlume/Dotlume.h"
#include "Dotlume/Version.h"

int main()
{
    using namespace dotlume;
    if (std::strcmp(DOTLUME_VERSION, PACKAGE_VERSION) != 0) {
        std::fprintf(stderr, "DOTLUME_VERSION %s, package %s\n", DOTLUME_VERSION, PACKAGE_VERSION);
        return 1;
    }
    TDotlume display(nullptr);
    display.SetColor(clBlack);
    display.SetBorderStyle(bsNone);
    display.Lines().Add("Hi");
    display.Paint();
    const TBitmap& frame = display.Surface();
    // 145 by 65 fits 46 by 20 dots of 2 pixels and 1 spacing inside a 3-pixel margin.
    if (frame.Width() != 143 || frame.Height() != 65) {
        std::fprintf(stderr, "unexpected frame size %dx%d\n", frame.Width(), frame.Height());
        return 1;
    }
    if (frame.Pixel(0, 0) != clBlack || frame.Pixel(3, 3) != ColorToRGB(display.DotOffColor())) {
        std::fprintf(stderr, "unexpected pixels\n");
        return 1;
    }
    std::printf("painted %dx%d\n", frame.Width(), frame.Height());
    return 0;
}
