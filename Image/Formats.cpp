#include "Image/Formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace dotlume {

TVideoContainer VideoContainerOf(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return vcFromPath;
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    static constexpr std::array<std::pair<std::string_view, TVideoContainer>, 4> kExtensions{{
        {"webm", vcWebm}, {"mp4", vcMp4}, {"m4v", vcMp4}, {"mkv", vcMatroska}}};
    for (const auto& [name, container] : kExtensions)
        if (ext == name)
            return container;
    return vcFromPath;
}

} // namespace dotlume
