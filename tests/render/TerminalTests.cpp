// dotlume-render on a terminal: each test runs it under a pseudo-terminal of script(1).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;

// Heavy enough per tick (two million dots) that a run of a hundred ticks lasts a second or more.
std::string Large(const std::string& code = R"(["[HorzScroll(1); ]"])", bool repeating = true)
{
    return R"({"components": [
  {"name": "Mover", "class": "TVEDIridozav", "properties": {"Code": )" + code + R"(}},
  {"name": "Board", "class": "TDotlume", "properties": {
    "Width": 2000, "Height": 1000, "PixelSize": "pix1x1", "PixelSpacing": 0, "Lines": ["progress"],
    "AnimationDelay": 10, "AnimationRepeating": )" + (repeating ? "true" : "false") + R"(, "VEDIridozav": "Mover" }}]})";
}

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

struct Result {
    int Code = -1;
    std::string Out; // all the terminal showed, or standard output and error apart
    std::string Err;
    double Seconds = 0;
};

class Terminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / (std::string("dotlume-term-") + info->name() + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir);
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }

    static std::string Command(const std::vector<std::string>& args)
    {
        std::string cmd = Quote(DOTLUME_RENDER);
        for (const std::string& a : args)
            cmd += " " + Quote(a);
        return cmd;
    }

    // Runs shell (which names the tool as $R) on a terminal of cols by rows: both of its
    // output streams go to the terminal, whose every byte is returned.
    Result OnTerminal(const std::string& shell, int cols = 80, int rows = 24)
    {
        const std::string inner = "stty cols " + std::to_string(cols) + " rows " + std::to_string(rows) +
                                  "; R=" + Quote(DOTLUME_RENDER) + "; " + shell;
        const std::string cmd = "script -qec " + Quote(inner) + " /dev/null < /dev/null > " + Quote(P("tty"));
        return Time(cmd, P("tty"), "");
    }

    // Runs the tool with its output streams in files.
    Result Piped(const std::vector<std::string>& args)
    {
        return Time(Command(args) + " > " + Quote(P("stdout")) + " 2> " + Quote(P("stderr")), P("stdout"), P("stderr"));
    }

    fs::path dir;

private:
    static Result Time(const std::string& cmd, const std::string& out, const std::string& err)
    {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(cmd.c_str());
        Result r;
        r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.Out = Slurp(out);
        if (!err.empty())
            r.Err = Slurp(err);
        return r;
    }
};

// A long run shows its ticks, frames and time in one line redrawn in place a few times a
// second and ended with a newline; the same run into a pipe or file shows none of it.
TEST_F(Terminal, ALongRunShowsProgressOnATerminalOnly)
{
    const std::string desc = Write("large.json", Large());
    const std::vector<std::string> args = {"--ticks", "60", "--gif", P("a.gif"), desc};
    const Result r = OnTerminal(Command(args));
    ASSERT_EQ(r.Code, 0) << r.Out;
    EXPECT_NE(r.Out.find("\rdotlume-render: tick "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(" of 60, "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(" frames written, "), std::string::npos) << r.Out;
    // The last state, then the terminal's newline (\r\n), and nothing after it.
    const std::string last = "\rdotlume-render: tick 60 of 60, 61 frames written, ";
    const auto at = r.Out.rfind(last);
    ASSERT_NE(at, std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find('\n', at), r.Out.size() - 1) << r.Out;
    EXPECT_TRUE(r.Out.ends_with(" s\x1b[K\r\n")) << r.Out;
    // At most four a second, and the last.
    EXPECT_LE(Count(r.Out, "\rdotlume-render"), static_cast<std::size_t>(r.Seconds * 4) + 2) << r.Out;

    const Result piped = Piped(args);
    EXPECT_EQ(piped.Code, 0);
    EXPECT_EQ(piped.Err, "");
    EXPECT_GT(piped.Seconds, 0.5) << "too short a run to have shown progress";
}

// A message of a tick goes on a line of its own, not into the progress line.
TEST_F(Terminal, AMessageDuringProgressClearsTheLineFirst)
{
    // The error comes once the line is up, and ends the animation.
    std::string code = "[";
    for (int i = 0; i < 100; ++i)
        code += "\"[HorzScroll(1); ]\", ";
    code += "\"[HorzScroll(x); ]\"]";
    const Result r = OnTerminal(Command({"--ticks", "200", "--png", P("a.png"), Write("fail.json", Large(code, false))}));
    ASSERT_EQ(r.Code, 0) << r.Out;
    const auto progress = r.Out.find("\rdotlume-render: tick ");
    ASSERT_NE(progress, std::string::npos) << r.Out;
    // Every error after the first drawing starts on a cleared line.
    const std::string error = "dotlume-render: " + P("fail.json") + ": Board: Mover line 100:";
    std::size_t cleared = 0, after = 0;
    for (auto at = r.Out.find(error, progress); at != std::string::npos; at = r.Out.find(error, at + 1)) {
        ++after;
        if (r.Out.compare(at - 4, 4, "\r\x1b[K") == 0 || r.Out.compare(at - 2, 2, "\r\n") == 0)
            ++cleared;
    }
    EXPECT_GT(after, 0u) << r.Out;
    EXPECT_EQ(cleared, after) << r.Out;
}

} // namespace
} // namespace dotlume::render
