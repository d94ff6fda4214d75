#pragma once
// The command line of dotlume-render, and the errors that end it.

#include <cstddef>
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

// A failure that ends the run with exit code 1; the message names the file.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One output given on the command line: its row of OutputKinds() and its value, empty for a flag.
struct ChosenOutput {
    std::size_t Kind = 0;
    std::string Value;
};

// --crop: dots X to X + W - 1 of the grid's columns, Y to Y + H - 1 of its rows, the top-left
// dot 0,0.
struct DotCrop {
    int X = 0, Y = 0, W = 0, H = 0;
    friend bool operator==(const DotCrop&, const DotCrop&) = default;
};

constexpr std::uint32_t kMaxTicks = 100000;

struct Options {
    bool Help = false;
    bool Version = false;
    std::string Description; // a path, or "-" for standard input
    std::string Display;     // empty: the first display of the description
    bool All = false;        // every display at its place in one picture
    std::string Theme;       // applied before the sets; "list": print the themes instead
    std::vector<std::pair<std::string, std::string>> Sets; // property, value text
    std::uint32_t Ticks = 0;
    std::vector<ChosenOutput> Outputs; // in the order of OutputKinds()
    std::uint32_t Tolerance = 0; // differing pixels --check still passes
    bool Update = false;         // --check writes the reference instead of comparing
    bool Strict = false;         // an error in a tick fails the run
    bool Lossless = false;       // --video: every pixel exact
    std::uint32_t Fps = 0;       // --video: frames at this constant rate; 0, each for its delay
    std::string Bitmap;          // a picture file for the display's bitmap, after the sets
    int Dither = 1;              // 0 threshold, 1 Floyd-Steinberg, 2 ordered (TDither)
    int Threshold = 128;         // of --dither threshold=N
    // A trace or VCD file shown on a character LCD or graphic panel, in place of a description.
    std::string Trace;
    // A framebuffer file shown on a graphic panel in Layout, in place of a description.
    std::string FrameBuffer;
    int Layout = 2; // TFrameBufferLayout; 2 mono1-pages
    std::string Panel = "16x2"; // ssd1306-128x64 for --framebuffer
    std::string Rom = "A00";
    std::string PinMap;
    std::optional<DotCrop> Crop; // of every frame, before the outputs
};

// args without the program name. Options take their value as the next argument or after "=".
Options ParseOptions(const std::vector<std::string>& args);

// The usage, then the display's properties from the property table.
std::string UsageText();
extern const char* const kUsageHint; // ends each usage error

// The description as messages name it: "<stdin>" for standard input.
std::string DisplayName(const std::string& source);

} // namespace dotlume::render
