#pragma once
// What the tests that run dotlume-render share: a scratch directory per test, removed when the
// test passes, and runs of the tool with their exit code and output.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace dotlume::render::test {

// The text for a POSIX shell: in single quotes, a quote inside closed, escaped and reopened.
inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int Code = -1;
    std::string Out; // standard output, or all a terminal showed
    std::string Err;
    double Seconds = 0;
};

class ToolTest : public ::testing::Test {
protected:
    // prefix: of the scratch directory's name, before the test's.
    explicit ToolTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / (prefix_ + info->name() + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        if (!HasFailure())
            std::filesystem::remove_all(dir);
    }

    std::filesystem::path Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }

    // The shell command that runs the tool with args.
    static std::string Command(const std::vector<std::string>& args)
    {
        std::string cmd = Quote(DOTLUME_RENDER);
        for (const std::string& a : args)
            cmd += " " + Quote(a);
        return cmd;
    }

    // Runs the renderer with args; stdinFile, when given, becomes its standard input. Shell
    // commands in prefix run first (limits, traps).
    Result Run(const std::vector<std::string>& args, const std::filesystem::path& stdinFile = {},
               const std::string& prefix = "")
    {
        std::string cmd = prefix + Command(args);
        if (!stdinFile.empty())
            cmd += " < " + Quote(stdinFile.string());
        cmd += " > " + Quote(P("stdout")) + " 2> " + Quote(P("stderr"));
        return Shell(cmd, P("stdout"), P("stderr"));
    }

    // Runs cmd in a shell, timed; out and err (when given) are the files its output went to.
    static Result Shell(const std::string& cmd, const std::string& out, const std::string& err)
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

    std::filesystem::path dir;

private:
    std::string prefix_;
};

} // namespace dotlume::render::test
