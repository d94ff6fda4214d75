#pragma once
// Where the frames of a run go: one sink per output of the command line, made from its row of
// the table of outputs. A sink is made before anything is written, so that the paths of all are
// checked against each other first; then it is opened, takes every frame in turn, is finished,
// and may give its verdict on the last frame. A new output is one sink and one row.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Tools/Options.h"
#include "Tools/Renderer.h"

namespace dotlume::render {

// A file an output writes. Messages name it by the output's option, after Part when it is one of
// several files of the output ("the difference picture of --check").
struct OutputPath {
    std::string Path;
    std::string Part = {};
};

class Sink {
public:
    virtual ~Sink() = default;

    // Makes the directories it writes into; before any output opens a file, which may lie there.
    virtual void Prepare() {}
    // Opens its files, so that a path that cannot be written fails before the run.
    virtual void Open() {}
    // Once every output is open: clears what an earlier run left, starts showing.
    virtual void Start() {}
    virtual void Add(const Frame& frame) = 0;
    // After the last frame; last is that frame.
    virtual void Finish(const Frame& /*last*/) {}
    // After the run's own messages: the exit code the output asks for, 0 when content.
    virtual int Verdict(const Frame& /*last*/) { return 0; }

    // The files it writes.
    virtual std::vector<OutputPath> Paths() const { return {}; }
    // Whether it would write the file path by a name of its own choosing.
    virtual bool Claims(const std::string& /*path*/) const { return false; }
    // Whether it writes every frame, not only the last (the progress line counts them then).
    virtual bool WritesEveryFrame() const { return false; }
    // Whether it shows the frames on the terminal, where no progress line may go.
    virtual bool UsesTerminal() const { return false; }
};

// What an output's option takes.
enum class OutputValue { Path, None };

// One output of the command line.
struct OutputKind {
    std::string_view Option; // as written on the command line and in messages
    OutputValue Takes;
    std::string_view Usage;  // its lines of --help, the option first
    std::unique_ptr<Sink> (*Make)(const Options& options, const std::string& value);
};

// Every output, in the order of the help. The sinks start, take each frame and give verdicts in
// this order, and open and finish in the reverse one.
std::span<const OutputKind> OutputKinds();

// The outputs of a command line, opened and run together.
class Sinks {
public:
    Sinks() = default;
    // Makes the sinks of the options' outputs; nothing is opened or written yet.
    explicit Sinks(const Options& options);

    // Usage errors for two outputs of one file, and for a file an output's own names claim.
    void CheckPaths() const;
    void Open();
    void Add(const Frame& frame);
    void Finish(const Frame& last);
    int Verdict(const Frame& last);

    bool WriteEveryFrame() const;
    bool UseTerminal() const;

private:
    std::vector<const OutputKind*> kinds_; // of each sink
    std::vector<std::unique_ptr<Sink>> sinks_;
};

} // namespace dotlume::render
