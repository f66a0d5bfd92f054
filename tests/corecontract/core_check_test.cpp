// The real core's own check of every configuration the client writes: the profile's forms (DNS servers
// old and new, options the kill switch must undo) under each of the user's choices. One refused text would
// be a connect that ends in a FATAL line for the users who have that profile or that choice.

#include "real_core.h"

#include "services/tunnel/core_options.h"
#include "services/tunnel/desktop_vpn_engine.h"
#include "services/tunnel/singbox_migrate.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace veltvpn;
using json = nlohmann::ordered_json;

namespace {

// A profile as a real backend writes it: groups over nodes, sniffing and DNS hijacking as rule actions.
json profile() {
    // The profile's DNS server list is left empty for withDns to fill in. The outbound order
    // matters: index 2 is the "de-fra" node, which profiles() changes by position.
    return json{
        {"log", {{"level", "info"}}},
        {"dns", {{"servers", json::array()}, {"final", "remote"}, {"strategy", "prefer_ipv4"}}},
        {"inbounds",
         {{{"type", "tun"}, {"tag", "tun-in"}, {"interface_name", "tun0"},
           {"address", {"172.19.0.1/30", "fdfe:dcba:9876::1/126"}}, {"auto_route", true}, {"strict_route", true}}}},
        {"outbounds",
         {{{"type", "selector"}, {"tag", "proxy"}, {"outbounds", {"auto", "de-fra", "nl-ams"}}, {"default", "auto"}},
          {{"type", "urltest"}, {"tag", "auto"}, {"outbounds", {"de-fra", "nl-ams"}}, {"url", "https://check.veltvpn.test/generate_204"}},
          {{"type", "vless"}, {"tag", "de-fra"}, {"server", "198.51.100.10"}, {"server_port", 443},
           {"uuid", "00000000-0000-4000-8000-000000000001"},
           {"tls", {{"enabled", true}, {"server_name", "de-fra.veltvpn.test"}}}},
          {{"type", "vless"}, {"tag", "nl-ams"}, {"server", "198.51.100.20"}, {"server_port", 443},
           {"uuid", "00000000-0000-4000-8000-000000000002"}},
          {{"type", "direct"}, {"tag", "direct"}}}},
        {"route",
         {{"rules", {{{"action", "sniff"}}, {{"protocol", "dns"}, {"action", "hijack-dns"}}}},
          {"auto_detect_interface", true},
          {"final", "proxy"}}}};
}

// Takes the config by value, so each call returns its own copy with only dns.servers replaced.
json withDns(json config, const json& servers) {
    config["dns"]["servers"] = servers;
    return config;
}

// The name goes into SCOPED_TRACE, so a failure says which profile was refused.
struct Variant {
    std::string name;
    json profile;
};

std::vector<Variant> profiles() {
    // The typed form names each server by type and server address.
    const json typed = json::array({{{"type", "udp"}, {"tag", "remote"}, {"server", "198.51.100.80"}, {"detour", "proxy"}},
                                    {{"type", "local"}, {"tag", "local"}}});
    // The legacy form gives addresses as URLs and carries its own strategy members, so the writer
    // must take this form as well.
    const json legacy = json::array({{{"tag", "remote"}, {"address", "udp://198.51.100.80"}, {"detour", "proxy"},
                                      {"address_strategy", "prefer_ipv6"}, {"strategy", "prefer_ipv6"}},
                                     {{"tag", "local"}, {"address", "local"}}});
    json marked = withDns(profile(), typed);
    // Index 2 is the "de-fra" VLESS node, so the routing mark is set on a node and not on a group.
    marked["outbounds"][2]["routing_mark"] = 4660;
    // Index 0 is the profile's only inbound, the tun.
    marked["inbounds"][0]["auto_redirect"] = true;
    return {{"typed DNS servers", withDns(profile(), typed)},
            {"legacy DNS servers", withDns(profile(), legacy)},
            {"an outbound routing mark and the core's redirect", marked}};
}

// The location values used below, "nl-ams" and "de-fra", are node tags in profile(). An empty
// string is passed to applySelectedLocation as it is.
struct Choice {
    std::string name;
    std::string location;
    CoreOptions options;
};

// Five choices over three profiles give fifteen configurations, each checked separately.
const Choice choices[] = {
    {"plain", "", {}},
    {"a chosen location", "nl-ams", {}},
    {"the kill switch", "", {.killSwitch = true}},
    {"the kill switch and the local network", "de-fra", {.killSwitch = true, .allowLocalNetwork = true}},
    {"excluded apps", "", {.excludedApps = {QStringLiteral("firefox"), QStringLiteral("/usr/bin/env")}}},
};

TEST(RealCoreCheck, AcceptsEveryConfigurationTheClientWrites) {
    QString error;
    const QString core = test::realCorePath(&error);
    // Without the core binary the test fails with realCorePath's error text instead of passing
    // with nothing checked.
    ASSERT_FALSE(core.isEmpty()) << error.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Fetched once and set on every check process, so each check runs the core in the same
    // environment.
    const auto environment = DesktopVpnEngine::coreEnvironment();
    for (const auto& variant : profiles()) {
        for (const auto& choice : choices) {
            SCOPED_TRACE(variant.name + ", " + choice.name);
            // Each round starts again from the variant's own JSON, so no choice carries changes
            // into the next.
            const std::string located = applySelectedLocation(variant.profile.dump(), choice.location);
            const std::string written = desktopCoreConfig(located, choice.options, {"0123abcd"});
            // The same file is rewritten each round. Truncate drops the tail of an earlier, longer
            // text.
            const QString file = dir.filePath(QStringLiteral("config.json"));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray::fromStdString(written));
            out.close();
            QProcess check;
            check.setProcessEnvironment(environment);
            check.start(core, {QStringLiteral("check"), QStringLiteral("-c"), file});
            // With a 30-second limit, a core that hangs ends the whole test instead of blocking
            // it.
            ASSERT_TRUE(check.waitForFinished(30000));
            // A refusal prints the core's stderr together with the full written text, so the
            // offending configuration can be read straight from the log.
            EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString() << "\n" << written;
        }
    }
}

}  // namespace
