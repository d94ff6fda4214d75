#pragma once
// Named graphic panels: a controller with the options of a real module, its grid of dots and a
// suggested look, as plain data for a display layer and a list of names for help texts.

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "Devices/Max7219.h"
#include "Devices/Sh1106.h"
#include "Devices/Ssd1306.h"
#include "Devices/Ssd1327.h"

namespace dotlume::devices {

// In the order of TGraphicPanelOptions' alternatives.
enum class TGraphicController : std::uint8_t { Ssd1306, Sh1106, Ssd1327, Max7219 };
using TGraphicPanelOptions = std::variant<TSsd1306Options, TSh1106Options, TSsd1327Options, TMax7219Options>;

std::string_view ControllerName(TGraphicController c); // "ssd1306", ...

enum class TDotShape : std::uint8_t { Square, Round };

// Colours are 0xRRGGBB; sizes in pixels of the picture.
struct TPanelLook {
    int DotSize = 4;
    int DotSpacing = 1;
    TDotShape Shape = TDotShape::Square;
    std::uint32_t Lit = 0xFFFFFF;
    std::uint32_t Unlit = 0x0C0C0C;
    std::uint32_t Background = 0x000000;
    // Two-colour glass: rows from SecondFromRow on are lit in SecondLit (0: one colour).
    int SecondFromRow = 0;
    std::uint32_t SecondLit = 0;
};

struct TGraphicPanel {
    std::string_view Name;    // "ssd1306-128x64": what a description and the command line call it
    std::string_view Summary; // one line, for lists
    int Columns = 0;
    int Rows = 0;
    TGraphicPanelOptions Options;
    TPanelLook Look;

    TGraphicController Controller() const { return static_cast<TGraphicController>(Options.index()); }
};

// Every panel, the plain 128 x 64 SSD1306 first.
std::span<const TGraphicPanel> GraphicPanels();
std::vector<std::string_view> GraphicPanelNames();
// nullptr for a name that is none of them.
const TGraphicPanel* FindGraphicPanel(std::string_view name);

} // namespace dotlume::devices
