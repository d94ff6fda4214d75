#pragma once
// The fixture of the core tests that drive one display: a display without owner on the test's
// own services, and a grid of a given size in dots.

#include <memory>

#include "TestSupport.h"

namespace dotlume {

class DisplayTest : public PlatformTest {
protected:
    // Default dots are 2 by 2 with a spacing of 1 inside a border space of 3.
    void Grid(int columns, int rows)
    {
        d->SetBounds(0, 0, 3 * columns + 5, 3 * rows + 5);
        d->CalcGrid();
        ASSERT_EQ(d->DotColumns(), columns);
        ASSERT_EQ(d->DotRows(), rows);
    }

    // Made after the services' scope opens, so it runs on them.
    std::unique_ptr<TDotlume> d = std::make_unique<TDotlume>(nullptr);
};

} // namespace dotlume
