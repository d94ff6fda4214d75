// A framebuffer of the input's bytes: its layout, size and stride from the input's first bytes,
// the rest the buffer. One the source refuses must be refused with its error; one it takes is
// read in full and painted small, its dots lit exactly where its levels are above 0.

#include <cstring>
#include <vector>

#include "Dotlume/FrameBuffer.h"
#include "FuzzSupport.h"

using namespace dotlume;

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

void CheckReads(TFrameBufferSource& fb)
{
    const TDotSize size = fb.Size();
    if (size.Columns == 0 || size.Rows == 0)
        return;
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(size.Columns) * size.Rows + 1, 0xA5);
    fb.ReadLevels({levels.data(), size.Columns, size.Columns, size.Rows});
    Check(levels.back() == 0xA5, "levels written past their rows");
    TBitmap dots(size.Columns, size.Rows, pf1bit);
    for (int y = 0; y < size.Rows; ++y)
        std::memset(dots.ScanLine(y), 0xFF, static_cast<std::size_t>(dots.Pitch()));
    fb.ReadDots(dots);
    for (int y = 0; y < size.Rows; ++y)
        for (int x = 0; x < size.Columns; ++x) {
            const std::uint8_t level = levels[static_cast<std::size_t>(y) * size.Columns + x];
            Check(IsLit(dots, x, y) == (level != 0), "a dot lit unlike its level");
            Check(fb.Depth() == TDotDepth::Levels || level == 0 || level == 255, "a one-bit level between");
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = (fuzz::InstallServices(), true);
    (void)installed;
    FuzzedDataProvider in(data, size);
    const auto layout = static_cast<TFrameBufferLayout>(in.ConsumeIntegralInRange<int>(0, 6));
    const int width = in.ConsumeIntegralInRange<int>(-1, 40), height = in.ConsumeIntegralInRange<int>(-1, 40);
    const auto stride = static_cast<std::ptrdiff_t>(in.ConsumeIntegralInRange<int>(-2, 48));
    const auto style = static_cast<TDotStyle>(in.ConsumeIntegralInRange<int>(0, 2));
    const auto dot = static_cast<std::int8_t>(in.ConsumeIntegralInRange<int>(1, 4));
    const std::vector<std::uint8_t> buffer = in.ConsumeRemainingBytes<std::uint8_t>();
    try {
        TFrameBufferSource fb(buffer.data(), buffer.size(), width, height, layout, stride);
        Check(FrameBufferBytes(width, height, layout, fb.Stride()) <= buffer.size(), "a buffer too small taken");
        CheckReads(fb);
        TDotlume d(nullptr);
        d.SetPixelSize(pixCustom);
        d.SetPixelWidth(dot);
        d.SetPixelHeight(dot);
        d.SetDotStyle(style);
        ShowFrameBuffer(d, fb);
        d.Paint();
        d.SetDotSource(nullptr);
    } catch (const EFrameBufferError&) {
    } catch (const std::exception& e) {
        fuzz::Unexpected(e);
    }
    return 0;
}
