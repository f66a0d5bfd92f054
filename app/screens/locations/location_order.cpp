/*
 * Reorders locations so that those sharing a country key sit together, keeping the order in which
 * countries first appear and the input order within each country. Example: Germany A, Netherlands,
 * Germany B becomes Germany A, Germany B, Netherlands.
 */
#include "screens/locations/location_order.h"

#include "l10n/country_names.h"

#include <QHash>

namespace veltvpn {

QString countryKey(const QString& country) { return splitCountryText(country).country; }

QList<ServerLocation> groupByCountry(const QList<ServerLocation>& locations) {
    // A group per key, opened in order of first appearance.
    QList<QList<ServerLocation>> groups;
    // Maps each key to the index of its group in groups.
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
