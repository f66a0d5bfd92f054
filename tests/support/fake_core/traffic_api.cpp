#include "traffic_api.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>

#include <unistd.h>

namespace fakecore {

using json = nlohmann::ordered_json;

namespace {

// The process's resident memory stands in for the Go heap figure the real core reports.
long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    if (statm >> pages >> resident && resident > 0) return resident * ::sysconf(_SC_PAGESIZE);
    return 4 << 20;
}

}  // namespace

TrafficTotals scheduledTotals(const std::vector<TrafficRate>& schedule, long long seconds) {
    TrafficTotals totals;
    for (const TrafficRate& rate : schedule) {
        if (seconds <= 0) break;
        const long long counted = std::min<long long>(seconds, rate.seconds);
        totals.up += counted * rate.up;
        totals.down += counted * rate.down;
        seconds -= counted;
    }
    return totals;
}

TrafficApi::TrafficApi(const std::vector<TrafficRate>& schedule, const CoreLog& log)
    : _schedule(schedule), _log(log) {}

void TrafficApi::stream(httplib::Response& response) {
    const long requested = _log.elapsedMs();
    if (!_waitUntil(requested + 1000)) {
        response.status = 503;
        return;
    }
    response.status = 200;
    // Each line is the difference of the totals a second apart, counted at the moment the line was due,
    // so a late thread cannot move bytes from one line into the next.
    response.set_chunked_content_provider(
        "application/json", [this, requested, line = 1L](std::size_t, httplib::DataSink& sink) mutable {
            const long due = requested + 1000 * line;
            if (!_waitUntil(due)) return false;
            const TrafficTotals before = _totalsAt(due - 1000);
            const TrafficTotals after = _totalsAt(due);
            ++line;
            const std::string text =
                json{{"up", after.up - before.up}, {"down", after.down - before.down}}.dump() + "\n";
            // Fails once the client has gone, which ends the stream.
            return sink.write(text.data(), text.size());
        });
}

void TrafficApi::connections(httplib::Response& response) const {
    const TrafficTotals totals = _totalsAt(_log.elapsedMs());
    // The real core writes a Go map, its members sorted; with none open it lists no connection as [].
    const json body{{"connections", json::array()},
                    {"downloadTotal", totals.down},
                    {"memory", residentBytes()},
                    {"uploadTotal", totals.up}};
    response.status = 200;
    response.set_content(body.dump() + "\n", "application/json");
}

void TrafficApi::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
    }
    _wake.notify_all();
}

TrafficTotals TrafficApi::_totalsAt(long coreMs) const {
    return scheduledTotals(_schedule, std::max(0L, coreMs) / 1000);
}

bool TrafficApi::_waitUntil(long coreMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(coreMs - _log.elapsedMs());
    std::unique_lock lock(_mutex);
    return !_wake.wait_until(lock, deadline, [this] { return _stopped; });
}

}  // namespace fakecore
