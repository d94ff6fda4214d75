// Markup lines on the real font engine, with the font's family, height and style from the input.

#include "MarkupBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static dotlume::fuzz::TFontEngines engines;
    static const bool installed = (dotlume::fuzz::InstallServices(), true);
    (void)installed;
    FuzzedDataProvider in(data, size);
    dotlume::fuzz::RunMarkup(in, &engines);
    return 0;
}
