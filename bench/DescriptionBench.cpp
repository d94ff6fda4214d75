// Loading descriptions: the demo window's, and files as large as a description may be, whose
// parse must stay linear in their length.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Dotlume/Description.h"

namespace dotlume::bench {
namespace {

std::string DemoText()
{
    std::ifstream in(DOTLUME_DEMO_DESCRIPTION, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " DOTLUME_DEMO_DESCRIPTION);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A display whose one property holds items until the text is as long as a description may be.
std::string Largest(const std::string& property, const std::string& open, const std::string& item,
                    const std::string& close)
{
    const std::string head = R"({"components":[{"name":"A","class":"TDotlume","properties":{)" + property + open;
    const std::string tail = close + "}}]}";
    std::string text = head;
    text.reserve(kMaxDescriptionSize);
    for (std::size_t i = 0; text.size() + 1 + item.size() + 16 + tail.size() <= kMaxDescriptionSize; ++i) {
        if (i)
            text += ',';
        text += item.find('#') == std::string::npos ? item : std::string(item).replace(item.find('#'), 1, std::to_string(i));
    }
    return text + tail;
}

void LoadDemo(benchmark::State& state)
{
    const std::string text = DemoText();
    for (auto _ : state) {
        TComponent owner(nullptr);
        benchmark::DoNotOptimize(LoadDescription(text, &owner));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The whole text is parsed before the first element is refused.
void LoadRefused(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        TComponent owner(nullptr);
        try {
            LoadDescription(text, &owner);
            state.SkipWithError("loaded");
        } catch (const EDescriptionError&) {
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("LoadDescription/demo", LoadDemo)->UseRealTime();
    benchmark::RegisterBenchmark("LoadDescription/16MiB/empty-objects", LoadRefused,
                                 Largest("\"Lines\":", "[", "{}", "]"))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadDescription/16MiB/keys", LoadRefused, Largest("", "", "\"k#\":0", ""))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    // Refused at its last line: the error's line and column are found past every other one.
    benchmark::RegisterBenchmark("LoadDescription/16MiB/refused-at-end", LoadRefused,
                                 Largest("\"Lines\":", "[", "\"x\"", ",1]"))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace dotlume::bench
