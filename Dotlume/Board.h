#pragma once
// A board: what every host loads. A description on services and a clock of its own, the timers
// chosen to tick, components found by name, time moved on, and an error of a tick reported with
// its place. A host keeps only its own way of showing frames and errors.
//
//   TBoard board(tcChosen, "demo.json");
//   board.Load(text);                       // EDescriptionError, nothing loaded
//   board.Choose(*board.FindDisplay(""));   // the first display ticks, the others stay still
//   board.SetOnTickError([](const TTickError& e) { std::fprintf(stderr, "%s\n", e.Text().c_str()); });
//   while (board.Step())                    // to the next due tick of the chosen displays
//       Show(board.FindDisplay("")->Surface());

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Dotlume/Dotlume.h"

namespace dotlume {

// Which timers of a board tick.
enum class TTimerChoice : std::uint8_t {
    tcAll,       // every timer, on the board's one clock (a live view of the whole board)
    tcChosen,    // the chosen displays' on the one clock; every other held still (a renderer)
    tcOwnClocks, // every timer on a clock of its own, moved for its display alone (Python)
};
using enum TTimerChoice;

// The script line of a display that ran in a failing tick.
struct TScriptPlace {
    std::string Display;
    std::string Animator; // empty when none is linked
    int Line = -1;        // the animator's current line (0 for one outside the script); -1 without one
    bool Stopped = false; // the display's animation stopped in the tick, as a line that does not parse stops it
};

// An error that escaped a tick, with its place. Places are the displays that ticked at that
// instant, in the order loaded: one, or several due at once, among which is the one that failed.
struct TTickError {
    std::string Source; // the description's file, as the host named it
    std::vector<TScriptPlace> Places;
    std::string Message;       // in English ("'x' is not an integer")
    std::exception_ptr Error;  // the error itself

    // "Source: Display: Animator line N: Message", several places joined by " or " (without
    // "Source: " when there is none).
    std::string Text() const;
};

class TBoard {
public:
    // source names the description in tick errors.
    explicit TBoard(TTimerChoice choice = tcAll, std::string source = {});
    ~TBoard();
    TBoard(const TBoard&) = delete;
    TBoard& operator=(const TBoard&) = delete;

    TTimerChoice Choice() const { return choice_; }
    const std::string& Source() const { return source_; }
    TServices& Services() { return *services_; }
    const std::shared_ptr<TServices>& SharedServices() const { return services_; }
    // The owner of every component of the board; made on the board's services.
    TComponent& Root() { return *root_; }
    const TComponent& Root() const { return *root_; }

    // Loads the description's components onto the board; returns them in the order written.
    // Raises EDescriptionError, and then nothing is loaded.
    std::vector<TComponent*> Load(std::string_view text);
    // Drops every component, while the services stand, and every choice.
    void Clear();

    // The board's components in the order made, its displays among them.
    std::vector<TComponent*> Components() const;
    std::vector<TDotlume*> Displays() const;
    // The component named name; null when none is.
    TComponent* Find(std::string_view name) const;
    // The display named name, the first one for ""; null when none is.
    TDotlume* FindDisplay(std::string_view name) const;
    // The board of a component made on one, else null.
    static TBoard* Of(const TComponent& component);

    // tcChosen: display's timer ticks from now on. Chosen ends the choosing: timers armed
    // before it and not chosen are held still for good.
    void Choose(TDotlume& display);
    void Chosen();

    // The board's one clock, and the clock a display's timer ticks on: the board's, or under
    // tcOwnClocks the display's own.
    std::uint64_t Now() const;
    TManualTimerService& Clock();
    TManualTimerService& ClockOf(const TDotlume& display);
    // The earliest instant a ticking display is due at (chosen ones under tcChosen, every one
    // otherwise); false when none is. due, if given, gets the displays due then.
    bool NextDue(std::uint64_t& at, std::vector<TDotlume*>* due = nullptr) const;
    // Moves the clock on to t (by ms), firing every tick due until then, instant by instant.
    // Returns how many display ticks ran. Not under tcOwnClocks.
    std::size_t AdvanceTo(std::uint64_t t);
    std::size_t AdvanceBy(std::uint64_t ms);
    // Moves the clock to the next instant a ticking display is due at and fires what is due
    // then; false when nothing is.
    bool Step();
    // Moves display's clock to its next due tick and fires it; false when its timer is not
    // running (or is held still, not chosen).
    bool StepDisplay(TDotlume& display);

    // Called with each error of a tick; without one, errors are only counted.
    void SetOnTickError(std::function<void(const TTickError&)> handler) { onTickError_ = std::move(handler); }
    // Called with every message a component shows; the answer is always OK.
    void SetOnMessage(std::function<void(const std::string&)> handler) { onMessage_ = std::move(handler); }
    std::size_t TickErrors() const { return tickErrors_; }

private:
    class TTimers;
    void TickFailed(const std::exception& error);
    // Moves clock to at, with dueNow_ naming the displays that tick then.
    void FireAt(std::uint64_t at, TManualTimerService& clock);
    // The displays whose timers tick: the chosen ones under tcChosen, every one otherwise.
    template <typename F>
    void ForEachTicking(F&& f) const;

    TTimerChoice choice_;
    std::string source_;
    std::shared_ptr<TServices> services_;
    std::shared_ptr<TTimers> timers_;
    std::vector<TDotlume*> chosen_;
    std::vector<TDotlume*> dueNow_; // while an instant's ticks run (its room kept from tick to tick)
    std::size_t tickErrors_ = 0;
    std::function<void(const TTickError&)> onTickError_;
    std::function<void(const std::string&)> onMessage_;
    // Declared last: its components go first, while everything above still stands.
    std::unique_ptr<TComponent> root_;
};

} // namespace dotlume
