/*
 * Reads the fake core's /traffic stream as a client would, recording the status, headers and each
 * line with the time it arrived, and parses a line into its up and down figures. readTraffic stops
 * on its own once enough lines have arrived or the time limit has passed, closing the connection
 * so the core sees the client leave.
 */
#include "traffic_reader.h"

#include <nlohmann/json.hpp>

namespace veltvpn::test {

TrafficRead readTraffic(int port, const httplib::Headers& headers, std::size_t count,
                        std::chrono::milliseconds limit, const std::function<void(std::size_t)>& onLine) {
    using clock = std::chrono::steady_clock;
    httplib::Client client("127.0.0.1", port);
    // The limit is split into whole seconds and a microsecond remainder: 2500 ms gives 2 s plus
    // 500000 µs for reading, while the connection timeout takes only the 2 whole seconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    client.set_connection_timeout(seconds.count(), 0);
    client.set_read_timeout(seconds.count(), static_cast<long>((limit - seconds).count() * 1000));

    TrafficRead read;
    std::string pending;
    // Times are measured from just before the request, so headersAfter and lineAfter include
    // connecting.
    const auto sent = clock::now();
    const auto since = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - sent); };
    client.Get(
        "/traffic", headers,
        [&](const httplib::Response& response) {
            read.status = response.status;
            read.contentType = response.get_header_value("Content-Type");
            read.contentEncoding = response.get_header_value("Content-Encoding");
            read.transferEncoding = response.get_header_value("Transfer-Encoding");
            read.headersAfter = since();
            // Only a stream has lines; a refusal ends the reading.
            return response.status == 200;
        },
        [&](const char* data, std::size_t length) {
            pending.append(data, length);
            // Chunks may split or join lines: a tail without a newline waits in pending, and every
            // complete line is taken, so one chunk can push the total past count.
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                read.lines.push_back(pending.substr(0, end));
                read.lineAfter.push_back(since());
                pending.erase(0, end + 1);
                // onLine gets the number of lines read so far, e.g. 1 after the first.
                if (onLine) onLine(read.lines.size());
            }
            // Returning false closes the connection: the client goes away.
            return read.lines.size() < count && since() < limit;
        });
    return read;
}

std::optional<TrafficLine> parseTrafficLine(const std::string& line) {
    // Parsed without exceptions; bad text gives a discarded value, which is not an object.
    const auto value = nlohmann::json::parse(line, nullptr, false);
    // Exactly the two members: {"up":1,"down":2,"x":0} gives nullopt.
    if (!value.is_object() || value.size() != 2 || !value.contains("up") || !value.contains("down")) return std::nullopt;
    const auto& up = value["up"];
    const auto& down = value["down"];
    // Fractions are refused: {"up":1.5,"down":0} gives nullopt.
    if (!up.is_number_integer() || !down.is_number_integer()) return std::nullopt;
    TrafficLine parsed{up.get<long long>(), down.get<long long>()};
    // Negative figures are refused; {"up":0,"down":12} gives up 0 and down 12.
    if (parsed.up < 0 || parsed.down < 0) return std::nullopt;
    return parsed;
}

}  // namespace veltvpn::test
