/*
 * Evaluates the rules that killSwitchRules builds against sample packets through allowingRule,
 * which returns the rule that lets a packet through or nothing for a drop. Each table case gives
 * the expected "why" of the allowing rule with the local network blocked and with it allowed,
 * where nullptr means a drop. The helper functions start from one TCP packet and vary its mark,
 * reply flag, UDP ports or ICMPv6 type. A final test shows that the tunnel name and core mark come
 * from the configuration given.
 */
#include "services/firewall/kill_switch_rules.h"

#include <gtest/gtest.h>

namespace veltvpn {
namespace {

using enum TrafficDirection;
using enum IpFamily;

struct Case {
    const char* name;
    PacketSample packet;
    const char* withoutLan;  // the allowing rule's comment, or nullptr for a drop
    // Same meaning as withoutLan, for rules built with allowLocalNetwork true.
    const char* withLan;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Baseline packet with remote port 443 and local port 40000; protocol is not set here, and the udp
// and icmpv6 helpers overwrite it.
PacketSample tcp(TrafficDirection direction, IpFamily family, const char* interfaceName, const char* remote) {
    PacketSample packet;
    packet.direction = direction;
    packet.family = family;
    packet.interfaceName = QString::fromLatin1(interfaceName);
    packet.remoteAddress = QString::fromLatin1(remote);
    packet.remotePort = 443;
    packet.localPort = 40000;
    return packet;
}

// Takes and returns the packet by value, so it can wrap a tcp() call in place.
PacketSample marked(PacketSample packet, std::uint32_t mark) {
    packet.mark = mark;
    return packet;
}

PacketSample reply(PacketSample packet) {
    packet.reply = true;
    return packet;
}

// local and remote are the packet's own ports; udp(out, ipv4, 68, 67, ...) is the DHCP client
// sending to the server port.
PacketSample udp(TrafficDirection direction, IpFamily family, std::uint16_t local, std::uint16_t remote,
                 const char* address) {
    PacketSample packet = tcp(direction, family, "eth0", address);
    packet.protocol = IpProtocol::udp;
    packet.localPort = local;
    packet.remotePort = remote;
    return packet;
}

// Always on eth0 with the link-local peer fe80::1; only the ICMPv6 type varies.
PacketSample icmpv6(TrafficDirection direction, const char* type) {
    PacketSample packet = tcp(direction, ipv6, "eth0", "fe80::1");
    packet.protocol = IpProtocol::icmpv6;
    packet.icmpType = QString::fromLatin1(type);
    return packet;
}

class KillSwitchRules : public testing::TestWithParam<Case> {};

TEST_P(KillSwitchRules, AllowOrDrop) {
    for (bool lan : {false, true}) {
        const auto rules = killSwitchRules({.tunnelInterface = QStringLiteral("veltvpn0"), .allowLocalNetwork = lan});
        const std::optional<FirewallRule> allowed = allowingRule(rules, GetParam().packet);
        const char* expected = lan ? GetParam().withLan : GetParam().withoutLan;
        // Labels any failure with the variant that produced it.
        SCOPED_TRACE(lan ? "local network allowed" : "local network blocked");
        if (expected) {
            ASSERT_TRUE(allowed.has_value());
            EXPECT_EQ(allowed->why, QString::fromLatin1(expected));
        } else {
            // gtest builds the streamed message only on failure, which here means a rule exists,
            // so allowed is non-empty there.
            EXPECT_FALSE(allowed.has_value()) << allowed->why.toStdString();
        }
    }
}

// Any mark other than the configured core mark; shows that carrying some mark does not by itself
// let a packet through.
constexpr std::uint32_t otherMark = 0x1;

INSTANTIATE_TEST_SUITE_P(
    Packets, KillSwitchRules,
    testing::Values(
        Case{"LoopbackOutV4", tcp(out, ipv4, "lo", "127.0.0.1"), "loopback", "loopback"},
        Case{"LoopbackInV6", tcp(in, ipv6, "lo", "::1"), "loopback", "loopback"},
        Case{"TunnelOutV4", tcp(out, ipv4, "veltvpn0", "93.184.216.34"), "tunnel", "tunnel"},
        Case{"TunnelOutV6", tcp(out, ipv6, "veltvpn0", "2606:2800::1"), "tunnel", "tunnel"},
        Case{"TunnelInV4", tcp(in, ipv4, "veltvpn0", "93.184.216.34"), "tunnel", "tunnel"},
        Case{"CoreMarkedOutV4", marked(tcp(out, ipv4, "eth0", "203.0.113.7"), killswitch::coreMark), "core", "core"},
        Case{"CoreMarkedOutV6", marked(tcp(out, ipv6, "eth0", "2001:db8::7"), killswitch::coreMark), "core", "core"},
        Case{"OtherMarkDroppedV4", marked(tcp(out, ipv4, "eth0", "203.0.113.7"), otherMark), nullptr, nullptr},
        Case{"PlainOutV4Dropped", tcp(out, ipv4, "eth0", "203.0.113.7"), nullptr, nullptr},
        Case{"PlainOutV6Dropped", tcp(out, ipv6, "eth0", "2001:db8::7"), nullptr, nullptr},
        Case{"LookalikeInterfaceDropped", tcp(out, ipv4, "veltvpn01", "203.0.113.7"), nullptr, nullptr},
        Case{"UnsolicitedInV4Dropped", tcp(in, ipv4, "eth0", "203.0.113.7"), nullptr, nullptr},
        Case{"UnsolicitedInV6Dropped", tcp(in, ipv6, "eth0", "2001:db8::7"), nullptr, nullptr},
        Case{"ReplyInV4", reply(tcp(in, ipv4, "eth0", "203.0.113.7")), "replies", "replies"},
        Case{"ReplyInV6", reply(tcp(in, ipv6, "eth0", "2001:db8::7")), "replies", "replies"},
        Case{"DhcpDiscoverOut", udp(out, ipv4, 68, 67, "255.255.255.255"), "DHCP", "DHCP"},
        Case{"DhcpOfferIn", udp(in, ipv4, 68, 67, "192.168.1.1"), "DHCP", "DHCP"},
        Case{"DhcpWrongWayDropped", udp(out, ipv4, 67, 68, "203.0.113.7"), nullptr, nullptr},
        Case{"DhcpPortsOverV6Dropped", udp(out, ipv6, 68, 67, "2001:db8::7"), nullptr, nullptr},
        Case{"Dhcp6SolicitOut", udp(out, ipv6, 546, 547, "ff02::1:2"), "DHCPv6", "DHCPv6"},
        Case{"Dhcp6ReplyIn", udp(in, ipv6, 546, 547, "fe80::1"), "DHCPv6", "DHCPv6"},
        Case{"NeighbourSolicitOut", icmpv6(out, "nd-neighbor-solicit"), "IPv6 router and neighbour discovery",
             "IPv6 router and neighbour discovery"},
        Case{"RouterAdvertIn", icmpv6(in, "nd-router-advert"), "IPv6 router and neighbour discovery",
             "IPv6 router and neighbour discovery"},
        Case{"EchoV6OnLinkOnlyWithLan", icmpv6(out, "echo-request"), nullptr, "local network"},
        Case{"PublicDnsOutDropped", udp(out, ipv4, 40000, 53, "8.8.8.8"), nullptr, nullptr},
        Case{"Lan10Out", tcp(out, ipv4, "eth0", "10.1.2.3"), nullptr, "local network"},
        Case{"Lan172Out", tcp(out, ipv4, "eth0", "172.31.255.1"), nullptr, "local network"},
        Case{"Lan192In", tcp(in, ipv4, "eth0", "192.168.0.10"), nullptr, "local network"},
        Case{"LinkLocalV4Out", tcp(out, ipv4, "eth0", "169.254.1.1"), nullptr, "local network"},
        Case{"MdnsOut", udp(out, ipv4, 5353, 5353, "224.0.0.251"), nullptr, "local network"},
        Case{"SsdpOut", udp(out, ipv4, 40000, 1900, "239.255.255.250"), nullptr, "local network"},
        Case{"UlaV6Out", tcp(out, ipv6, "eth0", "fd00::10"), nullptr, "local network"},
        Case{"LinkLocalV6In", tcp(in, ipv6, "eth0", "fe80::10"), nullptr, "local network"},
        Case{"JustOutside172Dropped", tcp(out, ipv4, "eth0", "172.32.0.1"), nullptr, nullptr},
        Case{"CarrierNatIsNotLan", tcp(out, ipv4, "eth0", "100.64.0.1"), nullptr, nullptr},
        Case{"PublicV6NotLan", tcp(out, ipv6, "eth0", "2001:db8::10"), nullptr, nullptr},
        Case{"OtherMulticastDropped", udp(out, ipv4, 40000, 5000, "239.1.1.1"), nullptr, nullptr}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With utun225 and mark 0x42 configured, the default tunnel name and killswitch::coreMark no
// longer let packets through.
TEST(KillSwitchRules, NamesTheTunnelAndMarkItIsGiven) {
    const auto rules = killSwitchRules({.tunnelInterface = QStringLiteral("utun225"), .coreMark = 0x42});
    EXPECT_TRUE(allowingRule(rules, tcp(out, ipv4, "utun225", "203.0.113.7")).has_value());
    EXPECT_FALSE(allowingRule(rules, tcp(out, ipv4, "veltvpn0", "203.0.113.7")).has_value());
    EXPECT_TRUE(allowingRule(rules, marked(tcp(out, ipv4, "eth0", "203.0.113.7"), 0x42)).has_value());
    EXPECT_FALSE(allowingRule(rules, marked(tcp(out, ipv4, "eth0", "203.0.113.7"), killswitch::coreMark)).has_value());
}

}  // namespace
}  // namespace veltvpn
