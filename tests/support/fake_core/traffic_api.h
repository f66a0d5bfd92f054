#pragma once

#include "core_config.h"
#include "core_log.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace httplib {
struct Response;
}  // namespace httplib

namespace fakecore {

struct TrafficTotals {
    long long up = 0;
    long long down = 0;
};

// The bytes of the schedule's first `seconds` seconds.
TrafficTotals scheduledTotals(const std::vector<TrafficRate>& schedule, long long seconds);

// The control API's traffic figures, moved by the schedule of the "traffic" directive: the endless
// once-a-second stream of /traffic and the totals of /connections.
class TrafficApi {
public:
    TrafficApi(const std::vector<TrafficRate>& schedule, const CoreLog& log);

    // Holds the request's thread for the first second, as the real core sends nothing before its
    // first line, then leaves the stream to the server until the client goes or `stop()`.
    void stream(httplib::Response& response);
    void connections(httplib::Response& response) const;
    // Ends every stream at once, the first second's wait included.
    void stop();

private:
    // The totals counted by the given moment of the core's life.
    TrafficTotals _totalsAt(long coreMs) const;
    // Waits for that moment; false when stopped first.
    bool _waitUntil(long coreMs);

    const std::vector<TrafficRate>& _schedule;
    const CoreLog& _log;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopped = false;
};

}  // namespace fakecore
