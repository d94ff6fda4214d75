// The web component's core as a page drives it: attributes and properties set and read by name
// with JSON values (of the row's kind mostly, any text now and then), scripts, ticks, loads and
// frames. A call that fails answers with its error and leaves the property as it was; every
// answer is JSON; a frame holds the surface's pixels. Built natively over a shim of the binding
// headers, with the element's C++ as it is.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "web/component/DisplayElement.cpp"

using namespace dotlume;

namespace {

// A display past this many dots paints for too long to be worth an input; the largest sizes are
// unit tests.
constexpr long long kMaxSide = 160;
constexpr int kMaxCalls = 6;

[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

TJson ParsedAnswer(const std::string& answer, const char* call)
{
    TJson json = TJson::parse(answer, nullptr, false);
    if (json.is_discarded())
        Finding(std::string(call) + " answered what is not JSON: " + answer);
    return json;
}

const std::vector<const TPropertyInfo*>& RowsOf(const char* className)
{
    static std::vector<const TPropertyInfo*> display, animator;
    std::vector<const TPropertyInfo*>& rows = className[1] == 'D' ? display : animator;
    if (rows.empty())
        for (const TPropertyInfo& p : FindClass(className)->Properties)
            rows.push_back(&p);
    return rows;
}

std::string Word(FuzzedDataProvider& in, const TPropertyInfo& p)
{
    if (!p.ValueNames.empty() && in.ConsumeBool())
        return std::string(p.ValueNames[in.ConsumeIntegralInRange<std::size_t>(0, p.ValueNames.size() - 1)]);
    return in.ConsumeRandomLengthString(12);
}

// Near the row's range, and never a size that paints for long.
TJson Integer(FuzzedDataProvider& in, const TPropertyInfo& p)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: return static_cast<long long>(p.Min) - 1;
    case 1: return static_cast<long long>(p.Max) + 1;
    case 2: return std::numeric_limits<double>::quiet_NaN(); // null as JSON
    case 3: return in.ConsumeFloatingPoint<double>();
    case 4: return in.ConsumeIntegral<std::int64_t>();
    default: {
        const long long top = std::min<long long>(p.Max, static_cast<long long>(p.Min) + kMaxSide);
        return in.ConsumeIntegralInRange<long long>(p.Min, std::max<long long>(p.Min, top));
    }
    }
}

TJson Lines(FuzzedDataProvider& in)
{
    TJson lines = TJson::array();
    for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
        lines.push_back(in.ConsumeRandomLengthString(24));
    return lines;
}

TJson ValueOf(FuzzedDataProvider& in, const TPropertyInfo& p)
{
    switch (p.Kind) {
    case TPropertyKind::Integer: return Integer(in, p);
    case TPropertyKind::Boolean: return in.ConsumeBool();
    case TPropertyKind::Enumeration: return Word(in, p);
    case TPropertyKind::Set: {
        TJson members = TJson::array();
        for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
            members.push_back(Word(in, p));
        return members;
    }
    case TPropertyKind::Color: return in.ConsumeIntegral<std::uint32_t>() >> in.ConsumeIntegralInRange(0, 8);
    case TPropertyKind::Strings: return Lines(in);
    default: return in.ConsumeRandomLengthString(24);
    }
}

// The value's JSON text: of the row's kind mostly, else any text (which may not be JSON).
std::string ValueText(FuzzedDataProvider& in, const TPropertyInfo* p)
{
    if (p && in.ConsumeIntegralInRange(0, 5) != 0)
        return ValueOf(in, *p).dump(-1, ' ', false, TJson::error_handler_t::replace);
    return in.ConsumeRandomLengthString(48);
}

bool Costly(const web::DisplayCore& core)
{
    return core.Width() > 8 * kMaxSide || core.Height() > 8 * kMaxSide;
}

void Set(FuzzedDataProvider& in, web::DisplayCore& core)
{
    const bool animator = in.ConsumeIntegralInRange(0, 3) == 0;
    const auto& rows = RowsOf(animator ? "TVEDIridozav" : "TDotlume");
    const TPropertyInfo* p = nullptr;
    std::string name;
    if (in.ConsumeIntegralInRange(0, 9) == 0)
        name = in.ConsumeRandomLengthString(16);
    else
        name = std::string((p = rows[in.ConsumeIntegralInRange<std::size_t>(0, rows.size() - 1)])->Name);
    const std::string value = ValueText(in, p);
    const std::string before = core.Get(name, animator);
    const std::string error = core.Set(name, value, animator);
    if (error.empty())
        return;
    const TJson answer = ParsedAnswer(error, "set");
    if (!answer.contains("message") || !answer["message"].is_string() || answer["message"].get<std::string>().empty())
        Finding("an error without its message: " + error);
    if (before != "null" && core.Get(name, animator) != before)
        Finding("a refused " + name + " changed it from " + before + " to " + core.Get(name, animator));
}

// Out of the coverage tracing: a loop over every pixel leads the fuzzer nowhere.
__attribute__((no_sanitize("coverage"))) void CheckFrame(web::DisplayCore& core)
{
    const emscripten::val frame = core.Frame();
    const std::size_t bytes = static_cast<std::size_t>(core.Width()) * static_cast<std::size_t>(core.Height()) * 4;
    if (frame.Bytes() != bytes)
        Finding("a frame of another size than the surface");
    const auto* p = static_cast<const std::uint8_t*>(frame.Data());
    for (std::size_t i = 3; i < bytes; i += 4)
        if (p[i] != 0xFF)
            Finding("a frame pixel not opaque");
}

// Short steps: the bound of a long one (a minute of 1 ms ticks) is the unit tests'.
double Milliseconds(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return -in.ConsumeFloatingPoint<double>();
    default: return in.ConsumeIntegralInRange(0, 400) / 4.0;
    }
}

const char* const kBoards[] = {
    R"({"components": [{"name": "D", "class": "TDotlume", "properties": {"Width": 40, "Height": 20}}]})",
    R"({"components": [{"name": "D", "class": "TDotlume", "properties": {"Width": 60, "Height": 30,
        "AnimationDelay": 1}}, {"name": "S", "class": "TVEDIridozav",
        "properties": {"Display": "D", "Code": ["x"]}}]})",
    R"({"components": [{"name": "A", "class": "TTimer", "properties": {}}]})",
};

void Load(FuzzedDataProvider& in, web::DisplayCore& core)
{
    const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kBoards));
    // Any text gets no digits, so no size that paints for long; fuzz_description reads the rest.
    std::string text = pick < std::size(kBoards) ? kBoards[pick] : in.ConsumeRandomLengthString(200);
    std::erase_if(text, [](char c) { return c >= '0' && c <= '9'; });
    const std::string error = core.Load(text);
    if (!error.empty())
        (void)ParsedAnswer(error, "load");
}

void Call(FuzzedDataProvider& in, web::DisplayCore& core)
{
    // A load costs as much as many calls: it comes seldom.
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: Load(in, core); break;
    case 1: (void)ParsedAnswer(core.Get(in.ConsumeRandomLengthString(16), in.ConsumeBool()), "get"); break;
    case 2: core.Advance(Milliseconds(in)); break;
    case 3: core.Step(); break;
    case 4: (void)ParsedAnswer(core.TakeEvents(), "takeEvents"); break;
    case 5: (void)core.Text(); CheckFrame(core); break;
    case 6: (void)ParsedAnswer(core.Rows(in.ConsumeRandomLengthString(16)), "rows"); break;
    default: Set(in, core); break;
    }
}

} // namespace

// Allocation stacks of eight frames in a report: recording thirty at each of the many small
// allocations of JSON and property rows was a tenth of the time.
extern "C" const char* __asan_default_options() { return "malloc_context_size=8"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = (fuzz::InstallServices(), true);
    (void)installed;
    FuzzedDataProvider in(data, size);
    try {
        web::DisplayCore core;
        for (int n = 0; n < kMaxCalls && in.remaining_bytes() > 0 && !Costly(core); ++n)
            Call(in, core);
        CheckFrame(core);
    } catch (const std::exception& e) {
        fuzz::Unexpected(e); // no exception may leave the core
    }
    return 0;
}
