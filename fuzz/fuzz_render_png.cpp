// Bytes read as the reference PNG of --check, then compared with a small frame as the check is.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Image/Image.h"

using namespace dotlume;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Larger pictures only take longer through the same code.
    constexpr long long kMaxPixels = 1 << 20;
    static const RgbImage frame{7, 5, std::vector<std::uint8_t>(7 * 5 * 3, 0x80)};
    try {
        const RgbImage reference = DecodePng(data, size, "input", kMaxPixels);
        const long long pixels = static_cast<long long>(reference.Width) * reference.Height;
        if (reference.Width <= 0 || reference.Height <= 0 || pixels > kMaxPixels ||
            reference.Pixels.size() != static_cast<std::size_t>(pixels) * 3)
            std::abort();
        const Comparison c = Compare(frame, reference);
        if (c.Marked.Pixels.size() != static_cast<std::size_t>(c.Compared) * 3 || c.Differing > c.Compared)
            std::abort();
    } catch (const EImageError&) {
    }
    return 0;
}
