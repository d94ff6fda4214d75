#include "Image/Png.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "Platform/Files.h"

namespace dotlume {

namespace image {

std::vector<std::uint8_t> EncodePng(const RgbImage& picture, const std::string& name)
{
    if (picture.Width <= 0 || picture.Height <= 0)
        throw EImageError(name, "the frame is empty (" + std::to_string(picture.Width) + "x" +
                                    std::to_string(picture.Height) + "), nothing to write");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(picture.Width);
    png.height = static_cast<png_uint_32>(picture.Height);
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_PNG_SIZE_MAX(png));
    png_alloc_size_t size = bytes.size();
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, picture.Pixels.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        throw EImageError(name, "cannot encode the PNG: " + why);
    }
    bytes.resize(size);
    return bytes;
}

void WritePng(OutputFile& out, const RgbImage& picture)
{
    // Encoded in memory, so that the write and its error are the output file's.
    const std::vector<std::uint8_t> bytes = EncodePng(picture, out.Path());
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}

} // namespace image

namespace {

// What the libpng callbacks share with the decoder. libpng reports errors by longjmp, so the
// functions that call into it hold nothing that needs destroying.
struct PngInput {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t At = 0;
    bool Truncated = false;
    char Message[200] = {};
};

void ReadInput(png_structp png, png_bytep out, std::size_t n)
{
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (in->Size - in->At < n) {
        in->Truncated = true;
        png_error(png, "the PNG is truncated");
    }
    std::memcpy(out, in->Data + in->At, n);
    in->At += n;
}

void OnError(png_structp png, png_const_charp message)
{
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(in->Message, sizeof in->Message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The layout of the rows after the transforms: 3 or 4 channels of 8 or 16 bits.
struct Layout {
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int Channels = 0;
    int Depth = 0;
    std::size_t RowBytes = 0;
    int Passes = 1;
};

bool ReadHeader(png_structp png, png_infop info, Layout& layout)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    // Stored values only: no png_set_gamma, so gAMA, sRGB, iCCP and cHRM change nothing.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    layout.Passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout.Width = png_get_image_width(png, info);
    layout.Height = png_get_image_height(png, info);
    layout.Channels = png_get_channels(png, info);
    layout.Depth = png_get_bit_depth(png, info);
    layout.RowBytes = png_get_rowbytes(png, info);
    return true;
}

// One row of samples to 8-bit RGB.
void ToRgb(const Layout& l, const std::uint8_t* in, std::uint8_t* out)
{
    const bool wide = l.Depth == 16;
    const std::uint32_t max = wide ? 65535 : 255;
    const auto sample = [&](const std::uint8_t* p) -> std::uint32_t {
        return wide ? (std::uint32_t{p[0]} << 8) | p[1] : p[0];
    };
    const std::size_t step = static_cast<std::size_t>(l.Channels) * (wide ? 2 : 1);
    for (png_uint_32 x = 0; x < l.Width; ++x, in += step)
        for (int k = 0; k < 3; ++k) {
            std::uint32_t v = sample(in + k * (wide ? 2 : 1));
            if (l.Channels == 4)
                v = (v * sample(in + 3 * (wide ? 2 : 1)) + max / 2) / max;
            *out++ = static_cast<std::uint8_t>(wide ? (v + 128) / 257 : v);
        }
}

// rows: the whole picture for an interlaced one (its passes fill it in), else one row.
bool ReadRows(png_structp png, const Layout& l, std::uint8_t* rows, std::uint8_t* rgb)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const std::size_t rgbRow = static_cast<std::size_t>(l.Width) * 3;
    if (l.Passes > 1) {
        for (int pass = 0; pass < l.Passes; ++pass)
            for (png_uint_32 y = 0; y < l.Height; ++y)
                png_read_row(png, rows + y * l.RowBytes, nullptr);
        for (png_uint_32 y = 0; y < l.Height; ++y)
            ToRgb(l, rows + y * l.RowBytes, rgb + y * rgbRow);
    } else {
        for (png_uint_32 y = 0; y < l.Height; ++y) {
            png_read_row(png, rows, nullptr);
            ToRgb(l, rows, rgb + y * rgbRow);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

std::uint32_t BigEndian(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The pixels a picture may have, and the error of one that declares more.
struct PixelLimit {
    const std::string& Source;
    long long Max;

    void Check(long long width, long long height) const
    {
        if (width > 0 && height > Max / width)
            throw EImageError(Source, "the PNG declares " + std::to_string(width) + "x" + std::to_string(height) +
                                          " pixels, more than the " + std::to_string(Max) + " a reference may have");
    }
};

// What the first bytes say before libpng sees them: a PNG at all, and the size it declares,
// checked before libpng allocates anything for it.
void CheckStart(const std::uint8_t* data, std::size_t size, const PixelLimit& limit)
{
    constexpr std::size_t kSignature = 8;
    if (size < kSignature && size > 0 && png_sig_cmp(data, 0, size) == 0)
        throw EImageError(limit.Source, "the PNG is truncated");
    if (size < kSignature || png_sig_cmp(data, 0, kSignature) != 0)
        throw EImageError(limit.Source, "not a PNG file");
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0)
        limit.Check(BigEndian(data + 16), BigEndian(data + 20));
}

} // namespace

RgbImage DecodePng(const std::uint8_t* data, std::size_t size, const std::string& source, long long maxPixels)
{
    const PixelLimit limit{source, maxPixels};
    CheckStart(data, size, limit);
    PngInput in{data, size};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    struct Free {
        png_structp& Png;
        png_infop& Info;
        ~Free() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
    } free{png, info};
    if (!info)
        throw EImageError(source, "cannot read the PNG: out of memory");
    png_set_read_fn(png, &in, ReadInput);
    // Sizes are bounded by maxPixels above, not by libpng's own limits.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);

    const auto fail = [&]() {
        return EImageError(source, in.Truncated ? std::string("the PNG is truncated")
                                                 : std::string("not a valid PNG: ") + in.Message);
    };
    Layout layout;
    if (!ReadHeader(png, info, layout))
        throw fail();
    limit.Check(layout.Width, layout.Height);
    RgbImage image = RgbImage::Black(static_cast<int>(layout.Width), static_cast<int>(layout.Height));
    std::vector<std::uint8_t> rows(layout.RowBytes * (layout.Passes > 1 ? layout.Height : 1));
    if (!ReadRows(png, layout, rows.data(), image.Pixels.data()))
        throw fail();
    return image;
}

RgbImage ReadPng(const std::string& path, long long maxPixels)
{
    // A picture within the pixel limit compresses to far less than this.
    constexpr std::size_t kMaxBytes = std::size_t{1} << 30;
    // "-" is a file of that name here, not standard input.
    const TFileText file = ReadWholeFile(path == "-" ? "./-" : path, kMaxBytes);
    switch (file.Error) {
    case reNone: break;
    case reOpen: throw EImageError(path, std::string("cannot open: ") + std::strerror(file.Errno));
    case reDirectory: throw EImageError(path, "is a directory, not a PNG");
    case reNotRegular: throw EImageError(path, "is no regular file, not a PNG");
    case reRead: throw EImageError(path, std::string("cannot read: ") + std::strerror(file.Errno));
    case reTooLarge: throw EImageError(path, "larger than " + std::to_string(kMaxBytes >> 20) + " MiB, not a reference");
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.Text.data());
    return DecodePng(bytes, file.Text.size(), path, maxPixels);
}

} // namespace dotlume
