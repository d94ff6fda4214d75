#pragma once
// The font engine: measures and rasterises 8-bit text for a font description.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Font.h"

namespace dotlume {

struct TFontRequest {
    std::string Name;
    int Height = -11;
    TFontStyles Style;
    std::uint8_t Charset = DEFAULT_CHARSET;
    TFontPitch Pitch = fpDefault;

    static TFontRequest Of(const TFont& f)
    {
        return {f.Name(), f.Height(), f.Style(), f.Charset(), f.Pitch()};
    }
};

// Coverage of a run of text: Width by Height bytes, 0 background to 255 full ink, row-major.
// Column 0 lies Left pixels right of the text's origin: negative when a glyph overhangs to the
// left, and the mask may reach past the advance on the right as well.
struct TTextMask {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Coverage;
    int Left = 0;
};

// The cell that a character display gives each character of a font, and the unlit gap between
// cells, in pixels: what a character-cell layout sets text in. All 0 for a font without one.
struct TCharacterCell {
    int Width = 0;
    int Height = 0;
    int Gap = 0;
};

class IFontEngine {
public:
    virtual ~IFontEngine() = default;
    // Sum of the advance widths of the bytes of text, in pixels.
    virtual int TextWidth(const TFontRequest& font, std::string_view text) = 0;
    // Ascent plus descent of the face in this height and style; the same for every text.
    virtual int TextHeight(const TFontRequest& font, std::string_view text) = 0;
    // The glyphs of text laid out from x = 0 with the baseline at the ascent, underline and
    // strike-out across the advance; Height = TextHeight.
    virtual TTextMask Render(const TFontRequest& font, std::string_view text) = 0;
    // Fonts drawn on a grid of dots have a cell; outline faces have none.
    virtual TCharacterCell CharacterCell(const TFontRequest&) { return {}; }
};

// The engine that canvases use: the font engine of the services in force (Platform/Services.h).
IFontEngine& FontEngine();
std::shared_ptr<IFontEngine> MakeSystemFontEngine();

// Every byte the same advance and one height: for tests and fuzzing.
class TFixedFontEngine : public IFontEngine {
public:
    TFixedFontEngine(int advance, int height) : advance_(advance), height_(height) {}
    int TextWidth(const TFontRequest&, std::string_view text) override;
    int TextHeight(const TFontRequest&, std::string_view) override { return height_; }
    // A glyph is a solid block inset by one pixel; spaces leave no ink.
    TTextMask Render(const TFontRequest& font, std::string_view text) override;

private:
    int advance_;
    int height_;
};

} // namespace dotlume
