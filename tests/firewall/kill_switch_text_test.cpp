/*
 * Pins the exact text rendered from kill-switch rules: nftablesText and nftablesRemovalText for
 * nftables, and pfAnchorText for a pf anchor. Whole-text comparisons fix the order and formatting
 * when the local network is blocked. Line-level tests show that allowing the local network only
 * adds lines commented "local network" and, in pf, places them before the final block.
 */
#include "services/firewall/kill_switch_text.h"

#include <gtest/gtest.h>

namespace veltvpn {
namespace {

// The loopback name defaults to "lo"; the pf tests pass "lo0".
std::vector<FirewallRule> rules(bool lan, const char* loopback = "lo") {
    return killSwitchRules({.tunnelInterface = QStringLiteral("veltvpn0"),
                            .loopbackInterface = QString::fromLatin1(loopback),
                            .allowLocalNetwork = lan});
}

TEST(NftablesText, WholeTableWithoutLocalNetwork) {
    // Declaring the empty table before deleting it lets the delete succeed whether or not the
    // table existed, so the full definition that follows starts fresh. Both chains have policy
    // drop, so an unmatched packet is dropped. The core mark rule appears only on output and the
    // replies rule only on input.
    const QString expected = QStringLiteral(
        "table inet veltvpn {}\n"
        "delete table inet veltvpn\n"
        "table inet veltvpn {\n"
        "\tchain output {\n"
        "\t\ttype filter hook output priority 0; policy drop;\n"
        "\t\toifname \"lo\" accept comment \"loopback\"\n"
        "\t\toifname \"veltvpn0\" accept comment \"tunnel\"\n"
        "\t\tmeta mark 0x00005676 accept comment \"core\"\n"
        "\t\tmeta nfproto ipv4 udp sport 68 udp dport 67 accept comment \"DHCP\"\n"
        "\t\tmeta nfproto ipv6 udp sport 546 udp dport 547 accept comment \"DHCPv6\"\n"
        "\t\tmeta nfproto ipv6 icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, "
        "nd-neighbor-advert } accept comment \"IPv6 router and neighbour discovery\"\n"
        "\t}\n"
        "\tchain input {\n"
        "\t\ttype filter hook input priority 0; policy drop;\n"
        "\t\tiifname \"lo\" accept comment \"loopback\"\n"
        "\t\tiifname \"veltvpn0\" accept comment \"tunnel\"\n"
        "\t\tct state established,related accept comment \"replies\"\n"
        "\t\tmeta nfproto ipv4 udp dport 68 udp sport 67 accept comment \"DHCP\"\n"
        "\t\tmeta nfproto ipv6 udp dport 546 udp sport 547 accept comment \"DHCPv6\"\n"
        "\t\tmeta nfproto ipv6 icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, "
        "nd-neighbor-advert } accept comment \"IPv6 router and neighbour discovery\"\n"
        "\t}\n"
        "}\n");
    EXPECT_EQ(nftablesText(rules(false)), expected);
}

TEST(NftablesText, RemovalTouchesOnlyTheProgramsTable) {
    // The same declare-then-delete pair, with nothing redefined afterwards.
    EXPECT_EQ(nftablesRemovalText(), QStringLiteral("table inet veltvpn {}\ndelete table inet veltvpn\n"));
}

// line is given without its leading tabs; present says whether it must appear.
struct LineCase {
    const char* name;
    bool lan;
    const char* line;
    bool present;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

std::string lineCaseName(const testing::TestParamInfo<LineCase>& info) {
    return info.param.name;
}

class NftablesLines : public testing::TestWithParam<LineCase> {};

TEST_P(NftablesLines, PresentOrAbsent) {
    // Whole lines are compared after two tabs are prepended, so the wanted text appearing inside a
    // longer line does not count.
    const QStringList lines = nftablesText(rules(GetParam().lan)).split(QLatin1Char('\n'));
    const QString wanted = QStringLiteral("\t\t") + QString::fromUtf8(GetParam().line);
    EXPECT_EQ(lines.contains(wanted), GetParam().present) << nftablesText(rules(GetParam().lan)).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    LocalNetwork, NftablesLines,
    testing::Values(
        LineCase{"V4OutWithLan", true,
                 "ip daddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/24, "
                 "239.255.255.250/32, 255.255.255.255/32 } accept comment \"local network\"",
                 true},
        LineCase{"V6OutWithLan", true, "ip6 daddr { fe80::/10, fc00::/7, ff02::/16 } accept comment \"local network\"",
                 true},
        LineCase{"V4InWithLan", true,
                 "ip saddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/24, "
                 "239.255.255.250/32, 255.255.255.255/32 } accept comment \"local network\"",
                 true},
        LineCase{"V6InWithLan", true, "ip6 saddr { fe80::/10, fc00::/7, ff02::/16 } accept comment \"local network\"",
                 true},
        LineCase{"V6OutWithoutLan", false,
                 "ip6 daddr { fe80::/10, fc00::/7, ff02::/16 } accept comment \"local network\"", false},
        LineCase{"CoreStaysWithLan", true, "meta mark 0x00005676 accept comment \"core\"", true}),
    lineCaseName);

// Removing every local-network line from the LAN text must leave exactly the non-LAN text, so the
// LAN option adds nothing else and reorders nothing.
TEST(NftablesText, WithLanTheOnlyAdditionsAreTheLocalRanges) {
    QStringList withLan = nftablesText(rules(true)).split(QLatin1Char('\n'));
    withLan.removeIf([](const QString& line) { return line.endsWith(QLatin1String("comment \"local network\"")); });
    EXPECT_EQ(withLan.join(QLatin1Char('\n')), nftablesText(rules(false)));
}

TEST(PfAnchorText, WholeAnchorWithoutLocalNetwork) {
    // Every pass line is quick, so the first match decides, and anything unmatched reaches the
    // final block. In pf the core rule matches user root rather than a mark, and no separate
    // replies line appears.
    const QString expected = QStringLiteral(
        "pass out quick on lo0 all # loopback\n"
        "pass out quick on veltvpn0 all # tunnel\n"
        "pass out quick proto { tcp udp } all user root # core\n"
        "pass out quick inet proto udp from any port 68 to any port 67 # DHCP\n"
        "pass out quick inet6 proto udp from any port 546 to any port 547 # DHCPv6\n"
        "pass out quick inet6 proto icmp6 all icmp6-type { routersol, routeradv, neighbrsol, neighbradv } "
        "# IPv6 router and neighbour discovery\n"
        "pass in quick on lo0 all # loopback\n"
        "pass in quick on veltvpn0 all # tunnel\n"
        "pass in quick inet proto udp from any port 67 to any port 68 # DHCP\n"
        "pass in quick inet6 proto udp from any port 547 to any port 546 # DHCPv6\n"
        "pass in quick inet6 proto icmp6 all icmp6-type { routersol, routeradv, neighbrsol, neighbradv } "
        "# IPv6 router and neighbour discovery\n"
        "block drop quick all # the rest\n");
    EXPECT_EQ(pfAnchorText(rules(false, "lo0")), expected);
}

TEST(PfAnchorText, LocalRangesOnlyWithLanAndBeforeTheBlock) {
    const QString withLan = pfAnchorText(rules(true, "lo0"));
    const QString v4Out = QStringLiteral(
        "pass out quick inet from any to { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/24, "
        "239.255.255.250/32, 255.255.255.255/32 } # local network\n");
    const QString v6In = QStringLiteral("pass in quick inet6 from { fe80::/10, fc00::/7, ff02::/16 } to any # local network\n");
    EXPECT_TRUE(withLan.contains(v4Out)) << withLan.toStdString();
    EXPECT_TRUE(withLan.contains(v6In)) << withLan.toStdString();
    // The block is quick too, so a local-network rule placed after it would never match.
    EXPECT_LT(withLan.indexOf(v6In), withLan.indexOf(QStringLiteral("block drop quick all")));
    EXPECT_FALSE(pfAnchorText(rules(false, "lo0")).contains(QStringLiteral("local network")));
}

}  // namespace
}  // namespace veltvpn
