#pragma once
// Bus decoders over pin levels, one step per time stamp. Internal: not installed.

#include <functional>

#include "Devices/Vcd.h"

namespace dotlume {

// Where decoders put what they find. Fail does not return.
struct TDecodeOutput {
    std::string Device;
    std::vector<TTraceEvent>* Events = nullptr;
    std::function<void(const TVcdPlace&, std::string)> Warn;
    std::function<void(const TVcdPlace&, std::string)> Fail;

    void Emit(const TVcdPlace& at, TTracePayload payload);
};

class TI2cDecoder {
public:
    explicit TI2cDecoder(TDecodeOutput& out)
        : out_(out)
    {
    }
    void Step(bool sda, bool scl, const TVcdPlace& at);
    void Finish(const TVcdPlace& at);

private:
    void OnStart(const TVcdPlace& at);
    void OnStop(const TVcdPlace& at);
    void OnBit(bool bit, const TVcdPlace& at);
    void OnAddress(std::uint8_t byte, bool ack, const TVcdPlace& at);
    void Close();

    TDecodeOutput& out_;
    bool known_ = false;
    bool sda_ = true;
    bool scl_ = true;
    bool inFrame_ = false;
    std::optional<bool> pendingBit_;
    int bits_ = 0;
    std::uint8_t shift_ = 0;
    bool haveAddress_ = false;
    std::optional<std::uint8_t> tenBitHeader_;
    std::optional<std::uint16_t> lastTenBit_;
    TVcdPlace start_;
    TI2cTransfer current_;
};

class TSpiDecoder {
public:
    TSpiDecoder(TDecodeOutput& out, TSpiMode mode, TSpiLoadEvents load, bool hasDc)
        : out_(out)
        , risingEdge_(mode == TSpiMode::Mode0 || mode == TSpiMode::Mode3)
        , load_(load)
        , hasDc_(hasDc)
    {
    }
    // cs is the line's level: low selects.
    void Step(bool sclk, bool mosi, bool cs, bool dc, const TVcdPlace& at);
    void Finish(const TVcdPlace& at);

private:
    void OnByte(bool dc);
    void Flush();

    TDecodeOutput& out_;
    bool risingEdge_;
    TSpiLoadEvents load_;
    bool hasDc_;
    bool known_ = false;
    bool sclk_ = false;
    bool cs_ = true;
    int bits_ = 0;
    std::uint8_t shift_ = 0;
    TVcdPlace byteStart_;
    TVcdPlace start_;
    TSpiTransfer current_;
};

} // namespace dotlume
