#pragma once
// Internal: the QImage format that shows a surface's words as they are, without a copy.

#include <QImage>

#include "Platform/Graphics.h"

namespace dotlume {

inline QImage::Format QImageFormatOf(const TBitmap& surface)
{
    switch (surface.SurfaceFormat()) {
    case sfRgba8: return QImage::Format_RGBA8888;
    case sfArgb32: return QImage::Format_ARGB32_Premultiplied;
    case sfXrgb32: break;
    }
    return QImage::Format_RGB32;
}

} // namespace dotlume
