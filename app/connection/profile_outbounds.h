#pragma once

#include <QMap>
#include <QSet>
#include <QString>

namespace veltvpn {

// Where a node of the profile listens, for a TCP ping.
struct NodeEndpoint {
    QString server;
    quint16 port = 0;

    bool operator==(const NodeEndpoint&) const = default;
};

// Outbound tag -> (server, port) of the profile's core configuration: every outbound object with a
// tag, a non-empty server and an integer server_port that is a TCP port (1-65535); a later outbound
// of the same tag replaces an earlier one. Text that is not such a configuration gives none.
QMap<QString, NodeEndpoint> nodeEndpoints(const QString& configText);

// The "server" texts of the profile's "vless" outbounds (type compared exactly): the addresses that
// count as the service's own when the exit address is checked. Compared as texts: a node given by
// host name never matches an IP address.
QSet<QString> nodeIps(const QString& configText);

}  // namespace veltvpn
