// Long run, not part of CI: the demo window's display from its stored description, blinking on,
// runs N ticks of the manual clock (1,000,000 by default). Resident memory is measured after a
// warm-up and at the end; the run fails when it grew by more than the allowed slack.
//
//   dotlume-longrun [description.json] [ticks] [slack-kB]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Dotlume/Description.h"
#include "Dotlume/Dotlume.h"

using namespace dotlume;

namespace {

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : DOTLUME_SOURCE_DIR "/Main/Form1.json";
    const long ticks = argc > 2 ? std::atol(argv[2]) : 1000000;
    const long slackKb = argc > 3 ? std::atol(argv[3]) : 1024;

    Application().SetMessageDlgHandler([](const TMessageDlgCall&) { return mrOk; });
    long errors = 0;
    Application().SetOnException([&errors](const std::exception& e, const std::string&) {
        if (++errors <= 3)
            std::fprintf(stderr, "error in a tick: %s\n", e.what());
    });

    TComponent owner(nullptr);
    try {
        LoadDescription(ReadFile(path), &owner);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), e.what());
        return 2;
    }
    auto* display = dynamic_cast<TDotlume*>(owner.FindComponent("Dotlume1"));
    if (!display) {
        std::fprintf(stderr, "%s holds no display Dotlume1\n", path.c_str());
        return 2;
    }
    if (!display->VEDIridozav())
        display->SetVEDIridozav(dynamic_cast<TVEDIridozav*>(owner.FindComponent("WaveVEDIridozav")));
    display->SetSpecialEffects(TSpecialEffects{spBlink, spBold, spInverse, spItalic, spUnderline, spStrike});
    display->SetAnimationRepeating(true);
    display->SetAnimationEnabled(true);

    const long warmUp = std::min(ticks, 1000L);
    long fired = 0;
    long startKb = 0;
    for (; fired < ticks; ++fired) {
        if (fired == warmUp)
            startKb = ResidentKb();
        if (!ManualTimerService().AdvanceToNextTick()) {
            std::fprintf(stderr, "the clock stopped after %ld ticks\n", fired);
            return 1;
        }
    }
    if (fired == warmUp)
        startKb = ResidentKb();
    const long endKb = ResidentKb();
    std::printf("ticks %ld, paints %llu, errors %ld, resident after %ld ticks %ld kB, at the end %ld kB (%+ld kB)\n",
                fired, static_cast<unsigned long long>(display->PresentCount()), errors, warmUp, startKb, endKb,
                endKb - startKb);
    return endKb - startKb > slackKb ? 1 : 0;
}
