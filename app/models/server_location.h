#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace veltvpn {

// One selectable exit location of the tunnel.
struct ServerLocation {
    QString tag;      // the core outbound that carries this location
    QString country;
    QString city;
    QString flag = QStringLiteral("🌐");

    // Lenient: every member is taken as text whatever its JSON type; absent or null gives the default.
    static ServerLocation fromJson(const nlohmann::ordered_json& object);
    // A value that is not an array gives the empty list; elements that are not objects are skipped.
    static QList<ServerLocation> listFromJson(const nlohmann::ordered_json& value);

    bool operator==(const ServerLocation&) const = default;
};

// The text form of any JSON value: a string's own content, anything else as compact JSON.
QString jsonValueText(const nlohmann::ordered_json& value);

}  // namespace veltvpn
