// Markup lines on the fixed-metrics font engine: fast, for the parser and the text image.

#include "MarkupBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = (dotlume::fuzz::InstallServices(), true);
    (void)installed;
    FuzzedDataProvider in(data, size);
    dotlume::fuzz::RunMarkup(in, nullptr);
    return 0;
}
