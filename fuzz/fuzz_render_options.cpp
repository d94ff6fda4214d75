// A command line of dotlume-render, its arguments the input split at NUL bytes, through the
// option parser; the first --set options of a valid one are applied to a small display.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/FontEngine.h"
#include "Tools/Options.h"
#include "Tools/Renderer.h"

using namespace dotlume;
using namespace dotlume::render;

namespace {

const char* const kDescription = R"({"components": [
  {"name": "Mover", "class": "TVEDIridozav", "properties": {"Code": ["[HorzScroll(1); ]"]}},
  {"name": "Board", "class": "TDotlume", "properties": {
    "Width": 40, "Height": 20, "PixelSize": "pix1x1", "Lines": ["ab"], "AnimationDelay": 50,
    "VEDIridozav": "Mover" }},
  {"name": "Other", "class": "TDotlume", "properties": {"Width": 20, "Height": 10}}]})";

// Each set rehearses on a copy of the display: the parser reads every argument, the display takes
// the first few sets, as many as reach each kind of property and an order between them.
constexpr std::size_t kMaxAppliedSets = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0)
            args.back() += static_cast<char>(data[i]);
        else if (args.size() < 64)
            args.emplace_back();
        else
            break;
    }
    Options options;
    try {
        options = ParseOptions(args);
    } catch (const UsageError&) {
        return 0;
    }
    if (options.Sets.empty())
        return 0;
    Renderer r("fuzz.json", kDescription);
    // Quiet and without the system's fonts, so that every input runs alike and fast.
    r.Services().SetFontEngine(std::make_shared<TFixedFontEngine>(6, 10));
    r.Services().Application().SetMessageDlgHandler([](const TMessageDlgCall&) { return mrOk; });
    r.Load("");
    for (std::size_t i = 0; i < std::min(options.Sets.size(), kMaxAppliedSets); ++i) {
        const auto& [property, value] = options.Sets[i];
        try {
            r.Set(property, value);
        } catch (const ToolError&) {
        }
    }
    return 0;
}
