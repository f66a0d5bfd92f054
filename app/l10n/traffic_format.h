#pragma once

#include <QString>
#include <QtGlobal>

namespace veltvpn {

class AppLocalizations;

// A size in decimal units that grow with it, in the table's language and decimal mark: one decimal
// below ten of a unit, whole numbers above ("0 B", "9.5 kB", "120 kB", "2,1 МБ").
QString sizeText(qint64 bytes, const AppLocalizations& texts);
// The same as a rate: "2.1 MB/s", "120 КБ/с".
QString rateText(qint64 bytesPerSecond, const AppLocalizations& texts);
// Hours, minutes and seconds as a clock shows them: "0:04:05", "26:00:00".
QString durationText(qint64 seconds);

}  // namespace veltvpn
