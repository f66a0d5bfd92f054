// A stand-in for the sing-box core: the command line, output, exit codes, signals and control API
// that the client meets, steered by the "fake_core" member of its configuration.

#include "control_api.h"
#include "core_config.h"
#include "core_log.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// The process environment, walked by dumpEnvironment.
extern char** environ;

using namespace fakecore;

namespace {

struct Arguments {
    std::string command;
    std::vector<std::string> configs;
    bool colors = true;
};

// Only the first word that isn't a flag becomes the command; later ones are ignored. -c may
// repeat, but main reads only the first file, and without -c config.json is used. -D changes
// directory at once, so a relative config path is read from there.
Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-c" || arg == "--config") && i + 1 < argc) {
            args.configs.push_back(argv[++i]);
        } else if ((arg == "-D" || arg == "--directory") && i + 1 < argc) {
            if (::chdir(argv[++i]) != 0) std::perror("chdir");
        } else if (arg == "--disable-color") {
            args.colors = false;
        } else if (args.command.empty()) {
            args.command = arg;
        }
    }
    if (args.configs.empty()) args.configs.push_back("config.json");
    return args;
}

// _exit skips destructors and atexit handlers, so both streams are flushed first.
[[noreturn]] void finish(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

[[noreturn]] void crash(int signal) {
    // A zero core-file limit keeps the crash from leaving a core dump.
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // Default action, then unblocked, because main blocks SIGTERM, SIGINT and SIGHUP and such a
    // signal would otherwise stay pending.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // Reached only if the signal's default action doesn't end the process, and then the exit code
    // follows the shell's 128+N, e.g. 139 for signal 11.
    finish(128 + signal);
}

// Written whole, then renamed, so a test never reads half of it.
void dumpEnvironment(const std::string& path) {
    const std::string partial = path + ".partial";
    {
        // Closed at the end of the block, so every byte is in the file before the rename.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (char** entry = environ; *entry; ++entry) out << *entry << "\n";
    }
    std::rename(partial.c_str(), path.c_str());
}

// One scheduled happening; for output events, output indexes directives.output.
struct Event {
    long dueMs;
    enum class Kind { output, exit, crash, api } kind;
    std::size_t output = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // Signals are taken synchronously by the main loop; the API threads inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const Arguments args = parseArguments(argc, argv);
    CoreLog log;
    log.setColors(args.colors);
    // Answered before any config is read.
    if (args.command == "version") {
        std::printf("sing-box version 1.12.0 (fake)\n");
        return 0;
    }
    if (args.command != "run") {
        std::fprintf(stderr, "Usage:\n  sing-box run [flags]\n");
        return 1;
    }

    CoreConfig config;
    try {
        config = loadConfig(args.configs.front(), log);
    } catch (const Refusal& refusal) {
        log.fatal(refusal.what());
        finish(1);
    }
    const Directives& directives = config.directives;
    // Written before the outbound check, so a core that then refuses still leaves its environment
    // behind.
    if (!directives.envFile.empty()) dumpEnvironment(directives.envFile);

    std::unique_ptr<ControlApi> api;
    try {
        checkOutbounds(config);
        for (const auto& tag : config.tunTags) log.write(Level::info, "inbound/tun[" + tag + "]: started at tun0");
        // noApi leaves the API unbuilt even with a controller, so no api event is queued below.
        if (config.controller && !directives.noApi) {
            api = std::make_unique<ControlApi>(config, log);
            // Without a delay the API listens before the started line is printed; with one,
            // binding waits for the api event.
            if (directives.apiDelayMs <= 0) {
                api->bind();
                api->serve();
                log.write(Level::info, "clash-api: restful api listening at " + api->address());
            }
        }
    } catch (const Refusal& refusal) {
        log.fatal(refusal.what());
        finish(1);
    }
    char started[64];
    // Seconds with two decimals, e.g. 34 ms gives "(0.03s)".
    std::snprintf(started, sizeof started, "sing-box started (%.2fs)", log.elapsedMs() / 1000.0);
    log.write(Level::info, started);

    std::vector<Event> events;
    for (std::size_t i = 0; i < directives.output.size(); ++i)
        events.push_back(Event{directives.output[i].afterMs, Event::Kind::output, i});
    if (directives.exitAfterMs) events.push_back(Event{*directives.exitAfterMs, Event::Kind::exit});
    if (directives.crashAfterMs) events.push_back(Event{*directives.crashAfterMs, Event::Kind::crash});
    if (api && directives.apiDelayMs > 0) events.push_back(Event{directives.apiDelayMs, Event::Kind::api});
    // stable_sort keeps insertion order among equal times (outputs, then exit, then crash, then
    // api), so output due at the same ms as the exit is still written.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.dueMs < b.dueMs; });

    std::size_t next = 0;
    for (;;) {
        // Runs every event already due, so several that are due together run in one pass.
        while (next < events.size() && events[next].dueMs <= log.elapsedMs()) {
            const Event& event = events[next++];
            switch (event.kind) {
            case Event::Kind::output: {
                const TimedOutput& out = directives.output[event.output];
                FILE* stream = out.toStdout ? stdout : stderr;
                // A levelled entry is formatted now, with the current elapsed seconds and colour
                // setting, and skips the threshold check; raw bytes go out as given.
                log.raw(stream, out.level ? log.format(*out.level, out.bytes) + "\n" : out.bytes);
                break;
            }
            // finish and crash never return, so no break is needed.
            case Event::Kind::exit: finish(directives.exitCode);
            case Event::Kind::crash: crash(directives.crashSignal);
            // Queued only when api exists, so the pointer is set here.
            case Event::Kind::api:
                try {
                    api->bind();
                    api->serve();
                    log.write(Level::info, "clash-api: restful api listening at " + api->address());
                } catch (const Refusal& refusal) {
                    log.fatal(refusal.what());
                    finish(1);
                }
                break;
            }
        }
        // With no event left, waits an hour at a time and is otherwise woken only by a signal.
        timespec wait{3600, 0};
        if (next < events.size()) {
            const long ms = std::max(0L, events[next].dueMs - log.elapsedMs());
            // e.g. 1250 ms becomes 1 s and 250000000 ns; a due time already past waits zero.
            wait = timespec{ms / 1000, (ms % 1000) * 1000000L};
        }
        siginfo_t info;
        // Returns -1 on timeout, which loops back to run the due events; SIGHUP is taken and
        // ignored.
        const int signal = ::sigtimedwait(&signals, &info, &wait);
        // With ignoreSigterm, SIGTERM is consumed and dropped, but SIGINT still ends the core and
        // SIGKILL can't be blocked.
        if (signal == SIGTERM && directives.ignoreSigterm) continue;
        if (signal == SIGTERM || signal == SIGINT) finish(0);  // an orderly close prints nothing at info
    }
}
