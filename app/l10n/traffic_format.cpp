/*
 * Turns byte counts and second counts into short display text: sizes climb through the table's
 * units in steps of 1000, rates add the table's per-second suffix, and durations read as hours,
 * minutes and seconds.
 */
#include "l10n/traffic_format.h"

#include "l10n/app_localizations.h"

#include <QLocale>

#include <algorithm>

namespace veltvpn {

QString sizeText(qint64 bytes, const AppLocalizations& texts) {
    const QStringList units = texts.byteUnits();
    QLocale locale(texts.languageCode());
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    double value = static_cast<double>(std::max<qint64>(bytes, 0));
    int unit = 0;
    // The 999.5 bound moves up any value that would round to 1000: 999600 bytes pass twice, giving
    // 0.9996 of the third unit, printed "1.0".
    while (value >= 999.5 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    // Rounded once, so that 9.96 kB reads "10 kB", not "10.0 kB".
    const bool decimal = unit > 0 && value < 9.95;
    const QString number = locale.toString(value, 'f', decimal ? 1 : 0);
    return number + QChar(0x00A0) + units.value(unit);
}

QString rateText(qint64 bytesPerSecond, const AppLocalizations& texts) {
    return sizeText(bytesPerSecond, texts) + texts.perSecond();
}

QString durationText(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    // Hours never wrap at a day: 93784 s gives "26:03:04".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace veltvpn
