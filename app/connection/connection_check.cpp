/*
 * Turns the exit address the backend saw into a verdict by matching it against the nodes'
 * addresses, then picks that verdict's localized title and body.
 */
#include "connection/connection_check.h"

#include "l10n/app_localizations.h"

namespace veltvpn {

ConnectionVerdict connectionVerdict(const std::optional<QString>& exitIp, const QSet<QString>& nodeIps) {
    if (!exitIp) return ConnectionVerdict::noResponse;
    if (nodeIps.contains(*exitIp)) return ConnectionVerdict::protectedTraffic;
    return ConnectionVerdict::trafficOutside;
}

VerdictTexts verdictTexts(ConnectionVerdict verdict, const AppLocalizations& texts, const QString& exitIp,
                          qint64 elapsedMs) {
    switch (verdict) {
    case ConnectionVerdict::protectedTraffic:
        return {texts.checkProtectedTitle(), texts.checkProtectedBody(exitIp, elapsedMs)};
    case ConnectionVerdict::trafficOutside: return {texts.checkOutsideTitle(), texts.checkOutsideBody(exitIp)};
    case ConnectionVerdict::noResponse: return {texts.checkNoResponseTitle(), texts.checkNoResponseBody()};
    }
    // Reached only with a value outside the enum, which gives empty texts.
    return {};
}

}  // namespace veltvpn
