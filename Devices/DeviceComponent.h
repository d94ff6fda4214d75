#pragma once
// What the device components of a description (TLcdController, TGraphicPanelController) share.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Devices/Vcd.h"

namespace dotlume {
class TComponent;
class TDotlume;
struct TLitBand;
}

namespace dotlume::devices {

struct TPanelLook;

// A panel's colour as a display takes it (0xRRGGBB into TColor).
std::uint32_t PanelColor(std::uint32_t rgb);
// The lit bands of a panel's glass, for TDotlume::SetLitBands: none for glass of one colour.
std::vector<TLitBand> PanelLitBands(const TPanelLook& look);

// A time on the caller's clock.
using TNanoseconds = std::uint64_t;

// A stand-in checks names and values but reads no file.
enum class TComponentRole : std::uint8_t { Live, StandIn };

// Whether a display still has the look of a new one: the user gave it none.
bool InClassicLook(const TDotlume& display);

// A file a description names (what: "trace", "framebuffer") must lie beside it: EConvertError
// for an absolute path or one with "..". Resolved against the folder of the description the
// component's board was loaded from, as it is without one.
void CheckBeside(std::string_view what, const std::string& name);
std::string BesideDescription(const TComponent& component, const std::string& name);

// Whether a trace file is a VCD file, by its extension.
bool IsVcdPath(const std::string& path);

// The buses a component's pin map may ask a VCD file to be decoded as.
enum class TPinMapBuses : std::uint8_t { I2c, I2cAndSpi };

// A PinMap property's "PIN=signal,...": each pin read from the signal of that name; pins SDA
// and SCL ask for the I2C decoder, SCLK and MOSI for the SPI one where buses has it.
// EConvertError naming the item that is not PIN=signal, or, for an empty map, one like example.
TVcdOptions PinMapOptions(const std::string& map, TPinMapBuses buses, std::string_view example);

} // namespace dotlume::devices
