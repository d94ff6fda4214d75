// examples/scrolling.cpp, the program the README and the guide quote, run as it is: its main is
// renamed, and a start-up function of the application it makes looks at its window once the
// event loop runs, then ends the program with the number of failed checks.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#define main ScrollingExampleMain
#include "examples/scrolling.cpp"
#undef main

namespace {

using dotlume::TDotlume;

int failures = 0;

void Check(bool ok, const std::string& what)
{
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++failures;
    }
}

// The dots as the window shows them: '#' where a dot's middle pixel has the lit colour, '.'
// elsewhere (an unlit dot, tinted by the glow of lit neighbours).
std::vector<std::string> Dots(const TDotlume& display, const QImage& shown)
{
    const int pitch = static_cast<int>(display.PixelSize()) + display.PixelSpacing();
    const int middle = display.BorderSpace() + static_cast<int>(display.PixelSize()) / 2;
    const dotlume::TColor on = dotlume::ColorToRGB(display.DotOnColor());
    const auto rgb = [](dotlume::TColor c) { return qRgb(dotlume::GetRValue(c), dotlume::GetGValue(c), dotlume::GetBValue(c)); };
    std::vector<std::string> rows;
    for (int r = 0; r < display.DotRows(); ++r) {
        std::string row;
        for (int c = 0; c < display.DotColumns(); ++c) {
            const QRgb px = shown.pixel(middle + c * pitch, middle + r * pitch) | 0xFF000000u;
            row += px == rgb(on) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

void Tick(TDotlume& display)
{
    auto& timer = const_cast<dotlume::TTimer&>(display.AnimationTimer());
    timer.OnTimer()(&timer);
}

// The longest run of lit dots in any row.
std::size_t LongestRun(const std::vector<std::string>& dots)
{
    std::size_t longest = 0;
    for (const std::string& row : dots)
        for (std::size_t at = row.find('#'); at != std::string::npos; at = row.find('#', at)) {
            const std::size_t end = std::min(row.find_first_not_of('#', at), row.size());
            longest = std::max(longest, end - at);
            at = end;
        }
    return longest;
}

// What the guide says of the window: glowing red dots on black in a dot font, the text scrolling
// to the left one dot per tick, "scrolling" underlined, over and over.
void LookAtTheWindow()
{
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            window = w;
    auto* widget = window ? window->findChild<dotlume::QDotlumeWidget*>() : nullptr;
    Check(widget != nullptr, "a shown window with a QDotlumeWidget");
    if (!widget)
        return;
    TDotlume& display = widget->display();
    Check(display.Theme() == "led-red" && display.DotStyle() == dotlume::dsGlow, "glowing dots of led-red");
    const QRgb back = dotlume::ColorToRGB(display.Color());
    Check(qRed(back) < 32 && qGreen(back) < 16 && qBlue(back) < 16, "on black");
    Check(display.PixelSize() == dotlume::pix3x3 && display.DotColumns() >= 100 && display.DotRows() >= 8,
          "the display's 480 by 48 pixels in dots of 3 by 3, rows for the glyphs and the underline");

    const auto shown = [&] { return widget->grab().toImage(); };
    const std::vector<std::string> start = Dots(display, shown());
    bool someLit = false;
    for (const std::string& row : start)
        someLit |= row.find('#') != std::string::npos;
    Check(someLit, "dots lit in their very colour");
    // The dot font's glyphs are five dots wide at most, with a column apart.
    Check(LongestRun(start) <= 5, "glyphs of the dot font, not a system font's");

    Tick(display);
    const std::vector<std::string> next = Dots(display, shown());
    bool shifted = true;
    for (std::size_t r = 0; r < start.size(); ++r)
        shifted &= next[r].substr(0, next[r].size() - 1) == start[r].substr(1);
    Check(shifted, "one dot to the left a tick");

    // "scrolling" comes in: its underline is a run of lit dots under its nine letters (i and l
    // narrower than five dots), and under nothing else.
    std::size_t underline = 0;
    std::vector<std::string> dots = next;
    int ticks = 1;
    for (; ticks < 2000 && (ticks < 10 || dots != start); ++ticks) {
        underline = std::max(underline, LongestRun(dots));
        Tick(display);
        dots = Dots(display, shown());
    }
    Check(underline >= 40 && underline < 10 * 6, "\"scrolling\" underlined, " + std::to_string(underline) + " dots long");
    Check(dots == start, "the text back where it started, " + std::to_string(ticks) + " ticks on");

    // On its own timer too, every 40 ms.
    const int scrolled = display.ScrollX();
    QElapsedTimer waited;
    waited.start();
    while (display.ScrollX() == scrolled && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Check(display.ScrollX() != scrolled, "its timer scrolls the text");
}

void StartChecks()
{
    QTimer::singleShot(0, [] {
        LookAtTheWindow();
        QCoreApplication::exit(failures);
    });
}
Q_COREAPP_STARTUP_FUNCTION(StartChecks)

} // namespace

int main(int argc, char** argv)
{
    const int code = ScrollingExampleMain(argc, argv);
    if (code == 0)
        std::fprintf(stderr, "scrolling example: every check passed\n");
    else
        std::fprintf(stderr, "scrolling example: %d checks failed\n", code);
    return code;
}
