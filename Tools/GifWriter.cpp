/*
 * Writes an animated GIF through giflib, one AddFrame per picture and Close at the end. Index
 * first reduces a frame to at most 256 colours. The first frame opens the file, fixes its size and
 * supplies the global colour map; each later one is stored as the rectangle that differs from the
 * colours last shown, kept in shown_. giflib's bytes come back through Put into out_, and an
 * exception there is held in writeError_ until Fail can rethrow it. Only Close commits the file.
 */
#include "Tools/GifWriter.h"

#include <algorithm>
#include <unordered_map>

#include <gif_lib.h>

namespace dotlume::render {

namespace {

// 6 levels of red, 7 of green, 6 of blue: 252 colours.
constexpr int kCubeR = 6, kCubeG = 7, kCubeB = 6;

// Picks the nearest of the evenly spaced levels by adding half the divisor before dividing. With 6
// levels 128 gives (640 + 127) / 255 = 3, which CubeValue turns back into 153.
int CubeLevel(std::uint8_t v, int levels) { return (v * (levels - 1) + 127) / 255; }
std::uint32_t CubeValue(int level, int levels) { return static_cast<std::uint32_t>(level * 255 / (levels - 1)); }

// A GIF colour map has a power of two entries, and giflib makes no map of another size. 3 colours
// give 4 and 252 give 256; a single colour still gets 2.
int MapSize(std::size_t colours)
{
    int size = 2;
    while (static_cast<std::size_t>(size) < colours)
        size *= 2;
    return size;
}

// A colour map of the palette padded with black to a power of two; the caller frees it.
ColorMapObject* MakeMap(const std::vector<std::uint32_t>& palette)
{
    std::vector<GifColorType> colours(static_cast<std::size_t>(MapSize(palette.size())), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours[i] = {static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                      static_cast<GifByteType>(palette[i])};
    return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
}

} // namespace

// Tries an exact palette first, in the order the colours appear, and falls back to the fixed
// colour cube when a 257th colour turns up. An image without pixels comes back with no indices and
// an empty palette.
IndexedImage Index(const RgbImage& image)
{
    IndexedImage out;
    const std::size_t n = static_cast<std::size_t>(image.Width) * image.Height;
    out.Indices.resize(n);
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    const auto colourAt = [&](std::size_t i) {
        const std::uint8_t* p = image.Pixels.data() + i * 3;
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    };
    bool overflow = false;
    for (std::size_t i = 0; i < n && !overflow; ++i) {
        const std::uint32_t c = colourAt(i);
        auto it = seen.find(c);
        if (it == seen.end()) {
            // The palette may hold 256 entries, the range of an 8-bit index, so the test comes
            // before the cast that numbers a new colour.
            overflow = out.Palette.size() == 256;
            if (overflow)
                break;
            it = seen.emplace(c, static_cast<std::uint8_t>(out.Palette.size())).first;
            out.Palette.push_back(c);
        }
        out.Indices[i] = it->second;
    }
    if (!overflow)
        return out;
    // More than 256 colours: the colour cube, nearest level per channel.
    out.Palette.clear();
    // Blue varies fastest, then green, then red. The index computed below relies on this order: (r
    // * 7 + g) * 6 + b, which is (5 * 7 + 6) * 6 + 5 = 251 for the last entry.
    for (int r = 0; r < kCubeR; ++r)
        for (int g = 0; g < kCubeG; ++g)
            for (int b = 0; b < kCubeB; ++b)
                out.Palette.push_back((CubeValue(r, kCubeR) << 16) | (CubeValue(g, kCubeG) << 8) | CubeValue(b, kCubeB));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t c = colourAt(i);
        out.Indices[i] = static_cast<std::uint8_t>(
            (CubeLevel(static_cast<std::uint8_t>(c >> 16), kCubeR) * kCubeG + CubeLevel(static_cast<std::uint8_t>(c >> 8), kCubeG)) * kCubeB +
            CubeLevel(static_cast<std::uint8_t>(c), kCubeB));
    }
    return out;
}

GifWriter::GifWriter(std::string path) : path_(path), out_(std::move(path)) {}

// Finds gif_ still set only when Close was not called, as after an exception. giflib still writes
// through Put while closing, which works because out_ outlives this body, but nothing is
// committed.
GifWriter::~GifWriter()
{
    if (!gif_)
        return;
    int code = 0;
    EGifCloseFile(gif_, &code);
}

int GifWriter::Put(GifFileType* gif, const unsigned char* bytes, int size)
{
    auto* self = static_cast<GifWriter*>(gif->UserData);
    // No exception may cross giflib.
    try {
        self->out_.Write(bytes, static_cast<std::size_t>(size));
        return size;
    } catch (...) {
        // The first exception is kept as the cause; returning fewer bytes than asked makes giflib
        // report a failure, and Fail then rethrows this one.
        if (!self->writeError_)
            self->writeError_ = std::current_exception();
        return 0;
    }
}

// Rounds to the nearest hundredth of a second and keeps the result within 2 to 65535: 0 ms gives
// 2, 44 ms gives 4 and 45 ms gives 5. The sum is made in 64 bits, so the largest delayMs does not
// wrap.
std::uint16_t GifWriter::Centiseconds(std::uint32_t delayMs)
{
    const std::uint64_t cs = (std::uint64_t{delayMs} + 5) / 10;
    return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(cs, 2, 65535));
}

void GifWriter::Fail(const std::string& what, int code)
{
    if (writeError_)
        std::rethrow_exception(writeError_);
    throw ToolError(path_ + ": cannot write the GIF: " + what + ": " +
                    (GifErrorString(code) ? GifErrorString(code) : "unknown error"));
}

void GifWriter::Open(int width, int height, const std::vector<std::uint32_t>& palette)
{
    int code = 0;
    gif_ = EGifOpen(this, Put, &code);
    if (!gif_)
        Fail("cannot start the file", code);
    // Chooses GIF89a, which the loop and graphics control extensions belong to.
    EGifSetGifVersion(gif_, true);
    width_ = width;
    height_ = height;
    global_ = palette;
    ColorMapObject* map = MakeMap(palette);
    const int screen = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
    // EGifPutScreenDesc made its own copy of the map, so this one is freed before the result is
    // tested and does not leak when Fail throws.
    GifFreeMapObject(map);
    if (screen == GIF_ERROR)
        Fail("screen", gif_->Error);
    // Loop for ever.
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof app, app) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
        Fail("loop extension", gif_->Error);
}

void GifWriter::AddFrame(const RgbImage& frame, std::uint32_t delayMs)
{
    RgbImage fitted = frame;
    // A later frame has to fit the screen set by the first: it is cut at the right and bottom or
    // padded there with black. Rows are copied singly because the two widths can differ.
    if (gif_ && (frame.Width != width_ || frame.Height != height_)) {
        fitted.Width = width_;
        fitted.Height = height_;
        fitted.Pixels.assign(static_cast<std::size_t>(width_) * height_ * 3, 0);
        for (int y = 0; y < std::min(height_, frame.Height); ++y)
            std::copy_n(frame.Pixels.data() + static_cast<std::size_t>(y) * frame.Width * 3,
                        static_cast<std::size_t>(std::min(width_, frame.Width)) * 3,
                        fitted.Pixels.data() + static_cast<std::size_t>(y) * width_ * 3);
    }
    if (fitted.Width <= 0 || fitted.Height <= 0 || fitted.Width > 65535 || fitted.Height > 65535)
        throw ToolError(path_ + ": a frame of " + std::to_string(fitted.Width) + "x" + std::to_string(fitted.Height) +
                        " cannot be a GIF frame");
    IndexedImage indexed = Index(fitted);
    const std::size_t n = indexed.Indices.size();
    // Frames are compared by the colours a viewer sees, after Index. The indices alone would not
    // do, since each frame has its own palette.
    std::vector<std::uint32_t> shown(n);
    for (std::size_t i = 0; i < n; ++i)
        shown[i] = indexed.Palette[indexed.Indices[i]];

    if (!gif_) {
        Open(fitted.Width, fitted.Height, indexed.Palette);
        PutFrame(0, 0, width_, height_, indexed.Indices, nullptr, NO_TRANSPARENT_COLOR, delayMs);
        shown_ = std::move(shown);
        return;
    }

    // The rectangle around every pixel that changed; a frame without change still needs one
    // pixel to carry its delay, and that pixel is left transparent.
    int left = width_, top = height_, right = -1, bottom = -1;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
            if (shown[i] != shown_[i]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0)
        left = top = right = bottom = 0;
    const int w = right - left + 1, h = bottom - top + 1;

    // The colours the changed pixels take; the rest of the rectangle shows what is beneath.
    std::vector<std::uint32_t> changedColours;
    std::unordered_map<std::uint32_t, std::uint8_t> changedIndex;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
            if (shown[i] != shown_[i] && changedIndex.emplace(shown[i], changedColours.size()).second)
                changedColours.push_back(shown[i]);
        }
    std::vector<std::uint8_t> rect(static_cast<std::size_t>(w) * h);
    const auto fill = [&](auto indexOf, int transparent) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(top + y) * width_ + left + x;
                rect[static_cast<std::size_t>(y) * w + x] =
                    transparent != NO_TRANSPARENT_COLOR && shown[i] == shown_[i] ? static_cast<std::uint8_t>(transparent)
                                                                                 : indexOf(i);
            }
    };

    // The global colours and a spare entry of their map when they can; otherwise a map of the
    // changed colours and one more; a frame changing to 256 colours is stored whole in its own.
    const bool globalSpare = static_cast<std::size_t>(MapSize(global_.size())) > global_.size();
    const bool inGlobal = globalSpare && std::all_of(changedColours.begin(), changedColours.end(), [&](std::uint32_t c) {
                              return std::find(global_.begin(), global_.end(), c) != global_.end();
                          });
    if (inGlobal) {
        std::unordered_map<std::uint32_t, std::uint8_t> globalIndex;
        for (std::size_t k = 0; k < global_.size(); ++k)
            globalIndex.emplace(global_[k], static_cast<std::uint8_t>(k));
        const int transparent = static_cast<int>(global_.size());
        fill([&](std::size_t i) { return globalIndex.at(shown[i]); }, transparent);
        PutFrame(left, top, w, h, rect, nullptr, transparent, delayMs);
    } else if (changedColours.size() < 256) {
        const int transparent = static_cast<int>(changedColours.size());
        std::vector<std::uint32_t> local = changedColours;
        local.push_back(0);
        fill([&](std::size_t i) { return changedIndex.at(shown[i]); }, transparent);
        PutFrame(left, top, w, h, rect, &local, transparent, delayMs);
    } else {
        // A frame has at most 256 colours, so 256 changed ones are its whole palette and no index
        // is left for transparency. Unchanged pixels are written out as well.
        fill([&](std::size_t i) { return indexed.Indices[i]; }, NO_TRANSPARENT_COLOR);
        PutFrame(left, top, w, h, rect, &indexed.Palette, NO_TRANSPARENT_COLOR, delayMs);
    }
    shown_ = std::move(shown);
}

void GifWriter::PutFrame(int left, int top, int width, int height, const std::vector<std::uint8_t>& indices,
                         const std::vector<std::uint32_t>* localPalette, int transparent, std::uint32_t delayMs)
{
    GraphicsControlBlock gcb{};
    // The earlier picture has to stay in place, because the transparent pixels and all that lies
    // outside the rectangle show it.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = Centiseconds(delayMs);
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const size_t extLen = EGifGCBToExtension(&gcb, ext);
    ColorMapObject* local = localPalette ? MakeMap(*localPalette) : nullptr;
    // giflib keeps a copy of the last local map and drops it unfreed when a frame has none.
    if (!local && gif_->Image.ColorMap) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    const bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLen), ext) != GIF_ERROR &&
                    EGifPutImageDesc(gif_, left, top, width, height, false, local) != GIF_ERROR;
    if (local)
        GifFreeMapObject(local);
    if (!ok)
        Fail("frame " + std::to_string(frames_), gif_->Error);
    for (int y = 0; y < height; ++y)
        if (EGifPutLine(gif_, const_cast<GifByteType*>(indices.data()) + static_cast<std::size_t>(y) * width, width) ==
            GIF_ERROR)
            Fail("frame " + std::to_string(frames_), gif_->Error);
    ++frames_;
}

void GifWriter::Close()
{
    if (!gif_)
        throw ToolError(path_ + ": no frame to write");
    int code = 0;
    GifFileType* gif = gif_;
    // Cleared first, because EGifCloseFile frees the structure and the destructor would close it
    // again if Fail throws.
    gif_ = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR || writeError_)
        Fail("the end", code);
    out_.Commit();
}

} // namespace dotlume::render
