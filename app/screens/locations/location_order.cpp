#include "screens/locations/location_order.h"

#include <QHash>
#include <QRegularExpression>

namespace veltvpn {

QString countryKey(const QString& country) {
    static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    return QString(country).remove(trailingGroup).trimmed();
}

QList<ServerLocation> groupByCountry(const QList<ServerLocation>& locations) {
    // A group per key, opened in order of first appearance.
    QList<QList<ServerLocation>> groups;
    QHash<QString, qsizetype> groupOf;
    for (const ServerLocation& location : locations) {
        const QString key = countryKey(location.country);
        auto found = groupOf.constFind(key);
        if (found == groupOf.constEnd()) {
            found = groupOf.insert(key, groups.size());
            groups.append(QList<ServerLocation>());
        }
        groups[*found].append(location);
    }
    // All groups one after the other.
    QList<ServerLocation> ordered;
    ordered.reserve(locations.size());
    for (const QList<ServerLocation>& group : groups) ordered.append(group);
    return ordered;
}

}  // namespace veltvpn
