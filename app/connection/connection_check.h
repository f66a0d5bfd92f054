#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace veltvpn {

class AppLocalizations;

// What the connection check makes of the exit address the backend saw.
enum class ConnectionVerdict {
    protectedTraffic,  // the address is one of the profile's nodes
    trafficOutside,    // some other address: the traffic leaves past the tunnel
    noResponse,        // no address came back
};

// No address: no response; an address among `nodeIps`: protected; any other: traffic outside.
ConnectionVerdict connectionVerdict(const std::optional<QString>& exitIp, const QSet<QString>& nodeIps);

struct VerdictTexts {
    QString title;
    QString body;
};

// The dialog texts of a verdict in the given language; `exitIp` as received ("" for no response),
// `elapsedMs` the whole milliseconds the check took.
VerdictTexts verdictTexts(ConnectionVerdict verdict, const AppLocalizations& texts, const QString& exitIp,
                          qint64 elapsedMs);

}  // namespace veltvpn
