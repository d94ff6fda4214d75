#include "Dotlume/BitmapFile.h"

#include <string_view>

#include "Dotlume/ImageLoader.h"
#include "Dotlume/PropertyValues.h"

namespace dotlume {

using namespace values;

namespace {
constexpr std::string_view kDitherNames[] = {"ditherThreshold", "ditherFloydSteinberg", "ditherOrdered"};
}

bool IsBitmapFile(const TJson& v) { return v.is_object() && v.contains("File"); }

TBitmap ReadBitmapFile(const TJson& v, const std::string& where)
{
    TImageRequest request;
    for (const auto& [key, value] : v.items()) {
        const std::string at = Pointer(where, key);
        if (key == "File" && value.is_string() && !value.get_ref<const std::string&>().empty())
            request.Path = ResolveImagePath(value.get<std::string>());
        else if (key == "File")
            WrongType(at, "the path of a PNG or GIF file", value);
        else if (key == "Dither")
            request.Dither = static_cast<TDither>(ReadName(value, at, kDitherNames));
        else if (key == "Threshold")
            request.Threshold = static_cast<int>(ReadInt(value, at, 0, 256));
        else
            Refuse(at, "unknown bitmap attribute " + Quoted(key) + " (\"File\", \"Dither\", \"Threshold\")");
    }
    TBitmap picture;
    try {
        picture = LoadImageFile(request);
    } catch (const Exception& e) {
        Refuse(Pointer(where, "File"), e.what());
    }
    if (picture.Width() > kMaxBitmapSide || picture.Height() > kMaxBitmapSide)
        Refuse(Pointer(where, "File"), request.Path + ": the picture is " + std::to_string(picture.Width()) + "x" +
                                           std::to_string(picture.Height()) + ", more than " +
                                           std::to_string(kMaxBitmapSide) + " on a side");
    return picture;
}

} // namespace dotlume
