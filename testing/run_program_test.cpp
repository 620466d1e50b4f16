#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tesstest {
namespace {

using namespace std::chrono_literals;

// The arguments reach the program as they are: no shell splits, quotes or
// expands them.
TEST(RunProgram, ArgumentsExitCodeAndBothStreams)
{
    const RunResult r = RunProgram(
        {"/bin/sh", "-c", "printf '%s|' \"$@\"; echo oops >&2; exit 3", "sh", "two words", "$HOME", "'quoted'", "*"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "two words|$HOME|'quoted'|*|");
    EXPECT_EQ(r.err, "oops\n");
    EXPECT_FALSE(r.timedOut);
}

TEST(RunProgram, InputFolderAndPath)
{
    RunOptions options;
    std::string big(300000, 'x'); // more than a pipe holds
    options.input = big + "\n";
    const RunResult cat = RunProgram({"cat"}, options);
    EXPECT_TRUE(cat.Ok());
    EXPECT_EQ(cat.out, big + "\n");

    // Without input the program reads an empty standard input.
    EXPECT_EQ(RunProgram({"cat"}).out, "");

    options = {};
    options.workDir = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(RunProgram({"pwd", "-P"}, options).out, std::filesystem::canonical(options.workDir).string() + "\n");

    EXPECT_EQ(FindProgram("sh"), "/usr/bin/sh");
    EXPECT_EQ(FindProgram("no-such-program-here"), "");
}

TEST(RunProgram, TimeOutsSignalsBoundsAndMissingPrograms)
{
    RunOptions quick;
    quick.timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const RunResult slow = RunProgram({"sleep", "20"}, quick);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // A program that closes its streams and goes on is timed out too.
    const RunResult detached = RunProgram({"/bin/sh", "-c", "exec >&- 2>&-; exec sleep 20"}, quick);
    EXPECT_TRUE(detached.timedOut);

    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "kill -9 $$"}).exitCode, -1);

    RunOptions bounded;
    bounded.maxOutput = 1000;
    const RunResult chatty = RunProgram({"head", "-c", "1000000", "/dev/zero"}, bounded);
    EXPECT_TRUE(chatty.Ok());
    EXPECT_EQ(chatty.out.size(), 1000u);
    EXPECT_TRUE(chatty.outputCut);

    // A program that stops reading its input early.
    RunOptions input;
    input.input = std::string(1 << 20, 'y');
    EXPECT_TRUE(RunProgram({"true"}, input).Ok());

    const RunResult missing = RunProgram({"no-such-program-here"});
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_NE(missing.err.find("cannot start no-such-program-here"), std::string::npos) << missing.err;
}

} // namespace
} // namespace tesstest
