#pragma once

#include <QDateTime>
#include <QString>

namespace veltvpn {

// The date of `moment` as the language's standard "year, abbreviated month, day" form
// ("Mar 7, 2026", "7 мар. 2026 г.", "2026年3月7日"), in the time base the value carries.
QString formatShortDate(const QDateTime& moment, const QString& languageCode);

}  // namespace veltvpn
