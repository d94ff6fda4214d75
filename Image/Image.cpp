#include "Image/Image.h"

#include "Image/GifWriter.h"
#include "Image/Png.h"

namespace dotlume {

EImageError::EImageError(std::string file, std::string reason)
    : EImageError(file, reason, file + ": " + reason)
{
}

EImageError::EImageError(std::string file, std::string reason, std::string message)
    : Exception(message), file_(std::move(file)), reason_(std::move(reason))
{
}

EImageError EImageError::CannotWrite(std::string file, std::string reason)
{
    std::string message = "cannot write " + file + ": " + reason;
    return EImageError(std::move(file), std::move(reason), std::move(message));
}

void SavePng(const TBitmap& bitmap, const std::string& path) { SavePng(RgbImage::Of(bitmap), path); }

void SavePng(const RgbImage& picture, const std::string& path)
{
    image::OutputFile out(path);
    image::WritePng(out, picture);
}

void SaveGif(const TBitmap& bitmap, const std::string& path)
{
    TGifAnimation gif(path);
    gif.AddFrame(bitmap, 0);
    gif.Close();
}

TGifAnimation::TGifAnimation(const std::string& path) : writer_(std::make_unique<image::GifWriter>(path)) {}

TGifAnimation::~TGifAnimation() = default;

void TGifAnimation::AddFrame(const TBitmap& frame, std::uint32_t delayMs) { AddFrame(RgbImage::Of(frame), delayMs); }

void TGifAnimation::AddFrame(const RgbImage& frame, std::uint32_t delayMs) { writer_->AddFrame(frame, delayMs); }

void TGifAnimation::Close() { writer_->Close(); }

int TGifAnimation::FrameCount() const { return writer_->FrameCount(); }

} // namespace dotlume
