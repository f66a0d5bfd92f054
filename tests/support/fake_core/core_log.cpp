/*
 * Formats and writes the fake core's log lines: a level word, optionally wrapped in a colour
 * escape, then the whole seconds since the CoreLog was built, then the message. write applies the
 * threshold and hands the line to raw, which serialises every write behind one mutex and flushes
 * at once. parseLevel turns a configured level name into a Level.
 */
#include "core_log.h"

#include <algorithm>
#include <cctype>

namespace fakecore {

namespace {

// Falls back to INFO for a value outside the enumeration.
const char* levelWord(Level level) {
    switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
    case Level::fatal: return "FATAL";
    case Level::panic: return "PANIC";
    }
    return "INFO";
}

// The escape the core's colour library puts around the level word.
const char* levelColor(Level level) {
    // Trace and debug share one escape; error, fatal and panic all take the default branch.
    switch (level) {
    case Level::trace:
    case Level::debug: return "\x1b[37m";
    case Level::info: return "\x1b[36m";
    case Level::warn: return "\x1b[33m";
    default: return "\x1b[31m";
    }
}

}  // namespace

CoreLog::CoreLog() : _base(std::chrono::steady_clock::now()) {}

long CoreLog::elapsedMs() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - _base).count());
}

std::string CoreLog::format(Level level, const std::string& message) const {
    std::string word = levelWord(level);
    if (_colors) word = std::string(levelColor(level)) + word + "\x1b[0m";
    // Whole seconds since construction, zero-padded to at least four digits: 12345 ms gives
    // "0012", and past 9999 s the field just grows.
    std::string seconds = std::to_string(elapsedMs() / 1000);
    while (seconds.size() < 4) seconds.insert(seconds.begin(), '0');
    return word + "[" + seconds + "] " + message;
}

void CoreLog::write(Level level, const std::string& message) {
    // Relies on the enumeration's order: fatal and panic pass even when logging is disabled or the
    // threshold is higher, while with threshold warn an info line is dropped.
    if (level < Level::fatal && (_disabled || level < _threshold)) return;
    raw(stderr, format(level, message) + "\n");
}

void CoreLog::raw(FILE* stream, const std::string& bytes) {
    // One lock per write keeps lines from the control API's threads from interleaving, and the
    // flush makes each line visible to a reader of the pipe at once.
    std::lock_guard lock(_mutex);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

Level parseLevel(const std::string& name, bool* known) {
    std::string lower = name;
    // Matching ignores case. An empty name counts as known and gives info; any other unknown name
    // also gives info but sets *known to false.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (known) *known = true;
    if (lower == "trace") return Level::trace;
    if (lower == "debug") return Level::debug;
    if (lower == "info" || lower.empty()) return Level::info;
    if (lower == "warn" || lower == "warning") return Level::warn;
    if (lower == "error") return Level::error;
    if (lower == "fatal") return Level::fatal;
    if (lower == "panic") return Level::panic;
    if (known) *known = false;
    return Level::info;
}

}  // namespace fakecore
