#include "firewall_text_check.h"

#include "services/firewall/kill_switch_text.h"

#include <gtest/gtest.h>

#include <string>

namespace veltvpn::firewall {
namespace {

std::vector<FirewallRule> sampleRules(bool lan) {
    return killSwitchRules({.tunnelInterface = QStringLiteral("veltvpn0"), .allowLocalNetwork = lan});
}

TEST(FirewallTextCheck, AcceptsWhatTheApplicationWrites) {
    for (bool lan : {false, true}) {
        EXPECT_EQ(nftTextRefusal(nftablesText(sampleRules(lan)).toStdString()), std::nullopt);
        EXPECT_EQ(nftTextRefusal(nftablesRemovalText().toStdString()), std::nullopt);
        const auto pf = killSwitchRules({.tunnelInterface = QStringLiteral("utun225"),
                                         .loopbackInterface = QStringLiteral("lo0"),
                                         .allowLocalNetwork = lan});
        EXPECT_EQ(pfTextRefusal(pfAnchorText(pf).toStdString()), std::nullopt);
    }
}

struct Refused {
    const char* name;
    std::string text;
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

const std::string head = "table inet veltvpn {\n\tchain output {\n\t\ttype filter hook output priority 0; policy drop;\n";
const std::string tail = "\t}\n}\n";

class NftRefusals : public testing::TestWithParam<Refused> {};

TEST_P(NftRefusals, AreRefused) {
    EXPECT_NE(nftTextRefusal(GetParam().text), std::nullopt);
}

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

class PfRefusals : public testing::TestWithParam<Refused> {};

TEST_P(PfRefusals, AreRefused) {
    EXPECT_NE(pfTextRefusal(GetParam().text), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PfRefusals,
    testing::Values(Refused{"AnchorReference", "anchor \"other\"\n"}, Refused{"LoadAnchor", "load anchor x from \"/tmp/x\"\n"},
                    Refused{"Table", "table <t> persist\n"}, Refused{"Option", "set skip on lo0\n"},
                    Refused{"Redirect", "rdr pass on en0 proto tcp to port 80 -> 127.0.0.1 port 8080\n"},
                    Refused{"RouteTo", "pass out quick route-to (en0 192.168.1.1) all\n"},
                    Refused{"PassWithUnknownWord", "pass out quick all label x\n"},
                    Refused{"Empty", "# nothing\n"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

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

TEST(PfMainRules, TheSystemsRulesThenTheAnchor) {
    EXPECT_EQ(pfMainRulesWithAnchor("scrub-anchor \"com.apple/*\"\nanchor \"com.apple/*\"\n", "com.veltvpn"),
              "scrub-anchor \"com.apple/*\"\nanchor \"com.apple/*\"\nanchor \"com.veltvpn\"\n");
    EXPECT_EQ(pfMainRulesWithAnchor("pass all", "com.veltvpn"), "pass all\nanchor \"com.veltvpn\"\n");
    EXPECT_EQ(pfMainRulesWithAnchor("", "com.veltvpn"), "anchor \"com.veltvpn\"\n");
}

}  // namespace
}  // namespace veltvpn::firewall
