#include "screens/settings/version_compare.h"

#include <QRegularExpression>
#include <QStringList>

namespace veltvpn {

namespace {

qint64 partNumber(const QString& part) {
    static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
    QString digits = part;
    digits.remove(nonDigit);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    return ok ? value : 0;
}

}  // namespace

bool _isNewer(const QString& latest, const QString& installed) {
    // Split each text into parts at every dot.
    const QStringList latestParts = latest.split(QLatin1Char('.'));
    const QStringList installedParts = installed.split(QLatin1Char('.'));
    // Compare latest's parts in order; installed lacks a part: it counts as 0.
    for (qsizetype i = 0; i < latestParts.size(); ++i) {
        const qint64 b = partNumber(latestParts[i]);
        const qint64 a = i < installedParts.size() ? partNumber(installedParts[i]) : 0;
        if (a != b) return b > a;
    }
    // Equal over latest's parts.
    return false;
}

}  // namespace veltvpn
