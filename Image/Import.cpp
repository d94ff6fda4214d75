#include "Image/Import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Files.h"

namespace dotlume {

namespace {

std::uint8_t Luma(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return static_cast<std::uint8_t>((54 * r + 183 * g + 19 * b + 128) >> 8);
}

// The luminance that lights no dot: what transparent pixels and the margins of a fit show.
std::uint8_t UnlitLuma(const TImportOptions& o) { return o.LitFrom == litDark ? 255 : 0; }

void CheckSize(const std::string& source, const char* kind, long long w, long long h, long long max)
{
    if (w <= 0 || h <= 0)
        throw EImageError(source, std::string("the ") + kind + " has no pixels");
    if (h > max / w)
        throw EImageError(source, std::string("the ") + kind + " declares " + std::to_string(w) + "x" +
                                      std::to_string(h) + " pixels, more than the " + std::to_string(max) +
                                      " an import may have");
}

TGreyImage DecodePngGrey(const std::uint8_t* data, std::size_t size, const std::string& source,
                         const TImportOptions& o)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    struct Free {
        png_image& Png;
        ~Free() { png_image_free(&Png); }
    } free{png};
    const auto fail = [&](const char* what) {
        const std::string why = png.message;
        const bool truncated = why.find("end") != std::string::npos || why.find("short") != std::string::npos ||
                               why.find("truncat") != std::string::npos || why.find("EOF") != std::string::npos;
        return EImageError(source, truncated ? std::string("the PNG is truncated (") + why + ")"
                                             : std::string(what) + why);
    };
    if (!png_image_begin_read_from_memory(&png, data, size))
        throw fail("not a valid PNG: ");
    CheckSize(source, "PNG", png.width, png.height, o.MaxPixels);
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr))
        throw fail("broken PNG: ");
    TGreyImage grey{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    grey.Luma.resize(rgba.size() / 4);
    const std::uint32_t under = UnlitLuma(o);
    for (std::size_t i = 0; i < grey.Luma.size(); ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        grey.Luma[i] = static_cast<std::uint8_t>((Luma(p[0], p[1], p[2]) * p[3] + under * (255u - p[3]) + 127) / 255);
    }
    return grey;
}

struct GifInput {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* out, int n)
{
    auto* in = static_cast<GifInput*>(gif->UserData);
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), in->Size - in->At);
    std::memcpy(out, in->Data + in->At, k);
    in->At += k;
    return static_cast<int>(k);
}

std::string GifReason(int code)
{
    if (code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON)
        return "the GIF is truncated";
    const char* text = GifErrorString(code);
    return std::string("not a valid GIF: ") + (text ? text : "unknown error");
}

struct CloseGif {
    void operator()(GifFileType* gif) const
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// A GIF read frame by frame onto a canvas of luminance, as a viewer shows it.
class GifDecoder {
public:
    GifDecoder(const std::uint8_t* data, std::size_t size, const std::string& source, const TImportOptions& o)
        : in_{data, size}, source_(source), o_(o)
    {
        int error = 0;
        gif_.reset(DGifOpen(&in_, ReadGifBytes, &error));
        if (!gif_)
            throw EImageError(source_, GifReason(error));
        CheckSize(source_, "GIF", gif_->SWidth, gif_->SHeight, o_.MaxPixels);
        canvas_.assign(static_cast<std::size_t>(gif_->SWidth) * gif_->SHeight, UnlitLuma(o_));
    }

    std::vector<TImportedFrame> Run(TFrames frames)
    {
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            Check(DGifGetRecordType(gif_.get(), &type));
            if (type == TERMINATE_RECORD_TYPE)
                break;
            if (type == EXTENSION_RECORD_TYPE)
                ReadExtension();
            else if (type == IMAGE_DESC_RECORD_TYPE && ReadImage() && frames == framesFirst)
                break;
        }
        if (out_.empty())
            throw EImageError(source_, "the GIF has no image");
        return std::move(out_);
    }

private:
    void Check(int result)
    {
        if (result == GIF_ERROR)
            throw EImageError(source_, GifReason(gif_->Error));
    }

    void ReadExtension()
    {
        int code = 0;
        GifByteType* block = nullptr;
        Check(DGifGetExtension(gif_.get(), &code, &block));
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            DGifExtensionToGCB(block[0], block + 1, &gcb_);
        while (block)
            Check(DGifGetExtensionNext(gif_.get(), &block));
    }

    // Whether a frame was added.
    bool ReadImage();
    std::vector<std::uint8_t> ReadIndices(int w, int h);

    GifInput in_;
    const std::string& source_;
    const TImportOptions& o_;
    std::unique_ptr<GifFileType, CloseGif> gif_;
    std::vector<std::uint8_t> canvas_;
    GraphicsControlBlock gcb_{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::vector<TImportedFrame> out_;
};

std::vector<std::uint8_t> GifDecoder::ReadIndices(int w, int h)
{
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
    const auto line = [&](int y) { Check(DGifGetLine(gif_.get(), indices.data() + static_cast<std::size_t>(y) * w, w)); };
    if (gif_->Image.Interlace) {
        constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < h; y += kStep[pass])
                line(y);
    } else {
        for (int y = 0; y < h; ++y)
            line(y);
    }
    return indices;
}

bool GifDecoder::ReadImage()
{
    Check(DGifGetImageDesc(gif_.get()));
    const GifImageDesc& d = gif_->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (!map)
        throw EImageError(source_, "not a valid GIF: an image without a colour map");
    CheckSize(source_, "GIF frame", d.Width, d.Height, o_.MaxPixels);
    if (static_cast<int>(out_.size()) >= o_.MaxFrames)
        throw EImageError(source_, "the GIF has more than " + std::to_string(o_.MaxFrames) + " frames");
    const std::vector<std::uint8_t> indices = ReadIndices(d.Width, d.Height);
    const std::vector<std::uint8_t> before = gcb_.DisposalMode == DISPOSE_PREVIOUS ? canvas_ : std::vector<std::uint8_t>{};
    const int sw = gif_->SWidth, sh = gif_->SHeight;
    const int x0 = std::clamp(d.Left, 0, sw), x1 = std::clamp(d.Left + d.Width, 0, sw);
    const int y0 = std::clamp(d.Top, 0, sh), y1 = std::clamp(d.Top + d.Height, 0, sh);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int i = indices[static_cast<std::size_t>(y - d.Top) * d.Width + (x - d.Left)];
            if (i == gcb_.TransparentColor || i >= map->ColorCount)
                continue;
            const GifColorType& c = map->Colors[i];
            canvas_[static_cast<std::size_t>(y) * sw + x] = Luma(c.Red, c.Green, c.Blue);
        }
    out_.push_back({TGreyImage{sw, sh, canvas_}, static_cast<std::uint32_t>(gcb_.DelayTime) * 10});
    if (gcb_.DisposalMode == DISPOSE_BACKGROUND)
        for (int y = y0; y < y1; ++y)
            std::fill_n(canvas_.begin() + static_cast<std::ptrdiff_t>(y) * sw + x0, x1 - x0, UnlitLuma(o_));
    else if (gcb_.DisposalMode == DISPOSE_PREVIOUS)
        canvas_ = before;
    gcb_ = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    return true;
}

// Each dot the mean of the source pixels it covers: a box when shrinking, one pixel repeated
// when enlarging.
TGreyImage Resized(const TGreyImage& g, int w, int h)
{
    TGreyImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y) {
        const long long sy0 = static_cast<long long>(y) * g.Height / h;
        const long long sy1 = std::max(sy0 + 1, static_cast<long long>(y + 1) * g.Height / h);
        for (int x = 0; x < w; ++x) {
            const long long sx0 = static_cast<long long>(x) * g.Width / w;
            const long long sx1 = std::max(sx0 + 1, static_cast<long long>(x + 1) * g.Width / w);
            unsigned long long sum = 0;
            for (long long sy = sy0; sy < sy1; ++sy)
                for (long long sx = sx0; sx < sx1; ++sx)
                    sum += g.Luma[static_cast<std::size_t>(sy * g.Width + sx)];
            const auto n = static_cast<unsigned long long>((sy1 - sy0) * (sx1 - sx0));
            out.Luma[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((sum + n / 2) / n);
        }
    }
    return out;
}

TGreyImage Fitted(const TGreyImage& g, const TImportOptions& o)
{
    if (o.Columns <= 0 || o.Rows <= 0 || (g.Width == o.Columns && g.Height == o.Rows))
        return g;
    if (o.Aspect == aspectStretch)
        return Resized(g, o.Columns, o.Rows);
    const long long c = o.Columns, r = o.Rows;
    const bool byHeight = g.Width * r <= g.Height * c;
    const int w = static_cast<int>(byHeight ? std::max(1LL, g.Width * r / g.Height) : c);
    const int h = static_cast<int>(byHeight ? r : std::max(1LL, g.Height * c / g.Width));
    const TGreyImage inner = Resized(g, w, h);
    TGreyImage out{o.Columns, o.Rows, std::vector<std::uint8_t>(static_cast<std::size_t>(c * r), UnlitLuma(o))};
    const int left = (o.Columns - w) / 2, top = (o.Rows - h) / 2;
    for (int y = 0; y < h; ++y)
        std::copy_n(inner.Luma.begin() + static_cast<std::ptrdiff_t>(y) * w, w,
                    out.Luma.begin() + static_cast<std::ptrdiff_t>(y + top) * o.Columns + left);
    return out;
}

// fkRegularOnly: a FIFO or a device is refused at once, never waited on or read.
std::vector<std::uint8_t> ReadFile(const std::string& path, TFileKinds kinds)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (kinds == fkRegularOnly ? O_NONBLOCK : 0));
    if (fd < 0)
        throw EImageError(path, std::string("cannot open: ") + std::strerror(errno));
    struct Close {
        int Fd;
        ~Close() { ::close(Fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        throw EImageError(path, "is a directory, not an image");
    if (kinds == fkRegularOnly && !S_ISREG(st.st_mode))
        throw EImageError(path, "is no regular file, not an image");
    constexpr std::size_t kMaxBytes = std::size_t{1} << 30;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EImageError(path, std::string("cannot read: ") + std::strerror(errno));
        if (n == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > kMaxBytes)
            throw EImageError(path, "larger than " + std::to_string(kMaxBytes >> 20) + " MiB, not an image to import");
    }
}

} // namespace

std::vector<TImportedFrame> DecodeImport(const std::uint8_t* data, std::size_t size, const std::string& source,
                                         const TImportOptions& o, TFrames frames)
{
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<TImportedFrame> out;
    if (size == 0)
        throw EImageError(source, "the file is empty, not an image");
    if (std::memcmp(data, kPng, std::min(size, sizeof kPng)) == 0) {
        if (size < sizeof kPng)
            throw EImageError(source, "the PNG is truncated");
        out.push_back({DecodePngGrey(data, size, source, o), 0});
    } else if (size >= 3 && std::memcmp(data, "GIF", 3) == 0) {
        out = GifDecoder(data, size, source, o).Run(frames);
    } else {
        throw EImageError(source, "not a PNG or GIF file");
    }
    for (TImportedFrame& f : out)
        f.Grey = Fitted(f.Grey, o);
    return out;
}

std::vector<TImportedFrame> ReadImport(const std::string& path, const TImportOptions& options, TFrames frames)
{
    const std::vector<std::uint8_t> bytes = ReadFile(path, fkAnyFile);
    return DecodeImport(bytes.data(), bytes.size(), path, options, frames);
}

TBitmap ImportBitmap(const std::string& path, const TImportOptions& options)
{
    return ToBitmap(ReadImport(path, options).front().Grey, options);
}

TLevelImage ImportLevels(const std::string& path, const TImportOptions& options)
{
    return ToLevels(ReadImport(path, options).front().Grey, options);
}

void InstallImageLoader()
{
    SetImageLoader([](const TImageRequest& request) {
        TImportOptions options;
        options.Dither = request.Dither;
        options.Threshold = request.Threshold;
        // A description's picture is read unattended (by the viewer on its main thread too).
        const std::vector<std::uint8_t> bytes = ReadFile(request.Path, fkRegularOnly);
        return ToBitmap(DecodeImport(bytes.data(), bytes.size(), request.Path, options).front().Grey, options);
    });
}

} // namespace dotlume
