// Uses the platform layer alone: a canvas that fills and writes text through the font engine.

#include <cstdio>

#include "Platform/Graphics.h"

int main()
{
    using namespace dotlume;
    TBitmap bitmap(40, 20);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Brush().Color = clBlack;
    canvas.FillRect(canvas.ClipRect());
    canvas.Font().SetColor(clWhite);
    canvas.TextOut(1, 1, "Hi");
    bool ink = false;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            ink = ink || bitmap.Pixel(x, y) != clBlack;
        }
    }
    if (canvas.TextWidth("Hi") <= 0 || !ink) {
        std::fprintf(stderr, "no text drawn\n");
        return 1;
    }
    return 0;
}
