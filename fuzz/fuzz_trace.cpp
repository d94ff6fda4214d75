// A trace read; what reads is written, read back to the same events and written again to the
// same text, and played to a sink that sees every event once, in time order.

#include <vector>

#include "Devices/EventPlayer.h"
#include "Devices/Trace.h"
#include "FuzzSupport.h"

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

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
    const std::string text = WriteTrace(events);
    if (ReadTrace(text, "written") != events || WriteTrace(ReadTrace(text, "written")) != text)
        std::abort();
    TCounter counter;
    TEventPlayer player(events);
    player.PlayAll(counter);
    if (counter.Count != events.size() || !player.Done())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Check(ReadTrace(text, "fuzz.trace"));
    } catch (const ETraceError& e) {
        if (e.Source() != "fuzz.trace" || e.Message().empty())
            Unexpected(e);
    } catch (const std::exception& e) {
        Unexpected(e);
    }
    return 0;
}
