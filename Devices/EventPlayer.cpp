#include "Devices/EventPlayer.h"

#include <algorithm>

namespace dotlume {

namespace {

struct TDispatch {
    ITraceSink& Sink;
    const TEventContext& At;
    void operator()(const TBusCommand& p) const { Sink.OnCommand(At, p); }
    void operator()(const TBusData& p) const { Sink.OnData(At, p); }
    void operator()(const TBusRead& p) const { Sink.OnRead(At, p); }
    void operator()(const TPinChange& p) const { Sink.OnPins(At, p); }
    void operator()(const TI2cTransfer& p) const { Sink.OnI2c(At, p); }
    void operator()(const TSpiTransfer& p) const { Sink.OnSpi(At, p); }
    void operator()(const TSpiLoad& p) const { Sink.OnLoad(At, p); }
};

bool Earlier(const TTraceEvent& a, const TTraceEvent& b) { return a.TimeNs < b.TimeNs; }

} // namespace

void Dispatch(const TTraceEvent& event, ITraceSink& sink)
{
    const TEventContext at{event.TimeNs, event.Device, event.Line};
    std::visit(TDispatch{sink, at}, event.Payload);
}

void PlayEvents(const std::vector<TTraceEvent>& events, ITraceSink& sink)
{
    if (std::is_sorted(events.begin(), events.end(), Earlier)) {
        for (const TTraceEvent& event : events)
            Dispatch(event, sink);
        return;
    }
    std::vector<const TTraceEvent*> order;
    order.reserve(events.size());
    for (const TTraceEvent& event : events)
        order.push_back(&event);
    std::stable_sort(order.begin(), order.end(), [](const TTraceEvent* a, const TTraceEvent* b) { return Earlier(*a, *b); });
    for (const TTraceEvent* event : order)
        Dispatch(*event, sink);
}

TEventPlayer::TEventPlayer(std::vector<TTraceEvent> events)
    : events_(std::move(events))
{
    // Readers give events in order already; events made in code may not be.
    if (!std::is_sorted(events_.begin(), events_.end(), Earlier))
        std::stable_sort(events_.begin(), events_.end(), Earlier);
}

void TEventPlayer::PlayUntil(std::uint64_t timeNs, ITraceSink& sink, TDeviceFilter filter, std::string_view device)
{
    // Past the event before the call: a sink that throws does not get it again.
    while (next_ < events_.size() && events_[next_].TimeNs <= timeNs) {
        const TTraceEvent& event = events_[next_++];
        if (filter == TDeviceFilter::AllDevices || event.Device == device)
            Dispatch(event, sink);
    }
}

void TEventPlayer::PlayAll(ITraceSink& sink, TDeviceFilter filter, std::string_view device)
{
    PlayUntil(UINT64_MAX, sink, filter, device);
}

std::uint64_t TEventPlayer::NextTimeNs() const
{
    if (events_.empty())
        return 0;
    return next_ < events_.size() ? events_[next_].TimeNs : events_.back().TimeNs;
}

} // namespace dotlume
