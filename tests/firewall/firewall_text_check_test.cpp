/*
 * Checks the two text validators, nftTextRefusal and pfTextRefusal, which return nullopt for text
 * they accept and a reason string for text they refuse. The tests first confirm that the text the
 * kill-switch generators produce passes, in both the local-network and no-local-network variants.
 * They then feed hand-written texts that must each be refused: commands reaching beyond the
 * program's own table, statements outside the permitted set, non-numeric or malformed addresses,
 * and empty, unbalanced or oversized input. For address refusals, the reason must also name the
 * offending word. The file further covers servesCaller, which matches a uid against a file's
 * contents, and pfMainRulesWithAnchor, which appends an anchor line to existing pf rules.
 */
#include "firewall_text_check.h"

#include "services/firewall/kill_switch_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltvpn::firewall {
namespace {

// Builds nft-style rules for the tunnel "veltvpn0"; lan toggles allowLocalNetwork so that both
// generated variants reach the checker.
std::vector<FirewallRule> sampleRules(bool lan) {
    return killSwitchRules({.tunnelInterface = QStringLiteral("veltvpn0"), .allowLocalNetwork = lan});
}

TEST(FirewallTextCheck, AcceptsWhatTheApplicationWrites) {
    // Each text is checked with and without the local network, because the LAN variant adds
    // set-based address rules that the checker must accept too.
    for (bool lan : {false, true}) {
        EXPECT_EQ(nftTextRefusal(nftablesText(sampleRules(lan)).toStdString()), std::nullopt);
        EXPECT_EQ(nftTextRefusal(nftablesRemovalText().toStdString()), std::nullopt);
        // A separate rule set with tunnel utun225 and loopback lo0 is rendered as a pf anchor and
        // must pass the pf checker.
        const auto pf = killSwitchRules({.tunnelInterface = QStringLiteral("utun225"),
                                         .loopbackInterface = QStringLiteral("lo0"),
                                         .allowLocalNetwork = lan});
        EXPECT_EQ(pfTextRefusal(pfAnchorText(pf).toStdString()), std::nullopt);
    }
}

// Pairs a readable case name with the text to check; the name becomes the gtest test name through
// the lambda at the end of each instantiation.
struct Refused {
    const char* name;
    std::string text;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

// head opens the program's own table and an output chain with its filter hook header, and tail
// closes the chain and the table. Wrapping one rule between them means only that rule can cause
// the refusal.
const std::string head = "table inet veltvpn {\n\tchain output {\n\t\ttype filter hook output priority 0; policy drop;\n";
const std::string tail = "\t}\n}\n";

class NftRefusals : public testing::TestWithParam<Refused> {};

// Only requires that some reason is returned; the wording is not checked here.
TEST_P(NftRefusals, AreRefused) {
    EXPECT_NE(nftTextRefusal(GetParam().text), std::nullopt);
}

// Notes on the cases: FlushRulesetAfterOurTable shows that an accepted opening does not let later
// lines through. CommentWithQuoteTrick hides a second command behind an escaped quote inside a
// comment. InterfaceNameTooLong uses a 16-character name. The hook cases require the output chain
// to use the filter type and the output hook. TooLong is maxRuleText + 1 newlines, one byte past
// the limit.
INSTANTIATE_TEST_SUITE_P(
    Texts, NftRefusals,
    testing::Values(
        Refused{"FlushRuleset", "flush ruleset\n"},
        Refused{"FlushRulesetAfterOurTable", "table inet veltvpn {}\ndelete table inet veltvpn\nflush ruleset\n"},
        Refused{"AnotherTable", "table inet filter {}\ndelete table inet filter\n"},
        Refused{"OurNameInAnotherFamily", "table ip veltvpn {}\n"},
        Refused{"DeleteAnotherTable", "delete table inet firewalld\n"},
        Refused{"AnotherTableOpened", "table inet other {\n}\n"},
        Refused{"Include", "include \"/etc/nftables.conf\"\n"},
        Refused{"Define", "define x = 1\n"},
        Refused{"FlushOurTableIsNotAllowedEither", "flush table inet veltvpn\n"},
        Refused{"JumpToAnotherChain", head + "\t\tjump elsewhere\n" + tail},
        Refused{"MarkSet", head + "\t\tmeta mark set 0x1 accept\n" + tail},
        Refused{"LogStatement", head + "\t\tlog prefix \"x\" accept\n" + tail},
        Refused{"QueueToUserSpace", head + "\t\tqueue num 1\n" + tail},
        Refused{"RuleWithoutVerdict", head + "\t\toifname \"lo\"\n" + tail},
        Refused{"InterfaceNameTooLong", head + "\t\toifname \"abcdefghijklmnop\" accept\n" + tail},
        Refused{"CommentWithQuoteTrick", head + "\t\taccept comment \"a\\\" ; flush ruleset\"\n" + tail},
        Refused{"SemicolonSecondCommand", head + "\t\taccept ; flush ruleset\n" + tail},
        Refused{"OtherHookInChain", "table inet veltvpn {\n\tchain output {\n\t\ttype nat hook output priority 0; policy accept;\n" + tail},
        Refused{"HookOtherThanChainName", "table inet veltvpn {\n\tchain output {\n\t\ttype filter hook input priority 0; policy drop;\n" + tail},
        Refused{"SetDefinition", "table inet veltvpn {\n\tset s { type ipv4_addr; }\n}\n"},
        Refused{"Unbalanced", head},
        Refused{"Empty", ""},
        Refused{"ControlCharacter", std::string("table inet veltvpn {}\x01\n")},
        Refused{"TooLong", std::string(maxRuleText + 1, '\n')}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// Addresses: nft looks up any word that is not a numeric address through the system's resolver, with the
// helper's privileges and for as long as the resolver takes; only numeric ones may pass.
struct AddressCase {
    // name becomes the test name, and rule is one nft rule placed inside a chain or one whole pf
    // line.
    const char* name;
    std::string rule;
    std::string word;  // the word the refusal names
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

// Puts one rule line between head and tail, indented with two tabs as the generator does.
std::string inChain(const std::string& rule) {
    return head + "\t\t" + rule + "\n" + tail;
}

class NftNonNumericAddresses : public testing::TestWithParam<AddressCase> {};

// ASSERT_NE ends the test on acceptance, so why is never dereferenced when empty.
TEST_P(NftNonNumericAddresses, AreRefusedNamingTheWord) {
    const std::optional<std::string> why = nftTextRefusal(inChain(GetParam().rule));
    ASSERT_NE(why, std::nullopt) << "accepted: " << GetParam().rule;
    // Requiring both "numeric" and the exact word means that a refusal for some other reason does
    // not satisfy the case.
    EXPECT_NE(why->find("numeric"), std::string::npos) << *why;
    EXPECT_NE(why->find(GetParam().word), std::string::npos) << *why;
}

// Cases include names made only of hex letters, IPv4 forms other than four decimal parts without
// leading zeros, prefixes out of range, and family mismatches. PrefixThatWrapsAround uses
// 4294967304, which is 2^32 + 8 and becomes /8 if cut to 32 bits. NameInAMap expects the refusal
// to name "vmap", the first non-numeric word after daddr.
INSTANTIATE_TEST_SUITE_P(
    Rules, NftNonNumericAddresses,
    testing::Values(
        AddressCase{"HexLetterNamesInASet", "ip daddr { dead.beef, cafe.de } accept", "dead.beef"},
        AddressCase{"OneHexWord", "ip daddr face accept", "face"},
        AddressCase{"NameAsSource", "ip saddr beef.cafe accept", "beef.cafe"},
        AddressCase{"NameInIp6Destination", "ip6 daddr cafe accept", "cafe"},
        AddressCase{"NameInIp6Source", "ip6 saddr dead.beef accept", "dead.beef"},
        AddressCase{"MappedIpv6EndingInAName", "ip6 daddr ::ffff:dead.beef accept", "::ffff:dead.beef"},
        AddressCase{"NameAfterNumbersInASet", "ip daddr { 10.0.0.0/8, 192.168.0.0/16, ad.be.ef } accept", "ad.be.ef"},
        AddressCase{"NameWithFinalDot", "ip daddr dead.beef. accept", "dead.beef."},
        AddressCase{"NameInAMap", "ip daddr vmap { dead.beef : accept }", "vmap"},
        AddressCase{"ThreeParts", "ip daddr 1.2.3 accept", "1.2.3"},
        AddressCase{"FiveParts", "ip daddr 1.2.3.4.5 accept", "1.2.3.4.5"},
        AddressCase{"LeadingZeroReadAsOctal", "ip daddr 01.2.3.4 accept", "01.2.3.4"},
        AddressCase{"LeadingZeroInLastPart", "ip daddr 10.0.0.010 accept", "10.0.0.010"},
        AddressCase{"WholeNumber", "ip daddr 16909060 accept", "16909060"},
        AddressCase{"PartAbove255", "ip daddr 256.0.0.1 accept", "256.0.0.1"},
        AddressCase{"Ipv4PrefixAbove32", "ip daddr 1.2.3.4/33 accept", "1.2.3.4/33"},
        AddressCase{"Ipv6PrefixAbove128", "ip6 daddr ::/129 accept", "::/129"},
        AddressCase{"PrefixThatWrapsAround", "ip daddr 10.0.0.0/4294967304 accept", "10.0.0.0/4294967304"},
        AddressCase{"PrefixWithLeadingZero", "ip daddr 10.0.0.0/08 accept", "10.0.0.0/08"},
        AddressCase{"EmptyPrefix", "ip daddr 10.0.0.0/ accept", "10.0.0.0/"},
        AddressCase{"TwoPrefixes", "ip daddr 10.0.0.0/8/8 accept", "10.0.0.0/8/8"},
        AddressCase{"PrefixAlone", "ip saddr /8 accept", "/8"},
        AddressCase{"Ipv6UnderIp", "ip daddr ::1 accept", "::1"},
        AddressCase{"Ipv4UnderIp6", "ip6 daddr 1.2.3.4 accept", "1.2.3.4"},
        AddressCase{"TwoDoubleColons", "ip6 daddr 1::2::3 accept", "1::2::3"},
        AddressCase{"NineGroups", "ip6 daddr 1:2:3:4:5:6:7:8:9 accept", "1:2:3:4:5:6:7:8:9"},
        AddressCase{"GroupOfFiveDigits", "ip6 daddr 12345:: accept", "12345::"},
        AddressCase{"MappedWithLeadingZero", "ip6 daddr ::ffff:01.2.3.4 accept", "::ffff:01.2.3.4"}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// Both checkers must accept each numeric address: nft as a source and as a destination, and also
// all of a family's addresses together in one set.
TEST(NumericAddresses, AreAcceptedByBothChecks) {
    // Covers zero-length and full-length prefixes, uppercase hex, fully written IPv6, and
    // IPv4-mapped IPv6.
    const struct {
        const char* ip;
        std::vector<std::string> addresses;
    } families[] = {
        {"ip", {"1.2.3.4", "0.0.0.0", "0.0.0.0/0", "10.0.0.0/8", "255.255.255.255/32", "169.254.0.0/16"}},
        {"ip6",
         {"::", "::/0", "::1", "::1/128", "fe80::/10", "FE80::1", "2001:db8::1", "2001:0db8:0000:0000:0000:0000:0000:0001",
          "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7::", "::ffff:1.2.3.4", "::ffff:0.0.0.0/96"}},
    };
    for (const auto& family : families) {
        std::string set;
        for (const std::string& address : family.addresses) {
            for (const char* direction : {" saddr ", " daddr "}) {
                const std::string rule = family.ip + std::string(direction) + address + " accept";
                EXPECT_EQ(nftTextRefusal(inChain(rule)), std::nullopt) << rule;
            }
            // The pf line uses the address only as a destination and carries no family keyword.
            const std::string pf = "pass out quick from any to " + address + "\n";
            EXPECT_EQ(pfTextRefusal(pf), std::nullopt) << pf;
            set += (set.empty() ? "{ " : ", ") + address;
        }
        const std::string rule = family.ip + std::string(" daddr ") + set + " } accept";
        EXPECT_EQ(nftTextRefusal(inChain(rule)), std::nullopt) << rule;
    }
}

class PfRefusals : public testing::TestWithParam<Refused> {};

TEST_P(PfRefusals, AreRefused) {
    EXPECT_NE(pfTextRefusal(GetParam().text), std::nullopt);
}

// A text holding only a comment counts as empty and is refused, as are anchors, tables, options,
// redirects, route-to and the unlisted word "label".
INSTANTIATE_TEST_SUITE_P(
    Texts, PfRefusals,
    testing::Values(Refused{"AnchorReference", "anchor \"other\"\n"}, Refused{"LoadAnchor", "load anchor x from \"/tmp/x\"\n"},
                    Refused{"Table", "table <t> persist\n"}, Refused{"Option", "set skip on lo0\n"},
                    Refused{"Redirect", "rdr pass on en0 proto tcp to port 80 -> 127.0.0.1 port 8080\n"},
                    Refused{"RouteTo", "pass out quick route-to (en0 192.168.1.1) all\n"},
                    Refused{"PassWithUnknownWord", "pass out quick all label x\n"},
                    Refused{"Empty", "# nothing\n"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// pfctl, like nft, looks up any address that is not numeric.
class PfNonNumericAddresses : public testing::TestWithParam<AddressCase> {};

// A newline is appended so that the rule forms a complete line.
TEST_P(PfNonNumericAddresses, AreRefusedNamingTheWord) {
    const std::optional<std::string> why = pfTextRefusal(GetParam().rule + "\n");
    ASSERT_NE(why, std::nullopt) << "accepted: " << GetParam().rule;
    EXPECT_NE(why->find("numeric"), std::string::npos) << *why;
    EXPECT_NE(why->find(GetParam().word), std::string::npos) << *why;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PfNonNumericAddresses,
    testing::Values(AddressCase{"NameMadeOfHexLetters", "pass out quick inet from any to dead.beef", "dead.beef"},
                    AddressCase{"NameInASet", "pass out quick inet from any to { 10.0.0.0/8, cafe.de }", "cafe.de"},
                    AddressCase{"MappedIpv6EndingInAName", "pass out quick inet6 from any to ::ffff:dead.beef",
                                "::ffff:dead.beef"},
                    AddressCase{"ThreeParts", "pass in quick inet from 1.2.3 to any", "1.2.3"},
                    AddressCase{"LeadingZero", "pass in quick inet from 01.2.3.4 to any", "01.2.3.4"},
                    AddressCase{"PrefixAbove32", "pass out quick inet from any to 1.2.3.4/33", "1.2.3.4/33"},
                    AddressCase{"PrefixAbove128", "pass out quick inet6 from any to ::/129", "::/129"}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// Trailing newline optional; empty or blank refused; trailing space refused; "-1" does not match
// 4294967295; "0501" matches 501; 4294967797 is 2^32 + 501 and must not wrap to match; two lines
// are refused.
TEST(ServesCaller, OnlyTheUserTheInstallNamed) {
    const struct {
        const char* file;
        unsigned uid;
        bool served;
    } cases[] = {
        {"501\n", 501, true},      {"501", 501, true},       {"501\n", 502, false}, {"", 0, false},
        {"\n", 0, false},          {"0\n", 0, true},         {"501 \n", 501, false}, {"-1\n", 4294967295u, false},
        {"0501\n", 501, true},     {"4294967797\n", 501, false},  // does not wrap around to 501
        {"501\n502\n", 501, false},
    };
    for (const auto& c : cases) EXPECT_EQ(servesCaller(c.file, c.uid), c.served) << '"' << c.file << "\" " << c.uid;
}

// The anchor line goes after the system's rules; a newline is inserted when the input lacks one,
// and empty input yields only the anchor line.
TEST(PfMainRules, TheSystemsRulesThenTheAnchor) {
    EXPECT_EQ(pfMainRulesWithAnchor("scrub-anchor \"com.apple/*\"\nanchor \"com.apple/*\"\n", "com.veltvpn"),
              "scrub-anchor \"com.apple/*\"\nanchor \"com.apple/*\"\nanchor \"com.veltvpn\"\n");
    EXPECT_EQ(pfMainRulesWithAnchor("pass all", "com.veltvpn"), "pass all\nanchor \"com.veltvpn\"\n");
    EXPECT_EQ(pfMainRulesWithAnchor("", "com.veltvpn"), "anchor \"com.veltvpn\"\n");
}

}  // namespace
}  // namespace veltvpn::firewall
