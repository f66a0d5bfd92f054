#include "services/singbox_migrate.h"

#include "build_constants.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>
#include <vector>

namespace veltvpn {
namespace {

using Json = nlohmann::ordered_json;

// Raised for a member whose shape a rule cannot handle; the caller then answers its input unchanged.
struct UnexpectedShape : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Compact, UTF-8 kept as it is; strict, so anything that cannot be written ends in the unchanged input.
std::string encode(const Json& root) {
    return root.dump(-1, ' ', false, Json::error_handler_t::strict);
}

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

void migrateLog(Json& root) {
    auto it = root.find("log");
    if (it == root.end() || !it->is_object()) return;
    (*it)["disabled"] = false;
    (*it)["level"] = "warn";
}

void migrateDns(Json& root) {
    auto it = root.find("dns");
    if (it == root.end() || !it->is_object()) return;
    Json& dns = *it;
    // 1. No IPv6 fake addresses.
    if (auto fakeip = dns.find("fakeip"); fakeip != dns.end() && fakeip->is_object()) {
        fakeip->erase("inet6_range");
    }
    // 2. IPv4 answers only.
    dns["strategy"] = "ipv4_only";
    // 3. The same for every server.
    if (auto servers = dns.find("servers"); servers != dns.end() && servers->is_array()) {
        for (auto& server : *servers) {
            if (!server.is_object()) continue;
            server["strategy"] = "ipv4_only";
            server.erase("address_strategy");
        }
    }
}

void migrateInbound(Json& inbound) {
    // 1. Legacy address members move into `address`.
    std::vector<Json> collected;
    for (const char* legacy : {"inet4_address", "inet6_address"}) {
        auto it = inbound.find(legacy);
        if (it == inbound.end()) continue;
        appendTexts(*it, collected);
        inbound.erase(it);
    }
    // 2. Existing addresses first, then the collected ones.
    if (!collected.empty()) {
        std::vector<Json> addresses;
        if (auto it = inbound.find("address"); it != inbound.end()) appendTexts(*it, addresses);
        addresses.insert(addresses.end(), collected.begin(), collected.end());
        inbound["address"] = Json(addresses);
    }
    // 3. Fields of mobile platforms and of older cores.
    for (const char* field : {"sniff", "sniff_override_destination", "platform", "override_android_vpn"}) {
        inbound.erase(field);
    }
    // 4. The TUN interface gets its own name and IPv4 prefixes only.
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

void migrateInbounds(Json& root) {
    auto it = root.find("inbounds");
    if (it == root.end() || !it->is_array()) return;
    for (auto& inbound : *it) {
        if (inbound.is_object()) migrateInbound(inbound);
    }
}

void setControlApi(Json& root) {
    Json experimental = Json::object();
    if (auto it = root.find("experimental"); it != root.end() && it->is_object()) experimental = std::move(*it);
    experimental["clash_api"] = Json{{"external_controller", build::controlApi}};
    root["experimental"] = std::move(experimental);
}

void migrateRoute(Json& root) {
    auto it = root.find("route");
    if (it != root.end() && it->is_object()) it->erase("override_android_vpn");
}

void dropCacheFile(Json& root) {
    root["experimental"].erase("cache_file");
}

// A member converted to text the way it is compared with a location tag.
std::string asText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

Json* firstSelector(Json& root) {
    auto outbounds = root.find("outbounds");
    if (outbounds == root.end() || !outbounds->is_array()) return nullptr;
    for (auto& outbound : *outbounds) {
        if (!outbound.is_object()) continue;
        auto type = outbound.find("type");
        if (type != outbound.end() && *type == "selector") return &outbound;
    }
    return nullptr;
}

std::set<std::string> memberTags(const Json& selector) {
    std::set<std::string> tags;
    auto members = selector.find("outbounds");
    if (members == selector.end() || members->is_null()) return tags;
    if (!members->is_array()) throw UnexpectedShape("selector outbounds");
    for (const auto& member : *members) tags.insert(asText(member));
    return tags;
}

bool isBlank(const std::string& text) {
    return QString::fromStdString(text).trimmed().isEmpty();
}

}  // namespace

std::string migrateSingboxConfig(const std::string& config) {
    try {
        // 1. Only a JSON object is rewritten.
        Json root = Json::parse(config);
        if (!root.is_object()) return config;
        migrateLog(root);       // 2.
        migrateDns(root);       // 3.
        migrateInbounds(root);  // 4.
        setControlApi(root);    // 5.
        migrateRoute(root);     // 6.
        dropCacheFile(root);    // 7.
        return encode(root);    // 8.
    } catch (const std::exception&) {
        return config;
    }
}

std::string applySelectedLocation(const std::string& config, const std::string& tag) {
    // 1. No location chosen.
    if (isBlank(tag)) return config;
    try {
        // 2. Only a JSON object is rewritten.
        Json root = Json::parse(config);
        if (!root.is_object()) return config;
        // 3. Only the first selector group, and only when it lists the tag.
        if (Json* selector = firstSelector(root)) {
            if (memberTags(*selector).contains(tag)) (*selector)["default"] = tag;
        }
        // 4.
        return encode(root);
    } catch (const std::exception&) {
        return config;
    }
}

}  // namespace veltvpn
