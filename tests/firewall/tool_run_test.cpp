/*
 * Tests runTool, which runs a program with its arguments and stdin under a time limit and returns
 * its exit status, its stdout and stderr merged into one string, and whether the limit stopped it.
 * The cases push on its edges: both streams in the order written, far more input and output than a
 * pipe holds at once, a program that exits without reading, an empty environment, and runs that
 * end without a status. The last case checks that a hung program is killed at the limit together
 * with the child it started, and that nothing is left unreaped.
 */
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace veltvpn::firewall {
namespace {

using namespace std::chrono_literals;

const std::string shell = "/bin/sh";

TEST(ToolRun, ExitStatusAndBothStreams) {
    // Both lines arrive in one string in the order written, so stderr is merged into the same
    // output rather than kept apart.
    const ToolRun run = runTool(shell, {"-c", "echo out; echo err >&2; exit 3"}, {}, 10s);
    EXPECT_EQ(run.status, 3);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.output, "out\nerr\n");
}

TEST(ToolRun, InputAndOutputFlowAtOnce) {
    // More than a pipe holds each way: cat writes back while it still reads.
    std::string input;
    // Lines are added until 256 KiB, four times the default Linux pipe capacity of 64 KiB, so
    // runTool must read output while it still writes input or both sides block until the limit.
    for (int line = 0; input.size() < 256 * 1024; ++line) input += "line " + std::to_string(line) + '\n';
    const ToolRun run = runTool("/bin/cat", {}, input, 10s);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.timedOut) << run.output.size() << " bytes came back";
    EXPECT_EQ(run.output, input);
}

TEST(ToolRun, AToolThatReadsNothingEndsWell) {
    // The shell exits without reading its stdin, so writes into the closed pipe fail; the run must
    // still report status 0 and no timeout.
    const ToolRun run = runTool(shell, {"-c", "exit 0"}, std::string(256 * 1024, 'x'), 10s);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.timedOut);
}

TEST(ToolRun, EmptyEnvironment) {
    // env prints every variable it gets, so empty output shows the tool starts with no environment
    // at all.
    const ToolRun run = runTool("/usr/bin/env", {}, {}, 10s);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
}

TEST(ToolRun, MissingToolOrDeathBySignalIsNoStatus) {
    // A program that cannot be executed reports status -1, with a message naming the path in the
    // output.
    const ToolRun missing = runTool("/nonexistent/nft", {}, {}, 10s);
    EXPECT_EQ(missing.status, -1);
    EXPECT_NE(missing.output.find("cannot start /nonexistent/nft"), std::string::npos) << missing.output;
    // The shell kills itself with SIGKILL: an end by signal also gives -1 but leaves timedOut
    // false, which is how callers tell it from a hung tool.
    const ToolRun killed = runTool(shell, {"-c", "kill -9 $$"}, {}, 10s);
    EXPECT_EQ(killed.status, -1);
    EXPECT_FALSE(killed.timedOut);
}

// A stand-in for nft that never answers: it starts a child of its own and waits. The run must end at the
// limit, not after the sleep, with the stand-in and its child killed and reaped.
TEST(ToolRun, StopsAToolThatDoesNotAnswerAndLeavesNoProcess) {
#ifdef __linux__
    // The stand-in's orphaned child comes to this process, which can then tell how it ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
#endif
    // The pid in the name keeps concurrent test processes from sharing the file.
    const std::string pidFile = testing::TempDir() + "tool-run-pids-" + std::to_string(::getpid());
    const auto started = std::chrono::steady_clock::now();
    // The shell writes its own pid, then the background sleep's pid, then waits; the 1000 ms limit
    // falls long before the 30 s sleep ends.
    const ToolRun run = runTool(shell, {"-c", "echo $$ > " + pidFile + "; sleep 30 & echo $! >> " + pidFile + "; wait"},
                                {}, 1000ms);
    const auto took = std::chrono::steady_clock::now() - started;
    std::cout << "limit 1000 ms, stand-in sleeps 30 s, run took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";

    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.status, -1);
    // The limit appears in whole seconds, so 1000 ms reads as "1 s".
    EXPECT_EQ(run.output, "the firewall tool /bin/sh did not answer within 1 s and was stopped");
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 10s) << "the run waited for the tool, not for the limit";

    pid_t standIn = 0, child = 0;
    std::ifstream(pidFile) >> standIn >> child;
    std::remove(pidFile.c_str());
    ASSERT_GT(standIn, 0);
    ASSERT_GT(child, 0);
    // Signal 0 only tests existence, and a zombie still answers it, so -1 with ESRCH means the
    // shell was both killed and reaped.
    EXPECT_EQ(::kill(standIn, 0), -1) << "the stand-in is still there, at least as a zombie";
    EXPECT_EQ(errno, ESRCH);
#ifdef __linux__
    int status = 0;
    pid_t reaped = 0;
    // The sleep was orphaned to this process as subreaper; the loop waits for it for up to 200
    // tries of 10 ms, about 2 s, since its end may come just after runTool returns.
    for (int attempt = 0; attempt < 200 && reaped != child; ++attempt) {
        reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped != child) ::usleep(10'000);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(reaped, child) << "the stand-in's child outlived it";
    // The sleep ended by SIGKILL, so runTool also killed the child the hung shell started.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // -1 with ECHILD means this process has no child left at all, reaped or not.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "a process is left";
#endif
}

}  // namespace
}  // namespace veltvpn::firewall
