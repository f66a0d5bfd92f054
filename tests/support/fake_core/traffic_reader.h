#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltvpn::test {

// What a client of a core's endless `/traffic` answer saw, times counted from just before the request.
struct TrafficRead {
    int status = 0;
    std::string contentType;
    std::string contentEncoding;
    std::string transferEncoding;
    std::optional<std::chrono::milliseconds> headersAfter;
    std::vector<std::string> lines;  // of a 200 answer, without their line breaks
    std::vector<std::chrono::milliseconds> lineAfter;
};

// Reads GET /traffic of the control API on 127.0.0.1:`port` until `count` lines came or `limit` passed,
// then goes away. `limit` also bounds every wait for data, so a silent stream cannot hold the test.
// `onLine` hears the number of lines read so far at each new line.
TrafficRead readTraffic(int port, const httplib::Headers& headers, std::size_t count,
                        std::chrono::milliseconds limit,
                        const std::function<void(std::size_t)>& onLine = {});

struct TrafficLine {
    long long up = 0;
    long long down = 0;
};

// A line of the stream when it is a JSON object of exactly the integer members "up" and "down", both
// at least 0.
std::optional<TrafficLine> parseTrafficLine(const std::string& line);

}  // namespace veltvpn::test
