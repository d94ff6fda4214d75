#pragma once
// What every fuzz target shares: quiet, deterministic platform services and the rule that the
// only error allowed to escape a tick or a handler is a conversion error.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "Dotlume/Dotlume.h"
#include "Platform/FontEngine.h"

namespace dotlume::fuzz {

// An error other than a conversion error that reached the application: a finding.
[[noreturn]] inline void Unexpected(const std::exception& e)
{
    std::fprintf(stderr, "unexpected %s: %s\n", typeid(e).name(), e.what());
    std::abort();
}

// The answer every message dialog gets; targets may change it between steps.
inline TModalResult& DialogAnswer()
{
    static TModalResult answer = mrOk;
    return answer;
}

// Small glyphs: the text image costs by the pixel, and is built the same way at any size.
inline std::shared_ptr<IFontEngine> SmallFixedFont() { return std::make_shared<TFixedFontEngine>(3, 5); }

// Sets up the process default services, which every input runs on.
inline void InstallServices(std::shared_ptr<IFontEngine> engine = SmallFixedFont())
{
    TServices& s = *DefaultServices();
    s.SetColorScheme(ClassicColorScheme());
    s.SetFontEngine(std::move(engine));
    s.Application().SetMessageDlgHandler([](const TMessageDlgCall&) { return DialogAnswer(); });
    s.Application().SetOnException([](const std::exception& e, const std::string&) {
        if (!dynamic_cast<const EConvertError*>(&e))
            Unexpected(e);
    });
}

// Fires at most n due ticks of the manual clock.
inline void Ticks(int n)
{
    for (int i = 0; i < n && ManualTimerService().AdvanceToNextTick(); ++i) {
    }
}

// Runs f; a conversion error is an expected outcome, any other error a finding.
template <typename F>
void Expect(F&& f)
{
    try {
        f();
    } catch (const EConvertError&) {
    } catch (const std::exception& e) {
        Unexpected(e);
    }
}

// A string of up to max bytes, any byte allowed.
inline std::string Bytes(FuzzedDataProvider& in, std::size_t max) { return in.ConsumeRandomLengthString(max); }

} // namespace dotlume::fuzz
