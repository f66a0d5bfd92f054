#pragma once

#include "models/server_location.h"

#include <QList>
#include <QString>

namespace veltvpn {

// The country a location belongs to: its country without a trailing parenthesised part
// ("Germany (Frankfurt)" → "Germany").
QString countryKey(const QString& country);

// Brings the locations of one country together, countries in the order they first occur, each country's
// locations in the given order. Adds no headings; titles stay as they are. Countries are told apart by
// the backend's names, not the names shown: those are the same in every interface language, so a
// language switch never reorders the list, and a location without a flag has no other name.
QList<ServerLocation> groupByCountry(const QList<ServerLocation>& locations);

}  // namespace veltvpn
