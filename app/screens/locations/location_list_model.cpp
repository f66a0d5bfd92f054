/*
 * Keeps the list's rows as one vector of tiles, beside the locations they were built from: the
 * automatic row sits at index 0 and location i at index i + 1. setRows rebuilds everything with a
 * model reset. setSelectedTag and setLatencies go through _update, which recomputes each tile and
 * reports only the span that changed. data serves the title and a spoken summary of the row.
 */
#include "screens/locations/location_list_model.h"

#include "l10n/country_names.h"
#include "views/flag_text.h"

namespace veltvpn {

void LocationListModel::setRows(const QString& languageCode, const QString& autoTitle, const QString& autoSubtitle,
                                const QList<ServerLocation>& locations, const std::optional<QString>& selectedTag,
                                const QMap<QString, int>& latencies) {
    std::vector<LocationTile> tiles;
    tiles.reserve(static_cast<std::size_t>(locations.size()) + 1);
    // The automatic row never shows latency, and it is selected exactly when no tag is chosen.
    tiles.push_back({QStringLiteral("⚡"), autoTitle, autoSubtitle, !selectedTag, false, std::nullopt});
    for (const ServerLocation& location : locations) {
        const auto latency = latencies.constFind(location.tag);
        tiles.push_back({flagText(location.flag), countryName(location, languageCode), location.city,
                         selectedTag == location.tag, true,
                         latency == latencies.constEnd() ? std::nullopt : std::optional(*latency)});
    }
    // The same rows again (a profile refresh without news): the list keeps its place.
    if (tiles == _tiles && locations == _locations) return;
    // Locations are compared as well, because tiles keep no tag: two servers with the same display
    // text but different tags must still cause a reset.
    beginResetModel();
    _locations = locations;
    _tiles = std::move(tiles);
    endResetModel();
}

template <class Change>
void LocationListModel::_update(Change change) {
    // One dataChanged covers the first to the last changed row, unchanged rows between them
    // included: if rows 2 and 5 change, rows 2 to 5 are reported.
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < _tiles.size(); ++i) {
        LocationTile next = _tiles[i];
        change(i, next);
        if (next == _tiles[i]) continue;
        _tiles[i] = std::move(next);
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    if (first >= 0) Q_EMIT dataChanged(index(first), index(last));
}

void LocationListModel::setSelectedTag(const std::optional<QString>& tag) {
    _update([&](std::size_t i, LocationTile& tile) {
        // Row i stands for location i − 1; row 0 is selected only when no tag is given.
        tile.selected = i == 0 ? !tag : tag == _locations[static_cast<qsizetype>(i - 1)].tag;
    });
}

void LocationListModel::setLatencies(const QMap<QString, int>& latencies) {
    _update([&](std::size_t i, LocationTile& tile) {
        // The automatic row never shows latency, so it is left unchanged.
        if (i == 0) return;
        const auto found = latencies.constFind(_locations[static_cast<qsizetype>(i - 1)].tag);
        tile.latency = found == latencies.constEnd() ? std::nullopt : std::optional(*found);
    });
}

std::optional<ServerLocation> LocationListModel::location(int row) const {
    // Row 0 (the automatic row) and any row past the last location give no location.
    if (row <= 0 || row > _locations.size()) return std::nullopt;
    return _locations[row - 1];
}

QStringList LocationListModel::tags() const {
    QStringList tags;
    tags.reserve(_locations.size());
    for (const ServerLocation& location : _locations) tags << location.tag;
    return tags;
}

int LocationListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(_tiles.size());
}

QVariant LocationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LocationTile& row = tile(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole: {
        // Read out as seen: title, city and what the end of the row says.
        QStringList parts{row.title};
        if (!row.subtitle.isEmpty()) parts << row.subtitle;
        const LocationTile::Trailing trailing = row.trailing();
        if (!trailing.text.isEmpty()) parts << trailing.text;
        // A selected row's trailing part is the mark, which has no text, so the check sign is
        // added in its place, giving title, city, ✓.
        if (row.selected) parts << QStringLiteral("✓");
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

}  // namespace veltvpn
