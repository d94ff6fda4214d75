// A trace read; what reads is written, read back to the same events and written again to the
// same text, and played to a sink that sees every event once, in time order.

#include <algorithm>
#include <vector>

#include "Devices/EventPlayer.h"
#include "Devices/Trace.h"
#include "FuzzSupport.h"

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

// Messages are printable ASCII, whatever bytes the input holds.
bool IsPrintable(std::string_view message)
{
    return !message.empty() && std::all_of(message.begin(), message.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

struct TCounter : ITraceSink {
    std::size_t Count = 0;
    std::uint64_t Last = 0;
    void OnUnsupported(const TEventContext& at, TTraceKind) override
    {
        if (at.TimeNs < Last)
            std::abort();
        Last = at.TimeNs;
        ++Count;
    }
};

void Check(const std::vector<TTraceEvent>& events)
{
    for (TTraceTimes times : {TTraceTimes::Absolute, TTraceTimes::Waits}) {
        const std::string text = WriteTrace(events, times);
        if (ReadTrace(text, "written") != events || WriteTrace(ReadTrace(text, "written"), times) != text)
            std::abort();
    }
    TCounter counter;
    TEventPlayer player(events);
    player.PlayAll(counter);
    if (counter.Count != events.size() || !player.Done())
        std::abort();
}

// The place of an error lies in the text: a line it has, a column up to one past its end.
bool PlaceIsIn(std::string_view text, std::uint32_t line, std::uint32_t column)
{
    if (line == 0)
        return column == 0;
    std::size_t start = 0;
    for (std::uint32_t i = 1; i < line; ++i) {
        start = text.find('\n', start);
        if (start == std::string_view::npos)
            return false;
        ++start;
    }
    const std::size_t end = std::min(text.find('\n', start), text.size());
    return column >= 1 && column <= end - start + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Check(ReadTrace(text, "fuzz.trace"));
    } catch (const ETraceError& e) {
        if (e.Source() != "fuzz.trace" || !IsPrintable(e.what()) || !PlaceIsIn(text, e.Line(), e.Column()))
            Unexpected(e);
    } catch (const std::exception& e) {
        Unexpected(e);
    }
    return 0;
}
