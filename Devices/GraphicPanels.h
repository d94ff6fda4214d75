#pragma once
// Named graphic panels: a controller with the options of a real module, its grid of dots and a
// suggested look, as plain data for a display layer and a list of names for help texts.
//
//   const TGraphicPanel* panel = FindGraphicPanel("ssd1306-128x32");
//   TGraphicModel oled(*panel);
//   oled.SpiWrite(TDataCommand::Command, 0xAF, t);   // or I2cStart / I2cWrite / I2cStop
//   oled.Visible(t, picture);                       // panel->Columns x panel->Rows dots
//   // picture.Levels[y * Width + x] / picture.MaxLevel, drawn in panel->Look
//
// The models hold only what the controller holds; brightness beyond the dot levels (an OLED's
// contrast register, an SSD1327's grey scale table) is read from the model itself.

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

// Any panel's controller model, made from its preset, behind one bus and picture API: what a
// trace reader or a display source drives without knowing the kind.
class TGraphicModel {
public:
    using TModel = std::variant<TSsd1306, TSh1106, TSsd1327, TMax7219Chain>;

    explicit TGraphicModel(const TGraphicPanel& panel);
    TGraphicController Controller() const { return static_cast<TGraphicController>(Device.index()); }

    // SPI: a byte with the D/C# level; the MAX7219 shifts every byte into DIN.
    void SpiWrite(TDataCommand dc, std::uint8_t byte, std::uint64_t t);
    // CS# (OLEDs: selects only) or LOAD (MAX7219: the rising edge latches).
    void SetChipSelect(bool high, std::uint64_t t);
    // I2C, for the OLED controllers; a MAX7219 acknowledges nothing.
    void I2cStart(std::uint64_t t);
    bool I2cWrite(std::uint8_t byte, std::uint64_t t);
    void I2cStop(std::uint64_t t);
    // RES# pulsed (OLEDs); the MAX7219 has no reset pin.
    void Reset(std::uint64_t t);
    void EndOfStream(std::uint64_t t);

    void Visible(std::uint64_t t, TDotPicture& out) const;
    const TDeviceWarnings& Warnings() const;
    TDeviceWarnings& Warnings();
    TModel& Model() { return Device; }
    const TModel& Model() const { return Device; }

private:
    TModel Device;
};

} // namespace dotlume::devices
