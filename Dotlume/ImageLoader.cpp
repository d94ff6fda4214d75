#include "Dotlume/ImageLoader.h"

#include <atomic>
#include <filesystem>
#include <utility>

#include "Platform/SysUtils.h"

namespace dotlume {

namespace {
std::atomic<TImageLoader> gLoader{nullptr};
thread_local std::string tFolder;
} // namespace

TImageFolderScope::TImageFolderScope(std::string folder) : previous_(std::exchange(tFolder, std::move(folder))) {}

TImageFolderScope::~TImageFolderScope() { tFolder = std::move(previous_); }

std::string ResolveImagePath(const std::string& path)
{
    const std::filesystem::path p(path);
    if (tFolder.empty() || p.is_absolute())
        return path;
    return (std::filesystem::path(tFolder) / p).string();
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
