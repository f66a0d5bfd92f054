#include "tool_run.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltvpn::firewall {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The tool's answers are a few lines; a flood beyond this is read and dropped.
constexpr std::size_t maxOutput = 1024 * 1024;
// How often an ended conversation looks whether the tool has exited.
constexpr milliseconds exitPoll{5};

void closeOnce(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::string limitText(milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

// Reads what is there; false once the tool has closed its end.
bool readSome(int fd, std::string& output) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, std::min(static_cast<std::size_t>(n), maxOutput - std::min(maxOutput, output.size())));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

// Writes what the pipe takes; false once all is written or the tool no longer reads.
bool writeSome(int fd, const std::string& input, std::size_t& written) {
    while (written < input.size()) {
        const ssize_t n = ::write(fd, input.data() + written, input.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
    return false;
}

}  // namespace

ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                milliseconds limit) {
    ToolRun run;
    std::signal(SIGPIPE, SIG_IGN);
    const Clock::time_point deadline = Clock::now() + limit;
    int in[2], out[2];
    if (::pipe(in) != 0) {
        run.output = std::string("cannot make a pipe: ") + std::strerror(errno);
        return run;
    }
    if (::pipe(out) != 0) {
        run.output = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(in[0]);
        ::close(in[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // A group of its own, so that whatever the tool starts is stopped with it; SIGPIPE as usual again.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t usual;
    sigemptyset(&usual);
    sigaddset(&usual, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &usual);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* environment[] = {nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    int toTool = in[1], fromTool = out[0];
    if (spawned != 0) {
        closeOnce(toTool);
        closeOnce(fromTool);
        run.output = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }
    ::fcntl(toTool, F_SETFL, O_NONBLOCK);
    ::fcntl(fromTool, F_SETFL, O_NONBLOCK);
    if (input.empty()) closeOnce(toTool);

    // Both directions at once, so that neither side waits on the other, until the tool has closed its
    // output and exited or the deadline has passed.
    std::size_t written = 0;
    int status = 0;
    bool exited = false;
    while (!exited) {
        const int left = millisecondsLeft(deadline);
        if (left == 0) break;
        if (toTool < 0 && fromTool < 0) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done < 0 && errno != EINTR) return run;  // reaped elsewhere: nothing left to stop or to read
            exited = done == pid;
            if (!exited) ::usleep(static_cast<useconds_t>(std::min<long long>(left, exitPoll.count()) * 1000));
            continue;
        }
        pollfd watched[2];
        nfds_t count = 0;
        if (fromTool >= 0) watched[count++] = {fromTool, POLLIN, 0};
        if (toTool >= 0) watched[count++] = {toTool, POLLOUT, 0};
        if (::poll(watched, count, left) < 0) continue;  // interrupted; the deadline still holds
        for (nfds_t i = 0; i < count; ++i) {
            if (watched[i].revents == 0) continue;
            if (watched[i].fd == fromTool && !readSome(fromTool, run.output)) closeOnce(fromTool);
            if (watched[i].fd == toTool && !writeSome(toTool, input, written)) closeOnce(toTool);
        }
    }
    closeOnce(toTool);
    closeOnce(fromTool);
    if (!exited) {
        // Killed while not yet reaped, so that the group's number still belongs to the tool.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.timedOut = true;
        run.output = "the firewall tool " + program + " did not answer within " + limitText(limit) + " and was stopped";
        return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace veltvpn::firewall
