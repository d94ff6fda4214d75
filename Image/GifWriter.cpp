#include "Image/GifWriter.h"

#include <algorithm>
#include <unordered_map>

#include <gif_lib.h>

namespace dotlume::image {

namespace {

// 6 levels of red, 7 of green, 6 of blue: 252 colours.
constexpr int kCubeR = 6, kCubeG = 7, kCubeB = 6;

int CubeLevel(std::uint8_t v, int levels) { return (v * (levels - 1) + 127) / 255; }
std::uint32_t CubeValue(int level, int levels) { return static_cast<std::uint32_t>(level * 255 / (levels - 1)); }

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

// The frame at the canvas's size: cut or padded with black at its right and bottom.
RgbImage Fitted(const RgbImage& frame, int width, int height)
{
    if (frame.Width == width && frame.Height == height)
        return frame;
    RgbImage fitted = RgbImage::Black(width, height);
    for (int y = 0; y < std::min(height, frame.Height); ++y)
        std::copy_n(frame.Row(y), static_cast<std::size_t>(std::min(width, frame.Width)) * 3, fitted.Row(y));
    return fitted;
}

// The colour every pixel shows.
std::vector<std::uint32_t> Colours(const IndexedImage& indexed)
{
    std::vector<std::uint32_t> shown(indexed.Indices.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = indexed.Palette[indexed.Indices[i]];
    return shown;
}

// What a frame after the first changes over the one before: the pixels of either, on a canvas
// of Width, and the rectangle around those that differ.
struct Change {
    const std::vector<std::uint32_t>& Shown;
    const std::vector<std::uint32_t>& Before;
    int Width = 0;
    GifRect Area;

    bool Changed(std::size_t i) const { return Shown[i] != Before[i]; }

    // The indices of Area, row by row: those of indexOf for changed pixels, and transparent,
    // which shows what is beneath, for the rest (all of indexOf without one).
    template <typename IndexOf>
    std::vector<std::uint8_t> Indices(int transparent, IndexOf indexOf) const
    {
        std::vector<std::uint8_t> rect(static_cast<std::size_t>(Area.Width()) * Area.Height());
        std::uint8_t* out = rect.data();
        for (int y = Area.Top; y < Area.Bottom; ++y)
            for (int x = Area.Left; x < Area.Right; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * Width + x;
                *out++ = transparent != NO_TRANSPARENT_COLOR && !Changed(i) ? static_cast<std::uint8_t>(transparent)
                                                                             : indexOf(i);
            }
        return rect;
    }
};

// The rectangle around every pixel of area that changed; a frame without change still needs one
// pixel to carry its delay, and that pixel is left transparent.
GifRect ChangedRect(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& before, int width,
                    const GifRect& area)
{
    int left = area.Right, top = area.Bottom, right = -1, bottom = -1;
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (shown[i] != before[i]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0)
        return {0, 0, 1, 1};
    return {left, top, right + 1, bottom + 1};
}

// The colours the changed pixels take, in the order met, and the index of each.
struct ChangedColours {
    std::vector<std::uint32_t> Colours;
    std::unordered_map<std::uint32_t, std::uint8_t> Index;

    explicit ChangedColours(const Change& change)
    {
        for (int y = change.Area.Top; y < change.Area.Bottom; ++y)
            for (int x = change.Area.Left; x < change.Area.Right; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * change.Width + x;
                const std::uint32_t c = change.Shown[i];
                if (change.Changed(i) && Index.emplace(c, static_cast<std::uint8_t>(Colours.size())).second)
                    Colours.push_back(c);
            }
    }
};

// The colour of the picture's pixel i, counted row by row.
std::uint32_t ColourAt(const RgbImage& image, std::size_t i)
{
    const std::uint8_t* p = image.Pixels.data() + i * 3;
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// Every pixel's index in a palette of the picture's own colours; false when it has more than 256.
bool IndexExactly(const RgbImage& image, IndexedImage& out)
{
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    for (std::size_t i = 0; i < out.Indices.size(); ++i) {
        const std::uint32_t c = ColourAt(image, i);
        auto it = seen.find(c);
        if (it == seen.end()) {
            if (out.Palette.size() == 256)
                return false;
            it = seen.emplace(c, static_cast<std::uint8_t>(out.Palette.size())).first;
            out.Palette.push_back(c);
        }
        out.Indices[i] = it->second;
    }
    return true;
}

// Every pixel's index in the colour cube, the nearest level of each channel.
void IndexOnCube(const RgbImage& image, IndexedImage& out)
{
    out.Palette.clear();
    for (int r = 0; r < kCubeR; ++r)
        for (int g = 0; g < kCubeG; ++g)
            for (int b = 0; b < kCubeB; ++b)
                out.Palette.push_back((CubeValue(r, kCubeR) << 16) | (CubeValue(g, kCubeG) << 8) | CubeValue(b, kCubeB));
    for (std::size_t i = 0; i < out.Indices.size(); ++i) {
        const std::uint8_t* p = image.Pixels.data() + i * 3;
        const int r = CubeLevel(p[0], kCubeR), g = CubeLevel(p[1], kCubeG), b = CubeLevel(p[2], kCubeB);
        out.Indices[i] = static_cast<std::uint8_t>((r * kCubeG + g) * kCubeB + b);
    }
}

} // namespace

IndexedImage Index(const RgbImage& image)
{
    IndexedImage out;
    out.Indices.resize(static_cast<std::size_t>(image.Width) * image.Height);
    if (!IndexExactly(image, out)) {
        IndexOnCube(image, out);
        out.Exact = false;
    }
    return out;
}

GifWriter::GifWriter(std::string path) : path_(path), out_(std::move(path)) {}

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
        if (!self->writeError_)
            self->writeError_ = std::current_exception();
        return 0;
    }
}

std::uint16_t GifWriter::Centiseconds(std::uint32_t delayMs)
{
    const std::uint64_t cs = (std::uint64_t{delayMs} + 5) / 10;
    return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(cs, 2, 65535));
}

void GifWriter::Fail(const std::string& what, int code)
{
    if (writeError_)
        std::rethrow_exception(writeError_);
    throw EImageError(path_, "cannot write the GIF: " + what + ": " +
                                 (GifErrorString(code) ? GifErrorString(code) : "unknown error"));
}

void GifWriter::Open(int width, int height, const std::vector<std::uint32_t>& palette)
{
    int code = 0;
    gif_ = EGifOpen(this, Put, &code);
    if (!gif_)
        Fail("cannot start the file", code);
    EGifSetGifVersion(gif_, true);
    width_ = width;
    height_ = height;
    global_ = palette;
    ColorMapObject* map = MakeMap(palette);
    const int screen = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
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

void GifWriter::AddFrame(const RgbImage& frame, std::uint32_t delayMs, const std::optional<GifRect>& changed)
{
    const RgbImage fitted = gif_ ? Fitted(frame, width_, height_) : frame;
    if (fitted.Width <= 0 || fitted.Height <= 0 || fitted.Width > 65535 || fitted.Height > 65535)
        throw EImageError(path_, "a frame of " + std::to_string(fitted.Width) + "x" + std::to_string(fitted.Height) +
                                     " cannot be a GIF frame");
    const IndexedImage indexed = Index(fitted);
    reduced_ += indexed.Exact ? 0 : 1;
    std::vector<std::uint32_t> shown = Colours(indexed);
    if (gif_) {
        GifRect compared{0, 0, width_, height_};
        if (changed)
            compared = {std::max(0, changed->Left), std::max(0, changed->Top), std::min(width_, changed->Right),
                        std::min(height_, changed->Bottom)};
        if (compared.Right < compared.Left || compared.Bottom < compared.Top)
            compared = {};
        PutChange(indexed, shown, compared, delayMs);
    } else {
        Open(fitted.Width, fitted.Height, indexed.Palette);
        PutFrame({0, 0, width_, height_}, indexed.Indices, nullptr, NO_TRANSPARENT_COLOR, delayMs);
    }
    shown_ = std::move(shown);
}

bool GifWriter::FitsGlobal(const std::vector<std::uint32_t>& colours) const
{
    const bool spare = static_cast<std::size_t>(MapSize(global_.size())) > global_.size();
    return spare && std::all_of(colours.begin(), colours.end(), [&](std::uint32_t c) {
               return std::find(global_.begin(), global_.end(), c) != global_.end();
           });
}

void GifWriter::PutChange(const IndexedImage& indexed, const std::vector<std::uint32_t>& shown, const GifRect& compared,
                          std::uint32_t delayMs)
{
    const Change change{shown, shown_, width_, ChangedRect(shown, shown_, width_, compared)};
    const ChangedColours changed(change);
    // The global colours and a spare entry of their map when they can; otherwise a map of the
    // changed colours and one more; a frame changing to 256 colours is stored whole in its own.
    if (FitsGlobal(changed.Colours)) {
        std::unordered_map<std::uint32_t, std::uint8_t> globalIndex;
        for (std::size_t k = 0; k < global_.size(); ++k)
            globalIndex.emplace(global_[k], static_cast<std::uint8_t>(k));
        const int transparent = static_cast<int>(global_.size());
        PutFrame(change.Area, change.Indices(transparent, [&](std::size_t i) { return globalIndex.at(shown[i]); }),
                 nullptr, transparent, delayMs);
    } else if (changed.Colours.size() < 256) {
        const int transparent = static_cast<int>(changed.Colours.size());
        std::vector<std::uint32_t> local = changed.Colours;
        local.push_back(0);
        PutFrame(change.Area, change.Indices(transparent, [&](std::size_t i) { return changed.Index.at(shown[i]); }),
                 &local, transparent, delayMs);
    } else {
        PutFrame(change.Area, change.Indices(NO_TRANSPARENT_COLOR, [&](std::size_t i) { return indexed.Indices[i]; }),
                 &indexed.Palette, NO_TRANSPARENT_COLOR, delayMs);
    }
}

void GifWriter::PutFrame(const GifRect& rect, const std::vector<std::uint8_t>& indices,
                         const std::vector<std::uint32_t>* localPalette, int transparent, std::uint32_t delayMs)
{
    GraphicsControlBlock gcb{};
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
                    EGifPutImageDesc(gif_, rect.Left, rect.Top, rect.Width(), rect.Height(), false, local) != GIF_ERROR;
    if (local)
        GifFreeMapObject(local);
    if (!ok)
        Fail("frame " + std::to_string(frames_), gif_->Error);
    const int width = rect.Width();
    for (int y = 0; y < rect.Height(); ++y)
        if (EGifPutLine(gif_, const_cast<GifByteType*>(indices.data()) + static_cast<std::size_t>(y) * width, width) ==
            GIF_ERROR)
            Fail("frame " + std::to_string(frames_), gif_->Error);
    ++frames_;
}

void GifWriter::Close()
{
    if (!gif_)
        throw EImageError(path_, "no frame to write");
    int code = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR || writeError_)
        Fail("the end", code);
    out_.Commit();
}

} // namespace dotlume::image
