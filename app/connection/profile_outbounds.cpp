#include "connection/profile_outbounds.h"

#include "models/server_location.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace veltvpn {

namespace {

using Json = nlohmann::ordered_json;

// The "outbounds" array of a configuration text; empty when there is none.
Json outboundsOf(const QString& configText) {
    const Json config = Json::parse(configText.toStdString(), nullptr, false);
    if (!config.is_object()) return Json::array();
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array()) return Json::array();
    return *outbounds;
}

// A member converted to text; none when it is absent or null.
std::optional<QString> textMember(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return jsonValueText(*found);
}

// An integer that is a TCP port; out of range it would be cut down to another port and ping that.
std::optional<quint16> tcpPortOf(const Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    if (!value.is_number_unsigned() && value.get<qint64>() < 1) return std::nullopt;
    const quint64 port = value.get<quint64>();
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<quint16>(port);
}

}  // namespace

QMap<QString, NodeEndpoint> nodeEndpoints(const QString& configText) {
    QMap<QString, NodeEndpoint> endpoints;
    for (const Json& outbound : outboundsOf(configText)) {
        if (!outbound.is_object()) continue;
        const std::optional<QString> tag = textMember(outbound, "tag");
        const std::optional<QString> server = textMember(outbound, "server");
        const auto portMember = outbound.find("server_port");
        const std::optional<quint16> port =
            portMember == outbound.end() ? std::nullopt : tcpPortOf(*portMember);
        if (!tag || !server || server->isEmpty() || !port) continue;
        endpoints.insert(*tag, NodeEndpoint{*server, *port});
    }
    return endpoints;
}

QSet<QString> nodeIps(const QString& configText) {
    QSet<QString> addresses;
    for (const Json& outbound : outboundsOf(configText)) {
        if (!outbound.is_object()) continue;
        const auto type = outbound.find("type");
        if (type == outbound.end() || !type->is_string() || type->get_ref<const std::string&>() != "vless") continue;
        if (const std::optional<QString> server = textMember(outbound, "server")) addresses.insert(*server);
    }
    return addresses;
}

}  // namespace veltvpn
