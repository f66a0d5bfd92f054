#pragma once

#include "models/server_location.h"
#include "screens/locations/location_tile.h"

#include <QAbstractListModel>
#include <QMap>

#include <optional>
#include <vector>

namespace veltvpn {

// The rows of the locations list: the automatic choice first, then the locations in the order given.
// Latency and selection updates touch only the rows whose look changes, so a stream of ping results
// repaints one row at a time however long the list.
class LocationListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Location titles name their country in the interface language `languageCode`.
    void setRows(const QString& languageCode, const QString& autoTitle, const QString& autoSubtitle,
                 const QList<ServerLocation>& locations, const std::optional<QString>& selectedTag,
                 const QMap<QString, int>& latencies);
    // Marks the row whose tag matches; none marks the automatic row.
    void setSelectedTag(const std::optional<QString>& tag);
    void setLatencies(const QMap<QString, int>& latencies);

    const LocationTile& tile(int row) const { return _tiles[static_cast<std::size_t>(row)]; }
    // The location behind a row; none for the automatic row.
    std::optional<ServerLocation> location(int row) const;
    // Every location's tag in display order.
    QStringList tags() const;
    int locationCount() const { return static_cast<int>(_locations.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // Applies `change` to every tile and reports the rows that changed as one range.
    template <class Change>
    void _update(Change change);

    QList<ServerLocation> _locations;
    std::vector<LocationTile> _tiles;  // the automatic row, then one per location
};

}  // namespace veltvpn
