#include "Devices/VcdDecode.h"

namespace dotlume {

void TDecodeOutput::Emit(const TVcdPlace& at, TTracePayload payload)
{
    if (Events->size() >= kMaxTraceEvents)
        Fail(at, "more than " + std::to_string(kMaxTraceEvents) + " events");
    Events->push_back(TTraceEvent{at.TimeNs, Device, std::move(payload), at.Line});
}

// I2C: SDA falling while SCL is high starts, rising stops; a bit is read as SCL rises and counts
// once SCL falls with no start or stop in between (the clock pulse before a repeated start or a
// stop carries none). Eight bits and the acknowledge (SDA low) make a byte.
void TI2cDecoder::Step(bool sda, bool scl, const TVcdPlace& at)
{
    const bool wasSda = sda_;
    const bool wasScl = scl_;
    const bool known = known_;
    sda_ = sda;
    scl_ = scl;
    known_ = true;
    if (!known)
        return;
    if (wasScl && scl) {
        if (wasSda != sda)
            pendingBit_.reset();
        if (wasSda && !sda)
            OnStart(at);
        else if (!wasSda && sda)
            OnStop(at);
    } else if (!wasScl && scl) {
        pendingBit_ = sda;
    } else if (wasScl && !scl && pendingBit_) {
        const bool bit = *pendingBit_;
        pendingBit_.reset();
        if (inFrame_)
            OnBit(bit, at);
    }
}

void TI2cDecoder::OnStart(const TVcdPlace& at)
{
    const bool repeated = inFrame_;
    if (repeated) {
        if (bits_ != 0)
            out_.Warn(at, "repeated start " + std::to_string(bits_) + " bits into a byte: the bits are dropped");
        Close();
    }
    current_ = TI2cTransfer{};
    current_.Start = repeated ? TI2cStart::Repeated : TI2cStart::Start;
    inFrame_ = true;
    haveAddress_ = false;
    tenBitHeader_.reset();
    bits_ = 0;
    start_ = at;
}

void TI2cDecoder::OnStop(const TVcdPlace& at)
{
    if (!inFrame_)
        return;
    if (bits_ != 0)
        out_.Warn(at, "stop " + std::to_string(bits_) + " bits into a byte: the bits are dropped");
    if (!haveAddress_ && bits_ == 0)
        out_.Warn(at, "start and stop with no address between them");
    Close();
    inFrame_ = false;
}

void TI2cDecoder::OnBit(bool bit, const TVcdPlace& at)
{
    if (bits_ < 8) {
        shift_ = static_cast<std::uint8_t>(shift_ << 1 | (bit ? 1 : 0));
        ++bits_;
        return;
    }
    bits_ = 0;
    const bool ack = !bit;
    if (!haveAddress_) {
        OnAddress(shift_, ack, at);
        return;
    }
    if (current_.Bytes.size() >= kMaxEventBytes)
        out_.Fail(at, "an I2C transaction of more than " + std::to_string(kMaxEventBytes) + " bytes");
    current_.Bytes.push_back(shift_);
    if (!ack && !current_.NackAt)
        current_.NackAt = current_.Bytes.size();
}

// The first byte, or the two of a 10-bit address (11110aa0, then the low eight bits). A 10-bit
// read sends only 11110aa1 after a repeated start, and means the address written before it.
void TI2cDecoder::OnAddress(std::uint8_t byte, bool ack, const TVcdPlace& at)
{
    if (!ack && !current_.NackAt)
        current_.NackAt = 0;
    if (tenBitHeader_) {
        current_.Address = static_cast<std::uint16_t>((*tenBitHeader_ >> 1 & 3) << 8 | byte);
        lastTenBit_ = current_.Address;
        haveAddress_ = true;
        return;
    }
    const bool read = (byte & 1) != 0;
    current_.Direction = read ? TI2cDirection::Read : TI2cDirection::Write;
    if ((byte & 0xF8) != 0xF0) {
        current_.Address = byte >> 1;
        haveAddress_ = true;
        return;
    }
    current_.Addressing = TI2cAddressing::Bits10;
    if (!read) {
        tenBitHeader_ = byte;
        return;
    }
    if (!lastTenBit_ || (*lastTenBit_ >> 8) != ((byte >> 1) & 3)) {
        out_.Warn(at, "a 10-bit read with no 10-bit address written before it: the address's low byte is taken as 0");
        lastTenBit_ = static_cast<std::uint16_t>(((byte >> 1) & 3) << 8);
    }
    current_.Address = *lastTenBit_;
    haveAddress_ = true;
}

void TI2cDecoder::Close()
{
    if (!haveAddress_)
        return;
    // The host ends a read by not acknowledging its last byte.
    if (current_.Direction == TI2cDirection::Read && current_.NackAt && *current_.NackAt == current_.Bytes.size() &&
        *current_.NackAt > 0)
        current_.NackAt.reset();
    out_.Emit(start_, std::move(current_));
    current_ = TI2cTransfer{};
    haveAddress_ = false;
}

void TI2cDecoder::Finish(const TVcdPlace& at)
{
    if (!inFrame_)
        return;
    out_.Warn(at, "the capture ends inside an I2C transaction");
    Close();
    inFrame_ = false;
}

void TSpiDecoder::Step(bool sclk, bool mosi, bool cs, bool dc, const TVcdPlace& at)
{
    const bool wasSclk = sclk_;
    const bool wasCs = cs_;
    const bool known = known_;
    sclk_ = sclk;
    cs_ = cs;
    known_ = true;
    if (!known)
        return;
    if (!wasCs && cs) {
        if (bits_ != 0)
            out_.Warn(at, "CS rose " + std::to_string(bits_) + " bits into a byte: the bits are dropped");
        bits_ = 0;
        Flush();
        if (load_ == TSpiLoadEvents::OnCsRise)
            out_.Emit(at, TSpiLoad{});
        return;
    }
    if (wasCs && !cs)
        bits_ = 0;
    const bool edge = risingEdge_ ? (!wasSclk && sclk) : (wasSclk && !sclk);
    if (cs || !edge)
        return;
    if (bits_ == 0)
        byteStart_ = at;
    shift_ = static_cast<std::uint8_t>(shift_ << 1 | (mosi ? 1 : 0));
    if (++bits_ == 8)
        OnByte(dc);
}

void TSpiDecoder::OnByte(bool dc)
{
    bits_ = 0;
    const TSpiDc level = !hasDc_ ? TSpiDc::None : dc ? TSpiDc::Data : TSpiDc::Command;
    if (!current_.Bytes.empty() && (current_.Dc != level || current_.Bytes.size() >= kMaxEventBytes))
        Flush();
    if (current_.Bytes.empty()) {
        start_ = byteStart_;
        current_.Dc = level;
    }
    current_.Bytes.push_back(shift_);
}

void TSpiDecoder::Flush()
{
    if (current_.Bytes.empty())
        return;
    out_.Emit(start_, std::move(current_));
    current_ = TSpiTransfer{};
}

void TSpiDecoder::Finish(const TVcdPlace& at)
{
    if (bits_ != 0)
        out_.Warn(at, "the capture ends " + std::to_string(bits_) + " bits into an SPI byte");
    Flush();
}

} // namespace dotlume
