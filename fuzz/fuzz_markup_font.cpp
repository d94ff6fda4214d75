// Markup lines on the real font engine, with the font's name, height and style from the input.

#include "MarkupBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = (dotlume::fuzz::InstallServices(dotlume::MakeSystemFontEngine()), true);
    (void)installed;
    FuzzedDataProvider in(data, size);
    dotlume::fuzz::RunMarkup(in, true);
    return 0;
}
