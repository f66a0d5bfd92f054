/*
 * Writes a list of FirewallRule as firewall text: an nftables script for the program's own inet
 * table, or pf anchor rules. nftablesText builds one output and one input chain with policy drop,
 * each rule becoming an accept line made from its set fields. pfAnchorText writes "pass quick"
 * lines and closes with a final block. Both keep the list's order, so the first matching rule
 * decides, as allowingRule does.
 */
#include "services/firewall/kill_switch_text.h"

#include <QHash>

namespace veltvpn {

namespace {

const QString table = QStringLiteral("table inet ") + QLatin1String(killswitch::nftTable);

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// One item is written bare and several go in braces, e.g. {a, b} gives "{ a, b }".
QString nftSet(const QStringList& items) {
    if (items.size() == 1) return items.first();
    return QStringLiteral("{ ") + items.join(QStringLiteral(", ")) + QStringLiteral(" }");
}

QString nftFamily(IpFamily family) {
    return family == IpFamily::ipv4 ? QStringLiteral("ipv4") : QStringLiteral("ipv6");
}

QString nftRule(const FirewallRule& rule) {
    const bool out = rule.direction == TrafficDirection::out;
    QStringList parts;
    if (!rule.interfaceName.isEmpty())
        parts << (out ? QStringLiteral("oifname ") : QStringLiteral("iifname ")) + quoted(rule.interfaceName);
    // The mark is written as eight hex digits, e.g. 255 gives "meta mark 0x000000ff".
    if (rule.mark) parts << QStringLiteral("meta mark 0x%1").arg(*rule.mark, 8, 16, QLatin1Char('0'));
    if (rule.replyOnly) parts << QStringLiteral("ct state established,related");
    // The family is written as nfproto only when there are no networks, because an ip or ip6
    // address match already limits the family. The IPv4 DHCP rule out gives `meta nfproto ipv4 udp
    // sport 68 udp dport 67 accept comment "DHCP"`.
    if (rule.family && rule.remoteNetworks.isEmpty()) parts << QStringLiteral("meta nfproto ") + nftFamily(*rule.family);
    if (!rule.remoteNetworks.isEmpty()) {
        const QString ip = rule.family == IpFamily::ipv6 ? QStringLiteral("ip6") : QStringLiteral("ip");
        // The remote side is the destination of outgoing packets and the source of incoming ones.
        parts << ip + (out ? QStringLiteral(" daddr ") : QStringLiteral(" saddr ")) + nftSet(rule.remoteNetworks);
    }
    if (rule.protocol == IpProtocol::icmpv6) parts << QStringLiteral("icmpv6 type ") + nftSet(rule.icmpTypes);
    if (rule.protocol == IpProtocol::udp) {
        // Ports swap with direction, so the same DHCP rule incoming gives "udp dport 68 udp sport
        // 67".
        const QString local = out ? QStringLiteral("sport") : QStringLiteral("dport");
        const QString remote = out ? QStringLiteral("dport") : QStringLiteral("sport");
        if (rule.localPort) parts << QStringLiteral("udp ") + local + QLatin1Char(' ') + QString::number(*rule.localPort);
        if (rule.remotePort) parts << QStringLiteral("udp ") + remote + QLatin1Char(' ') + QString::number(*rule.remotePort);
    }
    parts << QStringLiteral("accept comment ") + quoted(rule.why);
    return parts.join(QLatin1Char(' '));
}

QString nftChain(const std::vector<FirewallRule>& rules, TrafficDirection direction) {
    const bool out = direction == TrafficDirection::out;
    // Each chain hooks the filter at priority 0 with policy drop, so whatever no line accepts is
    // dropped. Only the rules of the chain's own direction are written into it.
    QString text = QStringLiteral("\tchain ") + (out ? QStringLiteral("output") : QStringLiteral("input")) +
                   QStringLiteral(" {\n\t\ttype filter hook ") + (out ? QStringLiteral("output") : QStringLiteral("input")) +
                   QStringLiteral(" priority 0; policy drop;\n");
    for (const FirewallRule& rule : rules) {
        if (rule.direction == direction) text += QStringLiteral("\t\t") + nftRule(rule) + QLatin1Char('\n');
    }
    return text + QStringLiteral("\t}\n");
}

QString pfRule(const FirewallRule& rule) {
    const bool out = rule.direction == TrafficDirection::out;
    QStringList parts{QStringLiteral("pass"), out ? QStringLiteral("out") : QStringLiteral("in"), QStringLiteral("quick")};
    if (!rule.interfaceName.isEmpty()) parts << QStringLiteral("on ") + rule.interfaceName;
    if (rule.family) parts << (*rule.family == IpFamily::ipv4 ? QStringLiteral("inet") : QStringLiteral("inet6"));
    if (rule.protocol == IpProtocol::udp) parts << QStringLiteral("proto udp");
    if (rule.protocol == IpProtocol::icmpv6) parts << QStringLiteral("proto icmp6");
    // The core's sockets belong to root; pf matches a socket's user for TCP and UDP only.
    if (rule.mark) parts << QStringLiteral("proto { tcp udp }");
    const QString remote = rule.remoteNetworks.isEmpty() ? QStringLiteral("any") : nftSet(rule.remoteNetworks);
    const QString localPort = rule.localPort ? QStringLiteral(" port ") + QString::number(*rule.localPort) : QString();
    const QString remotePort = rule.remotePort ? QStringLiteral(" port ") + QString::number(*rule.remotePort) : QString();
    // "all" is used when there are no addresses or ports to name. The core rule comes out as "pass
    // out quick proto { tcp udp } all user root # core".
    if (rule.remoteNetworks.isEmpty() && !rule.localPort && !rule.remotePort) {
        parts << QStringLiteral("all");
    } else if (out) {
        // The IPv4 DHCP rule out gives "pass out quick inet proto udp from any port 68 to any port
        // 67 # DHCP".
        parts << QStringLiteral("from any") + localPort << QStringLiteral("to ") + remote + remotePort;
    } else {
        // Incoming rules swap the sides: the remote networks and port are the source, the local
        // port the destination. DHCP in gives "from any port 67 to any port 68".
        parts << QStringLiteral("from ") + remote + remotePort << QStringLiteral("to any") + localPort;
    }
    if (rule.mark) parts << QStringLiteral("user root");
    if (rule.protocol == IpProtocol::icmpv6) {
        static const QHash<QString, QString> pfTypes{{QStringLiteral("nd-router-solicit"), QStringLiteral("routersol")},
                                                     {QStringLiteral("nd-router-advert"), QStringLiteral("routeradv")},
                                                     {QStringLiteral("nd-neighbor-solicit"), QStringLiteral("neighbrsol")},
                                                     {QStringLiteral("nd-neighbor-advert"), QStringLiteral("neighbradv")}};
        QStringList types;
        // nft type names are mapped to pf's; a name without a mapping is written unchanged.
        for (const QString& type : rule.icmpTypes) types << pfTypes.value(type, type);
        parts << QStringLiteral("icmp6-type ") + nftSet(types);
    }
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" # ") + rule.why;
}

}  // namespace

// The whole table is replaced, so rules from an earlier engage never stay beside the new ones.
QString nftablesText(const std::vector<FirewallRule>& rules) {
    // Created empty first, so that the delete never fails; the three lines are one transaction.
    return table + QStringLiteral(" {}\ndelete ") + table + QLatin1Char('\n') + table + QStringLiteral(" {\n") +
           nftChain(rules, TrafficDirection::out) + nftChain(rules, TrafficDirection::in) + QStringLiteral("}\n");
}

// The same two lines without the recreation, so the table is gone afterwards whether or not it
// existed.
QString nftablesRemovalText() {
    return table + QStringLiteral(" {}\ndelete ") + table + QLatin1Char('\n');
}

QString pfAnchorText(const std::vector<FirewallRule>& rules) {
    QString text;
    for (const FirewallRule& rule : rules) {
        if (rule.replyOnly) continue;  // pf keeps state for every pass rule
        text += pfRule(rule) + QLatin1Char('\n');
    }
    // Every pass is quick, so a packet stops at the first pass it matches. The final block drops
    // the rest in both directions, as the nft drop policy does.
    return text + QStringLiteral("block drop quick all # the rest\n");
}

}  // namespace veltvpn
