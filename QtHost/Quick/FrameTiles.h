#pragma once
// Internal: the tiles a frame reaches the scene graph in. Each tile is a texture of its own, so
// a frame that changed in a small rectangle uploads only the tiles that rectangle touches.

#include <vector>

#include <QRect>
#include <QSize>

namespace dotlume {

class TFrameTiles {
public:
    // Tiles are this many logical pixels a side (scale times as many device pixels), so that
    // every tile stands at a whole logical pixel at any whole scale.
    static constexpr int kSide = 128;

    // A frame of size device pixels at scale device pixels a logical one: every tile dirty.
    void Reset(QSize size, int scale)
    {
        size_ = size;
        side_ = kSide * (scale < 1 ? 1 : scale);
        columns_ = (size.width() + side_ - 1) / side_;
        rows_ = (size.height() + side_ - 1) / side_;
        dirty_.assign(static_cast<std::size_t>(columns_ * rows_), true);
    }

    QSize Size() const { return size_; }
    int Count() const { return columns_ * rows_; }
    // Tile i in device pixels of the frame, clipped to it; tiles run by rows from the top left.
    QRect Tile(int i) const
    {
        const QRect r((i % columns_) * side_, (i / columns_) * side_, side_, side_);
        return r.intersected(QRect(QPoint(0, 0), size_));
    }

    // The tiles that damage (device pixels) touches become dirty.
    void Damage(const QRect& damage)
    {
        const QRect r = damage.intersected(QRect(QPoint(0, 0), size_));
        if (r.isEmpty())
            return;
        for (int row = r.top() / side_; row <= r.bottom() / side_; ++row)
            for (int column = r.left() / side_; column <= r.right() / side_; ++column)
                dirty_[static_cast<std::size_t>(row * columns_ + column)] = true;
    }

    bool Dirty(int i) const { return dirty_[static_cast<std::size_t>(i)]; }
    void Clean() { dirty_.assign(dirty_.size(), false); }

private:
    QSize size_;
    int side_ = kSide;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<bool> dirty_;
};

} // namespace dotlume
