#pragma once
// The command line of dotlume-render.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dotlume::render {

// A command line that cannot be run: exit code 2 and one line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::uint32_t kMaxTicks = 100000;

struct Options {
    bool Help = false;
    bool Version = false;
    std::string Description; // a path, or "-" for standard input
    std::string Display;     // empty: the first display of the description
    bool All = false;        // every display at its place in one picture
    bool Term = false;       // frames shown on the terminal, in real time
    std::string Theme;       // applied before the sets; "list": print the themes instead
    std::vector<std::pair<std::string, std::string>> Sets; // property, value text
    std::uint32_t Ticks = 0;
    std::string Png;
    std::string FramesDir;
    std::string Gif;
    std::string Check;
    std::uint32_t Tolerance = 0; // differing pixels --check still passes
    bool Update = false;         // --check writes the reference instead of comparing
    bool Strict = false;         // an error in a tick fails the run
};

// args without the program name. Options take their value as the next argument or after "=".
Options ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;
// The usage, then the display's properties from the property table.
std::string UsageText();
extern const char* const kUsageHint; // ends each usage error

} // namespace dotlume::render
