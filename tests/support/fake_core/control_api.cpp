/*
 * Fakes the core's Clash-style HTTP control API on a cpp-httplib server, so tests can list
 * proxies, switch selectors and run delay tests against scripted delays. The constructor seeds
 * each selector's pick and installs the routes. bind must succeed before serve starts listening on
 * a thread of its own, and the destructor stops traffic streams and the server and then joins that
 * thread. Every request passes a pre-routing step for CORS and the bearer secret, then its route
 * handler, then a post-routing journal write. Handlers share _selected, _best and _history under
 * _mutex, and url-test groups settle lazily on the first read after their simulated round has
 * elapsed.
 */
#include "control_api.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

namespace fakecore {

using json = nlohmann::ordered_json;

namespace {

// Maps a config outbound type to the capitalised name reported in "type"; a type outside the table
// reports "Unknown".
const char* displayType(const std::string& type) {
    static const std::map<std::string, const char*> names{
        {"direct", "Direct"},   {"block", "Reject"},          {"dns", "DNS"},
        {"socks", "SOCKS"},     {"http", "HTTP"},             {"shadowsocks", "Shadowsocks"},
        {"vmess", "VMess"},     {"trojan", "Trojan"},         {"naive", "Naive"},
        {"wireguard", "WireGuard"}, {"hysteria", "Hysteria"}, {"tor", "Tor"},
        {"ssh", "SSH"},         {"shadowtls", "ShadowTLS"},   {"vless", "VLESS"},
        {"tuic", "TUIC"},       {"hysteria2", "Hysteria2"},   {"anytls", "AnyTLS"},
        {"selector", "Selector"}, {"urltest", "URLTest"}};
    auto it = names.find(type);
    return it == names.end() ? "Unknown" : it->second;
}

// The control API's error answers: JSON with a trailing line break and a JSON content type.
void sendJson(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump() + "\n", "application/json");
}

// Error bodies carry a single "message" member, e.g. {"message":"Resource not found"} followed by
// a line break.
void sendMessage(httplib::Response& response, int status, const std::string& message) {
    sendJson(response, status, json{{"message", message}});
}

// The two GET endpoints write JSON without naming a content type; Go then sniffs plain text.
void sendSniffed(httplib::Response& response, const std::string& body) {
    response.status = 200;
    response.set_content(body, "text/plain; charset=utf-8");
}

// Formats a wall-clock time in UTC with milliseconds, e.g. 1500 ms after the epoch gives seconds 1
// and fraction ".500", so "1970-01-01T00:00:01.500Z".
std::string rfc3339(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
    char fraction[8];
    // For times after the epoch the remainder is 0..999, so the dot, three digits and the
    // terminator fill the eight-byte buffer.
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms % 1000));
    return std::string(buffer) + fraction + "Z";
}

// Go's strconv.ParseInt(text, 10, 16).
std::optional<int> parseInt16(const std::string& text) {
    // Accepts one optional sign and then at least one decimal digit; an empty text, a lone sign or
    // any other character gives nullopt, which callers answer with 400.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Stopping once the magnitude passes 32768 keeps long from overflowing on long digit
        // strings; 32768 itself survives because "-32768" is in range.
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    // The range check comes after the sign: "32768" fails here, "-32768" passes and "+7" gives 7.
    if (value > 32767 || value < -32768) return std::nullopt;
    return static_cast<int>(value);
}

// Zero or negative waits return at once.
void sleepMs(long ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

ControlApi::ControlApi(const CoreConfig& config, CoreLog& log)
    : _config(config), _log(log), _address(config.controller.value_or("")),
      _server(std::make_unique<httplib::Server>()), _traffic(config.directives.traffic, log) {
    // Each selector starts on its configured default, or on its first member when it names none;
    // loadConfig refuses a selector with no members, so front() has an element.
    for (const auto& outbound : _config.outbounds) {
        if (outbound.type == "selector")
            _selected[outbound.tag] = outbound.defaultTag.empty() ? outbound.members.front() : outbound.defaultTag;
    }
    // Delay tests hold a thread each while they wait.
    _server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Routes are installed here, before bind and serve, so no request can reach a server without
    // them.
    route();
}

ControlApi::~ControlApi() {
    // Open traffic streams would otherwise hold the server's threads for up to a second.
    _traffic.stop();
    // Stopping the server makes listen_after_bind return, so the join below can finish.
    _server->stop();
    if (_thread.joinable()) _thread.join();
}

void ControlApi::bind() {
    const auto colon = _address.rfind(':');
    std::string host = colon == std::string::npos ? _address : _address.substr(0, colon);
    const int port = colon == std::string::npos ? 0 : std::atoi(_address.c_str() + colon + 1);
    if (host.empty()) host = "0.0.0.0";
    // errno is cleared so a value left over from an earlier call is not reported; a failure that
    // sets none falls back to the address-in-use text.
    errno = 0;
    if (!_server->bind_to_port(host, port)) {
        const int error = errno ? errno : EADDRINUSE;
        std::string reason = std::strerror(error);
        // Go's error strings start lower case, so the first letter of strerror's text is lowered
        // to match the core's message.
        if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        throw Refusal("start service: finish-start clash server: external controller listen error: listen tcp " +
                      _address + ": bind: " + reason);
    }
}

void ControlApi::serve() {
    // Returns at once; the lambda captures this, so the object must outlive the thread, which the
    // destructor's join ensures.
    _thread = std::thread([this] { _server->listen_after_bind(); });
}

void ControlApi::route() {
    auto& server = *_server;
    // Cross-origin answers come first, as the real core's CORS layer wraps the whole API; a preflight is
    // answered there without the secret.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The real core never compresses. The server would for a client that offers it (Qt does), and a
        // compressed stream is held back until it ends. The request is the server's own object, not a
        // constant one, so it may drop the offer.
        const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
        // A preflight ends here with 200 and never meets authorisation; any other request goes on
        // only when authorised, or ends with the 401 that authorised has already written.
        if (allowCrossOrigin(request, response)) return httplib::Server::HandlerResponse::Handled;
        return authorised(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                             : httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        sendJson(response, 200, json{{"hello", "clash"}});
    });
    server.Get("/version", [](const httplib::Request&, httplib::Response& response) {
        sendJson(response, 200, json{{"meta", true}, {"premium", true}, {"version", "sing-box 1.12.0"}});
    });
    // Streaming and connection listings are delegated to TrafficApi, which the destructor stops
    // before the server.
    server.Get("/traffic", [this](const httplib::Request&, httplib::Response& response) { _traffic.stream(response); });
    server.Get("/connections/?", [this](const httplib::Request&, httplib::Response& response) {
        _traffic.connections(response);
    });
    server.Get("/proxies/?", [this](const httplib::Request&, httplib::Response& response) { getProxies(response); });
    // matches[1] is the group captured by ([^/]+), so names containing a slash never reach these
    // handlers.
    server.Get("/proxies/([^/]+)/delay", [this](const httplib::Request& request, httplib::Response& response) {
        getDelay(request.matches[1], request, response);
    });
    server.Get("/group/([^/]+)/delay", [this](const httplib::Request& request, httplib::Response& response) {
        getGroupDelay(request.matches[1], request, response);
    });
    server.Get("/proxies/([^/]+)/?", [this](const httplib::Request& request, httplib::Response& response) {
        getProxy(request.matches[1], response);
    });
    server.Put("/proxies/([^/]+)/?", [this](const httplib::Request& request, httplib::Response& response) {
        putProxy(request.matches[1], request.body, response);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // Only the library's own empty 404 gets Go's plain-text body; handlers' 404s with
        // "Resource not found" keep theirs.
        if (response.status == 404 && response.body.empty())
            response.set_content("404 page not found\n", "text/plain; charset=utf-8");
    });
    // Before the answer goes out, so a client that has its answer finds the request in the journal.
    server.set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        journal(request, response);
    });
}

bool ControlApi::allowCrossOrigin(const httplib::Request& request, httplib::Response& response) const {
    // A preflight is an OPTIONS request that names the method it wants; a plain OPTIONS is treated
    // like any other request.
    const bool preflight = request.method == "OPTIONS" && request.has_header("Access-Control-Request-Method");
    response.set_header("Vary", "Origin");
    const std::string origin = request.get_header_value("Origin");
    const auto& allowed = _config.allowedOrigins;
    std::string lower = origin;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // An empty list or one holding "*" allows any non-empty Origin and answers "*" rather than
    // echoing it.
    const bool anyOrigin = allowed.empty() || std::find(allowed.begin(), allowed.end(), "*") != allowed.end();
    const bool allowedOrigin = !origin.empty() && (anyOrigin || std::find(allowed.begin(), allowed.end(), lower) != allowed.end());
    if (allowedOrigin) response.set_header("Access-Control-Allow-Origin", anyOrigin ? "*" : origin);
    // Non-preflight requests only gain headers here and continue to authorisation.
    if (!preflight) return false;
    if (allowedOrigin) {
        response.set_header("Access-Control-Allow-Methods", request.get_header_value("Access-Control-Request-Method"));
        response.set_header("Access-Control-Max-Age", "300");
    }
    // A preflight from a disallowed origin is still answered 200, only without the allowance
    // headers.
    response.status = 200;
    return true;
}

bool ControlApi::authorised(const httplib::Request& request, httplib::Response& response) const {
    // With no secret configured every request passes.
    if (_config.secret.empty()) return true;
    const std::string header = request.get_header_value("Authorization");
    // The header must be exactly "Bearer", one space and the secret: "Bearer  s" fails, because
    // the remainder after the first space keeps the second one.
    const auto space = header.find(' ');
    if (space != std::string::npos && header.substr(0, space) == "Bearer" &&
        header.substr(space + 1) == _config.secret)
        return true;
    sendMessage(response, 401, "Unauthorized");
    return false;
}

const Outbound* ControlApi::find(const std::string& tag) const {
    // A linear scan in config order, so the first outbound with a duplicated tag wins.
    for (const auto& outbound : _config.outbounds)
        if (outbound.tag == tag) return &outbound;
    return nullptr;
}

std::string ControlApi::now(const Outbound& group) const {
    // _selected holds every selector from the constructor, so at() finds it; a url-test group
    // reads empty until settleUrlTests picks, and other types read empty too.
    if (group.type == "selector") return _selected.at(group.tag);
    auto it = _best.find(group.tag);
    return it == _best.end() ? std::string() : it->second;
}

// The node a group leads to, as the core's RealTag resolves it.
std::string ControlApi::realTag(const std::string& tag) const {
    std::string current = tag;
    // Follows each group's current pick, or its first member while it has none, until a tag that
    // is no group or is unknown. Example: selector A on B, B an unsettled urltest of [n1, n2],
    // gives n1. The cap of 16 steps ends cycles, returning wherever the walk stopped.
    for (int depth = 0; depth < 16; ++depth) {
        const Outbound* outbound = find(current);
        if (!outbound || outbound->members.empty()) return current;
        std::string next = now(*outbound);
        current = next.empty() ? outbound->members.front() : next;
    }
    return current;
}

NodeDelay ControlApi::delayOf(const std::string& tag) const {
    auto it = _config.directives.delays.find(tag);
    // Nodes without a scripted entry answer in defaultDelayMs, which readDirectives sets to 50
    // unless the config says otherwise.
    if (it != _config.directives.delays.end()) return it->second;
    return NodeDelay{NodeDelay::Kind::answer, _config.directives.defaultDelayMs};
}

// The first URL-test round starts with the core and ends when its slowest member answered or timed
// out; then the group picks the way the core does (first fast member, later ones only when faster
// by more than the tolerance; the first member when none answered).
void ControlApi::settleUrlTests() {
    const long elapsed = _log.elapsedMs();
    for (const auto& group : _config.outbounds) {
        // A group that already has a pick is skipped, so each group chooses once and later delay
        // tests never move it.
        if (group.type != "urltest" || _best.contains(group.tag)) continue;
        long roundMs = 0;
        for (const auto& member : group.members) {
            const NodeDelay delay = delayOf(realTag(member));
            // The round lasts as long as its slowest answer, or the url-test timeout when any
            // member times out; failing members add nothing. Members at 30, 120 and one timeout
            // with the default 5000 give a 5000 ms round.
            if (delay.kind == NodeDelay::Kind::answer) roundMs = std::max<long>(roundMs, delay.ms);
            if (delay.kind == NodeDelay::Kind::timeout)
                roundMs = std::max<long>(roundMs, _config.directives.urltestTimeoutMs);
        }
        // Until then the group stays undecided, and now() reports it as empty.
        if (elapsed < roundMs) continue;
        const auto when = std::chrono::system_clock::now();
        int minDelay = 0;
        std::string choice;
        for (const auto& member : group.members) {
            const std::string node = realTag(member);
            const NodeDelay delay = delayOf(node);
            // Failing, timing-out and zero-millisecond members lose any earlier history entry.
            if (delay.kind != NodeDelay::Kind::answer || delay.ms <= 0) {
                _history.erase(node);
                continue;
            }
            _history[node] = History{when, delay.ms};
            // With tolerance 50, members at 100 then 60 keep the first, because 100 > 110 is
            // false; members at 200 then 100 switch, because 200 > 150.
            if (minDelay == 0 || minDelay > delay.ms + group.tolerance) {
                minDelay = delay.ms;
                choice = member;
            }
        }
        _best[group.tag] = choice.empty() ? group.members.front() : choice;
    }
}

std::string ControlApi::proxyInfo(const Outbound& outbound) const {
    json info;
    info["type"] = displayType(outbound.type);
    info["name"] = outbound.tag;
    info["udp"] = true;
    info["history"] = json::array();
    // A group shows the history of the node it currently leads to, and a plain node its own;
    // ordered_json keeps the keys in insertion order.
    auto it = _history.find(outbound.members.empty() ? outbound.tag : realTag(outbound.tag));
    if (it != _history.end())
        info["history"].push_back(json{{"time", rfc3339(it->second.time)}, {"delay", it->second.delay}});
    // Only groups carry "now" and "all".
    if (!outbound.members.empty()) {
        info["now"] = now(outbound);
        info["all"] = outbound.members;
    }
    return info.dump();
}

void ControlApi::getProxies(httplib::Response& response) {
    std::lock_guard lock(_mutex);
    settleUrlTests();
    std::vector<std::string> all;
    for (const auto& outbound : _config.outbounds) {
        // GLOBAL's "all" leaves out untagged outbounds and the direct, block and dns types.
        if (outbound.tag.empty() || outbound.type == "direct" || outbound.type == "block" || outbound.type == "dns")
            continue;
        all.push_back(outbound.tag);
    }
    // The stable sort moves only the default outbound to the front and keeps every other tag in
    // config order.
    std::stable_sort(all.begin(), all.end(), [this](const std::string& a, const std::string& b) {
        return a == _config.defaultOutbound && b != _config.defaultOutbound;
    });
    // A Go map: its keys come out sorted.
    json global;
    global["all"] = all;
    global["history"] = json::array();
    global["name"] = "GLOBAL";
    global["now"] = _config.defaultOutbound;
    global["type"] = "Fallback";
    global["udp"] = true;
    // The body is assembled by hand so GLOBAL comes first and the outbounds follow in config
    // order, each as tag then proxyInfo.
    std::string body = "{\"proxies\":{\"GLOBAL\":" + global.dump();
    for (const auto& outbound : _config.outbounds) {
        // Untagged outbounds are left out of the map.
        if (outbound.tag.empty()) continue;
        body += "," + json(outbound.tag).dump() + ":" + proxyInfo(outbound);
    }
    body += "}}";
    sendSniffed(response, body);
}

void ControlApi::getProxy(const std::string& name, httplib::Response& response) {
    std::lock_guard lock(_mutex);
    settleUrlTests();
    const Outbound* outbound = find(name);
    if (!outbound) return sendMessage(response, 404, "Resource not found");
    sendSniffed(response, proxyInfo(*outbound));
}

void ControlApi::putProxy(const std::string& name, const std::string& body, httplib::Response& response) {
    std::lock_guard lock(_mutex);
    // Checks run in a fixed order that decides which error wins: an unknown name is 404 before the
    // body is read, then the body, then the type, then the member.
    const Outbound* outbound = find(name);
    if (!outbound) return sendMessage(response, 404, "Resource not found");
    // Parsing without exceptions yields a discarded value for text that is not JSON.
    const json request = json::parse(body, nullptr, false);
    std::string target;
    // Only an object or null may follow; {"name":5} and a bare array both answer "Body invalid".
    if (request.is_discarded() || !(request.is_object() || request.is_null()))
        return sendMessage(response, 400, "Body invalid");
    if (request.is_object() && request.contains("name")) {
        if (!request["name"].is_string() && !request["name"].is_null()) return sendMessage(response, 400, "Body invalid");
        if (request["name"].is_string()) target = request["name"].get<std::string>();
    }
    if (outbound->type != "selector") return sendMessage(response, 400, "Must be a Selector");
    const auto& members = outbound->members;
    // A null body or {} leaves target empty, which matches no member, so it answers "not found"
    // like an unknown name.
    if (_config.directives.refuseSelect || std::find(members.begin(), members.end(), target) == members.end())
        return sendMessage(response, 400, "Selector update error: not found");
    _selected[outbound->tag] = target;
    // A successful switch answers 204 with no body.
    response.status = 204;
}

void ControlApi::getDelay(const std::string& name, const httplib::Request& request, httplib::Response& response) {
    std::string node;
    NodeDelay delay;
    {
        std::lock_guard lock(_mutex);
        settleUrlTests();
        if (!find(name)) return sendMessage(response, 404, "Resource not found");
        node = realTag(name);
        delay = delayOf(node);
    }
    const auto timeout = parseInt16(request.has_param("timeout") ? request.get_param_value("timeout") : "");
    if (!timeout) return sendMessage(response, 400, "Body invalid");

    // A timeout of zero or less answers 504 at once; an answer shorter than the timeout waits its
    // delay and answers 200; a longer answer or a timeout waits the full timeout and answers 504;
    // a failure answers 503 without waiting. Delay 50 with timeout 30 sleeps 30 and answers 504.
    bool answered = false;
    if (*timeout <= 0) {
        // The deadline has passed before the test began.
    } else if (delay.kind == NodeDelay::Kind::answer && delay.ms < *timeout) {
        sleepMs(delay.ms);
        answered = true;
    } else if (delay.kind != NodeDelay::Kind::failure) {
        sleepMs(*timeout);
    }
    {
        std::lock_guard lock(_mutex);
        // Only an answered delay above zero is recorded; every other outcome clears the node's
        // history, so a later proxy listing shows none.
        if (answered && delay.ms > 0) _history[node] = History{std::chrono::system_clock::now(), delay.ms};
        else _history.erase(node);
    }
    if (*timeout <= 0 || (!answered && delay.kind != NodeDelay::Kind::failure))
        return sendMessage(response, 504, "Timeout");
    // An answered delay of 0 ms also ends here with 503.
    if (!answered || delay.ms == 0) return sendMessage(response, 503, "An error occurred in the delay test");
    sendJson(response, 200, json{{"delay", delay.ms}});
}

// A group's test of all its members at once: the delays of those that answered. The fake's delays are
// fixed, so an automatic group's pick stays what its first round made it.
void ControlApi::getGroupDelay(const std::string& name, const httplib::Request& request, httplib::Response& response) {
    // The lock is held throughout because nothing here sleeps; delays are reported at once.
    std::lock_guard lock(_mutex);
    settleUrlTests();
    const Outbound* group = find(name);
    // Unknown names and outbounds without members both answer 404.
    if (!group || group->members.empty()) return sendMessage(response, 404, "Resource not found");
    const auto timeout = parseInt16(request.has_param("timeout") ? request.get_param_value("timeout") : "");
    if (!timeout) return sendMessage(response, 400, "Body invalid");
    json delays = json::object();
    for (const std::string& member : group->members) {
        const NodeDelay delay = delayOf(realTag(member));
        // Keys are member tags, values the delay of the node each leads to; timeouts, failures and
        // delays not below the timeout are left out. Members a at 40, b timing out and c at 200,
        // with timeout 100, give {"a":40}.
        if (delay.kind == NodeDelay::Kind::answer && delay.ms > 0 && delay.ms < *timeout) delays[member] = delay.ms;
    }
    sendJson(response, 200, delays);
}

void ControlApi::journal(const httplib::Request& request, const httplib::Response& response) {
    // Without a journal path no line is written.
    if (_config.directives.journal.empty()) return;
    std::string query;
    // The query is rebuilt from the parsed parameters, joined with "&" in the order the params
    // container yields them.
    for (const auto& [key, value] : request.params) {
        if (!query.empty()) query += "&";
        query += key + "=" + value;
    }
    const json line{{"method", request.method}, {"path", request.path}, {"query", query},
                    {"body", request.body}, {"status", response.status}};
    // A mutex of its own keeps journal writes from waiting on _mutex while still keeping
    // concurrent lines whole; the file is opened afresh in append mode for each line.
    std::lock_guard lock(_journalMutex);
    std::ofstream out(_config.directives.journal, std::ios::app | std::ios::binary);
    // Invalid UTF-8 in a path or body is replaced rather than making dump throw.
    out << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}

}  // namespace fakecore
