#pragma once
// Markup lines through LinesChanged and BuildTextImage, on the installed font engine or in a real
// font the input chooses, with every effect shown and the blink phase turning.

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "Dotlume/Stages.h"
#include "FuzzSupport.h"

namespace dotlume::fuzz {

// Every cell costs a glyph at each rebuild of the text image, every line a band, and a display
// rebuilds several times per input: the display is given only the first lines and cells of the
// text, fewer cells the taller the font, so that its glyphs cover about as many pixels at any
// height. The parser costs little: it reads the whole text, and so still meets its limits on
// lines and cells.
constexpr int kMaxShownLines = 12;
constexpr std::size_t kMaxShownCells = 16;
constexpr std::size_t kShownCellPixels = 12 * 10 * 10;
// A display of 30 by 12 dots, a size the grid fits as it is: every paint costs by the pixel.
constexpr int kShownWidth = 95;
constexpr int kShownHeight = 41;

// Families of every kind the engine meets: ones it has, ones it substitutes, one with a symbol
// character map, one it falls back from, an 8-bit name and one longer than a name may be. Names
// from the input would each grow the engine's caches.
inline constexpr std::array<std::string_view, 8> kFamilies = {
    "Liberation Sans", "Arial", "Times New Roman", "DejaVu Sans Mono", "Symbol", "No Such Family", "Caf\xE9",
    "Liberation Serif and then some more words"};
// Heights of every kind: ems (negative) and cells (positive) from tiny to large, and 0, which the
// engine raises to a pixel. Taller ones only draw larger glyphs; the huge ones are unit tests.
inline constexpr std::array<int, 8> kFontHeights = {-20, -11, -5, -1, 0, 1, 9, 16};

// One real font engine for each family and height an input may choose, made when first chosen.
// Each serves the 16 styles of one font and draws all their characters when made, so that no
// input grows its caches: one that does is run again and searched for leaks. One engine for all
// would start its caches again every few inputs, opening faces and drawing glyphs anew.
class TFontEngines {
public:
    const std::shared_ptr<IFontEngine>& For(std::size_t family, std::size_t height)
    {
        std::shared_ptr<IFontEngine>& engine = engines_.at(family * kFontHeights.size() + height);
        if (!engine) {
            engine = MakeSystemFontEngine();
            Fill(*engine, kFamilies.at(family), kFontHeights.at(height));
        }
        return engine;
    }

private:
    // As the text image asks for them: one character at a time, in a style of the cell's.
    static void Fill(IFontEngine& engine, std::string_view family, int height)
    {
        TFont font;
        font.SetName(std::string(family));
        font.SetHeight(height);
        for (unsigned style = 0; style < 16; ++style) {
            font.SetStyle(TFontStyles::FromBits(static_cast<std::uint8_t>(style)));
            const TFontRequest request = TFontRequest::Of(font);
            for (int ch = 1; ch < 256; ++ch) {
                const char c = static_cast<char>(ch);
                (void)engine.Render(request, std::string_view(&c, 1));
            }
        }
    }

    std::array<std::shared_ptr<IFontEngine>, kFamilies.size() * kFontHeights.size()> engines_;
};

inline TStringList SplitLines(std::string_view text)
{
    TStringList lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.Add(std::string(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// Checks what the cells promise after any parse: one line of cells per line (at most
// kMaxLines), at most kMaxLineCells each, no empty cell, only the six attributes.
inline void CheckCells(const TCellLines& cells, int lineCount)
{
    if (cells.size() != static_cast<std::size_t>(std::min(lineCount, kMaxLines)))
        std::abort();
    for (const TCellLine& line : cells) {
        if (line.size() > static_cast<std::size_t>(kMaxLineCells))
            std::abort();
        for (const TCharCell c : line)
            if (c.Ch == 0 || (c.Attr & 0xC0) != 0)
                std::abort();
    }
}

inline void CheckCells(const TDotlume& d) { CheckCells(d.Cells(), d.Lines().Count()); }

inline std::size_t CellCount(const std::string& line) { return ParseMarkup(TStringList{line}).front().size(); }

// The first lines of all, up to kMaxShownLines, as far as they hold at most cells cells; the
// line that would hold more is cut short and ends them.
inline TStringList Shown(const TStringList& all, std::size_t cells)
{
    TStringList shown;
    for (int L = 0; L < std::min(all.Count(), kMaxShownLines); ++L) {
        std::string line = all[L];
        std::size_t n = CellCount(line);
        const bool cut = n > cells;
        while (n > cells && line.size() > 2 * cells && CellCount(line.substr(0, line.size() / 2)) >= cells)
            line.resize(line.size() / 2);
        // A byte makes at most one cell.
        for (n = CellCount(line); n > cells; n = CellCount(line))
            line.resize(line.size() - (n - cells));
        shown.Add(line);
        cells -= n;
        if (cut)
            break;
    }
    return shown;
}

// Input: effects, display flags and, with engines, the font at the end, then the lines separated
// by newlines. Without engines the text is drawn by the engine installed.
inline void RunMarkup(FuzzedDataProvider& in, TFontEngines* engines)
{
    TComponent owner(nullptr);
    auto* display = new TDotlume(&owner);
    auto* animator = new TVEDIridozav(&owner);
    // Hidden until the lines are in: every setter would paint a frame that the next one replaces.
    display->SetVisible(false);
    display->SetBounds(0, 0, kShownWidth, kShownHeight);
    display->SetVEDIridozav(animator);
    const auto effects = in.ConsumeIntegral<std::uint8_t>();
    const auto flags = in.ConsumeIntegral<std::uint8_t>();
    if (engines) {
        const std::size_t family = in.ConsumeIntegralInRange<std::size_t>(0, kFamilies.size() - 1);
        const std::size_t height = in.ConsumeIntegralInRange<std::size_t>(0, kFontHeights.size() - 1);
        const auto style = in.ConsumeIntegral<std::uint8_t>();
        DefaultServices()->SetFontEngine(engines->For(family, height));
        display->Font().SetName(std::string(kFamilies[family]));
        display->Font().SetHeight(kFontHeights[height]);
        display->Font().SetStyle(TFontStyles::FromBits(style));
    }
    display->SetDisplayMode(static_cast<TDisplayMode>(flags % 3));
    display->SetAnimationEnabled(flags & 0x40);
    // Before the lines, so that the change rebuilds an image of no lines.
    display->SetSpecialEffects(TSpecialEffects::FromBits(effects));
    const std::string text = in.ConsumeRemainingBytesAsString();

    const TStringList all = SplitLines(text);
    CheckCells(ParseMarkup(all), all.Count());

    // The plain style's cell: the display's own style never reaches the image.
    TFontRequest plain;
    plain.Name = display->Font().Name();
    plain.Height = display->Font().Height();
    const auto cell = static_cast<std::size_t>(std::max(1, FontEngine().TextHeight(plain, "x")));
    display->SetLines(Shown(all, std::min(kMaxShownCells, kShownCellPixels / (cell * cell))));
    CheckCells(*display);
    display->SetVisible(true);
    display->Paint();
    // Blinking turns with the tick; the reset rebuilds in the other phase.
    display->SetAnimationDelay(1);
    display->SetAnimationEnabled(true);
    Ticks(1);
    display->Reset(rmDisplay);
    CheckCells(*display);
}

} // namespace dotlume::fuzz
