#pragma once
// Plays trace events into a controller: an adapter implements the sink for the kinds its bus
// carries, and the player calls it in time order, all at once or up to a time of the board's
// clock.
//
//   struct TLcdAdapter : ITraceSink {
//       void OnCommand(const TEventContext& at, const TBusCommand& c) override { ... }
//       void OnData(const TEventContext& at, const TBusData& d) override { ... }
//   };
//   TEventPlayer player(ReadTraceFile("hello.trace"));
//   player.PlayUntil(frameTimeNs, adapter);  // every event at or before the time, once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Devices/Trace.h"

namespace dotlume {

// When and where an event happens.
struct TEventContext {
    std::uint64_t TimeNs = 0;
    // The event's own name, valid for the call.
    std::string_view Device;
    // The trace or VCD line, 0 for events made in code.
    std::uint32_t Line = 0;
};

// One function per kind of event. Each one that is not overridden calls OnUnsupported, which
// does nothing unless overridden: an adapter says there what its bus cannot take.
class ITraceSink {
public:
    virtual ~ITraceSink() = default;
    virtual void OnCommand(const TEventContext& at, const TBusCommand&) { OnUnsupported(at, TTraceKind::Command); }
    virtual void OnData(const TEventContext& at, const TBusData&) { OnUnsupported(at, TTraceKind::Data); }
    virtual void OnRead(const TEventContext& at, const TBusRead&) { OnUnsupported(at, TTraceKind::Read); }
    virtual void OnPins(const TEventContext& at, const TPinChange&) { OnUnsupported(at, TTraceKind::Pins); }
    virtual void OnI2c(const TEventContext& at, const TI2cTransfer&) { OnUnsupported(at, TTraceKind::I2c); }
    virtual void OnSpi(const TEventContext& at, const TSpiTransfer&) { OnUnsupported(at, TTraceKind::Spi); }
    virtual void OnLoad(const TEventContext& at, const TSpiLoad&) { OnUnsupported(at, TTraceKind::Load); }
    virtual void OnUnsupported(const TEventContext&, TTraceKind) {}
};

// Calls the sink's function for the event's kind.
void Dispatch(const TTraceEvent& event, ITraceSink& sink);

// Calls the sink for every event, in time order; events of one time keep their order.
void PlayEvents(const std::vector<TTraceEvent>& events, ITraceSink& sink);

// Which events a player gives a sink.
enum class TDeviceFilter : std::uint8_t { AllDevices, OneDevice };

// Walks events in time order; events of one time keep their order. Holds its own copy.
class TEventPlayer {
public:
    explicit TEventPlayer(std::vector<TTraceEvent> events);

    // Gives the sink every event not played yet whose time is at or before timeNs. With
    // OneDevice, only the events of device; the others are passed over for good.
    void PlayUntil(std::uint64_t timeNs, ITraceSink& sink, TDeviceFilter filter = TDeviceFilter::AllDevices,
                   std::string_view device = {});
    // Every event left.
    void PlayAll(ITraceSink& sink, TDeviceFilter filter = TDeviceFilter::AllDevices, std::string_view device = {});

    bool Done() const { return next_ >= events_.size(); }
    // The time of the next event, or of the last one when done (0 for none).
    std::uint64_t NextTimeNs() const;
    // The time of the last event, 0 for none: how long the trace lasts.
    std::uint64_t EndTimeNs() const { return events_.empty() ? 0 : events_.back().TimeNs; }
    void Rewind() { next_ = 0; }
    const std::vector<TTraceEvent>& Events() const { return events_; }

private:
    std::vector<TTraceEvent> events_;
    std::size_t next_ = 0;
};

} // namespace dotlume
