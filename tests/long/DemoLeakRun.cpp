// Long run, not part of CI: the demo window started offscreen, animated for N ticks (10,000 by
// default) with each preset animation and blinking in turn, then closed. Built with
// AddressSanitizer (see run.sh), LeakSanitizer reports anything left allocated at exit.
//
//   dotlume-demo-leakrun [ticks]

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "Main/Form1.h"
#include "Platform/Services.h"
#include "QtHost/QtPlatform.h"

using namespace dotlume;

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const long ticks = argc > 1 ? std::atol(argv[1]) : 10000;
    QApplication app(argc, argv);
    Application().SetTitle("TDotlume Demo v3.0");
    InstallQtPlatform();
    // The ticks come from a manual clock of our own (the host leaves a program's choice alone),
    // so the run takes as long as the painting does.
    const auto clock = std::make_shared<TManualTimerService>();
    DefaultServices()->SetTimerService(clock);
    long errors = 0;
    Application().SetOnException([&errors](const std::exception& e, const std::string&) {
        if (++errors <= 3)
            std::fprintf(stderr, "error in a tick: %s\n", e.what());
    });

    long fired = 0;
    unsigned long long paints = 0;
    {
        TForm1 form;
        form.show();
        QApplication::processEvents();
        using Preset = void (TForm1::*)(QObject*);
        const Preset presets[] = {&TForm1::CyclingClick, &TForm1::WavingClick, &TForm1::FlashingClick,
                                  &TForm1::GravityClick, &TForm1::SpeedButton4Click};
        form.BlinkChckBClick(nullptr);
        form.GoSpBClick(nullptr);
        for (; fired < ticks; ++fired) {
            if (fired % 2000 == 0) {
                (form.*presets[(fired / 2000) % std::size(presets)])(nullptr);
                if (!form.Dotlume1().AnimationEnabled())
                    form.GoSpBClick(nullptr);
            }
            if (!clock->AdvanceToNextTick() || !form.Dotlume1().AnimationEnabled())
                form.GoSpBClick(nullptr);
            if (fired % 50 == 0)
                QApplication::processEvents();
        }
        paints = form.Dotlume1().PresentCount();
        form.close();
        QApplication::processEvents();
    }
    std::printf("ticks %ld, paints %llu, errors %ld; the window is closed\n", fired, paints, errors);
    return 0;
}
