#include "services/tunnel/core_options.h"

#include "services/tunnel/singbox_migrate.h"

#include "base/json_text.h"
#include "services/firewall/kill_switch_rules.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace veltvpn {

namespace {

using Json = nlohmann::ordered_json;

struct UnexpectedShape : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string encode(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

bool hasType(const Json& value, const char* type) {
    if (!value.is_object()) return false;
    const auto it = value.find("type");
    return it != value.end() && *it == type;
}

// The member `name` of `object` as an object or array of that kind, made when absent.
Json& memberOf(Json& object, const char* name, Json::value_t kind) {
    Json& member = object[name];
    if (member.is_null()) member = Json(kind);
    if (member.type() != kind) throw UnexpectedShape(name);
    return member;
}

const char* tunnelName(CorePlatform platform) {
    return platform == CorePlatform::macDesktop ? killswitch::macTunnelInterface : killswitch::linuxTunnelInterface;
}

void nameTunnel(Json& root, CorePlatform platform) {
    const char* name = tunnelName(platform);
    auto inbounds = root.find("inbounds");
    if (inbounds == root.end() || !inbounds->is_array()) throw UnexpectedShape("inbounds");
    bool named = false;
    for (Json& inbound : *inbounds) {
        if (!hasType(inbound, "tun")) continue;
        inbound["interface_name"] = name;
        named = true;
    }
    if (!named) throw UnexpectedShape("no tun inbound");
}

// The mark only labels the core's sockets for the firewall; what keeps them out of the tunnel is binding them
// to the physical interface. An outbound's own routing mark would replace ours, and the core's own
// redirect rules would be a firewall of its own beside ours: neither may stay.
void keepCoreSocketsOutsideTheTunnel(Json& root) {
    memberOf(root, "route", Json::value_t::object)["auto_detect_interface"] = true;
    if (auto outbounds = root.find("outbounds"); outbounds != root.end() && outbounds->is_array()) {
        for (Json& outbound : *outbounds) {
            if (outbound.is_object()) outbound.erase("routing_mark");
        }
    }
    for (Json& inbound : root["inbounds"]) {
        if (hasType(inbound, "tun")) inbound.erase("auto_redirect");
    }
}

// The tag of the first direct outbound, or of one added after the others.
std::string directOutbound(Json& root) {
    Json& outbounds = memberOf(root, "outbounds", Json::value_t::array);
    bool directTaken = false;
    for (const Json& outbound : outbounds) {
        if (!outbound.is_object()) continue;
        const auto tag = outbound.find("tag");
        if (tag == outbound.end() || !tag->is_string()) continue;
        if (hasType(outbound, "direct")) return tag->get<std::string>();
        directTaken = directTaken || *tag == "direct";
    }
    const std::string tag = directTaken ? "veltvpn-direct" : "direct";
    outbounds.push_back(Json{{"type", "direct"}, {"tag", tag}});
    return tag;
}

void addOnce(Json& list, const QString& text) {
    const std::string value = text.toStdString();
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void sendExcludedDirect(Json& root, const QStringList& excluded) {
    Json names = Json::array();
    Json paths = Json::array();
    for (const QString& app : excluded) {
        if (app.trimmed().isEmpty()) continue;
        if (!app.contains(QLatin1Char('/'))) {
            addOnce(names, app);
            continue;
        }
        // The core compares a path with the process's executable, links resolved; its name beside it
        // catches the same program started from another place.
        addOnce(paths, app);
        const QString name = app.section(QLatin1Char('/'), -1);
        if (!name.isEmpty()) addOnce(names, name);
    }
    if (names.empty() && paths.empty()) return;
    const std::string direct = directOutbound(root);
    Json& rules = memberOf(memberOf(root, "route", Json::value_t::object), "rules", Json::value_t::array);
    // Ahead of every other rule, so nothing sends them into the tunnel first. A name and a path in one
    // rule would both have to match; one rule each matches either.
    Json added = Json::array();
    if (!names.empty()) added.push_back(Json{{"process_name", names}, {"outbound", direct}});
    if (!paths.empty()) added.push_back(Json{{"process_path", paths}, {"outbound", direct}});
    rules.insert(rules.begin(), added.begin(), added.end());
}

}  // namespace

std::string applyCoreOptions(const std::string& migratedConfig, const CoreOptions& options) {
#ifdef Q_OS_MACOS
    return applyCoreOptions(migratedConfig, options, CorePlatform::macDesktop);
#else
    return applyCoreOptions(migratedConfig, options, CorePlatform::linuxDesktop);
#endif
}

std::string applyCoreOptions(const std::string& migratedConfig, const CoreOptions& options, CorePlatform platform) {
    if (!options.killSwitch && options.excludedApps.isEmpty()) return migratedConfig;
    try {
        Json root = parseJsonText(migratedConfig);
        if (!root.is_object()) return migratedConfig;
        if (options.killSwitch) {
            // A tunnel the rules can name.
            nameTunnel(root, platform);
            // The core's own sockets marked for the rules; only Linux has socket marks.
            if (platform == CorePlatform::linuxDesktop) {
                memberOf(root, "route", Json::value_t::object)["default_mark"] = killswitch::coreMark;
                keepCoreSocketsOutsideTheTunnel(root);
            }
        }
        sendExcludedDirect(root, options.excludedApps);
        return encode(root);
    } catch (const std::exception&) {
        return migratedConfig;
    }
}

QString fixedTunnelName(const CoreOptions& options) {
    if (!options.killSwitch) return {};
#ifdef Q_OS_MACOS
    return QString::fromLatin1(tunnelName(CorePlatform::macDesktop));
#else
    return QString::fromLatin1(tunnelName(CorePlatform::linuxDesktop));
#endif
}

QStringList resolveExcludedApps(const QStringList& excluded) {
    QStringList resolved;
    for (const QString& app : excluded) {
        const QString real = app.contains(QLatin1Char('/')) ? QFileInfo(app).canonicalFilePath() : QString();
        resolved << (real.isEmpty() ? app : real);
    }
    return resolved;
}

std::string desktopCoreConfig(const std::string& config, const CoreOptions& options) {
    return desktopCoreConfig(config, options, ControlAccess());
}

std::string desktopCoreConfig(const std::string& config, const CoreOptions& options, const ControlAccess& access) {
    CoreOptions resolved = options;
    resolved.excludedApps = resolveExcludedApps(options.excludedApps);
    return applyCoreOptions(migrateSingboxConfig(config, access), resolved);
}

}  // namespace veltvpn
