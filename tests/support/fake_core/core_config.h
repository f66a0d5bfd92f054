#pragma once

#include "core_log.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakecore {

// The member of the configuration that steers the fake core. The client's rewriting keeps
// unknown top-level members, so a test can put it in the profile it serves.
inline constexpr const char* directivesMember = "fake_core";

// Why the core refuses to run: the text of its FATAL line.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Outbound {
    std::string type;
    std::string tag;
    std::vector<std::string> members;  // groups only
    std::string defaultTag;            // selector only
    int tolerance = 50;                // urltest only
};

struct NodeDelay {
    enum class Kind { answer, timeout, failure } kind = Kind::answer;
    int ms = 0;
};

// Bytes a second moved through the core for a number of seconds.
struct TrafficRate {
    long seconds = 0;
    long down = 0;
    long up = 0;
};

// A piece of output at a moment after start: verbatim bytes, or a line the core formats.
struct TimedOutput {
    long afterMs = 0;
    bool toStdout = false;
    std::string bytes;
    std::optional<Level> level;  // set: `bytes` is a message to format at that level
};

// What a test asks of the fake core. Every member is optional:
//   "exit": {"afterMs": N, "code": C}      end by itself
//   "crash": {"afterMs": N, "signal": S}   die by a signal
//   "stderr"/"stdout": [ "line" | {"afterMs", "line" | "raw" | "hex" | "level"+"message"} ]
//   "ignoreSigterm": true                  only SIGKILL ends it
//   "delays": {"tag": ms | "timeout" | "error"}, "defaultDelay": ms, "urltestTimeoutMs": ms
//   "refuseSelect": true                   every selection answers as an unknown member
//   "noApi": true                          no control API even when configured
//   "apiDelayMs": N                        the control API listens only after N ms
//   "envFile": path                        environment written there at start ("NAME=value" lines)
//   "journal": path                        every control-API request appended there as a JSON line
//   "traffic": [{"seconds": S, "down": B, "up": B}, ...]
//                                          bytes a second through the core, entry after entry from its
//                                          start, counted at the end of each whole second; then nothing
struct Directives {
    std::optional<long> exitAfterMs;
    int exitCode = 0;
    std::optional<long> crashAfterMs;
    int crashSignal = 11;
    std::vector<TimedOutput> output;
    bool ignoreSigterm = false;
    std::map<std::string, NodeDelay> delays;
    int defaultDelayMs = 50;
    int urltestTimeoutMs = 5000;
    bool refuseSelect = false;
    bool noApi = false;
    long apiDelayMs = 0;
    std::string envFile;
    std::string journal;
    std::vector<TrafficRate> traffic;
};

struct CoreConfig {
    Level logLevel = Level::info;
    bool logDisabled = false;
    std::optional<std::string> controller;  // experimental.clash_api.external_controller
    std::string secret;
    std::vector<std::string> allowedOrigins;  // access_control_allow_origin; none means any
    std::vector<std::string> tunTags;
    std::vector<Outbound> outbounds;
    std::string defaultOutbound;
    Directives directives;
};

// Reads and checks the file like the core: a Refusal carries the FATAL text. Deprecation notes go
// to `log` as the core reports them, honouring the ENABLE_DEPRECATED_* variables.
CoreConfig loadConfig(const std::string& path, CoreLog& log);

// The start checks of groups (members present, selector default a member).
void checkOutbounds(const CoreConfig& config);

}  // namespace fakecore
