// dotlume-render's command line: exit codes and messages, the help and the version.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Dotlume/Properties.h"
#include "Dotlume/Version.h"
#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

struct ExitCase {
    const char* Name;
    std::vector<std::string> Args; // "DESC" stands for the small description, "BAD" for a broken one
    int Code;
    std::vector<std::string> ErrHas;
    std::string Stdin{};
};

TEST_F(RenderTool, ExitCodesAndMessages)
{
    const std::string desc = Write("small.json", kSmall).string();
    const std::string bad = Write("bad.json", R"({"components": [{"name": "Board", "class": "TDotlume",
        "properties": {"PixelShape": "psOval"}}]})").string();
    Write("notpng.png", "not a picture");
    const std::string png = test::EncodePng({.Width = 9, .Height = 7, .Samples = std::vector<std::uint16_t>(189, 3)});
    Write("truncated.png", png.substr(0, png.size() / 2));
    fs::create_directory(dir / "dir.png");
    const std::vector<ExitCase> cases = {
        {"no description", {}, 2, {"no description given", "--help shows the usage"}},
        {"two descriptions", {"DESC", "DESC"}, 2, {"more than one description"}},
        {"unknown option", {"--frobnicate", "DESC"}, 2, {"unknown option '--frobnicate'"}},
        {"no output", {"DESC"}, 2, {"no output: give --png, --frames, --gif, --webp, --video, --term or --check"}},
        {"no output with ticks and sets", {"--ticks", "3", "--set", "Color=clRed", "DESC"}, 2, {"no output"}},
        {"--update without --check", {"--update", "--png", "OUT", "DESC"}, 2, {"--update needs --check"}},
        {"--tolerance without --check", {"--tolerance", "3", "--png", "OUT", "DESC"}, 2, {"--tolerance needs --check"}},
        {"--lossless without --video", {"--lossless", "--png", "OUT", "DESC"}, 2, {"--lossless needs --video"}},
        {"--fps with --trace", {"--fps", "25", "--gif", "OUT", "--trace", "DESC"}, 2, {"--fps does not go with --trace"}},
        {"--fps of nothing", {"--fps", "0", "--video", "OUT", "DESC"}, 2, {"--fps takes 1 to 1000"}},
        {"bad tolerance", {"--tolerance", "many", "--check", "OUT", "DESC"}, 2, {"--tolerance takes a whole number"}},
        {"missing value", {"DESC", "--png"}, 2, {"--png needs a value"}},
        {"empty value after =", {"--png=", "DESC"}, 2, {"--png needs a value"}},
        {"empty value apart", {"--display", "", "--png", "OUT", "DESC"}, 2, {"--display needs a value"}},
        {"flag given a value", {"--strict=1", "--png", "OUT", "DESC"}, 2, {"--strict takes no value"}},
        {"unknown short option", {"-x", "--png", "OUT", "DESC"}, 2, {"unknown option '-x'"}},
        {"unknown option with value", {"--frob=3", "--png", "OUT", "DESC"}, 2, {"unknown option '--frob'"}},
        // After "--" everything is a description, even what looks like an option.
        {"options ended", {"--png", "OUT", "--", "-h"}, 1, {"-h: cannot open"}},
        {"options ended, two", {"--png", "OUT", "DESC", "--", "--png"}, 2, {"more than one description"}},
        {"negative ticks", {"--ticks", "-1", "DESC"}, 2, {"--ticks takes a whole number"}},
        {"too many ticks", {"--ticks", "100001", "DESC"}, 2, {"--ticks takes a whole number"}},
        {"set without =", {"--set", "Color", "DESC"}, 2, {"--set takes PROP=VALUE"}},
        {"missing file", {"--png", "OUT", P("none.json")}, 1, {P("none.json"), "cannot open: No such file"}},
        {"directory", {"--png", "OUT", dir.string()}, 1, {dir.string() + ": is a directory"}},
        {"standard input a directory", {"--png", "OUT", "-"}, 1, {"<stdin>: is a directory, not a description"}, "/"},
        {"bad description", {"--png", "OUT", "BAD"}, 1, {"bad.json", "Board.PixelShape", "psOval"}},
        {"unknown display", {"--display", "Nope", "--png", "OUT", "DESC"}, 1, {"small.json", "no TDotlume named 'Nope'"}},
        {"bad --set value", {"--set", "PixelSize=huge", "--png", "OUT", "DESC"}, 1, {"small.json", "Board.PixelSize", "huge"}},
        {"unknown property", {"--set", "Colour=clRed", "--png", "OUT", "DESC"}, 1, {"Board.Colour", "did you mean \"Color\"?"}},
        // A value that starts like JSON must be JSON; a bare word is a string.
        {"--set open object", {"--set", "Font={\"Color\": ", "--png", "OUT", "DESC"}, 1, {"--set Font={\"Color\": : not valid JSON"}},
        {"--set open list", {"--set", "Lines=[\"a\",", "--png", "OUT", "DESC"}, 1, {"--set Lines=[\"a\",: not valid JSON"}},
        {"--set open string", {"--set", "Color=\"clRed", "--png", "OUT", "DESC"}, 1, {"--set Color=\"clRed: not valid JSON"}},
        {"--set number and more", {"--set", "Width=12px", "--png", "OUT", "DESC"}, 1, {"--set Width=12px: not valid JSON"}},
        {"--set minus alone", {"--set", "Width=-", "--png", "OUT", "DESC"}, 1, {"--set Width=-: not valid JSON"}},
        {"--set two words", {"--set", "Enabled=true false", "--png", "OUT", "DESC"}, 1, {"--set Enabled=true false: not valid JSON"}},
        {"--set bare word", {"--set", "Color=nullish", "--png", "OUT", "DESC"}, 1, {"Board.Color", "nullish"}},
        {"reference missing", {"--check", P("none.png"), "DESC"}, 1, {P("none.png") + ": cannot open: No such file"}},
        {"reference not a PNG", {"--check", P("notpng.png"), "DESC"}, 1, {P("notpng.png") + ": not a PNG file"}},
        {"reference truncated", {"--check", P("truncated.png"), "DESC"}, 1, {P("truncated.png") + ": the PNG is truncated"}},
        {"reference a directory", {"--check", P("dir.png"), "DESC"}, 1, {P("dir.png") + ": is a directory"}},
        {"unwritable output", {"--png", P("no/such/dir/out.png"), "DESC"}, 1,
         {"cannot write " + P("no/such/dir/out.png") + ": No such file or directory"}},
        {"output a directory", {"--gif", P("dir.png"), "DESC"}, 1, {"cannot write " + P("dir.png") + ": Is a directory"}},
        // One file per output: which of two to keep, or to check, is no guess the tool makes.
        {"--png twice", {"--png", P("a.png"), "--png", P("b.png"), "DESC"}, 2, {"--png given twice"}},
        {"--gif twice", {"--gif", P("a.gif"), "--gif", P("b.gif"), "DESC"}, 2, {"--gif given twice"}},
        {"--frames twice", {"--frames", P("f1"), "--frames", P("f2"), "DESC"}, 2, {"--frames given twice"}},
        {"--check twice", {"--check", P("notpng.png"), "--check", "OUT", "DESC"}, 2, {"--check given twice"}},
        {"value missing before an option", {"--png", "--gif", P("x.gif"), "DESC"}, 2, {"--png needs a value"}},
        {"value missing before --", {"--png", "OUT", "--display", "--", "DESC"}, 2, {"--display needs a value"}},
        {"empty description", {"--png", "OUT", ""}, 2, {"the description's path is empty"}},
        {"--crop of three numbers", {"--crop", "1,1,2", "--png", "OUT", "DESC"}, 2, {"--crop takes X,Y,W,H in dots", "'1,1,2'"}},
        {"--crop of words", {"--crop", "a,b,c,d", "--png", "OUT", "DESC"}, 2, {"--crop takes X,Y,W,H"}},
        {"--crop negative", {"--crop", "-1,0,2,2", "--png", "OUT", "DESC"}, 2, {"--crop takes X,Y,W,H"}},
        {"--crop trailing comma", {"--crop", "0,0,2,2,", "--png", "OUT", "DESC"}, 2, {"--crop takes X,Y,W,H"}},
        {"--crop of no dots", {"--crop", "0,0,0,2", "--png", "OUT", "DESC"}, 2, {"at least one dot"}},
        {"--crop with --all", {"--all", "--crop", "0,0,1,1", "--png", "OUT", "DESC"}, 2, {"not of --all's picture"}},
        {"--crop past the grid", {"--crop", "2,0,3,1", "--png", "OUT", "DESC"}, 1,
         {"small.json", "--crop 2,0,3,1 reaches past the display's 4 by 3 dots"}},
        {"--crop huge", {"--crop", "2147483647,0,2147483647,1", "--png", "OUT", "DESC"}, 1, {"reaches past"}},
        {"renders", {"--png", "OUT", "DESC"}, 0, {}},
        {"--set About, listed in --help", {"--set", "About=hi", "--png", "OUT", "DESC"}, 0, {}},
    };
    for (const ExitCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.Args)
            args.push_back(a == "DESC" ? desc : a == "BAD" ? bad : a == "OUT" ? P("out.png") : a);
        const Result r = Run(args, c.Stdin);
        EXPECT_EQ(r.Code, c.Code) << c.Name << ": " << r.Err;
        for (const std::string& part : c.ErrHas)
            EXPECT_NE(r.Err.find(part), std::string::npos) << c.Name << ": " << r.Err;
        if (c.Code != 0) { // one clear line
            EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << c.Name << ": " << r.Err;
        }
    }

    const Result help = Run({"--help"});
    EXPECT_EQ(help.Code, 0);
    EXPECT_EQ(help.Out.rfind("usage: dotlume-render", 0), 0u);
    EXPECT_TRUE(help.Err.empty());
}

// The help, under either name, shows commands that run as printed; the version is the build's.
TEST_F(RenderTool, HelpShowsRunnableExamplesAndVersionIsTheProjects)
{
    const Result help = Run({"--help"});
    const Result h = Run({"-h"});
    ASSERT_EQ(help.Code, 0);
    EXPECT_EQ(h.Code, 0) << h.Err;
    EXPECT_EQ(h.Out, help.Out);
    // Even beside other options, and not taken as a file name.
    EXPECT_EQ(Run({"-h", "--png", P("x.png"), "nothing.json"}).Code, 0);
    EXPECT_FALSE(fs::exists(dir / "x.png"));

    std::istringstream lines(help.Out.substr(help.Out.find("\nExamples:\n")));
    std::vector<std::string> examples;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("  dotlume-render "))
            examples.push_back(line.substr(sizeof "  dotlume-render " - 1));
    ASSERT_GE(examples.size(), 2u) << help.Out;
    const std::string source = DOTLUME_SOURCE_DIR;
    const std::string samples = "/usr/share/doc/Dotlume/"; // where the package puts the samples
    for (const std::string& example : examples) {
        // As printed, the samples from the source tree, writing into the test's directory.
        std::string cmd = "cd " + Quote(source) + " && " + Quote(DOTLUME_RENDER);
        std::istringstream words(example);
        for (std::string w; words >> w;)
            cmd += " " + Quote(w.starts_with(samples)                         ? source + "/" + w.substr(samples.size())
                               : w.ends_with(".png") || w.ends_with(".gif") ? P(w)
                                                                            : w);
        cmd += " 2> " + Quote(P("example.err"));
        EXPECT_EQ(std::system(cmd.c_str()), 0) << example << ": " << Slurp(dir / "example.err");
    }

    const Result v = Run({"--version"});
    EXPECT_EQ(v.Code, 0);
    EXPECT_EQ(v.Out, "dotlume-render " DOTLUME_VERSION "\n");
    EXPECT_EQ(v.Err, "");
}

// Every property of the table is listed after the examples, each with what it takes and its
// default; entries run on over lines indented past their names.
TEST_F(RenderTool, HelpListsTheDisplaysProperties)
{
    const Result help = Run({"--help"});
    ASSERT_EQ(help.Code, 0);
    const auto examples = help.Out.find("\nExamples:\n");
    const auto listed = help.Out.find("\nProperties for --set");
    ASSERT_NE(listed, std::string::npos) << help.Out;
    EXPECT_GT(listed, examples);
    std::map<std::string, std::string> entries; // name, its text on one line
    std::istringstream lines(help.Out.substr(listed + 1));
    std::string name;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  ") && line[2] != ' ') {
            std::istringstream words(line);
            words >> name;
            entries[name] = line.substr(2 + name.size());
        } else if (line.starts_with("    ") && !name.empty()) {
            entries[name] += " " + line.substr(line.find_first_not_of(' '));
        }
        EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_EQ(entries.size(), DisplayClass().Properties.size());
    for (const TPropertyInfo& p : DisplayClass().Properties) {
        SCOPED_TRACE(std::string(p.Name));
        const std::string& entry = entries[std::string(p.Name)];
        EXPECT_NE(entry.find("; default "), std::string::npos) << entry;
        for (std::string_view value : p.ValueNames)
            EXPECT_NE(entry.find(" " + std::string(value)), std::string::npos) << entry;
    }
    const std::map<std::string, std::string> exact = {
        {"PixelSize", "; default pix2x2"},
        {"PixelWidth", "integer from 1 to 127; default 2"},
        {"PixelOff", "default 11184810 (0x00AAAAAA)"},
        {"Lines", "lines: a list of strings; default []"},
        {"Hint", "text; default \"\""},
    };
    for (const auto& [property, text] : exact)
        EXPECT_NE(entries[property].find(text), std::string::npos) << property << ": " << entries[property];
}

} // namespace
} // namespace dotlume::render
