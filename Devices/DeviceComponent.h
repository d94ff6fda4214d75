#pragma once
// What the device components of a description (TLcdController, TGraphicPanelController) share.

#include <cstdint>

namespace dotlume::devices {

// A time on the caller's clock.
using TNanoseconds = std::uint64_t;

// A stand-in checks names and values but reads no file.
enum class TComponentRole : std::uint8_t { Live, StandIn };

} // namespace dotlume::devices
