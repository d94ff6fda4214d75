/*
 * Holds the fixed table of graphic panels and puts its four controller types behind one interface.
 * A table row joins a name and a size in dots to controller options and a look, and
 * FindGraphicPanel finds a row by its name. On construction TGraphicModel turns the row's options
 * into the matching controller, kept in Device, and its methods then forward to whichever one is
 * held. The three OLED controllers take data/command, I2C and reset calls, while a MAX7219 chain
 * takes shifted bytes and a load level, so a call that does not apply to the held controller has
 * no effect.
 */
#include "Devices/GraphicPanels.h"

#include <iterator>
#include <type_traits>

namespace dotlume::devices {
namespace {

constexpr std::uint32_t kWhite = 0xF4F8FF, kBlue = 0x38B6FF, kYellow = 0xFFD21F, kRed = 0xFF3020;

// The OLED modules are mounted turned half round over the controller: their glass shows RAM
// upright under the remap drivers set (A1h, C8h), and turned under the reset state (A0h, C0h).
TSsd1306Options Ssd1306(int w, int h, TComPinLayout wiring, int firstSegment = 0)
{
    TSsd1306Options o;
    o.Width = w;
    o.Height = h;
    o.Glass.Layout = wiring;
    // For glass narrower than the controller: the 96 x 16 panel starts at segment 32 and so uses
    // 32 to 127, and the 64 x 48 one uses 32 to 95.
    o.FirstSegment = firstSegment;
    o.GlassSegments = TSegmentOrder::Mirrored;
    o.GlassScan = TComScan::Remapped;
    return o;
}

// Sets no size, so the panel's dots and their segment offset come from the defaults of
// TSh1106Options, which have to agree with the 128 x 64 in the table.
TSh1106Options Sh1106Module()
{
    TSh1106Options o;
    o.GlassSegments = TSegmentOrder::Mirrored;
    o.GlassScan = TComScan::Remapped;
    return o;
}

TSsd1327Options Ssd1327Module()
{
    // The usual 128 x 128 module shows RAM upright under remap 51h.
    TSsd1327Options o;
    o.GlassSegments = TSegmentOrder::Mirrored;
    o.GlassComs.Layout = TComPinLayout::Alternative;
    o.GlassScan = TComScan::Remapped;
    return o;
}

// The orientation has to be a name FindModuleOrientation knows, because its result is dereferenced
// at once. The single-row presets leave across at 0; the stacked one passes 8 modules with 4
// across, which gives 4 x 8 = 32 columns and 8 / 4 = 2 rows of modules, 16 dots high.
TMax7219Options Matrix(int modules, const char* orientation, TChainStart start, int across = 0)
{
    TMax7219Options o;
    o.Modules = modules;
    o.ModulesAcross = across;
    o.Orientation = FindModuleOrientation(orientation)->Orientation;
    o.Start = start;
    return o;
}

// Two-colour glass passes the first row of its second colour: with 16, rows 0 to 15 are lit in the
// first colour and the rows from 16 on in the second. One-colour panels leave both values at 0.
TPanelLook Oled(int size, std::uint32_t lit, int secondFromRow = 0, std::uint32_t secondLit = 0)
{
    TPanelLook l;
    l.DotSize = size;
    l.DotSpacing = 1;
    l.Lit = lit;
    l.SecondFromRow = secondFromRow;
    l.SecondLit = secondLit;
    return l;
}

TPanelLook Led()
{
    TPanelLook l;
    l.DotSize = 10;
    l.DotSpacing = 4;
    l.Shape = TDotShape::Round;
    l.Lit = kRed;
    l.Unlit = 0x2A0A08;
    l.Background = 0x101010;
    return l;
}

const std::vector<TGraphicPanel>& Panels()
{
    using enum TComPinLayout;
    using enum TChainStart;
    // Built once and constant afterwards, so pointers to rows and views of their names stay valid
    // while the program runs. Width and height stand here and again in the options, and the two
    // have to match.
    static const std::vector<TGraphicPanel> panels{
        {"ssd1306-128x64", "0.96\" SSD1306 OLED, 128 x 64, white", 128, 64, Ssd1306(128, 64, Alternative), Oled(4, kWhite)},
        {"ssd1306-128x64-blue", "0.96\" SSD1306 OLED, 128 x 64, blue", 128, 64, Ssd1306(128, 64, Alternative), Oled(4, kBlue)},
        {"ssd1306-128x64-yellow-blue", "0.96\" SSD1306 OLED, 128 x 64, 16 yellow rows over blue", 128, 64,
         Ssd1306(128, 64, Alternative), Oled(4, kYellow, 16, kBlue)},
        {"ssd1306-128x32", "0.91\" SSD1306 OLED, 128 x 32, white", 128, 32, Ssd1306(128, 32, Sequential), Oled(4, kWhite)},
        {"ssd1306-96x16", "0.69\" SSD1306 OLED, 96 x 16 on segments 32-127, white", 96, 16,
         Ssd1306(96, 16, Sequential, 32), Oled(6, kWhite)},
        {"ssd1306-64x48", "0.66\" SSD1306 OLED, 64 x 48 on segments 32-95, white", 64, 48,
         Ssd1306(64, 48, Alternative, 32), Oled(6, kWhite)},
        {"sh1106-128x64", "1.3\" SH1106 OLED, 128 x 64 on segments 2-129, white", 128, 64, Sh1106Module(), Oled(4, kWhite)},
        {"ssd1327-128x128", "1.5\" SSD1327 OLED, 128 x 128, 16 grey levels", 128, 128, Ssd1327Module(), Oled(3, kWhite)},
        {"max7219-8x8", "one MAX7219 8 x 8 red LED module", 8, 8, Matrix(1, "generic", Left), Led()},
        {"max7219-32x8", "four-in-one MAX7219 board, 32 x 8 red LEDs, DIN at the right", 32, 8, Matrix(4, "fc16", Right), Led()},
        {"max7219-64x8", "two four-in-one MAX7219 boards, 64 x 8 red LEDs", 64, 8, Matrix(8, "fc16", Right), Led()},
        {"max7219-32x16", "two four-in-one MAX7219 boards stacked, 32 x 16 red LEDs", 32, 16, Matrix(8, "fc16", Right, 4), Led()},
    };
    return panels;
}

// Joins several lambdas into one visitor by inheriting their call operators. For a TMax7219Chain
// the lambda that names that type wins over the generic auto one, since a non-template is
// preferred when both match equally well.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

TGraphicModel::TModel MakeModel(const TGraphicPanelOptions& options)
{
    return std::visit([](const auto& o) -> TGraphicModel::TModel {
        using T = std::decay_t<decltype(o)>;
        // The last branch takes whatever option type is left, so a new controller needs a branch
        // of its own ahead of it.
        if constexpr (std::is_same_v<T, TSsd1306Options>)
            return TSsd1306(o);
        else if constexpr (std::is_same_v<T, TSh1106Options>)
            return TSh1106(o);
        else if constexpr (std::is_same_v<T, TSsd1327Options>)
            return TSsd1327(o);
        else
            return TMax7219Chain(o);
    }, options);
}

} // namespace

TGraphicModel::TGraphicModel(const TGraphicPanel& panel) : Device(MakeModel(panel.Options)) {}

void TGraphicModel::SpiWrite(TDataCommand dc, std::uint8_t byte, std::uint64_t t)
{
    // A chain has no D/C# input, so dc is dropped and all bytes are shifted in.
    std::visit(Overloaded{[&](TMax7219Chain& m) { m.ShiftByte(byte, t); }, [&](auto& m) { m.Write(dc, byte, t); }}, Device);
}

void TGraphicModel::SetChipSelect(bool high, std::uint64_t t)
{
    if (auto* chain = std::get_if<TMax7219Chain>(&Device))
        chain->SetLoad(high, t);
}

void TGraphicModel::I2cStart(std::uint64_t t)
{
    std::visit(Overloaded{[](TMax7219Chain&) {}, [&](auto& m) { m.I2cStart(t); }}, Device);
}

bool TGraphicModel::I2cWrite(std::uint8_t byte, std::uint64_t t)
{
    // A chain does not speak I2C, so it answers false to each byte.
    return std::visit(Overloaded{[](TMax7219Chain&) { return false; }, [&](auto& m) { return m.I2cWrite(byte, t); }}, Device);
}

void TGraphicModel::I2cStop(std::uint64_t t)
{
    std::visit(Overloaded{[](TMax7219Chain&) {}, [&](auto& m) { m.I2cStop(t); }}, Device);
}

void TGraphicModel::Reset(std::uint64_t t)
{
    // The registers of a chain stay as they are here.
    std::visit(Overloaded{[](TMax7219Chain&) {}, [&](auto& m) { m.Reset(t); }}, Device);
}

void TGraphicModel::EndOfStream(std::uint64_t t)
{
    std::visit(Overloaded{[](TMax7219Chain&) {}, [&](auto& m) { m.EndOfStream(t); }}, Device);
}

void TGraphicModel::Visible(std::uint64_t t, TDotPicture& out) const
{
    std::visit([&](const auto& m) { m.Visible(t, out); }, Device);
}

const TDeviceWarnings& TGraphicModel::Warnings() const
{
    // The written return type matters: without it the lambda would return a copy, and the
    // reference handed out would dangle.
    return std::visit([](const auto& m) -> const TDeviceWarnings& { return m.Warnings(); }, Device);
}

TDeviceWarnings& TGraphicModel::Warnings()
{
    return std::visit([](auto& m) -> TDeviceWarnings& { return m.Warnings(); }, Device);
}

std::string_view ControllerName(TGraphicController c)
{
    static constexpr std::string_view kNames[] = {"ssd1306", "sh1106", "ssd1327", "max7219"};
    // This checks the count but not the order: the names have to follow the values of
    // TGraphicController, which index them.
    static_assert(std::size(kNames) == std::variant_size_v<TGraphicPanelOptions>);
    return kNames[static_cast<std::size_t>(c)];
}

std::span<const TGraphicPanel> GraphicPanels() { return Panels(); }

std::vector<std::string_view> GraphicPanelNames()
{
    std::vector<std::string_view> names;
    for (const auto& p : Panels())
        names.push_back(p.Name);
    return names;
}

// The name has to match exactly, including case. Null means there is no such panel; otherwise the
// pointer leads into the static table and must not be deleted.
const TGraphicPanel* FindGraphicPanel(std::string_view name)
{
    for (const auto& p : Panels())
        if (p.Name == name)
            return &p;
    return nullptr;
}

} // namespace dotlume::devices
