/*
 * Reads server locations from loosely typed JSON: every member is turned into text whatever its
 * type, and absent or null members keep the struct's defaults.
 */
#include "models/server_location.h"

namespace veltvpn {

// A string gives its content without quotes; any other value gives compact JSON, so the number 7
// becomes "7" and true becomes "true".
QString jsonValueText(const nlohmann::ordered_json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

namespace {

QString textMember(const nlohmann::ordered_json& object, const char* name, const QString& fallback) {
    auto it = object.find(name);
    // Null counts as absent, so "flag": null keeps the default flag.
    if (it == object.end() || it->is_null()) return fallback;
    return jsonValueText(*it);
}

}  // namespace

ServerLocation ServerLocation::fromJson(const nlohmann::ordered_json& object) {
    ServerLocation location;
    // A value that is not an object gives a location with empty tag, country and city and the
    // default flag.
    if (!object.is_object()) return location;
    location.tag = textMember(object, "tag", location.tag);
    location.country = textMember(object, "country", location.country);
    location.city = textMember(object, "city", location.city);
    location.flag = textMember(object, "flag", location.flag);
    return location;
}

QList<ServerLocation> ServerLocation::listFromJson(const nlohmann::ordered_json& value) {
    QList<ServerLocation> locations;
    if (!value.is_array()) return locations;
    for (const auto& element : value) {
        // Array elements that are not objects are dropped rather than turned into empty locations.
        if (element.is_object()) locations.append(fromJson(element));
    }
    return locations;
}

}  // namespace veltvpn
