#include "Dotlume/ImageLoader.h"

#include <atomic>

#include "Platform/SysUtils.h"

namespace dotlume {

namespace {
std::atomic<TImageLoader> gLoader{nullptr};
}

void SetImageLoader(TImageLoader loader) { gLoader.store(loader); }

TImageLoader ImageLoader() { return gLoader.load(); }

TBitmap LoadImageFile(const TImageRequest& request)
{
    const TImageLoader loader = gLoader.load();
    if (!loader)
        throw Exception(request.Path + ": no image loader in this program");
    return loader(request);
}

} // namespace dotlume
