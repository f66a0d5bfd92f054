/*
 * Pins the exact output of migrateSingboxConfig and applySelectedLocation in three forms each: the
 * combined function, the full-parse version, and the streaming version, which may answer nullopt
 * to defer. Rewrite tables compare all three against expected text after a marker is replaced with
 * the build's control API address. Problem tables require the input back unchanged and the
 * streaming form to defer. Further tests cover the control API secret, idempotence, the nesting
 * limit, very large objects and repeated keys.
 */
#include "services/tunnel/singbox_migrate.h"

#include "build_constants.h"

#include <gtest/gtest.h>

#include <string>

namespace veltvpn {
namespace {

struct Case {
    const char* name;
    std::string input;
    std::string expected;  // "@API@" stands for the control API address of the build
};

// Replaces every marker, which matters for the secret test, where it appears twice in one string.
std::string withApi(std::string text) {
    const std::string marker = "@API@";
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        text.replace(at, marker.size(), build::controlApi);
    }
    return text;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Gives each generated test its row's name.
std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// --- migrateSingboxConfig ---

class MigrateRewrites : public testing::TestWithParam<Case> {};

TEST_P(MigrateRewrites, GivesExactText) {
    // All three forms must give the same text, so on these rows the streaming form may not defer.
    EXPECT_EQ(migrateSingboxConfig(GetParam().input), withApi(GetParam().expected));
    EXPECT_EQ(migrateSingboxConfigParsed(GetParam().input), withApi(GetParam().expected));
    EXPECT_EQ(migrateSingboxConfigStreaming(GetParam().input), withApi(GetParam().expected));
}

// Ends every migrated output when experimental is absent; an existing experimental, even a
// non-object, is rewritten where it stands, and members such as v2ray_api are kept.
const std::string clashTail = R"("experimental":{"clash_api":{"external_controller":"@API@"}})";

// Tun inbounds keep only IPv4 prefixes and lose interface_name, sniff settings, platform and
// override_android_vpn. Legacy inet4 and inet6 texts of any inbound join address after its
// entries, skipping non-text items. log gets level warn and disabled false, in place or appended.
// The dns object and untyped servers get strategy ipv4_only, while address_strategy and
// inet6_range go. cache_file goes and clash_api is replaced. route loses override_android_vpn.
// Members of other shapes stay, and each output is compact.
INSTANTIATE_TEST_SUITE_P(
    Rules, MigrateRewrites,
    testing::Values(
        Case{"EmptyObjectGainsOnlyControlApi", "{}", "{" + clashTail + "}"},
        Case{"TunKeepsIpv4PrefixOnly",
             R"({"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"mtu":9000}]})",
             R"({"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30"],"mtu":9000}],)" + clashTail + "}"},
        Case{"TunWithOnlyIpv6PrefixesKeepsEmptyArray",
             R"({"inbounds":[{"type":"tun","address":["fdfe::1/126","fdfe::5/126"]}]})",
             R"({"inbounds":[{"type":"tun","address":[]}],)" + clashTail + "}"},
        Case{"TunSingleIpv6TextLosesAddress",
             R"({"inbounds":[{"type":"tun","address":"fdfe::1/126","mtu":1500}]})",
             R"({"inbounds":[{"type":"tun","mtu":1500}],)" + clashTail + "}"},
        Case{"TunSingleIpv4TextStaysText",
             R"({"inbounds":[{"type":"tun","address":"172.19.0.1/30"}]})",
             R"({"inbounds":[{"type":"tun","address":"172.19.0.1/30"}],)" + clashTail + "}"},
        Case{"TunLegacyAddressesMoveAndIpv6Drops",
             R"({"inbounds":[{"type":"tun","interface_name":"tun0","inet4_address":"172.19.0.1/30","inet6_address":"fdfe::1/126","auto_route":true,"sniff":true,"sniff_override_destination":true,"platform":{"http_proxy":{}},"override_android_vpn":true}]})",
             R"({"inbounds":[{"type":"tun","auto_route":true,"address":["172.19.0.1/30"]}],)" + clashTail + "}"},
        Case{"NonTunKeepsIpv6AndOtherMembers",
             R"({"inbounds":[{"type":"mixed","interface_name":"eth0","inet6_address":"fdfe::1/126","listen":"::1","sniff":true,"listen_port":2080}]})",
             R"({"inbounds":[{"type":"mixed","interface_name":"eth0","listen":"::1","listen_port":2080,"address":["fdfe::1/126"]}],)" + clashTail + "}"},
        Case{"ExistingAddressFirstThenLegacyTexts",
             R"({"inbounds":[{"address":"10.0.0.1/30","type":"direct","inet4_address":["10.0.0.5/30",7,null],"inet6_address":"fdfe::1/126"}]})",
             R"({"inbounds":[{"address":["10.0.0.1/30","10.0.0.5/30","fdfe::1/126"],"type":"direct"}],)" + clashTail + "}"},
        Case{"LegacyWithoutTextsIsDroppedAndAddressUntouched",
             R"({"inbounds":[{"type":"tun","inet4_address":5,"inet6_address":[]}]})",
             R"({"inbounds":[{"type":"tun"}],)" + clashTail + "}"},
        Case{"InboundsOfOtherShapesLeftAlone",
             R"({"inbounds":[7,"x",{"type":"tun","address":7}]})",
             R"({"inbounds":[7,"x",{"type":"tun","address":7}],)" + clashTail + "}"},
        Case{"InboundsNotAnArrayLeftAlone", R"({"inbounds":{"type":"tun","sniff":true}})",
             R"({"inbounds":{"type":"tun","sniff":true},)" + clashTail + "}"},
        Case{"LogLevelReplacedInPlaceDisabledAdded", R"({"log":{"level":"debug"}})",
             R"({"log":{"level":"warn","disabled":false},)" + clashTail + "}"},
        Case{"LogKeepsOrderAndOtherMembers", R"({"log":{"disabled":true,"timestamp":true,"level":"trace"}})",
             R"({"log":{"disabled":false,"timestamp":true,"level":"warn"},)" + clashTail + "}"},
        Case{"LogNotAnObjectLeftAlone", R"({"log":"debug"})", R"({"log":"debug",)" + clashTail + "}"},
        Case{"DnsIpv4Only",
             R"({"dns":{"servers":[{"tag":"remote","address":"tls://8.8.8.8","address_strategy":"prefer_ipv6","strategy":"prefer_ipv6"},{"tag":"local","address":"local"},"odd"],"fakeip":{"enabled":true,"inet4_range":"198.18.0.0/15","inet6_range":"fc00::/18"},"final":"remote"}})",
             R"({"dns":{"servers":[{"tag":"remote","address":"tls://8.8.8.8","strategy":"ipv4_only"},{"tag":"local","address":"local","strategy":"ipv4_only"},"odd"],"fakeip":{"enabled":true,"inet4_range":"198.18.0.0/15"},"final":"remote","strategy":"ipv4_only"},)" + clashTail + "}"},
        // The typed servers of the current format take no strategy of their own: the core refuses one.
        Case{"DnsTypedServersGetNoStrategy",
             R"({"dns":{"servers":[{"type":"udp","tag":"remote","server":"1.1.1.1","detour":"proxy","strategy":"prefer_ipv6"},{"type":"local","tag":"local"},{"tag":"legacy","address":"local","address_strategy":"ipv4_only"}]}})",
             R"({"dns":{"servers":[{"type":"udp","tag":"remote","server":"1.1.1.1","detour":"proxy"},{"type":"local","tag":"local"},{"tag":"legacy","address":"local","strategy":"ipv4_only"}],"strategy":"ipv4_only"},)" + clashTail + "}"},
        Case{"DnsStrategyReplacedInPlace", R"({"dns":{"strategy":"prefer_ipv6","servers":{}}})",
             R"({"dns":{"strategy":"ipv4_only","servers":{}},)" + clashTail + "}"},
        Case{"ClashApiReplacedWholeCacheFileGone",
             R"({"experimental":{"cache_file":{"enabled":true},"clash_api":{"external_controller":"0.0.0.0:9999","secret":"s3cret","external_ui":"ui"},"v2ray_api":{}},"route":{"final":"proxy"}})",
             R"({"experimental":{"clash_api":{"external_controller":"@API@"},"v2ray_api":{}},"route":{"final":"proxy"}})"},
        Case{"ExperimentalOfOtherShapeReplacedInPlace", R"({"experimental":"x","route":{}})",
             R"({"experimental":{"clash_api":{"external_controller":"@API@"}},"route":{}})"},
        Case{"RouteLosesAndroidOverride",
             R"({"route":{"override_android_vpn":true,"auto_detect_interface":true,"final":"proxy"}})",
             R"({"route":{"auto_detect_interface":true,"final":"proxy"},)" + clashTail + "}"},
        Case{"MembersKeepOrderAndValues",
             R"({"zeta":1,"outbounds":[{"type":"selector","tag":"proxy","outbounds":["a","b"],"default":"a"}],"alpha":[true,null,15,-3],"log":{}})",
             R"({"zeta":1,"outbounds":[{"type":"selector","tag":"proxy","outbounds":["a","b"],"default":"a"}],"alpha":[true,null,15,-3],"log":{"disabled":false,"level":"warn"},)" + clashTail + "}"},
        Case{"NonAsciiKeptControlCharactersEscaped",
             "{\"outbounds\":[{\"tag\":\"Россия 🇷🇺 \\u0001\\n\\\"\\\\ /\",\"type\":\"vless\"},{\"tag\":\"\\u65e5\\u672c\"}]}",
             "{\"outbounds\":[{\"tag\":\"Россия 🇷🇺 \\u0001\\n\\\"\\\\ /\",\"type\":\"vless\"},{\"tag\":\"日本\"}]," + clashTail + "}"},
        Case{"WhitespaceRemoved", " {\n  \"a\" : [ 1 , 2 ] ,\t\"b\" : { }\r\n} \n",
             R"({"a":[1,2],"b":{},)" + clashTail + "}"}),
    caseName);

// With a secret the control API asks for it, and no web page but the API's own origin gets an answer to a
// cross-origin request: an empty list of origins would mean any.
TEST(MigrateSingboxConfig, ASecretClosesTheControlApiToOthersInBothForms) {
    const std::string input =
        R"({"experimental":{"clash_api":{"external_controller":"0.0.0.0:1","secret":"profile's"}},"log":{}})";
    const std::string expected = withApi(
        R"({"experimental":{"clash_api":{"external_controller":"@API@","secret":"f00d","access_control_allow_origin":["http://@API@"]}},"log":{"disabled":false,"level":"warn"}})");
    // The given secret replaces the profile's, and the one allowed origin is the control API
    // address under http.
    const ControlAccess access{"f00d"};
    EXPECT_EQ(migrateSingboxConfigParsed(input, access), expected);
    EXPECT_EQ(migrateSingboxConfigStreaming(input, access), expected);
    // Added where the profile has no `experimental`, too.
    EXPECT_EQ(migrateSingboxConfig("{}", access),
              withApi(R"({"experimental":{"clash_api":{"external_controller":"@API@","secret":"f00d","access_control_allow_origin":["http://@API@"]}}})"));
}

class MigrateLeavesUnchanged : public testing::TestWithParam<Case> {};

TEST_P(MigrateLeavesUnchanged, ReturnsInputCharacterForCharacter) {
    EXPECT_EQ(migrateSingboxConfig(GetParam().input), GetParam().input);
    EXPECT_EQ(migrateSingboxConfigParsed(GetParam().input), GetParam().input);
    // The stream must defer on every problem row, leaving the decision to the full parse.
    EXPECT_EQ(migrateSingboxConfigStreaming(GetParam().input), std::nullopt);
}

// Input that does not parse, whose top is not an object, or with anything after the document comes
// back as given.
INSTANTIATE_TEST_SUITE_P(
    Problems, MigrateLeavesUnchanged,
    testing::Values(
    Case{"NotJson", "not json {\"log\":{}}", ""},
    Case{"Empty", "", ""},
    Case{"TopLevelArray", " [ {\"log\" : {\"level\":\"debug\"}} ] ", ""},
    Case{"TopLevelText", "\"text\"", ""},
    Case{"TopLevelNull", "null", ""},
    Case{"TrailingGarbage", "{\"log\":{}} x", ""},
    Case{"TruncatedObject", "{\"inbounds\":[{\"type\":\"tun\"}", ""},
    Case{"InvalidUtf8", "{\"tag\":\"\xff\xfe\",\"log\":{}}", ""},
    Case{"NumberOutOfRange", "{\"mtu\":1e400, \"log\":{}}", ""},
    Case{"TwoDocuments", "{} {}", ""},
    Case{"LoneSurrogateEscape", "{\"tag\":\"\\ud800x\",\"log\":{}}", ""},
    Case{"ControlCharacterInString", "{\"tag\":\"a\tb\"}", ""},
    Case{"NestedTooDeep", "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}", ""},
    Case{"RawNulThenGarbage", std::string("{\"log\":{\"level\":\"info\"}}\0garbage", 32), ""}),
    caseName);

// A second pass over migrated output changes nothing.
TEST(MigrateSingboxConfig, IsIdempotent) {
    const std::string config =
        R"({"log":{"level":"info"},"inbounds":[{"type":"tun","inet4_address":"172.19.0.1/30","inet6_address":"fdfe::1/126"}],"experimental":{"cache_file":{}}})";
    const std::string once = migrateSingboxConfig(config);
    EXPECT_EQ(migrateSingboxConfig(once), once);
}

// Nesting is counted from the document's top by both forms: up to the limit is rewritten, deeper is not.
TEST(MigrateSingboxConfig, DepthLimitHoldsAlikeForBothForms) {
    // Depths on either side of 256, the deepest nesting that the expectations below still rewrite.
    for (const int depth : {255, 256, 257, 258}) {
        SCOPED_TRACE(depth);
        // The document's object, then arrays down to `depth` levels in a member, an outbound and the route.
        const std::string arrays = std::string(depth - 2, '[') + std::string(depth - 2, ']');
        const std::string configs[] = {
            "{\"extra\":[" + arrays + "]}",
            "{\"outbounds\":[{\"type\":\"selector\",\"outbounds\":[\"de\"]},[" + std::string(depth - 3, '[') +
                std::string(depth - 3, ']') + "]]}",
            "{\"route\":{\"rules\":" + arrays + "}}",
            "{\"dns\":{\"servers\":" + arrays + "}}",
        };
        for (const std::string& config : configs) {
            const std::string migrated = migrateSingboxConfigParsed(config);
            const std::string selected = applySelectedLocationParsed(config, "de");
            // Every config has at least the control API to add, so anything within the limit
            // changes and anything deeper comes back as it was.
            EXPECT_EQ(migrated != config, depth <= 256) << config;
            // Only the config whose selector lists de can gain a default.
            EXPECT_EQ(selected != config, depth <= 256 && config.find("selector") != std::string::npos) << config;
            if (const auto fast = migrateSingboxConfigStreaming(config)) EXPECT_EQ(*fast, migrated) << config;
            if (const auto fast = applySelectedLocationStreaming(config, "de")) EXPECT_EQ(*fast, selected) << config;
            EXPECT_EQ(migrateSingboxConfig(config), migrated);
            EXPECT_EQ(applySelectedLocation(config, "de"), selected);
        }
    }
}

// Objects of any size are streamed, their keys still checked for repeats; a repeat leaves them to the
// full parse, which keeps the first place and takes the last value.
TEST(MigrateSingboxConfig, ManyMembersStreamAndRepeatsAreFound) {
    // 80000 members, used both as the top object and one level down.
    std::string members;
    for (int i = 0; i < 80000; ++i) members += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    const std::string inner = "{" + members + "\"last\":0}";
    const std::string top = "{" + members + "\"log\":{}}";
    // Both shapes must stream despite their size and match the full parse.
    for (const std::string& config : {"{\"extra\":" + inner + ",\"log\":{}}", top}) {
        const auto streamed = migrateSingboxConfigStreaming(config);
        ASSERT_TRUE(streamed);
        EXPECT_EQ(*streamed, migrateSingboxConfigParsed(config));
        EXPECT_TRUE(applySelectedLocationStreaming(config, "de"));
    }
    // A second m7 at the end of each object forces a fallback.
    for (const std::string& config : {"{\"extra\":{" + members + "\"m7\":\"again\"}}", "{" + members + "\"m7\":\"again\"}"}) {
        EXPECT_EQ(migrateSingboxConfigStreaming(config), std::nullopt);
        const std::string migrated = migrateSingboxConfig(config);
        // Finding again just before m8 shows the repeated key kept its first position.
        EXPECT_NE(migrated.find("\"m7\":\"again\",\"m8\""), std::string::npos);
    }
}

// --- applySelectedLocation ---

struct LocationCase {
    const char* name;
    std::string input;
    std::string tag;
    std::string expected;  // empty: the input unchanged
};

void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplySelectedLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(ApplySelectedLocation, GivesExactText) {
    const auto& param = GetParam();
    // An empty expected means the input comes back unchanged and the stream must defer.
    const std::string expected = param.expected.empty() ? param.input : param.expected;
    EXPECT_EQ(applySelectedLocation(param.input, param.tag), expected);
    EXPECT_EQ(applySelectedLocationParsed(param.input, param.tag), expected);
    const auto streamed = applySelectedLocationStreaming(param.input, param.tag);
    if (param.expected.empty()) {
        EXPECT_EQ(streamed, std::nullopt);
    } else {
        EXPECT_EQ(streamed, expected);
    }
}

// Only the first selector is considered: the string entry and the urltest are passed over, and a
// tag listed only in the second selector changes nothing.
const std::string twoSelectors =
    R"({"outbounds": [ "odd", {"type":"urltest","tag":"auto","outbounds":["de","nl"]},)"
    R"( {"type":"selector","tag":"proxy","outbounds":["auto","de"]},)"
    R"( {"type":"selector","tag":"other","outbounds":["nl"]} ]})";

// A listed tag sets default on the first selector, appended or replaced in place. Members are
// compared as text without trimming. A valid document with no change is still written compactly.
// An empty or blank tag, selector members that are not an array, text that does not parse, a
// top-level array, or bytes after the document give the input back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplySelectedLocation,
    testing::Values(
        LocationCase{"ListedTagBecomesDefault", twoSelectors, "de",
                     R"({"outbounds":["odd",{"type":"urltest","tag":"auto","outbounds":["de","nl"]},{"type":"selector","tag":"proxy","outbounds":["auto","de"],"default":"de"},{"type":"selector","tag":"other","outbounds":["nl"]}]})"},
        LocationCase{"SecondSelectorNeverTouched", twoSelectors, "nl",
                     R"({"outbounds":["odd",{"type":"urltest","tag":"auto","outbounds":["de","nl"]},{"type":"selector","tag":"proxy","outbounds":["auto","de"]},{"type":"selector","tag":"other","outbounds":["nl"]}]})"},
        LocationCase{"UnlistedTagReencodesOnly", R"({ "outbounds" : [ ] , "log" : { } })", "de",
                     R"({"outbounds":[],"log":{}})"},
        LocationCase{"DefaultReplacedInPlace",
                     R"({"outbounds":[{"type":"selector","default":"auto","outbounds":["auto","Россия"],"tag":"proxy"}]})",
                     "Россия",
                     R"({"outbounds":[{"type":"selector","default":"Россия","outbounds":["auto","Россия"],"tag":"proxy"}]})"},
        LocationCase{"TagComparedWithoutTrimming", R"({"outbounds":[{"type":"selector","outbounds":["de"]}]})",
                     " de", R"({"outbounds":[{"type":"selector","outbounds":["de"]}]})"},
        LocationCase{"MembersComparedAsText", R"({"outbounds":[{"type":"selector","outbounds":[1,"de"]}]})", "1",
                     R"({"outbounds":[{"type":"selector","outbounds":[1,"de"],"default":"1"}]})"},
        LocationCase{"SelectorWithoutMembers", R"({"outbounds":[{"type":"selector","tag":"proxy"}]} )", "de",
                     R"({"outbounds":[{"type":"selector","tag":"proxy"}]})"},
        LocationCase{"SelectorMembersOfOtherShape", R"( {"outbounds":[{"type":"selector","outbounds":"de"}]} )",
                     "de", ""},
        LocationCase{"EmptyTag", R"( {"outbounds":[{"type":"selector","outbounds":["de"]}]} )", "", ""},
        LocationCase{"BlankTag", R"( {"outbounds":[{"type":"selector","outbounds":[" "]}]} )", " \t\n ", ""},
        LocationCase{"NotJson", "{\"outbounds\":[", "de", ""},
        LocationCase{"TopLevelArray", R"([{"type":"selector","outbounds":["de"]}])", "de", ""},
        LocationCase{"RawNulThenGarbage",
                     std::string("{\"outbounds\":[{\"type\":\"selector\",\"outbounds\":[\"de\"]}]}\0x", 56), "de", ""}),
    [](const testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltvpn
