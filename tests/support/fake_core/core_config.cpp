/*
 * Reads a core JSON config into CoreConfig and refuses it the way the real core would, by throwing
 * Refusal with the core's error text. loadConfig reads and parses the file, rejects unknown
 * top-level keys, reads the test directives, and sets the log threshold before checking inbounds,
 * dns and route, so deprecation lines obey the configured level. It then collects the outbounds
 * and the clash API settings. checkOutbounds is a separate pass over the loaded result that checks
 * the references between outbounds.
 */
#include "core_config.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace fakecore {

using json = nlohmann::ordered_json;

namespace {

// Go's error strings are lower case.
std::string goError(int error) {
    // Lowers the first letter of strerror's text, e.g. for use in "open <path>: <reason>".
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is read at once, before anything else can change it.
        const int error = errno;
        throw Refusal("read config at " + path + ": open " + path + ": " + goError(error));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string rowColumn(const std::string& text, std::size_t byte) {
    std::size_t row = 1, column = 1;
    // Counts rows and columns up to the byte before the 1-based offset, so the result is that
    // byte's position: offset 5 in "ab\ncd" points at 'd' and gives "row 2, column 2".
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++row;
            column = 1;
        } else {
            ++column;
        }
    }
    return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

json parse(const std::string& path, const std::string& text) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& error) {
        const std::size_t byte = error.byte;
        // An offset of 0 or past the text reads as truncated input; otherwise the message names
        // the character at that 1-based offset.
        std::string what = byte == 0 || byte > text.size()
                               ? "unexpected end of JSON input"
                               : std::string("invalid character '") + text[byte - 1] + "' looking for beginning of value";
        throw Refusal("decode config at " + path + ": " + what + ": " + rowColumn(text, byte));
    }
}

const std::set<std::string>& knownOutboundTypes() {
    // A type outside this set is refused when the outbounds are read.
    static const std::set<std::string> types{"direct", "block", "dns", "socks", "http", "shadowsocks", "vmess",
                                             "trojan", "naive", "wireguard", "hysteria", "tor", "ssh",
                                             "shadowtls", "vless", "tuic", "hysteria2", "anytls", "selector",
                                             "urltest"};
    return types;
}

bool envTrue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return false;
    const std::string v = value;
    // The same spellings Go's strconv.ParseBool takes as true; anything else, including "yes",
    // counts as false.
    return v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True";
}

struct Deprecation {
    const char* description;
    const char* deprecatedIn;
    const char* removedIn;
    const char* envName;
    const char* link;
};

// A feature one minor version from removal: an error and a FATAL line unless its variable allows it.
void report(const Deprecation& note, CoreLog& log) {
    const std::string message = std::string(note.description) + " is deprecated in sing-box " + note.deprecatedIn +
                                " and will be removed in sing-box " + note.removedIn +
                                ", checkout documentation for migration: " + note.link;
    // The variable name is built from the note, e.g. an envName of "TUN_ADDRESS_X" checks
    // ENABLE_DEPRECATED_TUN_ADDRESS_X.
    const std::string env = std::string("ENABLE_DEPRECATED_") + note.envName;
    if (envTrue(env)) {
        // When allowed, the same message is logged as a warning and loading carries on.
        log.write(Level::warn, message);
        return;
    }
    log.write(Level::error, message);
    throw Refusal("to continuing using this feature, set " + env + "=true");
}

const Deprecation tunAddress{"legacy tun address fields", "1.10.0", "1.12.0", "TUN_ADDRESS_X",
                             "https://sing-box.sagernet.org/migration/#tun-address-fields-are-merged"};
const Deprecation legacyDnsServers{"legacy DNS server formats", "1.12.0", "1.14.0", "LEGACY_DNS_SERVERS",
                                   "https://sing-box.sagernet.org/migration/#migrate-to-new-dns-server-formats"};
const Deprecation legacyFakeip{"legacy DNS fakeip options", "1.12.0", "1.14.0", "LEGACY_DNS_FAKEIP_OPTIONS",
                               "https://sing-box.sagernet.org/migration/#migrate-fakeip-options-to-fakeip-server"};

// A missing key gives the fallback; a present value that is not an integer, a float or a string
// for instance, is refused rather than converted.
long number(const json& object, const char* key, long fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_number_integer()) throw Refusal(std::string("fake_core: ") + key + " must be an integer");
    return it->get<long>();
}

std::string hexBytes(const std::string& hex) {
    std::string bytes;
    // Two hex digits make each byte; an odd trailing digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

void readOutput(const json& list, bool toStdout, Directives& directives) {
    if (!list.is_array()) throw Refusal("fake_core: output lists must be arrays");
    for (const auto& item : list) {
        TimedOutput out;
        out.toStdout = toStdout;
        // A bare string is a line with no delay; an object takes the first present of line, raw,
        // hex and message. Only line and a bare string gain a line break.
        if (item.is_string()) {
            out.bytes = item.get<std::string>() + "\n";
        } else if (item.is_object()) {
            out.afterMs = number(item, "afterMs", 0);
            if (item.contains("line")) out.bytes = item["line"].get<std::string>() + "\n";
            else if (item.contains("raw")) out.bytes = item["raw"].get<std::string>();
            else if (item.contains("hex")) out.bytes = hexBytes(item["hex"].get<std::string>());
            else if (item.contains("message")) {
                out.bytes = item["message"].get<std::string>();
                // Only message entries carry a level, "info" unless given.
                out.level = parseLevel(item.value("level", std::string("info")));
            } else {
                throw Refusal("fake_core: an output entry needs line, raw, hex or message");
            }
        } else {
            throw Refusal("fake_core: output entries are texts or objects");
        }
        directives.output.push_back(std::move(out));
    }
}

std::vector<TrafficRate> readTraffic(const json& list) {
    if (!list.is_array()) throw Refusal("fake_core: traffic is a list");
    std::vector<TrafficRate> schedule;
    for (const auto& entry : list) {
        if (!entry.is_object()) throw Refusal("fake_core: a traffic entry is an object");
        // A misspelt member would otherwise read as no traffic.
        for (const auto& [key, value] : entry.items())
            if (key != "seconds" && key != "down" && key != "up") throw Refusal("fake_core: unknown traffic member " + key);
        // Each figure defaults to 0, so {"seconds":2,"down":1000} gives seconds 2, down 1000 and
        // up 0.
        const TrafficRate rate{number(entry, "seconds", 0), number(entry, "down", 0), number(entry, "up", 0)};
        if (rate.seconds < 0 || rate.down < 0 || rate.up < 0) throw Refusal("fake_core: traffic figures are not negative");
        schedule.push_back(rate);
    }
    return schedule;
}

Directives readDirectives(const json& member) {
    Directives d;
    if (!member.is_object()) throw Refusal("fake_core: must be an object");
    // Exit and crash are set only when their objects are present; a crash without a signal uses
    // 11.
    if (auto it = member.find("exit"); it != member.end()) {
        d.exitAfterMs = number(*it, "afterMs", 0);
        d.exitCode = static_cast<int>(number(*it, "code", 0));
    }
    if (auto it = member.find("crash"); it != member.end()) {
        d.crashAfterMs = number(*it, "afterMs", 0);
        d.crashSignal = static_cast<int>(number(*it, "signal", 11));
    }
    // stderr entries are appended before stdout entries, so their relative order in output follows
    // this reading order.
    if (auto it = member.find("stderr"); it != member.end()) readOutput(*it, false, d);
    if (auto it = member.find("stdout"); it != member.end()) readOutput(*it, true, d);
    d.ignoreSigterm = member.value("ignoreSigterm", false);
    d.refuseSelect = member.value("refuseSelect", false);
    d.noApi = member.value("noApi", false);
    d.apiDelayMs = number(member, "apiDelayMs", 0);
    // Defaults here are 50 ms for unscripted nodes and 5000 ms for the url-test timeout.
    d.defaultDelayMs = static_cast<int>(number(member, "defaultDelay", 50));
    d.urltestTimeoutMs = static_cast<int>(number(member, "urltestTimeoutMs", 5000));
    d.envFile = member.value("envFile", std::string());
    d.journal = member.value("journal", std::string());
    if (auto it = member.find("traffic"); it != member.end()) d.traffic = readTraffic(*it);
    if (auto it = member.find("delays"); it != member.end()) {
        for (const auto& [tag, value] : it->items()) {
            NodeDelay delay;
            // An integer sets the milliseconds and leaves the kind at NodeDelay's default; only
            // "timeout" and "error" change the kind.
            if (value.is_number_integer()) {
                delay.ms = value.get<int>();
            } else if (value == "timeout") {
                delay.kind = NodeDelay::Kind::timeout;
            } else if (value == "error") {
                delay.kind = NodeDelay::Kind::failure;
            } else {
                throw Refusal("fake_core: a delay is milliseconds, \"timeout\" or \"error\"");
            }
            d.delays[tag] = delay;
        }
    }
    return d;
}

std::vector<std::string> tags(const json& value) {
    std::vector<std::string> out;
    // Non-string entries are dropped and a non-array yields nothing; an empty result for a group
    // is later refused as missing tags.
    if (value.is_array())
        for (const auto& item : value)
            if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

}  // namespace

CoreConfig loadConfig(const std::string& path, CoreLog& log) {
    const std::string text = readFile(path);
    const json root = parse(path, text);
    // A top-level value that is not an object is refused with Go's unmarshal text, e.g. "cannot
    // unmarshal array into Go value of type option._Options".
    if (!root.is_object())
        throw Refusal("decode config at " + path + ": json: cannot unmarshal " + std::string(root.type_name()) +
                      " into Go value of type option._Options");

    // Every level is decoded strictly; the top level as the others.
    static const std::set<std::string> topLevel{"$schema", "log", "dns", "ntp", "certificate", "endpoints", "inbounds",
                                                "outbounds", "route", "services", "experimental", directivesMember};
    // Any unknown top-level key is refused, naming it both as the path and as the field.
    for (const auto& [key, value] : root.items()) {
        if (!topLevel.contains(key)) throw Refusal("decode config at " + path + ": " + key + ": json: unknown field \"" + key + "\"");
    }

    CoreConfig config;
    if (auto it = root.find(directivesMember); it != root.end()) config.directives = readDirectives(*it);

    if (auto it = root.find("log"); it != root.end() && it->is_object()) {
        bool known = true;
        // An unrecognised level is refused; an absent one is passed as an empty text.
        config.logLevel = parseLevel(it->value("level", std::string()), &known);
        if (!known) throw Refusal("create service: create log factory: unknown log level");
        config.logDisabled = it->value("disabled", false);
    }
    // The threshold is set before the deprecation checks below, so their warning and error lines
    // are filtered by the configured level.
    log.setThreshold(config.logLevel, config.logDisabled);

    if (auto it = root.find("inbounds"); it != root.end() && it->is_array()) {
        int index = 0;
        for (const auto& inbound : *it) {
            if (inbound.is_object() && (inbound.contains("inet4_address") || inbound.contains("inet6_address")))
                report(tunAddress, log);
            if (inbound.is_object() && inbound.value("type", std::string()) == "tun")
                config.tunTags.push_back(inbound.value("tag", std::to_string(index)));
            ++index;
        }
    }
    if (auto it = root.find("dns"); it != root.end() && it->is_object()) {
        if (auto servers = it->find("servers"); servers != it->end() && servers->is_array()) {
            // A server of the current form (with a type) has no strategy of its own.
            for (std::size_t i = 0; i < servers->size(); ++i) {
                const json& server = (*servers)[i];
                if (server.is_object() && server.contains("type") && server.contains("strategy"))
                    throw Refusal("decode config at " + path + ": dns.servers[" + std::to_string(i) +
                                  "].strategy: json: unknown field \"strategy\"");
            }
            // The legacy-format report runs once, however many servers use the old address form.
            for (const auto& server : *servers)
                if (server.is_object() && server.contains("address")) {
                    report(legacyDnsServers, log);
                    break;
                }
        }
        if (it->contains("fakeip")) report(legacyFakeip, log);
    }
    if (auto it = root.find("route"); it != root.end() && it->is_object()) {
        if (it->contains("override_android_vpn"))
            throw Refusal("decode config at " + path + ": route: json: unknown field \"override_android_vpn\"");
        // The route's final outbound becomes the default, left empty when absent.
        config.defaultOutbound = it->value("final", std::string());
    }

    if (auto it = root.find("outbounds"); it != root.end() && it->is_array()) {
        int index = 0;
        for (const auto& item : *it) {
            const std::string where = "outbounds[" + std::to_string(index) + "]";
            if (!item.is_object()) throw Refusal("decode config at " + path + ": " + where + ": not an object");
            Outbound outbound;
            outbound.type = item.value("type", std::string());
            // An outbound without a tag is kept with an empty tag, which the proxy listings leave
            // out.
            outbound.tag = item.value("tag", std::string());
            if (!knownOutboundTypes().contains(outbound.type))
                throw Refusal("decode config at " + path + ": " + where + ": unknown outbound type: " + outbound.type);
            if (outbound.type == "selector" || outbound.type == "urltest") {
                outbound.members = tags(item.value("outbounds", json::array()));
                // Groups with no string members are refused as the core refuses them at service
                // creation.
                if (outbound.members.empty())
                    throw Refusal("create service: initialize outbound[" + std::to_string(index) + "]: missing tags");
                outbound.defaultTag = item.value("default", std::string());
                outbound.tolerance = static_cast<int>(item.value("tolerance", 50));
                // An absent tolerance or one of 0 becomes 50.
                if (outbound.tolerance == 0) outbound.tolerance = 50;
            }
            config.outbounds.push_back(std::move(outbound));
            ++index;
        }
    }
    // With no outbounds configured a lone direct outbound is added, so front() below always has an
    // element.
    if (config.outbounds.empty()) config.outbounds.push_back(Outbound{"direct", "direct", {}, {}, 50});
    // Without a final outbound the first outbound's tag becomes the default, which is empty when
    // that outbound is untagged.
    if (config.defaultOutbound.empty()) config.defaultOutbound = config.outbounds.front().tag;

    if (auto it = root.find("experimental"); it != root.end() && it->is_object()) {
        if (auto api = it->find("clash_api"); api != it->end() && api->is_object()) {
            const std::string controller = api->value("external_controller", std::string());
            // An empty controller leaves controller unset, so no API address is recorded.
            if (!controller.empty()) config.controller = controller;
            config.secret = api->value("secret", std::string());
            // Non-string origins are skipped.
            if (auto origins = api->find("access_control_allow_origin"); origins != api->end() && origins->is_array())
                for (const auto& origin : *origins)
                    if (origin.is_string()) config.allowedOrigins.push_back(origin.get<std::string>());
        }
    }
    return config;
}

void checkOutbounds(const CoreConfig& config) {
    std::set<std::string> known;
    for (const auto& outbound : config.outbounds) known.insert(outbound.tag);
    // The default outbound must name a loaded tag; otherwise the core's router error is raised.
    if (!known.contains(config.defaultOutbound))
        throw Refusal("start service: initialize router: default outbound not found: " + config.defaultOutbound);
    for (const auto& outbound : config.outbounds) {
        if (outbound.members.empty()) continue;
        const std::string where = "start outbound/" + outbound.type + "[" + outbound.tag + "]";
        // Members are checked in order, and the first unknown one is named with its index: urltest
        // "auto" of ["a","x"] with no "x" gives "start service: start outbound/urltest[auto]:
        // outbound 1 not found: x".
        for (std::size_t i = 0; i < outbound.members.size(); ++i)
            if (!known.contains(outbound.members[i]))
                throw Refusal("start service: " + where + ": outbound " + std::to_string(i) +
                              " not found: " + outbound.members[i]);
        // A selector's explicit default must be one of its own members; an empty default passes.
        if (outbound.type == "selector" && !outbound.defaultTag.empty() &&
            std::find(outbound.members.begin(), outbound.members.end(), outbound.defaultTag) ==
                outbound.members.end())
            throw Refusal("start service: " + where + ": default outbound not found: " + outbound.defaultTag);
    }
}

}  // namespace fakecore
