#include "Platform/FontEngine.h"

#include "Platform/Services.h"

namespace dotlume {

IFontEngine& FontEngine() { return CurrentServices().FontEngine(); }

int TFixedFontEngine::TextWidth(const TFontRequest&, std::string_view text)
{
    return advance_ * static_cast<int>(text.size());
}

TTextMask TFixedFontEngine::Render(const TFontRequest& font, std::string_view text)
{
    TTextMask m;
    m.Width = TextWidth(font, text);
    m.Height = height_;
    m.Coverage.assign(static_cast<std::size_t>(m.Width) * m.Height, 0);
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == ' ')
            continue;
        const int x0 = static_cast<int>(k) * advance_;
        for (int y = 1; y < height_ - 1; ++y)
            for (int x = x0 + 1; x < x0 + advance_ - 1; ++x)
                m.Coverage[static_cast<std::size_t>(y) * m.Width + x] = 255;
    }
    return m;
}

} // namespace dotlume
