// A VCD file read three ways: as the pins of a character LCD, decoded as I2C and decoded as SPI
// (its mode from the input's size). Whatever reads keeps its events in time order and is
// written as a trace that reads back to the same events.

#include <algorithm>
#include <vector>

#include "Devices/Trace.h"
#include "Devices/Vcd.h"
#include "FuzzSupport.h"

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

// Messages are printable ASCII, whatever bytes the input holds.
bool IsPrintable(std::string_view message)
{
    return !message.empty() && std::all_of(message.begin(), message.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

TVcdOptions Options(TVcdDecode decode, std::size_t size)
{
    TVcdOptions options;
    options.Decode = decode;
    options.Device = "dev";
    options.SpiMode = static_cast<TSpiMode>(size % 4);
    options.SpiLoad = size % 8 < 4 ? TSpiLoadEvents::OnCsRise : TSpiLoadEvents::None;
    if (decode == TVcdDecode::Pins)
        options.Pins = {{"top.lcd.RS", "RS"}, {"E", "E"}, {"data", "D"}, {"data[4]", "D4"}, {"data", "B0..B7"}};
    else if (decode == TVcdDecode::I2c)
        options.Pins = {{"sda", "SDA"}, {"scl", "SCL"}};
    else
        options.Pins = {{"sclk", "SCLK"}, {"mosi", "MOSI"}, {"cs", "CS"}, {"dc", "DC"}};
    return options;
}

void Check(const TVcdCapture& capture)
{
    if (capture.Warnings.size() > kMaxVcdWarnings || capture.Warnings.size() > capture.WarningCount)
        std::abort();
    for (const TVcdWarning& warning : capture.Warnings)
        if (!IsPrintable(warning.Message))
            std::abort();
    for (std::size_t i = 1; i < capture.Events.size(); ++i)
        if (capture.Events[i].TimeNs < capture.Events[i - 1].TimeNs)
            std::abort();
    if (ReadTrace(WriteTrace(capture.Events), "written") != capture.Events)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (TVcdDecode decode : {TVcdDecode::Pins, TVcdDecode::I2c, TVcdDecode::Spi}) {
        try {
            Check(ReadVcd(text, Options(decode, size), "fuzz.vcd"));
        } catch (const EVcdError& e) {
            if (e.Source() != "fuzz.vcd" || !IsPrintable(e.what()))
                Unexpected(e);
        } catch (const std::exception& e) {
            Unexpected(e);
        }
    }
    return 0;
}
