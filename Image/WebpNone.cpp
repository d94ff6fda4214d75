// A build without libwebp: the animation refuses to start.
#include "Image/Webp.h"

namespace dotlume {

// Empty, yet it must be complete here: the constructors and the destructor instantiate the
// deletion of impl_, a unique_ptr to it.
struct TWebpAnimation::Impl {};

TWebpAnimation::TWebpAnimation(TImageSink& sink, TWebpOptions)
{
    throw EImageError("cannot write " + sink.Name() + ": this build has no WebP output (libwebp was not found)");
}

TWebpAnimation::TWebpAnimation(const std::string& path, TWebpOptions)
{
    throw EImageError("cannot write " + path + ": this build has no WebP output (libwebp was not found)");
}

TWebpAnimation::~TWebpAnimation() = default;
// Both constructors throw, so no object exists to call this or the two members after it.
void TWebpAnimation::AddFrame(const TBitmap&, std::uint32_t, const std::optional<TRect>&) {}
void TWebpAnimation::Close() {}
int TWebpAnimation::FrameCount() const { return 0; }

bool WebpSupported() { return false; }

} // namespace dotlume
