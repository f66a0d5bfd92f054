#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace fakecore {

enum class Level { trace, debug, info, warn, error, fatal, panic };

// Writes lines the way the core does: "LEVEL[SSSS] tag: message", the level word coloured unless
// colours are off. Safe to use from the control API's threads.
class CoreLog {
public:
    CoreLog();

    void setColors(bool on) { _colors = on; }
    // The configured threshold; lines below it are dropped. Fatal lines always pass.
    void setThreshold(Level level, bool disabled) {
        _threshold = level;
        _disabled = disabled;
    }

    void write(Level level, const std::string& message);
    void fatal(const std::string& message) { write(Level::fatal, message); }
    // Bytes exactly as given, to standard error or standard output.
    void raw(FILE* stream, const std::string& bytes);

    std::string format(Level level, const std::string& message) const;
    long elapsedMs() const;

private:
    std::chrono::steady_clock::time_point _base;
    bool _colors = true;
    Level _threshold = Level::info;
    bool _disabled = false;
    std::mutex _mutex;
};

// "info" -> Level::info; unknown names give info, like an empty level.
Level parseLevel(const std::string& name, bool* known = nullptr);

}  // namespace fakecore
