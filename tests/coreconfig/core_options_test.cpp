/*
 * Checks applyCoreOptions by comparing its whole output text with expected JSON for the
 * kill-switch and excluded-app options on the Linux and macOS desktop targets. It also checks that
 * the input comes back byte for byte whenever the function declines to rewrite. One test runs
 * migrateSingboxConfig first, then applies the options, and strips what the options add, to show
 * nothing else moved. The last test builds real files and symbolic links in a temporary directory.
 * It checks that resolveExcludedApps turns paths into canonical executable paths while bare names
 * pass through, and that desktopCoreConfig writes its rules from the resolved file.
 */
#include "services/tunnel/core_options.h"

#include "services/tunnel/singbox_migrate.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace veltvpn {
namespace {

// One table row. name labels the generated test, and expected is the exact output text; the
// unchanged suite ignores expected and compares against input instead.
struct Case {
    const char* name;
    CoreOptions options;
    CorePlatform platform;
    std::string input;
    std::string expected;
};

// Lets googletest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

constexpr auto onLinux = CorePlatform::linuxDesktop;
constexpr auto onMac = CorePlatform::macDesktop;

const CoreOptions killSwitchOn{.killSwitch = true};
const CoreOptions killSwitchWithLan{.killSwitch = true, .allowLocalNetwork = true};
const CoreOptions excludeFirefox{.excludedApps = {QStringLiteral("firefox")}};
// Mixes a bare program name with an absolute path: the expected rules list the path's file name
// among the process names and carry the full path in a separate process_path rule.
const CoreOptions excludeNameAndPath{.excludedApps = {QStringLiteral("telegram-desktop"), QStringLiteral("/usr/bin/curl")}};

const std::string tun = R"({"type":"tun","tag":"tun-in","address":["172.19.0.1/30"],"auto_route":true})";
// Differs from tun only by the interface_name appended last, which is where the kill switch on
// Linux puts it in the expected texts.
const std::string tunNamed =
    R"({"type":"tun","tag":"tun-in","address":["172.19.0.1/30"],"auto_route":true,"interface_name":"veltvpn0"})";
// A sample outbound whose tag several rows use as the route's final.
const std::string proxy = R"({"type":"vless","tag":"nl-1","server":"203.0.113.7","server_port":443})";

class ApplyCoreOptions : public testing::TestWithParam<Case> {};

TEST_P(ApplyCoreOptions, GivesExactText) {
    // Compares whole strings, so member order and spacing are tested as well as content.
    EXPECT_EQ(applyCoreOptions(GetParam().input, GetParam().options, GetParam().platform), GetParam().expected);
}

// On Linux the kill switch names each tun inbound and drops auto_redirect. It adds default_mark
// and auto_detect_interface to route, appending route when absent and replacing an existing mark
// where it stands, and removes outbound routing_mark. On macOS only a utun name is added.
// allowLocalNetwork adds nothing of its own, and blank excluded entries add no rules. Excluded
// apps put a process rule first, reusing an existing direct outbound, or else appending one tagged
// direct, or another tag when direct belongs to another type.
INSTANTIATE_TEST_SUITE_P(
    Rules, ApplyCoreOptions,
    testing::Values(
        Case{"KillSwitchNamesTunAndMarksCore", killSwitchOn, onLinux,
             R"({"inbounds":[)" + tun + R"(],"outbounds":[)" + proxy + R"(],"route":{"final":"nl-1"}})",
             R"({"inbounds":[)" + tunNamed + R"(],"outbounds":[)" + proxy +
                 R"(],"route":{"final":"nl-1","default_mark":22134,"auto_detect_interface":true}})"},
        Case{"LocalNetworkChangesNothingMore", killSwitchWithLan, onLinux,
             R"({"inbounds":[)" + tun + R"(],"route":{}})",
             R"({"inbounds":[)" + tunNamed + R"(],"route":{"default_mark":22134,"auto_detect_interface":true}})"},
        Case{"KillSwitchAddsRouteWhenAbsent", killSwitchOn, onLinux, R"({"inbounds":[)" + tun + R"(],"log":{}})",
             R"({"inbounds":[)" + tunNamed + R"(],"log":{},"route":{"default_mark":22134,"auto_detect_interface":true}})"},
        Case{"MarkReplacesExistingInPlace", killSwitchOn, onLinux,
             R"({"inbounds":[)" + tun + R"(],"route":{"default_mark":7,"final":"x"}})",
             R"({"inbounds":[)" + tunNamed + R"(],"route":{"default_mark":22134,"final":"x","auto_detect_interface":true}})"},
        // Only binding to the physical interface keeps the core's sockets out of the tunnel: a profile that
        // turned it off, an outbound's own routing mark or the core's redirect rules would defeat the block.
        Case{"KillSwitchKeepsTheCoreOffTheTunnel", killSwitchOn, onLinux,
             R"({"inbounds":[{"type":"tun","auto_route":true,"auto_redirect":true},{"type":"mixed","auto_redirect":1}],)"
             R"("outbounds":[{"type":"vless","tag":"a","routing_mark":7},{"type":"direct","tag":"d","routing_mark":"0x9"}],)"
             R"("route":{"auto_detect_interface":false,"final":"a"}})",
             R"({"inbounds":[{"type":"tun","auto_route":true,"interface_name":"veltvpn0"},{"type":"mixed","auto_redirect":1}],)"
             R"("outbounds":[{"type":"vless","tag":"a"},{"type":"direct","tag":"d"}],)"
             R"("route":{"auto_detect_interface":true,"final":"a","default_mark":22134}})"},
        Case{"MacGetsUtunNameAndNoMark", killSwitchOn, onMac, R"({"inbounds":[)" + tun + R"(],"route":{}})",
             R"({"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30"],"auto_route":true,)"
             R"("interface_name":"utun225"}],"route":{}})"},
        Case{"OnlyTunInboundsNamed", killSwitchOn, onLinux,
             R"({"inbounds":[{"type":"mixed","listen_port":2080},)" + tun + "]}",
             R"({"inbounds":[{"type":"mixed","listen_port":2080},)" + tunNamed + R"(],"route":{"default_mark":22134,"auto_detect_interface":true}})"},
        Case{"ExcludedNameUsesExistingDirect", excludeFirefox, onLinux,
             R"({"outbounds":[)" + proxy + R"(,{"type":"direct","tag":"bypass"}],"route":{"rules":[{"action":"sniff"}]}})",
             R"({"outbounds":[)" + proxy +
                 R"(,{"type":"direct","tag":"bypass"}],"route":{"rules":[{"process_name":["firefox"],"outbound":"bypass"},)"
                 R"({"action":"sniff"}]}})"},
        Case{"ExcludedAddsDirectLast", excludeNameAndPath, onLinux,
             R"({"outbounds":[)" + proxy + R"(],"route":{"final":"nl-1"}})",
             R"({"outbounds":[)" + proxy + R"(,{"type":"direct","tag":"direct"}],"route":{"final":"nl-1","rules":[)"
             R"({"process_name":["telegram-desktop","curl"],"outbound":"direct"},)"
             R"({"process_path":["/usr/bin/curl"],"outbound":"direct"}]}})"},
        Case{"DirectTagTakenByAnotherType", excludeFirefox, onLinux,
             R"({"outbounds":[{"type":"selector","tag":"direct","outbounds":["nl-1"]},)" + proxy + "]}",
             R"({"outbounds":[{"type":"selector","tag":"direct","outbounds":["nl-1"]},)" + proxy +
                 R"(,{"type":"direct","tag":"veltvpn-direct"}],"route":{"rules":[)"
                 R"({"process_name":["firefox"],"outbound":"veltvpn-direct"}]}})"},
        Case{"BothOptionsTogether", CoreOptions{.killSwitch = true, .excludedApps = {QStringLiteral("firefox")}}, onLinux,
             R"({"inbounds":[)" + tun + R"(],"outbounds":[)" + proxy + "]}",
             R"({"inbounds":[)" + tunNamed + R"(],"outbounds":[)" + proxy +
                 R"(,{"type":"direct","tag":"direct"}],"route":{"default_mark":22134,"auto_detect_interface":true,"rules":[)"
                 R"({"process_name":["firefox"],"outbound":"direct"}]}})"},
        Case{"BlankEntriesAddNothing", CoreOptions{.excludedApps = {QStringLiteral("  ")}}, onLinux,
             R"({"outbounds":[)" + proxy + "]}", R"({"outbounds":[)" + proxy + "]}"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Every row must come back identical to its input; expected is left empty and never read.
class ApplyCoreOptionsUnchanged : public testing::TestWithParam<Case> {};

TEST_P(ApplyCoreOptionsUnchanged, ReturnsInputByteForByte) {
    EXPECT_EQ(applyCoreOptions(GetParam().input, GetParam().options, GetParam().platform), GetParam().input);
}

// Rows cover text that does not parse, a non-object top, a kill switch with no tun inbound, and
// route or rules of the wrong type.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ApplyCoreOptionsUnchanged,
    testing::Values(
        // Spacing and a fraction that re-encoding would change prove nothing was re-encoded.
        Case{"NeitherOptionKeepsSpacing", CoreOptions{.allowLocalNetwork = true}, onLinux,
             "{ \"inbounds\" : [ {\"type\":\"tun\"} ], \"x\": 1.50 }", ""},
        Case{"NotJson", killSwitchOn, onLinux, "{\"inbounds\":[", ""},
        Case{"TopLevelArray", excludeFirefox, onLinux, "[1,2]", ""},
        // Without a tunnel to name the rules would match nothing: the text stays as it is and the kill
        // switch reports it when it reads the configuration.
        Case{"KillSwitchWithoutTun", killSwitchOn, onLinux, R"({"inbounds":[{"type":"mixed"}]})", ""},
        Case{"RouteNotAnObject", killSwitchOn, onLinux, R"({"inbounds":[)" + tun + R"(],"route":[]})", ""},
        Case{"RulesNotAnArray", excludeFirefox, onLinux, R"({"route":{"rules":{}}})", ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Removes exactly the members the options add and compares what is left with the migrated text, so
// any other change would fail the test.
TEST(ApplyCoreOptions, AfterTheMigrationKeepsEveryOtherMember) {
    const std::string profile =
        R"({"log":{"level":"debug"},"inbounds":[{"type":"tun","tag":"tun-in","interface_name":"tun9",)"
        R"("address":["172.19.0.1/30","fdfe::1/126"]}],"outbounds":[)" + proxy + R"(],"route":{"final":"nl-1"}})";
    const std::string migrated = migrateSingboxConfig(profile);
    const std::string withOptions =
        applyCoreOptions(migrated, {.killSwitch = true, .excludedApps = {QStringLiteral("firefox")}}, onLinux);
    // ordered_json keeps member order, so comparing the dumps also checks that order was kept.
    nlohmann::ordered_json before = nlohmann::ordered_json::parse(migrated);
    nlohmann::ordered_json after = nlohmann::ordered_json::parse(withOptions);
    // The migration's own interface name is gone and ours is last.
    EXPECT_EQ(after["inbounds"][0]["interface_name"], "veltvpn0");
    after["inbounds"][0].erase("interface_name");
    // The direct outbound added for the excluded app is last, so erasing the final element removes
    // just that one.
    after["outbounds"].erase(after["outbounds"].size() - 1);
    after["route"].erase("default_mark");
    after["route"].erase("auto_detect_interface");
    // The migrated profile had no rules, so the whole member comes from the excluded app.
    after["route"].erase("rules");
    EXPECT_EQ(after.dump(), before.dump());
}

// The core matches a path against the process's executable with links resolved: a link to the program
// would never match as written.
TEST(ResolveExcludedApps, PathsLeadToTheRealExecutableNamesStay) {
    // Builds real-browser, a link browser to it, and a link www to that link, so resolution must
    // follow a chain of two links.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real-browser"));
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString link = dir.filePath(QStringLiteral("browser"));
    ASSERT_TRUE(QFile::link(real, link));
    const QString linkToLink = dir.filePath(QStringLiteral("www"));
    ASSERT_TRUE(QFile::link(link, linkToLink));
    // Never created: a path that does not exist comes back exactly as given.
    const QString missing = dir.filePath(QStringLiteral("gone"));
    // Taken from canonicalFilePath rather than used as written, since the temporary directory's
    // own path may itself pass through links.
    const QString realCanonical = QFileInfo(real).canonicalFilePath();

    // One result per entry, in the same order, with bare names left alone.
    EXPECT_EQ(resolveExcludedApps({link, linkToLink, real, missing, QStringLiteral("firefox")}),
              (QStringList{realCanonical, realCanonical, realCanonical, missing, QStringLiteral("firefox")}));

    // And the configuration the core gets names the real file and its name.
    const std::string written = desktopCoreConfig(R"({"outbounds":[{"type":"direct","tag":"direct"}]})",
                                                  CoreOptions{.excludedApps = {link}});
    // rules[0] must carry the resolved file's name real-browser rather than the link's name
    // browser, and rules[1] the canonical path.
    const auto rules = nlohmann::ordered_json::parse(written)["route"]["rules"];
    EXPECT_EQ(rules[0]["process_name"], nlohmann::ordered_json::array({"real-browser"})) << written;
    EXPECT_EQ(rules[1]["process_path"], nlohmann::ordered_json::array({realCanonical.toStdString()})) << written;
}

}  // namespace
}  // namespace veltvpn
