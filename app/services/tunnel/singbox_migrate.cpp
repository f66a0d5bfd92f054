#include "services/tunnel/singbox_migrate.h"

#include "base/json_text.h"
#include "build_constants.h"
#include "services/tunnel/json_stream.h"
#include "services/tunnel/selector_stream.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace veltvpn {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::string_view_literals;

// Raised for a member whose shape a rule cannot handle; the caller then answers its input unchanged.
struct UnexpectedShape : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Compact, UTF-8 kept as it is; strict, so anything that cannot be written ends in the unchanged input.
std::string encode(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

// --- the rules, each over the value of one top-level member ---

// The text elements of an array, or a text as one element; nothing for any other value.
void appendTexts(const Json& value, std::vector<Json>& out) {
    if (value.is_string()) {
        out.push_back(value);
    } else if (value.is_array()) {
        for (const auto& element : value) {
            if (element.is_string()) out.push_back(element);
        }
    }
}

bool containsColon(const Json& text) {
    return text.get_ref<const std::string&>().find(':') != std::string::npos;
}

void migrateLog(Json& log) {
    if (!log.is_object()) return;
    log["disabled"] = false;
    log["level"] = "warn";
}

void migrateDns(Json& dns) {
    if (!dns.is_object()) return;
    // No IPv6 fake addresses.
    if (auto fakeip = dns.find("fakeip"); fakeip != dns.end() && fakeip->is_object()) {
        fakeip->erase("inet6_range");
    }
    // IPv4 answers only.
    dns["strategy"] = "ipv4_only";
    // The same for every server of the legacy form. A server with a `type` has no such member, and the
    // core refuses a configuration that names one: the top-level strategy covers it.
    if (auto servers = dns.find("servers"); servers != dns.end() && servers->is_array()) {
        for (auto& server : *servers) {
            if (!server.is_object()) continue;
            server.erase("address_strategy");
            if (server.contains("type")) {
                server.erase("strategy");
            } else {
                server["strategy"] = "ipv4_only";
            }
        }
    }
}

void migrateInbound(Json& inbound) {
    // Legacy address members move into `address`.
    std::vector<Json> collected;
    for (const char* legacy : {"inet4_address", "inet6_address"}) {
        auto it = inbound.find(legacy);
        if (it == inbound.end()) continue;
        appendTexts(*it, collected);
        inbound.erase(it);
    }
    // Existing addresses first, then the collected ones.
    if (!collected.empty()) {
        std::vector<Json> addresses;
        if (auto it = inbound.find("address"); it != inbound.end()) appendTexts(*it, addresses);
        addresses.insert(addresses.end(), collected.begin(), collected.end());
        inbound["address"] = Json(addresses);
    }
    // Fields of mobile platforms and of older cores.
    for (const char* field : {"sniff", "sniff_override_destination", "platform", "override_android_vpn"}) {
        inbound.erase(field);
    }
    // The TUN interface gets its own name and IPv4 prefixes only.
    auto type = inbound.find("type");
    if (type == inbound.end() || *type != "tun") return;
    inbound.erase("interface_name");
    auto address = inbound.find("address");
    if (address == inbound.end()) return;
    if (address->is_array()) {
        Json ipv4 = Json::array();
        for (const auto& element : *address) {
            if (element.is_string() && !containsColon(element)) ipv4.push_back(element);
        }
        *address = std::move(ipv4);
    } else if (address->is_string() && containsColon(*address)) {
        inbound.erase(address);
    }
}

void migrateInbounds(Json& inbounds) {
    if (!inbounds.is_array()) return;
    for (auto& inbound : inbounds) {
        if (inbound.is_object()) migrateInbound(inbound);
    }
}

// Any previous value, including the profile's own `clash_api` secret, gives way to the local control API.
// Without a secret the core lets every request through and answers every web page's cross-origin request;
// an empty list of origins means any origin to it, so the list names the API's own.
void setControlApi(Json& experimental, const ControlAccess& access) {
    if (!experimental.is_object()) experimental = Json::object();
    Json api{{"external_controller", build::controlApi}};
    if (!access.secret.empty()) {
        api["secret"] = access.secret;
        api["access_control_allow_origin"] = Json::array({std::string("http://") + build::controlApi});
    }
    experimental["clash_api"] = std::move(api);
}

void migrateRoute(Json& route) {
    if (route.is_object()) route.erase("override_android_vpn");
}

void dropCacheFile(Json& experimental) {
    experimental.erase("cache_file");
}

// The control API and the cache file together, for the streaming path that sees `experimental` once.
void migrateExperimental(Json& experimental, const ControlAccess& access) {
    setControlApi(experimental, access);
    dropCacheFile(experimental);
}

void migrateMember(Json& root, const char* name, void (*rule)(Json&)) {
    if (auto it = root.find(name); it != root.end()) rule(*it);
}

// A member converted to text the way it is compared with a location tag.
std::string asText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

bool isSelector(const Json& outbound) {
    if (!outbound.is_object()) return false;
    auto type = outbound.find("type");
    return type != outbound.end() && *type == "selector";
}

std::set<std::string> memberTags(const Json& selector) {
    std::set<std::string> tags;
    auto members = selector.find("outbounds");
    if (members == selector.end() || members->is_null()) return tags;
    if (!members->is_array()) throw UnexpectedShape("selector outbounds");
    for (const auto& member : *members) tags.insert(asText(member));
    return tags;
}

// Step 3 of applySelectedLocation on the first selector.
void selectDefault(Json& selector, const std::string& tag) {
    if (memberTags(selector).contains(tag)) selector["default"] = tag;
}

bool isBlank(const std::string& text) {
    return QString::fromStdString(text).trimmed().isEmpty();
}

// --- the streaming path: the text is written back as it is read, and only the members that the rules
// touch are parsed. It answers nothing whenever the full parse must decide. ---

// Top-level members sit inside the document's object, the outbounds' elements one level further in.
constexpr int memberDepth = 1;
constexpr int outboundDepth = 2;

// A member value parsed and rewritten by `rule`.
template <class Rule>
bool rewriteValue(JsonStream& stream, std::string& out, const Rule& rule) {
    std::string text;
    if (!stream.value(text, memberDepth)) return false;
    Json value = parseJsonText(text);
    rule(value);
    out += encode(value);
    return true;
}

// Goes over the members of the top-level object, writing each key and letting `member` write its value.
// The answer lacks the closing brace, so that the caller can add members.
template <class WriteMember>
std::optional<std::string> streamMembers(const std::string& config, WriteMember member) {
    JsonStream stream(config);
    if (!stream.next('{')) return std::nullopt;
    std::string out;
    out.reserve(config.size() + 128);
    out += '{';
    WrittenKeys keys(out);
    bool first = true;
    std::string key;
    if (!stream.next('}')) {
        do {
            if (!first) out += ',';
            first = false;
            const std::size_t keyAt = out.size();
            key.clear();
            if (!stream.string(out, &key)) return std::nullopt;
            if (!keys.add(keyAt, out.size() - keyAt)) return std::nullopt;
            if (!stream.next(':')) return std::nullopt;
            out += ':';
            if (!member(stream, key, out)) return std::nullopt;
        } while (stream.next(','));
        if (!stream.next('}')) return std::nullopt;
    }
    if (!stream.atEnd()) return std::nullopt;
    return out;
}

std::optional<std::string> migrateStreaming(const std::string& config, const ControlAccess& access) {
    bool sawExperimental = false;
    auto experimentalRule = [&access](Json& experimental) { migrateExperimental(experimental, access); };
    auto member = [&sawExperimental, &experimentalRule](JsonStream& stream, std::string_view key, std::string& out) {
        if (key == "log"sv) return rewriteValue(stream, out, migrateLog);
        if (key == "dns"sv) return rewriteValue(stream, out, migrateDns);
        if (key == "inbounds"sv) return rewriteValue(stream, out, migrateInbounds);
        if (key == "experimental"sv) {
            sawExperimental = true;
            return rewriteValue(stream, out, experimentalRule);
        }
        if (key == "route"sv && stream.peek() == '{') {
            return stream.objectWithout(out, "override_android_vpn", memberDepth);
        }
        return stream.value(out, memberDepth);
    };
    std::optional<std::string> out = streamMembers(config, member);
    if (!out) return std::nullopt;
    if (!sawExperimental) {
        Json experimental;
        migrateExperimental(experimental, access);
        if (out->size() > 1) out->push_back(',');
        *out += "\"experimental\":" + encode(experimental);
    }
    out->push_back('}');
    return out;
}

// The outbounds array, written as it is read; the first selector group gets the tag as its default.
bool selectInOutbounds(JsonStream& stream, std::string& out, const std::string& tag) {
    const std::string encodedTag = encode(Json(tag));
    if (!stream.next('[')) return false;
    out += '[';
    if (stream.next(']')) {
        out += ']';
        return true;
    }
    bool found = false;
    bool first = true;
    do {
        if (!first) out += ',';
        first = false;
        if (found) {
            if (!stream.value(out, outboundDepth)) return false;
            continue;
        }
        const std::optional<OutboundKind> kind = selectInOutbound(stream, out, outboundDepth, tag, encodedTag);
        if (!kind) return false;
        found = *kind == OutboundKind::selector;
    } while (stream.next(','));
    if (!stream.next(']')) return false;
    out += ']';
    return true;
}

std::optional<std::string> applyStreaming(const std::string& config, const std::string& tag) {
    if (isBlank(tag)) return std::nullopt;
    auto member = [&tag](JsonStream& stream, std::string_view key, std::string& out) {
        if (key == "outbounds"sv && stream.peek() == '[') return selectInOutbounds(stream, out, tag);
        return stream.value(out, memberDepth);
    };
    std::optional<std::string> out = streamMembers(config, member);
    if (out) out->push_back('}');
    return out;
}

}  // namespace

std::string migrateSingboxConfig(const std::string& config) { return migrateSingboxConfig(config, ControlAccess()); }

std::optional<std::string> migrateSingboxConfigStreaming(const std::string& config) {
    return migrateSingboxConfigStreaming(config, ControlAccess());
}

std::string migrateSingboxConfigParsed(const std::string& config) {
    return migrateSingboxConfigParsed(config, ControlAccess());
}

std::string migrateSingboxConfig(const std::string& config, const ControlAccess& access) {
    if (auto fast = migrateSingboxConfigStreaming(config, access)) return *std::move(fast);
    return migrateSingboxConfigParsed(config, access);
}

std::string applySelectedLocation(const std::string& config, const std::string& tag) {
    if (auto fast = applySelectedLocationStreaming(config, tag)) return *std::move(fast);
    return applySelectedLocationParsed(config, tag);
}

std::optional<std::string> migrateSingboxConfigStreaming(const std::string& config, const ControlAccess& access) {
    try {
        return migrateStreaming(config, access);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> applySelectedLocationStreaming(const std::string& config, const std::string& tag) {
    try {
        return applyStreaming(config, tag);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string migrateSingboxConfigParsed(const std::string& config, const ControlAccess& access) {
    try {
        // Only a JSON object is rewritten.
        Json root = parseJsonText(config);
        if (!root.is_object()) return config;
        migrateMember(root, "log", migrateLog);
        migrateMember(root, "dns", migrateDns);
        migrateMember(root, "inbounds", migrateInbounds);
        setControlApi(root["experimental"], access);
        migrateMember(root, "route", migrateRoute);
        dropCacheFile(root["experimental"]);
        return encode(root);
    } catch (const std::exception&) {
        return config;
    }
}

std::string applySelectedLocationParsed(const std::string& config, const std::string& tag) {
    // No location chosen.
    if (isBlank(tag)) return config;
    try {
        // Only a JSON object is rewritten.
        Json root = parseJsonText(config);
        if (!root.is_object()) return config;
        // Only the first selector group, and only when it lists the tag.
        if (auto outbounds = root.find("outbounds"); outbounds != root.end() && outbounds->is_array()) {
            auto selector = std::find_if(outbounds->begin(), outbounds->end(), isSelector);
            if (selector != outbounds->end()) selectDefault(*selector, tag);
        }
        // Written back compact.
        return encode(root);
    } catch (const std::exception&) {
        return config;
    }
}

}  // namespace veltvpn
