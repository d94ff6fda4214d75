#pragma once
// The font engine on fontconfig (finding a face) and FreeType (measuring and drawing it).

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/FontEngine.h"

namespace dotlume {

// grSmooth: hinted coverage, made one bit later by the r + g + b >= 383 rule of the copy;
// grMono: FreeType's monochrome hinting and rendering.
enum class TGlyphRendering : std::uint8_t { grSmooth, grMono };
using enum TGlyphRendering;

// What a font description resolved to, in pixels of the font's height.
struct TFaceInfo {
    std::string File;   // empty when no face could be opened at all
    std::string Family; // the family of the face opened, after any fallback
    bool SyntheticBold = false;
    bool SyntheticItalic = false;
    int Ascent = 0; // the baseline lies between rows Ascent - 1 and Ascent of a text cell
    int Descent = 0;
    int UnderlineTop = 0;
    int UnderlineThickness = 0;
    int StrikeOutTop = 0;
    int StrikeOutThickness = 0;
};

class TFreeTypeFontEngine : public IFontEngine {
public:
    // Absolute font heights above this are drawn at this height.
    static constexpr int kMaxPixelHeight = 1000;

    explicit TFreeTypeFontEngine(TGlyphRendering rendering = grSmooth);
    ~TFreeTypeFontEngine() override;
    TFreeTypeFontEngine(const TFreeTypeFontEngine&) = delete;
    TFreeTypeFontEngine& operator=(const TFreeTypeFontEngine&) = delete;

    int TextWidth(const TFontRequest& font, std::string_view text) override;
    int TextHeight(const TFontRequest& font, std::string_view text) override;
    TTextMask Render(const TFontRequest& font, std::string_view text) override;

    TFaceInfo Describe(const TFontRequest& font);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The Unicode code point of a Windows-1252 byte; bytes without a character map to themselves.
char32_t Windows1252ToUnicode(std::uint8_t byte);

} // namespace dotlume
