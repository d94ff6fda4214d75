#include "Image/Image.h"

#include "Tools/GifWriter.h"
#include "Tools/Image.h"

namespace dotlume {

namespace {

// The writers' own errors carry the message a user needs; only their type is the tool's.
template <typename F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (const render::ToolError& e) {
        throw EImageError(e.what());
    }
}

} // namespace

void SavePng(const TBitmap& bitmap, const std::string& path)
{
    Guarded([&] { render::WritePng(path, render::RgbImage::Of(bitmap)); });
}

void SaveGif(const TBitmap& bitmap, const std::string& path)
{
    TGifAnimation gif(path);
    gif.AddFrame(bitmap, 0);
    gif.Close();
}

TGifAnimation::TGifAnimation(const std::string& path)
{
    Guarded([&] { writer_ = std::make_unique<render::GifWriter>(path); });
}

TGifAnimation::~TGifAnimation() = default;

void TGifAnimation::AddFrame(const TBitmap& frame, std::uint32_t delayMs)
{
    Guarded([&] { writer_->AddFrame(render::RgbImage::Of(frame), delayMs); });
}

void TGifAnimation::Close()
{
    Guarded([&] { writer_->Close(); });
}

int TGifAnimation::FrameCount() const { return writer_->FrameCount(); }

} // namespace dotlume
