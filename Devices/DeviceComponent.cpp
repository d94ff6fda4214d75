// What the device components of a description share.

#include "Devices/DeviceComponent.h"

#include <algorithm>
#include <filesystem>

#include "Devices/GraphicPanels.h"
#include "Dotlume/Board.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/Themes.h"
#include "Platform/SysUtils.h"

namespace dotlume::devices {

std::uint32_t PanelColor(std::uint32_t rgb)
{
    return RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
}

std::vector<TLitBand> PanelLitBands(const TPanelLook& look)
{
    if (look.SecondFromRow <= 0)
        return {};
    return {{static_cast<std::uint16_t>(std::min(look.SecondFromRow, 0xFFFF)), PanelColor(look.SecondLit)}};
}

bool InClassicLook(const TDotlume& d)
{
    const TTheme& classic = Themes()[0];
    return d.Theme() == classic.Name && d.Color() == classic.Background && d.PixelOff() == classic.Unlit &&
           d.PixelOn() == classic.Lit && d.BorderStyle() == classic.Border && d.DotStyle() == classic.Style &&
           d.PixelShape() == classic.Shape;
}

void CheckBeside(std::string_view what, const std::string& name)
{
    const std::filesystem::path path(name);
    if (path.is_absolute() || std::find(path.begin(), path.end(), "..") != path.end())
        throw EConvertError(std::string(what) + " \"" + name +
                            "\" is not a file beside the description (a relative path without \"..\")");
}

std::string BesideDescription(const TComponent& component, const std::string& name)
{
    const TBoard* board = TBoard::Of(component);
    if (!board || board->Source().empty() || board->Source() == "-")
        return name;
    return (std::filesystem::path(board->Source()).parent_path() / name).string();
}

bool IsVcdPath(const std::string& path)
{
    const std::string ext = std::filesystem::path(path).extension().string();
    return ext == ".vcd" || ext == ".VCD";
}

TVcdOptions PinMapOptions(const std::string& map, TPinMapBuses buses, std::string_view example)
{
    TVcdOptions options;
    for (std::size_t start = 0; start < map.size();) {
        const std::size_t comma = std::min(map.find(',', start), map.size());
        const std::string item = map.substr(start, comma - start);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == item.size())
            throw EConvertError("PinMap: \"" + item + "\" is not PIN=signal");
        const std::string pin = item.substr(0, eq);
        options.Pins.push_back({item.substr(eq + 1), pin});
        if (pin == "SDA" || pin == "SCL")
            options.Decode = TVcdDecode::I2c;
        else if (buses == TPinMapBuses::I2cAndSpi && (pin == "SCLK" || pin == "MOSI"))
            options.Decode = TVcdDecode::Spi;
        start = comma + 1;
    }
    if (options.Pins.empty())
        throw EConvertError("PinMap: a VCD file needs one, such as " + std::string(example));
    return options;
}

} // namespace dotlume::devices
