/*
 * Builds the kill switch as an ordered list of allow rules and checks sample packets against such
 * a list. killSwitchRules writes, for outgoing and then incoming traffic: loopback, tunnel, the
 * core's mark or established replies, DHCP, DHCPv6 and neighbour discovery, plus the private
 * ranges when allowed. Small helpers each fill one FirewallRule and leave every other field as a
 * wildcard. allowingRule walks the list in order and returns the first rule whose set fields all
 * match, as the rendered accept rules followed by a drop do.
 */
#include "services/firewall/kill_switch_rules.h"

#include <QHostAddress>

#include <algorithm>

namespace veltvpn {

namespace {

// The machine is the client in both directions, so the client port is always the local port and
// the server port the remote one.
constexpr std::uint16_t dhcpClientPort = 68;
constexpr std::uint16_t dhcpServerPort = 67;
constexpr std::uint16_t dhcp6ClientPort = 546;
constexpr std::uint16_t dhcp6ServerPort = 547;

// Router and neighbour discovery: without them IPv6 cannot even find the local router.
const QStringList neighbourDiscovery{QStringLiteral("nd-router-solicit"), QStringLiteral("nd-router-advert"),
                                     QStringLiteral("nd-neighbor-solicit"), QStringLiteral("nd-neighbor-advert")};

FirewallRule rule(QString why, TrafficDirection direction) {
    FirewallRule made;
    made.why = std::move(why);
    made.direction = direction;
    return made;
}

FirewallRule onInterface(QString why, TrafficDirection direction, QString interfaceName) {
    FirewallRule made = rule(std::move(why), direction);
    made.interfaceName = std::move(interfaceName);
    return made;
}

FirewallRule dhcp(QString why, TrafficDirection direction, IpFamily family, std::uint16_t client,
                  std::uint16_t server) {
    FirewallRule made = rule(std::move(why), direction);
    made.family = family;
    made.protocol = IpProtocol::udp;
    made.localPort = client;
    made.remotePort = server;
    return made;
}

FirewallRule discovery(TrafficDirection direction) {
    FirewallRule made = rule(QStringLiteral("IPv6 router and neighbour discovery"), direction);
    made.family = IpFamily::ipv6;
    made.protocol = IpProtocol::icmpv6;
    made.icmpTypes = neighbourDiscovery;
    return made;
}

FirewallRule localNetwork(TrafficDirection direction, IpFamily family) {
    FirewallRule made = rule(QStringLiteral("local network"), direction);
    made.family = family;
    made.remoteNetworks = localNetworks(family);
    return made;
}

// An address that does not parse, the empty string included, is in no network, so a rule with
// networks never matches it.
bool inAnyNetwork(const QString& address, const QStringList& networks) {
    const QHostAddress host(address);
    if (host.isNull()) return false;
    return std::any_of(networks.cbegin(), networks.cend(), [&host](const QString& network) {
        return host.isInSubnet(QHostAddress::parseSubnet(network));
    });
}

// Unset optionals and empty lists are wildcards. Example: the outgoing DHCP rule matches an
// outgoing IPv4 UDP packet with local port 68 and remote port 67 on any interface, whatever its
// mark.
bool matches(const FirewallRule& rule, const PacketSample& packet) {
    if (rule.direction != packet.direction) return false;
    if (rule.family && *rule.family != packet.family) return false;
    if (!rule.interfaceName.isEmpty() && rule.interfaceName != packet.interfaceName) return false;
    if (rule.mark && *rule.mark != packet.mark) return false;
    // The optionals are compared whole. A TCP packet (no protocol) never matches a rule set to udp
    // or icmpv6, but it does match a rule without a protocol.
    if (rule.protocol && rule.protocol != packet.protocol) return false;
    if (rule.localPort && *rule.localPort != packet.localPort) return false;
    if (rule.remotePort && *rule.remotePort != packet.remotePort) return false;
    if (!rule.icmpTypes.isEmpty() && !rule.icmpTypes.contains(packet.icmpType)) return false;
    if (!rule.remoteNetworks.isEmpty() && !inAnyNetwork(packet.remoteAddress, rule.remoteNetworks)) return false;
    // A rule without replyOnly matches replies and new packets alike. Only the replies rule
    // insists on an existing connection.
    if (rule.replyOnly && !packet.reply) return false;
    return true;
}

}  // namespace

QStringList localNetworks(IpFamily family) {
    if (family == IpFamily::ipv4) {
        // The private and link-local ranges, then multicast and broadcast destinations so local
        // discovery works.
        return {QStringLiteral("10.0.0.0/8"),     QStringLiteral("172.16.0.0/12"), QStringLiteral("192.168.0.0/16"),
                QStringLiteral("169.254.0.0/16"), QStringLiteral("224.0.0.0/24"),  QStringLiteral("239.255.255.250/32"),
                QStringLiteral("255.255.255.255/32")};
    }
    // Link-local, unique local and link-scope multicast addresses.
    return {QStringLiteral("fe80::/10"), QStringLiteral("fc00::/7"), QStringLiteral("ff02::/16")};
}

std::vector<FirewallRule> killSwitchRules(const KillSwitchRuleOptions& options) {
    using enum TrafficDirection;
    std::vector<FirewallRule> rules;
    // All outgoing rules come before all incoming ones. Within a direction, the order below is the
    // order allowingRule and the renderers try them in.
    for (TrafficDirection direction : {out, in}) {
        // The machine talking to itself.
        rules.push_back(onInterface(QStringLiteral("loopback"), direction, options.loopbackInterface));
        // Everything that goes through the tunnel.
        rules.push_back(onInterface(QStringLiteral("tunnel"), direction, options.tunnelInterface));
        // Only outgoing packets are matched by the core's mark. Incoming packets of the core's
        // connections pass through the replies rule instead.
        if (direction == out) {
            // The core's own sockets (its connections to the nodes, its direct outbound, its DNS).
            FirewallRule core = rule(QStringLiteral("core"), out);
            core.mark = options.coreMark;
            rules.push_back(core);
        } else {
            // Answers to what was let out.
            FirewallRule replies = rule(QStringLiteral("replies"), in);
            replies.replyOnly = true;
            rules.push_back(replies);
        }
        // Getting an address on the local network.
        rules.push_back(dhcp(QStringLiteral("DHCP"), direction, IpFamily::ipv4, dhcpClientPort, dhcpServerPort));
        rules.push_back(dhcp(QStringLiteral("DHCPv6"), direction, IpFamily::ipv6, dhcp6ClientPort, dhcp6ServerPort));
        rules.push_back(discovery(direction));
        // The private ranges, only when the user allows the local network.
        if (options.allowLocalNetwork) {
            rules.push_back(localNetwork(direction, IpFamily::ipv4));
            rules.push_back(localNetwork(direction, IpFamily::ipv6));
        }
    }
    return rules;
}

// Returns a copy of the first match. Nothing means the packet is dropped, as the drop policy does.
std::optional<FirewallRule> allowingRule(const std::vector<FirewallRule>& rules, const PacketSample& packet) {
    for (const FirewallRule& rule : rules) {
        if (matches(rule, packet)) return rule;
    }
    return std::nullopt;
}

}  // namespace veltvpn
